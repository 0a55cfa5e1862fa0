// Code tables: properties of all 3 x 256 entries, the fixed rows, inverse tables and conversions.
#include "zz_cp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// Unicode letter of every byte 0x80..0xFF of each set (0: not a letter), from the published charts.
const unsigned short rgwCp895[128] = {
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D,  // 80
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1,  // 88
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA,  // 90
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4,  // A0
    0x0161, 0x0159, 0x0155, 0x0154, 0x0000, 0x0000, 0x0000, 0x0000,  // A8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // B0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // B8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // C0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // C8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // D0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // D8
    0x0000, 0x00DF, 0x0000, 0x0000, 0x0000, 0x0000, 0x00B5, 0x0000,  // E0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // E8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // F0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // F8
};
// Indexed by byte minus 0x80, so the letter of byte 0xC8 is entry 0x48, U+010C. The test of the
// fixed rows uses this chart to turn its ISO bytes into characters.
const unsigned short rgwIso[128] = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 80
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 88
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 90
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 98
    0x0000, 0x0104, 0x0000, 0x0141, 0x0000, 0x013D, 0x015A, 0x0000,  // A0
    0x0000, 0x0160, 0x015E, 0x0164, 0x0179, 0x0000, 0x017D, 0x017B,  // A8
    0x0000, 0x0105, 0x0000, 0x0142, 0x0000, 0x013E, 0x015B, 0x0000,  // B0
    0x0000, 0x0161, 0x015F, 0x0165, 0x017A, 0x0000, 0x017E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x0000,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x0000,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x0000,  // F8
};
// From 0xC0 up the rows equal those of rgwIso; below that the two sets place letters differently,
// as U+0160 at 0x8A here and at 0xA9 there. U+00B5 counts as a letter in this chart and in
// rgwCp895, so its byte must be mapped.
const unsigned short rgwWin[128] = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 80
    0x0000, 0x0000, 0x0160, 0x0000, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 90
    0x0000, 0x0000, 0x0161, 0x0000, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x0000, 0x0000, 0x0000, 0x0141, 0x0000, 0x0104, 0x0000, 0x0000,  // A0
    0x0000, 0x0000, 0x015E, 0x0000, 0x0000, 0x0000, 0x0000, 0x017B,  // A8
    0x0000, 0x0000, 0x0000, 0x0142, 0x0000, 0x00B5, 0x0000, 0x0000,  // B0
    0x0000, 0x0105, 0x015F, 0x0000, 0x013D, 0x0000, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x0000,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x0000,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x0000,  // F8
};

// Ties a table under test to the chart it is checked against. pTab is indexed by the whole byte, 0
// to 255, but rgwHigh only by the byte minus 0x80.
struct SetRecType {
    const char* pszName;
    const unsigned char* pTab;
    const unsigned short* rgwHigh;
};
// The loops of the tests run over this list, so a set added here is checked by them too. ISO
// 8859-2 must stay at index 1, because the test of the fixed rows decodes its bytes with rgset[1].
const SetRecType rgset[] = {
    {"cp895", zz_tab_cp895, rgwCp895},
    {"iso-8859-2", zz_tab_iso_8859_2, rgwIso},
    {"windows-1250", zz_tab_windows_1250, rgwWin},
};

// Upper-case letters of Latin Extended-A in the three sets; each has its lower case at the next point.
const unsigned short rgwExtAUpper[] = {
    0x0102, 0x0104, 0x0106, 0x010C, 0x010E, 0x0110, 0x0118, 0x011A, 0x0139, 0x013D, 0x0141, 0x0143, 0x0147,
    0x0150, 0x0154, 0x0158, 0x015A, 0x015E, 0x0160, 0x0162, 0x0164, 0x016E, 0x0170, 0x0179, 0x017B, 0x017D};

// Bytes below 0x80 are their own code point; the others go through the chart, as 0xC8 of ISO
// 8859-2 gives entry 0x48, U+010C. High bytes that are no letter all give 0, so callers also test
// for ZZ_CODE_UNMAPPED. A plain char must be cast to unsigned char first, or a negative value
// would take the ASCII branch.
unsigned Unicode(const SetRecType& set, int b) {
    return b < 0x80 ? static_cast<unsigned>(b) : set.rgwHigh[b - 0x80];
}

