// Beam (VTC) tagging: whole tags chosen by a beam search over the per-category distributions, the
// error counts against the data's tags, and the tagged output (data lines or markup with <MDl>/<MDt>).
#ifndef FTAG_VTC_H
#define FTAG_VTC_H

#include "ftag_data.h"
#include "ftag_model.h"

// Window of the file tagging pass: positions held at once, positions carried into the next window
// (left context and the words not yet written) and the first position written by a later window.
enum { VTC_WINDOW = 20100, VTC_CARRY = 100, VTC_OUT_FIRST = 50 };

// Tags positions ilFirst .. ilEnd-1 of the table with a beam of pm->cBeam entries per position (the
// forward pass, then the back-trace of the best path) and counts the errors against the data's tags
// (clError of every category, pm->cError; rgpszTagOut, rgrgfErr and rgfErrLine of every position of the
// range). fLinked 0 takes the model's features with the beam as left context, 1 the features linked at each
// position. With iOutLevel above 0 the positions ilOutFirst .. ilOutLast of the range are written to
// standard output. Returns 0 (a probability call that found no feature is no failure), 1107 when a
// probability call fails, 394/395 for a candidate lemma or tag element without '>' in the markup, 88 for
// a markup word without a candidate lemma.
int ErrorRateDataVTC(dataRecType* pdt, modelRecType* pm, int iOutLevel, int fLinked, long ilFirst,
                     long ilEnd, long ilOutFirst, long ilOutLast);

// Tags the whole data file named by pszPrefix + "InData" window by window into standard output, through
// the test table. Returns 0 (or the last probability result), 2401 the data cannot be opened, 2402 a line
// cannot be stored, 2403 a bad event, 2404 tagging a window failed.
int TagDataVTC(const char* pszArgs, modelRecType* pm, int fDebug, const char* pszPrefix);

#endif
