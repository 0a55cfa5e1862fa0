// Tests of the dictionary loading: zf_init on built and on broken dictionaries, the ending and stem
// searches, record decoding, walks, and the source round trip through both files.
#include "zf_modd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "zf_dict_fixture.h"
#include "zf_dictsrc.h"
#include "zt_files.h"
#include "zz_cp.h"

namespace {

// A small dictionary in ISO 8859-2: "\xBE" is z with caron.
const char* const kszSource = R"SRC(lang CZ
negfirst 3
tag NNFS1-----A----
tag NNFS2-----A----
tag NNFS4-----A----
tag NNFP1-----A----
tag NNFP2-----A----
tag NNIS1-----A----
tag NNIP1-----A----
tag ^AAMS1----#@----
tag ^AAMS2----#@----
tag B-------------
expl f "Nfeminine"
expl v " colloquial"
dictpattern std
dictpattern abbr
dictpattern hyph
dictpattern fa
dictpattern fka
dictpattern mh
dictpattern adj
pattern abbr x
  ending 0 B-------------
  rule abbr 0 "0,0,"
pattern zena f
  ending 0 NNFP2-----A----
  ending a NNFS1-----A----
  ending u NNFS4-----A----
  ending y NNFS2-----A---- NNFP1-----A----
  rule fa 0 "0,0,"
  rule fka k "0,0,"
pattern hrad m
  ending 0 NNIS1-----A----
  ending y NNIP1-----A----
  rule mh 0 "0,0,"
pattern matce f
  ending e NNFS2-----A----
  rule fka c "0,0,"
pattern mlady a
  ending eho ^AAMS2----#@----
  ending y ^AAMS1----#@----
  rule adj 0 "R0,y,_(adjective),"
stem hrad mh hrad
stem hrad mh hrad-2_(chess piece)_v
stem mat fka matka
)SRC"
                              "stem \xBE"
                              "en fa \xBE"
                              "ena\n"
                              R"SRC(stem Prah fa Praha
stem atd abbr atd
)SRC";

// The result buffer starts as a copy of the input, so the conversion has to put out as many bytes
// as it takes in. The tests call this after zf_init, since the code table depends on the code page
// given there.
std::string Code(const std::string& sPlain) {
    std::string s(sPlain);
    zf_cvs(sPlain.c_str(), &s[0]);
    return s;
}

// Converts in the other direction, again into a buffer as long as the input. The input must end
// with a zero byte, which is why counted record texts are first copied into a std::string.
std::string Plain(const char* pszCode) {
    std::string s(pszCode);
    zf_inv_cvs(pszCode, &s[0]);
    return s;
}

// Adds the round trip check to the directory fixture. It takes the dictionary from the global
// state that zf_init fills, so a test must build and load the same source before calling it.
class DictTest : public DictDirTest {
   protected:
    // The text of the loaded dictionary must be the normalised source.
    void ExpectRoundTrip(const std::string& sSource) {
        // The ASSERT lines below leave only this helper when they fail; the calling test then goes
        // on with its next statement.
        zf_srcDictRecType src, srcBack;
        std::string sErr;
        ASSERT_EQ(zf_SrcParse(sSource, "t.dic", &src, &sErr), 0) << sErr;
        // Only the parsed side is normalised. What is read back from the dictionary has to come
        // out in normal form by itself, otherwise the texts differ.
        zf_SrcNormalise(&src);
        ASSERT_EQ(zf_SrcFromDict(&srcBack, &sErr), 0) << sErr;
        EXPECT_EQ(zf_SrcText(srcBack), zf_SrcText(src));
    }
};

