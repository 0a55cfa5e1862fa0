// Feature matching and tag probabilities: the matching entries, the feature lists of each mode
// (beam tagging's through the beam's feature index), the smoothed exponential distribution over a
// class's values, the index of training positions by items and the prepared scoring of candidates.
#include "ftag_prob.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "ftag_index.h"
#include "ftag_match.h"
#include "ftag_run.h"

namespace {

constexpr double D_CNT_SMOOTH = 1e-9;    // added to every feature count
constexpr double D_NOT_FINITE = 5555.0;  // stands for a score that stopped being finite
constexpr double D_PRIOR_SHARE = 0.9;    // share of the class prior within the non-raw weight
constexpr double D_WEIGHT_MIN = 1e-9;    // replaces a negative smoothing weight

// ---- The index of a table's words by the items they hold with their true tags.

// Item codes whose holding depends on one value that the index can key: the value of a category,
// the class or a class member of a category, the whole tag, the form.
// Positions are held as int: the table index is made only for tables of at most INT_MAX lines.
typedef std::unordered_map<uintptr_t, std::vector<int>> postingMapType;

struct trainIndexRecType {
    const dataRecType* pdt;
    const dlRecType* rgdl;
    char* const* rgpszDataLine;
    long clLines;
    long clData;
    int cTagElem;
    std::unordered_map<int, postingMapType> mapItem;    // item code -> key -> ascending positions
    std::unordered_map<std::string, uintptr_t> mapTag;  // whole tags (as far as compared) -> key
};
trainIndexRecType ixTrain;

bool IndexedItem(const modelRecType* pm, int iItem) {
    if (iItem >= FT_ITEM_VALUE && iItem < FT_ITEM_ACMEMBER + 32) return (iItem & 31) < pm->cTagElem;
    return iItem == FT_ITEM_TAG || IsWordItem(iItem);
}

// The positions of every key of one item code: each word lists itself under the keys for which the
// item test holds there (with its true tag).
const postingMapType& ItemPostings(const modelRecType* pm, const dataRecType* pdt, int iItem) {
    auto it = ixTrain.mapItem.find(iItem);
    if (it != ixTrain.mapItem.end()) return it->second;
    postingMapType& map = ixTrain.mapItem[iItem];
    int te = iItem & 31;
    for (long q = 0; q < pdt->clLines; q++) {
        if (!HasWord(pdt, q)) continue;
        const dlRecType* pdl = &pdt->rgdl[q];
        if (iItem < FT_ITEM_AC) {
            if (pdl->pszTag && static_cast<int>(strnlen(pdl->pszTag, te + 1)) > te)
                map[static_cast<unsigned char>(pdl->pszTag[te])].push_back(static_cast<int>(q));
        } else if (iItem < FT_ITEM_ACMEMBER) {
            if (pdl->rgpszAC && pdl->rgpszAC[te])
                map[reinterpret_cast<uintptr_t>(pdl->rgpszAC[te])].push_back(static_cast<int>(q));
        } else if (iItem < FT_ITEM_ACMEMBER + 32) {
            const char* pszAC = pdl->rgpszAC ? pdl->rgpszAC[te] : nullptr;
            for (const char* pch = pszAC; pch && *pch; pch++) {
                // A value written twice in the class is listed once.
                if (memchr(pszAC, *pch, static_cast<size_t>(pch - pszAC))) continue;
                map[static_cast<unsigned char>(*pch)].push_back(static_cast<int>(q));
            }
        } else if (iItem == FT_ITEM_TAG) {
            if (!pdl->pszTag) continue;
            auto itTag = ixTrain.mapTag.emplace(TagKey(pm, pdl->pszTag), ixTrain.mapTag.size()).first;
            map[itTag->second].push_back(static_cast<int>(q));
        } else if (const char* psz = WordItemText(pdl, iItem)) {
            map[reinterpret_cast<uintptr_t>(psz)].push_back(static_cast<int>(q));
        }
    }
    return map;
}

// The key under which the index lists the words where the item test holds with the value: false when
// the value is not one the index keys (an empty value character); *pfNone when no word holds it.
bool ItemKey(const modelRecType* pm, const dataRecType* pdt, int iItem, const char* pszValue,
             uintptr_t* puKey, bool* pfNone) {
    pszValue = TextOf(pszValue);
    *pfNone = false;
    if (iItem < FT_ITEM_AC || (iItem >= FT_ITEM_ACMEMBER && iItem < FT_ITEM_ACMEMBER + 32)) {
        if (!pszValue[0]) return false;
        *puKey = static_cast<unsigned char>(pszValue[0]);
    } else if (iItem == FT_ITEM_TAG) {
        ItemPostings(pm, pdt, iItem);  // the tag keys are made with the postings
        auto it = ixTrain.mapTag.find(TagKey(pm, pszValue));
        if (it == ixTrain.mapTag.end()) {
            *pfNone = true;
            return true;
        }
        *puKey = it->second;
    } else {
        *puKey = reinterpret_cast<uintptr_t>(pszValue);
    }
    return true;
}

// The keys under which ItemPostings lists the word at q for the item (each key once).
template <class Fn>
void ForEachItemKey(const modelRecType* pm, const dlRecType* pdl, int iItem, Fn fn) {
    int te = iItem & 31;
    if (iItem < FT_ITEM_AC) {
        if (pdl->pszTag && static_cast<int>(strnlen(pdl->pszTag, te + 1)) > te)
            fn(static_cast<uintptr_t>(static_cast<unsigned char>(pdl->pszTag[te])));
    } else if (iItem < FT_ITEM_ACMEMBER) {
        if (pdl->rgpszAC && pdl->rgpszAC[te]) fn(reinterpret_cast<uintptr_t>(pdl->rgpszAC[te]));
    } else if (iItem < FT_ITEM_ACMEMBER + 32) {
        const char* pszAC = pdl->rgpszAC ? pdl->rgpszAC[te] : nullptr;
        for (const char* pch = pszAC; pch && *pch; pch++) {
            if (memchr(pszAC, *pch, static_cast<size_t>(pch - pszAC))) continue;
            fn(static_cast<uintptr_t>(static_cast<unsigned char>(*pch)));
        }
    } else if (iItem == FT_ITEM_TAG) {
        if (!pdl->pszTag) return;
        auto it = ixTrain.mapTag.find(TagKey(pm, pdl->pszTag));
        if (it != ixTrain.mapTag.end()) fn(it->second);
    } else if (const char* psz = WordItemText(pdl, iItem)) {
        fn(reinterpret_cast<uintptr_t>(psz));
    }
}

// The positions where the item test can hold with the value: none when no word holds it; false when
// the value is not one the index keys (an empty value character), so the term cannot narrow.
bool ItemPositions(const modelRecType* pm, const dataRecType* pdt, int iItem, const char* pszValue,
                   const std::vector<int>** ppv) {
    static const std::vector<int> vNone;
    pszValue = TextOf(pszValue);
    uintptr_t uKey;
    if (iItem < FT_ITEM_AC || (iItem >= FT_ITEM_ACMEMBER && iItem < FT_ITEM_ACMEMBER + 32)) {
        if (!pszValue[0]) return false;
        uKey = static_cast<unsigned char>(pszValue[0]);
    } else if (iItem == FT_ITEM_TAG) {
        ItemPostings(pm, pdt, iItem);  // the tag keys are made with the postings
        auto it = ixTrain.mapTag.find(TagKey(pm, pszValue));
        if (it == ixTrain.mapTag.end()) {
            *ppv = &vNone;
            return true;
        }
        uKey = it->second;
    } else {
        uKey = reinterpret_cast<uintptr_t>(pszValue);
    }
    const postingMapType& map = ItemPostings(pm, pdt, iItem);
    auto it = map.find(uKey);
    *ppv = it == map.end() ? &vNone : &it->second;
    return true;
}

// Last successful look-ups of a position's class among a category's classes. An entry is trusted only
// after checking it against the current area, so a changed or re-read model cannot mislead it.
struct acCacheRecType {
    const char* pszAmbClass;
    int iTagElem;
    long ilAmbClass;
};
enum { AC_CACHE_SIZE = 4096 };
acCacheRecType rgacCache[AC_CACHE_SIZE];

// The category's class with the interned string S, searched from its second class on (the first is
// the global class); none when the class is not in the model.
const acRecType* LookupClass(const modelRecType* pm, int te, const char* pszS) {
    const teRecType* pte = &pm->rgteTagElem[te];
    if (!pm->rgacAmbClassArea || pte->iAmbClassFirst < 0 || pte->cAmbClass < 2) return nullptr;
    long ilFirst = static_cast<long>(pte->iAmbClassFirst) + 1;
    long ilEnd = static_cast<long>(pte->iAmbClassFirst) + pte->cAmbClass;
    if (ilEnd > pm->cAmbClass) ilEnd = pm->cAmbClass;
    uintptr_t h = (reinterpret_cast<uintptr_t>(pszS) >> 3) * 31u + static_cast<unsigned>(te);
    acCacheRecType* pce = &rgacCache[h % AC_CACHE_SIZE];
    if (pce->pszAmbClass == pszS && pce->iTagElem == te && pce->ilAmbClass >= ilFirst &&
        pce->ilAmbClass < ilEnd && pm->rgacAmbClassArea[pce->ilAmbClass].pszAmbClass == pszS)
        return &pm->rgacAmbClassArea[pce->ilAmbClass];
    for (long il = ilFirst; il < ilEnd; il++)
        if (pm->rgacAmbClassArea[il].pszAmbClass == pszS) {
            pce->pszAmbClass = pszS;
            pce->iTagElem = te;
            pce->ilAmbClass = il;
            return &pm->rgacAmbClassArea[il];
        }
    return nullptr;
}

// The features one call considers, in order: up to two chains of the feature area (modes 0, 2 and 4:
// the class's chain and the global chain; mode 1: only the candidate, the head of the first), then
// the position's training links that belong to the category and to the class or a global class
// (modes 1 and 3). A step counter keeps a damaged chain from looping.
struct featureWalkRecType {
    const modelRecType* pm;
    int iTagElem;
    const acRecType* pac;
    long rgilList[2];
    int fHeadOnly;
    int iList;
    long il;
    long cSteps;
    const pftRecType* pft;
    int fLinks;
};

void StartWalk(featureWalkRecType* pw, int iMode, const modelRecType* pm, int te, const acRecType* pac,
               long ilFirst, long ilGlobal, const dataRecType* pdt, long ilData) {
    pw->pm = pm;
    pw->iTagElem = te;
    pw->pac = pac;
    bool fChains = iMode == FT_PROB_TRAIN || iMode == FT_PROB_TAG || iMode == FT_PROB_SEPARATE;
    pw->rgilList[0] = fChains || iMode == FT_PROB_CANDIDATE ? ilFirst : -1;
    pw->rgilList[1] = fChains ? ilGlobal : -1;
    pw->fHeadOnly = iMode == FT_PROB_CANDIDATE;
    pw->iList = 0;
    pw->il = pw->rgilList[0];
    pw->cSteps = 0;
    pw->fLinks = iMode == FT_PROB_CANDIDATE || iMode == FT_PROB_LINKED;
    pw->pft = pw->fLinks && pdt->rgpftAll ? pdt->rgpftAll[ilData] : nullptr;
}

const fdRecType* NextFeature(featureWalkRecType* pw) {
    const modelRecType* pm = pw->pm;
    while (pw->iList < 2) {
        if (pw->il >= 0 && pw->il < pm->cFeature && pw->cSteps <= pm->cFeature) {
            const fdRecType* pfd = &pm->rgfdFeatureArea[pw->il];
            pw->cSteps++;
            pw->il = pw->fHeadOnly ? -1 : pfd->ilFeatureNext;
            return pfd;
        }
        pw->iList++;
        pw->cSteps = 0;
        if (pw->iList < 2) pw->il = pw->rgilList[pw->iList];
    }
    while (pw->pft) {
        const fdRecType* pfd = pw->pft->pfd;
        pw->pft = pw->pft->pftNext;
        if (!pfd || pfd->iTagElem != pw->iTagElem) continue;
        if (pfd->pacOfFeature == pw->pac || (pfd->pacOfFeature && pfd->pacOfFeature->fGlobalAC)) return pfd;
    }
    return nullptr;
}

// Whether a feature of the mode's list holds: tested in the chain modes, always in the link modes.
inline int ListFeatureHolds(int iMode, const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt,
                            long ilData) {
    switch (iMode) {
        case FT_PROB_TRAIN:
            return FeatureHolds(pm, pfd, pdt, ilData, LEFT_TRUE);
        case FT_PROB_TAG:
            return BeamFeatureHolds(pm, pfd, pdt, ilData);
        case FT_PROB_SEPARATE:
            return FeatureHolds(pm, pfd, pdt, ilData, LEFT_TAGOUT);
        default:
            return 1;
    }
}

// The count of value c among the positions where the feature holds (0 when c is not in its class).
inline long ValueCount(const modelRecType* pm, const fdRecType* pfd, int c) {
    const long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    if (!rgcl) return 0;
    int j = GetTagIndexInAmbClass(pm, c, pfd);
    return j >= 0 && j < pfd->cValue ? rgcl[j] : 0;
}

// The factors a feature multiplies the scores of a class's values with, pow(term / uniform, lambda),
// kept per slot of the feature area: the same feature scores the same class many times (every
// weight of the lambda search walks the same positions). An entry is used only when everything the
// factors are computed from is still the same.
struct factorRecType {
    const fdRecType* pfd;
    double dLambda;
    long clCnt1;
    int n;
    char chIgnore;
    std::string sS;            // the class string scored
    std::string sACFeature;    // the feature's class string
    std::vector<long> vclCnt;  // the feature's value counts
    std::vector<double> vdFactor;
    // The tagging pass in which the factors were last found valid, and for which class string: a
    // pass does not change the model's counts, so within it they are not compared again.
    long iPass = 0;
    const char* pszSChecked = nullptr;
};
std::vector<factorRecType> vfactor;
long iFactorPass = 0;  // the current tagging pass; 0 outside tagging

// The cheap part of the check: the same feature, weight, total and number of values.
inline bool FactorTotalsMatch(const factorRecType& f, const fdRecType* pfd, int n) {
    return f.pfd == pfd && f.dLambda == pfd->dLambda && f.clCnt1 == pfd->rgclCnt[1] && f.n == n;
}

bool FactorsValid(const factorRecType& f, const modelRecType* pm, const fdRecType* pfd, const char* pszS,
                  int n) {
    const long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    size_t cValue = pfd->cValue > 0 ? static_cast<size_t>(pfd->cValue) : 0;
    return FactorTotalsMatch(f, pfd, n) && f.chIgnore == pm->szACIgnore[0] && pfd->pszACFeature && rgcl &&
           f.vclCnt.size() == cValue && memcmp(f.vclCnt.data(), rgcl, cValue * sizeof(long)) == 0 &&
           f.sS == pszS && f.sACFeature == pfd->pszACFeature;
}

// The factor of every value of pszS (n values) for the feature; computed as the scoring loop always
// has, so a kept factor is the very number it would compute again.
const double* FeatureFactors(const modelRecType* pm, const fdRecType* pfd, const char* pszS, int n,
                             double dUnif, double* rgdOwn, bool fTagPass) {
    const long iPass = fTagPass ? iFactorPass : 0;
    factorRecType* pf = nullptr;
    if (pm->rgfdFeatureArea && pfd >= pm->rgfdFeatureArea &&
        pfd < pm->rgfdFeatureArea + pm->clFeatureAreaSize && pfd->pszACFeature &&
        pfd->rgclCntTagElemGivenFeature[1]) {
        size_t iSlot = static_cast<size_t>(pfd - pm->rgfdFeatureArea);
        if (vfactor.size() <= iSlot) vfactor.resize(iSlot + 1);
        pf = &vfactor[iSlot];
        // Within a pass the class string is checked by its pointer; the weight and totals are cheap.
        if (iPass != 0 && pf->iPass == iPass && pf->pszSChecked == pszS && FactorTotalsMatch(*pf, pfd, n))
            return pf->vdFactor.data();
        if (FactorsValid(*pf, pm, pfd, pszS, n)) {
            pf->iPass = iPass;
            pf->pszSChecked = pszS;
            return pf->vdFactor.data();
        }
    }
    double* rgd = rgdOwn;
    if (pf) {
        pf->vdFactor.resize(static_cast<size_t>(n));
        rgd = pf->vdFactor.data();
    }
    double dDenom = pfd->rgclCnt[1] + n * D_CNT_SMOOTH;
    for (int j = 0; j < n; j++) {
        double dTerm = (ValueCount(pm, pfd, static_cast<unsigned char>(pszS[j])) + D_CNT_SMOOTH) / dDenom;
        rgd[j] = pow(dTerm / dUnif, pfd->dLambda);
    }
    if (pf) {
        size_t cValue = pfd->cValue > 0 ? static_cast<size_t>(pfd->cValue) : 0;
        pf->pfd = pfd;
        pf->dLambda = pfd->dLambda;
        pf->clCnt1 = pfd->rgclCnt[1];
        pf->n = n;
        pf->chIgnore = pm->szACIgnore[0];
        pf->sS.assign(pszS);
        pf->sACFeature.assign(pfd->pszACFeature);
        pf->vclCnt.assign(pfd->rgclCntTagElemGivenFeature[1], pfd->rgclCntTagElemGivenFeature[1] + cValue);
        pf->iPass = iPass;
        pf->pszSChecked = pszS;
    }
    return rgd;
}

// Everything one call works with.
struct probCallRecType {
    int iMode;
    const modelRecType* pm;
    int iTagElem;
    const dataRecType* pdt;
    long ilData;
    const acRecType* pac;
    long ilFirst;
    long ilGlobal;
    const char* pszS;
    int n;
    double dUnif;
    double rgdPrior[FT_PROB_TABLE];
    double rgdScore[FT_PROB_TABLE];
};

// Re-walks the feature list once per value, only to write the per-value traces in value order.
void TraceScores(const probCallRecType* pc) {
    const modelRecType* pm = pc->pm;
    featureWalkRecType w;
    if (pm->prun->fDebug5) {
        const teRecType* pte = &pm->rgteTagElem[pc->iTagElem];
        const char* pszGlobal = pte->cAmbClass > 0 && pte->iAmbClassFirst >= 0 && pm->rgacAmbClassArea
                                    ? pm->rgacAmbClassArea[pte->iAmbClassFirst].pszAmbClass
                                    : nullptr;
        fprintf(stderr, "features count %ld\n", pm->cFeature);
        fprintf(stderr, "allocating rgProbs..., len %d\n", pc->n);
        fprintf(stderr, "allocated. SOVG = %s\n", TextOf(pszGlobal));
        fprintf(stderr, "FC start.\n");
        fprintf(stderr, "pchTagElemValue start.\n");
    }
    if (pm->prun->fDebug6 || pm->prun->fDebug7)
        fprintf(stderr, "ilData %ld, fTr %d, AC: %s, ilPacFeatureFirst: %ld\n", pc->ilData, pc->iMode,
                pc->pszS, pc->ilFirst);
    if (pm->prun->fDebugFull) {
        printf("gettagprobs: getting standard (AC-based) features from %ld, fTraining = %d\n", pc->ilFirst,
               pc->iMode);
        if (pc->ilFirst < 0) printf("First feature and it is NULL??????\n");
        StartWalk(&w, pc->iMode, pm, pc->iTagElem, pc->pac, pc->ilFirst, pc->ilGlobal, pc->pdt, pc->ilData);
        for (const fdRecType* pfd; (pfd = NextFeature(&w));) {
            printf("%ld: ", pfd->ilFeature);
            PrintFeature(stdout, pm, pfd);
            printf("\n");
        }
    }
    for (int j = 0; j < pc->n; j++) {
        int c = static_cast<unsigned char>(pc->pszS[j]);
        bool fListTrace = pm->prun->fDebug7 || (pm->prun->fDebug6 && j == 0);
        if (pm->prun->fDebug5) fprintf(stderr, "tag %c(%18.15f): ", c, pc->rgdPrior[j]);
        if (pm->prun->fDebugFull) printf("tag %c(%18.15f): ", c, pc->rgdPrior[j]);
        if (fListTrace)
            fprintf(stderr,
                    "**init %ld, fTr %d, AC: %s, ilFeature (act) %ld, ilFeatureLoop2First (gen.): %ld\n",
                    pc->ilData, pc->iMode, pc->pszS, pc->ilFirst, pc->ilGlobal);
        double dLambdaSum = 0.0;
        StartWalk(&w, pc->iMode, pm, pc->iTagElem, pc->pac, pc->ilFirst, pc->ilGlobal, pc->pdt, pc->ilData);
        for (const fdRecType* pfd; (pfd = NextFeature(&w));) {
            int fHolds = ListFeatureHolds(pc->iMode, pm, pfd, pc->pdt, pc->ilData);
            if (fListTrace) {
                fprintf(stderr, "== act: %ld: ", pfd->ilFeature);
                PrintFeature(stderr, pm, pfd);
                fprintf(stderr, fHolds ? " OK\n" : " no\n");
            }
            if (!fHolds) continue;
            long clN = ValueCount(pm, pfd, c);
            double dTerm = (clN + D_CNT_SMOOTH) / (pfd->rgclCnt[1] + pc->n * D_CNT_SMOOTH) / pc->dUnif;
            double dExp = pow(dTerm, pfd->dLambda);
            dLambdaSum += pfd->dLambda;
            if (pm->prun->fDebug5)
                fprintf(stderr, "<%c(%d)/%ld:%8.4f/%8.4f> ", c, GetTagIndexInAmbClass(pm, c, pfd),
                        pfd->ilFeature, static_cast<double>(clN), static_cast<double>(pfd->rgclCnt[1]));
            if (pm->prun->fDebugFull)
                printf("<%ld:%8.4f/%8.4f> ", pfd->ilFeature, static_cast<double>(clN),
                       static_cast<double>(pfd->rgclCnt[1]));
            if (pm->prun->fDebug2)
                fprintf(stderr, "dProbTerm=%10.6f, dExp=%10.6f, dLambdaSum=%10.6f\n", dTerm, dExp,
                        dLambdaSum);
        }
        if (fListTrace)
            fprintf(stderr,
                    "**eol %ld, fTr %d, AC: %s, ilFeature (act) %ld, ilFeatureLoop2First (gen.): %ld\n",
                    pc->ilData, pc->iMode, pc->pszS, pc->ilFirst, pc->ilGlobal);
        if (pm->prun->fDebug5) fprintf(stderr, "b=%18.15f\n", pc->rgdScore[j]);
        if (pm->prun->fDebugFull) printf("b=%18.15f\n", pc->rgdScore[j]);
    }
}

// Class prior: the class's joint counts, or without a record the category's value counts.
void SetPrior(probCallRecType* pc, const teRecType* pte) {
    int n = pc->n;
    if (pc->pac) {
        long clCnt = pc->pac->clCnt;
        for (int j = 0; j < n; j++)
            pc->rgdPrior[j] =
                clCnt == 0 ? pc->dUnif
                           : (j <= FT_AC_MAX ? static_cast<double>(pc->pac->rgclCntJoint[j]) : 0.0) / clCnt;
    } else {
        long clSum = 0;
        for (int j = 0; j < n; j++) clSum += pte->rgclCntValue[static_cast<unsigned char>(pc->pszS[j])];
        for (int j = 0; j < n; j++)
            pc->rgdPrior[j] =
                clSum == 0
                    ? pc->dUnif
                    : static_cast<double>(pte->rgclCntValue[static_cast<unsigned char>(pc->pszS[j])]) /
                          clSum;
    }
}

// Multiplies the scores by one feature's factors; a score that stops being finite becomes
// D_NOT_FINITE, with a line on the error stream.
inline void ApplyFactors(probCallRecType* pc, const fdRecType* pfd, const double* rgdFactor) {
    for (int j = 0; j < pc->n; j++) {
        double dScore = pc->rgdScore[j] * rgdFactor[j];
        if (!std::isfinite(dScore)) {
            double dDenom = pfd->rgclCnt[1] + pc->n * D_CNT_SMOOTH;
            double dTerm =
                (ValueCount(pc->pm, pfd, static_cast<unsigned char>(pc->pszS[j])) + D_CNT_SMOOTH) / dDenom;
            dScore = D_NOT_FINITE;
            fprintf(stderr, "%s: dProb ==> %10.8f (not fin) (term %10.8f, lambda %10.8f).\n",
                    pc->pm->prun->szPN, dScore, dTerm / pc->dUnif, pfd->dLambda);
        }
        pc->rgdScore[j] = dScore;
    }
}

// Normalises the scores (dSum their sum), smooths them with the class prior and the uniform
// distribution, fills the table when given and stores the most probable value in *piBest.
void PickBest(probCallRecType* pc, double dSum, bool fHeld, double* rgdProbs, int* piBest) {
    int n = pc->n;
    // When the sum overflowed or every score underflowed to 0, the scores are first scaled by the
    // largest (all 0: uniform), so that the normalised scores stay a distribution.
    if (!(dSum > 0.0) || !std::isfinite(dSum)) {
        double dMax = 0.0;
        for (int j = 0; j < n; j++)
            if (pc->rgdScore[j] > dMax) dMax = pc->rgdScore[j];
        dSum = 0.0;
        for (int j = 0; j < n; j++) {
            pc->rgdScore[j] = dMax > 0.0 ? pc->rgdScore[j] / dMax : 1.0;
            dSum += pc->rgdScore[j];
        }
    }

    // Smoothing with the class prior and the uniform distribution.
    double dWRaw = pc->pm->dRawExpWeight;
    double dWPrior = D_PRIOR_SHARE * (1 - dWRaw);
    if (dWPrior < 0) dWPrior = D_WEIGHT_MIN;
    double dWUnif = (1 - dWRaw) - dWPrior;
    if (dWUnif < 0) dWUnif = D_WEIGHT_MIN;
    double dBest = 0.0;
    for (int j = 0; j < n; j++) {
        int c = static_cast<unsigned char>(pc->pszS[j]);
        double dRaw = pc->rgdScore[j] / dSum;
        double dP = dWUnif * pc->dUnif + dWPrior * pc->rgdPrior[j] + dWRaw * dRaw;
        if (pc->pm->prun->fDebug2 && fHeld) {
            fprintf(stderr, "base prob <%c> = %10.6f\n", c, dRaw);
            fprintf(stderr, "adding smoothing: l = %10.6f\n", dWRaw);
            fprintf(stderr, "adding smoothing: uni prob = %10.6f\n", pc->dUnif);
            fprintf(stderr, "after smoothing: prob = %10.6f\n", dP);
        }
        if (pc->pm->prun->fDebugFull) {
            printf("smoothing[cat %d/%c]: unif %8.5f, unig %8.5f, raw(norm.) %8.5f\n", pc->iTagElem, c,
                   pc->dUnif, pc->rgdPrior[j], dRaw);
            printf("res: %8.5f; w/unif %8.5f, w/unig %8.5f, w/raw %8.5f\n", dP, dWUnif * pc->dUnif,
                   dWPrior * pc->rgdPrior[j], dWRaw * dRaw);
        }
        if (rgdProbs) rgdProbs[c] = dP;
        if (dP > dBest) {
            dBest = dP;
            *piBest = c;
        }
    }
    if (pc->pm->prun->fDebug4 || pc->pm->prun->fDebug5 || pc->pm->prun->fDebug6 ||
        pc->pm->prun->fDebugFull) {
        const char* pszTag = pc->pdt->rgdl[pc->ilData].pszTag;
        char chTrue =
            pszTag && static_cast<int>(strlen(pszTag)) > pc->iTagElem ? pszTag[pc->iTagElem] : '?';
        static const char szBest[] = "best tag: tagelem/AC %d/%s, best = %c(true %c), prob = %18.15f\n";
        if (pc->pm->prun->fDebug4 || pc->pm->prun->fDebug5 || pc->pm->prun->fDebug6)
            fprintf(stderr, szBest, pc->iTagElem, pc->pszS, *piBest, chTrue, dBest);
        if (pc->pm->prun->fDebugFull) printf(szBest, pc->iTagElem, pc->pszS, *piBest, chTrue, dBest);
    }
}

}  // namespace

