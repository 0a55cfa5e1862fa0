// Per-category error-rate passes over a data table (whole table with true context, Separate tagging,
// one class from its training links, one candidate feature) and the error-rate line.
#include "ftag_errrate.h"

#include <cstdio>
#include <cstring>

#include "ftag_match.h"
#include "ftag_prob.h"
#include "ftag_run.h"

namespace {

enum {
    ERR_PROB = 1101,        // a probability call of a whole-table pass failed
    ERR_PROB_TRACE = 1191,  // its traced repeat failed
    ERR_PROB_CLASS = 77,    // a probability call of a class pass failed
    TRACE_MAX = 20,         // traced errors per ErrorRateData call
};

// Room for "Err: Correct = " and " %d(%c)" for every category.
constexpr size_t CB_ERRLIST = 16 + FT_TAGELEM_MAX * 8;

const char* LineOrNone(const dataRecType* pdt, long il) {
    const char* psz = il >= 0 && il < pdt->clLines ? pdt->rgpszDataLine[il] : nullptr;
    return psz ? psz : "(none)";
}

// The value shown for a prediction: an empty class predicts nothing, shown as '?'.
inline char ValueChar(int iBest) {
    return iBest ? static_cast<char>(iBest) : '?';
}

// The whole-table pass behind ErrorRateData (fSeparate 0: mode FT_PROB_TRAIN, every category makes the
// word wrong, traces) and ErrorRateDataSeparate (fSeparate 1: mode FT_PROB_SEPARATE, only active
// categories make the word wrong, the tag is kept in rgpszTagOut).
int ErrorRateTable(dataRecType* pdt, modelRecType* pm, int iOutLevel, int fSeparate) {
    // Without category records (no model yet) a table with words fails at its first prediction; an
    // empty one counts nothing.
    int c = pm->cTagElem < 0 ? 0 : pm->cTagElem;
    if (c > FT_TAGELEM_MAX) {
        fprintf(stderr, "%s: error rate: %d categories, at most %d\n", pm->prun->szPN, c, FT_TAGELEM_MAX);
        return ERR_PROB;
    }
    int iMode = fSeparate ? FT_PROB_SEPARATE : FT_PROB_TRAIN;
    long rgclError[FT_TAGELEM_MAX] = {0};
    long clWrong = 0;
    int cTrace = 0;
    int iRet = 0;
    char szTagOut[FT_TAGELEM_MAX + 1];
    char szErrList[CB_ERRLIST];
    for (long il = 0; il < pdt->clLines; il++) {
        const char* pszLine = pdt->rgpszDataLine ? pdt->rgpszDataLine[il] : nullptr;
        if (!pszLine) continue;  // no word stored at this position
        bool fLineShort = strnlen(pszLine, c) < static_cast<size_t>(c);
        bool fWrong = false;
        size_t cchList = static_cast<size_t>(snprintf(szErrList, sizeof(szErrList), "Err: Correct = "));
        for (int te = 0; te < c; te++) {
            int iBest = 0;
            iRet = FindBestTag(iMode, nullptr, &iBest, pm, te, pdt, il);
            if (iRet > 0) return ERR_PROB;
            szTagOut[te] = ValueChar(iBest);
            char chTrue = fLineShort ? '\0' : pszLine[te];
            if (iBest == static_cast<unsigned char>(chTrue) && iBest != 0) continue;
            rgclError[te]++;
            if (fSeparate && pm->rgteTagElem[te].fActive != 1) continue;
            fWrong = true;
            if (iOutLevel > 100 && cchList < sizeof(szErrList))
                cchList += static_cast<size_t>(snprintf(szErrList + cchList, sizeof(szErrList) - cchList,
                                                        " %d(%c)", te,
                                                        ValueChar(static_cast<unsigned char>(chTrue))));
            if (fSeparate || pm->prun->fDebug3 != te || cTrace >= TRACE_MAX) continue;
            cTrace++;
            fprintf(stderr, "`te/tag out: %d/%c\n", te, szTagOut[te]);
            pm->prun->fDebug4 = pm->prun->fDebug5 = 1;
            int iRetTrace = FindBestTag(iMode, nullptr, &iBest, pm, te, pdt, il);
            pm->prun->fDebug4 = pm->prun->fDebug5 = 0;
            if (iRetTrace > 0) return ERR_PROB_TRACE;
            if (il >= 2) fprintf(stderr, "`-2: %s\n", LineOrNone(pdt, il - 2));
            if (il >= 1) fprintf(stderr, "`-1: %s\n", LineOrNone(pdt, il - 1));
            fprintf(stderr, "`tr: %s\n", pszLine);
            if (il < pdt->clLines - 1) fprintf(stderr, "`+1: %s\n", LineOrNone(pdt, il + 1));
            if (il < pdt->clLines - 2) fprintf(stderr, "`+2: %s\n", LineOrNone(pdt, il + 2));
        }
        szTagOut[c] = '\0';
        if (fWrong) clWrong++;
        if (fSeparate && pdt->rgpszTagOut && pdt->rgpszTagOut[il])
            memcpy(pdt->rgpszTagOut[il], szTagOut, c + 1);
        if (iOutLevel != 0) {
            fputs(szTagOut, stdout);
            fputs(fLineShort ? "" : pszLine + c, stdout);
            if (iOutLevel > 100) printf(" %s", szErrList);
            putchar('\n');
        }
    }
    for (int te = 0; te < c && pm->rgteTagElem; te++) pm->rgteTagElem[te].clError = rgclError[te];
    pm->cError = clWrong;
    return iRet;
}

// Whether position il holds a word whose error flag of category te can be kept.
inline bool ClassPosOk(const dataRecType* pdt, long il, int te) {
    return il >= 0 && il < pdt->clData && il < pdt->clLines && pdt->rgpszDataLine[il] && pdt->rgrgfErr &&
           pdt->rgrgfErr[te];
}

// A candidate's effect at one firing position: a new error where the position was right, a
// correction where it was wrong (the "++ERR"/"--ERR" trace lines name them).
void CountErrorChange(const modelRecType* pm, const dataRecType* pdt, long il, int iTagElem, int iBest,
                      long clSeen, long* pclNew, long* pclCorr) {
    int iTrue = TrueValue(pdt, il, iTagElem);
    bool fWrong = iBest != iTrue;
    char fErr = pdt->rgrgfErr[iTagElem][il];
    if (fWrong && fErr == 0) {
        ++*pclNew;
        if (pm->prun->fDebug8)
            fprintf(stderr, "++ERR: %c, data %ld at: %ld: iTE %d, line %s\n", ValueChar(iBest), clSeen, il,
                    iTagElem, pdt->rgpszDataLine[il]);
    } else if (!fWrong && fErr == 1) {
        ++*pclCorr;
        if (pm->prun->fDebug8)
            fprintf(stderr, "--ERR: %c, data %ld at: %ld: iTE %d, line %s\n", iTrue, clSeen, il, iTagElem,
                    pdt->rgpszDataLine[il]);
    }
}

// The class's error count with the candidate: its count before, plus the new errors, less the
// corrections.
void SetClassErrorsWithCandidate(const modelRecType* pm, acRecType* pac, long clNew, long clCorr,
                                 long clSeen) {
    pac->clErrorAC = pac->clErrorPrevAC + clNew - clCorr;
    if (pm->prun->fDebug8)
        fprintf(stderr, "ERACF: bef: %ld, new: %ld, corr %ld, err now: %ld, dt chk %ld\n",
                pac->clErrorPrevAC, clNew, clCorr, pac->clErrorAC, clSeen);
}

// The linked prediction at one class position: sets its error flag of category iTagElem and adds
// an error to *pclError. The probability result, or above 0 when the call fails.
int RecountPosition(dataRecType* pdt, modelRecType* pm, int iTagElem, long il, long* pclError) {
    char* pfErr = &pdt->rgrgfErr[iTagElem][il];
    *pfErr = 0;
    int iBest = 0;
    int iRet = FindBestTagLinked(pm, iTagElem, pdt, il, &iBest);
    if (iRet > 0) return iRet;
    if (iRet == FT_PROB_NONE_HELD && pm->iHeavySmoothing != 1) {
        *pfErr = 1;
        ++*pclError;
    } else if (iBest != TrueValue(pdt, il, iTagElem)) {
        *pfErr = 1;
        ++*pclError;
        if (pm->prun->fDebug8)
            fprintf(stderr, "+best: %c, err %ld at: %ld: iTE %d, line %s\n", ValueChar(iBest), *pclError,
                    il, iTagElem, pdt->rgpszDataLine[il]);
    }
    return iRet;
}

}  // namespace