// The expected numbers follow the order of the statements in kszSource, counted from zero: "zena"
// is the second pattern and so number 1, "fka" the fifth dictionary pattern and so number 4.
TEST_F(DictTest, LoadsTablesOfBothFiles) {
    Build(kszSource);
    ASSERT_EQ(zf_init(sPrefix.c_str(), "iso-8859-2"), 0);
    const zf_dictRecType& d = zf_dict;
    EXPECT_EQ(d.cTag, 10);
    // Tag texts are held in the internal code, so they are converted back before the comparison.
    EXPECT_EQ(Plain(d.rgpszTag[7]), "^AAMS1----#@----");
    EXPECT_EQ(d.cNegFirst, 3);
    EXPECT_EQ(d.zf_ekeymax, 4);  // longest ending "eho" plus one
    ASSERT_EQ(d.crgDictPat, 7);
    EXPECT_EQ(Plain(d.rgpszDictPat[4]), "fka");
    ASSERT_EQ(d.cPat, 5);
    EXPECT_EQ(Plain(d.rgpszPat[1]), "zena");
    // The explanation letter is stored converted and also serves as an index into rgpszExpl. The
    // cast to unsigned char keeps codes above 127 from becoming negative indexes where char is
    // signed.
    EXPECT_EQ(d.rgchPat2Expl[1], static_cast<unsigned char>(Code("f")[0]));
    EXPECT_EQ(Plain(d.rgpszExpl[static_cast<unsigned char>(Code("f")[0])]), "Nfeminine");
    EXPECT_STREQ(d.rgpszExpl[static_cast<unsigned char>(Code("q")[0])], " ");  // no entry
    // Pattern zena has two rules, for fa and fka; the second cuts a "k" off the stem.
    ASSERT_EQ(d.rgDistDataIndex[2] - d.rgDistDataIndex[1], 2);
    // rgDistDataIndex[p] is the first rule of pattern p and rgDistDataIndex[p + 1] the end of its
    // rules. Pattern 0 has one rule, so the rules of "zena" are 1 and 2, and j is 2.
    int j = d.rgDistDataIndex[1] + 1;
    EXPECT_EQ(d.rgDictPat[j], 4);
    // rgDistData gives an offset into one shared text space. Two zero-terminated strings lie there
    // back to back: the stem change, then the lemma construction, found just behind the first
    // terminator.
    const char* pszChange = &d.szDistDataSpace[d.rgDistData[j]];
    EXPECT_EQ(Plain(pszChange), "k");
    EXPECT_EQ(Plain(pszChange + strlen(pszChange) + 1), "0,0,");
    // Equal rule data is stored once.
    EXPECT_EQ(d.rgDistData[d.rgDistDataIndex[0]], d.rgDistData[d.rgDistDataIndex[1]]);
    EXPECT_GE(d.zf_elist[0], 0);
    EXPECT_EQ(d.zf_elist.size(), 5u);
    EXPECT_EQ(d.rgpdbcAct.size(), static_cast<size_t>(ZF_MAXNO_DICTCACHE));
    // Each cache buffer is larger than a block by ZF_BLOCK_SLACK bytes.
    EXPECT_EQ(d.rgpdbcAct[0].rgbData.size(), static_cast<size_t>(d.cbBlock + ZF_BLOCK_SLACK));
    EXPECT_STREQ(d.szLangCode, "CZ");
    // zf_end hands back the number it is given, so a caller can clean up and return a result in
    // one statement. Both file handles must be -1 afterwards.
    EXPECT_EQ(zf_end(7), 7);
    EXPECT_EQ(zf_dict.hDict, -1);
    EXPECT_EQ(zf_dict.hEnd, -1);
}

// Endings are looked up from their last letter to the first: "eho" is searched as "ohe". The empty
// ending has the key "0".
TEST_F(DictTest, EndingSearchAndItems) {
    Build(kszSource);
    ASSERT_EQ(zf_init(sPrefix.c_str(), "iso-8859-2"), 0);
    struct {
        const char* pszKey;  // reversed ending, plain
        int iStatus;
        // Pairs of pattern number and tag number, in dictionary order. For "y": pattern 1 with
        // tags 1 and 3, pattern 2 with tag 6, pattern 4 with tag 7. The key "oh" has no items but
        // begins "ohe", hence ZF_SRCH_LONGER.
        std::vector<std::pair<int, long>> rgItem;
    } rgCase[] = {
        {"0", ZF_SRCH_FOUND, {{0, 9}, {1, 4}, {2, 5}}},
        {"y", ZF_SRCH_FOUND, {{1, 1}, {1, 3}, {2, 6}, {4, 7}}},
        {"ohe", ZF_SRCH_FOUND, {{4, 8}}},
        {"oh", ZF_SRCH_LONGER, {}},
        {"ohex", ZF_SRCH_ABSENT, {}},
        {"b", ZF_SRCH_ABSENT, {}},
    };
    for (const auto& c : rgCase) {
        std::string sKey = Code(c.pszKey);
        long il;
        int iStatus = zf_esearch(sKey.data(), static_cast<int>(sKey.size()), &il);
        if (iStatus == ZF_SRCH_NOBLOCK) iStatus = ZF_SRCH_ABSENT;  // beyond the last block
        EXPECT_EQ(iStatus, c.iStatus) << c.pszKey;
        // The loop below starts only if il is not negative. zf_eitem moves il on and delivers one
        // pair at a time until it returns zero, so a miss has to end with an empty list.
        std::vector<std::pair<int, long>> rgItem;
        int iPat;
        long lTag;
        while (il >= 0 && zf_eitem(&il, &iPat, &lTag)) rgItem.push_back({iPat, lTag});
        EXPECT_EQ(rgItem, c.rgItem) << c.pszKey;
    }
    long il;
    EXPECT_EQ(zf_esearch("\xff", 1, &il), ZF_SRCH_NOBLOCK);  // greater than every index key
    EXPECT_EQ(zf_dsearch("\xff", 1, &il), ZF_SRCH_NOBLOCK);
}

