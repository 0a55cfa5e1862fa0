// The tagger's driver: global options, option reading and validation, the per-iteration
// training settings and the sequence of one run in each mode.
#include "ftag_driver.h"

#include "ftag_data.h"

char szPN[FTAG_SZ];
char szArgs[FTAG_SZ];
char szLogFile[FTAG_SZ];
FILE* fLogFile;
char szInputAC[FTAG_SZ];
FILE* fInputAC;
char szProgMode[FTAG_SZ];
int fProgMode;
char szTagMode[FTAG_SZ];
int iRC;
int fDebug1, fDebug2, fDebug3, fDebug4, fDebug5, fDebug6, fDebug7, fDebug8, fDebug9, fDebug10;
int fDebugFull;
dataRecType dtT, dtH, dtS;

int ReadYesNo(const char*, int*) { return 0; }
void PrintIterationParams(const iterParamRecType*) {}
void ReadIterationParams(const char*, int, iterParamRecType*) {}
void FormatDuration(char* psz, unsigned long cb, const char*, long) { if (cb) psz[0] = 0; }
int FtagMain(int, char**) { return 1; }
