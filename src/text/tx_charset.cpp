// Text in one of the three character sets and in UTF-8: byte to Unicode tables built through iconv,
// UTF-8 decoding and encoding, conversion both ways with clear failures, and letter classes.
#include "tx_charset.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>

#include "zz_cp.h"

namespace {

// Unicode code point of one byte of an iconv-known set, -1 when iconv does not know the byte.
long txp_IconvByte(iconv_t cd, unsigned char b) {
    char rgchIn[1] = {static_cast<char>(b)};
    unsigned char rgbOut[8];
    char* pIn = rgchIn;
    char* pOut = reinterpret_cast<char*>(rgbOut);
    size_t cIn = 1, cOut = sizeof(rgbOut);
    // This call with null buffers puts the descriptor back in its initial state, so a byte that
    // failed before cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &pIn, &cIn, &pOut, &cOut) == static_cast<size_t>(-1)) return -1;
    // Exactly one four-byte unit must have come out. A byte that yields nothing, or more than one
    // code point, counts as unknown.
    if (cOut != sizeof(rgbOut) - 4) return -1;
    // UCS-4BE puts the high byte first, so 00 00 01 0D becomes 0x10D.
    return static_cast<long>(rgbOut[0]) << 24 | static_cast<long>(rgbOut[1]) << 16 |
           static_cast<long>(rgbOut[2]) << 8 | rgbOut[3];
}

// Byte to Unicode of the iconv name (bytes below 0x80 are ASCII): 0, or 1 when iconv lacks the set.
int txp_IconvTable(const char* pszIconv, long* rglUni) {
    iconv_t cd = iconv_open("UCS-4BE", pszIconv);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 1;
    for (int b = 0; b < 256; b++)
        rglUni[b] = b < 0x80 ? b : txp_IconvByte(cd, static_cast<unsigned char>(b));
    iconv_close(cd);
    return 0;
}

}  // namespace

const char* tx_CharsetAsciiFallback(long lUni) {
    switch (lUni) {
        case 0x00A0:
        case 0x2002:
        case 0x2003:
        case 0x2009:
        case 0x202F:
            return " ";
        case 0x201E:
        case 0x201C:
        case 0x201D:
        case 0x00AB:
        case 0x00BB:
        case 0x201F:
            return "\"";
        case 0x201A:
        case 0x2018:
        case 0x2019:
        case 0x2039:
        case 0x203A:
            return "'";
        case 0x2010:
        case 0x2011:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2212:
            return "-";
        case 0x2026:
            return "...";
        default:
            return nullptr;
    }
}

// Returns 0, 1 for an unknown name or 2 when iconv lacks a needed set. The record is ready for use
// only after 0: on 2 the name and collation tables are already filled, but mapUniToByte has not
// been rebuilt.
int tx_CharsetOpen(charsetRecType* pcs, const char* pszName, std::string* pstrErr) {
    const unsigned char* pTab = zzTabOfName(pszName);
    if (pTab == nullptr) {
        *pstrErr = std::string("unknown character set ") + pszName + " (cp895, iso-8859-2 or windows-1250)";
        return 1;
    }
    snprintf(pcs->szName, sizeof(pcs->szName), "%s", pszName);
    pcs->pTab = pTab;
    zzFillInvTab(pTab, pcs->rgbInv);
    if (strcmp(pszName, "cp895") != 0) {
        if (txp_IconvTable(strcmp(pszName, "iso-8859-2") == 0 ? "ISO-8859-2" : "CP1250", pcs->rglUni)) {
            *pstrErr = std::string("iconv cannot convert ") + pszName;
            return 2;
        }
    } else {
        // iconv has no Kamenický: its letters are found through Windows-1250, which holds every one
        // of them with the same collation code.
        long rglCp1250[256];
        if (txp_IconvTable("CP1250", rglCp1250)) {
            *pstrErr = "iconv cannot convert windows-1250, through which cp895 is converted";
            return 2;
        }
        unsigned char rgbInv1250[256];
        // Inverts the Windows-1250 table, so that the loop below can go from a cp895 byte to its
        // collation code, from there to the Windows-1250 byte with that code, and then to Unicode.
        zzFillInvTab(zz_tab_windows_1250, rgbInv1250);
        for (int b = 0; b < 256; b++) {
            if (b < 0x80)
                pcs->rglUni[b] = b;
            else if (pTab[b] == ZZ_CODE_UNMAPPED)
                pcs->rglUni[b] = -1;
            else
                pcs->rglUni[b] = rglCp1250[rgbInv1250[pTab[b]]];
        }
    }
    pcs->mapUniToByte.clear();
    // Runs downwards so that when two bytes share a code point the lower one is written last and
    // wins; an ASCII byte therefore beats any upper byte.
    for (int b = 255; b >= 0; b--)
        if (pcs->rglUni[b] >= 0) pcs->mapUniToByte[pcs->rglUni[b]] = static_cast<unsigned char>(b);
    return 0;
}