TEST_F(DictTest, StemSearchAndRecords) {
    Build(kszSource);
    ASSERT_EQ(zf_init(sPrefix.c_str(), "iso-8859-2"), 0);
    // The text is what follows the root in the lemma: root "mat" with lemma "matka" gives cut 0,
    // dictionary pattern 4 ("fka") and text "ka". "Prah" is found and "prah" is not, so the stem
    // search keeps upper and lower case apart.
    struct {
        const char* pszRoot;
        int iStatus;
        std::vector<std::string> rgsRecord;  // "cut/pattern/text"
    } rgCase[] = {
        {"hrad", ZF_SRCH_FOUND, {"0/5/", "0/5/-2_(chess piece)_v"}},
        {"mat", ZF_SRCH_FOUND, {"0/4/ka"}},
        {"\xBE"
         "en",
         ZF_SRCH_FOUND,
         {"0/3/a"}},
        {"Prah", ZF_SRCH_FOUND, {"0/3/a"}},
        {"hra", ZF_SRCH_LONGER, {}},
        {"hradb", ZF_SRCH_ABSENT, {}},
        {"prah", ZF_SRCH_ABSENT, {}},
    };
    for (const auto& c : rgCase) {
        std::string sKey = Code(c.pszRoot);
        long il;
        int iStatus = zf_dsearch(sKey.data(), static_cast<int>(sKey.size()), &il);
        if (iStatus == ZF_SRCH_NOBLOCK) iStatus = ZF_SRCH_ABSENT;
        EXPECT_EQ(iStatus, c.iStatus) << c.pszRoot;
        std::vector<std::string> rgs;
        if (iStatus == ZF_SRCH_FOUND) {
            // il is an offset into zf_dbuffer, which is shared global state, so the records are
            // decoded here before the next search. pbEnd bounds the decoding by the filled part of
            // the buffer, cbDBuffer.
            const unsigned char* pb = zf_dict.zf_dbuffer.data() + il;
            const unsigned char* pbEnd = zf_dict.zf_dbuffer.data() + zf_dict.cbDBuffer;
            for (;;) {
                zf_drecRecType rec;
                ASSERT_EQ(zf_drecord(pb, pbEnd, &rec), 0);
                // The record text is given by pointer and length, so the length is passed
                // explicitly instead of relying on a terminator.
                std::string sText(reinterpret_cast<const char*>(rec.pchText),
                                  static_cast<size_t>(rec.cchText));
                rgs.push_back(std::to_string(rec.cCut) + "/" + std::to_string(rec.iDictPat) + "/" +
                              Plain(sText.c_str()));
                pb = rec.pbNext;
                // A root may have several records in a row. zf_dnextrec tells whether the one at
                // pb still belongs to the same root; "hrad" goes through this loop twice, "mat"
                // once.
                if (!zf_dnextrec(pb, pbEnd, static_cast<int>(sKey.size()))) break;
                // The next record starts one byte behind the position that zf_dnextrec looked at.
                pb++;
            }
        }
        EXPECT_EQ(rgs, c.rgsRecord) << c.pszRoot;
    }
    ExpectRoundTrip(kszSource);
}

