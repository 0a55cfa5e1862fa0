// Dictionary engine, look-up half: the analysis of a form in its prefix variants and case-folded
// copies, the stem cache, the building of result entries and the merging of the result list.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zf_modd.h"
#include "zz_cp.h"

namespace {

// Sizes of the texts of a result slot (with their NUL).
enum {
    ZFP_MAXLEN_LEMMA = 50,
    ZFP_MAXLEN_TAIL = 30,
    ZFP_MAXLEN_EXPLAN = 200,
    ZFP_NO_VARIANTS = 4,  // the form as it is, without "nej", without "ne", without "nejne"
};

// One result slot: a record of a root that an ending pattern reaches through a distribution rule.
// The tag numbers are the same for all slots of a pattern and are kept once (zfp_look.rgiTag).
struct rrRecType {
    int fNeg;                              // analysed without the "ne" prefix
    int fSup;                              // analysed without the "nej" prefix
    const unsigned char* pchRec;           // record text behind the dictionary lemma part
    const unsigned char* pchRecEnd;        // end of the record text
    char szConstrLemma[ZFP_MAXLEN_LEMMA];  // all texts in collation code
    char szConstrTail[ZFP_MAXLEN_TAIL];
    char szExplan[ZFP_MAXLEN_EXPLAN];
    char szDictLemma[ZFP_MAXLEN_LEMMA];
    char szDictTail[ZFP_MAXLEN_TAIL];
    int iPat;      // ending pattern
    int iDictPat;  // dictionary pattern of the record
    int cEnding;   // ending length in characters
};

// Collation codes of the characters the look-up looks for (the code tables may differ above 63).
struct zfpCodesRecType {
    unsigned char chBar, chUnder, chCaret, chPlus, chSlash, chMinus, chBack, chOpen, chClose, chStar,
        chColon, chComma, chR, chr, chBlank, chTab, chZero;
};

// The look-up state: the result list of the current form and the working areas of one analysis.
struct zfpLookRecType {
    char zf_results[ZF_MAXSIZE_RESULTS];  // results, each NUL-terminated, then an empty string
    long rgilResult[ZF_MAXNO_RESULTS];    // start of each result in zf_results
    unsigned char zf_ne_results[ZF_MAXNO_RESULTS];
    int zf_res_count;
    long zf_xresult;  // write position (end of the last result)
    int zf_no_res;    // next result zf_get_res delivers
    // Previous-root memory of the four prefix variants (szPrevRootS, szPrevRootJs, szPrevRootNs,
    // szPrevRootJns): the text last analysed in each.
    char rgszPrevRoot[ZFP_NO_VARIANTS][ZF_MAXLEN_FORM];
    rrRecType rrAct[ZF_MAXNO_SLOTS];
    int cSlot;
    int rgiTag[ZF_MAXNO_SLOTTAGS];  // tag numbers of the slots of the current pattern
    int cTag;
    int fRaw;  // explanation flags stay one-character codes
    int fPeriodFollows;
    int fHyphenFollows;
    int rgiCacheOrder[ZF_MAXNO_DICTCACHE];  // stem cache entries, most recently found first
    long lPinSerial;                        // number of the current slot collection
    zfpCodesRecType co;
    char szEntry[ZF_MAXLEN_PIECE + 1];  // the entry being built
    char szPiece[ZF_MAXLEN_PIECE + 1];  // a result being merged
};

zfpLookRecType zfp_look;

unsigned char zfp_Code(char ch) {
    const unsigned char* pTab = zz_tab != nullptr ? zz_tab : zz_tab_cp895;
    return pTab[static_cast<unsigned char>(ch)];
}

void zfp_SetCodes() {
    zfpCodesRecType& co = zfp_look.co;
    co.chBar = zfp_Code('|');
    co.chUnder = zfp_Code('_');
    co.chCaret = zfp_Code('^');
    co.chPlus = zfp_Code('+');
    co.chSlash = zfp_Code('/');
    co.chMinus = zfp_Code('-');
    co.chBack = zfp_Code('`');
    co.chOpen = zfp_Code('(');
    co.chClose = zfp_Code(')');
    co.chStar = zfp_Code('*');
    co.chColon = zfp_Code(':');
    co.chComma = zfp_Code(',');
    co.chR = zfp_Code('R');
    co.chr = zfp_Code('r');
    co.chBlank = zfp_Code(' ');
    co.chTab = zfp_Code('\t');
    co.chZero = zfp_Code('0');
}

// A bounded text being built; fOver is set when something did not fit.
struct zfpBufRecType {
    char* pch;
    int cch;
    int cchMax;  // characters that fit (the NUL comes behind them)
    bool fOver;
};

void zfp_BufInit(zfpBufRecType* pb, char* pch, int cbSize) {
    pb->pch = pch;
    pb->cch = 0;
    pb->cchMax = cbSize - 1;
    pb->fOver = false;
    pch[0] = 0;
}

void zfp_BufAdd(zfpBufRecType* pb, const void* pv, long cch) {
    if (cch <= 0) return;
    if (pb->cch + cch > pb->cchMax) {
        pb->fOver = true;
        cch = pb->cchMax - pb->cch;
    }
    memcpy(pb->pch + pb->cch, pv, static_cast<size_t>(cch));
    pb->cch += static_cast<int>(cch);
    pb->pch[pb->cch] = 0;
}

// One character; the entries are built character by character, so this avoids a copy call.
inline void zfp_BufChar(zfpBufRecType* pb, int ch) {
    if (pb->cch >= pb->cchMax) {
        pb->fOver = true;
        return;
    }
    pb->pch[pb->cch++] = static_cast<char>(ch);
    pb->pch[pb->cch] = 0;
}

void zfp_BufStr(zfpBufRecType* pb, const char* psz) {
    zfp_BufAdd(pb, psz, static_cast<long>(strlen(psz)));
}

// ---- Stem cache ----

void zfp_CacheClear() {
    zf_dict.irgDictCache = 0;
    for (int i = 0; i < ZF_MAXNO_DICTCACHE; i++) zfp_look.rgiCacheOrder[i] = i;
}

// Fills a cache entry with the root's records from the stem file and marks their patterns.
void zfp_CacheFill(dbcRecType* pdbc, const char* pchRoot, int cchRoot) {
    memcpy(pdbc->szRoot, pchRoot, static_cast<size_t>(cchRoot));
    pdbc->szRoot[cchRoot] = 0;
    pdbc->cchRoot = cchRoot;
    pdbc->cbData = 0;
    memset(pdbc->rgfDictPat.data(), 0, pdbc->rgfDictPat.size());
    const unsigned char *pbStart, *pbEnd;
    pdbc->iStatus = zf_dfind(pchRoot, cchRoot, &pbStart, &pbEnd);
    if (pdbc->iStatus != ZF_SRCH_FOUND) return;
    // Copy only the root's records: from its first record to the next key.
    const unsigned char* pb = pbStart;
    zf_drecRecType rec;
    for (;;) {
        if (zf_drecord(pb, pbEnd, &rec) != 0) break;
        pb = rec.pbNext;
        if (!zf_dnextrec(pb, pbEnd, cchRoot)) break;
        pb++;
    }
    long cb = pb - pbStart;
    if (cb > static_cast<long>(pdbc->rgbData.size())) cb = static_cast<long>(pdbc->rgbData.size());
    memcpy(pdbc->rgbData.data(), pbStart, static_cast<size_t>(cb));
    pdbc->cbData = cb;
    // Mark the dictionary patterns of the records in the copy.
    pb = pdbc->rgbData.data();
    pbEnd = pb + cb;
    for (;;) {
        if (zf_drecord(pb, pbEnd, &rec) != 0) break;
        if (rec.iDictPat < static_cast<int>(pdbc->rgfDictPat.size())) pdbc->rgfDictPat[rec.iDictPat] = 1;
        pb = rec.pbNext;
        if (!zf_dnextrec(pb, pbEnd, cchRoot)) break;
        pb++;
    }
}

// The cache entry of a root: a hit moves it to the front; a miss searches the stem file. When all
// entries are in use, one that the slots being collected do not point into is replaced; when there
// is none, "ROOT dbsm" is reported and the result is null.
dbcRecType* zfp_CacheLookup(const char* pchRoot, int cchRoot) {
    zf_dictRecType& d = zf_dict;
    int* rgiOrder = zfp_look.rgiCacheOrder;
    for (int i = 0; i < d.irgDictCache; i++) {
        dbcRecType* pdbc = &d.rgpdbcAct[rgiOrder[i]];
        if (pdbc->cchRoot == cchRoot && memcmp(pdbc->szRoot, pchRoot, static_cast<size_t>(cchRoot)) == 0) {
            int iEntry = rgiOrder[i];
            rgiOrder[i] = rgiOrder[0];
            rgiOrder[0] = iEntry;
            pdbc->lPin = zfp_look.lPinSerial;
            return pdbc;
        }
    }
    int iPos = -1;
    if (d.irgDictCache < d.crgDictCache) {
        iPos = d.irgDictCache++;
    } else {
        for (int i = d.irgDictCache - 1; i >= 0 && iPos < 0; i--)
            if (d.rgpdbcAct[rgiOrder[i]].lPin != zfp_look.lPinSerial) iPos = i;
        if (iPos < 0) {
            char szPlain[ZF_MAXLEN_FORM + 8];
            char szCode[ZF_MAXLEN_FORM];
            memcpy(szCode, pchRoot, static_cast<size_t>(cchRoot));
            szCode[cchRoot] = 0;
            zf_inv_cvs(szCode, szPlain);
            strcat(szPlain, " dbsm");
            zf_err(szPlain);
            return nullptr;
        }
    }
    dbcRecType* pdbc = &d.rgpdbcAct[rgiOrder[iPos]];
    zfp_CacheFill(pdbc, pchRoot, cchRoot);
    pdbc->lPin = zfp_look.lPinSerial;
    return pdbc;
}

// ---- Slots ----

bool zfp_IsCode(unsigned char ch, unsigned char c1, unsigned char c2, unsigned char c3 = 0,
                unsigned char c4 = 0) {
    return ch == c1 || ch == c2 || (c3 != 0 && ch == c3) || (c4 != 0 && ch == c4);
}

// The dictionary lemma of a record: the root shortened by the record's cut count, extended by the
// record text up to '-', '`', '+', '_'; the tail up to '+' or '_'. False when a text does not fit.
bool zfp_GetDictLemma(rrRecType* prr, const char* pchRoot, int cchRoot, const zf_drecRecType& rec) {
    const zfpCodesRecType& co = zfp_look.co;
    int cchBase = cchRoot - rec.cCut;
    if (cchBase < 0) cchBase = 0;
    zfpBufRecType b;
    zfp_BufInit(&b, prr->szDictLemma, ZFP_MAXLEN_LEMMA);
    zfp_BufAdd(&b, pchRoot, cchBase);
    const unsigned char* pch = rec.pchText;
    const unsigned char* pchEnd = rec.pchText + rec.cchText;
    const unsigned char* pchStart = pch;
    while (pch < pchEnd && !zfp_IsCode(*pch, co.chMinus, co.chBack, co.chPlus, co.chUnder)) pch++;
    zfp_BufAdd(&b, pchStart, pch - pchStart);
    bool fOver = b.fOver;
    zfp_BufInit(&b, prr->szDictTail, ZFP_MAXLEN_TAIL);
    pchStart = pch;
    while (pch < pchEnd && !zfp_IsCode(*pch, co.chPlus, co.chUnder)) pch++;
    zfp_BufAdd(&b, pchStart, pch - pchStart);
    prr->pchRec = pch;
    prr->pchRecEnd = pchEnd;
    return !fOver && !b.fOver;
}

// The constructed lemma from a rule's lemma construction string "[R]COUNT, APPEND[TAIL][EXPL],".
// Format errors are reported and the slot keeps what was built. False when a text does not fit.
bool zfp_ConstructLemma(rrRecType* prr, const char* pszConstr, const char* pchRoot, int cchRoot) {
    const zfpCodesRecType& co = zfp_look.co;
    const unsigned char* pch = reinterpret_cast<const unsigned char*>(pszConstr);
    zfpBufRecType b;
    zfp_BufInit(&b, prr->szConstrLemma, ZFP_MAXLEN_LEMMA);
    prr->szConstrTail[0] = 0;
    prr->szExplan[0] = 0;
    if (*pch == co.chR || *pch == co.chr) {
        zfp_BufAdd(&b, pchRoot, cchRoot);
        pch++;
    } else {
        zfp_BufStr(&b, prr->szDictLemma);
    }
    long cCut = 0;
    for (; *pch != 0 && *pch != co.chComma; pch++) {
        if (*pch < '0' || *pch > '9') {
            zf_err("wasn");
            return !b.fOver;
        }
        if (cCut < 1000) cCut = cCut * 10 + (*pch - '0');
    }
    if (*pch == 0) {
        zf_err("wass");
        return !b.fOver;
    }
    pch++;
    b.cch = cCut >= b.cch ? 0 : b.cch - static_cast<int>(cCut);
    b.pch[b.cch] = 0;
    while (*pch == co.chBlank || *pch == co.chTab) pch++;
    if (*pch == co.chZero) pch++;
    const unsigned char* pchStart = pch;
    while (*pch != 0 && !zfp_IsCode(*pch, co.chPlus, co.chMinus, co.chUnder, co.chBack) &&
           *pch != co.chComma)
        pch++;
    zfp_BufAdd(&b, pchStart, pch - pchStart);
    bool fOver = b.fOver;
    if (*pch == 0) {
        zf_err("cmsd");
        return !fOver;
    }
    zfp_BufInit(&b, prr->szConstrTail, ZFP_MAXLEN_TAIL);
    pchStart = pch;
    while (*pch != 0 && !zfp_IsCode(*pch, co.chPlus, co.chUnder, co.chComma)) pch++;
    zfp_BufAdd(&b, pchStart, pch - pchStart);
    fOver = fOver || b.fOver;
    zfp_BufInit(&b, prr->szExplan, ZFP_MAXLEN_EXPLAN);
    pchStart = pch;
    while (*pch != 0 && *pch != co.chComma) pch++;
    zfp_BufAdd(&b, pchStart, pch - pchStart);
    if (*pch == 0) zf_err("wasl");
    return !fOver && !b.fOver;
}

// ---- Result entries ----

// Writes psz1 followed by psz2 into pszOut, which has room for both; their length.
int zfp_Concat(char* pszOut, const char* psz1, const char* psz2) {
    size_t cch1 = strlen(psz1), cch2 = strlen(psz2);
    memcpy(pszOut, psz1, cch1);
    memcpy(pszOut + cch1, psz2, cch2 + 1);
    return static_cast<int>(cch1 + cch2);
}

// The decimal text of n (as "%d" writes it) in szOut, which has room for 12 bytes.
void zfp_FormatCount(int n, char* szOut) {
    char szRev[12];
    int cch = 0;
    unsigned u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do {
        szRev[cch++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0) *szOut++ = '-';
    while (cch > 0) *szOut++ = szRev[--cch];
    *szOut = 0;
}

// Builds the result entry of a slot in zfp_look.szEntry (plain text). False when it does not fit.
bool zfp_BuildSingleResult(const rrRecType& rr) {
    const zf_dictRecType& d = zf_dict;
    const zfpCodesRecType& co = zfp_look.co;
    zfpBufRecType b;
    zfp_BufInit(&b, zfp_look.szEntry, sizeof zfp_look.szEntry);
    const char* pszTail = rr.szConstrTail[0] != 0 ? rr.szConstrTail : rr.szDictTail;
    zfp_BufStr(&b, rr.szConstrLemma);
    zfp_BufStr(&b, pszTail);
    zfp_BufChar(&b, co.chBar);
    zfp_BufChar(&b, '0' + rr.cEnding / 10 % 10);
    zfp_BufChar(&b, '0' + rr.cEnding % 10);
    zfp_BufStr(&b, d.rgpszDictPat[rr.iDictPat]);
    zfp_BufChar(&b, co.chColon);
    zfp_BufStr(&b, d.rgpszPat[rr.iPat]);

    // The record text up to its explanations; a record with a tag set of its own keeps it.
    const unsigned char* pch = rr.pchRec;
    const unsigned char* pchEnd = rr.pchRecEnd;
    bool fOwnTags = pch < pchEnd && *pch == co.chPlus;
    const unsigned char* pchStart = pch;
    while (pch < pchEnd && *pch != co.chUnder) pch++;
    zfp_BufAdd(&b, pchStart, pch - pchStart);
    if (!fOwnTags) {
        bool fFirst = true;
        for (int i = 0; i < zfp_look.cTag; i++) {
            int iTag = zfp_look.rgiTag[i];
            if (iTag < 0 || iTag >= d.cTag) continue;
            const char* pszTag = d.rgpszTag[iTag];
            if (static_cast<unsigned char>(*pszTag) == co.chCaret) pszTag++;
            if (*pszTag == 0) continue;
            zfp_BufChar(&b, fFirst ? co.chPlus : co.chSlash);
            zfp_BufStr(&b, pszTag);
            fFirst = false;
        }
    }

    // Explanation items: flags, comments and anything else.
    bool fNoPatExpl = false;
    while (pch < pchEnd) {
        if (*pch != co.chUnder) {
            zfp_BufChar(&b, *pch++);
            continue;
        }
        if (pch + 1 < pchEnd && pch[1] == co.chOpen) {
            const unsigned char* pchClose = pch + 2;
            while (pchClose < pchEnd && *pchClose != co.chClose) pchClose++;
            const unsigned char* pchNext = pchClose < pchEnd ? pchClose + 1 : pchEnd;
            bool fHidden = pch + 2 < pchEnd && (pch[2] == co.chUnder || pch[2] == co.chStar);
            if (!fHidden) zfp_BufAdd(&b, pch, pchNext - pch);
            pch = pchNext;
        } else if (pch + 1 < pchEnd && (pch + 2 == pchEnd || pch[2] == co.chUnder)) {
            const char* pszExpl = d.rgpszExpl[pch[1]];
            if (static_cast<unsigned char>(pszExpl[0]) == co.chBlank) fNoPatExpl = true;
            if (zfp_look.fRaw) {
                zfp_BufAdd(&b, pch, 2);
            } else {
                zfp_BufChar(&b, co.chUnder);
                zfp_BufStr(&b, pszExpl[0] != 0 ? pszExpl + 1 : pszExpl);
            }
            pch += 2;
        } else {
            zfp_BufChar(&b, *pch++);
        }
    }

    // A constructed lemma that differs from the dictionary lemma names the difference.
    // Both texts always fit (a lemma and a tail with their NULs), so plain copies build them.
    char szDict[ZFP_MAXLEN_LEMMA + ZFP_MAXLEN_TAIL], szConstr[ZFP_MAXLEN_LEMMA + ZFP_MAXLEN_TAIL];
    int cchDict = zfp_Concat(szDict, rr.szDictLemma, rr.szDictTail);
    int cchConstr = zfp_Concat(szConstr, rr.szConstrLemma, pszTail);
    if (cchDict != cchConstr || memcmp(szDict, szConstr, static_cast<size_t>(cchDict)) != 0) {
        int m = 0;
        while (szDict[m] != 0 && szDict[m] == szConstr[m]) m++;
        char szNum[16];
        zfp_FormatCount(cchConstr - m, szNum);
        zfp_BufChar(&b, co.chUnder);
        zfp_BufChar(&b, co.chOpen);
        zfp_BufChar(&b, co.chStar);
        zfp_BufStr(&b, szNum);
        zfp_BufStr(&b, szDict + m);
        zfp_BufChar(&b, co.chClose);
    }
    zfp_BufStr(&b, rr.szExplan);
    if (!fNoPatExpl) {
        unsigned char chExpl = d.rgchPat2Expl[rr.iPat];
        zfp_BufChar(&b, co.chUnder);
        if (zfp_look.fRaw) {
            zfp_BufChar(&b, chExpl);
        } else {
            const char* pszExpl = d.rgpszExpl[chExpl];
            zfp_BufStr(&b, pszExpl[0] != 0 ? pszExpl + 1 : pszExpl);
        }
    }
    if (b.fOver) return false;

    // Plain text; the placeholders of the tag part (from the first '+' up to '_') take the prefix
    // flags. One pass converts the text and replaces them.
    unsigned char* pb = reinterpret_cast<unsigned char*>(zfp_look.szEntry);
    const unsigned char* pInv = zz_inv_tab;
    for (; *pb != 0; pb++) {
        unsigned char ch = pInv[*pb];
        *pb = ch;
        if (ch == '+') {
            pb++;
            break;
        }
    }
    const char chNeg = rr.fNeg ? 'N' : 'A', chSup = rr.fSup ? '3' : '2';
    for (; *pb != 0; pb++) {
        unsigned char ch = pInv[*pb];
        if (ch == '_') break;
        if (ch == '@')
            ch = static_cast<unsigned char>(chNeg);
        else if (ch == '#')
            ch = static_cast<unsigned char>(chSup);
        *pb = ch;
    }
    for (; *pb != 0; pb++) *pb = pInv[*pb];
    return true;
}

// True when the tag pchTag (cch characters) occurs in the tag list [pch, pchEnd) ('+' or '/' before
// each tag).
bool zfp_HasTag(const char* pch, const char* pchEnd, const char* pchTag, long cch) {
    while (pch < pchEnd) {
        pch++;  // the '+' or '/'
        const char* pchStart = pch;
        while (pch < pchEnd && *pch != '+' && *pch != '/') pch++;
        if (pch - pchStart == cch && memcmp(pchStart, pchTag, static_cast<size_t>(cch)) == 0) return true;
    }
    return false;
}

// Replaces result iResult by the cch characters of pchNew, moving the following results.
bool zfp_ReplaceResult(int iResult, const char* pchNew, long cch) {
    zfpLookRecType& lk = zfp_look;
    char* pszOld = lk.zf_results + lk.rgilResult[iResult];
    long cchOld = static_cast<long>(strlen(pszOld));
    long lDelta = cch - cchOld;
    if (lk.zf_xresult + lDelta + 1 > ZF_MAXSIZE_RESULTS) {
        zf_err("ress");
        return false;
    }
    char* pchTail = pszOld + cchOld;  // the NUL of the old result, then the following results
    memmove(pchTail + lDelta, pchTail, static_cast<size_t>(lk.zf_results + lk.zf_xresult - pchTail));
    memcpy(pszOld, pchNew, static_cast<size_t>(cch));
    for (int i = iResult + 1; i < lk.zf_res_count; i++) lk.rgilResult[i] += lDelta;
    lk.zf_xresult += lDelta;
    return true;
}

// Merges the entry pszEntry (one entry, from its '|') into result iResult of the same lemma.
bool zfp_MergeResult(int iResult, const char* pszEntry) {
    zfpLookRecType& lk = zfp_look;
    const char* pszOld = lk.zf_results + lk.rgilResult[iResult];
    // The new entry: head up to '+', tags up to '_', explanations to the end.
    const char* pchHead = pszEntry + 1;
    const char* pchPlus = strchr(pchHead, '+');
    if (pchPlus == nullptr) {
        zf_err("tgmn");
        return false;
    }
    const char* pchUnder = strchr(pchPlus, '_');
    if (pchUnder == nullptr) pchUnder = pchPlus + strlen(pchPlus);
    long cchHead = pchPlus - pchHead;
    long cchExpl = static_cast<long>(strlen(pchUnder));

    zfpBufRecType b;
    zfp_BufInit(&b, lk.szPiece, sizeof lk.szPiece);
    const char* pchInsert = nullptr;  // where the added tags go in the old result
    for (const char* pch = strchr(pszOld, '|'); pch != nullptr && pchInsert == nullptr;) {
        const char* pchEnd = strchr(pch + 1, '|');
        if (pchEnd == nullptr) pchEnd = pch + strlen(pch);
        const char* pchP = pch + 1;
        while (pchP < pchEnd && *pchP != '+') pchP++;
        if (pchP == pchEnd) {
            zf_err("tagm");
            return false;
        }
        const char* pchU = pchP;
        while (pchU < pchEnd && *pchU != '_') pchU++;
        if (pchP - (pch + 1) == cchHead && memcmp(pch + 1, pchHead, static_cast<size_t>(cchHead)) == 0 &&
            pchEnd - pchU == cchExpl && memcmp(pchU, pchUnder, static_cast<size_t>(cchExpl)) == 0) {
            // The same entry: add the tags it lacks behind its tag list.
            zfp_BufAdd(&b, pszOld, pchU - pszOld);
            for (const char* pchT = pchPlus; pchT < pchUnder;) {
                const char* pchStart = ++pchT;
                while (pchT < pchUnder && *pchT != '+' && *pchT != '/') pchT++;
                long cch = pchT - pchStart;
                if (cch == 0 || zfp_HasTag(pchP, pchU, pchStart, cch)) continue;
                // Tags added just now sit at the end of the piece being built.
                if (zfp_HasTag(lk.szPiece + (pchP - pszOld), lk.szPiece + b.cch, pchStart, cch)) continue;
                zfp_BufChar(&b, '/');
                zfp_BufAdd(&b, pchStart, cch);
            }
            pchInsert = pchU;
            zfp_BufStr(&b, pchU);
        }
        pch = *pchEnd == '|' ? pchEnd : nullptr;
    }
    if (pchInsert == nullptr) {
        zfp_BufStr(&b, pszOld);
        zfp_BufStr(&b, pszEntry);
    }
    if (b.fOver) {
        zf_err("ntsf");
        return false;
    }
    return zfp_ReplaceResult(iResult, lk.szPiece, b.cch);
}

// Adds the built entry zfp_look.szEntry to the results: dropped when a result is identical to it,
// merged into the result of the same lemma, otherwise a new result. False after a reported problem.
bool zfp_AppendToResults(int fNeg) {
    zfpLookRecType& lk = zfp_look;
    const char* pszEntry = lk.szEntry;
    if (*pszEntry == 0) return true;
    long cch = static_cast<long>(strlen(pszEntry));
    const char* pchBar = strchr(pszEntry, '|');
    long cchLemma = pchBar != nullptr ? pchBar - pszEntry : cch;
    for (int i = 0; i < lk.zf_res_count; i++) {
        const char* pszRes = lk.zf_results + lk.rgilResult[i];
        if (memcmp(pszRes, pszEntry, static_cast<size_t>(cchLemma)) != 0 ||
            (pszRes[cchLemma] != '|' && pszRes[cchLemma] != 0))
            continue;
        if (strcmp(pszRes, pszEntry) == 0) return true;
        if (pchBar == nullptr) return true;  // no entry to add
        return zfp_MergeResult(i, pchBar);
    }
    if (lk.zf_res_count >= ZF_MAXNO_RESULTS) {
        zf_err("nepr");
        return false;
    }
    // The closing empty string needs one byte behind the last result.
    if (lk.zf_xresult + cch + 1 + 1 > ZF_MAXSIZE_RESULTS) {
        zf_err("ress");
        return false;
    }
    memcpy(lk.zf_results + lk.zf_xresult, pszEntry, static_cast<size_t>(cch) + 1);
    lk.rgilResult[lk.zf_res_count] = lk.zf_xresult;
    lk.zf_ne_results[lk.zf_res_count] = static_cast<unsigned char>(fNeg != 0);
    lk.zf_res_count++;
    lk.zf_xresult += cch + 1;
    return true;
}

// Turns the slots collected for the current pattern into results. False when the analysis must end.
bool zfp_FlushSlots() {
    zfpLookRecType& lk = zfp_look;
    int cSlot = lk.cSlot;
    lk.cSlot = 0;
    lk.lPinSerial++;
    for (int i = 0; i < cSlot; i++) {
        if (!zfp_BuildSingleResult(lk.rrAct[i])) {
            zf_err("ntes");
            zf_err("asrq");
            return false;
        }
        if (!zfp_AppendToResults(lk.rrAct[i].fNeg)) {
            zf_err("asrq");
            return false;
        }
    }
    return true;
}

// Collects the slots of pattern iPat with first tag iTag for the stem pchStem (cchStem characters)
// and ending length cEnding. False when the stem cache cannot take another root.
bool zfp_CollectSlots(int iPat, int iTag, const char* pchStem, int cchStem, int cEnding, int fNeg,
                      int fSup) {
    const zf_dictRecType& d = zf_dict;
    zfpLookRecType& lk = zfp_look;
    lk.cTag = 0;
    lk.rgiTag[lk.cTag++] = iTag;
    long ilPrevData = -1;
    dbcRecType* pdbc = nullptr;  // the root look-up of the previous rule
    int cchRoot = 0;
    for (int j = d.rgDistDataIndex[iPat]; j < d.rgDistDataIndex[iPat + 1]; j++) {
        int iDictPat = d.rgDictPat[j];
        long ilData = d.rgDistData[j];
        const char* pszConstr = &d.szDistDataSpace[d.rgilRuleConstr[j]];
        if (ilData != ilPrevData) {
            ilPrevData = ilData;
            pdbc = nullptr;
            cchRoot = cchStem;
            int cchChange = d.rgcchRuleChange[j];
            if (cchChange > 0) {
                const char* pszChange = &d.szDistDataSpace[ilData];
                if (cchStem <= cchChange || pchStem[cchStem - 1] != pszChange[cchChange - 1] ||
                    memcmp(pchStem + cchStem - cchChange, pszChange, static_cast<size_t>(cchChange)) != 0)
                    continue;
                cchRoot = cchStem - cchChange;
            }
            pdbc = zfp_CacheLookup(pchStem, cchRoot);
            if (pdbc == nullptr) return false;
        }
        if (pdbc == nullptr || pdbc->iStatus != ZF_SRCH_FOUND ||
            iDictPat >= static_cast<int>(pdbc->rgfDictPat.size()) || !pdbc->rgfDictPat[iDictPat])
            continue;
        if ((iDictPat == 1 && !lk.fPeriodFollows) || (iDictPat == 2 && !lk.fHyphenFollows)) continue;
        const unsigned char* pb = pdbc->rgbData.data();
        const unsigned char* pbEnd = pb + pdbc->cbData;
        zf_drecRecType rec;
        for (;;) {
            if (zf_drecord(pb, pbEnd, &rec) != 0) break;
            if (rec.iDictPat == iDictPat) {
                if (lk.cSlot >= ZF_MAXNO_SLOTS) {
                    zf_err("mrre");
                    exit(ZF_EXIT_SLOTS);
                }
                rrRecType* prr = &lk.rrAct[lk.cSlot];
                prr->fNeg = fNeg;
                prr->fSup = fSup;
                prr->cEnding = cEnding;
                prr->iPat = iPat;
                prr->iDictPat = iDictPat;
                bool fFits = zfp_GetDictLemma(prr, pdbc->szRoot, cchRoot, rec);
                fFits = zfp_ConstructLemma(prr, pszConstr, pdbc->szRoot, cchRoot) && fFits;
                if (fFits)
                    lk.cSlot++;
                else
                    zf_err("sltl");  // a lemma, tail or explanation longer than a slot holds
            }
            pb = rec.pbNext;
            if (!zf_dnextrec(pb, pbEnd, cchRoot)) break;
            pb++;
        }
    }
    return true;
}

// zf_fold of every code, computed once.
const unsigned char* zfp_FoldTable() {
    static const struct foldRecType {
        unsigned char rgb[256];
        foldRecType() {
            for (int c = 0; c < 256; c++) rgb[c] = static_cast<unsigned char>(zf_fold(c));
        }
    } c_fold;
    return c_fold.rgb;
}

// Fills zf_elist with the ending data of the last characters of the form pszCode (collation code).
void zfp_FindEndings(const char* pszCode) {
    zf_dictRecType& d = zf_dict;
    char szRev[ZF_MAXLEN_FORM];
    int cch = static_cast<int>(strlen(pszCode));
    const unsigned char* pFold = zfp_FoldTable();
    for (int i = 0; i < cch; i++)
        szRev[i] = static_cast<char>(pFold[static_cast<unsigned char>(pszCode[cch - 1 - i])]);
    d.zf_xelist = 0;
    for (int i = 1; i < cch && i < d.zf_ekeymax; i++) {
        long il;
        int iStatus = zf_efind(szRev, i, &il);
        d.zf_elist[i] = il;
        d.zf_xelist = i;
        if (iStatus == ZF_SRCH_ABSENT || iStatus == ZF_SRCH_NOBLOCK) break;
    }
}

// Analyses one variant T (collation code) of the form. False when the analysis must end.
bool zfp_LemmaVariant(const char* pszT, int fNeg, int fSup) {
    const zf_dictRecType& d = zf_dict;
    zfpLookRecType& lk = zfp_look;
    zfp_CacheClear();
    int cchT = static_cast<int>(strlen(pszT));
    int kMax = d.zf_xelist < cchT - 1 ? d.zf_xelist : cchT - 1;
    for (int k = kMax; k >= 0; k--) {
        long il = d.zf_elist[k];
        if (il < 0) continue;
        int cchStem = cchT - k;
        int iPrevPat = -1;
        int iPat;
        long lTag;
        lk.cSlot = 0;
        while (zf_eitem(&il, &iPat, &lTag)) {
            if (fNeg && iPat < d.cNegFirst) continue;
            if (fSup && (lTag < 0 || static_cast<unsigned char>(d.rgpszTag[lTag][0]) != lk.co.chCaret))
                continue;
            if (iPat != iPrevPat) {
                if (!zfp_FlushSlots()) return false;
                iPrevPat = iPat;
                if (!zfp_CollectSlots(iPat, static_cast<int>(lTag), pszT, cchStem, k, fNeg, fSup))
                    return false;
            } else if (lk.cSlot > 0) {
                if (lk.cTag >= ZF_MAXNO_SLOTTAGS)
                    zf_err("sltg");  // more tags than a slot holds: the further ones are dropped
                else
                    lk.rgiTag[lk.cTag++] = static_cast<int>(lTag);
            }
        }
        if (!zfp_FlushSlots()) return false;
    }
    return true;
}

bool zfp_IsChar(char ch, char chLower) {
    return ch == chLower || ch == chLower - 'a' + 'A';
}

// The single analysis of a plain-text form: its prefix variants, each unless it repeats the text
// last analysed in that variant. fEndings: find the endings first (equal for all case variants).
void zf_LemmaSingle(const char* pszForm, bool fEndings) {
    zfpLookRecType& lk = zfp_look;
    char szCode[ZF_MAXLEN_FORM];
    zf_cvs(pszForm, szCode);
    if (fEndings) zfp_FindEndings(szCode);
    // Variants in processing order: as it is, without "nej", without "ne", without "nejne".
    int rgcCut[ZFP_NO_VARIANTS] = {0, -1, -1, -1};
    const int rgfNeg[ZFP_NO_VARIANTS] = {0, 0, 1, 1};
    const int rgfSup[ZFP_NO_VARIANTS] = {0, 1, 0, 1};
    const char* p = pszForm;
    if (zfp_IsChar(p[0], 'n') && zfp_IsChar(p[1], 'e')) {
        rgcCut[2] = 2;
        if (zfp_IsChar(p[2], 'j')) {
            rgcCut[1] = 3;
            if (zfp_IsChar(p[3], 'n') && zfp_IsChar(p[4], 'e')) rgcCut[3] = 5;
        }
    }
    for (int v = 0; v < ZFP_NO_VARIANTS; v++) {
        if (rgcCut[v] < 0) continue;
        const char* pszT = szCode + rgcCut[v];
        if (strcmp(pszT, lk.rgszPrevRoot[v]) == 0) continue;
        strcpy(lk.rgszPrevRoot[v], pszT);
        if (!zfp_LemmaVariant(pszT, rgfNeg[v], rgfSup[v])) return;
    }
}

// Folds a plain character through the collation code (pFold: zfp_FoldTable); false when it does not
// change.
bool zfp_FoldPlain(char* pch, const unsigned char* pFold) {
    unsigned char c = zfp_Code(*pch);
    int cFolded = pFold[c];
    if (cFolded == c) return false;
    *pch = static_cast<char>(zz_inv_tab[cFolded]);
    return true;
}

int zfp_Lookup(const char* pszForm, int fPeriodFollows, int fHyphenFollows, int* pcResults, int fRaw) {
    zfpLookRecType& lk = zfp_look;
    lk.zf_res_count = 0;
    lk.zf_xresult = 0;
    lk.zf_no_res = 0;
    lk.zf_results[0] = 0;
    *pcResults = 0;
    size_t cch = strlen(pszForm);
    // Longer forms have no results; an empty list is left for a caller that reads it anyway.
    if (cch >= ZF_MAXLEN_FORM || zf_dict.rgpdbcAct.empty()) return 0;
    lk.fRaw = fRaw;
    lk.fPeriodFollows = fPeriodFollows;
    lk.fHyphenFollows = fHyphenFollows;
    lk.cSlot = 0;
    zfp_SetCodes();
    for (int v = 0; v < ZFP_NO_VARIANTS; v++) lk.rgszPrevRoot[v][0] = 0;

    zf_LemmaSingle(pszForm, true);
    // The form with all but its first character folded, then fully folded.
    char szCopy[ZF_MAXLEN_FORM];
    memcpy(szCopy, pszForm, cch + 1);
    bool fChanged = false;
    const unsigned char* pFold = zfp_FoldTable();
    for (size_t i = 1; i < cch; i++) fChanged = zfp_FoldPlain(&szCopy[i], pFold) || fChanged;
    if (fChanged) zf_LemmaSingle(szCopy, false);
    if (cch > 0 && zfp_FoldPlain(&szCopy[0], pFold)) zf_LemmaSingle(szCopy, false);

    lk.zf_results[lk.zf_xresult] = 0;
    lk.zf_no_res = 0;
    *pcResults = lk.zf_res_count;
    return 0;
}

}  // namespace

int zf_LemmaRawFlags(const char* pszForm, int fPeriodFollows, int fHyphenFollows, int* pcResults) {
    return zfp_Lookup(pszForm, fPeriodFollows, fHyphenFollows, pcResults, 1);
}

int zf_lemma(const char* pszForm, int fPeriodFollows, int fHyphenFollows, int* pcResults) {
    return zfp_Lookup(pszForm, fPeriodFollows, fHyphenFollows, pcResults, 0);
}

const char* zf_get_res() {
    zfpLookRecType& lk = zfp_look;
    if (lk.zf_no_res >= lk.zf_res_count) {
        lk.zf_no_res = 0;
        return nullptr;
    }
    return lk.zf_results + lk.rgilResult[lk.zf_no_res++];
}

int zf_get_res_neg(int iResult) {
    const zfpLookRecType& lk = zfp_look;
    return iResult >= 0 && iResult < lk.zf_res_count ? lk.zf_ne_results[iResult] : 0;
}
