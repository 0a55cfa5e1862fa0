// Feature matching and tag probabilities: item and context-term tests at data positions, the feature
// lists of the four modes, and the smoothed exponential distribution over a class's values.
#include "ftag_prob.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ftag_driver.h"

namespace {

constexpr double D_CNT_SMOOTH = 1e-9;    // added to every feature count
constexpr double D_NOT_FINITE = 5555.0;  // stands for a score that stopped being finite
constexpr double D_PRIOR_SHARE = 0.9;    // share of the class prior within the non-raw weight
constexpr double D_WEIGHT_MIN = 1e-9;    // replaces a negative smoothing weight

// Where the tags left of the current position come from while tagging.
enum { LEFT_TRUE = 0, LEFT_BEAM = 1, LEFT_TAGOUT = 2 };

inline const char* TextOf(const char* psz) {
    return psz ? psz : "";
}

// A position that holds a stored word.
inline bool HasWord(const dataRecType* pdt, long il) {
    return il >= 0 && il < pdt->clLines && pdt->rgpszDataLine && pdt->rgdl && pdt->rgpszDataLine[il];
}

// The lemma field of a data line (between the third and fourth '|') compared with the text.
int LineLemmaEquals(const char* pszLine, const char* pszValue) {
    const char* pch = pszLine;
    for (int n = 0; n < 3; n++) {
        pch = strchr(pch, '|');
        if (!pch) return 0;
        pch++;
    }
    size_t cch = strcspn(pch, "|");
    return strncmp(pch, pszValue, cch) == 0 && pszValue[cch] == '\0';
}

// The item test shared by tagging and training; pszTag is the tag the position is seen with.
inline int ItemHolds(const modelRecType* pm, const char* pszLine, const dlRecType* pdl, int iItem,
                     const char* pszValue, const char* pszTag) {
    pszValue = TextOf(pszValue);
    if (iItem >= FT_ITEM_VALUE && iItem < FT_ITEM_AC) {
        if (iItem >= pm->cTagElem || !pszTag) return 0;
        return pszTag[iItem] == pszValue[0];
    }
    if (iItem >= FT_ITEM_AC && iItem < FT_ITEM_ACMEMBER) {
        int te = iItem - FT_ITEM_AC;
        return te < pm->cTagElem && pdl->rgpszAC && pdl->rgpszAC[te] == pszValue;
    }
    if (iItem >= FT_ITEM_ACMEMBER && iItem < FT_ITEM_ACMEMBER + 32) {
        int te = iItem - FT_ITEM_ACMEMBER;
        if (te >= pm->cTagElem || !pdl->rgpszAC || !pdl->rgpszAC[te] || pszValue[0] == '\0') return 0;
        return strchr(pdl->rgpszAC[te], pszValue[0]) != nullptr;
    }
    switch (iItem) {
        case FT_ITEM_ANY:
            return 1;
        case FT_ITEM_TAG:
            return pszTag && strncmp(pszTag, pszValue, pm->cTagElem) == 0;
        case FT_ITEM_NEVER:
            return 0;
        case FT_ITEM_FORM:
            return pdl->pszForm && pdl->pszForm == pszValue;
        case FT_ITEM_LEMMA:
            // The parsed lemma is the data line's lemma field; the line is read only when it is missing.
            if (pdl->pszLemma) return pdl->pszLemma == pszValue || strcmp(pdl->pszLemma, pszValue) == 0;
            return pszLine ? LineLemmaEquals(pszLine, pszValue) : 0;
        default:
            return 1;
    }
}

// The tag of the beam path being extended at position il, left of ilCur; none when the beam does not
// reach that far (the path's entries are checked against the counts of their positions).
const char* BeamTag(const dataRecType* pdt, long ilCur, long il) {
    if (!pdt->rgve) return nullptr;
    int iEntry = pdt->iBeamPrev;
    for (long ilAt = ilCur - 1; ilAt >= il; ilAt--) {
        const veRecType* pve = &pdt->rgve[ilAt];
        if (!pve->rgvei || iEntry < 0 || iEntry >= pve->cEntry) return nullptr;
        if (ilAt == il) return pve->rgvei[iEntry].pszTag;
        iEntry = pve->rgvei[iEntry].iBack;
    }
    return nullptr;
}

// The tag position il is seen with while the word at ilCur is decided.
inline const char* TagAt(const dataRecType* pdt, long ilCur, long il, int iLeft) {
    if (il >= ilCur || iLeft == LEFT_TRUE) return pdt->rgdl[il].pszTag;
    if (iLeft == LEFT_TAGOUT) return pdt->rgpszTagOut ? pdt->rgpszTagOut[il] : nullptr;
    return BeamTag(pdt, ilCur, il);
}

inline int HoldsAt(const modelRecType* pm, const dataRecType* pdt, long ilCur, long il, int iItem,
                   const char* pszValue, int iLeft) {
    return ItemHolds(pm, pdt->rgpszDataLine[il], &pdt->rgdl[il], iItem, pszValue,
                     TagAt(pdt, ilCur, il, iLeft));
}

// Every context term of the feature, in term order; the first that fails decides.
int FeatureHolds(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilCur,
                 int iLeft) {
    if (!HasWord(pdt, ilCur)) return 0;
    int cCtx = pfd->cCtxTerm < 0 ? 0 : (pfd->cCtxTerm > FT_CTX_MAX ? FT_CTX_MAX : pfd->cCtxTerm);
    for (int i = 0; i < cCtx; i++) {
        const ctxTermRecType* pctx = &pfd->rgctx[i];
        long ilTarget = -1;
        if (pctx->iPos == FT_POS_OFF) continue;
        if (pctx->iPos == FT_POS_SEARCH_LEFT || pctx->iPos == FT_POS_SEARCH_RIGHT) {
            int iStep = pctx->iPos == FT_POS_SEARCH_LEFT ? -1 : 1;
            for (int d = 1; d <= FT_SEARCH_DIST; d++) {
                long il = ilCur + iStep * d;
                if (!HasWord(pdt, il)) break;
                if (HoldsAt(pm, pdt, ilCur, il, pctx->iCondItem, pctx->pszCondValue, iLeft)) {
                    ilTarget = il;
                    break;
                }
            }
            if (ilTarget < 0) return 0;
        } else {
            ilTarget = ilCur + pctx->iPos;
            if (!HasWord(pdt, ilTarget)) return 0;
        }
        if (!HoldsAt(pm, pdt, ilCur, ilTarget, pctx->iItem, pctx->pszItemValue, iLeft)) return 0;
    }
    return 1;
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
            return FeatureHolds(pm, pfd, pdt, ilData, LEFT_BEAM);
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
    if (fDebug5) {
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
    if (fDebug6 || fDebug7)
        fprintf(stderr, "ilData %ld, fTr %d, AC: %s, ilPacFeatureFirst: %ld\n", pc->ilData, pc->iMode,
                pc->pszS, pc->ilFirst);
    if (fDebugFull) {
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
        bool fListTrace = fDebug7 || (fDebug6 && j == 0);
        if (fDebug5) fprintf(stderr, "tag %c(%18.15f): ", c, pc->rgdPrior[j]);
        if (fDebugFull) printf("tag %c(%18.15f): ", c, pc->rgdPrior[j]);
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
            if (fDebug5)
                fprintf(stderr, "<%c(%d)/%ld:%8.4f/%8.4f> ", c, GetTagIndexInAmbClass(pm, c, pfd),
                        pfd->ilFeature, static_cast<double>(clN), static_cast<double>(pfd->rgclCnt[1]));
            if (fDebugFull)
                printf("<%ld:%8.4f/%8.4f> ", pfd->ilFeature, static_cast<double>(clN),
                       static_cast<double>(pfd->rgclCnt[1]));
            if (fDebug2)
                fprintf(stderr, "dProbTerm=%10.6f, dExp=%10.6f, dLambdaSum=%10.6f\n", dTerm, dExp,
                        dLambdaSum);
        }
        if (fListTrace)
            fprintf(stderr,
                    "**eol %ld, fTr %d, AC: %s, ilFeature (act) %ld, ilFeatureLoop2First (gen.): %ld\n",
                    pc->ilData, pc->iMode, pc->pszS, pc->ilFirst, pc->ilGlobal);
        if (fDebug5) fprintf(stderr, "b=%18.15f\n", pc->rgdScore[j]);
        if (fDebugFull) printf("b=%18.15f\n", pc->rgdScore[j]);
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

int GetTagProbs(int iMode, const acRecType* pacCand, double* rgdProbs, int* piBest, const modelRecType* pm,
                int iTagElem, const dataRecType* pdt, long ilData) {
    *piBest = 0;
    if (iMode < FT_PROB_TRAIN || iMode > FT_PROB_SEPARATE || !pm->rgteTagElem || iTagElem < 0 ||
        iTagElem >= pm->cTagElem || !HasWord(pdt, ilData) || (iMode == FT_PROB_CANDIDATE && !pacCand)) {
        fprintf(stderr, "%s: GetTagProbs: no such mode, category or data line (mode %d, te %d, line %ld)\n",
                szPN, iMode, iTagElem, ilData);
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
        fprintf(stderr, "%s: GetTagProbs: no class of category %d at data line %ld\n", szPN, iTagElem,
                ilData);
        return FT_PROB_ERR_NO_AC;
    }
    size_t cch = strlen(pc.pszS);
    if (cch >= FT_PROB_TABLE) {
        fprintf(stderr, "%s: GetTagProbs: class of category %d at data line %ld has %zu values: %s\n", szPN,
                iTagElem, ilData, cch, pc.pszS);
        return FT_PROB_ERR_AC_LONG;
    }
    pc.n = static_cast<int>(cch);
    if (rgdProbs) memset(rgdProbs, 0, FT_PROB_TABLE * sizeof(double));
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

    // Class prior: the class's joint counts, or without a record the category's value counts.
    if (pc.pac) {
        long clCnt = pc.pac->clCnt;
        for (int j = 0; j < n; j++)
            pc.rgdPrior[j] =
                clCnt == 0 ? pc.dUnif
                           : (j <= FT_AC_MAX ? static_cast<double>(pc.pac->rgclCntJoint[j]) : 0.0) / clCnt;
    } else {
        long clSum = 0;
        for (int j = 0; j < n; j++) clSum += pte->rgclCntValue[static_cast<unsigned char>(pszS[j])];
        for (int j = 0; j < n; j++)
            pc.rgdPrior[j] =
                clSum == 0
                    ? pc.dUnif
                    : static_cast<double>(pte->rgclCntValue[static_cast<unsigned char>(pszS[j])]) / clSum;
    }

    // Scores. Whether a feature holds does not depend on the value: it is tested once per call.
    if (fDebug10 && ilData <= 99)
        fprintf(stderr, "data %ld: %s/%s\n", ilData, TextOf(pdl->pszTag), TextOf(pdl->pszForm));
    for (int j = 0; j < n; j++) pc.rgdScore[j] = 1.0;
    bool fHeld = false;
    featureWalkRecType w;
    StartWalk(&w, iMode, pm, iTagElem, pc.pac, pc.ilFirst, pc.ilGlobal, pdt, ilData);
    for (const fdRecType* pfd; (pfd = NextFeature(&w));) {
        if (!ListFeatureHolds(iMode, pm, pfd, pdt, ilData)) continue;
        fHeld = true;
        if (fDebug10 && ilData <= 99 && (iMode == FT_PROB_TAG || iMode == FT_PROB_SEPARATE)) {
            fprintf(stderr, "F ok at iBeam (prev) %d: ", pdt->iBeamPrev);
            PrintFeature(stderr, pm, pfd);
            fprintf(stderr, "\n");
        }
        double dDenom = pfd->rgclCnt[1] + n * D_CNT_SMOOTH;
        for (int j = 0; j < n; j++) {
            double dTerm =
                (ValueCount(pm, pfd, static_cast<unsigned char>(pszS[j])) + D_CNT_SMOOTH) / dDenom;
            double dScore = pc.rgdScore[j] * pow(dTerm / pc.dUnif, pfd->dLambda);
            if (!std::isfinite(dScore)) {
                dScore = D_NOT_FINITE;
                fprintf(stderr, "%s: dProb ==> %10.8f (not fin) (term %10.8f, lambda %10.8f).\n", szPN,
                        dScore, dTerm / pc.dUnif, pfd->dLambda);
            }
            pc.rgdScore[j] = dScore;
        }
    }
    double dSum = 0.0;
    for (int j = 0; j < n; j++) dSum += pc.rgdScore[j];
    if (fDebug5 || fDebug6 || fDebug7 || fDebugFull || (fDebug2 && fHeld)) TraceScores(&pc);

    // When the sum overflowed or every score underflowed to 0, the scores are first scaled by the
    // largest (all 0: uniform), so that the normalised scores stay a distribution.
    if (!(dSum > 0.0) || !std::isfinite(dSum)) {
        double dMax = 0.0;
        for (int j = 0; j < n; j++)
            if (pc.rgdScore[j] > dMax) dMax = pc.rgdScore[j];
        dSum = 0.0;
        for (int j = 0; j < n; j++) {
            pc.rgdScore[j] = dMax > 0.0 ? pc.rgdScore[j] / dMax : 1.0;
            dSum += pc.rgdScore[j];
        }
    }

    // Smoothing with the class prior and the uniform distribution.
    double dWRaw = pm->dRawExpWeight;
    double dWPrior = D_PRIOR_SHARE * (1 - dWRaw);
    if (dWPrior < 0) dWPrior = D_WEIGHT_MIN;
    double dWUnif = (1 - dWRaw) - dWPrior;
    if (dWUnif < 0) dWUnif = D_WEIGHT_MIN;
    double dBest = 0.0;
    for (int j = 0; j < n; j++) {
        int c = static_cast<unsigned char>(pszS[j]);
        double dRaw = pc.rgdScore[j] / dSum;
        double dP = dWUnif * pc.dUnif + dWPrior * pc.rgdPrior[j] + dWRaw * dRaw;
        if (fDebug2 && fHeld) {
            fprintf(stderr, "base prob <%c> = %10.6f\n", c, dRaw);
            fprintf(stderr, "adding smoothing: l = %10.6f\n", dWRaw);
            fprintf(stderr, "adding smoothing: uni prob = %10.6f\n", pc.dUnif);
            fprintf(stderr, "after smoothing: prob = %10.6f\n", dP);
        }
        if (fDebugFull) {
            printf("smoothing[cat %d/%c]: unif %8.5f, unig %8.5f, raw(norm.) %8.5f\n", iTagElem, c,
                   pc.dUnif, pc.rgdPrior[j], dRaw);
            printf("res: %8.5f; w/unif %8.5f, w/unig %8.5f, w/raw %8.5f\n", dP, dWUnif * pc.dUnif,
                   dWPrior * pc.rgdPrior[j], dWRaw * dRaw);
        }
        if (rgdProbs) rgdProbs[c] = dP;
        if (dP > dBest) {
            dBest = dP;
            *piBest = c;
        }
    }
    if (fDebug4 || fDebug5 || fDebug6 || fDebugFull) {
        char chTrue =
            pdl->pszTag && static_cast<int>(strlen(pdl->pszTag)) > iTagElem ? pdl->pszTag[iTagElem] : '?';
        static const char szBest[] = "best tag: tagelem/AC %d/%s, best = %c(true %c), prob = %18.15f\n";
        if (fDebug4 || fDebug5 || fDebug6) fprintf(stderr, szBest, iTagElem, pszS, *piBest, chTrue, dBest);
        if (fDebugFull) printf(szBest, iTagElem, pszS, *piBest, chTrue, dBest);
    }
    return fHeld ? 0 : FT_PROB_NONE_HELD;
}

int FindBestTag(int iMode, const acRecType* pacCand, int* piBest, const modelRecType* pm, int iTagElem,
                const dataRecType* pdt, long ilData) {
    return GetTagProbs(iMode, pacCand, nullptr, piBest, pm, iTagElem, pdt, ilData);
}