int FeatureCmpTag(const modelRecType* pm, const dataRecType* pdt, long ilData, int iItem,
                  const char* pszValue, const char* pszTag) {
    if (!HasWord(pdt, ilData)) return 0;
    return ItemHolds(pm, pdt->rgpszDataLine[ilData], &pdt->rgdl[ilData], iItem, pszValue, pszTag);
}

int Feature(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData,
            int fTagOut) {
    return FeatureHolds(pm, pfd, pdt, ilData, fTagOut ? LEFT_TAGOUT : LEFT_BEAM);
}

int FeatureCmpTrain(const modelRecType* pm, const char* pszDataLine, const dlRecType* pdl, int iItem,
                    const char* pszValue) {
    return ItemHolds(pm, pszDataLine, pdl, iItem, pszValue, pdl->pszTag);
}

int FeatureTrain(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData) {
    return FeatureHolds(pm, pfd, pdt, ilData, LEFT_TRUE);
}

void ResetTagHoldMemo() {
    ResetBeamIndex();
    iFactorPass++;
}

void ResetTrainIndex() {
    ixTrain.pdt = nullptr;
    ixTrain.rgdl = nullptr;
    ixTrain.rgpszDataLine = nullptr;
    ixTrain.clLines = ixTrain.clData = -1;
    ixTrain.cTagElem = -1;
    ixTrain.mapItem.clear();
    ixTrain.mapTag.clear();
    ForgetClassIndex();
}