// Many keys in small blocks: every root and ending is found through the index, records shared by
// many roots go through the rewrite table, and the walk delivers everything in order.
TEST_F(DictTest, ManyBlocksFindEveryKey) {
    std::string sSource = kszSource;
    std::vector<std::string> rgsRoot, rgsEnding;
    // 14 first letters times 15 second letters give 210 roots, "kaa" to "kno". The endings take
    // only the second letters "a" to "g", which makes 98 of them.
    for (char c1 = 'a'; c1 <= 'n'; c1++)
        for (char c2 = 'a'; c2 <= 'o'; c2++) {
            std::string sRoot = std::string("k") + c1 + c2;
            rgsRoot.push_back(sRoot);
            sSource += "stem " + sRoot + " fa " + sRoot + "a\n";
            // Apart from the root, these two records are the same for every generated stem: "a"
            // with "fa" and "_v" with "std". This repetition is what fills the rewrite table
            // checked below.
            sSource += "stem " + sRoot + " std " + sRoot + "_v\n";
            if (c2 < 'h') rgsEnding.push_back(std::string("o") + c1 + c2);
        }
    sSource += "pattern extra f\n";
    for (const std::string& s : rgsEnding) sSource += "  ending " + s + " NNFS1-----A----\n";
    // The block size of 64 spreads the keys over many blocks. With one large block the searches
    // below would hardly use the index.
    Build(sSource, 64);
    ASSERT_EQ(zf_init(sPrefix.c_str(), "iso-8859-2"), 0);
    // These three checks guard the test itself: if the builder packed everything into a few blocks
    // or rewrote nothing, the searches would pass without covering the index and the rewrite
    // table.
    EXPECT_GT(zf_dict.cIndex, 20);
    EXPECT_GT(zf_dict.cEIndex, 8);
    EXPECT_GT(zf_dict.cbRewrite, 0);
    for (const std::string& sRoot : rgsRoot) {
        std::string sKey = Code(sRoot);
        long il;
        ASSERT_EQ(zf_dsearch(sKey.data(), static_cast<int>(sKey.size()), &il), ZF_SRCH_FOUND) << sRoot;
    }
    for (const std::string& sEnding : rgsEnding) {
        // Ending keys are reversed before the search, so "oab" is looked up as "bao".
        std::string sKey = Code(std::string(sEnding.rbegin(), sEnding.rend()));
        long il;
        ASSERT_EQ(zf_esearch(sKey.data(), static_cast<int>(sKey.size()), &il), ZF_SRCH_FOUND) << sEnding;
    }
    ExpectRoundTrip(sSource);
}

TEST_F(DictTest, RoundTripNormalisesTheSource) {
    // Endings in upper case, split over two lines and out of order; stems out of order.
    std::string sSource = kszSource;
    // "EHO" and "eho" must merge into one ending with both tags. The lemma "abd-1" does not begin
    // with its root "abc", unlike the other stems, so it cannot be stored as the root plus a text.
    sSource +=
        "pattern late f\n  ending EHO NNFS1-----A----\n  ending 0 NNFS1-----A----\n"
        "  ending eho NNFS2-----A----\nstem abc std abd-1\nstem Abc std Abc\n";
    Build(sSource);
    ASSERT_EQ(zf_init(sPrefix.c_str(), "iso-8859-2"), 0);
    ExpectRoundTrip(sSource);
    // The round trip compares two texts that both come from zf_SrcText, so an error common to both
    // sides would cancel out. The searches below therefore check exact lines.
    zf_srcDictRecType src;
    std::string sErr;
    ASSERT_EQ(zf_SrcFromDict(&src, &sErr), 0);
    std::string sText = zf_SrcText(src);
    EXPECT_NE(sText.find("  ending eho NNFS1-----A---- NNFS2-----A----\n"), std::string::npos) << sText;
    EXPECT_NE(sText.find("stem abc std abd-1\n"), std::string::npos) << sText;
}

// Byte patches of a good dictionary and the answer of zf_init.
struct BrokenCase {
    const char* pszName;
    // Gets both files as strings and changes them in place; each case touches only one of the two.
    std::function<void(std::string* psStem, std::string* psEnd)> fnPatch;
    const char* pszCode;  // nullptr: no four-letter code
    // Zero together with a code means that zf_init reports the problem but still loads the
    // dictionary, as in the "pnmm" case.
    int iResult;
};

