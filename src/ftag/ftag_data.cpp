// Data tables of the tagger: segment set-up, loading of a data file into the training, held-out
// and test tables, the data-line accessors and the unigram statistics.
#include "ftag_data.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ftag_driver.h"
#include "ftag_event.h"
#include "ftag_model.h"
#include "ftag_sgml.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"

enum { ZB_ARG_UNDEFINED = 3, FTAG_MSG = 32, FTAG_LINE_BUF = FTAG_EVENT_BUF + 2 };

// Largest Start or Lines value taken: far beyond any data, and small enough that start + lines and
// the array sizes cannot overflow.
constexpr long FTAG_SEG_MAX = LONG_MAX / 64;

// The table's own storage: small per-token blocks (line copies, tag buffers, beams, parsed arrays)
// come from large chunks, and equal data lines share one copy and one parse, so that a loaded token
// costs little beyond its share of the per-position arrays. Everything lives until the table is set
// up again or the program ends; data lines and the parsed arrays are read-only for their users.
struct dataStoreRecType {
    std::vector<std::unique_ptr<char[]>> rgChunk;
    char* pchFree = nullptr;
    size_t cbFree = 0;
    // Distinct data lines in order of first appearance: the line -> its number; per number the first
    // position holding it and the occurrences not yet entered into the data counts.
    std::unordered_map<std::string_view, long> mapLine;
    std::vector<long> rgilFirst;
    std::vector<long> rgclPending;
};

constexpr size_t FTAG_CHUNK = 1 << 20;