// The range 0xC0 to 0xDE holds the Latin-1 capitals except 0xD7, which is the multiplication sign.
bool IsUpper(unsigned w) {
    if ((w >= 'A' && w <= 'Z') || (w >= 0xC0 && w <= 0xDE && w != 0xD7)) return true;
    // Above Latin-1 the parity of the code point does not tell the case: U+0102 and U+0139 are
    // both capitals. Hence the search in a list.
    for (unsigned short u : rgwExtAUpper)
        if (u == w) return true;
    return false;
}
// Holds only for characters that IsUpper accepts. ASCII and Latin-1 pairs lie 0x20 apart, as 0x41
// and 0x61 or 0xC1 and 0xE1; the listed Latin Extended-A pairs are neighbours, as U+010C and
// U+010D.
unsigned Lower(unsigned w) {
    return w < 0x100 ? w + 0x20 : w + 1;
}
// Everything from 0x80 up counts as a letter, because the charts give nothing but letters there.
// What is left as a non-letter among mapped characters is ASCII.
bool IsLetter(unsigned w) {
    return (w >= 'A' && w <= 'Z') || (w >= 'a' && w <= 'z') || w >= 0x80;
}

// Codes below 0x40 equal their bytes. From 0x40 to 0x7F a byte gets a code of its own choosing,
// but it must be mapped and be the same in all three sets, with ISO 8859-2 as the reference.
TEST(ZzTables, IdentityBelow0x40AndAsciiAboveMapped) {
    for (const SetRecType& set : rgset) {
        for (int b = 0; b < 0x40; b++) EXPECT_EQ(set.pTab[b], b) << set.pszName << " byte " << b;
        for (int b = 0x40; b < 0x80; b++) {
            EXPECT_NE(set.pTab[b], ZZ_CODE_UNMAPPED) << set.pszName << " byte " << b;
            EXPECT_EQ(set.pTab[b], zz_tab_iso_8859_2[b]) << set.pszName << " byte " << b;
        }
    }
}

// The chart decides both ways: a letter without a code fails, and so does a code on a byte that is
// no letter.
TEST(ZzTables, EveryLetterMappedEveryOtherHighByteUnmapped) {
    for (const SetRecType& set : rgset) {
        for (int b = 0x80; b < 0x100; b++) {
            bool fLetter = set.rgwHigh[b - 0x80] != 0;
            EXPECT_EQ(set.pTab[b] != ZZ_CODE_UNMAPPED, fLetter) << set.pszName << " byte " << b;
        }
    }
    // The letters of Windows-1250 that only its upper half places differently from ISO 8859-2.
    const char* pszPolish = "\xA3\xB3\x8C\x9C\x8F\x9F\xAF\xBF\xA5\xB9\xC6\xE6\xCA\xEA\xD1\xF1";
    // Both strings list the same letters in the same order, so position i compares one character
    // in two sets: 0xA5 in Windows-1250 and 0xA1 in ISO 8859-2 are both U+0104. A letter added to
    // one string needs its partner in the other.
    const char* pszPolishIso = "\xA3\xB3\xA6\xB6\xAC\xBC\xAF\xBF\xA1\xB1\xC6\xE6\xCA\xEA\xD1\xF1";
    for (int i = 0; pszPolish[i] != '\0'; i++)
        EXPECT_EQ(zz_tab_windows_1250[static_cast<unsigned char>(pszPolish[i])],
                  zz_tab_iso_8859_2[static_cast<unsigned char>(pszPolishIso[i])])
            << i;
}

