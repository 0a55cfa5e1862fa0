// The feature pool: pool lines parsed into pool records, counted on the training data and weighed
// by entropy; the pool file read and written; grouping of the suggestion table; re-sorting of runs.
#include "ftag_pool.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ftag_prob.h"
#include "zb_base.h"
#include "zb_hash.h"
#include "zb_outfile.h"

namespace {

enum {
    FT_MSG = 32,             // the tagger's own message number
    FT_HASH_BUF = 248,       // key, companion and value buffers of the grouping
    FT_IO_CHUNK = 65536,     // bytes read or written at once
    FT_CODE_LINE_LONG = 14,  // a pool line longer than FT_POOL_LINE_MAX
    FT_CODE_CATEGORY = 13,   // a category field at or above cTagElem
    FT_CODE_POOL_CUT = 15,   // the pool file ends inside a line
};

const char* const pszAddPrefix = "AddFeatureFromStr: ";

// Pool lines counted by counting workers. A worker parses and counts the lines of its classes as the
// trainer would and records the counts of each counted line in order; the trainer, moving the same
// lines into its pool, takes those counts instead of counting.
struct poolCountersRecType {
    FILE* pfRecord = nullptr;  // in a worker: where the counts of each counted line go
    bool fRecordFailed = false;
    FILE* pfReplay = nullptr;  // in the trainer: where the counts of the lines being moved come from
    const char* pszReplay = "";
};
poolCountersRecType counters;

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return 0;
}

void SkipBlanks(const char** ppch) {
    while (**ppch == ' ' || **ppch == '\t') (*ppch)++;
}

// Moves past one character unless the text has ended.
void SkipOne(const char** ppch) {
    if (**ppch) (*ppch)++;
}

// Checks an item code against the categories: codes 0..31, 32..63, 64..95 must name one below
// cTagElem; the result is iValue, iClass or iMember when they do not, else 0.
int CheckItem(const modelRecType* pm, int iItem, int iValue, int iClass, int iMember) {
    if (iItem >= FT_ITEM_VALUE && iItem < FT_ITEM_AC) return iItem < pm->cTagElem ? 0 : iValue;
    if (iItem >= FT_ITEM_AC && iItem < FT_ITEM_ACMEMBER)
        return iItem - FT_ITEM_AC < pm->cTagElem ? 0 : iClass;
    if (iItem >= FT_ITEM_ACMEMBER && iItem < FT_ITEM_ACMEMBER + 32)
        return iItem - FT_ITEM_ACMEMBER < pm->cTagElem ? 0 : iMember;
    return 0;
}

// The class chains of one category as RebuildClassChains left them, for counting pool records on
// the index: the class whose chain holds each position, and each chain's head and length.
struct classChainsRecType {
    const dataRecType* pdt;
    const long* rgilNextInAC;
    long clData;
    int te;
    std::vector<const acRecType*> vpacAt;
    std::unordered_map<const acRecType*, std::pair<long, long>> mapHeadLen;
};
classChainsRecType chains;

// Records of the suggestion table filled since FreeFeatureSugg last released them: one past the
// highest index.
long clSuggFilled = 0;

}  // namespace

void ForgetClassChains() {
    chains.pdt = nullptr;
    chains.rgilNextInAC = nullptr;
    chains.vpacAt.clear();
    chains.mapHeadLen.clear();
    KeepClassIndexes(false);  // the pool's records come class by class: one index at a time
}