// A block of cb bytes aligned for pointers and doubles; none when memory runs out.
static void* StoreAlloc(dataStoreRecType* ps, size_t cb) {
    const size_t cbAlign = alignof(double) > alignof(void*) ? alignof(double) : alignof(void*);
    cb = (cb + cbAlign - 1) / cbAlign * cbAlign;
    if (cb == 0) cb = cbAlign;
    if (cb > ps->cbFree) {
        size_t cbChunk = cb > FTAG_CHUNK / 4 ? cb : FTAG_CHUNK;
        std::unique_ptr<char[]> p(new (std::nothrow) char[cbChunk]);
        if (!p) return nullptr;
        char* pch = p.get();
        try {
            ps->rgChunk.push_back(std::move(p));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        if (cb == cbChunk) return pch;  // a block of its own; the current chunk stays in use
        ps->pchFree = pch;
        ps->cbFree = cbChunk;
    }
    void* p = ps->pchFree;
    ps->pchFree += cb;
    ps->cbFree -= cb;
    return p;
}

static char* StoreCopy(dataStoreRecType* ps, const char* psz, size_t cch) {
    char* p = (char*)StoreAlloc(ps, cch + 1);
    if (p) {
        memcpy(p, psz, cch);
        p[cch] = 0;
    }
    return p;
}

// ---- Segment set-up.

// Parses a segment parameter: the whole text a decimal number in 0..FTAG_SEG_MAX.
static int ParseSegValue(const char* psz, long* pl) {
    char* pchEnd;
    errno = 0;
    long l = strtol(psz, &pchEnd, 10);
    if (pchEnd == psz || *pchEnd || errno == ERANGE || l < 0 || l > FTAG_SEG_MAX) return 0;
    *pl = l;
    return 1;
}

static void FreeTable(dataRecType* pdt, int cTagElem) {
    free(pdt->rgpszDataLine);
    free(pdt->rgdl);
    free(pdt->rgpszTagOut);
    free(pdt->rgve);
    free(pdt->rgpszRest);
    free(pdt->rgpgap);
    free(pdt->rgpftPass);
    free(pdt->rgpftAll);
    free(pdt->rgfErrLine);
    if (pdt->rgrgfErr)
        for (int k = 0; k < cTagElem; k++) free(pdt->rgrgfErr[k]);
    free(pdt->rgrgfErr);
    free(pdt->rgilNextInAC);
    free(pdt->rgilNextFiring);
    if (pdt->phDataCounts) zb_HashFree(&pdt->phDataCounts);
    delete pdt->pStore;
    pdt->rgpszDataLine = nullptr;
    pdt->rgdl = nullptr;
    pdt->rgpszTagOut = nullptr;
    pdt->rgve = nullptr;
    pdt->rgpszRest = nullptr;
    pdt->rgpgap = nullptr;
    pdt->rgpftPass = nullptr;
    pdt->rgpftAll = nullptr;
    pdt->rgfErrLine = nullptr;
    pdt->rgrgfErr = nullptr;
    pdt->rgilNextInAC = nullptr;
    pdt->rgilNextFiring = nullptr;
    pdt->pStore = nullptr;
}

static int IsTrainingMode(const modelRecType* pm) {
    return pm->fProgMode == FTAG_MODE_TRAIN || pm->fProgMode == FTAG_MODE_TRAINOUT;
}

static int CategoryCount(const modelRecType* pm) {
    return pm->cTagElem < 0 ? 0 : pm->cTagElem > FTAG_UNIGRAM_TE ? FTAG_UNIGRAM_TE : pm->cTagElem;
}

int GetSegment(const char* pszArgs, modelRecType* pm, dataRecType* pdt) {
    char szName[2 * FTAG_DATA_SZ + 8];
    const int c = CategoryCount(pm);

    snprintf(szName, sizeof(szName), "%s%sStart", pdt->szDataPrefix, pdt->szSegName);
    if (zb_ArgGetValue(pszArgs, szName, pdt->szStart, FTAG_ARGBUF) == ZB_ARG_UNDEFINED) {
        fprintf(stderr, "%s: GetValue (segments) %s failed\n", szPN, szName);
        return 1;
    }
    if (!ParseSegValue(pdt->szStart, &pdt->ilStart)) {
        fprintf(stderr, "%s: strtol (%s) failed; not a number: %s\n", szPN, szName, pdt->szStart);
        return 3;
    }
    pdt->clData = 0;
    pdt->clForms = 0;
    for (int k = 0; k < c; k++)
        for (long& cl : pdt->rgclUnigram[k]) cl = 0;
    if (pdt->ilStart == FTAG_SEG_START_NONE) {
        pdt->szLines[0] = 0;
        pdt->clLines = 0;
        return 0;
    }

    snprintf(szName, sizeof(szName), "%s%sLines", pdt->szDataPrefix, pdt->szSegName);
    if (zb_ArgGetValue(pszArgs, szName, pdt->szLines, FTAG_ARGBUF) == ZB_ARG_UNDEFINED) {
        fprintf(stderr, "%s: GetValue (segments) %s failed\n", szPN, szName);
        return 2;
    }
    if (!ParseSegValue(pdt->szLines, &pdt->clLines)) {
        fprintf(stderr, "%s: strtol (%s) failed; not a number: %s\n", szPN, szName, pdt->szLines);
        return 4;
    }

    FreeTable(pdt, c);
    const size_t n = (size_t)pdt->clLines + 1;
    pdt->pStore = new (std::nothrow) dataStoreRecType;
    if (!(pdt->rgpszDataLine = (char**)calloc(n, sizeof(char*))) || !pdt->pStore) return 99;
    if (!(pdt->rgdl = (dlRecType*)calloc(n, sizeof(dlRecType)))) return 990;
    if (!(pdt->rgpszTagOut = (char**)calloc(n, sizeof(char*)))) return 93;
    if (!(pdt->rgve = (veRecType*)calloc(n, sizeof(veRecType)))) return 939;
    if (!(pdt->rgpszRest = (char**)calloc(n, sizeof(char*)))) return 92;
    if (!(pdt->rgpgap = (gapRecType**)calloc(n + 1, sizeof(gapRecType*)))) return 97;
    if (!(pdt->rgpftPass = (pftRecType**)calloc(n, sizeof(pftRecType*)))) return 91;
    if (!(pdt->rgpftAll = (pftRecType**)calloc(n, sizeof(pftRecType*)))) return 90;
    if (!(pdt->rgfErrLine = (char*)calloc(n, 1))) return 98;
    if (!(pdt->rgrgfErr = (char**)calloc((size_t)c + 1, sizeof(char*)))) return 89;
    for (int k = 0; k < c; k++)
        if (!(pdt->rgrgfErr[k] = (char*)calloc(n, 1))) return 88;
    // An empty segment still gets the two slots that the hash table needs at least.
    const long clSlots = pdt->clLines + 1 < 2 ? 2 : pdt->clLines + 1;
    if (IsTrainingMode(pm) && !(pdt->phDataCounts = zb_HashNew(clSlots, 10 * (pdt->clLines + 1), 4000)))
        return 96;
    return 0;
}

// ---- Loading one line.

// Interns cch characters of pch in the model's string store: 0, or a positive code when refused.
static int Intern(modelRecType* pm, const char* pch, size_t cch, std::string& sWork, const char** ppsz) {
    sWork.assign(pch, cch);
    int r = zb_HashMemberPtr(pm->phStrArea, sWork.c_str(), ppsz);
    return r > 0 || !*ppsz;
}

// Parses a data line into *pdl (tag | classes | form | lemma | >tags); 0 or the code of the fault.
static int ParseLine(modelRecType* pm, dataStoreRecType* ps, const char* pszLine, dlRecType* pdl) {
    const size_t c = (size_t)pm->cTagElem;
    std::string sWork;
    const char* p = pszLine;

    const char* q = strchr(p, '|');
    size_t cch = q ? (size_t)(q - p) : strlen(p);
    if (cch != c) return 134;
    if (Intern(pm, p, cch, sWork, &pdl->pszTag)) return 151;
    if (!q) return 135;
    p = q + 1;

    if (!(pdl->rgpszAC = (const char**)StoreAlloc(ps, (c ? c : 1) * sizeof(char*)))) return 136;
    size_t k = 0;
    while (*p && *p != '|') {
        size_t cchClass = strcspn(p, "/|");
        if (p[cchClass] != '/') break;
        if (k >= c) return 135;
        if (Intern(pm, p, cchClass, sWork, &pdl->rgpszAC[k])) return 152;
        k++;
        p += cchClass + 1;
    }
    if (k != c) return 135;
    if (*p != '|') return 137;
    p++;

    q = strchr(p, '|');
    if (!q) return 138;
    if (Intern(pm, p, (size_t)(q - p), sWork, &pdl->pszForm)) return 153;
    p = q + 1;

    q = strchr(p, '|');
    if (!q) return 139;
    if (Intern(pm, p, (size_t)(q - p), sWork, &pdl->pszLemma)) return 154;
    p = q + 1;

    pdl->cTags = 0;
    pdl->rgpszTags = nullptr;
    if (*p != '>') return 0;
    p++;
    long cTags = 0;
    for (const char* r = p; *r && *r != '|'; cTags++) {
        size_t cchTag = strcspn(r, "/|");
        if (cchTag != c || r[cchTag] != '/') return 140;
        r += cchTag + 1;
    }
    if (cTags == 0) return 0;
    if (!(pdl->rgpszTags = (const char**)StoreAlloc(ps, (size_t)cTags * sizeof(char*)))) return 141;
    for (long i = 0; i < cTags; i++, p += c + 1)
        if (Intern(pm, p, c, sWork, &pdl->rgpszTags[i])) return 155;
    pdl->cTags = cTags;
    return 0;
}

// Adds cl to the count of the value-less entry of the key, creating it when absent: 0, or 1 on failure.
static int AddCount(hashRecType* ph, const std::string& sKey, long cl) {
    long lData = 0;
    int fFound = 0;
    if (zb_HashFindFirst(ph, sKey.c_str(), nullptr, 0, &lData, &fFound) == 0 && fFound)
        return zb_HashReplacePat(ph, lData + cl) != 0;
    return zb_HashAdd(ph, sKey.c_str(), cl, "") != 0;
}

int FlushDataCounts(const modelRecType* pm, dataRecType* pdt) {
    dataStoreRecType* ps = pdt->pStore;
    if (!ps || !pdt->phDataCounts) return 0;
    // Sum per key first, keys in order of first appearance, so that the table receives its entries
    // in the order that counting token by token would have created them.
    std::unordered_map<std::string, size_t> mapKey;
    std::vector<std::pair<std::string, long>> rgKey;
    std::string sKey;
    char szHex[12];
    auto add = [&](long cl) {
        auto ins = mapKey.emplace(sKey, rgKey.size());
        if (ins.second) rgKey.emplace_back(sKey, 0);
        rgKey[ins.first->second].second += cl;
    };
    try {
        for (size_t iLine = 0; iLine < ps->rgilFirst.size(); iLine++) {
            long cl = ps->rgclPending[iLine];
            if (cl == 0) continue;
            const dlRecType& dl = pdt->rgdl[ps->rgilFirst[iLine]];
            for (int k = 0; k < pm->cTagElem; k++) {
                snprintf(szHex, sizeof(szHex), "%02x", 0x20 + k);
                sKey.assign(szHex).append(dl.rgpszAC[k]);
                add(cl);
            }
            sKey.assign("7e").append(dl.pszForm);
            add(cl);
            ps->rgclPending[iLine] = 0;
        }
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "%s: cannot increase count (form) for: %s\n", szPN, sKey.c_str());
        return 130;
    }
    for (auto& key : rgKey)
        if (AddCount(pdt->phDataCounts, key.first, key.second)) {
            if (key.first.compare(0, 2, "7e") == 0) {
                fprintf(stderr, "%s: cannot increase count (form) for: %s\n", szPN, key.first.c_str());
                return 130;
            }
            int k = (int)strtol(key.first.substr(0, 2).c_str(), nullptr, 16) - 0x20;
            fprintf(stderr, "%s: cannot increase count (te %d) for: %s\n", szPN, k, key.first.c_str());
            return 129;
        }
    return 0;
}

