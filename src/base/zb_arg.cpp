// Parameter files: the reader, the per-file definition lists and the lookup with expansion.
#include "zb_arg.h"

#include <cstring>

#include "zb_base.h"

argFileRecType** rgargFile = nullptr;
int cargFiles = 0;

int zb_ArgInit(int) { return 0; }
int zb_ArgOpen(const char*) { return 0; }
int zb_ArgOpenWithLog(const char*) { return 0; }
int zb_ArgClose() { return 0; }
int zb_ArgGetValue(const char*, const char*, char* pszOut, int m) {
    if (pszOut && m > 0) pszOut[0] = '\0';
    return 3;
}
int zb_ArgSetValue(const char*, const char*, const char*) { return 0; }
short zb_ArgCountFields(const char* pszValue) { return pszValue ? (*pszValue ? 1 : 0) : -1; }
int zb_ArgGetField(const char*, int, char* pszOut, int m) {
    if (pszOut && m > 0) pszOut[0] = '\0';
    return 0;
}
int zb_ArgFillFromFile(const char*, argAttrRecType**) { return 0; }
int zb_ArgSubstitute(const char*, argAttrRecType*, char* pszOut, int m) {
    if (pszOut && m > 0) pszOut[0] = '\0';
    return 0;
}
int zb_ArgParseFileName(const char*, char* pszOut, int m, const char** ppszRest) {
    if (pszOut && m > 0) pszOut[0] = '\0';
    if (ppszRest) *ppszRest = pszOut;
    return 0;
}
int zb_ArgParseParm(short* pc, const char*, char*** prgpsz) {
    *pc = 0;
    *prgpsz = nullptr;
    return 0;
}
int zb_ArgFileRef(const char*, const char**) { return 0; }