namespace {

// Makes the index that of the table (an index of another table or of changed areas is dropped).
void BindTrainIndex(const modelRecType* pm, const dataRecType* pdt) {
    if (ixTrain.pdt != pdt || ixTrain.rgdl != pdt->rgdl || ixTrain.rgpszDataLine != pdt->rgpszDataLine ||
        ixTrain.clLines != pdt->clLines || ixTrain.clData != pdt->clData ||
        ixTrain.cTagElem != pm->cTagElem) {
        ResetTrainIndex();
        ixTrain.pdt = pdt;
        ixTrain.rgdl = pdt->rgdl;
        ixTrain.rgpszDataLine = pdt->rgpszDataLine;
        ixTrain.clLines = pdt->clLines;
        ixTrain.clData = pdt->clData;
        ixTrain.cTagElem = pm->cTagElem;
    }
}

}  // namespace

int FeatureTrainCandidates(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt,
                           std::vector<long>* pvil, long clMax) {
    pvil->clear();
    if (!pdt->rgdl || !pdt->rgpszDataLine || pdt->clLines > INT_MAX) return 0;
    BindTrainIndex(pm, pdt);
    // The term whose holding positions, shifted back to the feature's position, are fewest. A plain
    // term reads one position; a search term may reach any of the FT_SEARCH_DIST words beside.
    int cCtx = pfd->cCtxTerm < 0 ? 0 : (pfd->cCtxTerm > FT_CTX_MAX ? FT_CTX_MAX : pfd->cCtxTerm);
    const std::vector<int>* pvBest = nullptr;
    const ctxTermRecType* pctxBest = nullptr;
    long clBest = 0;
    for (int i = 0; i < cCtx; i++) {
        const ctxTermRecType* pctx = &pfd->rgctx[i];
        if (pctx->iPos == FT_POS_OFF || !IndexedItem(pm, pctx->iItem)) continue;
        const std::vector<int>* pv = nullptr;
        if (!ItemPositions(pm, pdt, pctx->iItem, pctx->pszItemValue, &pv)) continue;
        bool fSearch = pctx->iPos == FT_POS_SEARCH_LEFT || pctx->iPos == FT_POS_SEARCH_RIGHT;
        long cl = static_cast<long>(pv->size()) * (fSearch ? FT_SEARCH_DIST : 1);
        if (!pvBest || cl < clBest) {
            pvBest = pv;
            pctxBest = pctx;
            clBest = cl;
        }
    }
    if (!pvBest || clBest >= pdt->clData || (clMax >= 0 && clBest > clMax)) return 0;
    if (pctxBest->iPos == FT_POS_SEARCH_LEFT || pctxBest->iPos == FT_POS_SEARCH_RIGHT) {
        // The positions q - iStep * d for every distance d. Each q gives a run of FT_SEARCH_DIST
        // consecutive positions; the runs start ever higher, so a run adds what lies beyond the last
        // position taken and the list stays ascending.
        long iStep = pctxBest->iPos == FT_POS_SEARCH_LEFT ? -1 : 1;
        pvil->reserve(pvBest->size() * 2);
        long ilLast = -1;
        for (long q : *pvBest) {
            long ilLow = iStep < 0 ? q + 1 : q - FT_SEARCH_DIST;
            if (ilLow >= pdt->clData) break;
            long ilHigh = ilLow + FT_SEARCH_DIST - 1;
            if (ilHigh >= pdt->clData) ilHigh = pdt->clData - 1;
            for (long il = ilLow > ilLast ? ilLow : ilLast + 1; il <= ilHigh; il++)
                if (il >= 0) pvil->push_back(il);
            if (ilHigh > ilLast) ilLast = ilHigh;
        }
    } else {
        pvil->reserve(pvBest->size());
        for (long q : *pvBest) {
            long il = q - pctxBest->iPos;
            if (il >= 0 && il < pdt->clData) pvil->push_back(il);
        }
    }
    return 1;
}