// Overwrites a fixed-width field with upper-case hexadecimal digits padded with zeros: width 4 and
// value 11 give "000B". The value must fit into cch digits, since a longer number would be
// inserted whole and shift everything behind it.
void SetHex(std::string* ps, size_t i, int cch, long l) {
    char sz[20];
    snprintf(sz, sizeof sz, "%0*lX", cch, l);
    ps->replace(i, static_cast<size_t>(cch), sz);
}

// Cuts the field out first, because strtol would otherwise run on into the digits of the next
// field. The position must lie inside the string, or substr throws.
long GetHex(const std::string& s, size_t i, int cch) {
    return strtol(s.substr(i, static_cast<size_t>(cch)).c_str(), nullptr, 16);
}

TEST_F(DictTest, BrokenDictionariesGiveCodeAndResult) {
    Build(kszSource);
    // The good files are read once and each case patches fresh copies, so damage does not add up
    // from case to case.
    const std::string sStem = ReadFile(sPrefix + "w.cpd"), sEnd = ReadFile(sPrefix + "e.cpd");
    BrokenCase rgCase[] = {
        {"major version 2", [](std::string*, std::string* ps) { (*ps)[1] = '2'; }, "majc", 66},
        {"header cut", [](std::string*, std::string* ps) { ps->resize(40); }, "majc", 66},
        {"no empty ending", [](std::string*, std::string* ps) { (*ps)[81] = '1'; }, "0enf", 12},
        {"one tag more announced",
         [](std::string*, std::string* ps) { SetHex(ps, 12, 4, GetHex(*ps, 12, 4) + 1); }, "tgcd", 201},
        {"one tag fewer announced",
         [](std::string*, std::string* ps) { SetHex(ps, 12, 4, GetHex(*ps, 12, 4) - 1); }, "tgcl", 201},
        {"ending data cut", [](std::string*, std::string* ps) { ps->resize(100); }, "einb", 11},
        {"ending index keys cut",
         [](std::string*, std::string* ps) { ps->resize(static_cast<size_t>(GetHex(*ps, 24, 8)) + 2); },
         nullptr, 7},
        {"ending block lengths cut",
         [](std::string*, std::string* ps) {
             // Offset 24 gives the place of the ending index and offset 36 the length of its keys.
             // Five characters are kept behind the keys: one whole four-digit field and one digit
             // of the next.
             ps->resize(static_cast<size_t>(GetHex(*ps, 24, 8) + GetHex(*ps, 36, 4) + 5));
         },
         "itef", 8},
        {"block beyond the ending data",
         [](std::string*, std::string* ps) {
             // Skips the keys and the first four-digit field behind them, then raises the next
             // field by one, which is enough to make a block reach past the ending data.
             size_t i = static_cast<size_t>(GetHex(*ps, 24, 8) + GetHex(*ps, 36, 4) + 4);
             SetHex(ps, i, 4, GetHex(*ps, i, 4) + 1);
         },
         "itef", 8},
        {"pattern count check differs",
         [](std::string*, std::string* ps) {
             // The pattern count stands twice, 32 characters apart. Only the second copy is
             // changed here, so the two disagree.
             SetHex(ps, static_cast<size_t>(GetHex(*ps, 56, 8)) + 32, 8, 99);
         },
         "pnmm", 0},
        {"257 patterns",
         [](std::string*, std::string* ps) {
             // Both copies of the count are set to 257. If only one were, the difference check of
             // the case before would add its own message and the output would no longer be "allt"
             // alone.
             SetHex(ps, static_cast<size_t>(GetHex(*ps, 56, 8)), 8, 257);
             SetHex(ps, static_cast<size_t>(GetHex(*ps, 56, 8)) + 32, 8, 257);
         },
         "allt", 202},
        {"distribution index count",
         [](std::string*, std::string* ps) { SetHex(ps, static_cast<size_t>(GetHex(*ps, 64, 8)), 8, 3); },
         "pdna", 251},
        {"distribution data cut", [](std::string*, std::string* ps) { ps->resize(ps->size() - 3); }, "ein7",
         267},
        {"rule of an unknown dictionary pattern",
         [](std::string*, std::string* ps) {
             // Behind three counts and the six rule index values: the first rule's pattern.
             size_t i = static_cast<size_t>(GetHex(*ps, 64, 8)) + 24 + 4 * 6;
             // The dictionary patterns are numbered 0 to 6, so 7 is the first number out of range.
             // The six index values skipped above are one for each of the five patterns plus the
             // end value.
             SetHex(ps, i, 4, 7);
         },
         "ein5", 265},
        {"item with an unknown tag",
         [](std::string*, std::string* ps) { (*ps)[84] = static_cast<char>(32 + 100); }, "einb", 11},
        {"stem header cut", [](std::string* ps, std::string*) { ps->resize(10); }, "seei", 9},
        {"stem index keys cut",
         [](std::string* ps, std::string*) { ps->resize(static_cast<size_t>(GetHex(*ps, 0, 8)) + 1); },
         nullptr, 4},
        {"stem block lengths cut",
         [](std::string* ps, std::string*) {
             // In the stem file the place of the index is at offset 0 and the length of its keys
             // at offset 12. Three characters are left behind the keys.
             ps->resize(static_cast<size_t>(GetHex(*ps, 0, 8) + GetHex(*ps, 12, 4) + 3));
         },
         "itdf", 5},
        {"stem block larger than the block size",
         [](std::string* ps, std::string*) { SetHex(ps, 8, 4, 1); }, "itdf", 5},
        {"stem trailer missing", [](std::string* ps, std::string*) { ps->resize(ps->size() - 8); }, "rmdk",
         149},
    };
    for (const BrokenCase& c : rgCase) {
        std::string sStemBad = sStem, sEndBad = sEnd;
        c.fnPatch(&sStemBad, &sEndBad);
        // The checksum fields, at offset 20 of the stem file and 72 of the endings file, are
        // cleared. With them in place the patches would be refused as "dbad" or "ebad" before
        // reaching the check under test.
        WriteFile(sPrefix + "w.cpd", WithoutSum(sStemBad, 20));
        WriteFile(sPrefix + "e.cpd", WithoutSum(sEndBad, 72));
        testing::internal::CaptureStderr();
        int iRet = zf_init(sPrefix.c_str(), "iso-8859-2");
        std::string sOut = testing::internal::GetCapturedStderr();
        EXPECT_EQ(iRet, c.iResult) << c.pszName;
        // The whole error output is compared, so a second message fails the case too. Cases
        // without a code must print nothing, although zf_init returns an error number.
        EXPECT_EQ(sOut, c.pszCode ? std::string("zf: error: ") + c.pszCode + "\n" : "") << c.pszName;
        // Runs after failed loads as well, so that the next case does not start with state left
        // over from this one.
        zf_end(0);
    }
}

