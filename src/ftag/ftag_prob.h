// Feature matching and tag probabilities: whether a feature's context holds at a data position, and
// the smoothed distribution over the values of one category's ambiguity class at that position.
#ifndef FTAG_PROB_H
#define FTAG_PROB_H

#include <vector>

#include "ftag_data.h"
#include "ftag_model.h"

// A training link: one accepted feature that holds at one training position. The per-position
// chains (rgpftAll of the training table) run through pftNext; the per-feature chain
// (headed by the feature's pftOfFeature) runs through pftNextOfFeature and records the position.
struct pftRecType {
    fdRecType* pfd;
    pftRecType* pftNext;
    pftRecType* pftNextOfFeature;
    long ilData;
};

// Modes of GetTagProbs: which features are considered and how their context is seen.
enum {
    FT_PROB_TRAIN = 0,      // the class's chain, then the global chain; true tags everywhere
    FT_PROB_CANDIDATE = 1,  // the candidate heading its class's chain, then the position's links
    FT_PROB_TAG = 2,        // the class's chain, then the global chain; left tags from the beam
    FT_PROB_LINKED = 3,     // the position's links only
    FT_PROB_SEPARATE = 4,   // as FT_PROB_TAG, but left tags are those already chosen (rgpszTagOut)
};

// Sizes and results.
enum {
    FT_PROB_TABLE = 256,      // entries of a probability table, indexed by the value character
    FT_PROB_ONE_VALUE = -1,   // the class has one value: that value is the best, no table is made
    FT_PROB_NONE_HELD = -2,   // no feature held: the result is the smoothed prior
    FT_PROB_ERR_ARGS = 1,     // category, position or model areas out of range
    FT_PROB_ERR_NO_AC = 2,    // the position has no class string for the category
    FT_PROB_ERR_AC_LONG = 3,  // a class string longer than FT_PROB_TABLE - 1 values
};

// Whether item iItem with value pszValue holds at position ilData of the table, the position
// being seen with the tag pszTag (none: a tag test does not hold). 1 or 0.
int FeatureCmpTag(const modelRecType* pm, const dataRecType* pdt, long ilData, int iItem,
                  const char* pszValue, const char* pszTag);
// Whether every context term of the feature holds at the position while tagging. Left of the
// position the tags are those of the beam path being extended (entry iBeamPrev of the previous
// position and its predecessors); with fTagOut set they are the tags already chosen in rgpszTagOut.
// At the position and to its right they are the tags of the data. 1 or 0.
int Feature(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData,
            int fTagOut = 0);
// As FeatureCmpTag, seeing the word with its true tag (pdl->pszTag) and its data line's lemma.
int FeatureCmpTrain(const modelRecType* pm, const char* pszDataLine, const dlRecType* pdl, int iItem,
                    const char* pszValue);
// As Feature, seeing every position with its true tag.
int FeatureTrain(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData);

// The positions of [0, clData) where the feature may hold with true tags (FeatureTrain), found
// through an index of the table's words by the items they hold: 1 and, in *pvil, an ascending
// list that contains every position where the feature holds (and maybe others); 0 when no term of
// the feature narrows the positions down (the caller tests them all). The index is built on first
// use and kept while the table's areas stay the same. With clMax not negative, a list that would
// hold more than clMax positions (a search term counting four per word) is not made: 0.
int FeatureTrainCandidates(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt,
                           std::vector<long>* pvil, long clMax = -1);
// A class is walked position by position rather than through the index when the index would offer
// more than this many times its positions: testing a feature costs several times more than
// skipping an offered position of another class.
constexpr long CL_CLASS_WALK_FACTOR = 4;
// Drops the index: the next look-up builds it again from the table as it is then.
void ResetTrainIndex();
// As FeatureTrainCandidates, for a feature tested only at the positions of one class: the chain from
// ilHead through rgilNext (pClass names the class). 1 and, in *pvil, the ascending class positions
// where the feature's most selective term holds (every position of the class where the feature
// holds is among them); 0 when no term can be looked up (or the table has more than INT_MAX
// positions). The positions of the class asked for are indexed by the kinds of the terms asked for
// (offset or search with its condition, and item), each position listed under what the word the term
// reads holds, until another class, chain or table is asked for (see KeepClassIndexes) or the index is
// dropped.
int FeatureTrainCandidatesInClass(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt,
                                  const void* pClass, long ilHead, const long* rgilNext,
                                  std::vector<long>* pvil);
// Drops the index of a class's positions (the class chains are about to be rebuilt).
void ForgetClassIndex();
// While a category pass runs, the indexes of the classes it visits are kept (within a memory limit)
// rather than one at a time, since the pass visits its classes again at each threshold. Drops the
// indexes held so far.
void KeepClassIndexes(bool fKeep);
// Beam tagging (FT_PROB_TAG) asks for each position once per predecessor in the beam; a feature
// that reads no tag left of the word holds alike for all of them, so its result is kept for the
// position (ftag_index), as are the factors of a feature for the class it scored. The kept results
// are dropped here; a tagging pass calls this before it starts, since a table may be refilled, or
// the model or a feature's counts changed, between passes.
void ResetTagHoldMemo();