int ErrorRateData(dataRecType* pdt, modelRecType* pm, int iOutLevel) {
    return ErrorRateTable(pdt, pm, iOutLevel, 0);
}

int ErrorRateDataSeparate(dataRecType* pdt, modelRecType* pm, int iOutLevel) {
    return ErrorRateTable(pdt, pm, iOutLevel, 1);
}

int ErrorRateAmbClass(dataRecType* pdt, modelRecType* pm, acRecType* pac, int iTagElem) {
    if (iTagElem < 0 || iTagElem >= pm->cTagElem) return ERR_PROB_CLASS;
    long clError = 0;
    int iRet = 0;
    // Positions with the same class and links share a prediction while the model stays as it is.
    ForgetLinkedResults();
    // A global class covers every position; another class is visited through its position chain.
    long il = pac->fGlobalAC ? (pdt->clData > 0 ? 0 : -1) : pac->ilDataFirst;
    for (long cSteps = 0; il >= 0; cSteps++) {
        if (cSteps >= pdt->clData || !ClassPosOk(pdt, il, iTagElem) ||
            (!pac->fGlobalAC && !pdt->rgilNextInAC)) {
            fprintf(stderr, "%s: ErrorRateAmbClass: position %ld of class %s is not in the table\n",
                    pm->prun->szPN, il, pac->pszAmbClass ? pac->pszAmbClass : "");
            return ERR_PROB_CLASS;
        }
        iRet = RecountPosition(pdt, pm, iTagElem, il, &clError);
        if (iRet > 0) return ERR_PROB_CLASS;
        if (pac->fGlobalAC)
            il = il + 1 < pdt->clData ? il + 1 : -1;
        else
            il = pdt->rgilNextInAC[il];
    }
    pac->clErrorAC = clError;
    return iRet;
}