// Files written with their checksums: a changed, missing or added byte anywhere is refused ("dbad" for
// the stem file, "ebad" for the endings file); with the fields cleared, as files were written before,
// both read. Without a checksum the stem file's roots are still checked for order and range.
TEST_F(DictTest, DamagedFilesAreRefused) {
    Build(kszSource, 48);
    const std::string sStem = ReadFile(sPrefix + "w.cpd"), sEnd = ReadFile(sPrefix + "e.cpd");
    // If Build had left the checksum fields at zero, the files would count as having no checksum
    // and the damage cases below would prove nothing.
    ASSERT_NE(sStem.substr(20, 8), "00000000");
    ASSERT_NE(sEnd.substr(72, 8), "00000000");
    // Takes the string by value, so the good file stays as it is. Flipping a bit changes the byte
    // whatever its value was, which assigning a fixed character would not guarantee.
    auto fnFlip = [](std::string s, size_t i) {
        s[i] = static_cast<char>(s[i] ^ 0x04);
        return s;
    };
    // An endings field of eight spaces is accepted like a cleared one. Damage to the stem file
    // gives "dbad" and 15, damage to the endings file "ebad" and 16.
    struct {
        const char* pszName;
        std::string sStem, sEnd;
        const char* pszCode;
        int iResult;
    } rgCase[] = {
        {"good", sStem, sEnd, nullptr, 0},
        {"no checksums", WithoutSum(sStem, 20), WithoutSum(sEnd, 72), nullptr, 0},
        {"endings field not hexadecimal", sStem, sEnd.substr(0, 72) + "        " + sEnd.substr(80), nullptr,
         0},
        {"stem key character", fnFlip(sStem, 30), sEnd, "dbad", 15},
        {"stem index", fnFlip(sStem, static_cast<size_t>(GetHex(sStem, 0, 8))), sEnd, "dbad", 15},
        {"stem trailer", fnFlip(sStem, sStem.size() - 1), sEnd, "dbad", 15},
        {"stem cut by a byte", sStem.substr(0, sStem.size() - 1), sEnd, "dbad", 15},
        {"ending item", sStem, fnFlip(sEnd, 84), "ebad", 16},
        {"tag character", sStem, fnFlip(sEnd, static_cast<size_t>(GetHex(sEnd, 4, 8)) + 1), "ebad", 16},
        {"distribution data", sStem, fnFlip(sEnd, sEnd.size() - 2), "ebad", 16},
        {"endings longer", sStem, sEnd + "x", "ebad", 16},
        {"roots out of order, no checksum", WithoutSum(sStem.substr(0, 29) + "\xFE" + sStem.substr(30), 20),
         sEnd, "dbad", 15},
    };
    for (const auto& c : rgCase) {
        // The strings are written as they stand, checksum field included, so each case decides for
        // itself whether the checksum is in force.
        WriteFile(sPrefix + "w.cpd", c.sStem);
        WriteFile(sPrefix + "e.cpd", c.sEnd);
        testing::internal::CaptureStderr();
        int iRet = zf_init(sPrefix.c_str(), "iso-8859-2");
        std::string sOut = testing::internal::GetCapturedStderr();
        EXPECT_EQ(iRet, c.iResult) << c.pszName;
        EXPECT_EQ(sOut, c.pszCode ? std::string("zf: error: ") + c.pszCode + "\n" : "") << c.pszName;
        zf_end(0);
    }
}