namespace {

// The positions of one class (ascending) and, for every plain term kind (offset, item) a feature of
// the class has asked for, the class positions listed under the keys the word at that offset holds.
// Positions are held as int: a class index is made only for tables of at most INT_MAX positions.
// A list holds ordinals of the class's positions (indexes into its vil), ascending, as the
// differences from the ordinal before in base-128 bytes (7 bits a byte, the high bit set on all but
// a number's last byte), so the frequent keys of a large class cost about a byte a position. Every
// N_POSTING_SKIP-th entry of a list also has a skip record, so that a look-up of one ordinal in a
// long list decodes at most that many entries. The lists of one kind lie one after another in a
// single array, key by key (keys ascending).
constexpr unsigned N_POSTING_SKIP = 32;
struct postingSkipRecType {
    int iOrd;          // the ordinal of the entry
    unsigned ibAfter;  // where the entry after it starts, from the start of the list
};
struct classPostingsRecType {
    std::vector<uintptr_t> vuKey;
    std::vector<size_t> vibFirst;     // per key the start of its list in vb, and the end of the last
    std::vector<unsigned> vcEntry;    // per key the entries of its list
    std::vector<size_t> viSkipFirst;  // per key the start of its skip records in vSkip, and the end
    std::vector<postingSkipRecType> vSkip;
    std::vector<unsigned char> vb;

    // The number of uKey's list; false when the key has none.
    bool Find(uintptr_t uKey, size_t* pk) const {
        auto it = std::lower_bound(vuKey.begin(), vuKey.end(), uKey);
        if (it == vuKey.end() || *it != uKey) return false;
        *pk = static_cast<size_t>(it - vuKey.begin());
        return true;
    }
    size_t Bytes() const {
        return vuKey.size() * (sizeof(uintptr_t) + sizeof(unsigned) + 2 * sizeof(size_t)) +
               vSkip.size() * sizeof(postingSkipRecType) + vb.size();
    }
};

// Reads one base-128 number at *ppb and moves past it.
inline unsigned ReadPostingDelta(const unsigned char** ppb) {
    const unsigned char* pb = *ppb;
    unsigned u = *pb & 0x7f;
    for (int iShift = 7; *pb++ & 0x80; iShift += 7) u |= static_cast<unsigned>(*pb & 0x7f) << iShift;
    *ppb = pb;
    return u;
}

// Appends u to *pvb as a base-128 number.
inline void WritePostingDelta(unsigned u, std::vector<unsigned char>* pvb) {
    while (u >= 0x80) {
        pvb->push_back(static_cast<unsigned char>(u | 0x80));
        u >>= 7;
    }
    pvb->push_back(static_cast<unsigned char>(u));
}

// Reads one list of a kind forward: the entry at hand is iOrd, until fEnd.
struct postingCursorRecType {
    const unsigned char* pbList = nullptr;  // the start of the list
    const unsigned char* pb = nullptr;      // the entry after the one at hand
    const unsigned char* pbEnd = nullptr;
    const postingSkipRecType* pskFrom = nullptr;  // the skip records not yet passed
    const postingSkipRecType* pskEnd = nullptr;
    size_t cEntry = 0;
    int iOrd = 0;
    bool fEnd = true;