int InsertLine(modelRecType* pm, dataRecType* pdt, const char* pszLine, long ilEvent, const char* pszRest,
               gapRecType* pgap, int fForm) {
    if (ilEvent < pdt->ilStart || ilEvent - pdt->ilStart >= pdt->clLines) return 0;
    const long i = ilEvent - pdt->ilStart;
    dataStoreRecType* ps = pdt->pStore;
    const int c = pm->cTagElem;
    if (!ps || c < 1 || c > FTAG_UNIGRAM_TE) return 9;

    // 1. The line (shared with an equal earlier line), the output tag and the beam.
    size_t cchLine = strlen(pszLine);
    auto it = ps->mapLine.find(std::string_view(pszLine, cchLine));
    long iLine = it == ps->mapLine.end() ? -1 : it->second;
    long ilSame = iLine < 0 ? -1 : ps->rgilFirst[iLine];
    if (ilSame >= 0)
        pdt->rgpszDataLine[i] = pdt->rgpszDataLine[ilSame];
    else if (!(pdt->rgpszDataLine[i] = StoreCopy(ps, pszLine, cchLine)))
        return 9;
    if (!(pdt->rgpszTagOut[i] = (char*)StoreAlloc(ps, (size_t)c + 1))) return 131;
    pdt->rgpszTagOut[i][0] = 0;
    veRecType* pve = &pdt->rgve[i];
    if (!pve->rgvei && pm->cBeam > 0) {
        // The entries, then their tag buffers, in one block.
        const size_t cBeam = (size_t)pm->cBeam;
        veItemRecType* rgvei =
            (veItemRecType*)StoreAlloc(ps, cBeam * (sizeof(veItemRecType) + (size_t)c + 1));
        if (!rgvei) return 1310;
        char* pchTag = (char*)(rgvei + cBeam);
        for (size_t b = 0; b < cBeam; b++, pchTag += c + 1) {
            rgvei[b] = veItemRecType();
            rgvei[b].pszTag = pchTag;
            pchTag[0] = 0;
        }
        pve->rgvei = rgvei;
    }

    // 2.-3. Word forms; the parse (done once per distinct line).
    if (fForm) pdt->clForms++;
    dlRecType* pdl = &pdt->rgdl[i];
    if (ilSame >= 0) {
        *pdl = pdt->rgdl[ilSame];
    } else {
        *pdl = dlRecType();
        int r = ParseLine(pm, ps, pdt->rgpszDataLine[i], pdl);
        if (r) return r;
        try {
            iLine = (long)ps->rgilFirst.size();
            ps->rgilFirst.push_back(i);
            ps->rgclPending.push_back(0);
            ps->mapLine.emplace(std::string_view(pdt->rgpszDataLine[i], cchLine), iLine);
        } catch (const std::bad_alloc&) {
            return 132;
        }
    }

    // 4. Rest and gap.
    pdt->rgpszRest[i] = nullptr;
    if (pszRest && *pszRest && !(pdt->rgpszRest[i] = StoreCopy(ps, pszRest, strlen(pszRest)))) return 8;
    pdt->rgpgap[i] = pgap;

    // 5. Class and form counts for the training set-up: gathered per distinct line, entered into
    // phDataCounts by FlushDataCounts.
    if (IsTrainingMode(pm) && pdt->phDataCounts) ps->rgclPending[iLine]++;
    pdt->clData++;
    return 0;
}

