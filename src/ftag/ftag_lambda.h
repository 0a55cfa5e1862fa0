// Lambda variation: after training, every accepted feature's weight is re-tuned by a geometric search
// that counts, on the training positions where the feature is linked, the tagging errors removed.
#ifndef FTAG_LAMBDA_H
#define FTAG_LAMBDA_H

#include <vector>

#include "ftag_data.h"
#include "ftag_model.h"

// Search constants of VaryLambdaVTC.
constexpr double LV_FIRST_DIV = 1000.0;   // the first trial is the weight divided by this
constexpr double LV_FACTOR = 1.6;         // each trial is the previous one times this
constexpr double LV_LIMIT_MUL = 20.0;     // trials stay below the weight times this ...
constexpr double LV_LIMIT_MAX = 32.0;     // ... and below this
constexpr long LV_GAIN_MIN = 4;           // the best gain must reach this to change the weight
constexpr double LV_SCORE_START = -1e-6;  // best candidate score before the first candidate

// Result codes of VaryLambdaVTC.
enum { LV_ERR_ALLOC = 1100, LV_ERR_ALLOC2 = 1108, LV_ERR_PROB = 1107 };

// The trial weights of a feature of weight dLambda0: dLambda0 / 1000 times 1.6^k while below
// 20 * dLambda0 (at most 32); none when dLambda0 is not positive.
std::vector<double> LambdaTrials(double dLambda0);

// Threads every link of the training table's rgpftAll chains onto its feature's chain (pftOfFeature,
// pftNextOfFeature) and records its position; a feature's chain lists its positions highest first.
void LinkFeatureChains(dataRecType* pdtT, modelRecType* pm);

// Re-tunes the weight of one feature of category iTagElem on its links at positions ilFirst ..
// ilEnd-1 of the table, against the error flags of the table's last beam evaluation. Returns the
// last probability result (0 or negative; 0 when none), 1100 when the tables cannot be allocated,
// 1107 when a probability call fails. A linked position without candidate tags is fatal.
int VaryLambdaVTC(dataRecType* pdt, modelRecType* pm, int iTagElem, fdRecType* pfd, long ilFirst,
                  long ilEnd);

// The whole phase (model.iLambdaIterations lambda iterations): evaluations, the per-feature chains,
// the data-shift evaluation and one search per feature. Failures exit with their own status.
void VaryLambdas(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm);

#endif