int ErrorRateAmbClassAfterLink(dataRecType* pdt, modelRecType* pm, acRecType* pac, long ilFiringFirst,
                               int iTagElem) {
    if (iTagElem < 0 || iTagElem >= pm->cTagElem || !pdt->rgilNextFiring) return ERR_PROB_CLASS;
    ForgetLinkedResults();
    long clError = pac->clErrorPrevAC;
    long clSeen = 0;
    for (long il = ilFiringFirst; il >= 0; il = pdt->rgilNextFiring[il]) {
        if (!ClassPosOk(pdt, il, iTagElem) || clSeen >= pdt->clData) {
            fprintf(stderr, "%s: ErrorRateAmbClass: position %ld of class %s is not in the table\n",
                    pm->prun->szPN, il, pac->pszAmbClass ? pac->pszAmbClass : "");
            return ERR_PROB_CLASS;
        }
        clSeen++;
        // The position's old error leaves the count; its new one, if any, comes back in.
        if (pdt->rgrgfErr[iTagElem][il]) clError--;
        if (RecountPosition(pdt, pm, iTagElem, il, &clError) > 0) return ERR_PROB_CLASS;
    }
    pac->clErrorAC = clError;
    return 0;
}

int ErrorRateAmbClassFeature(dataRecType* pdt, modelRecType* pm, acRecType* pac, long ilFiringFirst,
                             int iTagElem) {
    if (iTagElem < 0 || iTagElem >= pm->cTagElem) return ERR_PROB_CLASS;
    long clNew = 0, clCorr = 0, clSeen = 0;
    int iRet = 0;
    for (long il = ilFiringFirst; il >= 0; il = pdt->rgilNextFiring[il]) {
        if (!ClassPosOk(pdt, il, iTagElem) || !pdt->rgilNextFiring || clSeen >= pdt->clData) {
            fprintf(stderr, "%s: ErrorRateAmbClassFeature: firing position %ld is not in the table\n",
                    pm->prun->szPN, il);
            return ERR_PROB_CLASS;
        }
        clSeen++;
        int iBest = 0;
        iRet = FindBestTag(FT_PROB_CANDIDATE, pac, &iBest, pm, iTagElem, pdt, il);
        if (iRet > 0) return ERR_PROB_CLASS;
        CountErrorChange(pm, pdt, il, iTagElem, iBest, clSeen, &clNew, &clCorr);
    }
    SetClassErrorsWithCandidate(pm, pac, clNew, clCorr, clSeen);
    return iRet;
}

