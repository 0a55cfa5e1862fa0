// The training loop: per iteration the settings, the pool, and one pass per category in which the
// candidates of every class with enough errors are tried with a lambda search and kept or removed.
#include "ftag_train.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "ftag_errrate.h"
#include "ftag_fgen.h"
#include "ftag_lambda.h"
#include "ftag_options.h"
#include "ftag_pool.h"
#include "ftag_run.h"
#include "ftag_vtc.h"
#include "zb_base.h"
#include "zb_hash.h"

namespace {

// The bytes a category pass may hold for the firing chains of the records it has tried.
size_t cbFiringLimit = CB_FIRING_KEEP;

// A position code: the difference from the previous position (0 before the first), zigzag-mapped
// so that steps down stay small, in groups of 7 bits, low group first, the high bit marking a group
// that is followed by another.
template <class Visit>
void ForEachPositionCode(const unsigned char* pb, size_t cb, Visit fVisit) {
    long il = 0;
    for (size_t i = 0; i < cb;) {
        unsigned long u = 0;
        for (int iShift = 0; i < cb && iShift < 64; iShift += 7) {
            unsigned char b = pb[i++];
            u |= static_cast<unsigned long>(b & 0x7f) << iShift;
            if (!(b & 0x80)) break;
        }
        il += static_cast<long>(u >> 1) ^ -static_cast<long>(u & 1);
        fVisit(il);
    }
}

}  // namespace

void AppendPositionCodes(const std::vector<long>& vil, std::vector<unsigned char>* pvb) {
    long ilPrev = 0;
    for (long il : vil) {
        long d = il - ilPrev;
        ilPrev = il;
        unsigned long u = (static_cast<unsigned long>(d) << 1) ^ static_cast<unsigned long>(d >> 63);
        for (; u >= 0x80; u >>= 7) pvb->push_back(static_cast<unsigned char>(u | 0x80));
        pvb->push_back(static_cast<unsigned char>(u));
    }
}

void DecodePositionCodes(const unsigned char* pb, size_t cb, std::vector<long>* pvil) {
    ForEachPositionCode(pb, cb, [pvil](long il) { pvil->push_back(il); });
}

void SetFiringStoreLimit(size_t cb) {
    cbFiringLimit = cb;
}

namespace {

// The training links live until they are all released at once, so they are cut from blocks of
// C_LINK_BLOCK rather than allocated one by one: a link then costs its own size only.
constexpr size_t C_LINK_BLOCK = 32768;
struct linkStoreRecType {
    std::vector<std::unique_ptr<pftRecType[]>> vBlock;
    size_t cUsed = C_LINK_BLOCK;  // links taken from the last block
};
linkStoreRecType links;

// Pushes a new training link of the feature on the chain of position il: false when memory is
// exhausted.
bool PushTrainLink(dataRecType* pdtT, fdRecType* pfd, long il) {
    if (links.cUsed == C_LINK_BLOCK) {
        pftRecType* p = new (std::nothrow) pftRecType[C_LINK_BLOCK];
        if (!p) return false;
        links.vBlock.emplace_back(p);
        links.cUsed = 0;
    }
    pftRecType* pft = &links.vBlock.back()[links.cUsed++];
    *pft = pftRecType{pfd, pdtT->rgpftAll[il], nullptr, il};
    pdtT->rgpftAll[il] = pft;
    return true;
}

}  // namespace

void ReleaseTrainLinks() {
    std::vector<std::unique_ptr<pftRecType[]>>().swap(links.vBlock);
    links.cUsed = C_LINK_BLOCK;
}

namespace {

// One VTC evaluation of a whole table with output level 0; a failure ends the program with iStatus.
// The overall error line follows when a label is given.
int EvalVTC(dataRecType* pdt, modelRecType* pm, int fLinked, int iStatus, const char* pszLabel,
            long clCount) {
    int r = ErrorRateDataVTC(pdt, pm, 0, fLinked, 0, pdt->clData, 0, 0);
    if (r > 0) FtagQuit(iStatus);
    if (pszLabel) PrintErrorRate(pm, pm->prun->szPN, pszLabel, pm->cError, pdt->clForms, clCount, -1);
    return r;
}

// The pool of one iteration, by the feature mode: read from the pool file or generated and sorted.
void ObtainPool(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm, int iIteration) {
    if (pm->iFeatureMode == 2) {
        int r = ReadFeaturesPool(pm);
        if (r > 0) FtagQuit(19, "%s: cannot read feature pool: code %d\n", pm->prun->szPN, r);
    } else {
        pm->phFeatureSugg = zb_HashNew(pm->clFeatureSuggSize, 200000, 4000);
        if (!pm->phFeatureSugg)
            FtagFatal("init feature hash table (generation) failed: features %ld, str %ld)",
                      pm->clFeatureSuggSize, 200000L);
        static const char* const rgpszTemplate[] = {"=base=", "=base2=", "=base3=", "=base4="};
        static const int rgiStatus[] = {191, 193, 190, 176};
        for (int b = 0; b < 4; b++) {
            if (!strstr(pm->ftTemplates, rgpszTemplate[b])) continue;
            // The first iteration generates at every word, unless GenerateAtErrors asks for the
            // mistagged ones only, as every later iteration does.
            int r = GenerateFSG5(pm, pdtT, b + 1, 0, iIteration == 0 && !pm->fGenerateAtErrors ? 1 : 0);
            if (r > 0)
                FtagQuit(rgiStatus[b], "%s: cannot generate feature pool (%s): code %d\n", pm->prun->szPN,
                         pm->ftTemplates, r);
        }
        if (SortFeatureSugg(pm) != 0)
            FtagFatal("cannot sort/write/prepare for training the generated feature pool.");
    }
    fprintf(stderr, "features pool size: %ld\n", pm->cFeatureSugg);
    if (pm->fCountBatch == 1 && ReSortFeatureSugg(pdtT, pdtH, pm) != 0)
        FtagFatal("cannot re-sort feature pool for training.");
}

// The visit of one training position while the firing chain of the candidate pfd is built: the
// position is pushed at the head of the chain (*pilFiringFirst) when the candidate fires there, that is
// when the position has an ambiguous class of category te (two tags or more) and the candidate matches
// it; a firing position where the category is in error adds one to *pclPotential.
auto FiringVisit(modelRecType* pm, fdRecType* pfd, dataRecType* pdtT, int te, long* pilFiringFirst,
                 long* pclPotential) {
    const char* rgfErr = pdtT->rgrgfErr[te];
    return [=](long il) {
        const char* pszAC = pdtT->rgdl[il].rgpszAC ? pdtT->rgdl[il].rgpszAC[te] : nullptr;
        if (!pszAC || !pszAC[0] || !pszAC[1]) return;
        if (!FeatureTrain(pm, pfd, pdtT, il)) return;
        pdtT->rgilNextFiring[il] = *pilFiringFirst;
        *pilFiringFirst = il;
        if (rgfErr[il]) ++*pclPotential;
    };
}

// Visits the positions where a candidate of class pac may fire, in the order of the class's walk.
// A global class: the positions the index offered (fIndexed), or every position. Another class: the
// offered positions of the class, as fVisitOffered visits them, or the class chain from the highest
// position down.
template <class Visit, class VisitOffered>
void VisitClassPositions(const acRecType* pac, const dataRecType* pdtT, bool fIndexed,
                         const std::vector<long>& vil, Visit fVisit, VisitOffered fVisitOffered) {
    if (pac->fGlobalAC) {
        if (fIndexed)
            for (long il : vil) fVisit(il);
        else
            for (long il = 0; il < pdtT->clData; il++) fVisit(il);
    } else if (fIndexed) {
        fVisitOffered();
    } else {
        for (long il = pac->ilDataFirst; il >= 0; il = pdtT->rgilNextInAC[il]) fVisit(il);
    }
}

// The firing chains of the pool records a category pass has tried, each as the position codes of
// its chain from the tail to the head (the order in which the chain was pushed), in blocks of
// CB_FIRING_BLOCK bytes; a chain longer than a block has a block of its own size. A chain that would
// take the store past its limit is not kept: the record's chain is made again when it is tried.
constexpr size_t CB_FIRING_BLOCK = size_t(1) << 20;
constexpr size_t CB_FIRING_ENTRY = 64;  // about the memory of one entry of the map
struct firingStoreRecType {
    struct codesRecType {
        const unsigned char* pb;
        size_t cb;
    };
    std::unordered_map<long, codesRecType> map;  // pool index -> the codes of its chain
    std::vector<std::unique_ptr<unsigned char[]>> vpbBlock;
    unsigned char* pbFree = nullptr;  // the room left in the last block
    size_t cbFree = 0;
    size_t cbHeld = 0;  // blocks and entries

