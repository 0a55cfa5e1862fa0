// Per-category error-rate passes over a data table (whole table, Separate tagging, one class, one
// candidate feature) and the printing of error rates.
#ifndef FTAG_ERRRATE_H
#define FTAG_ERRRATE_H

#include "ftag_data.h"
#include "ftag_model.h"
#include "ftag_prob.h"

// Predicts every category of every position with the true tags as context (mode FT_PROB_TRAIN) and
// stores the errors per category (clError) and of words (cError). A word is wrong when any category
// is. With iOutLevel not 0 each position is written to standard output as a data line carrying the
// predicted tag (above 100 with the list of wrong categories). Returns the result of the last
// probability call (0, -1, -2), 1101 when a call fails, 1191 when its traced repeat fails.
int ErrorRateData(dataRecType* pdt, modelRecType* pm, int iOutLevel);
// Separate tagging: as ErrorRateData, deciding each category on its own with the tags already
// chosen for earlier positions as left context (mode FT_PROB_SEPARATE); the chosen tag is also
// kept in rgpszTagOut. Only categories whose fActive is 1 make a word wrong. 1101 on failure.
int ErrorRateDataSeparate(dataRecType* pdt, modelRecType* pm, int iOutLevel);
// Error count of one class over its training positions (all positions for a global class, else
// the chain from ilDataFirst through rgilNextInAC), predicting from the linked features
// (mode FT_PROB_LINKED); sets the flags of category iTagElem in rgrgfErr and the class's
// clErrorAC. Returns the last probability result (0, -1, -2) or 77 when a call fails.
int ErrorRateAmbClass(dataRecType* pdt, modelRecType* pm, acRecType* pac, int iTagElem);
// ErrorRateAmbClass after a feature was linked at the firing positions from ilFiringFirst (through
// rgilNextFiring): only their predictions can have changed, so only they are recounted. Requires the
// flags of the class's positions to be those of its last count with the links before, and
// clErrorPrevAC that count. Returns 0, or 77 when a call fails; writes no "+best" lines.
int ErrorRateAmbClassAfterLink(dataRecType* pdt, modelRecType* pm, acRecType* pac, long ilFiringFirst,
                               int iTagElem);
// Error count of the class with a candidate feature heading its chain, over the positions where
// the candidate fires (from ilFiringFirst through rgilNextFiring): clErrorAC = clErrorPrevAC + new
// errors - corrections against the flags in rgrgfErr, which stay as they are. 77 on failure.
int ErrorRateAmbClassFeature(dataRecType* pdt, modelRecType* pm, acRecType* pac, long ilFiringFirst,
                             int iTagElem);
// ErrorRateAmbClassFeature over the firing positions prepared in *pcs (PrepareCandidateScoring,
// with the same candidate, class and category), for the candidate's current weight; the same counts,
// lines and results.
int ErrorRateAmbClassFeaturePrepared(dataRecType* pdt, modelRecType* pm, acRecType* pac,
                                     candScoringRecType* pcs, int iTagElem);
// Writes "%s: %s%6.2f:%6.2f (%ld/%ld:%ld)" and ", cat %d (%s)" or ", flat" and a line end to the
// error stream; a rate whose divisor is 0 prints as 101.00.
int PrintErrorRate(const modelRecType* pm, const char* pszPN, const char* pszLabel, long cError,
                   long cForms, long cLines, int iTagElem);

#endif
