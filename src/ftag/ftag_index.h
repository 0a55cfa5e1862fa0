// The beam's feature index: for each feature chain of the model, its features filed under the value
// one of their terms reads, so that beam tagging tests only the features that can hold at a word;
// and the memo of the terms that read no tag left of the word, which hold alike on every beam path.
#ifndef FTAG_INDEX_H
#define FTAG_INDEX_H

#include <vector>

#include "ftag_data.h"
#include "ftag_model.h"

// Whether every context term of the feature holds at ilData on the beam path being extended (entry
// iBeamPrev of the previous position and its predecessors). The terms that read no tag left of the
// word are tested once per word and kept; 1 or 0, as Feature.
int BeamFeatureHolds(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData);

// The features of the chain from ilFirst that hold at ilData on the beam path being extended, in chain
// order, appended to *pv: the same features as a walk of the whole chain testing each with
// BeamFeatureHolds. The chain's index is built on first use.
void ChainHeld(const modelRecType* pm, long ilFirst, const dataRecType* pdt, long ilData,
               std::vector<const fdRecType*>* pv);

// Drops the kept results of every word, and the chain indexes unless KeepTagIndexes is in force.
void ResetBeamIndex();

// Tagging a file window after window with one model: the chain indexes built in one window serve
// the next, as the model does not change in between. While this is set, ResetBeamIndex (and so
// ResetTagHoldMemo) drops the kept results but keeps the indexes (a different model still gets its
// own). TagDataVTC sets it between its windows and clears it when it returns.
void KeepTagIndexes(bool fKeep);

#endif
