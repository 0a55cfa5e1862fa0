// Data events and gaps: the conversion of markup tokens and plain data lines into data lines.
#include "ftag_event.h"

#include <cstring>

char szTaggerID[250];
const char* const szVirtualEnd = "<<virtualend>>";

int GetEvent(char*, char*, int, gapRecType** ppgap, pdfRecType*, modelRecType*) {
    *ppgap = nullptr;
    return -1;
}

int InsertEvent(char*, int, const char*, const char*, const char*, const char*, const char*) { return 2; }

int CreateACs(zb_llsz**, zb_listsz*, const modelRecType*) { return 1; }

int ConvertTag(pdfRecType*, char*, int, const char*) { return -1; }

int AddToGap(pdfRecType*, const char*, gapRecType**, gapRecType**, const char*) { return 0; }

int FreeGap(gapRecType** ppgap) {
    *ppgap = nullptr;
    return 0;
}

int PrintGap(const gapRecType*) { return 0; }