    const codesRecType* Find(long ilSugg) const {
        auto it = map.find(ilSugg);
        return it == map.end() ? nullptr : &it->second;
    }
    // Keeps a copy of the codes for the record, unless the limit forbids it.
    void Keep(long ilSugg, const std::vector<unsigned char>& vb) {
        const size_t cb = vb.size();
        const size_t cbBlock = cb > cbFree ? std::max(cb, CB_FIRING_BLOCK) : 0;
        if (cbHeld + cbBlock + CB_FIRING_ENTRY > cbFiringLimit) return;
        if (cbBlock > 0) {
            vpbBlock.emplace_back(new unsigned char[cbBlock]);
            cbHeld += cbBlock;
            if (cbBlock > CB_FIRING_BLOCK) {
                // A block of its own: the room left in the current block stays in use.
                memcpy(vpbBlock.back().get(), vb.data(), cb);
                map[ilSugg] = codesRecType{vpbBlock.back().get(), cb};
                cbHeld += CB_FIRING_ENTRY;
                return;
            }
            pbFree = vpbBlock.back().get();
            cbFree = cbBlock;
        }
        if (cb > 0) memcpy(pbFree, vb.data(), cb);
        map[ilSugg] = codesRecType{pbFree, cb};
        pbFree += cb;
        cbFree -= cb;
        cbHeld += CB_FIRING_ENTRY;
    }
    void Clear() {
        std::unordered_map<long, codesRecType>().swap(map);
        std::vector<std::unique_ptr<unsigned char[]>>().swap(vpbBlock);
        pbFree = nullptr;
        cbFree = 0;
        cbHeld = 0;
    }
};

// What a category pass knows besides the class chains: the class record of every training position
// (that of its chain) and the firing chains of the pool records tried so far. A record's firing
// positions depend only on the data and the record, which stay the same through the pass, so a
// record tried again at a lower threshold takes its chain from here.
struct passStateRecType {
    const dataRecType* pdt;
    int te;
    std::vector<const acRecType*> vpacAt;
    std::unordered_map<const acRecType*, long> mapClassSize;  // positions of each class
    firingStoreRecType firing;
    // What a candidate's trial depends on besides the data: the error flags and links at its firing
    // positions. Only an acceptance changes them, and only where the accepted feature fires: each
    // position keeps the number of the last acceptance that linked a feature there.
    long cAccepted = 0;  // acceptances of the pass
    // Per position: the acceptance that last linked a feature there (4 bytes a position: the memo
    // check reads it at every firing position, so the array is kept small).
    std::vector<uint32_t> vlTouched;
    // The last acceptance of a feature of each class, and of the global class.
    std::unordered_map<const acRecType*, long> mapLastAccepted;
    long cLastGlobal = 0;
    // The outcome of each pool record's last trial and the acceptance count it was made with: while
    // no acceptance since has touched the record's firing positions, a trial gives the same outcome.
    struct trialRecType {
        long cStamp;
        long clPotential;
        long clBest;  // LONG_MAX when the lambda search was not run
        double dLambdaBest;
    };
    std::unordered_map<long, trialRecType> mapTrial;  // pool index -> last trial
};
passStateRecType pass;

long LastAcceptance(const acRecType* pac) {
    auto it = pass.mapLastAccepted.find(pac);
    return it == pass.mapLastAccepted.end() ? 0 : it->second;
}

// A worker process trains one category for its parent (see TrainCategoriesInWorkers). Its features
// take their final numbers only when the parent adds them to its model, so the numbers of its own
// features are marked in its trace and renumbered by the parent.
struct workerRecType {
    bool fWorker = false;
    long ilFeatureFrom = 0;                     // the first number of the worker's own features
    std::vector<std::vector<long>> vvilFiring;  // per accepted feature: its firing positions, in order
};
workerRecType worker;

const char szMarkOpen[] = "\001\002";
const char szMarkClose[] = "\002\001";

// Writes a feature number to the trace, marked when it is one of a worker's own features.
void PrintFeatureNumber(long il) {
    if (worker.fWorker && il >= worker.ilFeatureFrom)
        fprintf(stderr, "%s%ld%s", szMarkOpen, il, szMarkClose);
    else
        fprintf(stderr, "%ld", il);
}

// PrintFeature on the error stream, with the number of the next feature marked in a worker.
void PrintFeatureTrace(const modelRecType* pm, const fdRecType* pfd) {
    if (!worker.fWorker) {
        PrintFeature(stderr, pm, pfd);
        return;
    }
    char* pch = nullptr;
    size_t cb = 0;
    FILE* f = open_memstream(&pch, &cb);
    if (!f) FtagFatal("cannot open a memory stream for the trace");
    PrintFeature(f, pm, pfd);
    fclose(f);
    std::string str(pch, cb);
    free(pch);
    size_t i = str.rfind(",^");
    fwrite(str.data(), 1, i == std::string::npos ? str.size() : i, stderr);
    if (i != std::string::npos) {
        fputs(",^", stderr);
        PrintFeatureNumber(pfd->ilFeatureNext);
    }
    fflush(stderr);
}

// Whether a trial writes trace lines (then every trial is run as it comes).
bool TrialTraced(const modelRecType* pm) {
    const runRecType* prun = pm->prun;
    return prun->fDebug2 || prun->fDebug4 || prun->fDebug5 || prun->fDebug6 || prun->fDebug7 ||
           prun->fDebug8 || prun->fDebug10 || prun->fDebugFull;
}

// Chains the training positions of every class of the category (highest position first) and
// empties the positions' pass links, which the previous pass has already freed.
void ChainClassPositions(dataRecType* pdtT, modelRecType* pm, int te) {
    teRecType* pte = &pm->rgteTagElem[te];
    ForgetClassChains();
    pass.pdt = pdtT;
    pass.te = te;
    pass.vpacAt.assign(static_cast<size_t>(pdtT->clData > 0 ? pdtT->clData : 0), nullptr);
    pass.firing.Clear();
    pass.mapClassSize.clear();
    pass.mapTrial.clear();
    pass.cAccepted = 0;
    pass.mapLastAccepted.clear();
    pass.cLastGlobal = 0;
    pass.vlTouched.assign(static_cast<size_t>(pdtT->clData > 0 ? pdtT->clData : 0), 0);
    for (int k = 0; k < pte->cAmbClass; k++) pm->rgacAmbClassArea[pte->iAmbClassFirst + k].ilDataFirst = -1;
    // Class strings are interned, so the look-up by text is done once per distinct string.
    std::unordered_map<const char*, acRecType*> mapAC;
    for (long il = 0; il < pdtT->clData; il++) {
        const char* pszAC = pdtT->rgdl[il].rgpszAC ? pdtT->rgdl[il].rgpszAC[te] : nullptr;
        acRecType* pac = nullptr;
        if (pszAC) {
            auto it = mapAC.find(pszAC);
            if (it == mapAC.end()) it = mapAC.emplace(pszAC, FindAmbClassRec(pszAC, pte, pm)).first;
            pac = it->second;
        }
        if (pac) {
            pdtT->rgilNextInAC[il] = pac->ilDataFirst;
            pac->ilDataFirst = il;
        }
        pass.vpacAt[static_cast<size_t>(il)] = pac;
        if (pac) pass.mapClassSize[pac]++;
    }
    // The chains stay as they are until the pass ends: the class indexes made on them can be kept.
    KeepClassIndexes(true);
}

// LinkFeature for the pool record ilSugg within the current category pass: the same firing chain
// and potential count, the chain taken from the pass's store when the record was tried before.
void LinkFeatureInPass(modelRecType* pm, dataRecType* pdtT, int te, acRecType* pac, long* pclPotential,
                       long* pilFiringFirst, fdRecType* pfd, long ilSugg, std::vector<long>* pvilChain) {
    *pclPotential = 0;
    *pilFiringFirst = -1;
    pvilChain->clear();
    const char* rgfErr = pdtT->rgrgfErr[te];
    if (const firingStoreRecType::codesRecType* pcodes = pass.firing.Find(ilSugg)) {
        // The codes run from the tail of the chain: each position is pushed at the head.
        ForEachPositionCode(pcodes->pb, pcodes->cb, [&](long il) {
            pdtT->rgilNextFiring[il] = *pilFiringFirst;
            *pilFiringFirst = il;
            if (rgfErr[il]) ++*pclPotential;
            pvilChain->push_back(il);
        });
        std::reverse(pvilChain->begin(), pvilChain->end());
        return;
    }
    static std::vector<long> vil;
    auto fVisit = FiringVisit(pm, pfd, pdtT, te, pilFiringFirst, pclPotential);
    // Within a class the class's own index offers its positions in ascending order: visited from
    // the highest down, as the class chain runs.
    if (!pac->fGlobalAC &&
        FeatureTrainCandidatesInClass(pm, pfd, pdtT, pac, pac->ilDataFirst, pdtT->rgilNextInAC, &vil)) {
        for (size_t k = vil.size(); k-- > 0;) fVisit(vil[k]);
    } else {
        // A class much smaller than the positions the index offers is walked instead.
        long clMax = -1;
        if (!pac->fGlobalAC) {
            auto itSize = pass.mapClassSize.find(pac);
            clMax = (itSize == pass.mapClassSize.end() ? 0 : itSize->second) * CL_CLASS_WALK_FACTOR;
        }
        bool fIndexed = FeatureTrainCandidates(pm, pfd, pdtT, &vil, clMax) != 0;
        VisitClassPositions(pac, pdtT, fIndexed, vil, fVisit, [&] {
            // The class chain runs from the highest position down: the offered positions of the class
            // in the same order.
            for (size_t k = vil.size(); k-- > 0;)
                if (pass.vpacAt[static_cast<size_t>(vil[k])] == pac) fVisit(vil[k]);
        });
    }
    static std::vector<long> vilChain;
    static std::vector<unsigned char> vbCodes;
    vilChain.clear();
    for (long il = *pilFiringFirst; il >= 0; il = pdtT->rgilNextFiring[il]) vilChain.push_back(il);
    pvilChain->assign(vilChain.begin(), vilChain.end());
    std::reverse(vilChain.begin(), vilChain.end());
    vbCodes.clear();
    AppendPositionCodes(vilChain, &vbCodes);
    pass.firing.Keep(ilSugg, vbCodes);
}

// The class of a candidate disagrees with the class it was asked for: a report, nothing more.
void ReportMismatch(const modelRecType* pm, const acRecType* pac, const fdRecType* pfd) {
    const char* pszOwn = pfd->pacOfFeature ? pfd->pacOfFeature->pszAmbClass : nullptr;
    bool fMismatch = !pfd->pszACFeature || strcmp(pfd->pszACFeature, pac->pszAmbClass) != 0 ||
                     pfd->pacOfFeature != pac || !pszOwn || strcmp(pszOwn, pac->pszAmbClass) != 0;
    if (!fMismatch) return;
    fprintf(stderr, "MISMATCH: pac->pszAmbClass == %s, ", pac->pszAmbClass);
    fprintf(stderr, "fdSuggested.pszACFeature == %s, ", pfd->pszACFeature ? pfd->pszACFeature : "(null)");
    fprintf(stderr, "fdSuggested.pacOfFeature->pszAmbClass == %s\n", pszOwn ? pszOwn : "(null)");
    PrintFeature(stderr, pm, pfd);
    fprintf(stderr, " (end of mismatch report)\n");
}

// Tries every candidate of one class at threshold thr. 0 or a TR_ERR_* code.
int TrainClass(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm, int te, acRecType* pac, long thr,
               fdRecType* pfdSuggested) {
    teRecType* pte = &pm->rgteTagElem[te];
    for (int fFirst = 1;; fFirst = 0) {
        int r = SuggestFeature(pfdSuggested, pdtT, pdtH, pm, pte, pac, fFirst);
        if (r > 0) return (fFirst ? TR_ERR_SUGG_FIRST : TR_ERR_SUGG_NEXT) + r;
        if (r < 0) return 0;
        ReportMismatch(pm, pac, pfdSuggested);
        if (pfdSuggested->rgclCnt[1] < thr) continue;

        // A record tried before in this pass whose firing positions no acceptance has touched since
        // gives the same outcome again: one that fell short is passed over, one that now reaches the
        // threshold is accepted with the weight its search found. (A full feature area goes on to
        // AddFeature, which reports it.)
        const long ilSugg = pac->ilFeatureSuggAct;
        const bool fInPass = pass.pdt == pdtT && pass.te == te && pdtT->clData <= INT_MAX;
        const bool fMemo =
            fInPass && !TrialTraced(pm) && pm->rgfdFeatureArea && pm->cFeature < pm->clFeatureAreaSize;
        const passStateRecType::trialRecType* ptrKept = nullptr;
        if (fMemo) {
            auto it = pass.mapTrial.find(ilSugg);
            const firingStoreRecType::codesRecType* pcodes = pass.firing.Find(ilSugg);
            if (it != pass.mapTrial.end() && pcodes) {
                // A feature of a class other than the global one fires only at the class's positions:
                // when no feature of the class or of the global class was accepted since the trial,
                // none of its positions was touched.
                const long cStamp = it->second.cStamp;
                bool fSame = !pac->fGlobalAC ? LastAcceptance(pac) <= cStamp && pass.cLastGlobal <= cStamp
                                             : pass.cAccepted == cStamp;
                long clPotential = 0;
                if (!fSame) {
                    fSame = true;
                    ForEachPositionCode(pcodes->pb, pcodes->cb, [&](long il) {
                        if (pass.vlTouched[static_cast<size_t>(il)] > cStamp) fSame = false;
                        clPotential += pdtT->rgrgfErr[te][il] ? 1 : 0;
                    });
                }
                if (fSame && it->second.clPotential < thr) continue;
                if (fSame && it->second.clBest != LONG_MAX) {
                    // The lambda search was run: its best improvement decides.
                    if (it->second.clBest < thr) continue;
                    ptrKept = &it->second;
                } else if (!fSame && clPotential < thr) {
                    // The potential count alone decides: the record is passed over as its trial would.
                    it->second = passStateRecType::trialRecType{pass.cAccepted, clPotential, LONG_MAX, 0.0};
                    continue;
                }
            }
        }

        r = AddFeature(pfdSuggested, pm, pac);
        if (r > 0) return TR_ERR_ADD + r;
        fdRecType* pfd = &pm->rgfdFeatureArea[pm->cFeature - 1];
        long clPotential = 0, ilFiringFirst = -1;
        static std::vector<long> vilChain;  // the firing chain's positions, in chain order
        vilChain.clear();
        if (fInPass) {
            LinkFeatureInPass(pm, pdtT, te, pac, &clPotential, &ilFiringFirst, pfd, ilSugg, &vilChain);
        } else {
            r = LinkFeature(pm, pdtT, pdtH, te, pac, &clPotential, &ilFiringFirst, pfd);
            if (r > 0) return TR_ERR_CLASS + r;
        }
        if (pm->prun->fDebug8) {
            PrintFeature(stderr, pm, pfd);
            fprintf(stderr, "\n");
        }
        long clBest = 0;
        double dLambdaBest = 0.0;
        if (ptrKept) {
            clBest = ptrKept->clBest;
            dLambdaBest = ptrKept->dLambdaBest;
        } else {
            if (fMemo)
                pass.mapTrial[ilSugg] =
                    passStateRecType::trialRecType{pass.cAccepted, clPotential, LONG_MAX, 0.0};
            if (clPotential < thr) {
                r = DelFeature(pm, pac);
                if (r > 0) return TR_ERR_DEL_POTENTIAL + r;
                continue;
            }
            r = SearchLambda(pdtT, pm, pac, ilFiringFirst, te, pfd, &clBest, &dLambdaBest,
                             fInPass ? &vilChain : nullptr);
            if (r > 0) return r;
            if (fMemo) {
                pass.mapTrial[ilSugg].clBest = clBest;
                pass.mapTrial[ilSugg].dLambdaBest = dLambdaBest;
            }
            if (clBest < thr) {
                r = DelFeature(pm, pac);
                if (r > 0) return TR_ERR_DEL_LAMBDA + r;
                continue;
            }
        }

        pfd->dLambda = dLambdaBest;
        fprintf(stderr, "___Max improvement %ld, (bef %ld), max lambda: %f\n", clBest, pac->clErrorPrevAC,
                dLambdaBest);
        r = LinkTrainFeature(pm, pdtT, pdtH, ilFiringFirst, pfd);
        if (r > 0) return TR_ERR_LINKTRAIN + r;
        pass.cAccepted++;
        if (fInPass) {
            for (long il = ilFiringFirst; il >= 0; il = pdtT->rgilNextFiring[il])
                pass.vlTouched[static_cast<size_t>(il)] = static_cast<uint32_t>(pass.cAccepted);
            (pac->fGlobalAC ? pass.cLastGlobal : pass.mapLastAccepted[pac]) = pass.cAccepted;
        }
        // Since the class's last count only trials have run, which change no flag: the new links can
        // change the predictions only where the feature fires. (The trace's "+best" lines need the
        // whole walk.)
        r = fInPass && !TrialTraced(pm) ? ErrorRateAmbClassAfterLink(pdtT, pm, pac, ilFiringFirst, te)
                                        : ErrorRateAmbClass(pdtT, pm, pac, te);
        if (r > 0) return TR_ERR_RECOUNT + r;
        pm->prun->fDebug6 = 0;
        if (worker.fWorker) {
            std::vector<long> vil;
            for (long il = ilFiringFirst; il >= 0; il = pdtT->rgilNextFiring[il]) vil.push_back(il);
            worker.vvilFiring.push_back(std::move(vil));
        }
        if (pac->ilFeatureFirst >= 0) {
            fputs("<", stderr);
            PrintFeatureNumber(static_cast<int>(pac->ilFeatureFirst));
            fputs(">: ", stderr);
            PrintFeatureTrace(pm, &pm->rgfdFeatureArea[pac->ilFeatureFirst]);
            fprintf(stderr, "\n");
        }
        fprintf(stderr, "___improvement %ld, new error rate: %ld\n", pac->clErrorPrevAC - pac->clErrorAC,
                pac->clErrorAC);
        pac->clErrorPrevAC = pac->clErrorAC;
    }
}

// The progress line after a scan of the category's classes at threshold thr: the features accepted
// in the pass so far, the time since the pass started and an estimate of the time left: the scans
// still to come (the threshold halves down to the minimum), each taking as long as this one.
void PrintProgress(const modelRecType* pm, int te, long thr, long cAccepted,
                   std::chrono::steady_clock::time_point tStart,
                   std::chrono::steady_clock::time_point tScan) {
    auto tNow = std::chrono::steady_clock::now();
    double dElapsed = std::chrono::duration<double>(tNow - tStart).count();
    double dScan = std::chrono::duration<double>(tNow - tScan).count();
    int cLeft = 0;
    for (long t = thr; t > pm->cThrMin; cLeft++) t = t / 2 < pm->cThrMin ? pm->cThrMin : t / 2;
    const char* pszName =
        pm->rgpszTagElemName && pm->rgpszTagElemName[te] ? pm->rgpszTagElemName[te] : "???";
    fprintf(stderr,
            "progress: cat %d (%s), thr %ld, features accepted %ld, elapsed %.1f s, left about %.1f s\n",
            te, pszName, thr, cAccepted, dElapsed, dScan * cLeft);
}

// A category pass up to the release of its links; the error recount and its lines follow in
// FinishCategory. 0 or a TR_ERR_* code.
int TrainCategoryPass(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm, int te, int iIteration,
                      fdRecType* pfdSuggested) {
    teRecType* pte = &pm->rgteTagElem[te];
    pte->clErrorPrev = pdtT->clData;
    ChainClassPositions(pdtT, pm, te);

    long thr = iIteration == 0 && pm->iMultiPass == 1 ? pte->clErrorPrev / 2 : 0;
    if (thr < pm->cThrMin) thr = pm->cThrMin;
    const auto tStart = std::chrono::steady_clock::now();
    const long cFeatureStart = pm->cFeature;
    if (pm->cThrMin <= pte->clErrorPrev) {
        while (true) {
            const auto tScan = std::chrono::steady_clock::now();
            long clMaxErr = 0;
            for (int k = 0; k < pte->cAmbClass; k++) {
                acRecType* pac = &pm->rgacAmbClassArea[pte->iAmbClassFirst + k];
                int r = ErrorRateAmbClass(pdtT, pm, pac, te);
                if (r > 0) return TR_ERR_CLASS + r;
                pac->clErrorPrevAC = pac->clErrorAC;
                if (pac->clErrorAC > clMaxErr) clMaxErr = pac->clErrorAC;
                fprintf(stderr, "err rate: %s: %ld, thr %ld\n", pac->pszAmbClass, pac->clErrorAC, thr);
                if (pac->clErrorAC < thr) continue;
                r = TrainClass(pdtT, pdtH, pm, te, pac, thr, pfdSuggested);
                if (r > 0) return r;
            }
            PrintProgress(pm, te, thr, pm->cFeature - cFeatureStart, tStart, tScan);
            if (thr <= pm->cThrMin) break;
            thr /= 2;
            if (thr > clMaxErr) thr = clMaxErr;
            if (thr < pm->cThrMin) thr = pm->cThrMin;
        }
    }

    fprintf(stderr, "Freeing memory for pft links.\n");
    pass.pdt = nullptr;
    KeepClassIndexes(false);
    pass.firing.Clear();
    std::unordered_map<long, passStateRecType::trialRecType>().swap(pass.mapTrial);
    std::vector<uint32_t>().swap(pass.vlTouched);
    return 0;
}

// The end of a category pass: the error of every category recounted and the category's and the
// overall error lines.
void FinishCategory(dataRecType* pdtT, modelRecType* pm, int te) {
    teRecType* pte = &pm->rgteTagElem[te];
    int r = ErrorRateData(pdtT, pm, 0);
    if (r > 0) FtagQuit(15, "%s: cannot compute tr error rate: code %d\n", pm->prun->szPN, r);
    PrintErrorRate(pm, pm->prun->szPN, "*** training data error:", pte->clError, pdtT->clForms,
                   pdtT->clLines, te);
    PrintErrorRate(pm, pm->prun->szPN, "*** training data error:", pm->cError, pdtT->clForms, pdtT->clLines,
                   -1);
}

// ---- Categories trained side by side ----
// A category pass reads the true tags of the context and changes only its own classes, features,
// links and error flags, so several passes can run at once, each in a worker process forked from
// the trainer. A worker writes its trace to a file and its outcome to another: the features it
// accepted (with their value counts and firing positions) and its classes' state. The trainer takes
// the categories in order: it adds a finished category's features to its model as the pass would
// have added them, copies the trace with the features renumbered, and recounts the errors. The
// model, the standard output and the trace are those of one pass after the other.

enum {
    WK_MAGIC = 0x6674776b,
};

bool WriteAll(FILE* f, const void* pv, size_t cb) {
    return cb == 0 || fwrite(pv, 1, cb, f) == cb;
}
bool ReadAll(FILE* f, void* pv, size_t cb) {
    return cb == 0 || fread(pv, 1, cb, f) == cb;
}

// The worker's outcome: the pass result, the classes of the category and the accepted features.
bool WriteOutcome(const char* pszPath, const modelRecType* pm, int te, int r) {
    FILE* f = fopen(pszPath, "wb");
    if (!f) return false;
    const teRecType* pte = &pm->rgteTagElem[te];
    long rgl[6] = {WK_MAGIC, r, worker.ilFeatureFrom, pm->cFeature, pte->clError, pte->clErrorPrev};
    bool fOk = WriteAll(f, rgl, sizeof(rgl));
    for (int k = 0; fOk && k < pte->cAmbClass; k++)
        fOk = WriteAll(f, &pm->rgacAmbClassArea[pte->iAmbClassFirst + k], sizeof(acRecType));
    for (long il = worker.ilFeatureFrom; fOk && il < pm->cFeature; il++) {
        const fdRecType* pfd = &pm->rgfdFeatureArea[il];
        fOk = WriteAll(f, pfd, sizeof(fdRecType));
        const long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
        long cValue = rgcl && pfd->cValue > 0 ? pfd->cValue : 0;
        fOk = fOk && WriteAll(f, &cValue, sizeof(cValue)) && WriteAll(f, rgcl, sizeof(long) * cValue);
        size_t k = static_cast<size_t>(il - worker.ilFeatureFrom);
        long cFiring = k < worker.vvilFiring.size() ? static_cast<long>(worker.vvilFiring[k].size()) : 0;
        fOk = fOk && WriteAll(f, &cFiring, sizeof(cFiring)) &&
              (cFiring == 0 || WriteAll(f, worker.vvilFiring[k].data(), sizeof(long) * cFiring));
    }
    return fclose(f) == 0 && fOk;
}

// Copies a worker's trace to the error stream, its own feature numbers moved by lShift.
void CopyTrace(const char* pszPath, long lShift) {
    FILE* f = fopen(pszPath, "rb");
    if (!f) return;
    std::string str;
    char rgch[65536];
    for (size_t cb; (cb = fread(rgch, 1, sizeof(rgch), f)) > 0;) str.append(rgch, cb);
    fclose(f);
    size_t i = 0;
    while (i < str.size()) {
        size_t j = str.find(szMarkOpen, i);
        size_t k = j == std::string::npos ? j : str.find(szMarkClose, j + 2);
        if (k == std::string::npos) {
            fwrite(str.data() + i, 1, str.size() - i, stderr);
            break;
        }
        fwrite(str.data() + i, 1, j - i, stderr);
        fprintf(stderr, "%ld", atol(str.c_str() + j + 2) + lShift);
        i = k + 2;
    }
    fflush(stderr);
}

// Adds a worker's outcome to the model: the features, renumbered to follow those in the model, their
// links at their firing positions, and the classes' state. The pass result, or TR_ERR_ADD + 1 when
// the feature area cannot take the features; *plShift receives the renumbering.
int TakeOutcome(const char* pszPath, dataRecType* pdtT, modelRecType* pm, int te, long* plShift) {
    FILE* f = fopen(pszPath, "rb");
    if (!f) FtagFatal("cannot read the outcome of the worker for category %d (%s)", te, pszPath);
    teRecType* pte = &pm->rgteTagElem[te];
    long rgl[6];
    if (!ReadAll(f, rgl, sizeof(rgl)) || rgl[0] != WK_MAGIC)
        FtagFatal("the outcome of the worker for category %d is damaged", te);
    const long ilFrom = rgl[2], cFeatureWorker = rgl[3];
    *plShift = pm->cFeature - ilFrom;
    auto Shift = [&](long il) { return il >= ilFrom ? il + *plShift : il; };
    if (rgl[1] > 0) {
        fclose(f);
        return static_cast<int>(rgl[1]);
    }
    pte->clError = rgl[4];
    pte->clErrorPrev = rgl[5];
    for (int k = 0; k < pte->cAmbClass; k++) {
        acRecType ac;
        if (!ReadAll(f, &ac, sizeof(ac)))
            FtagFatal("the outcome of the worker for category %d is damaged", te);
        acRecType* pac = &pm->rgacAmbClassArea[pte->iAmbClassFirst + k];
        pac->cFeatureAC = ac.cFeatureAC;
        pac->ilFeatureFirst = Shift(ac.ilFeatureFirst);
        pac->ilDataFirst = ac.ilDataFirst;
        pac->clErrorPrevAC = ac.clErrorPrevAC;
        pac->clErrorAC = ac.clErrorAC;
        pac->ilFeatureSuggAct = ac.ilFeatureSuggAct;
    }
    if (cFeatureWorker - ilFrom > pm->clFeatureAreaSize - pm->cFeature) {
        fclose(f);
        return TR_ERR_ADD + 1;
    }
    for (long il = ilFrom; il < cFeatureWorker; il++) {
        fdRecType fd;
        long cValue = 0, cFiring = 0;
        bool fOk = ReadAll(f, &fd, sizeof(fd)) && ReadAll(f, &cValue, sizeof(cValue)) && cValue >= 0 &&
                   cValue <= FT_AC_MAX + 1;
        long* rgcl = static_cast<long*>(calloc(cValue > 0 ? cValue : 1, sizeof(long)));
        if (!rgcl) FtagFatal("no memory for the value counts of a feature");
        fOk = fOk && ReadAll(f, rgcl, sizeof(long) * cValue) && ReadAll(f, &cFiring, sizeof(cFiring)) &&
              cFiring >= 0 && cFiring <= pdtT->clData;
        if (!fOk) FtagFatal("the outcome of the worker for category %d is damaged", te);
        fdRecType* pfd = &pm->rgfdFeatureArea[pm->cFeature];
        *pfd = fd;
        pfd->ilFeature = pm->cFeature;
        pfd->ilFeatureNext = Shift(fd.ilFeatureNext);
        pfd->rgclCntTagElemGivenFeature[0] = nullptr;
        pfd->rgclCntTagElemGivenFeature[1] = rgcl;
        pfd->pftOfFeature = nullptr;
        pm->cFeature++;
        // The training links of the feature, pushed as the pass pushed them.
        for (long k = 0; k < cFiring; k++) {
            long ilData = 0;
            if (!ReadAll(f, &ilData, sizeof(ilData)) || ilData < 0 || ilData >= pdtT->clData)
                FtagFatal("the outcome of the worker for category %d is damaged", te);
            if (!PushTrainLink(pdtT, pfd, ilData)) return TR_ERR_LINKTRAIN + 2;
        }
    }
    fclose(f);
    return 0;
}

// Starts the worker for category te: its trace and outcome go to files in szDir.
pid_t StartWorker(const std::string& strDir, dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm, int te,
                  int iIteration, fdRecType* pfdSuggested) {
    fflush(nullptr);
    zb_ReleaseFreeMemory();
    pid_t pid = fork();
    if (pid != 0) return pid;
    std::string strTrace = strDir + "/trace" + std::to_string(te);
    int fd = open(strTrace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(FT_WORKER_AGAIN);
    close(fd);
    worker.fWorker = true;
    worker.ilFeatureFrom = pm->cFeature;
    worker.vvilFiring.clear();
    // The pass reads only its own category's run of the pool.
    ReleasePoolOfOtherCategories(pm, te);
    int r = TrainCategoryPass(pdtT, pdtH, pm, te, iIteration, pfdSuggested);
    std::string strOut = strDir + "/outcome" + std::to_string(te);
    // A trace or outcome that did not reach its file (a full disk, a file size limit) would lose
    // the pass: the trainer runs it again itself.
    if (!WriteOutcome(strOut.c_str(), pm, te, r) || fflush(stderr) != 0 || ferror(stderr))
        _exit(FT_WORKER_AGAIN);
    _exit(0);
}

}  // namespace

// The order in which the workers start: the costliest category first, so that the longest pass
// does not start last and run alone. A pass tries each class's pool records against the class's
// errors, so a category's cost is taken as the sum over its classes of the errors left in the
// class (the flags of the last tagging) times the mean count of the class's pool records (about the
// positions a trial visits). Ties keep category order.
// The order changes only when each pass runs, never what it finds: the outcomes are taken in
// category order.
std::vector<int> CategoryStartOrder(const dataRecType* pdtT, const modelRecType* pm) {
    std::vector<double> vdCost(static_cast<size_t>(pm->cTagElem), 0.0);
    for (int te = 0; te < pm->cTagElem; te++) {
        const teRecType* pte = &pm->rgteTagElem[te];
        if (pte->iAmbClassFirst < 0 || !pdtT->rgrgfErr || !pdtT->rgrgfErr[te]) continue;
        // Each distinct class string of the data is looked up once, as ChainClassPositions does.
        std::unordered_map<const char*, double> mapMeanCount;
        const char* rgfErr = pdtT->rgrgfErr[te];
        double dCost = 0.0;
        for (long il = 0; il < pdtT->clData; il++) {
            if (!rgfErr[il] || !pdtT->rgdl[il].rgpszAC || !pdtT->rgdl[il].rgpszAC[te]) continue;
            const char* pszAC = pdtT->rgdl[il].rgpszAC[te];
            auto it = mapMeanCount.find(pszAC);
            if (it == mapMeanCount.end()) {
                // The mean count of the class's pool records: about the positions a trial visits.
                const acRecType* pac = FindAmbClassRec(pszAC, pte, pm);
                double dMean = 0.0;
                if (pac && pm->rgfdFeatureSugg && pac->ilFeatureSuggFirst >= 0 &&
                    pac->ilFeatureSuggLast >= pac->ilFeatureSuggFirst &&
                    pac->ilFeatureSuggLast < pm->cFeatureSugg) {
                    double dSum = 0.0;
                    for (long ir = pac->ilFeatureSuggFirst; ir <= pac->ilFeatureSuggLast; ir++)
                        dSum += static_cast<double>(pm->rgfdFeatureSugg[ir].rgclCnt[1]);
                    dMean =
                        dSum / static_cast<double>(pac->ilFeatureSuggLast - pac->ilFeatureSuggFirst + 1);
                }
                it = mapMeanCount.emplace(pszAC, dMean).first;
            }
            dCost += it->second;
        }
        vdCost[static_cast<size_t>(te)] = dCost;
    }
    std::vector<int> vte(static_cast<size_t>(pm->cTagElem));
    for (int te = 0; te < pm->cTagElem; te++) vte[static_cast<size_t>(te)] = te;
    std::stable_sort(vte.begin(), vte.end(), [&](int a, int b) {
        return vdCost[static_cast<size_t>(a)] > vdCost[static_cast<size_t>(b)];
    });
    return vte;
}

namespace {

// The category passes of one iteration, up to cWorkers at once. 0, a TR_ERR_* code, or -1 when no
// worker could start (the caller runs the passes itself); a worker that ended the program ends the
// trainer the same way, after its trace.
int TrainCategoriesInWorkers(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm, int iIteration,
                             fdRecType* pfdSuggested, long cWorkers) {
    std::string strDir;
    if (!MakeWorkerDir("train", &strDir)) return -1;  // no room for the workers' files: one after another
    struct jobRecType {
        pid_t pid = -1;
        int iStatus = 0;
        bool fDone = false;
    };
    std::vector<jobRecType> vjob(static_cast<size_t>(pm->cTagElem));
    auto Cleanup = [&](bool fKill) {
        for (jobRecType& job : vjob)
            if (job.pid > 0 && !job.fDone) {
                if (fKill) kill(job.pid, SIGTERM);
                waitpid(job.pid, nullptr, 0);
                job.fDone = true;
            }
        for (int te = 0; te < pm->cTagElem; te++) {
            remove((strDir + "/trace" + std::to_string(te)).c_str());
            remove((strDir + "/outcome" + std::to_string(te)).c_str());
        }
        rmdir(strDir.c_str());
    };
    const std::vector<int> vteStart = CategoryStartOrder(pdtT, pm);
    int iNext = 0, teTake = 0, cRunning = 0;
    while (teTake < pm->cTagElem) {
        while (cRunning < cWorkers && iNext < pm->cTagElem) {
            const int teNext = vteStart[static_cast<size_t>(iNext)];
            jobRecType& job = vjob[static_cast<size_t>(teNext)];
            job.pid = StartWorker(strDir, pdtT, pdtH, pm, teNext, iIteration, pfdSuggested);
            if (job.pid < 0) {
                Cleanup(true);
                FtagFatal("cannot start a worker for category %d: %s", teNext, strerror(errno));
            }
            iNext++;
            cRunning++;
        }
        jobRecType& jobTake = vjob[static_cast<size_t>(teTake)];
        if (!jobTake.fDone) {
            int iStatus = 0;
            pid_t pid = waitpid(-1, &iStatus, 0);
            if (pid < 0) {
                if (errno == EINTR) continue;
                Cleanup(true);
                FtagFatal("waiting for the category workers failed: %s", strerror(errno));
            }
            for (jobRecType& job : vjob)
                if (job.pid == pid && !job.fDone) {
                    job.fDone = true;
                    job.iStatus = iStatus;
                    cRunning--;
                }
            continue;
        }
        const int te = teTake++;
        const std::string strTrace = strDir + "/trace" + std::to_string(te);
        if (WIFSIGNALED(jobTake.iStatus) ||
            (WIFEXITED(jobTake.iStatus) && WEXITSTATUS(jobTake.iStatus) == FT_WORKER_AGAIN)) {
            // The worker's pass is lost (its files could not be written, or it was stopped from
            // outside): the trainer runs it, the categories before it being in place.
            if (WIFSIGNALED(jobTake.iStatus))
                fprintf(
                    stderr,
                    "%s: the worker for category %d was stopped by signal %d; the trainer runs its pass\n",
                    pm->prun->szPN, te, WTERMSIG(jobTake.iStatus));
            else
                fprintf(stderr,
                        "%s: the worker for category %d could not record its pass; the trainer runs it\n",
                        pm->prun->szPN, te);
            int r = TrainCategory(pdtT, pdtH, pm, te, iIteration, pfdSuggested);
            if (r > 0) {
                Cleanup(true);
                return r;
            }
            continue;
        }
        if (!WIFEXITED(jobTake.iStatus) || WEXITSTATUS(jobTake.iStatus) != 0) {
            CopyTrace(strTrace.c_str(), 0);
            Cleanup(true);
            FtagQuit(WEXITSTATUS(jobTake.iStatus));
        }
        long lShift = 0;
        int r = TakeOutcome((strDir + "/outcome" + std::to_string(te)).c_str(), pdtT, pm, te, &lShift);
        CopyTrace(strTrace.c_str(), lShift);
        if (r > 0) {
            Cleanup(true);
            return r;
        }
        ForgetLinkedResults();
        FinishCategory(pdtT, pm, te);
    }
    Cleanup(false);
    return 0;
}

}  // namespace

int TrainCategory(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm, int te, int iIteration,
                  fdRecType* pfdSuggested) {
    int r = TrainCategoryPass(pdtT, pdtH, pm, te, iIteration, pfdSuggested);
    if (r > 0) return r;
    FinishCategory(pdtT, pm, te);
    return 0;
}

int TrainModel(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm) {
    dataRecType* pdtS = pm->pdtTest;
    fdRecType fdSuggested;
    InitFeatureRec(&fdSuggested);

    for (int i = 0; i < pm->iTrainingIterationsMax; i++) {
        const iterParamRecType* pip = &pm->rgipFG[i];
        PrintIterationParams(pip);
        InstallIterationParams(pm, pip);
        ResetTrainIndex();

        char szLabel[300];
        snprintf(szLabel, sizeof(szLabel),
                 "<<i %d>> thr(%ld), pool(%d), f#(%ld): init VTC tr (pft links) error:", i, pm->cThrMin,
                 static_cast<int>(pm->cPoolThr), pm->cFeature);
        EvalVTC(pdtT, pm, 1, 1550, szLabel, pdtT->clData);
        EvalVTC(pdtH, pm, 0, 1558, "- VTC heldout error:", pdtH->clData);
        EvalVTC(pdtS, pm, 0, 1551, "- and VTC test error:", pdtS->clData);
        // Building the pool and the category passes do not tag: the beams go until the next tagging
        // pass makes them again.
        ReleaseBeams(pdtT);
        ReleaseBeams(pdtH);
        ReleaseBeams(pdtS);

        // The pool of the previous iteration goes; its records own their value counts.
        FreeFeatureSugg(pm);
        pm->cFeatureSugg = 0;
        pm->hFeaturePool = -1;
        pm->hModelFile = 0;
        pm->pteSuggPrev = nullptr;
        pm->pacSuggPrev = nullptr;
        for (long k = 0; k < pm->cAmbClass; k++) {
            acRecType* pac = &pm->rgacAmbClassArea[k];
            pac->ilFeatureSuggFirst = pac->ilFeatureSuggLast = pac->ilFeatureSuggAct = -1;
        }
        ObtainPool(pdtT, pdtH, pm, i);
        AttachLinkLists(pm, pdtT);

        // Categories side by side when more than one worker may run and no trial trace asks for
        // the passes to run in this process.
        long cWorkers = TrainingWorkers(pm);
        if (cWorkers > pm->cTagElem) cWorkers = pm->cTagElem;
        if (cWorkers > 1 && !TrialTraced(pm)) {
            int r = TrainCategoriesInWorkers(pdtT, pdtH, pm, i, &fdSuggested, cWorkers);
            if (r > 0) {
                DetachLinkLists();
                return r;
            }
            if (r == 0) continue;
        }
        for (int te = 0; te < pm->cTagElem; te++) {
            int r = TrainCategory(pdtT, pdtH, pm, te, i, &fdSuggested);
            if (r > 0) {
                DetachLinkLists();
                return r;
            }
        }
    }

    DetachLinkLists();
    ForgetLinkedResults();
    // No pool is built after the last iteration: its records and their table go before the lambda
    // search and the evaluations that end training.
    FreeFeatureSugg(pm);
    free(pm->rgfdFeatureSugg);
    pm->rgfdFeatureSugg = nullptr;
    zb_ReleaseFreeMemory();

    if (pm->iLambdaIterations > 0) {
        VaryLambdas(pdtT, pdtH, pm);
    } else {
        EvalVTC(pdtT, pm, 1, 155, "EOT: VTC training data (true ctx) error:", pdtT->clLines);
        pm->prun->fDebug10 = 0;
        EvalVTC(pdtT, pm, 0, 155, "EOT: VTC training data (cont.) error:", pdtT->clLines);
        pm->prun->fDebug10 = 0;
        EvalVTC(pdtH, pm, 0, 156, "EOT: VTC heldout data error:", pdtH->clLines);
        pm->prun->fDebug10 = 0;
        EvalVTC(pdtS, pm, 0, 157, "EOT: VTC test (cont, dbg) data error:", pdtS->clLines);
    }

    int r = ErrorRateDataVTC(pdtS, pm, 0, 0, 0, pdtS->clData, 0, pdtS->clData);
    if (r > 0) FtagQuit(158);
    PrintErrorRate(pm, pm->prun->szPN, "after lambda chg: VTC test:", pm->cError, pdtS->clForms,
                   pdtS->clLines, -1);
    fprintf(stderr, "Exitting TrainModel.\n");
    return r;
}

int SuggestFeature(fdRecType* pfdSuggested, dataRecType*, dataRecType*, modelRecType* pm, teRecType*,
                   acRecType* pac, int fFirst) {
    if (fFirst)
        pac->ilFeatureSuggAct = pac->ilFeatureSuggFirst;
    else if (pac->ilFeatureSuggAct >= 0)
        pac->ilFeatureSuggAct++;
    long il = pac->ilFeatureSuggAct;
    // A run that reaches beyond the records in use offers nothing there either.
    if (il < 0 || il > pac->ilFeatureSuggLast || il >= pm->cFeatureSugg || !pm->rgfdFeatureSugg) return -1;
    *pfdSuggested = pm->rgfdFeatureSugg[il];
    return 0;
}

int AddFeature(const fdRecType* pfdCand, modelRecType* pm, acRecType* pac) {
    if (!pm->rgfdFeatureArea || pm->cFeature >= pm->clFeatureAreaSize) return 1;
    const long il = pm->cFeature;
    const int cValue = pfdCand->cValue > 0 ? pfdCand->cValue : 0;
    long* rgcl = static_cast<long*>(calloc(cValue > 0 ? cValue : 1, sizeof(long)));
    if (!rgcl) return 2;
    if (pfdCand->rgclCntTagElemGivenFeature[1] && cValue > 0)
        memcpy(rgcl, pfdCand->rgclCntTagElemGivenFeature[1], cValue * sizeof(long));
    fdRecType* pfd = &pm->rgfdFeatureArea[il];
    *pfd = *pfdCand;
    pfd->ilFeature = il;
    pfd->rgclCntTagElemGivenFeature[0] = nullptr;
    pfd->rgclCntTagElemGivenFeature[1] = rgcl;
    pfd->pftOfFeature = nullptr;
    pfd->ilFeatureNext = pac->ilFeatureFirst;
    pac->ilFeatureFirst = il;
    pac->cFeatureAC++;
    pm->cFeature++;
    return 0;
}

int DelFeature(modelRecType* pm, acRecType* pac) {
    if (!pm->rgfdFeatureArea || pm->cFeature <= 0) return 1;
    const long il = pm->cFeature - 1;
    if (pac->ilFeatureFirst != il) return 2;
    if (pac->cFeatureAC <= 0) return 4;
    fdRecType* pfd = &pm->rgfdFeatureArea[il];
    pm->cFeature--;
    zb_Free(pfd->rgclCntTagElemGivenFeature[1]);
    pfd->rgclCntTagElemGivenFeature[1] = nullptr;
    pac->ilFeatureFirst = pfd->ilFeatureNext;
    pac->cFeatureAC--;
    return 0;
}

int LinkFeature(modelRecType* pm, dataRecType* pdtT, dataRecType*, int iTagElem, acRecType* pac,
                long* pclPotential, long* pilFiringFirst, fdRecType* pfd) {
    *pclPotential = 0;
    *pilFiringFirst = -1;
    auto fVisit = FiringVisit(pm, pfd, pdtT, iTagElem, pilFiringFirst, pclPotential);
    // Only the positions the index offers can fire; they are visited in the order of the walk.
    static std::vector<long> vil;
    static std::vector<unsigned> vuMark;
    static unsigned uMark = 0;
    bool fIndexed = FeatureTrainCandidates(pm, pfd, pdtT, &vil) != 0;
    VisitClassPositions(pac, pdtT, fIndexed, vil, fVisit, [&] {
        // The class chain, keeping the positions the index offered.
        if (vuMark.size() != static_cast<size_t>(pdtT->clData) || ++uMark == 0) {
            vuMark.assign(static_cast<size_t>(pdtT->clData), 0);
            uMark = 1;
        }
        for (long il : vil) vuMark[il] = uMark;
        for (long il = pac->ilDataFirst; il >= 0; il = pdtT->rgilNextInAC[il])
            if (il < pdtT->clData && vuMark[il] == uMark) fVisit(il);
    });
    return 0;
}

int LinkTrainFeature(modelRecType*, dataRecType* pdtT, dataRecType*, long ilFiringFirst, fdRecType* pfd) {
    fprintf(stderr, "Allocating (both) links from %ld... ", ilFiringFirst);
    long cLinked = 0;
    // One link a position, on the position's chain of all the features linked there: scoring and the
    // lambda search walk that chain only, so the links of one pass are not chained apart.
    for (long il = ilFiringFirst; il >= 0; il = pdtT->rgilNextFiring[il]) {
        if (!PushTrainLink(pdtT, pfd, il)) return 1;
        if (cLinked < 4) fprintf(stderr, "%ld,", il);
        cLinked++;
    }
    fprintf(stderr, "[[%ld]]\n", cLinked);
    return 0;
}

double NextLambda(double dLambda, double dLambdaMax) {
    if (dLambda < 0.0) return 1.0;
    if (dLambda <= 0.999) return dLambda / 2.0;
    if (dLambda <= dLambdaMax) return dLambda * 2.0;
    return 0.5;
}

void KeepBestLambda(long clImprove, double dLambda, long* pclBest, double* pdLambdaBest) {
    if (clImprove > *pclBest) {
        *pclBest = clImprove;
        *pdLambdaBest = dLambda;
    } else if (clImprove == *pclBest && std::fabs(dLambda - 1.0) < std::fabs(*pdLambdaBest - 1.0)) {
        *pdLambdaBest = dLambda;
    }
}

int SearchLambda(dataRecType* pdtT, modelRecType* pm, acRecType* pac, long ilFiringFirst, int iTagElem,
                 fdRecType* pfd, long* pclBest, double* pdLambdaBest, const std::vector<long>* pvilChain) {
    *pclBest = 0;
    *pdLambdaBest = 0.0;
    pfd->dLambda = TR_LAMBDA_START;
    // Only the candidate's weight changes from trial to trial: the positions are prepared once.
    static candScoringRecType cs;
    PrepareCandidateScoring(pm, pac, iTagElem, pdtT, ilFiringFirst, &cs, pvilChain);
    do {
        pfd->dLambda = NextLambda(pfd->dLambda, pm->dLambdaMax);
        if (pm->prun->fDebug8) {
            PrintFeature(stderr, pm, pfd);
            fprintf(stderr, "\n");
        }
        int r = ErrorRateAmbClassFeaturePrepared(pdtT, pm, pac, &cs, iTagElem);
        if (r > 0) return TR_ERR_CANDIDATE + r;
        KeepBestLambda(pac->clErrorPrevAC - pac->clErrorAC, pfd->dLambda, pclBest, pdLambdaBest);
    } while (pfd->dLambda > pm->dLambdaMin);
    return 0;
}
