// Beam (VTC) tagging and tagged output. Placeholders for now: the beam search is not there yet.
#ifndef FTAG_VTC_H
#define FTAG_VTC_H

#include "ftag_data.h"
#include "ftag_model.h"

// Not there yet: says so and returns 0 without tagging anything.
int ErrorRateDataVTC(dataRecType* pdt, modelRecType* pm, int iOutLevel, int fLinked, long ilFirst, long ilEnd,
                     long ilOutFirst, long ilOutLast);
// Not there yet: says so and returns 0 without tagging anything.
int TagDataVTC(const char* pszArgs, modelRecType* pm, int fDebug, const char* pszPrefix);

#endif
