// Compressed key file reader.
#include "zb_cpd.h"

cpdRecType* zb_CpdOpen(const char*) { return nullptr; }
int zb_CpdClose(cpdRecType*) { return 0; }
int zb_CpdFindFirst(cpdRecType*, const char*, char* pszValue, int cbValue, int* pn, int* pfNotFound) {
    if (cbValue > 0) pszValue[0] = '\0';
    *pn = 0;
    *pfNotFound = 1;
    return 0;
}
int zb_CpdGetNext(cpdRecType*, char* pszValue, int cbValue, int* pn, int* pfNotFound) {
    if (cbValue > 0) pszValue[0] = '\0';
    *pn = 0;
    *pfNotFound = 1;
    return 0;
}
int zb_CpdFindFirstLonger(cpdRecType*, const char*, char*, int, char* pszValue, int cbValue, int* pn,
                          int* pfNotFound) {
    return zb_CpdGetNext(nullptr, pszValue, cbValue, pn, pfNotFound);
}
int zb_CpdGetNextLonger(cpdRecType*, char*, int, char* pszValue, int cbValue, int* pn, int* pfNotFound) {
    return zb_CpdGetNext(nullptr, pszValue, cbValue, pn, pfNotFound);
}
int zb_CpdGetDataBlock(cpdRecType*, const char*, int* pfFound) {
    *pfFound = 0;
    return 0;
}
int zb_CpdReadDataBlock(cpdRecType*, unsigned) { return 1; }
int zb_CpdGetData(cpdRecType*, const unsigned char*, char*, int, int*) { return 1; }
int zb_CpdPush(cpdRecType*) { return 0; }
int zb_CpdPop(cpdRecType*) { return 1; }
int zb_CpdPatternOfIndex(cpdRecType*, char*, int, int) { return 1; }
int zb_CpdIndexOfPattern() { return 0; }