// The maps are shared by all sets, so a character met in a later set is compared with the code it
// got in an earlier one, and a code with its earlier character. This is what lets the next test
// merge the three tables into one map.
TEST(ZzTables, OneCodePerCharacterAndTheSameCodeInEverySet) {
    std::map<unsigned, unsigned> mapCodeOfChar, mapCharOfCode;
    for (const SetRecType& set : rgset) {
        for (int b = 0x40; b < 0x100; b++) {
            unsigned code = set.pTab[b];
            if (code == ZZ_CODE_UNMAPPED) continue;
            unsigned w = Unicode(set, b);
            // emplace keeps an entry that is already there and returns it, so the comparison is
            // with the first code seen; a new character compares equal to itself.
            auto it = mapCodeOfChar.emplace(w, code).first;
            EXPECT_EQ(it->second, code) << set.pszName << " char U+" << std::hex << w;
            auto it2 = mapCharOfCode.emplace(code, w).first;
            EXPECT_EQ(it2->second, w) << set.pszName << " code " << std::hex << code;
        }
    }
    // Within one set no two bytes share a code, apart from 0x40 for the unmapped ones.
    for (const SetRecType& set : rgset) {
        // A fresh set for each table, filled from byte 0 on, so a letter that took a code below
        // 0x40 would clash with the identity part. Uniqueness is needed for the inverse table,
        // which holds one byte for each code.
        std::set<int> setCodes;
        for (int b = 0; b < 0x100; b++)
            if (set.pTab[b] != ZZ_CODE_UNMAPPED) {
                EXPECT_TRUE(setCodes.insert(set.pTab[b]).second) << b;
            }
    }
}

// The case of a letter is the lowest bit of its code: A is 0x42 and a is 0x43. The test gathers
// every mapped character of the three sets, then checks each capital against its lower case.
TEST(ZzTables, CasePairsEvenUpperNextOddLower) {
    std::map<unsigned, unsigned> mapCode;  // character -> code over all sets
    for (const SetRecType& set : rgset)
        for (int b = 0x40; b < 0x100; b++)
            if (set.pTab[b] != ZZ_CODE_UNMAPPED) mapCode[Unicode(set, b)] = set.pTab[b];
    for (const auto& it : mapCode) {
        unsigned w = it.first, code = it.second;
        if (!IsLetter(w)) {
            // Non-letters never sit on an even code that case folding would move, except the two fixed.
            EXPECT_TRUE(code % 2 == 1 || code == 0x64 || code == 0xFA) << std::hex << w;
            continue;
        }
        if (IsUpper(w)) {
            EXPECT_EQ(code % 2, 0u) << std::hex << w;
            // The assertion ends the test when the lower case is missing; otherwise operator[] on
            // the next line would quietly insert it with code 0.
            ASSERT_TRUE(mapCode.count(Lower(w))) << std::hex << w;
            EXPECT_EQ(mapCode[Lower(w)], code + 1) << std::hex << w;
        } else if (w != 0xDF && w != 0xB5) {
            // A lower-case letter needs only an odd code here, since the pairing is checked from
            // its capital. U+00DF and U+00B5 are left out because the sets hold no capital for
            // them.
            EXPECT_EQ(code % 2, 1u) << std::hex << w;
        }
    }
    // The even neighbour of 0x41 is 0x40, the code of unmapped bytes, so no capital can pair with
    // it.
    EXPECT_EQ(mapCode[0xDF], 0x41u);  // ß stands alone
}

// Pins the codes themselves, where the tests above check only relations between them. The ISO byte
// 0xC8 becomes U+010C, which is then found at 0x80 in cp895 and at 0xC8 in Windows-1250, and both
// must give 0x44.
TEST(ZzTables, FixedRows) {
    struct {
        const char* psz;  // ISO 8859-2 bytes
        unsigned char rgbCode[2];
    } rgcase[] = {
        {"Aa", {0x42, 0x43}}, {"\xC8\xE8", {0x44, 0x45}}, {"Zz", {0x46, 0x47}}, {"\xCF\xEF", {0x48, 0x49}},
        {"Bb", {0x4A, 0x4B}}, {"Cc", {0x5C, 0x5D}},       {"@[", {0xFA, 0xE7}}, {"`\xDF", {0x64, 0x41}},
    };
    for (const auto& c : rgcase)
        for (int i = 0; i < 2; i++)
            for (const SetRecType& set : rgset) {
                // The same characters in the other sets: look them up through their Unicode letters.
                unsigned w = Unicode(rgset[1], static_cast<unsigned char>(c.psz[i]));
                // The search runs over all bytes instead of a reverse chart. A set that lacks the
                // character finds no match and makes no check.
                for (int b = 0; b < 0x100; b++)
                    if (Unicode(set, b) == w && set.pTab[b] != ZZ_CODE_UNMAPPED) {
                        EXPECT_EQ(set.pTab[b], c.rgbCode[i]) << set.pszName << " " << c.psz;
                    }
            }
    EXPECT_EQ(zz_tab_cp895[0x80], 0x44);  // Č in Kamenický
    EXPECT_EQ(zz_tab_cp895[0xE1], 0x41);  // ß
    // The reader's default table must agree with the cp895 table in all 256 entries.
    EXPECT_EQ(0, memcmp(zb_cpd895, zz_tab_cp895, 256));
}