namespace {

// Rebuilds the position chains of the category's classes over the training table: each chain runs
// from the class's last position (ilDataFirst) to its first through rgilNextInAC.
void RebuildClassChains(modelRecType* pm, dataRecType* pdtT, int te) {
    teRecType* pte = &pm->rgteTagElem[te];
    // Class texts and the data's classes are interned in the same store: the pointer identifies them.
    std::unordered_map<const char*, acRecType*> mapClass;
    for (int i = 0; i < pte->cAmbClass; i++) {
        acRecType* pac = &pm->rgacAmbClassArea[pte->iAmbClassFirst + i];
        pac->ilDataFirst = -1;
        mapClass.emplace(pac->pszAmbClass, pac);
    }
    ForgetClassChains();
    chains.vpacAt.assign(static_cast<size_t>(pdtT->clData > 0 ? pdtT->clData : 0), nullptr);
    for (long il = 0; il < pdtT->clData; il++) {
        auto it = mapClass.find(pdtT->rgdl[il].rgpszAC[te]);
        if (it == mapClass.end()) continue;
        pdtT->rgilNextInAC[il] = it->second->ilDataFirst;
        it->second->ilDataFirst = il;
        chains.vpacAt[il] = it->second;
        chains.mapHeadLen[it->second].second++;
    }
    for (auto& kv : chains.mapHeadLen) kv.second.first = kv.first->ilDataFirst;
    chains.pdt = pdtT;
    chains.rgilNextInAC = pdtT->rgilNextInAC;
    chains.clData = pdtT->clData;
    chains.te = te;
}

// ComputeFeatureCounts with the same result, but testing only the positions an index offers: in a
// class other than the global one the class's own index, or the table's index filtered by the chain. It
// falls back on ComputeFeatureCounts when the feature offers no index term or the chains are not those it
// knows.
int CountPoolRecord(modelRecType* pm, dataRecType* pdtT, int iTagElem, acRecType* pac, fdRecType* pfd) {
    static std::vector<long> vil;
    bool fGlobal = pac->fGlobalAC != 0;
    long clAll = pdtT->clData > 0 ? pdtT->clData : 0;
    if (!fGlobal) {
        if (chains.pdt != pdtT || chains.rgilNextInAC != pdtT->rgilNextInAC ||
            chains.clData != pdtT->clData || chains.te != iTagElem)
            return ComputeFeatureCounts(pm, pdtT, iTagElem, pac, pfd);
        auto it = chains.mapHeadLen.find(pac);
        long ilHead = it == chains.mapHeadLen.end() ? -1 : it->second.first;
        if (ilHead != pac->ilDataFirst) return ComputeFeatureCounts(pm, pdtT, iTagElem, pac, pfd);
        clAll = it == chains.mapHeadLen.end() ? 0 : it->second.second;
    }
    // Within a class, the class's own index offers the positions of its most selective term; else
    // a class much smaller than the positions the table's index offers is walked instead.
    bool fOwn = !fGlobal && FeatureTrainCandidatesInClass(pm, pfd, pdtT, pac, pac->ilDataFirst,
                                                          pdtT->rgilNextInAC, &vil);
    if (!fOwn && !FeatureTrainCandidates(pm, pfd, pdtT, &vil, fGlobal ? -1 : clAll * CL_CLASS_WALK_FACTOR))
        return ComputeFeatureCounts(pm, pdtT, iTagElem, pac, pfd);
    long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    if (rgcl) memset(rgcl, 0, sizeof(long) * static_cast<size_t>(pfd->cValue > 0 ? pfd->cValue : 0));
    long clHolds = 0;
    for (long il : vil) {
        if (!fGlobal && !fOwn && chains.vpacAt[il] != pac) continue;
        if (!FeatureTrain(pm, pfd, pdtT, il)) continue;
        clHolds++;
        if (rgcl) {
            int j = GetTagIndexInAmbClass(pm, static_cast<unsigned char>(pdtT->rgpszDataLine[il][iTagElem]),
                                          pfd);
            if (j >= 0 && j < pfd->cValue) rgcl[j]++;
        }
    }
    pfd->rgclCnt[1] = clHolds;
    pfd->rgclCnt[0] = clAll - clHolds;
    return 0;
}

// The counts of one counted line: both holding counts, the number of values and the value counts.
void RecordCountedLine(const fdRecType* pfd) {
    long rgl[3] = {pfd->rgclCnt[0], pfd->rgclCnt[1], pfd->cValue};
    const long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    size_t c = static_cast<size_t>(pfd->cValue > 0 ? pfd->cValue : 0);
    if (fwrite(rgl, sizeof(long), 3, counters.pfRecord) != 3 ||
        (c > 0 && rgcl && fwrite(rgcl, sizeof(long), c, counters.pfRecord) != c))
        counters.fRecordFailed = true;
}

// The recorded counts of the next counted line into the record: false when they are missing or do
// not fit it.
bool TakeCountedLine(fdRecType* pfd) {
    long rgl[3] = {0, 0, 0};
    if (fread(rgl, sizeof(long), 3, counters.pfReplay) != 3 || rgl[2] != pfd->cValue) return false;
    size_t c = static_cast<size_t>(pfd->cValue > 0 ? pfd->cValue : 0);
    long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    if (c > 0 && (!rgcl || fread(rgcl, sizeof(long), c, counters.pfReplay) != c)) return false;
    pfd->rgclCnt[0] = rgl[0];
    pfd->rgclCnt[1] = rgl[1];
    return true;
}

void PrintRuns(const modelRecType* pm) {
    for (int te = 0; te < pm->cTagElem; te++) {
        const teRecType* pte = &pm->rgteTagElem[te];
        for (int i = 0; i < pte->cAmbClass; i++) {
            const acRecType* pac = &pm->rgacAmbClassArea[pte->iAmbClassFirst + i];
            fprintf(stderr, "E %02d, %s: %ld -- %ld\n", te, pac->pszAmbClass, pac->ilFeatureSuggFirst,
                    pac->ilFeatureSuggLast);
        }
    }
}

int CmpLong(long a, long b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Interned texts: the same pointer is the same text; unequal ones in byte order of their texts.
int CmpInterned(const char* pa, const char* pb) {
    if (pa == pb) return 0;
    if (!pa || !pb) return pa ? 1 : -1;
    int r = strcmp(pa, pb);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace

int GetHex(const char** ppch) {
    const char* pch = *ppch;
    int iHigh = HexDigit(pch[0]);
    int iLow = pch[0] ? HexDigit(pch[1]) : 0;
    int i = iHigh * 16 + iLow;
    // Two characters, but never past the end of the text.
    *ppch = pch + (!pch[0] ? 0 : !pch[1] ? 1 : 2);
    return i > 127 ? i - 256 : i;
}

int GetStr(char* pszOut, int cbOut, const char** ppch, char chSep) {
    const char* pch = *ppch;
    if (*pch == chSep && chSep) pch++;
    const char* pchStart = pch;
    int cch = 0;
    while (*pch && *pch != chSep) {
        if (cch + 1 >= cbOut) {
            std::string s("Too long string in feature pool: ");
            s.append(pchStart);
            zb_FatalError(ZB_MOD_APP, FT_MSG, s.c_str());
        }
        pszOut[cch++] = *pch++;
    }
    pszOut[cch] = 0;
    if (!*pch) {
        *ppch = pch;
        return 2;
    }
    *ppch = pch + 1;
    return 0;
}

int AddFeatureFromStr(modelRecType* pm, const char* pszLine) {
    if (pm->cFeatureSugg >= pm->clFeatureSuggSize)
        FtagFatal("%sInsuff. space in rgfdFeatureSugg (%ld); increase %s", pszAddPrefix,
                  pm->clFeatureSuggSize, "FeatureSuggSize");
    const char* pch = pszLine;
    SkipBlanks(&pch);
    long lCount = 0;
    while (*pch >= '0' && *pch <= '9') {
        if (lCount < 1000000000L) lCount = lCount * 10 + (*pch - '0');  // more is as good as infinite
        pch++;
    }
    if (lCount < pm->cPoolThr) return -1;

    SkipOne(&pch);
    int te = GetHex(&pch);
    if (te < 0 || te >= pm->cTagElem) {
        fprintf(stderr, "%scategory %d out of range <0..%d>: %s\n", pszAddPrefix, te, pm->cTagElem - 1,
                pszLine);
        return FT_CODE_CATEGORY;
    }
    SkipOne(&pch);
    char szAC[FT_POOL_FIELD_SIZE];
    if (GetStr(szAC, sizeof(szAC), &pch, ' ')) return 11;

    teRecType* pte = &pm->rgteTagElem[te];
    acRecType* pac;
    const char* pszACText = szAC;
    if (!strcmp(szAC, "--")) {
        if (pm->fModelGeneral == 0) return -1;
        if (pte->cAmbClass <= 0 || pte->iAmbClassFirst < 0) {
            fprintf(stderr, "AC not found in data while adding feature to pool: %d/%s\n", te, szAC);
            return 0;
        }
        pac = &pm->rgacAmbClassArea[pte->iAmbClassFirst];
        pszACText = pac->pszAmbClass;
    } else {
        if (pm->fModelAC == 0) return -1;
        // Lines of one class come together: the previous line's class is tried first.
        if (pte == pm->pteSuggPrev && pm->pacSuggPrev && !strcmp(pm->pacSuggPrev->pszAmbClass, szAC))
            pac = pm->pacSuggPrev;
        else
            pac = FindAmbClassRec(szAC, pte, pm);
        if (!pac) {
            fprintf(stderr, "AC not found in data while adding feature to pool: %d/%s\n", te, szAC);
            return 0;
        }
    }

    if (pte != pm->pteSuggPrev) {
        RebuildClassChains(pm, pm->pdtTrain, te);
        pm->pteSuggPrev = pte;
    }
    if (pac != pm->pacSuggPrev) {
        pac->ilFeatureSuggFirst = pm->cFeatureSugg;
        pm->pacSuggPrev = pac;
    }
    if (pac->ilFeatureSuggFirst == -1) pac->ilFeatureSuggFirst = pm->cFeatureSugg;
    pac->ilFeatureSuggLast = pm->cFeatureSugg;

    fdRecType* pfd = &pm->rgfdFeatureSugg[pm->cFeatureSugg];
    if (pm->cFeatureSugg >= clSuggFilled) clSuggFilled = pm->cFeatureSugg + 1;
    // The slot's value counts from an earlier line are released with the slot's reuse.
    long* rgclOld = pfd->rgclCntTagElemGivenFeature[1];
    pfd->rgclCntTagElemGivenFeature[1] = nullptr;
    zb_Free(rgclOld);

    SkipBlanks(&pch);
    pfd->rgclCnt[0] = 0;
    pfd->rgclCnt[1] = lCount;
    pfd->cCtxTerm = GetHex(&pch);
    if (pfd->cCtxTerm > FT_CTX_MAX || pfd->cCtxTerm < 0) return 2;
    pfd->ilFeature = -1;
    pfd->pszY = pm->pszEmpty;
    pfd->dLambda = 0;
    pfd->cValue = 0;
    pfd->pszACFeature = nullptr;
    pfd->pacOfFeature = pac;
    pfd->iTagElem = te;
    pfd->rgclCntTagElemGivenFeature[0] = nullptr;
    pfd->ilFeatureNext = 0;
    pfd->pftOfFeature = nullptr;

    if (*pch != '_') return 3;
    pch++;
    if (*pch && *pch != '_') {
        char szY[2] = {*pch, 0};
        if (zb_HashMemberPtr(pm->phStrArea, szY, &pfd->pszY) > 0 || !pfd->pszY) return 8;
        pch++;
    }
    if (*pch != '_') return 4;
    pch++;

    char szValue[FT_POOL_FIELD_SIZE];
    for (int i = 0; i < FT_CTX_MAX; i++) {
        ctxTermRecType* pctx = &pfd->rgctx[i];
        if (i >= pfd->cCtxTerm) {
            // Terms beyond the count stay switched off.
            pctx->iPos = FT_POS_OFF;
            pctx->iCondItem = -1;
            pctx->iItem = -1;
            pctx->pszCondValue = pctx->pszItemValue = pm->pszEmpty;
            continue;
        }
        pctx->iPos = GetHex(&pch);
        pctx->iCondItem = GetHex(&pch);
        pctx->iItem = GetHex(&pch);
        if (GetStr(szValue, sizeof(szValue), &pch, '_')) return 5;
        int r = CheckItem(pm, pctx->iCondItem, 9, 17, 26);
        if (r) return r;
        if (zb_HashMemberPtr(pm->phStrArea, szValue, &pctx->pszCondValue) > 0 || !pctx->pszCondValue)
            return 27;
        if (GetStr(szValue, sizeof(szValue), &pch, '_')) return 7;
        r = CheckItem(pm, pctx->iItem, 10, 12, 28);
        if (r) return r;
        if (zb_HashMemberPtr(pm->phStrArea, szValue, &pctx->pszItemValue) > 0 || !pctx->pszItemValue)
            return 8;
    }

    pfd->dLambda = 1.0;
    pfd->cValue = static_cast<int>(strlen(pszACText));
    pfd->pszACFeature = pac->pszAmbClass;
    if (strcmp(pszACText, pac->pszAmbClass))
        FtagFatal("%sDifferent AC vs. phashStr?? Feature: %s", pszAddPrefix, pszLine);
    pfd->rgclCntTagElemGivenFeature[1] = static_cast<long*>(
        zb_LongAlloc(static_cast<long>(sizeof(long)) * (pfd->cValue > 0 ? pfd->cValue : 1)));

    if (counters.pfReplay) {
        if (!TakeCountedLine(pfd))
            FtagFatal("the counts of the pool counting worker (%s) are damaged at feature %s",
                      counters.pszReplay, pszLine);
    } else if (CountPoolRecord(pm, pm->pdtTrain, te, pac, pfd)) {
        FtagFatal("%sComputeFeatureCounts failed at feature %s", pszAddPrefix, pszLine);
    }
    if (counters.pfRecord) RecordCountedLine(pfd);
    if (ComputeFeatureEntropy(pm, pfd))
        FtagFatal("%sComputeFeatureEntropy failed at feature %s", pszAddPrefix, pszLine);

    if (pm->iSortSuggestions != 1 && pfd->dLambda > pm->dCutSuggestions) {
        pac->ilFeatureSuggLast--;
        if (pac->ilFeatureSuggLast < pac->ilFeatureSuggFirst)
            pac->ilFeatureSuggFirst = pac->ilFeatureSuggLast = -1;
        return -1;
    }
    pm->cFeatureSugg++;
    return 0;
}

int ComputeFeatureCounts(modelRecType* pm, dataRecType* pdtT, int iTagElem, acRecType* pac,
                         fdRecType* pfd) {
    long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    pfd->rgclCnt[0] = pfd->rgclCnt[1] = 0;
    if (rgcl) memset(rgcl, 0, sizeof(long) * static_cast<size_t>(pfd->cValue > 0 ? pfd->cValue : 0));
    bool fGlobal = pac->fGlobalAC != 0;
    long il = fGlobal ? (pdtT->clData > 0 ? 0 : -1) : pac->ilDataFirst;
    while (il >= 0) {
        int h = FeatureTrain(pm, pfd, pdtT, il) ? 1 : 0;
        pfd->rgclCnt[h]++;
        if (h && rgcl) {
            int j = GetTagIndexInAmbClass(pm, static_cast<unsigned char>(pdtT->rgpszDataLine[il][iTagElem]),
                                          pfd);
            if (j >= 0 && j < pfd->cValue) rgcl[j]++;
        }
        il = fGlobal ? (il + 1 < pdtT->clData ? il + 1 : -1) : pdtT->rgilNextInAC[il];
    }
    return 0;
}

int ComputeFeatureEntropy(const modelRecType* pm, fdRecType* pfd) {
    int n = pfd->cValue;
    double k = pm->cPoolThr > 0 ? static_cast<double>(pm->cPoolThr) : 1.0;
    double dTotal = static_cast<double>(pfd->rgclCnt[1]) + k;
    if (!(dTotal > 0.0) || n <= 0) return 1;
    const long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    double dH = 0.0;
    for (int j = 0; j < n; j++) {
        double p = ((rgcl ? static_cast<double>(rgcl[j]) : 0.0) + k / n) / dTotal;
        if (p > 0.0) dH -= p * log(p) * 1.4426950408889634;
    }
    pfd->dLambda = dH;
    return 0;
}

namespace {

// Why a pool line read from a file was not kept, for the warning on a pool of which no line is kept:
// the first filter of AddFeatureFromStr that drops the line, or a class the training data lacks.
enum { DROP_THRESHOLD, DROP_GENERAL, DROP_CLASS, DROP_ENTROPY, DROP_NO_CLASS, DROP_KINDS };

int DropReason(const modelRecType* pm, const char* pszLine) {
    const char* pch = pszLine;
    SkipBlanks(&pch);
    long lCount = 0;
    for (; *pch >= '0' && *pch <= '9'; pch++)
        if (lCount < 1000000000L) lCount = lCount * 10 + (*pch - '0');
    if (lCount < pm->cPoolThr) return DROP_THRESHOLD;
    // The category (two characters) between single separators, then the class up to a blank.
    for (int i = 0; i < 4 && *pch; i++) pch++;
    bool fGeneral = pch[0] == '-' && pch[1] == '-' && (pch[2] == ' ' || !pch[2]);
    if (fGeneral && pm->fModelGeneral == 0) return DROP_GENERAL;
    if (!fGeneral && pm->fModelAC == 0) return DROP_CLASS;
    return DROP_ENTROPY;
}

// The warning when reading a pool kept none of its lines, naming the settings that dropped them.
void WarnNothingKept(const modelRecType* pm, long clLine, const long* rgclDrop) {
    std::string s = std::string("ReadFeaturesPool: no line of ") + pm->szFeaturePool + " kept";
    char sz[200];
    if (clLine == 0) {
        s += ": the file holds none";
    } else {
        snprintf(sz, sizeof(sz), " of %ld:", clLine);
        s += sz;
    }
    const char* pszSep = " ";
    auto add = [&](long cl) {
        if (cl == 0) return;
        s += pszSep;
        s += sz;
        pszSep = ", ";
    };
    snprintf(sz, sizeof(sz), "%ld counted below MinThrPoolFeature (%ld)", rgclDrop[DROP_THRESHOLD],
             pm->cPoolThr);
    add(rgclDrop[DROP_THRESHOLD]);
    snprintf(sz, sizeof(sz), "%ld general-model lines dropped by Models (general model off)",
             rgclDrop[DROP_GENERAL]);
    add(rgclDrop[DROP_GENERAL]);
    snprintf(sz, sizeof(sz), "%ld class lines dropped by Models (class model off)", rgclDrop[DROP_CLASS]);
    add(rgclDrop[DROP_CLASS]);
    snprintf(sz, sizeof(sz), "%ld cut by entropy (SortSuggestions, CutSuggestions %.2f)",
             rgclDrop[DROP_ENTROPY], pm->dCutSuggestions);
    add(rgclDrop[DROP_ENTROPY]);
    snprintf(sz, sizeof(sz), "%ld of classes the training data lacks", rgclDrop[DROP_NO_CLASS]);
    add(rgclDrop[DROP_NO_CLASS]);
    zb_Warning(ZB_MOD_APP, FT_MSG, s.c_str());
}

}  // namespace

int ReadFeaturesPool(modelRecType* pm) {
    // 0 is never a pool file: the training set-up and the loop clear the field to 0 or -1.
    if (pm->hFeaturePool > 0) close(pm->hFeaturePool);
    pm->hFeaturePool = -1;
    ResetTrainIndex();
    ForgetClassChains();
    int fd = open(pm->szFeaturePool, O_RDONLY);
    if (fd < 0) return 99;
    pm->hFeaturePool = fd;
    pm->pteSuggPrev = nullptr;
    pm->pacSuggPrev = nullptr;

    std::vector<char> vBuf(FT_IO_CHUNK);
    std::string sLine;
    sLine.reserve(FT_POOL_LINE_MAX + 1);
    long clLine = 0;
    long rgclDrop[DROP_KINDS] = {};
    int iRes = 0;
    while (true) {
        ssize_t cb = read(fd, vBuf.data(), vBuf.size());
        if (cb < 0 && errno == EINTR) continue;
        if (cb < 0) {
            fprintf(stderr, "ReadFeaturesPool: cannot read %s\n", pm->szFeaturePool);
            iRes = 99;
            break;
        }
        if (cb == 0) break;
        for (ssize_t i = 0; i < cb; i++) {
            char ch = vBuf[i];
            if (ch != '\n') {
                if (sLine.size() >= FT_POOL_LINE_MAX) {
                    fprintf(stderr, "ReadFeaturesPool: line %ld longer than %d characters\n", clLine + 1,
                            FT_POOL_LINE_MAX);
                    close(fd);
                    pm->hFeaturePool = -1;
                    return 3300 + FT_CODE_LINE_LONG;
                }
                sLine.push_back(ch);
                continue;
            }
            clLine++;
            long cKept = pm->cFeatureSugg;
            int r = AddFeatureFromStr(pm, sLine.c_str());
            if (r < 0)
                rgclDrop[DropReason(pm, sLine.c_str())]++;
            else if (r == 0 && pm->cFeatureSugg == cKept)
                rgclDrop[DROP_NO_CLASS]++;
            if (r > 0) {
                fprintf(stderr, "ReadFeaturesPool: line %ld: %s\n", clLine, sLine.c_str());
                close(fd);
                pm->hFeaturePool = -1;
                return 3300 + r;
            }
            sLine.clear();
        }
    }
    close(fd);
    pm->hFeaturePool = -1;
    // Every line the writer writes ends with a line end: a file that ends inside a line was cut.
    if (iRes == 0 && !sLine.empty()) {
        fprintf(stderr, "ReadFeaturesPool: %s is cut off: %ld characters after its last line end\n",
                pm->szFeaturePool, static_cast<long>(sLine.size()));
        return 3300 + FT_CODE_POOL_CUT;
    }
    PrintRuns(pm);
    if (iRes == 0 && pm->cFeatureSugg == 0) WarnNothingKept(pm, clLine, rgclDrop);
    return iRes;
}

long TrainingWorkers(const modelRecType* pm) {
    if (pm->cThreads > 0) return pm->cThreads;
    // The processors this process may run on (a CPU set or taskset narrows them), else those online.
    long c = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) c = CPU_COUNT(&set);
    if (c < 1) c = sysconf(_SC_NPROCESSORS_ONLN);
    return c < 1 ? 1 : c > 64 ? 64 : c;
}

bool MakeWorkerDir(const char* pszName, std::string* pstrDir) {
    const char* pszTmp = getenv("TMPDIR");
    std::string strTemplate =
        std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/ftag-" + pszName + "-XXXXXX";
    std::vector<char> vchDir(strTemplate.begin(), strTemplate.end());
    vchDir.push_back(0);
    if (!mkdtemp(vchDir.data())) return false;
    *pstrDir = vchDir.data();
    return true;
}

namespace {

// Each line of the group pszS of the sorted table, as a pool line "count category class rest y".
template <class Fn>
void ForEachGroupLine(modelRecType* pm, const char* pszS, Fn fn) {
    char szValue[FT_HASH_BUF];
    long lCount = 0;
    int fFound = 0;
    std::string sLine;
    int r = zb_HashFindFirst(pm->phFeatureSuggSorted, pszS, szValue, sizeof(szValue), &lCount, &fFound);
    if (r < 0) FtagFatal("INTERNAL: when searching for te+AC (%s)", pszS);
    if (r != 0 || !fFound) FtagFatal("INTERNAL: not found te+AC (%s)", pszS);
    for (; r == 0 && fFound;
         r = zb_HashGetNext(pm->phFeatureSuggSorted, szValue, sizeof(szValue), &lCount, &fFound)) {
        char* pchTab = strchr(szValue, '\t');
        if (!pchTab) FtagFatal("INTERNAL: <TAB> not found in (%s)", szValue);
        *pchTab = 0;
        char szCount[24];
        snprintf(szCount, sizeof(szCount), "%ld", lCount);
        sLine.assign(szCount).append(" ").append(pszS).append(" ").append(szValue).append(" ").append(
            pchTab + 1);
        fn(sLine);
    }
}

// A counting worker: the groups [gFirst, gEnd) and the file of their counts.
struct poolWorkerRecType {
    size_t gFirst = 0, gEnd = 0;
    std::string strFile;
    pid_t pid = -1;
};

// In the worker: counts the lines of its groups as the trainer would move them, recording the counts.
[[noreturn]] void RunPoolWorker(modelRecType* pm, const std::vector<const char*>& vGroup,
                                const poolWorkerRecType& wk) {
    int fdNull = open("/dev/null", O_WRONLY);
    if (fdNull < 0 || dup2(fdNull, 1) < 0 || dup2(fdNull, 2) < 0) _exit(FT_WORKER_AGAIN);
    counters.pfRecord = fopen(wk.strFile.c_str(), "wb");
    if (!counters.pfRecord) _exit(FT_WORKER_AGAIN);
    for (size_t g = wk.gFirst; g < wk.gEnd; g++)
        ForEachGroupLine(pm, vGroup[g], [&](const std::string& sLine) {
            pm->cFeatureSugg = 0;  // the records themselves stay with the trainer: one slot will do
            if (AddFeatureFromStr(pm, sLine.c_str()) > 0) _exit(FT_WORKER_AGAIN);
        });
    if (counters.fRecordFailed || fclose(counters.pfRecord) != 0) _exit(FT_WORKER_AGAIN);
    _exit(0);
}

// Shares the counting of the groups' lines among the trainer (the first groups) and workers (the rest,
// in runs of about as many lines), and starts the workers. Without a second processor, a directory for
// the counts, or more than one group, the trainer counts everything itself (no workers).
std::vector<poolWorkerRecType> StartPoolWorkers(modelRecType* pm, const std::vector<const char*>& vGroup,
                                                std::string* pstrDir) {
    std::vector<poolWorkerRecType> vwk;
    long cWorkers = TrainingWorkers(pm);
    if (cWorkers < 2 || vGroup.size() < 2) return vwk;
    if (!MakeWorkerDir("pool", pstrDir)) return vwk;
    std::vector<long> vcl(vGroup.size(), 0);
    long clAll = 0;
    for (size_t g = 0; g < vGroup.size(); g++) {
        int fFound = 0;
        for (int r = zb_HashFindFirstPtr(pm->phFeatureSuggSorted, vGroup[g], nullptr, nullptr, nullptr,
                                         &fFound);
             r == 0 && fFound;
             r = zb_HashGetNextPtr(pm->phFeatureSuggSorted, nullptr, nullptr, nullptr, &fFound))
            vcl[g]++;
        clAll += vcl[g];
    }
    // Piece k of cWorkers holds the groups whose lines start in its share of all lines.
    size_t g = 0;
    long clBefore = 0;
    for (long k = 0; k < cWorkers && g < vGroup.size(); k++) {
        poolWorkerRecType wk;
        wk.gFirst = g;
        long clEnd = clAll / cWorkers * (k + 1);
        while (g < vGroup.size() && (k == cWorkers - 1 || clBefore < clEnd || g == wk.gFirst))
            clBefore += vcl[g++];
        wk.gEnd = g;
        wk.strFile = *pstrDir + "/counts" + std::to_string(k);
        if (k > 0) vwk.push_back(wk);
    }
    fflush(nullptr);
    zb_ReleaseFreeMemory();
    for (poolWorkerRecType& wk : vwk) {
        wk.pid = fork();
        if (wk.pid == 0) RunPoolWorker(pm, vGroup, wk);
    }
    return vwk;
}

// Before the trainer moves group g: the counts of a worker whose groups begin there are taken, when the
// worker recorded them all; else the trainer counts them.
void TakePoolWorker(std::vector<poolWorkerRecType>& vwk, size_t g) {
    for (poolWorkerRecType& wk : vwk) {
        if (wk.gFirst != g) continue;
        int iStatus = 0;
        if (wk.pid <= 0) return;
        while (waitpid(wk.pid, &iStatus, 0) < 0 && errno == EINTR) {
        }
        wk.pid = -1;
        if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0) return;
        counters.pfReplay = fopen(wk.strFile.c_str(), "rb");
        counters.pszReplay = wk.strFile.c_str();
    }
}

// After the trainer moved group g: the end of a worker's groups must be the end of its counts.
void EndPoolWorker(std::vector<poolWorkerRecType>& vwk, size_t g) {
    for (poolWorkerRecType& wk : vwk) {
        if (wk.gEnd != g + 1 || !counters.pfReplay) continue;
        if (fgetc(counters.pfReplay) != EOF)
            FtagFatal("the counts of the pool counting worker (%s) are damaged: more than its lines",
                      wk.strFile.c_str());
        fclose(counters.pfReplay);
        counters.pfReplay = nullptr;
    }
}

void RemovePoolWorkers(std::vector<poolWorkerRecType>& vwk, const std::string& strDir) {
    for (poolWorkerRecType& wk : vwk) {
        if (wk.pid > 0) waitpid(wk.pid, nullptr, 0);
        remove(wk.strFile.c_str());
    }
    if (!strDir.empty()) rmdir(strDir.c_str());
}

}  // namespace

int SortFeatureSugg(modelRecType* pm) {
    ResetTrainIndex();
    ForgetClassChains();
    std::vector<const char*> vGroup;
    vGroup.reserve(static_cast<size_t>(pm->clAmbClassAreaSize) + 1);
    char szStat[ZB_HASH_STAT_SIZE];
    zb_HashStat(pm->phFeatureSugg, szStat, sizeof(szStat));
    fprintf(stderr, "FS hash: %s\n", szStat);

    pm->phFeatureSuggSorted = zb_HashNew(pm->clFeatureSuggSize, 200000, 4000);
    if (!pm->phFeatureSuggSorted)
        FtagFatal("init feature hash (sort) failed: feature sugg size %ld, str size %ld)",
                  pm->clFeatureSuggSize, 200000L);

    char szKey[FT_HASH_BUF], szY[FT_HASH_BUF];
    std::string sValue;
    long lCount = 0;
    for (int r = zb_HashFirstData(pm->phFeatureSugg, szKey, sizeof(szKey), szY, sizeof(szY), &lCount);
         r >= 0; r = zb_HashNextData(pm->phFeatureSugg, szKey, sizeof(szKey), szY, sizeof(szY), &lCount)) {
        if (r > 0) FtagFatal("feature/y truncated when sorting (%s/%s)", szKey, szY);
        char* pchBlank = strchr(szKey, ' ');
        pchBlank = pchBlank ? strchr(pchBlank + 1, ' ') : nullptr;
        if (!pchBlank) FtagFatal("wrong feature format (sort input): (%s/%ld/%s)", szKey, lCount, szY);
        *pchBlank = 0;
        const char* pszS = szKey;
        const char* pszR = pchBlank + 1;
        int fFound = 0;
        int rFind = zb_HashFindFirst(pm->phFeatureSuggSorted, pszS, nullptr, 0, nullptr, &fFound);
        if (rFind < 0) FtagFatal("cannot find out if te+AC present (sort) (%s)", pszS);
        if (rFind != 0 || !fFound) {
            if (static_cast<long>(vGroup.size()) >= pm->clAmbClassAreaSize)
                FtagFatal("cannot add tag elem + AC (%s) to sort array; small AmbClassAreaSize (%ld)!",
                          pszS, pm->clAmbClassAreaSize);
            const char* pszGroup = nullptr;
            if (zb_HashMemberPtr(pm->phStrArea, pszS, &pszGroup) > 0 || !pszGroup)
                FtagFatal("cannot add tag elem + AC string to hash area!");
            vGroup.push_back(pszGroup);
        }
        sValue.assign(pszR);
        sValue.push_back('\t');
        sValue.append(szY);
        if (zb_HashAdd(pm->phFeatureSuggSorted, pszS, lCount, sValue.c_str()))
            FtagFatal("cannot add feature to sorting hash table (%s/%ld/%s)", szY, lCount, sValue.c_str());
    }

    zb_HashFree(&pm->phFeatureSugg);
    pm->phFeatureSugg = nullptr;
    if (!vGroup.empty()) qsort(vGroup.data(), vGroup.size(), sizeof(const char*), StrCmpRef);
    fprintf(stderr, "Features sorted (%ld classes).\n", static_cast<long>(vGroup.size()));
    fprintf(stderr, "Moving features to training position.\n");

    // The pool file is written beside its name and renamed into place when complete: a failed run
    // leaves the pool file of an earlier one as it was.
    zb_outFileRecType ofPool;
    const bool fOut = pm->iFeatureMode == 1;
    if (fOut) {
        if (zb_OutFileOpen(&ofPool, pm->szFeaturePool) != 0)
            FtagFatal("cannot open output fsugg file (%s)", pm->szFeaturePool);
        fprintf(stderr, "Writing features to %s.\n", pm->szFeaturePool);
    }
    std::string sOut;
    int cLines = 0;
    // Counting the lines is most of the work: workers count the later groups' lines meanwhile.
    std::string strDir;
    std::vector<poolWorkerRecType> vwk = StartPoolWorkers(pm, vGroup, &strDir);
    for (size_t g = 0; g < vGroup.size(); g++) {
        const char* pszS = vGroup[g];
        fprintf(stderr, "Moving features te/AC: %s (%ld)\n", pszS, static_cast<long>(g));
        TakePoolWorker(vwk, g);
        ForEachGroupLine(pm, pszS, [&](const std::string& sLine) {
            if (fOut) {
                sOut.append(sLine).push_back('\n');
                if (sOut.size() >= FT_IO_CHUNK) {
                    if (zb_OutFileWrite(&ofPool, sOut.data(), sOut.size()))
                        FtagFatal("cannot write to output fsugg file (%s)", pm->szFeaturePool);
                    sOut.clear();
                }
            }
            int rAdd = AddFeatureFromStr(pm, sLine.c_str());
            if (rAdd > 0) FtagFatal("cannot add generated feature (%s), code %d", sLine.c_str(), rAdd);
            if (rAdd == 0) cLines++;
        });
        EndPoolWorker(vwk, g);
    }
    RemovePoolWorkers(vwk, strDir);
    if (fOut) {
        if (zb_OutFileWrite(&ofPool, sOut.data(), sOut.size()) || zb_OutFileCommit(&ofPool))
            FtagFatal("cannot write to output fsugg file (%s)", pm->szFeaturePool);
    }
    fprintf(stderr, "~~~ FEATURE POOL SIZE: %d\n", cLines);
    PrintRuns(pm);
    zb_HashFree(&pm->phFeatureSuggSorted);
    pm->phFeatureSuggSorted = nullptr;
    return 0;
}

int ReSortFeatureSugg(dataRecType*, dataRecType*, modelRecType* pm) {
    fprintf(stderr, "Re-sorting features based on training data (%s).\n", "ReSortFeatureSugg: ");
    int (*pfnCmp)(const void*, const void*) = pm->iSortSuggestions == 2   ? CmpFeatureEntropy
                                              : pm->iSortSuggestions == 1 ? CmpFeatureCount
                                                                          : CmpFeatureCountOnly;
    for (int te = 0; te < pm->cTagElem; te++) {
        const teRecType* pte = &pm->rgteTagElem[te];
        for (int i = 0; i < pte->cAmbClass; i++) {
            acRecType* pac = &pm->rgacAmbClassArea[pte->iAmbClassFirst + i];
            fprintf(stderr, "(Entropy) Working on class %s, te %d.\n", pac->pszAmbClass, te);
            fprintf(stderr, "sstart: %ld, send: %d\n", pac->ilFeatureSuggFirst,
                    static_cast<int>(pac->ilFeatureSuggLast));
            if (pac->ilFeatureSuggFirst < 0) continue;
            long ilFirst = pac->ilFeatureSuggFirst, ilLast = pac->ilFeatureSuggLast;
            if (ilLast >= pm->cFeatureSugg) ilLast = pm->cFeatureSugg - 1;
            if (ilLast >= ilFirst)
                qsort(&pm->rgfdFeatureSugg[ilFirst], static_cast<size_t>(ilLast - ilFirst + 1),
                      sizeof(fdRecType), pfnCmp);
            fprintf(stderr, "sorted %ld..%ld:\n", pac->ilFeatureSuggFirst, pac->ilFeatureSuggLast);
            for (long il = ilFirst; il <= ilLast; il++) {
                const fdRecType* pfd = &pm->rgfdFeatureSugg[il];
                const char* pszOwn = pfd->pacOfFeature ? pfd->pacOfFeature->pszAmbClass : nullptr;
                if (CmpInterned(pfd->pszACFeature, pszOwn) == 0 &&
                    CmpInterned(pfd->pszACFeature, pac->pszAmbClass) == 0)
                    continue;
                fprintf(stderr, "ReSort MISMATCH: pac->pszAmbClass == %s, ", pac->pszAmbClass);
                fprintf(stderr, "pfd->pszACFeature == %s, ",
                        pfd->pszACFeature ? pfd->pszACFeature : "(null)");
                fprintf(stderr, "pfd->pacOfFeature->pszAmbClass == %s\n", pszOwn ? pszOwn : "(null)");
                PrintFeature(stderr, pm, pfd);
                fprintf(stderr, " (end of re-sort mismatch report)\n");
            }
        }
    }
    return 0;
}

void FreeFeatureSugg(modelRecType* pm) {
    // Only records that AddFeatureFromStr filled can own counts: the rest of the table stays
    // untouched (and, being fresh zeroed memory, unmapped).
    long clEnd = clSuggFilled < pm->clFeatureSuggSize ? clSuggFilled : pm->clFeatureSuggSize;
    clSuggFilled = 0;
    for (long il = 0; pm->rgfdFeatureSugg && il < clEnd; il++) {
        fdRecType* pfd = &pm->rgfdFeatureSugg[il];
        zb_Free(pfd->rgclCntTagElemGivenFeature[1]);
        pfd->rgclCntTagElemGivenFeature[1] = nullptr;
    }
    pm->cFeatureSugg = 0;
}

long ReleasePoolOfOtherCategories(modelRecType* pm, int te) {
    if (!pm->rgfdFeatureSugg || te < 0 || te >= pm->cTagElem || pm->cFeatureSugg <= 0) return 0;
    // The category's classes come one after another in the pool: its records are one run.
    const teRecType* pte = &pm->rgteTagElem[te];
    long ilFirst = pm->cFeatureSugg, ilLast = -1;
    for (int k = 0; k < pte->cAmbClass; k++) {
        const acRecType* pac = &pm->rgacAmbClassArea[pte->iAmbClassFirst + k];
        if (pac->ilFeatureSuggFirst < 0 || pac->ilFeatureSuggLast < pac->ilFeatureSuggFirst) continue;
        if (pac->ilFeatureSuggFirst < ilFirst) ilFirst = pac->ilFeatureSuggFirst;
        if (pac->ilFeatureSuggLast > ilLast) ilLast = pac->ilFeatureSuggLast;
    }
    if (ilLast < ilFirst) ilFirst = ilLast = pm->cFeatureSugg;  // none of its own: all the others
    const long cbPage = sysconf(_SC_PAGESIZE);
    if (cbPage <= 0) return 0;
    const uintptr_t uPage = static_cast<uintptr_t>(cbPage);
    long cbReleased = 0;
    // The whole pages of [ilFrom, ilTo) are dropped from this process and made unreadable, so that
    // a stray read ends the worker (the trainer then runs the pass itself) rather than see zeros.
    auto fRelease = [&](long ilFrom, long ilTo) {
        uintptr_t uFrom = reinterpret_cast<uintptr_t>(pm->rgfdFeatureSugg + ilFrom);
        uintptr_t uTo = reinterpret_cast<uintptr_t>(pm->rgfdFeatureSugg + ilTo);
        uFrom = (uFrom + uPage - 1) / uPage * uPage;
        uTo = uTo / uPage * uPage;
        if (uTo <= uFrom) return;
        void* p = reinterpret_cast<void*>(uFrom);
        if (madvise(p, uTo - uFrom, MADV_DONTNEED) == 0 && mprotect(p, uTo - uFrom, PROT_NONE) == 0)
            cbReleased += static_cast<long>(uTo - uFrom);
    };
    fRelease(0, ilFirst);
    if (ilLast >= ilFirst && ilLast < pm->cFeatureSugg) fRelease(ilLast + 1, pm->cFeatureSugg);
    return cbReleased;
}

int CmpFeatureEntropy(const void* pa, const void* pb) {
    const fdRecType* pfa = static_cast<const fdRecType*>(pa);
    const fdRecType* pfb = static_cast<const fdRecType*>(pb);
    if (pfa->dLambda < pfb->dLambda) return -1;
    if (pfa->dLambda > pfb->dLambda) return 1;
    int r = CmpLong(pfb->rgclCnt[1], pfa->rgclCnt[1]);
    if (r) return r;
    r = CmpLong(pfa->cCtxTerm, pfb->cCtxTerm);
    if (r) return r;
    for (int i = 0; i < pfa->cCtxTerm && i < FT_CTX_MAX; i++) {
        const ctxTermRecType* pca = &pfa->rgctx[i];
        const ctxTermRecType* pcb = &pfb->rgctx[i];
        if ((r = CmpLong(pca->iPos, pcb->iPos))) return r;
        if ((r = CmpLong(pca->iCondItem, pcb->iCondItem))) return r;
        if ((r = CmpInterned(pca->pszCondValue, pcb->pszCondValue))) return r;
        if ((r = CmpLong(pca->iItem, pcb->iItem))) return r;
        if ((r = CmpInterned(pca->pszItemValue, pcb->pszItemValue))) return r;
    }
    // Records equal so far differ at most by a predicted value read from a pool file.
    return CmpInterned(pfa->pszY, pfb->pszY);
}

int CmpFeatureCount(const void* pa, const void* pb) {
    int r = CmpFeatureCountOnly(pa, pb);
    return r ? r : CmpFeatureEntropy(pa, pb);
}

int CmpFeatureCountOnly(const void* pa, const void* pb) {
    return CmpLong((static_cast<const fdRecType*>(pb))->rgclCnt[1],
                   (static_cast<const fdRecType*>(pa))->rgclCnt[1]);
}

int StrCmpRef(const void* pa, const void* pb) {
    int r = strcmp(*static_cast<const char* const*>(pa), *static_cast<const char* const*>(pb));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
