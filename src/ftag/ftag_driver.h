// The tagger's driver: its global options and switches, the per-iteration training settings,
// option reading and validation, and the training and test/tagging sequences of one run.
#ifndef FTAG_DRIVER_H
#define FTAG_DRIVER_H

#include <cstdio>

#include "ftag_event.h"
#include "ftag_model.h"

struct dataRecType;

enum { FTAG_SZ = 250, FTAG_ARGBUF = 248 };

// Program modes (value of the option Mode).
enum {
    FTAG_MODE_TRAIN = 0,
    FTAG_MODE_TEST = 1,
    FTAG_MODE_TAG = 2,
    FTAG_MODE_TAGDEBUG = 3,
    FTAG_MODE_TRAINOUT = 4,
    FTAG_MODE_TESTOUT = 5,
    FTAG_MODE_TESTDEBUG = 6,
};

extern char szPN[FTAG_SZ];
extern char szArgs[FTAG_SZ];
extern char szLogFile[FTAG_SZ];
extern FILE* fLogFile;
extern char szInputAC[FTAG_SZ];
extern FILE* fInputAC;
extern char szProgMode[FTAG_SZ];
extern int fProgMode;
extern char szTagMode[FTAG_SZ];
// szTaggerID (option TaggerID) lives with the event reader, model with the model record.
extern int iRC;
extern int fDebug2, fDebug3, fDebug4, fDebug5, fDebug6, fDebug7, fDebug8, fDebug10;
extern int fDebugFull;
extern dataRecType dtT, dtH, dtS;

// Reads a yes/no value: 1 for y, Y, yes, Yes, YES; 0 for n, N, no, No, NO; otherwise a decimal
// number. Returns 1 when the text is one of these, 0 when it is neither (*pi is then untouched).
int ReadYesNo(const char* psz, int* pi);
// Writes one per-iteration record to the error stream.
void PrintIterationParams(const iterParamRecType* pip);
// Reads and validates the per-iteration options of iteration i into *pip (exits on a bad value).
void ReadIterationParams(int i, iterParamRecType* pip);
// Formats the run time: "%s: duration: (days:hours:minutes) %d:%02d:%02d.\n".
void FormatDuration(char* psz, unsigned long cb, const char* pszPN, long dSeconds);
// The whole run of the program; returns the exit status.
int FtagMain(int argc, char** argv);

#endif