TEST_F(DictTest, MissingFilesAndUnknownCodePage) {
    Build(kszSource);
    struct {
        const char* pszRemove;
        const char* pszCodePage;
        const char* pszCode;
        int iResult;
    } rgCase[] = {
        {nullptr, "latin2", "itab", 112},
        {"e.cpd", "iso-8859-2", "oend", 2},
        {"w.cpd", "iso-8859-2", "odic", 1},
    };
    for (const auto& c : rgCase) {
        // Removals add up: in the last case both files are gone, and the expected answer is the
        // error of the stem file. The first case has both files in place, so only the code page
        // name can be at fault.
        if (c.pszRemove) std::remove((sPrefix + c.pszRemove).c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(zf_init(sPrefix.c_str(), c.pszCodePage), c.iResult);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("zf: error: ") + c.pszCode + "\n");
    }
}

TEST(DictSource, ErrorsNameFileAndLine) {
    // No dictionary is loaded in this test, so the code table that zf_init would set has to be
    // filled here before anything is parsed.
    ASSERT_EQ(zzSetTabFillInv("iso-8859-2"), 0);
    const std::string sBase = "tag T1\ndictpattern std\npattern p x\nending 0 T1\nrule std 0 \"0,0,\"\n";
    struct {
        std::string sSource;
        // Part of the expected message, not all of it. The root of the length case has 32 letters,
        // one more than allowed. The last message carries no line number because it concerns the
        // source as a whole.
        const char* pszMessage;
    } rgCase[] = {
        {"ending a T1\n", "t.dic:1: \"ending\" before the first \"pattern\""},
        {"tag\n", "t.dic:1: \"tag\" takes 1 word(s)"},
        {"frobnicate x\n", "t.dic:1: unknown statement \"frobnicate\""},
        {sBase + "ending a T2\n", "t.dic:6: tag \"T2\" is not in the tag list"},
        {sBase + "ending a =5\n", "t.dic:6: tag number =5 out of range"},
        {sBase + "tag T1\n", "t.dic:6: tag \"T1\" listed twice"},
        {sBase + "rule std 0 \"0,a\"\n", "t.dic:6: lemma construction must read"},
        {sBase + "rule nope 0 \"0,0,\"\n", "t.dic:6: unknown dictionary pattern \"nope\""},
        {sBase + "stem abc nope abc\n", "t.dic:6: unknown dictionary pattern \"nope\""},
        {sBase + "stem abcdefghijklmnopqrstuvwxyzabcdef std x\n", "t.dic:6: root longer than 31"},
        {sBase + "stem a\x80 std a\n", "t.dic:6: stem has a character out of the code table"},
        {sBase + "expl ab \"x\"\n", "t.dic:6: expected: expl KEY \"TEXT\""},
        {"tag T1\ndictpattern std\npattern p x\nending a T1\n", "no pattern has the empty ending \"0\""},
    };
    for (const auto& c : rgCase) {
        zf_srcDictRecType src;
        std::string sErr;
        int iRet = zf_SrcParse(c.sSource, "t.dic", &src, &sErr);
        // The last case parses without error and fails only when written. The target directory
        // does not exist, so a source accepted by mistake also ends with 1, and it is the message
        // compared below that tells the cases apart.
        if (iRet == 0) iRet = zf_SrcWrite(src, "/nonexistent-dir/x", ZF_SRC_BLOCK_DEFAULT, &sErr);
        EXPECT_EQ(iRet, 1) << c.sSource;
        EXPECT_NE(sErr.find(c.pszMessage), std::string::npos) << sErr;
    }
}

}  // namespace

