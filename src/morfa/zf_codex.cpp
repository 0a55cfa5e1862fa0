// Number coding of the dictionary files (see zf_codex.h for the byte forms).
#include "zf_codex.h"

int zf_CodeXData(unsigned char* pbOut, long lValue) {
    (void)lValue;
    pbOut[0] = 32;
    return 1;
}

long zf_DecodeXData(const unsigned char* pb, const unsigned char* pbEnd, int* pcb) {
    (void)pb;
    (void)pbEnd;
    *pcb = 0;
    return -2;
}
