// Dictionary engine, loading half: reading the stem file and the endings file into zf_dict, the key
// searches in both, walks over all keys, the text conversions of the engine, zf_end and zf_err.
#include "zf_modd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "zb_check.h"
#include "zf_codex.h"
#include "zz_cp.h"

zf_dictRecType zf_dict;

namespace {

// Results of zf_init that the checks below return (the four-letter code goes with each).
enum {
    ZFP_ERR_STEM_OPEN = 1,
    ZFP_ERR_END_OPEN = 2,
    ZFP_ERR_STEM_KEYS = 4,
    ZFP_ERR_STEM_BLOCKS = 5,
    ZFP_ERR_END_KEYS = 7,
    ZFP_ERR_END_BLOCKS = 8,
    ZFP_ERR_STEM_SEEK = 9,
    ZFP_ERR_END_DATA = 11,
    ZFP_ERR_NO_EMPTY = 12,
    ZFP_ERR_REWRITE_SIZE = 13,
    ZFP_ERR_REWRITE = 14,
    ZFP_ERR_STEM_DAMAGED = 15,
    ZFP_ERR_END_DAMAGED = 16,
    ZFP_ERR_ALLOC = 20,
    ZFP_ERR_VERSION = 66,
    ZFP_ERR_CODE_TABLE = 112,
    ZFP_ERR_LANG = 140,
    ZFP_ERR_DICTPAT_SIZE = 141,
    ZFP_ERR_DICTPAT_ALLOC = 142,
    ZFP_ERR_DICTPAT = 144,
    ZFP_ERR_DICTPAT_PTR = 148,
    ZFP_ERR_STEM_TRAILER = 149,
    ZFP_ERR_CACHE = 150,
    ZFP_ERR_CACHE_DATA = 151,
    ZFP_ERR_CACHE_PAT = 152,
    ZFP_ERR_TAGS = 201,
    ZFP_ERR_TABLE_SIZE = 202,
    ZFP_ERR_DIST_COUNT = 251,
    ZFP_ERR_DIST_ALLOC_DATA = 253,
    ZFP_ERR_DIST_ALLOC_INDEX = 255,
    ZFP_ERR_DIST_ALLOC_RULE = 257,
    ZFP_ERR_DIST_ALLOC_POS = 258,
    ZFP_ERR_DIST_HEAD = 261,
    ZFP_ERR_DIST_VALUES = 264,
};

enum {
    ZFP_STEM_HEADER = 28,      // bytes of the stem file header
    ZFP_END_HEADER_READ = 72,  // bytes of the endings file header that are read as fields
    ZFP_STEM_SUM_POS = 20,     // checksum field of the stem file (its two reserved header fields)
    ZFP_END_SUM_POS = 72,      // checksum field of the endings file (the header's last 8 bytes)
};

// The error of a failed step: its code (or none) and its number.
struct zfpErrRecType {
    const char* pszCode;
    int iRet;
};

int zfp_Fail(const char* pszCode, int iRet) {
    if (pszCode != nullptr) zf_err(pszCode);
    return iRet;
}

// Reads exactly cb bytes; false on a short read or an error.
bool zfp_ReadAll(int h, void* p, long cb) {
    char* pch = static_cast<char*>(p);
    while (cb > 0) {
        ssize_t cbRead = read(h, pch, static_cast<size_t>(cb));
        if (cbRead <= 0) return false;
        pch += cbRead;
        cb -= cbRead;
    }
    return true;
}

// Parses cch characters of hexadecimal text; false on any other character.
bool zfp_ParseHex(const char* pch, int cch, long* pl) {
    long l = 0;
    for (int i = 0; i < cch; i++) {
        int c = static_cast<unsigned char>(pch[i]), iDigit;
        if (c >= '0' && c <= '9')
            iDigit = c - '0';
        else if (c >= 'a' && c <= 'f')
            iDigit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            iDigit = c - 'A' + 10;
        else
            return false;
        l = l * 16 + iDigit;
    }
    *pl = l;
    return true;
}

// Reads a hexadecimal number of cch characters (at most 8) from the file.
bool zfp_ReadHex(int h, int cch, long* pl) {
    char rgch[8];
    return zfp_ReadAll(h, rgch, cch) && zfp_ParseHex(rgch, cch, pl);
}

// Sizes a table; false when the size cannot be right (more than the file holds) or memory is short.
template <class T>
bool zfp_Size(std::vector<T>* pv, long c, long cMax) {
    if (c < 0 || c > cMax) return false;
    try {
        pv->assign(static_cast<size_t>(c), T());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

long zfp_FileSize(int h) {
    struct stat st;
    return fstat(h, &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Splits an index key space into its keys; false when it holds fewer than cNeeded keys.
bool zfp_SplitKeys(const std::vector<char>& rgb, long cNeeded, std::vector<long>* prgil) {
    prgil->clear();
    long il = 0, cb = static_cast<long>(rgb.size()) - 1;  // the space carries an extra NUL
    while (static_cast<long>(prgil->size()) < cNeeded && il < cb) {
        prgil->push_back(il);
        il += static_cast<long>(strlen(&rgb[il])) + 1;
    }
    return static_cast<long>(prgil->size()) >= cNeeded;
}

// Running sums of block lengths, checked: every block ends within [lFirst, lLimit] and is at most
// cbMax bytes long.
bool zfp_BlockPositions(const std::vector<long>& rgl, long lBias, long lLimit, long cbMax,
                        std::vector<long>* prgl) {
    prgl->assign(rgl.size(), 0);
    long lSum = 0;
    for (size_t i = 0; i < rgl.size(); i++) {
        lSum += rgl[i];
        (*prgl)[i] = lSum - lBias;
        if ((*prgl)[i] < 0 || (*prgl)[i] > lLimit) return false;
        if (i > 0 && cbMax >= 0 && rgl[i] > cbMax) return false;
    }
    return true;
}

// Compares cch bytes of a key with a NUL-terminated key, unsigned byte order.
int zfp_KeyCmp(const char* pch, int cch, const char* psz) {
    for (int i = 0; i < cch; i++) {
        int c1 = static_cast<unsigned char>(pch[i]), c2 = static_cast<unsigned char>(psz[i]);
        if (c2 == 0) return 1;
        if (c1 != c2) return c1 < c2 ? -1 : 1;
    }
    return psz[cch] == 0 ? 0 : -1;
}

// The block that can hold a key: the first of the first cIndex - 1 index keys not smaller than it.
int zfp_FindBlock(const char* pch, int cch, const std::vector<char>& rgbKeys, const std::vector<long>& rgil,
                  long cIndex) {
    long iLow = 0, iHigh = cIndex - 1;  // search [iLow, iHigh)
    while (iLow < iHigh) {
        long iMid = (iLow + iHigh) / 2;
        if (zfp_KeyCmp(pch, cch, &rgbKeys[rgil[iMid]]) <= 0)
            iHigh = iMid;
        else
            iLow = iMid + 1;
    }
    return iLow < cIndex - 1 ? static_cast<int>(iLow) : -1;
}

// Skips the data of an entry at pb: an ending's 0 byte, one more byte and all bytes of 32 or more;
// a stem record's two header bytes and its characters.
long zfp_SkipData(const unsigned char* pb, long il, long ilEnd, bool fEndings) {
    il += 2;
    if (!fEndings && il > ilEnd) return ilEnd;
    while (il < ilEnd && pb[il] >= 32) il++;
    return il < ilEnd ? il : ilEnd;
}

// The search of one block [ilStart, ilEnd) of pb for a key: the front-coded scan of both files.
int zfp_BlockSearch(const unsigned char* pb, long ilStart, long ilEnd, const char* pch, int cch,
                    bool fEndings, long* pilData) {
    *pilData = -1;
    long il = ilStart + 1;  // the first entry's prefix byte is skipped
    int m = 0;              // key characters matched so far
    for (;;) {
        // Compare the key from position m with the entry's characters at il.
        bool fSkip = false;
        for (;;) {
            int c = il < ilEnd ? pb[il] : 0;
            if (c < 32) {
                if (m == cch) {
                    if (!fEndings) {
                        *pilData = il;
                        return ZF_SRCH_FOUND;
                    }
                    if (il >= ilEnd || c != 0) return ZF_SRCH_ABSENT;
                    *pilData = il + 1;
                    return ZF_SRCH_FOUND;
                }
                fSkip = true;  // the entry's key is a proper prefix of the key
                break;
            }
            if (m == cch) return ZF_SRCH_LONGER;
            int cKey = static_cast<unsigned char>(pch[m]);
            if (cKey < c) return ZF_SRCH_ABSENT;
            if (cKey > c) {
                fSkip = true;
                break;
            }
            m++;
            il++;
        }
        // Skip entries until one shares no more than m characters with the skipped ones.
        while (fSkip) {
            while (il < ilEnd && pb[il] >= 32) il++;
            if (il >= ilEnd) return ZF_SRCH_ABSENT;
            il = zfp_SkipData(pb, il, ilEnd, fEndings);
            if (il >= ilEnd) return ZF_SRCH_ABSENT;
            int p = pb[il++];
            if (p <= m) {
                m = p;
                fSkip = false;
            }
        }
    }
}

void zfp_Reset() {
    if (zf_dict.hDict >= 0) close(zf_dict.hDict);
    if (zf_dict.hEnd >= 0) close(zf_dict.hEnd);
    zf_dict = zf_dictRecType{};
    zf_dict.hDict = zf_dict.hEnd = -1;
    zf_dict.zf_dboff = -1;
    zf_dict.iDBlock = -1;
    for (int i = 0; i < ZF_MAXNO_PATTERNS; i++) {
        zf_dict.rgpszPat[i] = nullptr;
        zf_dict.rgpszExpl[i] = nullptr;
        zf_dict.rgchPat2Expl[i] = 0;
    }
    memset(zf_dict.zf_rwr_space, 0, sizeof zf_dict.zf_rwr_space);
}

// Reads the stem file: header, index, rewrite table, language code and dictionary pattern names.
zfpErrRecType zfp_ReadStems(const std::string& sName) {
    zf_dictRecType& d = zf_dict;
    d.hDict = open(sName.c_str(), O_RDONLY);
    if (d.hDict < 0) return {"odic", ZFP_ERR_STEM_OPEN};
    int h = d.hDict;
    long cbFile = zfp_FileSize(h);

    // A header that cannot be read leaves no way to the index.
    long cbIndexKeys, lReserved;
    if (!zfp_ReadHex(h, 8, &d.lIndexPos) || !zfp_ReadHex(h, 4, &d.cbBlock) ||
        !zfp_ReadHex(h, 4, &cbIndexKeys) || !zfp_ReadHex(h, 4, &d.cIndex) ||
        !zfp_ReadHex(h, 4, &lReserved) || !zfp_ReadHex(h, 4, &lReserved))
        return {"seei", ZFP_ERR_STEM_SEEK};
    // A file that carries a checksum must match it.
    if (zb_SumCheckFd(h, ZFP_STEM_SUM_POS) != 0) return {"dbad", ZFP_ERR_STEM_DAMAGED};
    if (!zfp_Size(&d.zf_dbuffer, d.cbBlock + ZF_BLOCK_SLACK + 1, d.cbBlock + ZF_BLOCK_SLACK + 1))
        return {"aldb", ZFP_ERR_ALLOC};
    std::vector<long> rglLength;
    if (!zfp_Size(&rglLength, d.cIndex, cbFile)) return {"aldx", ZFP_ERR_ALLOC};
    if (!zfp_Size(&d.rgbIndexKeys, cbIndexKeys + 1, cbFile + 1)) return {"alds", ZFP_ERR_ALLOC};

    if (lseek(h, d.lIndexPos, SEEK_SET) != d.lIndexPos) return {"seei", ZFP_ERR_STEM_SEEK};
    if (!zfp_ReadAll(h, d.rgbIndexKeys.data(), cbIndexKeys)) return {nullptr, ZFP_ERR_STEM_KEYS};
    d.rgbIndexKeys[cbIndexKeys] = 0;
    if (!zfp_SplitKeys(d.rgbIndexKeys, d.cIndex > 0 ? d.cIndex - 1 : 0, &d.rgilIndexKey))
        return {nullptr, ZFP_ERR_STEM_KEYS};
    for (long i = 0; i < d.cIndex; i++)
        if (!zfp_ReadHex(h, 4, &rglLength[i])) return {"itdf", ZFP_ERR_STEM_BLOCKS};
    if (!zfp_BlockPositions(rglLength, 0, d.lIndexPos, d.cbBlock, &d.rglBlockPos))
        return {"itdf", ZFP_ERR_STEM_BLOCKS};

    long cbRewrite;
    if (!zfp_ReadHex(h, 2, &cbRewrite)) return {"rwrd", ZFP_ERR_REWRITE_SIZE};
    d.cbRewrite = static_cast<int>(cbRewrite);
    for (int i = 0; i < d.cbRewrite; i++) {
        long l;
        if (!zfp_ReadHex(h, 2, &l)) return {"rwrc", ZFP_ERR_REWRITE};
        d.zf_rwr_space[i] = static_cast<unsigned char>(l);
    }
    if (!zfp_ReadAll(h, d.szLangCode, 2)) return {"rlan", ZFP_ERR_LANG};
    d.szLangCode[2] = 0;

    long cbPat;
    if (!zfp_ReadHex(h, 8, &cbPat)) return {"rpas", ZFP_ERR_DICTPAT_SIZE};
    if (cbPat > cbFile) return {"rpat", ZFP_ERR_DICTPAT};
    if (!zfp_Size(&d.rgbDictPatSpace, cbPat + 1, cbFile + 1)) return {"aldp", ZFP_ERR_DICTPAT_ALLOC};
    if (!zfp_ReadAll(h, d.rgbDictPatSpace.data(), cbPat)) return {"rpat", ZFP_ERR_DICTPAT};
    // Names are separated by tab, newline or blank; a separator at the end opens no further name.
    try {
        d.rgpszDictPat.clear();
        char* pch = d.rgbDictPatSpace.data();
        for (long il = 0; il < cbPat;) {
            d.rgpszDictPat.push_back(pch + il);
            while (il < cbPat && pch[il] != '\t' && pch[il] != '\n' && pch[il] != ' ' && pch[il] != 0) il++;
            pch[il++] = 0;
        }
    } catch (const std::bad_alloc&) {
        return {"aldt", ZFP_ERR_DICTPAT_PTR};
    }
    d.crgDictPat = static_cast<int>(d.rgpszDictPat.size());
    if (!zfp_ReadHex(h, 8, &lReserved)) return {"rmdk", ZFP_ERR_STEM_TRAILER};
    return {nullptr, 0};
}

// Reads the tag table of the endings file: cTag strings and the closing empty string.
zfpErrRecType zfp_ReadTags(int h, long lOffset, long cbSpace, long cbFile) {
    zf_dictRecType& d = zf_dict;
    if (!zfp_Size(&d.pszTag, cbSpace + 1, cbFile + 1)) return {"tgsa", ZFP_ERR_ALLOC};
    if (lseek(h, lOffset, SEEK_SET) != lOffset || !zfp_ReadAll(h, d.pszTag.data(), cbSpace))
        return {"tgcd", ZFP_ERR_TAGS};
    d.pszTag[cbSpace] = 0;
    try {
        d.rgpszTag.clear();
        d.rgpszTag.reserve(static_cast<size_t>(d.cTag));
    } catch (const std::bad_alloc&) {
        return {"tgca", ZFP_ERR_ALLOC};
    }
    long il = 0;
    for (;;) {
        if (il >= cbSpace) {
            if (static_cast<long>(d.rgpszTag.size()) == d.cTag)
                break;  // the closing empty string may be left out
            return {"tgcd", ZFP_ERR_TAGS};
        }
        const char* psz = &d.pszTag[il];
        if (*psz == 0) break;
        if (static_cast<long>(d.rgpszTag.size()) == d.cTag) return {"tgcl", ZFP_ERR_TAGS};
        d.rgpszTag.push_back(psz);
        il += static_cast<long>(strlen(psz)) + 1;
    }
    if (static_cast<long>(d.rgpszTag.size()) < d.cTag) return {"tgcd", ZFP_ERR_TAGS};
    return {nullptr, 0};
}

// Reads the pattern table: names, explanation characters and explanation texts.
zfpErrRecType zfp_ReadPatterns(int h, long lOffset, long cbFile) {
    zf_dictRecType& d = zf_dict;
    long cPat, cbNames, cExpl, cbExpl, cCheck;
    if (lseek(h, lOffset, SEEK_SET) != lOffset || !zfp_ReadHex(h, 8, &cPat) ||
        !zfp_ReadHex(h, 8, &cbNames) || !zfp_ReadHex(h, 8, &cExpl) || !zfp_ReadHex(h, 8, &cbExpl) ||
        !zfp_ReadHex(h, 8, &cCheck))
        return {"alps", ZFP_ERR_TAGS};
    if (cCheck != cPat) zf_err("pnmm");
    if (cbNames > ZF_MAXSIZE_TABLE) return {"allp", ZFP_ERR_TABLE_SIZE};
    if (cbExpl > ZF_MAXSIZE_TABLE) return {"alle", ZFP_ERR_TABLE_SIZE};
    // The name and explanation tables have 256 entries: larger pattern counts are refused here too.
    if (cPat > ZF_MAXSIZE_TABLE || cPat > ZF_MAXNO_PATTERNS) return {"allt", ZFP_ERR_TABLE_SIZE};
    d.cPat = static_cast<int>(cPat);
    for (int i = 0; i < d.cPat; i++) {
        long l;
        if (!zfp_ReadHex(h, 2, &l)) return {"alxt", ZFP_ERR_TAGS};
        d.rgchPat2Expl[i] = static_cast<unsigned char>(l);
    }
    if (!zfp_Size(&d.rgbPatSpace, cbNames + 1, cbFile + 1) ||
        !zfp_ReadAll(h, d.rgbPatSpace.data(), cbNames))
        return {"alps", ZFP_ERR_TAGS};
    d.rgbPatSpace[cbNames] = 0;
    int iPat = 0;
    for (long il = 0; il < cbNames && iPat < d.cPat; iPat++) {
        d.rgpszPat[iPat] = &d.rgbPatSpace[il];
        while (il < cbNames && d.rgbPatSpace[il] != '\n') il++;
        d.rgbPatSpace[il++] = 0;
    }
    for (; iPat < d.cPat; iPat++) d.rgpszPat[iPat] = "999";

    if (!zfp_Size(&d.rgbExplSpace, cbExpl + 1, cbFile + 1) ||
        !zfp_ReadAll(h, d.rgbExplSpace.data(), cbExpl))
        return {"alxs", ZFP_ERR_TAGS};
    d.rgbExplSpace[cbExpl] = 0;
    for (int i = 0; i < ZF_MAXNO_PATTERNS; i++) d.rgpszExpl[i] = " ";
    for (long il = 0; il < cbExpl;) {
        long ilStart = il;
        while (il < cbExpl && d.rgbExplSpace[il] != '\n') il++;
        d.rgbExplSpace[il] = 0;
        if (il > ilStart)
            d.rgpszExpl[static_cast<unsigned char>(d.rgbExplSpace[ilStart])] = &d.rgbExplSpace[ilStart + 1];
        il++;
    }
    return {nullptr, 0};
}

// Reads the distribution tables and checks that every rule points into them.
zfpErrRecType zfp_ReadDistribution(int h, long lOffset, long cbFile) {
    zf_dictRecType& d = zf_dict;
    long cIndex, cRule, cbData;
    if (lseek(h, lOffset, SEEK_SET) != lOffset || !zfp_ReadHex(h, 8, &cIndex)) return {"ein1", 261};
    if (!zfp_ReadHex(h, 8, &cRule)) return {"ein2", 262};
    if (!zfp_ReadHex(h, 8, &cbData)) return {"ein3", 263};
    if (cIndex != d.cPat + 1) return {"pdna", ZFP_ERR_DIST_COUNT};
    d.cDistRule = static_cast<int>(cRule);
    // Four hex characters per value: tables larger than the file cannot be right.
    if (!zfp_Size(&d.rgDistDataIndex, cIndex, cbFile)) return {"aldi", ZFP_ERR_DIST_ALLOC_INDEX};
    if (!zfp_Size(&d.rgDictPat, cRule, cbFile)) return {"aldr", ZFP_ERR_DIST_ALLOC_RULE};
    if (!zfp_Size(&d.rgDistData, cRule, cbFile)) return {"alde", ZFP_ERR_DIST_ALLOC_POS};
    if (!zfp_Size(&d.szDistDataSpace, cbData + 1, cbFile + 1)) return {"aldd", ZFP_ERR_DIST_ALLOC_DATA};
    long l;
    for (long i = 0; i < cIndex; i++) {
        if (!zfp_ReadHex(h, 4, &l) || l > cRule || (i > 0 && l < d.rgDistDataIndex[i - 1]))
            return {"ein4", 264};
        d.rgDistDataIndex[i] = static_cast<int>(l);
    }
    for (long i = 0; i < cRule; i++) {
        if (!zfp_ReadHex(h, 4, &l) || l >= d.crgDictPat) return {"ein5", 265};
        d.rgDictPat[i] = static_cast<int>(l);
    }
    for (long i = 0; i < cRule; i++) {
        if (!zfp_ReadHex(h, 4, &l) || l >= cbData) return {"ein6", 266};
        d.rgDistData[i] = l;
    }
    if (!zfp_ReadAll(h, d.szDistDataSpace.data(), cbData)) return {"ein7", 267};
    d.szDistDataSpace[cbData] = 0;
    // Each rule's data must hold both of its strings inside the space.
    for (long i = 0; i < cRule; i++) {
        long il = d.rgDistData[i];
        il += static_cast<long>(strlen(&d.szDistDataSpace[il])) + 1;
        if (il >= cbData) return {"ein6", 266};
        il += static_cast<long>(strlen(&d.szDistDataSpace[il]));
        if (il >= cbData) return {"ein6", 266};
    }
    return {nullptr, 0};
}

// Walks all ending keys and items: keys ascending, every key with at least one item, every item
// with a known pattern and tag, so that the look-up can trust the data.
bool zfp_CheckEndings() {
    zf_walkRecType w;
    zf_walkinit(&w);
    std::string sPrev;
    bool fFirst = true;
    int iRet;
    while ((iRet = zf_ewalk(&w)) == 1) {
        std::string sKey(w.szKey, static_cast<size_t>(w.cchKey));
        if (!fFirst && !(sPrev < sKey)) return false;
        fFirst = false;
        // The block search finds a key only in the block that its index keys bound.
        if (sKey.compare(&zf_dict.rgbEIndexKeys[zf_dict.rgilEIndexKey[w.iBlock]]) > 0) return false;
        if (w.iBlock > 0 && sKey.compare(&zf_dict.rgbEIndexKeys[zf_dict.rgilEIndexKey[w.iBlock - 1]]) <= 0)
            return false;
        sPrev = sKey;
        long il = w.ilData;
        int iPat, cItem = 0;
        long lTag;
        while (zf_eitem(&il, &iPat, &lTag)) {
            if (iPat >= zf_dict.cPat || lTag < -1 || lTag >= zf_dict.cTag) return false;
            cItem++;
        }
        // The items must end where the walk found the entry's end, inside its block.
        if (cItem == 0 || il != w.il) return false;
    }
    return iRet == 0;
}

// Reads the endings file: header, ending data, index, tags, patterns and distribution rules.
zfpErrRecType zfp_ReadEndings(const std::string& sName) {
    zf_dictRecType& d = zf_dict;
    d.hEnd = open(sName.c_str(), O_RDONLY);
    if (d.hEnd < 0) return {"oend", ZFP_ERR_END_OPEN};
    int h = d.hEnd;
    long cbFile = zfp_FileSize(h);

    // A header that cannot be read or parsed is no header of this version.
    char rgchHead[ZFP_END_HEADER_READ];
    long lMajor, lMinor, lTagOff, cTag, cbTags, lDataEnd, lReserved, cbIndexKeys, cIndex, cKeyMax,
        cNegFirst;
    long lPatOff, lDistOff;
    if (!zfp_ReadAll(h, rgchHead, ZFP_END_HEADER_READ) || !zfp_ParseHex(rgchHead, 2, &lMajor) ||
        lMajor != ZF_ENDINGS_MAJOR)
        return {"majc", ZFP_ERR_VERSION};
    if (!zfp_ParseHex(rgchHead + 2, 2, &lMinor) || !zfp_ParseHex(rgchHead + 4, 8, &lTagOff) ||
        !zfp_ParseHex(rgchHead + 12, 4, &cTag) || !zfp_ParseHex(rgchHead + 16, 8, &cbTags) ||
        !zfp_ParseHex(rgchHead + 24, 8, &lDataEnd) || !zfp_ParseHex(rgchHead + 32, 4, &lReserved) ||
        !zfp_ParseHex(rgchHead + 36, 4, &cbIndexKeys) || !zfp_ParseHex(rgchHead + 40, 4, &cIndex) ||
        !zfp_ParseHex(rgchHead + 44, 4, &cKeyMax) || !zfp_ParseHex(rgchHead + 48, 4, &lReserved) ||
        !zfp_ParseHex(rgchHead + 52, 2, &cNegFirst) || !zfp_ParseHex(rgchHead + 54, 2, &lReserved) ||
        !zfp_ParseHex(rgchHead + 56, 8, &lPatOff) || !zfp_ParseHex(rgchHead + 64, 8, &lDistOff))
        return {"majc", ZFP_ERR_VERSION};
    if (zb_SumCheckFd(h, ZFP_END_SUM_POS) != 0) return {"ebad", ZFP_ERR_END_DAMAGED};
    d.iMinorVersion = static_cast<int>(lMinor);
    d.cTag = static_cast<int>(cTag);
    d.zf_ekeymax = static_cast<int>(cKeyMax);
    d.cNegFirst = static_cast<int>(cNegFirst);

    d.cbEData = lDataEnd - ZF_ENDINGS_HEADER;
    if (d.cbEData < 0 || d.cbEData > cbFile) return {"einb", ZFP_ERR_END_DATA};
    if (!zfp_Size(&d.rgbEData, d.cbEData + 1, cbFile + 1)) return {"aleb", ZFP_ERR_ALLOC};
    if (lseek(h, ZF_ENDINGS_HEADER, SEEK_SET) != ZF_ENDINGS_HEADER ||
        !zfp_ReadAll(h, d.rgbEData.data(), d.cbEData))
        return {"einb", ZFP_ERR_END_DATA};
    d.rgbEData[d.cbEData] = 0;

    d.cEIndex = cIndex;
    std::vector<long> rglLength;
    if (!zfp_Size(&rglLength, cIndex, cbFile)) return {"alex", ZFP_ERR_ALLOC};
    if (!zfp_Size(&d.rgbEIndexKeys, cbIndexKeys + 1, cbFile + 1)) return {"ales", ZFP_ERR_ALLOC};
    if (!zfp_ReadAll(h, d.rgbEIndexKeys.data(), cbIndexKeys)) return {nullptr, ZFP_ERR_END_KEYS};
    d.rgbEIndexKeys[cbIndexKeys] = 0;
    if (!zfp_SplitKeys(d.rgbEIndexKeys, cIndex > 0 ? cIndex - 1 : 0, &d.rgilEIndexKey))
        return {nullptr, ZFP_ERR_END_KEYS};
    for (long i = 0; i < cIndex; i++)
        if (!zfp_ReadHex(h, 4, &rglLength[i])) return {"itef", ZFP_ERR_END_BLOCKS};
    if (!zfp_BlockPositions(rglLength, ZF_ENDINGS_HEADER, d.cbEData, -1, &d.rglEBlockPos))
        return {"itef", ZFP_ERR_END_BLOCKS};

    long ilEmpty;
    if (zf_esearch("0", 1, &ilEmpty) != ZF_SRCH_FOUND) return {"0enf", ZFP_ERR_NO_EMPTY};

    zfpErrRecType err = zfp_ReadTags(h, lTagOff, cbTags, cbFile);
    if (err.iRet != 0) return err;
    err = zfp_ReadPatterns(h, lPatOff, cbFile);
    if (err.iRet != 0) return err;
    err = zfp_ReadDistribution(h, lDistOff, cbFile);
    if (err.iRet != 0) return err;
    if (!zfp_CheckEndings()) return {"einb", ZFP_ERR_END_DATA};

    if (!zfp_Size(&d.zf_elist, static_cast<long>(d.zf_ekeymax) + 1, static_cast<long>(d.zf_ekeymax) + 1))
        return {"alls", ZFP_ERR_ALLOC};
    for (long& il : d.zf_elist) il = -1;
    d.zf_elist[0] = ilEmpty;
    d.zf_xelist = 0;
    return {nullptr, 0};
}

// The stem cache: ZF_MAXNO_DICTCACHE entries, each with room for a block and a byte per pattern.
zfpErrRecType zfp_AllocCache() {
    zf_dictRecType& d = zf_dict;
    try {
        d.rgpdbcAct.assign(ZF_MAXNO_DICTCACHE, dbcRecType());
    } catch (const std::bad_alloc&) {
        return {"rmda", ZFP_ERR_CACHE};
    }
    for (dbcRecType& dbc : d.rgpdbcAct) {
        dbc.szRoot[0] = 0;
        dbc.cbData = 0;
        dbc.iStatus = ZF_SRCH_ABSENT;
        dbc.cchRoot = 0;
        dbc.lPin = -1;
        if (!zfp_Size(&dbc.rgbData, d.cbBlock + ZF_BLOCK_SLACK, d.cbBlock + ZF_BLOCK_SLACK))
            return {"rcia", ZFP_ERR_CACHE_DATA};
        if (!zfp_Size(&dbc.rgfDictPat, d.crgDictPat, d.crgDictPat)) return {"rcib", ZFP_ERR_CACHE_PAT};
    }
    d.crgDictCache = ZF_MAXNO_DICTCACHE;
    d.irgDictCache = 0;
    return {nullptr, 0};
}

// ---- Key indexes ----

unsigned int zfp_Hash(const char* pch, int cch) {
    unsigned int u = 2166136261u;
    for (int i = 0; i < cch; i++) u = (u ^ static_cast<unsigned char>(pch[i])) * 16777619u;
    return u;
}

// The entry of a key, or the empty entry where it would go.
zf_kentryRecType* zfp_IndexSlot(zf_kindexRecType* pki, const char* pch, int cch, unsigned int uHash) {
    size_t uMask = pki->rgEntry.size() - 1;
    for (size_t i = uHash & uMask;; i = (i + 1) & uMask) {
        zf_kentryRecType* pe = &pki->rgEntry[i];
        if (pe->ilKey < 0) return pe;
        if (pe->uHash == uHash && pe->cchKey == cch &&
            memcmp(&pki->rgbKeys[pe->ilKey], pch, static_cast<size_t>(cch)) == 0)
            return pe;
    }
}

void zfp_IndexInit(zf_kindexRecType* pki, long cKeys) {
    size_t c = 16;
    while (c < static_cast<size_t>(cKeys) * 2) c *= 2;
    pki->rgEntry.assign(c, zf_kentryRecType{0, 0, -1, 0, 0});
    pki->rgbKeys.clear();
    pki->cEntry = 0;
}

// Adds a key (or, fReplace 0, keeps an existing entry). False when the table is full.
bool zfp_IndexAdd(zf_kindexRecType* pki, const char* pch, int cch, long lData, long lEnd, bool fReplace) {
    unsigned int uHash = zfp_Hash(pch, cch);
    zf_kentryRecType* pe = zfp_IndexSlot(pki, pch, cch, uHash);
    if (pe->ilKey >= 0) {
        if (fReplace) {
            pe->lData = lData;
            pe->lEnd = lEnd;
        }
        return true;
    }
    if (static_cast<size_t>(pki->cEntry + 1) * 2 > pki->rgEntry.size()) return false;
    pe->uHash = uHash;
    pe->cchKey = cch;
    pe->ilKey = static_cast<long>(pki->rgbKeys.size());
    pe->lData = lData;
    pe->lEnd = lEnd;
    pki->rgbKeys.insert(pki->rgbKeys.end(), pch, pch + cch);
    pki->cEntry++;
    return true;
}

// Indexes every ending key (found) and every beginning of one (a longer key exists).
bool zfp_IndexEndings() {
    zf_dictRecType& d = zf_dict;
    zf_walkRecType w;
    long cKeys = 0;
    zf_walkinit(&w);
    while (zf_ewalk(&w) == 1) cKeys += w.cchKey;
    zfp_IndexInit(&d.kiEndings, cKeys);
    zf_walkinit(&w);
    int iRet;
    while ((iRet = zf_ewalk(&w)) == 1) {
        for (int cch = 1; cch < w.cchKey; cch++)
            if (!zfp_IndexAdd(&d.kiEndings, w.szKey, cch, -1, ZF_SRCH_LONGER, false)) return false;
        if (!zfp_IndexAdd(&d.kiEndings, w.szKey, w.cchKey, w.ilData, ZF_SRCH_FOUND, true)) return false;
    }
    return iRet == 0;
}

// Walks all roots of the stem file: keys ascending and inside the bounds that the index keys set for
// their block, every record with a known dictionary pattern and a cut count within its root, so that
// damage that keeps the file's structure is still noticed where it breaks the order or the counts.
bool zfp_CheckStems() {
    const zf_dictRecType& d = zf_dict;
    zf_walkRecType w;
    zf_walkinit(&w);
    std::string sPrev;
    int iRet;
    while ((iRet = zf_dwalk(&w)) == 1) {
        std::string sKey(w.szKey, static_cast<size_t>(w.cchKey));
        if (!sPrev.empty() && !(sPrev < sKey)) return false;
        sPrev = sKey;
        if (sKey.compare(&d.rgbIndexKeys[d.rgilIndexKey[w.iBlock]]) > 0) return false;
        if (w.iBlock > 0 && sKey.compare(&d.rgbIndexKeys[d.rgilIndexKey[w.iBlock - 1]]) <= 0) return false;
        const unsigned char* pbEnd = d.zf_dbuffer.data() + d.cbDBuffer;
        const unsigned char* pb = d.zf_dbuffer.data() + w.ilData;
        zf_drecRecType rec;
        for (;;) {
            if (zf_drecord(pb, pbEnd, &rec) != 0) return false;
            if (rec.iDictPat >= d.crgDictPat || rec.cCut > w.cchKey) return false;
            pb = rec.pbNext;
            if (!zf_dnextrec(pb, pbEnd, w.cchKey)) break;
            pb++;
        }
    }
    return iRet == 0;
}

// Reads the whole stem file and indexes its roots. False when it cannot (the look-up then reads
// blocks as it needs them).
bool zfp_IndexStems(bool* pfDamaged) {
    zf_dictRecType& d = zf_dict;
    long cbFile = zfp_FileSize(d.hDict);
    if (cbFile <= 0 || !zfp_Size(&d.rgbStemImage, cbFile, cbFile) || lseek(d.hDict, 0, SEEK_SET) != 0 ||
        !zfp_ReadAll(d.hDict, d.rgbStemImage.data(), cbFile))
        return false;
    d.zf_dboff = -1;
    d.iDBlock = -1;
    zf_walkRecType w;
    long cKeys = 0;
    int iRet;
    zf_walkinit(&w);
    while ((iRet = zf_dwalk(&w)) == 1) cKeys++;
    if (iRet != 0 || !zfp_CheckStems()) {
        *pfDamaged = true;
        return false;
    }
    zfp_IndexInit(&d.kiStems, cKeys);
    zf_walkinit(&w);
    while ((iRet = zf_dwalk(&w)) == 1) {
        long lBlock = d.rglBlockPos[w.iBlock];
        if (!zfp_IndexAdd(&d.kiStems, w.szKey, w.cchKey, lBlock + w.ilData, d.rglBlockPos[w.iBlock + 1],
                          true))
            return false;
    }
    return iRet == 0;
}

// Builds the per-rule tables (false when memory is short) and both key indexes; a file that cannot be
// indexed is searched block by block instead. *pfDamaged: the stem file's roots or records are out of
// order or out of range.
bool zfp_BuildIndexes(bool* pfDamaged) {
    zf_dictRecType& d = zf_dict;
    try {
        d.rgcchRuleChange.assign(static_cast<size_t>(d.cDistRule), 0);
        d.rgilRuleConstr.assign(static_cast<size_t>(d.cDistRule), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int j = 0; j < d.cDistRule; j++) {
        const char* pszChange = &d.szDistDataSpace[d.rgDistData[j]];
        int cch = static_cast<int>(strlen(pszChange));
        d.rgcchRuleChange[j] = cch == 1 && pszChange[0] == '0' ? 0 : cch;
        d.rgilRuleConstr[j] = d.rgDistData[j] + cch + 1;
    }
    try {
        if (!zfp_IndexEndings()) d.kiEndings = zf_kindexRecType{};
        if (!zfp_IndexStems(pfDamaged)) {
            d.kiStems = zf_kindexRecType{};
            d.rgbStemImage.clear();
        }
    } catch (const std::bad_alloc&) {
        d.kiEndings = zf_kindexRecType{};
        d.kiStems = zf_kindexRecType{};
        d.rgbStemImage.clear();
    }
    d.zf_dboff = -1;
    d.iDBlock = -1;
    return true;
}

}  // namespace

int zf_init(const char* pszPrefix, const char* pszCodePage) {
    zfp_Reset();
    if (zzSetTabFillInv(pszCodePage) != 0) return zfp_Fail("itab", ZFP_ERR_CODE_TABLE);
    std::string sPrefix(pszPrefix);
    zfpErrRecType err = zfp_ReadStems(sPrefix + "w.cpd");
    if (err.iRet == 0) err = zfp_ReadEndings(sPrefix + "e.cpd");
    if (err.iRet == 0) err = zfp_AllocCache();
    if (err.iRet != 0) {
        zfp_Reset();
        return zfp_Fail(err.pszCode, err.iRet);
    }
    bool fDamaged = false;
    if (!zfp_BuildIndexes(&fDamaged)) {
        zfp_Reset();
        return zfp_Fail("aldd", ZFP_ERR_DIST_ALLOC_DATA);
    }
    if (fDamaged) {
        zfp_Reset();
        return zfp_Fail("dbad", ZFP_ERR_STEM_DAMAGED);
    }
    return 0;
}

int zf_end(int iRet) {
    zfp_Reset();
    return iRet;
}

void zf_err(const char* pszCode) {
    fprintf(stderr, "zf: error: %s\n", pszCode);
}

void zf_cvs(const char* psz, char* pszOut) {
    const unsigned char* pTab = zz_tab != nullptr ? zz_tab : zz_tab_cp895;
    for (; *psz != 0; psz++, pszOut++) *pszOut = static_cast<char>(pTab[static_cast<unsigned char>(*psz)]);
    *pszOut = 0;
}

void zf_inv_cvs(const char* psz, char* pszOut) {
    for (; *psz != 0; psz++, pszOut++)
        *pszOut = static_cast<char>(zz_inv_tab[static_cast<unsigned char>(*psz)]);
    *pszOut = 0;
}

void zf_reverse(char* psz) {
    for (size_t i = 0, j = strlen(psz); i + 1 < j; i++, j--) {
        char ch = psz[i];
        psz[i] = psz[j - 1];
        psz[j - 1] = ch;
    }
}

int zf_fold(int c) {
    // Upper-case letters have even codes above 65; '`' and '@' are the two even codes that are none.
    return c > 65 && c % 2 == 0 && c != ZF_CODE_BACKQUOTE && c != ZF_CODE_AT ? c + 1 : c;
}

int zf_esearch(const char* pchKey, int cchKey, long* pilData) {
    const zf_dictRecType& d = zf_dict;
    *pilData = -1;
    int iBlock = zfp_FindBlock(pchKey, cchKey, d.rgbEIndexKeys, d.rgilEIndexKey, d.cEIndex);
    if (iBlock < 0) return ZF_SRCH_NOBLOCK;
    return zfp_BlockSearch(d.rgbEData.data(), d.rglEBlockPos[iBlock], d.rglEBlockPos[iBlock + 1], pchKey,
                           cchKey, true, pilData);
}

int zf_efind(const char* pchKey, int cchKey, long* pilData) {
    zf_kindexRecType& ki = zf_dict.kiEndings;
    if (ki.rgEntry.empty()) return zf_esearch(pchKey, cchKey, pilData);
    *pilData = -1;
    const zf_kentryRecType* pe = zfp_IndexSlot(&ki, pchKey, cchKey, zfp_Hash(pchKey, cchKey));
    if (pe->ilKey < 0) return ZF_SRCH_ABSENT;
    *pilData = pe->lData;
    return static_cast<int>(pe->lEnd);
}

int zf_dfind(const char* pchKey, int cchKey, const unsigned char** ppbRec, const unsigned char** ppbEnd) {
    zf_dictRecType& d = zf_dict;
    *ppbRec = *ppbEnd = nullptr;
    if (d.kiStems.rgEntry.empty()) {
        long ilRec;
        int iStatus = zf_dsearch(pchKey, cchKey, &ilRec);
        if (iStatus != ZF_SRCH_FOUND) return ZF_SRCH_ABSENT;
        *ppbRec = d.zf_dbuffer.data() + ilRec;
        *ppbEnd = d.zf_dbuffer.data() + d.cbDBuffer;
        return ZF_SRCH_FOUND;
    }
    const zf_kentryRecType* pe = zfp_IndexSlot(&d.kiStems, pchKey, cchKey, zfp_Hash(pchKey, cchKey));
    if (pe->ilKey < 0) return ZF_SRCH_ABSENT;
    *ppbRec = d.rgbStemImage.data() + pe->lData;
    *ppbEnd = d.rgbStemImage.data() + pe->lEnd;
    return ZF_SRCH_FOUND;
}

int zf_eitem(long* pil, int* piPat, long* plTag) {
    const zf_dictRecType& d = zf_dict;
    if (*pil < 0 || *pil >= d.cbEData || d.rgbEData[*pil] < ZF_PATTERN_BYTE) return 0;
    const unsigned char* pb = d.rgbEData.data() + *pil;
    const unsigned char* pbEnd = d.rgbEData.data() + d.cbEData;
    int cb;
    long lTag;
    // Most tag numbers take the one-byte coding (a byte from 32 to 246): decoded here directly.
    if (pb + 1 < pbEnd && pb[1] >= 32 && pb[1] <= 246) {
        lTag = pb[1] - 32;
        cb = 1;
    } else {
        lTag = zf_DecodeXData(pb + 1, pbEnd, &cb);
        if (cb == 0) return 0;
    }
    *piPat = pb[0] - ZF_PATTERN_BYTE;
    *plTag = lTag;
    *pil += 1 + cb;
    return 1;
}

int zf_dreadblock(int iBlock) {
    zf_dictRecType& d = zf_dict;
    if (iBlock < 0 || iBlock + 1 >= static_cast<long>(d.rglBlockPos.size())) {
        zf_err("indx");
        return 1;
    }
    long lPos = d.rglBlockPos[iBlock], cb = d.rglBlockPos[iBlock + 1] - lPos;
    if (d.zf_dboff == lPos && d.iDBlock == iBlock) return 0;
    d.zf_dboff = -1;
    d.iDBlock = -1;
    if (!d.rgbStemImage.empty() && lPos + cb <= static_cast<long>(d.rgbStemImage.size())) {
        memcpy(d.zf_dbuffer.data(), d.rgbStemImage.data() + lPos, static_cast<size_t>(cb));
    } else if (lseek(d.hDict, lPos, SEEK_SET) != lPos) {
        zf_err("seek");
        return 1;
    } else if (!zfp_ReadAll(d.hDict, d.zf_dbuffer.data(), cb)) {
        zf_err("indx");
        return 1;
    }
    d.zf_dbuffer[cb] = 0;
    d.cbDBuffer = cb;
    d.zf_dboff = lPos;
    d.iDBlock = iBlock;
    return 0;
}

int zf_dsearch(const char* pchKey, int cchKey, long* pilRec) {
    const zf_dictRecType& d = zf_dict;
    *pilRec = -1;
    int iBlock = zfp_FindBlock(pchKey, cchKey, d.rgbIndexKeys, d.rgilIndexKey, d.cIndex);
    if (iBlock < 0) return ZF_SRCH_NOBLOCK;
    if (zf_dreadblock(iBlock) != 0) {
        zf_err("dsea");
        return ZF_SRCH_ABSENT;
    }
    return zfp_BlockSearch(d.zf_dbuffer.data(), 0, d.cbDBuffer, pchKey, cchKey, false, pilRec);
}

int zf_drecord(const unsigned char* pb, const unsigned char* pbEnd, zf_drecRecType* prec) {
    if (pbEnd - pb < 2) return 1;
    prec->pbNext = pb + 2;
    const unsigned char* pbRec = pb;
    const unsigned char* pbRecEnd = pbEnd;
    if (pb[0] == ZF_REWRITE_REF) {
        const zf_dictRecType& d = zf_dict;
        if (pb[1] + 2 > d.cbRewrite) return 1;
        pbRec = d.zf_rwr_space + pb[1];
        pbRecEnd = d.zf_rwr_space + d.cbRewrite;
        if (pbRec[0] >= ZF_REWRITE_REF) return 1;
    } else if (pb[0] > ZF_REWRITE_REF) {
        return 1;
    }
    prec->cCut = pbRec[0];
    prec->iDictPat = pbRec[1];
    prec->pchText = pbRec + 2;
    const unsigned char* pch = pbRec + 2;
    while (pch < pbRecEnd && *pch >= 32) pch++;
    prec->cchText = pch - prec->pchText;
    if (pbRec == pb) prec->pbNext = pch;
    return 0;
}

int zf_dnextrec(const unsigned char* pb, const unsigned char* pbEnd, int cchRoot) {
    return pbEnd - pb >= 2 && pb[0] == cchRoot && pb[1] < 32 ? 1 : 0;
}

void zf_walkinit(zf_walkRecType* pw) {
    pw->iBlock = -1;
    pw->il = pw->ilEnd = -1;
    pw->szKey[0] = 0;
    pw->cchKey = 0;
    pw->ilData = -1;
}

namespace {

// Reads the next entry's key at pw->il in pb (block end pw->ilEnd): prefix byte p (not above the
// previous key's length), then the key's remaining characters. fFirst: the block's first entry.
bool zfp_WalkKey(const unsigned char* pb, zf_walkRecType* pw, bool fFirst) {
    int p = pb[pw->il++];
    if (fFirst) p = 0;
    if (p >= 32 || p > pw->cchKey) return false;
    int cch = p;
    while (pw->il < pw->ilEnd && pb[pw->il] >= 32) {
        if (cch >= static_cast<int>(sizeof pw->szKey) - 1) return false;
        pw->szKey[cch++] = static_cast<char>(pb[pw->il++]);
    }
    if (cch == 0) return false;
    pw->szKey[cch] = 0;
    pw->cchKey = cch;
    return true;
}

}  // namespace

int zf_ewalk(zf_walkRecType* pw) {
    const zf_dictRecType& d = zf_dict;
    const unsigned char* pb = d.rgbEData.data();
    bool fFirst = false;
    while (pw->ilEnd < 0 || pw->il >= pw->ilEnd) {
        pw->iBlock++;
        if (pw->iBlock + 1 >= d.cEIndex) return 0;
        pw->il = d.rglEBlockPos[pw->iBlock];
        pw->ilEnd = d.rglEBlockPos[pw->iBlock + 1];
        fFirst = true;
    }
    if (!zfp_WalkKey(pb, pw, fFirst)) return -1;
    if (pw->il >= pw->ilEnd || pb[pw->il] != 0) return -1;
    pw->ilData = ++pw->il;
    // Items: a pattern byte and a coded tag number each, up to a byte below 32.
    while (pw->il < pw->ilEnd && pb[pw->il] >= 32) pw->il++;
    return 1;
}

int zf_dwalk(zf_walkRecType* pw) {
    zf_dictRecType& d = zf_dict;
    // A search between two steps may have replaced the block in the buffer.
    if (pw->iBlock >= 0 && pw->iBlock + 1 < d.cIndex && d.iDBlock != pw->iBlock &&
        zf_dreadblock(pw->iBlock) != 0)
        return -1;
    // Pass the records of the root delivered last.
    if (pw->ilData >= 0) {
        const unsigned char* pbEnd = d.zf_dbuffer.data() + d.cbDBuffer;
        const unsigned char* pb = d.zf_dbuffer.data() + pw->ilData;
        zf_drecRecType rec;
        for (;;) {
            if (zf_drecord(pb, pbEnd, &rec) != 0) return -1;
            pb = rec.pbNext;
            if (!zf_dnextrec(pb, pbEnd, pw->cchKey)) break;
            pb++;
        }
        pw->il = pb - d.zf_dbuffer.data();
        pw->ilData = -1;
    }
    bool fFirst = false;
    while (pw->ilEnd < 0 || pw->il >= pw->ilEnd) {
        pw->iBlock++;
        if (pw->iBlock + 1 >= d.cIndex) return 0;
        if (zf_dreadblock(pw->iBlock) != 0) return -1;
        pw->il = 0;
        pw->ilEnd = d.cbDBuffer;
        fFirst = true;
    }
    if (!zfp_WalkKey(d.zf_dbuffer.data(), pw, fFirst)) return -1;
    if (pw->il >= pw->ilEnd) return -1;
    pw->ilData = pw->il;
    return 1;
}