// ---- Loading a file.

// Steps shared by ReadData and GetDataParams: the data parameters and the opening of the reader.
static int OpenDataFile(const char* pszArgs, modelRecType* pm, pdfRecType* ppdf, const char* pszPrefix) {
    char szName[2 * FTAG_DATA_SZ], sz[FTAG_DATA_SZ];
    snprintf(szName, sizeof(szName), "%sInData", pszPrefix);
    if (zb_ArgGetValue(pszArgs, szName, sz, FTAG_ARGBUF) == ZB_ARG_UNDEFINED) {
        fprintf(stderr, "%s: GetValue (segments) %s failed\n", szPN, szName);
        return 31;
    }
    zb_StrCopy(pm->szTrainingData, sizeof(pm->szTrainingData), sz);
    zb_StrCopy(ppdf->szDataFile, sizeof(ppdf->szDataFile), sz);

    struct {
        const char* pszName;
        char* psz;
    } rgSent[] = {
        {"SentTag", ppdf->szSentTag}, {"SentForm", ppdf->szSentForm}, {"SentLemma", ppdf->szSentLemma}};
    for (auto& sent : rgSent)
        if (zb_ArgGetValue(pszArgs, sent.pszName, sent.psz, FTAG_ARGBUF) == ZB_ARG_UNDEFINED) {
            char szMsg[2 * FTAG_DATA_SZ + 40];
            snprintf(szMsg, sizeof(szMsg), "%s: GetValue %s failed\n", szPN, sent.pszName);
            zb_FatalError(ZB_MOD_APP, FTAG_MSG, szMsg);
        }
    if (zb_ArgGetValue(pszArgs, "TagTable", ppdf->szTagTable, FTAG_ARGBUF) == ZB_ARG_UNDEFINED) {
        ppdf->szTagTable[0] = 0;
        zb_Warning(ZB_MOD_APP, FTAG_MSG, "argument TagTable not found; tags not converted");
    }

    if (OpenData(ppdf)) {
        fprintf(stderr, "%s: Cannot open input file %s\n", szPN, ppdf->szDataFile);
        return 32;
    }
    return 0;
}