// Scores the values of the class of category iTagElem at position ilData and stores the most
// probable value in *piBest. pacCand is the candidate class of mode FT_PROB_CANDIDATE (ignored in
// the other modes). rgdProbs, when given, is the caller's table of FT_PROB_TABLE doubles; on the
// results 0 and FT_PROB_NONE_HELD it receives p(c) at each value c of the class and 0 elsewhere,
// on FT_PROB_ONE_VALUE it is left as it is. Returns 0, FT_PROB_ONE_VALUE, FT_PROB_NONE_HELD or a
// positive FT_PROB_ERR_* code (with a message on the error stream). Allocates nothing.
int GetTagProbs(int iMode, const acRecType* pacCand, double* rgdProbs, int* piBest, const modelRecType* pm,
                int iTagElem, const dataRecType* pdt, long ilData);

// A caller's table of FT_PROB_TABLE doubles that GetTagProbsKept fills call after call (beam tagging
// fills one per predecessor and category at every position): only the entries at the values of
// szSet can be other than 0, so a call clears those instead of the whole table. Until fKnown is set
// (by the first call that clears the table) nothing is assumed of it.
struct probTableRecType {
    double* rgd = nullptr;
    bool fKnown = false;
    char szSet[FT_PROB_TABLE] = {};
};
// GetTagProbs into a kept table: the same results, and the table as GetTagProbs would leave it.
int GetTagProbsKept(int iMode, probTableRecType* ptable, int* piBest, const modelRecType* pm, int iTagElem,
                    const dataRecType* pdt, long ilData);

// Whether a trace that GetTagProbs writes is on: callers that would change the order or the number
// of its calls (prepared scoring, lambda variation) then make the plain calls in the plain order.
bool AnyProbTrace(const modelRecType* pm);
// GetTagProbs without the table.
int FindBestTag(int iMode, const acRecType* pacCand, int* piBest, const modelRecType* pm, int iTagElem,
                const dataRecType* pdt, long ilData);

// The firing positions of a candidate feature prepared for being scored in mode FT_PROB_CANDIDATE
// once per trial weight. The candidate's weight is the only thing that changes between the trials,
// so each position's class, prior and the factors of its linked features are looked up once, and
// positions with the same class and the same linked features, which get the same scores, are
// scored once per trial as a group. The results are those of FindBestTag, number for number.
struct candClassRecType {
    const char* pszS;                 // the class string scored
    int n;                            // its length
    const acRecType* pac;             // its record (none when the class is not in the model)
    long ilExample;                   // a position of the class (for the record of a call)
    long ioPrior;                     // its prior in vdPool
    long ioCand;                      // the candidate's factors in vdPool, made anew for every trial
    std::vector<int> viFactorOfSlot;  // per feature slot its entry in vfac, -1 when none yet
};
struct candFactorRecType {
    long ioPool;  // the factors in vdPool
    const fdRecType* pfd;
};
struct candTallyRecType {
    int iTrue;  // the true value (the data line's character of the category)
    char fErr;  // the position's error flag
    long cl;    // positions
};
struct candScoringRecType {
    int fReady;       // 0: the positions are scored by FindBestTag one by one
    int fTrialPlain;  // 1: this trial's scores stopped being finite somewhere; FindBestTag decides
    const acRecType* pacCand;
    int iTagElem;
    long ilFiringFirst;
    const fdRecType* pfdFirst;  // the feature heading the candidate's chain (none: no first feature)
    std::vector<candClassRecType> vcls;
    std::vector<candFactorRecType> vfac;
    std::vector<double> vdPool;
    std::vector<long> vil;           // the firing positions in chain order
    std::vector<int> vigroup;        // the group of each position
    std::vector<int> viclsOfGroup;   // per group its class entry
    std::vector<int> viLinkFirst;    // per group its first link in vifacLink (one more: the end)
    std::vector<int> vifacLink;      // the links of the groups, as entries of vfac, in chain order
    std::vector<int> viBestOfGroup;  // per group the best value of the current trial
    // Per group, how many of its positions have each true value and error flag (category
    // iTagElem), so that a trial's error count needs no walk over the positions.
    std::vector<std::vector<candTallyRecType>> vvtally;
};
// Prepares the positions of the firing chain from ilFiringFirst (through rgilNextFiring) for the
// candidate class pacCand of category iTagElem. Where anything is out of the ordinary (a debug
// trace is on, a position or class the plain call would report) fReady stays 0. pvilChain, when
// given, holds the chain's positions in chain order, so that they are read without the walk.
void PrepareCandidateScoring(const modelRecType* pm, const acRecType* pacCand, int iTagElem,
                             const dataRecType* pdt, long ilFiringFirst, candScoringRecType* pcs,
                             const std::vector<long>* pvilChain = nullptr);
// Scores every group with the candidate's current weight; called once per trial.
void StartCandidateTrial(const modelRecType* pm, const dataRecType* pdt, candScoringRecType* pcs);
// FindBestTag in mode FT_PROB_CANDIDATE at the k-th prepared position, for the current trial.
int CandidateBestTag(const modelRecType* pm, const dataRecType* pdt, const candScoringRecType* pcs,
                     size_t k, int* piBest);

// The linked features of every position of the training table, per category, kept as numbers of
// interned lists while a training run adds links (only ever in front of a position's chain).
// Without an attached table, each preparation numbers the lists afresh from the links.
void AttachLinkLists(const modelRecType* pm, const dataRecType* pdt);
void DetachLinkLists();
// FindBestTag in mode FT_PROB_LINKED; positions with the same class string and the same linked
// features of the category share one result, remembered until ForgetLinkedResults (to be called
// whenever a feature's weight or counts may have changed).
int FindBestTagLinked(const modelRecType* pm, int iTagElem, const dataRecType* pdt, long ilData,
                      int* piBest);
void ForgetLinkedResults();

#endif
