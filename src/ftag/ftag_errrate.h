// Per-category error-rate passes and the printing of error rates. The passes are placeholders for
// now (not there yet); PrintErrorRate is complete.
#ifndef FTAG_ERRRATE_H
#define FTAG_ERRRATE_H

#include "ftag_data.h"
#include "ftag_model.h"

// Not there yet: says so and returns 0 with every error count left as it is.
int ErrorRateData(dataRecType* pdt, modelRecType* pm, int iOutLevel);
// Not there yet: says so and returns 0 with every error count left as it is.
int ErrorRateDataSeparate(dataRecType* pdt, modelRecType* pm, int iOutLevel);
// Writes "%s: %s%6.2f:%6.2f (%ld/%ld:%ld)" and ", cat %d (%s)" or ", flat" and a line end to the
// error stream; a rate whose divisor is 0 prints as 101.00.
int PrintErrorRate(const modelRecType* pm, const char* pszPN, const char* pszLabel, long cError, long cForms,
                   long cLines, int iTagElem);

#endif