    void Open(const classPostingsRecType& postings, size_t k) {
        pbList = pb = postings.vb.data() + postings.vibFirst[k];
        pbEnd = postings.vb.data() + postings.vibFirst[k + 1];
        pskFrom = postings.vSkip.data() + postings.viSkipFirst[k];
        pskEnd = postings.vSkip.data() + postings.viSkipFirst[k + 1];
        cEntry = postings.vcEntry[k];
        iOrd = 0;
        fEnd = false;
        Next();
    }
    void Next() {
        if (pb == pbEnd) {
            fEnd = true;
            return;
        }
        iOrd += static_cast<int>(ReadPostingDelta(&pb));
    }
    // Moves to the first entry not below iTarget (the end when there is none).
    void Seek(int iTarget) {
        if (fEnd || iOrd >= iTarget) return;
        // The last skip record at or below the target, when it lies ahead of the entry at hand.
        const postingSkipRecType* psk = std::upper_bound(
            pskFrom, pskEnd, iTarget, [](int i, const postingSkipRecType& sk) { return i < sk.iOrd; });
        if (psk != pskFrom) {
            const postingSkipRecType& sk = psk[-1];
            if (sk.iOrd > iOrd) {
                iOrd = sk.iOrd;
                pb = pbList + sk.ibAfter;
            }
            pskFrom = psk;
        }
        while (!fEnd && iOrd < iTarget) Next();
    }
};

struct classIndexRecType {
    const dataRecType* pdt = nullptr;
    const void* pClass = nullptr;
    long ilHead = -1;
    const long* rgilNext = nullptr;
    long clData = -1;
    std::vector<int> vil;
    // (offset, item, search condition item, search condition value) -> key -> class positions
    std::map<std::tuple<int, int, int, const char*>, classPostingsRecType> mapKind;
    // (direction, search condition item, search condition value) -> per class position (in the order
    // of vil) the distance to the word the search finds, 0 for none: shared by the search terms of
    // every item.
    std::map<std::tuple<int, int, const char*>, std::vector<unsigned char>> mapTarget;
    size_t cbHeld = 0;  // about the memory the lists above hold
};

// Pool records and candidates of one class come one after another, so by default one class index is
// held at a time. A category pass scans its classes again at every threshold: while it runs, the
// indexes of the classes it has visited are kept, up to CB_CLASS_INDEX_KEEP bytes; a class whose
// index would pass that limit has it made afresh at each visit.
constexpr size_t CB_CLASS_INDEX_KEEP = size_t(128) << 20;
struct classIndexStoreRecType {
    bool fKeep = false;
    size_t cbKept = 0;  // held by the kept indexes other than the current one
    std::unordered_map<const void*, classIndexRecType> mapKept;
    classIndexRecType ixCurrent;
};
classIndexStoreRecType ixStore;
classIndexRecType& ixClass = ixStore.ixCurrent;

// The size of a list element, for the limit.
constexpr size_t CB_POSTING = sizeof(int);

// Files the (key, ordinal) pairs into the lists of *pPostings: keys ascending, each key's ordinals
// in the order the pairs list them (what a stable sort by key gives), which must ascend. The keys are
// counted in an open-addressing table, one probe per pair, and only the distinct keys are sorted: a kind
// lists up to one pair per class position and item value, but far fewer distinct keys.
void GroupPostings(const std::vector<std::pair<uintptr_t, int>>& vPair, classPostingsRecType* pPostings) {
    static std::vector<uintptr_t> vSlotKey;
    static std::vector<unsigned> vSlotId;  // the key's number + 1; 0 = free slot
    static std::vector<unsigned> vIdOfPair, vCount, vOrder;
    static std::vector<uintptr_t> vKeyOfId;
    const size_t cPair = vPair.size();
    vKeyOfId.clear();
    vCount.clear();
    vIdOfPair.resize(cPair);
    size_t cSlot = 1024;
    vSlotKey.assign(cSlot, 0);
    vSlotId.assign(cSlot, 0);
    auto fProbe = [&](uintptr_t uKey) {
        size_t i =
            static_cast<size_t>((static_cast<uint64_t>(uKey) * 0x9E3779B97F4A7C15ull) >> 32) & (cSlot - 1);
        while (vSlotId[i] && vSlotKey[i] != uKey) i = (i + 1) & (cSlot - 1);
        return i;
    };
    for (size_t k = 0; k < cPair; k++) {
        uintptr_t uKey = vPair[k].first;
        size_t i = fProbe(uKey);
        if (!vSlotId[i]) {
            if ((vKeyOfId.size() + 1) * 2 > cSlot) {  // keep the table at most half full
                cSlot *= 2;
                vSlotKey.assign(cSlot, 0);
                vSlotId.assign(cSlot, 0);
                for (size_t id = 0; id < vKeyOfId.size(); id++) {
                    size_t j = fProbe(vKeyOfId[id]);
                    vSlotKey[j] = vKeyOfId[id];
                    vSlotId[j] = static_cast<unsigned>(id + 1);
                }
                i = fProbe(uKey);
            }
            vKeyOfId.push_back(uKey);
            vCount.push_back(0);
            vSlotKey[i] = uKey;
            vSlotId[i] = static_cast<unsigned>(vKeyOfId.size());
        }
        unsigned id = vSlotId[i] - 1;
        vIdOfPair[k] = id;
        vCount[id]++;
    }
    const size_t cKey = vKeyOfId.size();
    vOrder.resize(cKey);
    for (size_t id = 0; id < cKey; id++) vOrder[id] = static_cast<unsigned>(id);
    std::sort(vOrder.begin(), vOrder.end(),
              [](unsigned a, unsigned b) { return vKeyOfId[a] < vKeyOfId[b]; });
    // The ordinals key by key, in the order listed within a key, then each key's list encoded.
    static std::vector<int> viOrd;
    pPostings->vuKey.resize(cKey);
    pPostings->vcEntry.resize(cKey);
    std::vector<unsigned> viStart(cKey + 1);
    unsigned iStart = 0;
    for (size_t r = 0; r < cKey; r++) {
        unsigned id = vOrder[r];
        pPostings->vuKey[r] = vKeyOfId[id];
        pPostings->vcEntry[r] = vCount[id];
        viStart[r] = iStart;
        unsigned c = vCount[id];
        vCount[id] = iStart;  // from here on: where the key's next ordinal goes
        iStart += c;
    }
    viStart[cKey] = static_cast<unsigned>(cPair);
    viOrd.resize(cPair);
    for (size_t k = 0; k < cPair; k++) viOrd[vCount[vIdOfPair[k]]++] = vPair[k].second;
    pPostings->vibFirst.resize(cKey + 1);
    pPostings->viSkipFirst.resize(cKey + 1);
    pPostings->vb.clear();
    pPostings->vSkip.clear();
    for (size_t r = 0; r < cKey; r++) {
        size_t ibList = pPostings->vb.size();
        pPostings->vibFirst[r] = ibList;
        pPostings->viSkipFirst[r] = pPostings->vSkip.size();
        int iPrev = 0;
        for (unsigned j = viStart[r]; j < viStart[r + 1]; j++) {
            WritePostingDelta(static_cast<unsigned>(viOrd[j] - iPrev), &pPostings->vb);
            iPrev = viOrd[j];
            if ((j - viStart[r]) % N_POSTING_SKIP == 0 && j > viStart[r])
                pPostings->vSkip.push_back({iPrev, static_cast<unsigned>(pPostings->vb.size() - ibList)});
        }
    }
    pPostings->vibFirst[cKey] = pPostings->vb.size();
    pPostings->viSkipFirst[cKey] = pPostings->vSkip.size();
    pPostings->vb.shrink_to_fit();
    pPostings->vSkip.shrink_to_fit();
    if (vIdOfPair.capacity() > (size_t(1) << 20)) {
        std::vector<int>().swap(viOrd);
        std::vector<unsigned>().swap(vIdOfPair);
        std::vector<uintptr_t>().swap(vSlotKey);
        std::vector<unsigned>().swap(vSlotId);
    }
}

// The word a term reads for the word at il, as TermHolds finds it with true tags: the word at the
// offset, or the nearest within the search distance that meets the search condition; -1 when none.
long TermTarget(const modelRecType* pm, const ctxTermRecType* pctx, const dataRecType* pdt, long il) {
    if (pctx->iPos == FT_POS_SEARCH_LEFT || pctx->iPos == FT_POS_SEARCH_RIGHT) {
        int iStep = pctx->iPos == FT_POS_SEARCH_LEFT ? -1 : 1;
        for (int d = 1; d <= FT_SEARCH_DIST; d++) {
            long q = il + iStep * d;
            if (!HasWord(pdt, q)) return -1;
            if (HoldsAt(pm, pdt, il, q, pctx->iCondItem, pctx->pszCondValue, LEFT_TRUE)) return q;
        }
        return -1;
    }
    long q = il + pctx->iPos;
    return HasWord(pdt, q) ? q : -1;
}

// The distance from each of the ascending positions vil to the word a search term reads there
// (TermTarget at each), 0 for none. When the index keys the search condition, the words that meet it
// are taken from the table's list of the condition's key, walked beside the positions; otherwise each
// position is searched.
static_assert(FT_SEARCH_DIST < 256, "a search distance is held in a byte");
void SearchTargets(const modelRecType* pm, const ctxTermRecType* pctx, const dataRecType* pdt,
                   const std::vector<int>& vil, std::vector<unsigned char>* pvDist) {
    pvDist->assign(vil.size(), 0);
    auto fSet = [pvDist, &vil](size_t k, long q) {
        (*pvDist)[k] = static_cast<unsigned char>(q < vil[k] ? vil[k] - q : q - vil[k]);
    };
    const std::vector<int>* pvCond = nullptr;
    if (!IndexedItem(pm, pctx->iCondItem) ||
        !ItemPositions(pm, pdt, pctx->iCondItem, pctx->pszCondValue, &pvCond)) {
        for (size_t k = 0; k < vil.size(); k++) {
            long q = TermTarget(pm, pctx, pdt, vil[k]);
            if (q >= 0) fSet(k, q);
        }
        return;
    }
    // The search stops at the first position without a word, so the word found must have words at
    // every position between it and the position searched from.
    auto fWordsBetween = [pdt](long ilLow, long ilHigh) {
        for (long q = ilLow + 1; q < ilHigh; q++)
            if (!HasWord(pdt, q)) return false;
        return true;
    };
    const std::vector<int>& vCond = *pvCond;
    size_t j = 0;
    if (pctx->iPos == FT_POS_SEARCH_LEFT) {
        // The nearest listed word below il: the last of those below it.
        for (size_t k = 0; k < vil.size(); k++) {
            long il = vil[k];
            while (j < vCond.size() && vCond[j] < il) j++;
            if (j == 0) continue;
            long q = vCond[j - 1];
            if (q >= il - FT_SEARCH_DIST && fWordsBetween(q, il)) fSet(k, q);
        }
    } else {
        // The nearest listed word above il: the first of those above it.
        for (size_t k = 0; k < vil.size(); k++) {
            long il = vil[k];
            while (j < vCond.size() && vCond[j] <= il) j++;
            if (j == vCond.size()) break;
            long q = vCond[j];
            if (q <= il + FT_SEARCH_DIST && fWordsBetween(il, q)) fSet(k, q);
        }
    }
}

const classPostingsRecType& ClassKindPostings(const modelRecType* pm, const dataRecType* pdt,
                                              const ctxTermRecType* pctx) {
    bool fSearch = pctx->iPos == FT_POS_SEARCH_LEFT || pctx->iPos == FT_POS_SEARCH_RIGHT;
    auto key = std::make_tuple(pctx->iPos, pctx->iItem, fSearch ? pctx->iCondItem : -1,
                               fSearch ? TextOf(pctx->pszCondValue) : nullptr);
    auto it = ixClass.mapKind.find(key);
    if (it != ixClass.mapKind.end()) return it->second;
    if (pctx->iItem == FT_ITEM_TAG) ItemPostings(pm, pdt, pctx->iItem);  // the tag keys
    // (key, ordinal) in the order they are listed; sorted by key, keeping that order within a key.
    static std::vector<std::pair<uintptr_t, int>> vPair;
    vPair.clear();
    auto fPost = [&](size_t k) {
        int iOrd = static_cast<int>(k);
        return [iOrd](uintptr_t uKey) { vPair.emplace_back(uKey, iOrd); };
    };
    if (!fSearch) {
        for (size_t k = 0; k < ixClass.vil.size(); k++) {
            long q = TermTarget(pm, pctx, pdt, ixClass.vil[k]);
            if (q >= 0) ForEachItemKey(pm, &pdt->rgdl[q], pctx->iItem, fPost(k));
        }
    } else {
        auto keyTarget = std::make_tuple(pctx->iPos, pctx->iCondItem, TextOf(pctx->pszCondValue));
        auto itTarget = ixClass.mapTarget.find(keyTarget);
        if (itTarget == ixClass.mapTarget.end()) {
            std::vector<unsigned char> vDist;
            SearchTargets(pm, pctx, pdt, ixClass.vil, &vDist);
            ixClass.cbHeld += vDist.size();
            itTarget = ixClass.mapTarget.emplace(keyTarget, std::move(vDist)).first;
        }
        const std::vector<unsigned char>& vDist = itTarget->second;
        const long iStep = pctx->iPos == FT_POS_SEARCH_LEFT ? -1 : 1;
        for (size_t k = 0; k < ixClass.vil.size(); k++)
            if (vDist[k])
                ForEachItemKey(pm, &pdt->rgdl[ixClass.vil[k] + iStep * vDist[k]], pctx->iItem, fPost(k));
    }
    classPostingsRecType& postings = ixClass.mapKind[key];
    GroupPostings(vPair, &postings);
    if (vPair.capacity() > (size_t(1) << 20)) std::vector<std::pair<uintptr_t, int>>().swap(vPair);
    ixClass.cbHeld += postings.Bytes();
    return postings;
}

// Makes ixClass the index of the class (pClass, the chain from ilHead through rgilNext) of the table:
// the current one when it is that class's, a kept one, or a new one with the class's positions and
// no lists yet.
void SelectClassIndex(const dataRecType* pdt, const void* pClass, long ilHead, const long* rgilNext) {
    auto fOf = [&](const classIndexRecType& ix) {
        return ix.pdt == pdt && ix.pClass == pClass && ix.ilHead == ilHead && ix.rgilNext == rgilNext &&
               ix.clData == pdt->clData;
    };
    if (fOf(ixClass)) return;
    if (ixStore.fKeep && ixClass.pClass) {
        // The current index is kept while the kept ones stay within the limit.
        if (ixStore.cbKept + ixClass.cbHeld <= CB_CLASS_INDEX_KEEP) {
            ixStore.cbKept += ixClass.cbHeld;
            ixStore.mapKept[ixClass.pClass] = std::move(ixClass);
        }
        auto it = ixStore.mapKept.find(pClass);
        if (it != ixStore.mapKept.end()) {
            classIndexRecType ix = std::move(it->second);
            ixStore.mapKept.erase(it);
            ixStore.cbKept -= ix.cbHeld;
            if (fOf(ix)) {
                ixClass = std::move(ix);
                return;
            }
        }
    }
    ixClass = classIndexRecType();
    ixClass.pdt = pdt;
    ixClass.pClass = pClass;
    ixClass.ilHead = ilHead;
    ixClass.rgilNext = rgilNext;
    ixClass.clData = pdt->clData;
    for (long il = ilHead, c = 0; il >= 0 && il < pdt->clData && c < pdt->clData; il = rgilNext[il], c++)
        ixClass.vil.push_back(static_cast<int>(il));
    std::reverse(ixClass.vil.begin(), ixClass.vil.end());
    ixClass.cbHeld = ixClass.vil.size() * CB_POSTING;
}

}  // namespace

void ForgetClassIndex() {
    ixStore.mapKept.clear();
    ixStore.cbKept = 0;
    ixClass = classIndexRecType();
}