int ErrorRateAmbClassFeaturePrepared(dataRecType* pdt, modelRecType* pm, acRecType* pac,
                                     candScoringRecType* pcs, int iTagElem) {
    if (!pcs->fReady) return ErrorRateAmbClassFeature(pdt, pm, pac, pcs->ilFiringFirst, iTagElem);
    StartCandidateTrial(pm, pdt, pcs);
    long clNew = 0, clCorr = 0, clSeen = 0;
    int iRet = 0;
    if (!pcs->fTrialPlain && !pm->prun->fDebug8) {
        // Without the per-position lines the groups' tallies give the counts.
        for (size_t g = 0; g < pcs->vvtally.size(); g++) {
            int iBest = pcs->viBestOfGroup[g];
            for (const candTallyRecType& t : pcs->vvtally[g]) {
                bool fWrong = iBest != t.iTrue;
                if (fWrong && t.fErr == 0) clNew += t.cl;
                if (!fWrong && t.fErr == 1) clCorr += t.cl;
            }
        }
        if (!pcs->vil.empty()) {
            size_t g = static_cast<size_t>(pcs->vigroup.back());
            iRet = pcs->pfdFirst || pcs->viLinkFirst[g + 1] > pcs->viLinkFirst[g] ? 0 : FT_PROB_NONE_HELD;
        }
        pac->clErrorAC = pac->clErrorPrevAC + clNew - clCorr;
        return iRet;
    }
    for (size_t k = 0; k < pcs->vil.size(); k++) {
        long il = pcs->vil[k];
        clSeen++;
        int iBest = 0;
        if (pcs->fTrialPlain) {
            iRet = CandidateBestTag(pm, pdt, pcs, k, &iBest);
            if (iRet > 0) return ERR_PROB_CLASS;
        } else {
            size_t g = static_cast<size_t>(pcs->vigroup[k]);
            iBest = pcs->viBestOfGroup[g];
            iRet = pcs->pfdFirst || pcs->viLinkFirst[g + 1] > pcs->viLinkFirst[g] ? 0 : FT_PROB_NONE_HELD;
        }
        CountErrorChange(pm, pdt, il, iTagElem, iBest, clSeen, &clNew, &clCorr);
    }
    SetClassErrorsWithCandidate(pm, pac, clNew, clCorr, clSeen);
    return iRet;
}

int PrintErrorRate(const modelRecType* pm, const char* pszPN, const char* pszLabel, long cError,
                   long cForms, long cLines, int iTagElem) {
    double dForms = cForms ? cError * 100.0 / cForms : 101.0;
    double dLines = cLines ? cError * 100.0 / cLines : 101.0;
    fprintf(stderr, "%s: %s%6.2f:%6.2f (%ld/%ld:%ld)", pszPN, pszLabel, dForms, dLines, cError, cForms,
            cLines);
    if (iTagElem < 0) {
        fprintf(stderr, ", flat");
    } else {
        const char* pszName = nullptr;
        if (pm->rgpszTagElemName && iTagElem < pm->cTagElem) pszName = pm->rgpszTagElemName[iTagElem];
        fprintf(stderr, ", cat %d (%s)", iTagElem, pszName ? pszName : "???");
    }
    fprintf(stderr, "\n");
    return 0;
}