// Each case runs in a child process, where no table has been selected and nothing converted yet.
#define ZT_FRESH(body) \
    EXPECT_EXIT(       \
        {              \
            body;      \
            exit(0);   \
        },             \
        testing::ExitedWithCode(0), "")

// Each step exits with its own number, so the exit status names the one that failed. A refused
// name must leave the current table in place, and names are case-sensitive. Conversions must work
// with the same buffer as source and target. The body is one macro argument, so a comma outside
// parentheses, as in a declaration of two variables, would split it.
TEST(ZzConvert, SelectionAndInverse) {
    ZT_FRESH({
        if (zzSetTabFillInv("latin2") != 1 || zz_tab != nullptr) exit(1);
        if (zzSetTabFillInv("iso-8859-2") != 0 || zz_tab != zz_tab_iso_8859_2) exit(2);
        if (zzSetTabFillInv("ISO-8859-2") != 1 || zz_tab != zz_tab_iso_8859_2) exit(3);
        char sz[8] = "Aa";
        zb_CpdCvs(sz, sz);
        if (strcmp(sz, "\x42\x43") != 0) exit(4);
        zb_CpdInvCvs(sz, sz);
        if (strcmp(sz, "Aa") != 0) exit(5);
        if (zz_inv_tab[0x65] != 'z' || zz_inv_tab[0x40] != 0xFF) exit(6);  // 0xFF: ISO dot above
        zzSetTabFillInv("cp895");
        if (zz_inv_tab[0x40] != 0xFF || zz_inv_tab[0x44] != 0x80) exit(7);
        zzSetTabFillInv("windows-1250");
        if (zz_inv_tab[0x40] != 0xFF || zz_inv_tab[0x45] != 0xE8) exit(8);
    });
}

// With no selection made, the first conversion must settle on cp895, where the codes 0x44 and 0x45
// stand for bytes 0x80 and 0x87. After ISO 8859-2 is selected the same codes must give 0xC8 and
// 0xE8, so the reader may not hold on to its first table.
TEST(ZzConvert, ReaderDefaultsToKamenickyAndFollowsALaterSelection) {
    ZT_FRESH({
        char sz[8] = "\x80\x87";  // Č č in Kamenický
        zb_CpdCvs(sz, sz);
        if (strcmp(sz, "\x44\x45") != 0 || zb_cpdTab != zb_cpd895) exit(1);
        zb_CpdInvCvs("\x44\x40", sz);
        if (strcmp(sz, "\x80\xFF") != 0) exit(2);
        zb_CpdInvCvs("\x65", sz);
        if (strcmp(sz, "z") != 0) exit(3);
        // A selection after the first conversion reaches the reader's pair too.
        zzSetTabFillInv("iso-8859-2");
        zb_CpdInvCvs("\x44\x45", sz);
        if (strcmp(sz, "\xC8\xE8") != 0 || zb_cpdTab != zz_tab_iso_8859_2) exit(4);
    });
}

// Unknown and null names must both give a null pointer. The inverse is filled into a local buffer,
// so this test needs no process of its own.
TEST(ZzConvert, NamesAndInverseOfEveryTable) {
    EXPECT_EQ(zzTabOfName("cp895"), zz_tab_cp895);
    EXPECT_EQ(zzTabOfName("iso-8859-2"), zz_tab_iso_8859_2);
    EXPECT_EQ(zzTabOfName("windows-1250"), zz_tab_windows_1250);
    EXPECT_EQ(zzTabOfName("cp1250"), nullptr);
    EXPECT_EQ(zzTabOfName(nullptr), nullptr);
    for (const SetRecType& set : rgset) {
        unsigned char rgbInv[256];
        zzFillInvTab(set.pTab, rgbInv);
        for (int b = 0; b < 0x100; b++)
            if (set.pTab[b] != ZZ_CODE_UNMAPPED) {
                // Unmapped bytes are skipped because they all share one code, which can lead back
                // to one byte at most.
                EXPECT_EQ(rgbInv[set.pTab[b]], b) << set.pszName;
            }
    }
}

}  // namespace