void KeepClassIndexes(bool fKeep) {
    ForgetClassIndex();
    ixStore.fKeep = fKeep;
}

int FeatureTrainCandidatesInClass(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt,
                                  const void* pClass, long ilHead, const long* rgilNext,
                                  std::vector<long>* pvil) {
    pvil->clear();
    if (!pdt->rgdl || !pdt->rgpszDataLine || !rgilNext || pdt->clData > INT_MAX) return 0;
    // The tag keys belong to the table's index (binding another table drops the class index too).
    BindTrainIndex(pm, pdt);
    SelectClassIndex(pdt, pClass, ilHead, rgilNext);
    int cCtx = CtxTermCount(pfd);
    // Every indexed term lists the class positions where it can hold; the feature holds only where
    // all of them can, so the offered positions are the meet of the lists, smallest list first.
    struct listRecType {
        const classPostingsRecType* pPostings;  // none: the key has no list
        size_t k;
        size_t Size() const { return pPostings ? pPostings->vcEntry[k] : 0; }
    };
    listRecType rglist[FT_CTX_MAX];
    int cList = 0;
    for (int i = 0; i < cCtx; i++) {
        const ctxTermRecType* pctx = &pfd->rgctx[i];
        if (pctx->iPos == FT_POS_OFF || !IndexedItem(pm, pctx->iItem)) continue;
        uintptr_t uKey = 0;
        bool fNone = false;
        if (!ItemKey(pm, pdt, pctx->iItem, pctx->pszItemValue, &uKey, &fNone)) continue;
        listRecType list{nullptr, 0};
        if (!fNone) {
            const classPostingsRecType& postings = ClassKindPostings(pm, pdt, pctx);
            if (postings.Find(uKey, &list.k)) list.pPostings = &postings;
        }
        rglist[cList++] = list;
    }
    if (cList == 0) return 0;
    for (int k = 1; k < cList; k++)  // at most a few lists: sorted by insertion
        for (int j = k; j > 0 && rglist[j].Size() < rglist[j - 1].Size(); j--)
            std::swap(rglist[j], rglist[j - 1]);
    // The ordinals of the smallest list, then those every other list holds too.
    if (rglist[0].Size() == 0) return 1;
    postingCursorRecType cur;
    cur.Open(*rglist[0].pPostings, rglist[0].k);
    pvil->reserve(cur.cEntry);
    for (; !cur.fEnd; cur.Next()) pvil->push_back(cur.iOrd);
    for (int k = 1; k < cList && !pvil->empty(); k++) {
        const listRecType& list = rglist[k];
        if (list.Size() == 0) {
            pvil->clear();
            break;
        }
        // Both lists ascend: each kept ordinal is sought from where the previous one was found.
        cur.Open(*list.pPostings, list.k);
        size_t cKept = 0;
        for (long iOrd : *pvil) {
            cur.Seek(static_cast<int>(iOrd));
            if (cur.fEnd) break;
            if (cur.iOrd == iOrd) (*pvil)[cKept++] = iOrd;
        }
        pvil->resize(cKept);
    }
    for (long& il : *pvil) il = ixClass.vil[static_cast<size_t>(il)];
    return 1;
}

bool AnyProbTrace(const modelRecType* pm) {
    const runRecType* prun = pm->prun;
    return prun->fDebug2 || prun->fDebug4 || prun->fDebug5 || prun->fDebug6 || prun->fDebug7 ||
           prun->fDebug10 || prun->fDebugFull;
}

namespace {

// Clears a table before it is filled with the values of the class pszS (cch values): all of it, or
// for a kept table whose set is known only the entries of the values it was last filled with.
void ClearTable(double* rgdProbs, probTableRecType* ptable, const char* pszS, size_t cch) {
    if (ptable && ptable->fKnown) {
        for (const char* pch = ptable->szSet; *pch; pch++) rgdProbs[static_cast<unsigned char>(*pch)] = 0.0;
    } else {
        memset(rgdProbs, 0, FT_PROB_TABLE * sizeof(double));
    }
    if (ptable) {
        ptable->fKnown = true;
        memcpy(ptable->szSet, pszS, cch + 1);
    }
}

int ScoreValues(int iMode, const acRecType* pacCand, double* rgdProbs, probTableRecType* ptable,
                int* piBest, const modelRecType* pm, int iTagElem, const dataRecType* pdt, long ilData) {
    *piBest = 0;
    if (iMode < FT_PROB_TRAIN || iMode > FT_PROB_SEPARATE || !pm->rgteTagElem || iTagElem < 0 ||
        iTagElem >= pm->cTagElem || !HasWord(pdt, ilData) || (iMode == FT_PROB_CANDIDATE && !pacCand)) {
        fprintf(stderr, "%s: GetTagProbs: no such mode, category or data line (mode %d, te %d, line %ld)\n",
                pm->prun->szPN, iMode, iTagElem, ilData);
        return FT_PROB_ERR_ARGS;
    }
    const dlRecType* pdl = &pdt->rgdl[ilData];
    const teRecType* pte = &pm->rgteTagElem[iTagElem];

    // The class string S and its record.
    probCallRecType pc;
    pc.iMode = iMode;
    pc.pm = pm;
    pc.iTagElem = iTagElem;
    pc.pdt = pdt;
    pc.ilData = ilData;
    bool fCandGlobal = iMode == FT_PROB_CANDIDATE && pacCand->fGlobalAC;
    if (iMode == FT_PROB_CANDIDATE && !fCandGlobal) {
        pc.pszS = pacCand->pszAmbClass;
        pc.pac = pacCand;
    } else {
        pc.pszS = pdl->rgpszAC ? pdl->rgpszAC[iTagElem] : nullptr;
        if (pc.pszS && pc.pszS[0] && !pc.pszS[1]) {
            *piBest = static_cast<unsigned char>(pc.pszS[0]);
            return FT_PROB_ONE_VALUE;
        }
        pc.pac = pc.pszS ? LookupClass(pm, iTagElem, pc.pszS) : nullptr;
    }
    if (!pc.pszS) {
        fprintf(stderr, "%s: GetTagProbs: no class of category %d at data line %ld\n", pm->prun->szPN,
                iTagElem, ilData);
        return FT_PROB_ERR_NO_AC;
    }
    size_t cch = strlen(pc.pszS);
    if (cch >= FT_PROB_TABLE) {
        fprintf(stderr, "%s: GetTagProbs: class of category %d at data line %ld has %zu values: %s\n",
                pm->prun->szPN, iTagElem, ilData, cch, pc.pszS);
        return FT_PROB_ERR_AC_LONG;
    }
    pc.n = static_cast<int>(cch);
    if (rgdProbs) ClearTable(rgdProbs, ptable, pc.pszS, cch);
    if (pc.n == 0) return FT_PROB_NONE_HELD;  // an empty class has no value to choose

    // The first feature (a global candidate counts even where the position's class has no record)
    // and the global class's chain.
    pc.ilFirst = fCandGlobal ? pacCand->ilFeatureFirst : (pc.pac ? pc.pac->ilFeatureFirst : -1);
    pc.ilGlobal = pte->cAmbClass > 0 && pte->iAmbClassFirst >= 0 && pte->iAmbClassFirst < pm->cAmbClass &&
                          pm->rgacAmbClassArea
                      ? pm->rgacAmbClassArea[pte->iAmbClassFirst].ilFeatureFirst
                      : -1;
    int n = pc.n;
    pc.dUnif = 1.0 / n;
    const char* pszS = pc.pszS;

    SetPrior(&pc, pte);

    // Scores. Whether a feature holds does not depend on the value: it is tested once per call.
    if (pm->prun->fDebug10 && ilData <= 99)
        fprintf(stderr, "data %ld: %s/%s\n", ilData, TextOf(pdl->pszTag), TextOf(pdl->pszForm));
    for (int j = 0; j < n; j++) pc.rgdScore[j] = 1.0;
    bool fHeld = false;
    auto fApply = [&](const fdRecType* pfd) {
        fHeld = true;
        if (pm->prun->fDebug10 && ilData <= 99 && (iMode == FT_PROB_TAG || iMode == FT_PROB_SEPARATE)) {
            fprintf(stderr, "F ok at iBeam (prev) %d: ", pdt->iBeamPrev);
            PrintFeature(stderr, pm, pfd);
            fprintf(stderr, "\n");
        }
        double rgdOwn[FT_PROB_TABLE];
        const double* rgdFactor = FeatureFactors(pm, pfd, pszS, n, pc.dUnif, rgdOwn, iMode == FT_PROB_TAG);
        ApplyFactors(&pc, pfd, rgdFactor);
    };
    if (iMode == FT_PROB_TAG) {
        // The class chain, then the global chain, each through its index.
        static thread_local std::vector<const fdRecType*> vpfd;
        vpfd.clear();
        ChainHeld(pm, pc.ilFirst, pdt, ilData, &vpfd);
        ChainHeld(pm, pc.ilGlobal, pdt, ilData, &vpfd);
        for (const fdRecType* pfd : vpfd) fApply(pfd);
    } else {
        featureWalkRecType w;
        StartWalk(&w, iMode, pm, iTagElem, pc.pac, pc.ilFirst, pc.ilGlobal, pdt, ilData);
        for (const fdRecType* pfd; (pfd = NextFeature(&w));)
            if (ListFeatureHolds(iMode, pm, pfd, pdt, ilData)) fApply(pfd);
    }
    double dSum = 0.0;
    for (int j = 0; j < n; j++) dSum += pc.rgdScore[j];
    if (pm->prun->fDebug5 || pm->prun->fDebug6 || pm->prun->fDebug7 || pm->prun->fDebugFull ||
        (pm->prun->fDebug2 && fHeld))
        TraceScores(&pc);

    PickBest(&pc, dSum, fHeld, rgdProbs, piBest);
    return fHeld ? 0 : FT_PROB_NONE_HELD;
}

}  // namespace

int GetTagProbs(int iMode, const acRecType* pacCand, double* rgdProbs, int* piBest, const modelRecType* pm,
                int iTagElem, const dataRecType* pdt, long ilData) {
    return ScoreValues(iMode, pacCand, rgdProbs, nullptr, piBest, pm, iTagElem, pdt, ilData);
}

int GetTagProbsKept(int iMode, probTableRecType* ptable, int* piBest, const modelRecType* pm, int iTagElem,
                    const dataRecType* pdt, long ilData) {
    return ScoreValues(iMode, nullptr, ptable->rgd, ptable, piBest, pm, iTagElem, pdt, ilData);
}

int FindBestTag(int iMode, const acRecType* pacCand, int* piBest, const modelRecType* pm, int iTagElem,
                const dataRecType* pdt, long ilData) {
    return GetTagProbs(iMode, pacCand, nullptr, piBest, pm, iTagElem, pdt, ilData);
}