int GetDataParams(const char* pszArgs, modelRecType* pm, pdfRecType* ppdf, const char* pszPrefix) {
    dataRecType* pdt = pm->pdtTest ? pm->pdtTest : &dtS;
    zb_StrCopy(pdt->szDataPrefix, sizeof(pdt->szDataPrefix), pszPrefix);
    zb_StrCopy(pdt->szSegName, sizeof(pdt->szSegName), "Test");
    return OpenDataFile(pszArgs, pm, ppdf, pszPrefix);
}

// End of the segment (one behind its last event).
static long SegEnd(const dataRecType* pdt) {
    return pdt->ilStart + pdt->clLines;
}

// True when event il lies inside the non-empty segment of pdt.
static bool InSeg(long il, const dataRecType* pdt) {
    return il >= pdt->ilStart && il < SegEnd(pdt);
}

int ReadData(const char* pszArgs, modelRecType* pm, const char* pszPrefix) {
    fprintf(stderr, "Reading data %s\n", pszPrefix);
    std::unique_ptr<pdfRecType> ppdf(new (std::nothrow) pdfRecType());
    if (!ppdf) return 32;
    int r = OpenDataFile(pszArgs, pm, ppdf.get(), pszPrefix);
    if (r) return r;

    dataRecType* pdtT = pm->pdtTrain ? pm->pdtTrain : &dtT;
    dataRecType* pdtH = pm->pdtHeld ? pm->pdtHeld : &dtH;
    dataRecType* pdtS = pm->pdtTest ? pm->pdtTest : &dtS;
    struct {
        dataRecType* pdt;
        const char* pszSeg;
        int iSetupFail;
        int iInsertFail;
    } rgSeg[3] = {{pdtT, "Train", 104, 11}, {pdtH, "Heldout", 102, 12}, {pdtS, "Test", 103, 13}};
    for (auto& seg : rgSeg) {
        zb_StrCopy(seg.pdt->szDataPrefix, sizeof(seg.pdt->szDataPrefix), pszPrefix);
        zb_StrCopy(seg.pdt->szSegName, sizeof(seg.pdt->szSegName), seg.pszSeg);
        if (GetSegment(pszArgs, pm, seg.pdt)) {
            CloseData(ppdf.get());
            return seg.iSetupFail;
        }
    }

    // Overlapping segments; an empty segment overlaps nothing.
    struct {
        const dataRecType* pdtIn;
        const dataRecType* pdt;
        int fEnd;
    } rgOverlap[6] = {{pdtT, pdtH, 0}, {pdtT, pdtH, 1}, {pdtT, pdtS, 0},
                      {pdtT, pdtS, 1}, {pdtH, pdtS, 0}, {pdtH, pdtS, 1}};
    for (int i = 0; i < 6; i++) {
        const dataRecType* pdt = rgOverlap[i].pdt;
        if (pdt->clLines <= 0) continue;
        long il = rgOverlap[i].fEnd ? SegEnd(pdt) - 1 : pdt->ilStart;
        if (InSeg(il, rgOverlap[i].pdtIn)) {
            CloseData(ppdf.get());
            return i + 1;
        }
    }

    std::vector<char> vLine(FTAG_LINE_BUF), vRest(FTAG_LINE_BUF);
    char* pszLine = vLine.data();
    char* pszRest = vRest.data();
    long clEvents = 0;
    while (true) {
        gapRecType* pgap = nullptr;
        r = GetEvent(pszLine, pszRest, FTAG_EVENT_BUF, &pgap, ppdf.get(), pm);
        if (r) break;
        if (pszLine[0] == '|') {
            fprintf(stderr, "null input data (line %ld): %s, rest %s\n", clEvents, pszLine, pszRest);
            FreeGap(&pgap);
            continue;
        }
        if (fInputAC) fprintf(fInputAC, "%09ld %s\n", clEvents, pszLine);
        bool fKept = false;
        for (auto& seg : rgSeg) {
            if (InsertLine(pm, seg.pdt, pszLine, clEvents, pszRest, pgap, ppdf->fForm)) {
                CloseData(ppdf.get());
                iRC = r;
                return seg.iInsertFail;
            }
            fKept = fKept || InSeg(clEvents, seg.pdt);
        }
        if (!fKept) FreeGap(&pgap);
        clEvents++;
    }
    iRC = r;
    const int iState = ppdf->iState;
    CloseData(ppdf.get());
    for (auto& seg : rgSeg)
        if (FlushDataCounts(pm, seg.pdt)) return seg.iInsertFail;
    if (r != -1) return 49;

    if (clEvents < SegEnd(pdtT)) return 57;
    if (clEvents < SegEnd(pdtH)) {
        fprintf(stderr, "READ: %ld, less than %ld\n", clEvents, SegEnd(pdtH));
        return 58;
    }
    if (clEvents < SegEnd(pdtS)) {
        char sz[120];
        snprintf(sz, sizeof(sz), "ReadData: shrinking test/tag data size %ld -> %ld\n", pdtS->clLines,
                 clEvents - pdtS->ilStart);
        zb_Warning(ZB_MOD_APP, FTAG_MSG, sz);
        pdtS->clLines = clEvents - pdtS->ilStart;
        if (pdtS->clLines < 0) return 59;
    }

    struct {
        dataRecType* pdt;
        int iFailNextInAC, iFailNextFiring;
    } rgNext[3] = {{pdtT, 21, 121}, {pdtH, 22, 122}, {pdtS, 23, 123}};
    for (auto& next : rgNext) {
        dataRecType* pdt = next.pdt;
        pdt->iInputFormat = iState;
        const size_t n = pdt->clData > 0 ? (size_t)pdt->clData : 1;
        free(pdt->rgilNextInAC);
        free(pdt->rgilNextFiring);
        pdt->rgilNextFiring = nullptr;
        if (!(pdt->rgilNextInAC = (long*)calloc(n, sizeof(long)))) return next.iFailNextInAC;
        if (!(pdt->rgilNextFiring = (long*)calloc(n, sizeof(long)))) return next.iFailNextFiring;
    }
    fprintf(stderr, "Data read in.\n");
    return 0;
}

