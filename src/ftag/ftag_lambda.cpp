// Lambda variation: the per-feature chains of training links, the geometric weight search of one
// feature on its linked positions, and the phase that runs it for every feature after training.
#include "ftag_lambda.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "ftag_errrate.h"
#include "ftag_prob.h"
#include "ftag_run.h"
#include "ftag_vtc.h"
#include "zb_base.h"

namespace {

enum { LV_MSG = 32 };

[[noreturn]] void LambdaQuit(int iStatus) {
    fflush(stdout);
    fflush(stderr);
    exit(iStatus);
}

// One VTC evaluation of positions 0 .. ilEnd-1 with output level 0; a failure ends the program with
// iStatus. The overall error line follows when a label is given.
void EvalVTC(dataRecType* pdt, modelRecType* pm, int fLinked, long ilEnd, int iStatus,
             const char* pszLabel) {
    if (ErrorRateDataVTC(pdt, pm, 0, fLinked, 0, ilEnd, 0, 0) > 0) LambdaQuit(iStatus);
    if (pszLabel) PrintErrorRate(pm, pm->prun->szPN, pszLabel, pm->cError, pdt->clForms, pdt->clLines, -1);
}

}  // namespace

std::vector<double> LambdaTrials(double dLambda0) {
    std::vector<double> vd;
    double dLimit = LV_LIMIT_MUL * dLambda0;
    if (dLimit > LV_LIMIT_MAX) dLimit = LV_LIMIT_MAX;
    for (double d = dLambda0 / LV_FIRST_DIV; d < dLimit; d *= LV_FACTOR) vd.push_back(d);
    return vd;
}

void LinkFeatureChains(dataRecType* pdtT, modelRecType* pm) {
    for (int te = 0; te < pm->cTagElem; te++) {
        const teRecType* pte = &pm->rgteTagElem[te];
        for (int k = 0; k < pte->cAmbClass; k++) {
            const acRecType* pac = &pm->rgacAmbClassArea[pte->iAmbClassFirst + k];
            for (long il = pac->ilFeatureFirst; il >= 0; il = pm->rgfdFeatureArea[il].ilFeatureNext)
                pm->rgfdFeatureArea[il].pftOfFeature = nullptr;
        }
    }
    for (long il = 0; il < pdtT->clData; il++)
        for (pftRecType* pft = pdtT->rgpftAll[il]; pft; pft = pft->pftNext) {
            pft->pftNextOfFeature = pft->pfd->pftOfFeature;
            pft->pfd->pftOfFeature = pft;
            pft->ilData = il;
        }
}