// Decodes the character at *pi, which must be below str.size(). On success *pi moves past it; on
// failure (1) both *pi and *plUni stay as they were. Example: C3 A1 gives 0xC3 & 0x1F = 3, then 3
// << 6 | 0x21 = 0xE1.
int tx_Utf8Decode(const std::string& str, size_t* pi, long* plUni) {
    size_t i = *pi;
    unsigned char b = static_cast<unsigned char>(str[i]);
    int cMore;
    long lUni;
    if (b < 0x80) {
        cMore = 0;
        lUni = b;
    } else if ((b & 0xE0) == 0xC0) {
        cMore = 1;
        lUni = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        cMore = 2;
        lUni = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        cMore = 3;
        lUni = b & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a character.
        return 1;
    }
    // i + cMore is the index of the last byte needed, so a sequence cut off by the end of the
    // string fails before it is read.
    if (i + cMore >= str.size()) return 1;
    for (int k = 1; k <= cMore; k++) {
        unsigned char c = static_cast<unsigned char>(str[i + k]);
        if ((c & 0xC0) != 0x80) return 1;
        lUni = lUni << 6 | (c & 0x3F);
    }
    // Overlong forms, surrogates and values beyond the Unicode range are not UTF-8.
    static const long rglMin[4] = {0, 0x80, 0x800, 0x10000};
    // The minimum is picked by length: C1 81 decodes to 0x41, which is below 0x80 and so is
    // refused.
    if (lUni < rglMin[cMore] || lUni > 0x10FFFF || (lUni >= 0xD800 && lUni <= 0xDFFF)) return 1;
    *pi = i + 1 + cMore;
    *plUni = lUni;
    return 0;
}

// Does no range check, so the caller must pass a valid code point; tx_CharsetToUtf8 filters out
// the -1 entries first. Example: 0x10D gives 0xC0 | 4 = C4 and 0x80 | 0x0D = 8D.
void tx_Utf8Append(std::string* pstr, long lUni) {
    if (lUni < 0x80) {
        *pstr += static_cast<char>(lUni);
    } else if (lUni < 0x800) {
        *pstr += static_cast<char>(0xC0 | lUni >> 6);
        *pstr += static_cast<char>(0x80 | (lUni & 0x3F));
    } else if (lUni < 0x10000) {
        *pstr += static_cast<char>(0xE0 | lUni >> 12);
        *pstr += static_cast<char>(0x80 | (lUni >> 6 & 0x3F));
        *pstr += static_cast<char>(0x80 | (lUni & 0x3F));
    } else {
        *pstr += static_cast<char>(0xF0 | lUni >> 18);
        *pstr += static_cast<char>(0x80 | (lUni >> 12 & 0x3F));
        *pstr += static_cast<char>(0x80 | (lUni >> 6 & 0x3F));
        *pstr += static_cast<char>(0x80 | (lUni & 0x3F));
    }
}