// ---- Accessors.

// Pointer behind the n-th '|' of the line, none when it has fewer.
static const char* AfterBar(const char* psz, int n) {
    for (; n > 0; n--) {
        psz = strchr(psz, '|');
        if (!psz) return nullptr;
        psz++;
    }
    return psz;
}

char* GetFormPtr(char* pszLine) {
    return pszLine ? (char*)AfterBar(pszLine, 2) : nullptr;
}

int GetLemmaStr(char* pszOut, long cbOut, const char* pszLine) {
    if (cbOut > 0) pszOut[0] = 0;
    for (int n = 1; n <= 3; n++)
        if (!pszLine || !AfterBar(pszLine, n)) return n + 1;
    const char* p = AfterBar(pszLine, 3);
    size_t cch = strcspn(p, "|");
    if (cbOut <= 0) return 5;
    size_t cchCopy = cch < (size_t)cbOut ? cch : (size_t)cbOut - 1;
    memcpy(pszOut, p, cchCopy);
    pszOut[cchCopy] = 0;
    return cchCopy < cch ? 5 : 0;
}

char* GetMMtPtr(char* pszLine) {
    char* p = pszLine ? (char*)AfterBar(pszLine, 4) : nullptr;
    if (!p || *p != '>' || !p[1]) return nullptr;
    return p + 1;
}

