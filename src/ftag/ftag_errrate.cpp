// Error-rate passes (placeholders until the probability model exists) and the error-rate line.
#include "ftag_errrate.h"

#include <cstdio>

#include "ftag_driver.h"

int ErrorRateData(dataRecType*, modelRecType*, int) {
    fprintf(stderr, "%s: ErrorRateData is not there yet: no error rate computed\n", szPN);
    return 0;
}

int ErrorRateDataSeparate(dataRecType*, modelRecType*, int) {
    fprintf(stderr, "%s: ErrorRateDataSeparate is not there yet: nothing tagged\n", szPN);
    return 0;
}

int PrintErrorRate(const modelRecType* pm, const char* pszPN, const char* pszLabel, long cError, long cForms,
                   long cLines, int iTagElem) {
    double dForms = cForms ? cError * 100.0 / cForms : 101.0;
    double dLines = cLines ? cError * 100.0 / cLines : 101.0;
    fprintf(stderr, "%s: %s%6.2f:%6.2f (%ld/%ld:%ld)", pszPN, pszLabel, dForms, dLines, cError, cForms, cLines);
    if (iTagElem < 0) {
        fprintf(stderr, ", flat");
    } else {
        const char* pszName = nullptr;
        if (pm->rgpszTagElemName && iTagElem < pm->cTagElem) pszName = pm->rgpszTagElemName[iTagElem];
        fprintf(stderr, ", cat %d (%s)", iTagElem, pszName ? pszName : "???");
    }
    fprintf(stderr, "\n");
    return 0;
}