int VaryLambdaVTC(dataRecType* pdt, modelRecType* pm, int iTagElem, fdRecType* pfd, long ilFirst,
                  long ilEnd) {
    pm->prun->fDebugFull = 0;
    const int c = pm->cTagElem;
    // The caller's probability tables of GetTagProbs, one per category, and which of them are filled.
    std::vector<double> vdProbs;
    std::vector<char> vfTable;
    std::vector<double> vdTrial;
    try {
        vdProbs.assign(static_cast<size_t>(c) * FT_PROB_TABLE, 0.0);
        vfTable.assign(static_cast<size_t>(c), 0);
        vdTrial = LambdaTrials(pfd->dLambda);
    } catch (const std::bad_alloc&) {
        return LV_ERR_ALLOC;
    }

    // The stretch of the feature's chain inside [ilFirst, ilEnd).
    auto fInside = [&](const pftRecType* pft) { return pft->ilData >= ilFirst && pft->ilData < ilEnd; };
    pftRecType* pftStart = pfd->pftOfFeature;
    while (pftStart && !fInside(pftStart)) pftStart = pftStart->pftNextOfFeature;
    pftRecType* pftStop = pftStart;
    while (pftStop && fInside(pftStop)) pftStop = pftStop->pftNextOfFeature;

    int r = 0;
    // One position: the tables of the categories in [iFrom, iTo) made again, the best candidate tag
    // chosen and the change of the error count it brings (-1, 0 or 1), in *pd. 0 or a positive code.
    auto fPosition = [&](pftRecType* pft, int iFrom, int iTo, long* pd) -> int {
        const long il = pft->ilData;
        const char* pszLine = pdt->rgpszDataLine[il];
        const dlRecType* pdl = &pdt->rgdl[il];
        // A position without candidate tags cannot be tagged, here as in the beam search.
        if (!GetMMtPtr(pdt->rgpszDataLine[il]) || pdl->cTags < 1) {
            char sz[FTAG_EVENT_BUF + 200];
            snprintf(sz, sizeof(sz), "%s: Set of possible tags missing at data line %ld: %s\n",
                     "VaryLambdaVTC", il, pszLine);
            zb_FatalError(ZB_MOD_APP, LV_MSG, sz);
        }
        for (int i = iFrom; i < iTo; i++) {
            int iBest = 0;
            r = GetTagProbs(FT_PROB_LINKED, nullptr, &vdProbs[static_cast<size_t>(i) * FT_PROB_TABLE],
                            &iBest, pm, i, pdt, il);
            if (r > 0) return LV_ERR_PROB;
            vfTable[i] = r != FT_PROB_ONE_VALUE;
        }
        *pd = 0;
        // The first of equally scored candidates wins.
        const char* pszBest = nullptr;
        double dBest = LV_SCORE_START;
        for (long t = 0; t < pdl->cTags; t++) {
            const char* pszTag = pdl->rgpszTags[t];
            double dScore = 1.0;
            for (int i = 0; i < c; i++)
                if (vfTable[i])
                    dScore *= vdProbs[static_cast<size_t>(i) * FT_PROB_TABLE +
                                      static_cast<unsigned char>(pszTag[i])];
            if (dScore > dBest) {
                dBest = dScore;
                pszBest = pszTag;
            }
        }
        // Every score is a product of probabilities, so the first candidate is always above the
        // start score; a candidate list of scores below it would keep the position as it was.
        if (!pszBest) return 0;
        long a = 0;
        for (int i = 0; i < c; i++)
            if (pszBest[i] != pszLine[i]) a = 1;
        const long b = pszBest[iTagElem] != pszLine[iTagElem] ? 1 : 0;
        long d = (pdt->rgfErrLine[il] - a) + (pdt->rgrgfErr[iTagElem][il] - b);
        if (d > 1) d = 1;
        if (d < -1) d = -1;
        *pd = d;
        return 0;
    };

    const double dLambda0 = pfd->dLambda;
    long clGainBest = 0;
    double dLambdaBest = dLambda0;
    std::vector<long> vclGain(vdTrial.size(), 0);
    // With LambdaNearest a trial as good as the best so far and nearer the feature's weight (by
    // ratio) replaces it: a weight is changed no further than its gain needs, so that a feature
    // whose work others do on the training positions' true context keeps its weight for tagging,
    // where that context is the beam's.
    auto fNearer = [&](double d) {
        return std::fabs(std::log(d / dLambda0)) < std::fabs(std::log(dLambdaBest / dLambda0));
    };
    // The outcome of trial k, once all its positions are counted.
    auto fJudge = [&](size_t k) {
        if (vclGain[k] > clGainBest) {
            clGainBest = vclGain[k];
            dLambdaBest = vdTrial[k];
            fprintf(stderr, "##########  better lambda %10.8f: improv %ld\n", vdTrial[k], vclGain[k]);
        } else if (pm->fLambdaNearest && clGainBest > 0 && vclGain[k] == clGainBest &&
                   fNearer(vdTrial[k])) {
            dLambdaBest = vdTrial[k];
        }
    };
    if (AnyProbTrace(pm)) {
        // The probability traces are written trial by trial, position by position, every table made
        // at every position.
        for (size_t k = 0; k < vdTrial.size(); k++) {
            pfd->dLambda = vdTrial[k];
            for (pftRecType* pft = pftStart; pft != pftStop; pft = pft->pftNextOfFeature) {
                long d = 0;
                if (fPosition(pft, 0, c, &d) > 0) return LV_ERR_PROB;
                vclGain[k] += d;
            }
            fJudge(k);
        }
    } else {
        // The feature's weight changes only the tables of its own category: the others are made
        // once per position, and only its category's again for each trial weight.
        for (pftRecType* pft = pftStart; pft != pftStop; pft = pft->pftNextOfFeature) {
            for (size_t k = 0; k < vdTrial.size(); k++) {
                pfd->dLambda = vdTrial[k];
                long d = 0;
                int iFrom = k == 0 ? 0 : iTagElem, iTo = k == 0 ? c : iTagElem + 1;
                if (fPosition(pft, iFrom, iTo, &d) > 0) return LV_ERR_PROB;
                vclGain[k] += d;
            }
        }
        for (size_t k = 0; k < vdTrial.size(); k++) fJudge(k);
    }

    if (clGainBest >= LV_GAIN_MIN) {
        pfd->dLambda = dLambdaBest;
        fprintf(stderr, "\n ~~~ lambda changed: %10.8f ---> %10.8f\n\n\n", dLambda0, dLambdaBest);
    } else {
        pfd->dLambda = dLambda0;
    }
    return r;
}