namespace {

// The linked features of one category at a training position, in chain order, as one number: equal
// lists get equal numbers, so positions with the same links are found without walking them again.
// A list is its first feature and the number of the rest (0 is the empty list). A position's number
// is kept with the head of its link chain it was made from; links are only ever pushed at the head,
// so a new head means new links in front of the known ones.
struct linkListRecType {
    const fdRecType* pfd;
    int idRest;
};
struct linkListKeyHash {
    size_t operator()(const std::pair<const fdRecType*, int>& k) const {
        return std::hash<const void*>()(k.first) * 31u + static_cast<size_t>(k.second);
    }
};
struct linkIdsRecType {
    int fAttached;  // kept up to date for the table of a training run (AttachLinkLists)
    const dataRecType* pdt;
    pftRecType* const* rgpftAll;
    long clData;
    int cTagElem;
    std::vector<linkListRecType> vlist;
    std::unordered_map<std::pair<const fdRecType*, int>, int, linkListKeyHash> mapList;
    // Per category and position: the number and the head of the link chain it was made from, side by
    // side, so that a look-up touches one place of memory.
    struct idAtRecType {
        const pftRecType* pftHead;
        int id;
    };
    std::vector<std::vector<idAtRecType>> vvidAt;
    // Per category and position of the attached table: the data line's character of the category (0
    // for a line without one), -1 where the table has no word. The lines of a training table stay
    // as they are, so this is made once, at the first preparation for the category.
    std::vector<std::vector<short>> vvsTrueAt;
};
linkIdsRecType ids;

void ResetLinkIds(const modelRecType* pm, const dataRecType* pdt) {
    ids.fAttached = 0;
    ids.pdt = pdt;
    ids.rgpftAll = pdt ? pdt->rgpftAll : nullptr;
    ids.clData = pdt ? pdt->clData : -1;
    ids.cTagElem = pm ? pm->cTagElem : -1;
    ids.vlist.assign(1, linkListRecType{nullptr, 0});
    ids.mapList.clear();
    ids.vvidAt.assign(static_cast<size_t>(pm && pm->cTagElem > 0 ? pm->cTagElem : 0),
                      std::vector<linkIdsRecType::idAtRecType>());
    ids.vvsTrueAt.assign(ids.vvidAt.size(), std::vector<short>());
}

// Makes the numbers usable for the table: those of a training run when it is the attached one,
// otherwise numbers made afresh from the links as they are now.
bool LinkIdsAttached(const modelRecType* pm, const dataRecType* pdt) {
    return ids.fAttached && ids.pdt == pdt && ids.rgpftAll == pdt->rgpftAll && ids.clData == pdt->clData &&
           ids.cTagElem == pm->cTagElem;
}

void UseLinkIds(const modelRecType* pm, const dataRecType* pdt) {
    if (!LinkIdsAttached(pm, pdt)) ResetLinkIds(pm, pdt);
}

int LinkListWith(const fdRecType* pfd, int idRest) {
    auto it = ids.mapList.find(std::make_pair(pfd, idRest));
    if (it != ids.mapList.end()) return it->second;
    int id = static_cast<int>(ids.vlist.size());
    ids.vlist.push_back(linkListRecType{pfd, idRest});
    ids.mapList.emplace(std::make_pair(pfd, idRest), id);
    return id;
}

// The number of the links of category te at position il (0 <= il < clData) of the table UseLinkIds
// was last given.
int LinkListAt(const dataRecType* pdt, int te, long il) {
    std::vector<linkIdsRecType::idAtRecType>& vid = ids.vvidAt[static_cast<size_t>(te)];
    if (vid.empty()) vid.assign(static_cast<size_t>(pdt->clData), linkIdsRecType::idAtRecType{nullptr, 0});
    const pftRecType* pftHead = pdt->rgpftAll ? pdt->rgpftAll[il] : nullptr;
    linkIdsRecType::idAtRecType& at = vid[static_cast<size_t>(il)];
    if (at.pftHead == pftHead) return at.id;
    // The links in front of the known head (all of them when it is not found), added from the back.
    static std::vector<const fdRecType*> vpfd;
    vpfd.clear();
    const pftRecType* pft = pftHead;
    for (; pft && pft != at.pftHead; pft = pft->pftNext)
        if (pft->pfd && pft->pfd->iTagElem == te) vpfd.push_back(pft->pfd);
    int id = pft ? at.id : 0;
    for (size_t k = vpfd.size(); k-- > 0;) id = LinkListWith(vpfd[k], id);
    at.id = id;
    at.pftHead = pftHead;
    return id;
}

// The data line's character of category te at every position of the attached table (see
// vvsTrueAt), or null when the table is not the attached one.
const short* TrueValuesAt(const modelRecType* pm, const dataRecType* pdt, int te) {
    if (!LinkIdsAttached(pm, pdt) || te < 0 || static_cast<size_t>(te) >= ids.vvsTrueAt.size())
        return nullptr;
    std::vector<short>& vs = ids.vvsTrueAt[static_cast<size_t>(te)];
    if (vs.empty() && pdt->clData > 0) {
        vs.assign(static_cast<size_t>(pdt->clData), -1);
        for (long il = 0; il < pdt->clData; il++)
            if (HasWord(pdt, il)) vs[static_cast<size_t>(il)] = static_cast<short>(TrueValue(pdt, il, te));
    }
    return vs.data();
}

// The record of one plain call for a prepared class: what PickBest reads.
void FillCandidateCall(const modelRecType* pm, const dataRecType* pdt, const candScoringRecType* pcs,
                       const candClassRecType* pcls, probCallRecType* pc) {
    pc->iMode = FT_PROB_CANDIDATE;
    pc->pm = pm;
    pc->iTagElem = pcs->iTagElem;
    pc->pdt = pdt;
    pc->ilData = pcls->ilExample;
    pc->pac = pcls->pac;
    pc->ilFirst = pcs->pacCand->ilFeatureFirst;
    pc->ilGlobal = -1;
    pc->pszS = pcls->pszS;
    pc->n = pcls->n;
    pc->dUnif = 1.0 / pc->n;
}

}  // namespace