namespace {

// Deterministic byte mutations of both files: zf_init either refuses the file or loads it so that
// walks, searches and record decoding stay inside their buffers (the sanitizer build checks this).
TEST_F(DictTest, MutatedFilesNeverReadOutOfBounds) {
    Build(kszSource, 48);
    const std::string sStem = ReadFile(sPrefix + "w.cpd"), sEnd = ReadFile(sPrefix + "e.cpd");
    // The fixed seed makes each run produce the same mutations, so a failing round can be
    // repeated.
    unsigned long ulSeed = 12345;
    auto fnRand = [&ulSeed](unsigned long n) {
        // A linear congruential step; unsigned overflow wraps by definition. The low bits of such
        // a generator repeat quickly, so the shift below drops them. n must not be zero.
        ulSeed = ulSeed * 6364136223846793005UL + 1442695040888963407UL;
        return (ulSeed >> 33) % n;
    };
    for (int iRound = 0; iRound < 400; iRound++) {
        std::string sStemBad = sStem, sEndBad = sEnd;
        // Odd rounds damage the stem file and even rounds the endings file, 200 each, while the
        // other file stays good.
        std::string& s = iRound % 2 ? sStemBad : sEndBad;
        // At most three bytes differ: a position can be drawn twice, and a drawn value can equal
        // the old one. Some rounds may therefore load without complaint.
        for (int i = 0; i < 3; i++) s[fnRand(s.size())] = static_cast<char>(fnRand(256));
        // Without their checksums, so that the damage reaches the checks of structure.
        WriteFile(sPrefix + "w.cpd", WithoutSum(sStemBad, 20));
        WriteFile(sPrefix + "e.cpd", WithoutSum(sEndBad, 72));
        // The messages depend on the damage, so they are captured only to keep them out of the
        // test output and are then dropped.
        testing::internal::CaptureStderr();
        if (zf_init(sPrefix.c_str(), "iso-8859-2") == 0) {
            zf_srcDictRecType src;
            std::string sErr;
            // The result is ignored on purpose: a damaged dictionary may fail here. What counts is
            // that the walk over all data stays within its buffers.
            zf_SrcFromDict(&src, &sErr);
            // Roots and reversed endings are mixed, and each goes through both searches, so hits
            // and misses occur in either file.
            for (const char* psz : {"hrad", "mat", "Prah", "atd", "a", "y", "ohe", "0"}) {
                std::string sKey = Code(psz);
                long il;
                zf_esearch(sKey.data(), static_cast<int>(sKey.size()), &il);
                // Only a found root leaves il at a record, so decoding is tied to ZF_SRCH_FOUND.
                // The result of the decoding may still be an error.
                if (zf_dsearch(sKey.data(), static_cast<int>(sKey.size()), &il) == ZF_SRCH_FOUND) {
                    zf_drecRecType rec;
                    zf_drecord(zf_dict.zf_dbuffer.data() + il,
                               zf_dict.zf_dbuffer.data() + zf_dict.cbDBuffer, &rec);
                }
            }
        }
        // Ends the capture on both paths, loaded or refused, because a new capture must not start
        // while one is active.
        testing::internal::GetCapturedStderr();
        zf_end(0);
    }
}

}  // namespace