void MoveDlData(dlRecType* pdlTo, const dlRecType* pdlFrom) {
    pdlTo->pszTag = pdlFrom->pszTag;
    pdlTo->rgpszAC = pdlFrom->rgpszAC;
    pdlTo->pszForm = pdlFrom->pszForm;
    pdlTo->pszLemma = pdlFrom->pszLemma;
    pdlTo->cTags = pdlFrom->cTags;
    pdlTo->rgpszTags = pdlFrom->rgpszTags;
}

void CopyVeItem(const modelRecType* pm, veItemRecType* pveiTo, const veItemRecType* pveiFrom) {
    memcpy(pveiTo->pszTag, pveiFrom->pszTag, (size_t)pm->cTagElem + 1);
    pveiTo->iBack = pveiFrom->iBack;
    pveiTo->dProb = pveiFrom->dProb;
}

// ---- Unigram statistics.

int GetUnigramCounts(const modelRecType* pm, dataRecType* pdt) {
    const int c = CategoryCount(pm);
    for (long il = 0; il < pdt->clData; il++) {
        const char* psz = pdt->rgpszDataLine ? pdt->rgpszDataLine[il] : nullptr;
        if (!psz) continue;
        for (int k = 0; k < c && psz[k]; k++) pdt->rgclUnigram[k][(unsigned char)psz[k]]++;
    }
    return 0;
}

int GetUnigramEnt(const modelRecType* pm, dataRecType* pdt) {
    const int c = CategoryCount(pm);
    const double dN = (double)pdt->clData;
    for (int k = 0; k < c; k++) {
        double dEnt = 0.0;
        for (long cl : pdt->rgclUnigram[k])
            if (cl > 0) {
                double dP = cl / dN;
                dEnt -= dP * log(dP) * 1.4426950408889634;
            }
        pdt->rgdUnigramEnt[k] = dEnt;
    }
    return 0;
}