// Stops at the first bad character with 1, leaving the part converted so far in *pstrOut. The
// output is cleared before the input is read, so the two must not be the same string.
int tx_Utf8ToCharset(const charsetRecType* pcs, const std::string& strIn, std::string* pstrOut,
                     std::string* pstrErr) {
    pstrOut->clear();
    size_t i = 0;
    long lCol = 0;
    char szMsg[160];
    while (i < strIn.size()) {
        // Decoding moves i, so the start is kept for the messages, which show the offending byte
        // or the original bytes of the character.
        size_t iStart = i;
        long lUni;
        // Columns count characters from 1, not bytes.
        lCol++;
        if (tx_Utf8Decode(strIn, &i, &lUni)) {
            snprintf(szMsg, sizeof(szMsg), "invalid UTF-8 at column %ld (byte 0x%02X)", lCol,
                     static_cast<unsigned char>(strIn[iStart]));
            *pstrErr = szMsg;
            return 1;
        }
        auto it = pcs->mapUniToByte.find(lUni);
        if (it != pcs->mapUniToByte.end()) {
            *pstrOut += static_cast<char>(it->second);
            continue;
        }
        const char* pszAscii = tx_CharsetAsciiFallback(lUni);
        if (pszAscii != nullptr) {
            *pstrOut += pszAscii;
            continue;
        }
        snprintf(szMsg, sizeof(szMsg), "character U+%04lX (%s) at column %ld is not in %s", lUni,
                 strIn.substr(iStart, i - iStart).c_str(), lCol, pcs->szName);
        *pstrErr = szMsg;
        return 1;
    }
    return 0;
}

// The reverse direction, one table lookup per byte. It fails on the first byte whose entry is -1,
// and here the column is the byte position from 1. As above, input and output must be different
// strings.
int tx_CharsetToUtf8(const charsetRecType* pcs, const std::string& strIn, std::string* pstrOut,
                     std::string* pstrErr) {
    pstrOut->clear();
    for (size_t i = 0; i < strIn.size(); i++) {
        unsigned char b = static_cast<unsigned char>(strIn[i]);
        if (pcs->rglUni[b] < 0) {
            char szMsg[120];
            snprintf(szMsg, sizeof(szMsg), "byte 0x%02X at column %zu is not a character of %s", b, i + 1,
                     pcs->szName);
            *pstrErr = szMsg;
            return 1;
        }
        tx_Utf8Append(pstrOut, pcs->rglUni[b]);
    }
    return 0;
}

// Above ASCII, having a collation code is what makes a byte a letter. ASCII is tested by range, so
// digits and punctuation are not letters whatever the table holds for them.
int tx_CharsetIsLetter(const charsetRecType* pcs, unsigned char b) {
    if (b < 0x80) return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    return pcs->pTab[b] != ZZ_CODE_UNMAPPED;
}

// Above ASCII the case is the lowest bit of the collation code: even is upper case, odd is lower
// case.
int tx_CharsetIsUpper(const charsetRecType* pcs, unsigned char b) {
    if (b < 0x80) return b >= 'A' && b <= 'Z';
    return tx_CharsetIsLetter(pcs, b) && (pcs->pTab[b] & 1) == 0;
}

int tx_CharsetIsLower(const charsetRecType* pcs, unsigned char b) {
    // The letter test is needed because a non-letter is not upper case either.
    return tx_CharsetIsLetter(pcs, b) && !tx_CharsetIsUpper(pcs, b);
}

// Lower case of one byte; whatever has no lower case form comes back unchanged.
unsigned char tx_CharsetToLower(const charsetRecType* pcs, unsigned char b) {
    if (b < 0x80) return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 32) : b;
    if (!tx_CharsetIsUpper(pcs, b)) return b;
    // The lower case partner has the next collation code, so code 40 looks for 41. An even code is
    // at most 254, so the index stays within 255.
    unsigned char bLow = pcs->rgbInv[pcs->pTab[b] + 1];
    // Checks that the byte found really carries that code, since the inverse table alone does not
    // show that the code is in use; if not, b is kept.
    return pcs->pTab[bLow] == pcs->pTab[b] + 1 ? bLow : b;
}
