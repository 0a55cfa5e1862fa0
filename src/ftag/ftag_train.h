// The training loop: greedy, error-driven selection of features from the pool, category by category
// and class by class, with a weight (lambda) search on a fixed grid, and the training links.
#ifndef FTAG_TRAIN_H
#define FTAG_TRAIN_H

#include <cstddef>
#include <vector>

#include "ftag_data.h"
#include "ftag_model.h"
#include "ftag_prob.h"

// Result codes of TrainModel: a base plus the code of the failing step (the driver exits 17).
enum {
    TR_ERR_RECOUNT = 7000,        // class error recount after an acceptance
    TR_ERR_CANDIDATE = 7500,      // class error count with the candidate
    TR_ERR_CLASS = 7700,          // class error count at scan start, or LinkFeature
    TR_ERR_LINKTRAIN = 7790,      // LinkTrainFeature
    TR_ERR_SUGG_FIRST = 7800,     // SuggestFeature, first request of a class
    TR_ERR_SUGG_NEXT = 7850,      // SuggestFeature, later requests
    TR_ERR_ADD = 7900,            // AddFeature (7901: the feature area is full)
    TR_ERR_DEL_LAMBDA = 7940,     // DelFeature after a lambda search below the threshold
    TR_ERR_DEL_POTENTIAL = 7950,  // DelFeature after a potential count below the threshold
};

// First weight of the lambda search: the first step from it gives 1.0.
constexpr double TR_LAMBDA_START = -10.0;

// Trains the model: every iteration installs its settings, obtains a pool and runs one pass per
// category; then the lambda variation or the end-of-training evaluations, and the final test
// evaluation. Returns that evaluation's result (0 or negative) or a TR_ERR_* base plus a code;
// the evaluations, the pool routes and the error recounts exit the program with their own status.
int TrainModel(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm);

// The order in which category workers start: by falling cost (the class errors of the last tagging
// times the mean count of the class's pool records), ties in category order.
std::vector<int> CategoryStartOrder(const dataRecType* pdtT, const modelRecType* pm);

// One category pass of an iteration: the class position chains, the class scans with halving
// thresholds, the release of the pass links and the recount of the training error (whose failure
// exits 15). 0 or a TR_ERR_* code.
int TrainCategory(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm, int iTagElem, int iIteration,
                  fdRecType* pfdSuggested);

// The next candidate of the class into *pfdSuggested: 0, or -1 when the class has no further one.
// fFirst marks the first request for the class (the cursor goes to the start of its run).
int SuggestFeature(fdRecType* pfdSuggested, dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm,
                   teRecType* pte, acRecType* pac, int fFirst);
// Copies the candidate into the next slot of the feature area, with its own value counts, at the
// head of the class's chain: 0; 1 the area is full; 2 the counts cannot be allocated.
int AddFeature(const fdRecType* pfdCand, modelRecType* pm, acRecType* pac);
// Removes the last feature of the area, which must head the class's chain: 0; 1 no feature;
// 2 it does not head the chain; 4 the class's feature count falls below zero.
int DelFeature(modelRecType* pm, acRecType* pac);
// Chains the class's positions (of two or more values) where the feature fires on true tags through
// rgilNextFiring (head in *pilFiringFirst, -1 when none) and counts those mistagged in the category
// in *pclPotential. 0.
int LinkFeature(modelRecType* pm, dataRecType* pdtT, dataRecType* pdtH, int iTagElem, acRecType* pac,
                long* pclPotential, long* pilFiringFirst, fdRecType* pfd);
// Training links are never freed one by one. This frees every training link made so far; the chains
// that hold them must be emptied or dropped.
void ReleaseTrainLinks();
// Links the feature to every position of the firing chain, on rgpftAll: 0; 1 when a link cannot be
// allocated.
int LinkTrainFeature(modelRecType* pm, dataRecType* pdtT, dataRecType* pdtH, long ilFiringFirst,
                     fdRecType* pfd);

// The lambda grid: the weight tried after dLambda (below 0 gives 1.0, up to 0.999 halves, up to
// dLambdaMax doubles, above gives 0.5).
double NextLambda(double dLambda, double dLambdaMax);
// Keeps the best (improvement, weight) of the search: a greater improvement wins; an equal one
// wins when its weight lies strictly nearer to 1.0.
void KeepBestLambda(long clImprove, double dLambda, long* pclBest, double* pdLambdaBest);
// Searches the weight of the candidate heading the class's chain over its firing chain: the best
// improvement and weight in *pclBest and *pdLambdaBest. 0, or 7500 + code of a failed count.
// pvilChain, when given, holds the chain's positions in chain order.
int SearchLambda(dataRecType* pdtT, modelRecType* pm, acRecType* pac, long ilFiringFirst, int iTagElem,
                 fdRecType* pfd, long* pclBest, double* pdLambdaBest,
                 const std::vector<long>* pvilChain = nullptr);

// The firing positions a category pass keeps for the records it has tried are held as codes: per
// position the difference from the previous one (0 before the first), zigzag-mapped, in groups of
// 7 bits. AppendPositionCodes adds the codes of the positions to *pvb; DecodePositionCodes appends
// the positions of the codes to *pvil.
void AppendPositionCodes(const std::vector<long>& vil, std::vector<unsigned char>* pvb);
void DecodePositionCodes(const unsigned char* pb, size_t cb, std::vector<long>* pvil);
// The bytes a category pass may hold for those codes (CB_FIRING_KEEP unless set): a chain that
// would pass the limit is not kept, and the record's chain is made again when it is tried again.
constexpr size_t CB_FIRING_KEEP = size_t(256) << 20;
void SetFiringStoreLimit(size_t cb);

#endif