void VaryLambdas(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm) {
    dataRecType* pdtS = pm->pdtTest;
    EvalVTC(pdtT, pm, 1, pdtT->clData, 155, "BVL: VTC training data (true ctx) error:");
    LinkFeatureChains(pdtT, pm);

    for (int j = 0; j < pm->iLambdaIterations; j++) {
        fprintf(stderr, "Varying lambdas: iteration %d ^^^^^^^\n", j);
        EvalVTC(pdtT, pm, 0, pdtT->clData, 155, "VTC training data (cont.) error:");
        EvalVTC(pdtH, pm, 0, pdtH->clData, 156, "VTC heldout data error:");
        EvalVTC(pdtS, pm, 0, pdtS->clData, 157, "VTC test data error:");
        EvalVTC(pdtT, pm, 1, pdtT->clData, 155, "VTC training data (true ctx) error:");

        // The data shift: the error flags that every search of this lambda iteration compares with.
        fprintf(stderr, "---------------------------- data shift: %ld\n", 0L);
        EvalVTC(pdtT, pm, 1, pdtT->clData - 1, 154, nullptr);

        long n = 0;
        for (int te = 0; te < pm->cTagElem; te++) {
            const teRecType* pte = &pm->rgteTagElem[te];
            for (int k = 0; k < pte->cAmbClass; k++) {
                const acRecType* pac = &pm->rgacAmbClassArea[pte->iAmbClassFirst + k];
                for (long il = pac->ilFeatureFirst; il >= 0; il = pm->rgfdFeatureArea[il].ilFeatureNext) {
                    fdRecType* pfd = &pm->rgfdFeatureArea[il];
                    fprintf(stderr, "%ld: ", n++);
                    PrintFeature(stderr, pm, pfd);
                    fprintf(stderr, "\n");
                    int r = VaryLambdaVTC(pdtT, pm, te, pfd, 0, pdtT->clData - 1);
                    if (r > 0) {
                        fprintf(stderr, "%s: lambda variation err: code %d\n", pm->prun->szPN, r);
                        LambdaQuit(153);
                    }
                }
            }
        }

        EvalVTC(pdtT, pm, 1, pdtT->clData, 131, "end-of-shift VTC tr (true ctx) error:");
        EvalVTC(pdtT, pm, 0, pdtT->clData, 131, "end-of-shift VTC tr (cont.) error:");
        EvalVTC(pdtH, pm, 0, pdtH->clData, 132, "end-of-shift VTC ho error:");
    }
}