void PrepareCandidateScoring(const modelRecType* pm, const acRecType* pacCand, int iTagElem,
                             const dataRecType* pdt, long ilFiringFirst, candScoringRecType* pcs,
                             const std::vector<long>* pvilChain) {
    pcs->fReady = 0;
    pcs->fTrialPlain = 0;
    pcs->pacCand = pacCand;
    pcs->iTagElem = iTagElem;
    pcs->ilFiringFirst = ilFiringFirst;
    pcs->pfdFirst = nullptr;
    pcs->vcls.clear();
    pcs->vfac.clear();
    pcs->vdPool.clear();
    pcs->vil.clear();
    pcs->vigroup.clear();
    pcs->viclsOfGroup.clear();
    pcs->viLinkFirst.assign(1, 0);
    pcs->vifacLink.clear();
    pcs->viBestOfGroup.clear();
    pcs->vvtally.clear();
    if (!pacCand || !pm->rgteTagElem || iTagElem < 0 || iTagElem >= pm->cTagElem || AnyProbTrace(pm) ||
        !pdt->rgilNextFiring || !pdt->rgrgfErr || !pdt->rgrgfErr[iTagElem] || !pm->rgfdFeatureArea)
        return;
    const teRecType* pte = &pm->rgteTagElem[iTagElem];
    bool fCandGlobal = pacCand->fGlobalAC != 0;
    // The first feature: the head of the candidate class's chain in both kinds of candidate class.
    long ilFirst = pacCand->ilFeatureFirst;
    if (ilFirst >= 0 && ilFirst < pm->cFeature) pcs->pfdFirst = &pm->rgfdFeatureArea[ilFirst];
    size_t cSlot = pm->cFeature > 0 ? static_cast<size_t>(pm->cFeature) : 0;

    UseLinkIds(pm, pdt);
    const short* rgsTrue = TrueValuesAt(pm, pdt, iTagElem);
    std::unordered_map<const char*, int> mapCls;
    const char* pszSLast = nullptr;
    auto itClsLast = mapCls.end();
    std::unordered_map<uint64_t, int> mapGroup;
    long clSeen = 0;
    // With the chain's positions at hand, the words a few positions ahead are fetched while this one
    // is read: the positions lie far apart in the table.
    const size_t cChain = pvilChain ? pvilChain->size() : 0;
    std::vector<linkIdsRecType::idAtRecType>& vidAt = ids.vvidAt[static_cast<size_t>(iTagElem)];
    if (vidAt.empty())
        vidAt.assign(static_cast<size_t>(pdt->clData), linkIdsRecType::idAtRecType{nullptr, 0});
    const char* rgfErrTe = pdt->rgrgfErr[iTagElem];
    auto fFetch = [&](size_t k) {
        long ilAhead = (*pvilChain)[k];
        if (ilAhead < 0 || ilAhead >= pdt->clData) return;
        __builtin_prefetch(&vidAt[static_cast<size_t>(ilAhead)]);
        __builtin_prefetch(rgfErrTe + ilAhead);
        if (pdt->rgpftAll) __builtin_prefetch(&pdt->rgpftAll[ilAhead]);
        if (rgsTrue) __builtin_prefetch(rgsTrue + ilAhead);
        if (fCandGlobal) __builtin_prefetch(&pdt->rgdl[ilAhead]);
    };
    constexpr size_t C_FETCH_AHEAD = 8;
    for (size_t k = 0; k < C_FETCH_AHEAD && k < cChain; k++) fFetch(k);
    size_t kAt = 0;  // with pvilChain: the entry of il
    auto fNext = [&](long il) -> long {
        if (!pvilChain) return pdt->rgilNextFiring[il];
        return ++kAt < cChain ? (*pvilChain)[kAt] : -1;
    };
    const long ilStart = pvilChain ? (cChain > 0 ? (*pvilChain)[0] : -1) : ilFiringFirst;
    for (long il = ilStart; il >= 0; il = fNext(il)) {
        if (kAt + C_FETCH_AHEAD < cChain) fFetch(kAt + C_FETCH_AHEAD);
        // The checks of the error-rate pass and of the plain call: a position either would report
        // is left to them.
        if (il >= pdt->clData || il >= pdt->clLines || clSeen >= pdt->clData) return;
        if (rgsTrue ? rgsTrue[il] < 0 : !HasWord(pdt, il)) return;
        clSeen++;
        const char* pszS = pacCand->pszAmbClass;
        if (fCandGlobal) {
            const dlRecType* pdl = &pdt->rgdl[il];
            pszS = pdl->rgpszAC ? pdl->rgpszAC[iTagElem] : nullptr;
        }
        if (!pszS) return;
        auto itCls = pszS == pszSLast ? itClsLast : mapCls.find(pszS);
        if (itCls == mapCls.end()) {
            size_t cch = strlen(pszS);
            if (cch < 2 || cch >= FT_PROB_TABLE) return;  // one value, none, too many: the plain call
            candClassRecType cls;
            cls.pszS = pszS;
            cls.n = static_cast<int>(cch);
            cls.pac = fCandGlobal ? LookupClass(pm, iTagElem, pszS) : pacCand;
            cls.ilExample = il;
            probCallRecType pc;
            FillCandidateCall(pm, pdt, pcs, &cls, &pc);
            SetPrior(&pc, pte);
            cls.ioPrior = static_cast<long>(pcs->vdPool.size());
            pcs->vdPool.insert(pcs->vdPool.end(), pc.rgdPrior, pc.rgdPrior + cls.n);
            cls.ioCand = static_cast<long>(pcs->vdPool.size());
            pcs->vdPool.resize(pcs->vdPool.size() + static_cast<size_t>(cls.n));
            cls.viFactorOfSlot.assign(cSlot, -1);
            itCls = mapCls.emplace(pszS, static_cast<int>(pcs->vcls.size())).first;
            pcs->vcls.push_back(std::move(cls));
        }
        pszSLast = pszS;
        itClsLast = itCls;
        int icls = itCls->second;
        int idList = LinkListAt(pdt, iTagElem, il);
        uint64_t uKey = (static_cast<uint64_t>(icls) << 32) | static_cast<uint32_t>(idList);
        auto itGroup = mapGroup.find(uKey);
        if (itGroup == mapGroup.end()) {
            // The position's linked features of the class or a global class, in chain order.
            candClassRecType* pcls = &pcs->vcls[static_cast<size_t>(icls)];
            for (int id = idList; id != 0; id = ids.vlist[static_cast<size_t>(id)].idRest) {
                const fdRecType* pfd = ids.vlist[static_cast<size_t>(id)].pfd;
                if (pfd->pacOfFeature != pcls->pac && !(pfd->pacOfFeature && pfd->pacOfFeature->fGlobalAC))
                    continue;
                long iSlot = static_cast<long>(pfd - pm->rgfdFeatureArea);
                // A link to the candidate itself, or to no slot in use, is left to the plain call.
                if (pfd == pcs->pfdFirst || iSlot < 0 || static_cast<size_t>(iSlot) >= cSlot) return;
                int& ifac = pcls->viFactorOfSlot[static_cast<size_t>(iSlot)];
                if (ifac < 0) {
                    double rgdOwn[FT_PROB_TABLE];
                    const double* rgd =
                        FeatureFactors(pm, pfd, pcls->pszS, pcls->n, 1.0 / pcls->n, rgdOwn, false);
                    ifac = static_cast<int>(pcs->vfac.size());
                    pcs->vfac.push_back(candFactorRecType{static_cast<long>(pcs->vdPool.size()), pfd});
                    pcs->vdPool.insert(pcs->vdPool.end(), rgd, rgd + pcls->n);
                }
                pcs->vifacLink.push_back(ifac);
            }
            itGroup = mapGroup.emplace(uKey, static_cast<int>(pcs->viclsOfGroup.size())).first;
            pcs->viclsOfGroup.push_back(icls);
            pcs->viLinkFirst.push_back(static_cast<int>(pcs->vifacLink.size()));
        }
        pcs->vil.push_back(il);
        pcs->vigroup.push_back(itGroup->second);
        // The position in its group's tally.
        if (pcs->vvtally.size() <= static_cast<size_t>(itGroup->second))
            pcs->vvtally.resize(static_cast<size_t>(itGroup->second) + 1);
        std::vector<candTallyRecType>& vtally = pcs->vvtally[static_cast<size_t>(itGroup->second)];
        int iTrue = rgsTrue ? rgsTrue[il] : TrueValue(pdt, il, iTagElem);
        char fErr = pdt->rgrgfErr[iTagElem][il];
        size_t t = 0;
        while (t < vtally.size() && (vtally[t].iTrue != iTrue || vtally[t].fErr != fErr)) t++;
        if (t == vtally.size()) vtally.push_back(candTallyRecType{iTrue, fErr, 0});
        vtally[t].cl++;
    }
    pcs->viBestOfGroup.assign(pcs->viclsOfGroup.size(), 0);
    pcs->fReady = 1;
}

void StartCandidateTrial(const modelRecType* pm, const dataRecType* pdt, candScoringRecType* pcs) {
    pcs->fTrialPlain = 0;
    if (!pcs->fReady) return;
    if (AnyProbTrace(pm)) {
        pcs->fTrialPlain = 1;
        return;
    }
    // The candidate's factors for each class, computed as FeatureFactors computes them.
    const fdRecType* pfd = pcs->pfdFirst;
    for (candClassRecType& cls : pcs->vcls) {
        if (!pfd) break;
        double dUnif = 1.0 / cls.n;
        double dDenom = pfd->rgclCnt[1] + cls.n * D_CNT_SMOOTH;
        double* rgd = &pcs->vdPool[static_cast<size_t>(cls.ioCand)];
        for (int j = 0; j < cls.n; j++) {
            double dTerm =
                (ValueCount(pm, pfd, static_cast<unsigned char>(cls.pszS[j])) + D_CNT_SMOOTH) / dDenom;
            rgd[j] = pow(dTerm / dUnif, pfd->dLambda);
        }
    }
    probCallRecType pc;
    for (size_t g = 0; g < pcs->viclsOfGroup.size(); g++) {
        const candClassRecType* pcls = &pcs->vcls[static_cast<size_t>(pcs->viclsOfGroup[g])];
        FillCandidateCall(pm, pdt, pcs, pcls, &pc);
        int n = pc.n;
        const double* rgdPrior = &pcs->vdPool[static_cast<size_t>(pcls->ioPrior)];
        for (int j = 0; j < n; j++) {
            pc.rgdPrior[j] = rgdPrior[j];
            pc.rgdScore[j] = 1.0;
        }
        // The candidate first, then the links in chain order; a score that stops being finite
        // leaves the trial to the plain calls, which write their lines position by position.
        bool fFinite = true;
        auto fApply = [&](const double* rgdFactor) {
            for (int j = 0; j < n; j++) {
                double dScore = pc.rgdScore[j] * rgdFactor[j];
                if (!std::isfinite(dScore)) fFinite = false;
                pc.rgdScore[j] = dScore;
            }
        };
        if (pfd) fApply(&pcs->vdPool[static_cast<size_t>(pcls->ioCand)]);
        for (int i = pcs->viLinkFirst[g]; i < pcs->viLinkFirst[g + 1] && fFinite; i++)
            fApply(&pcs->vdPool[static_cast<size_t>(
                pcs->vfac[static_cast<size_t>(pcs->vifacLink[static_cast<size_t>(i)])].ioPool)]);
        if (!fFinite) {
            pcs->fTrialPlain = 1;
            return;
        }
        double dSum = 0.0;
        for (int j = 0; j < n; j++) dSum += pc.rgdScore[j];
        int iBest = 0;
        bool fHeld = pfd || pcs->viLinkFirst[g + 1] > pcs->viLinkFirst[g];
        PickBest(&pc, dSum, fHeld, nullptr, &iBest);
        pcs->viBestOfGroup[g] = iBest;
    }
}

int CandidateBestTag(const modelRecType* pm, const dataRecType* pdt, const candScoringRecType* pcs,
                     size_t k, int* piBest) {
    if (!pcs->fReady || pcs->fTrialPlain || k >= pcs->vil.size())
        return FindBestTag(FT_PROB_CANDIDATE, pcs->pacCand, piBest, pm, pcs->iTagElem, pdt,
                           k < pcs->vil.size() ? pcs->vil[k] : -1);
    size_t g = static_cast<size_t>(pcs->vigroup[k]);
    *piBest = pcs->viBestOfGroup[g];
    bool fHeld = pcs->pfdFirst || pcs->viLinkFirst[g + 1] > pcs->viLinkFirst[g];
    return fHeld ? 0 : FT_PROB_NONE_HELD;
}

void AttachLinkLists(const modelRecType* pm, const dataRecType* pdt) {
    ResetLinkIds(pm, pdt);
    ids.fAttached = 1;
}

void DetachLinkLists() {
    ResetLinkIds(nullptr, nullptr);
}

namespace {

struct linkedKeyHash {
    size_t operator()(const std::pair<const char*, int>& k) const {
        return std::hash<const void*>()(k.first) * 31u + static_cast<size_t>(k.second);
    }
};
// Results of mode FT_PROB_LINKED by class string and link list number: best value and result.
std::unordered_map<std::pair<const char*, int>, std::pair<int, int>, linkedKeyHash> mapLinked;
const dataRecType* pdtLinked;
int iTagElemLinked = -1;

}  // namespace

void ForgetLinkedResults() {
    mapLinked.clear();
    pdtLinked = nullptr;
    iTagElemLinked = -1;
}

int FindBestTagLinked(const modelRecType* pm, int iTagElem, const dataRecType* pdt, long ilData,
                      int* piBest) {
    // The result in this mode depends on the position only through its class string and its links
    // of the category; anything out of the ordinary goes to the plain call.
    const char* pszS = nullptr;
    if (!AnyProbTrace(pm) && pm->rgteTagElem && iTagElem >= 0 && iTagElem < pm->cTagElem &&
        HasWord(pdt, ilData) && ilData < pdt->clData && pdt->rgdl[ilData].rgpszAC)
        pszS = pdt->rgdl[ilData].rgpszAC[iTagElem];
    if (!pszS || !pszS[0] || !pszS[1] || !LinkIdsAttached(pm, pdt))
        return FindBestTag(FT_PROB_LINKED, nullptr, piBest, pm, iTagElem, pdt, ilData);
    if (pdtLinked != pdt || iTagElemLinked != iTagElem) {
        mapLinked.clear();
        pdtLinked = pdt;
        iTagElemLinked = iTagElem;
    }
    auto key = std::make_pair(pszS, LinkListAt(pdt, iTagElem, ilData));
    auto it = mapLinked.find(key);
    if (it != mapLinked.end()) {
        *piBest = it->second.first;
        return it->second.second;
    }
    int r = FindBestTag(FT_PROB_LINKED, nullptr, piBest, pm, iTagElem, pdt, ilData);
    if (r <= 0) mapLinked.emplace(key, std::make_pair(*piBest, r));
    return r;
}
