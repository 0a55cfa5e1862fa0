// The analyzer's input scanner (stub until the matcher lands).
#include "morfa_scan.h"

#include <unistd.h>

char szFormIn[MORFA_CB_FORMIN];
char szLemma[MORFA_CB_LEMMA];
int fForm;
int fNum;
int fAbbr;
int fPhDot;
int fMarkup;
time_t tTime;

static int s_fdOut = 1;

void WriteOutput(const char* pch, size_t cb) {
    while (cb > 0) {
        ssize_t n = write(s_fdOut, pch, cb);
        if (n <= 0) return;
        pch += n;
        cb -= (size_t)n;
    }
}

void WriteOutputSz(const char* psz) {
    size_t cb = 0;
    while (psz[cb]) cb++;
    WriteOutput(psz, cb);
}

int ScanInput(int fdIn, int fdOut) {
    (void)fdIn;
    s_fdOut = fdOut;
    return 0;
}

int yylex() { return ScanInput(0, 1); }
