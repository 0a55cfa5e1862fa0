// The tagger's run state: program name, parameter file, result code, debug switches, the streams
// of one run and the three data tables. The driver owns the one record of a run; the modules reach
// it through the model they are given (modelRecType::prun).
#ifndef FTAG_RUN_H
#define FTAG_RUN_H

#include <cstdio>

#include "ftag_table.h"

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

struct runRecType {
    char szPN[FTAG_SZ];    // program name, the prefix of most messages
    char szArgs[FTAG_SZ];  // the parameter file, the handle its options are looked up under
    char szLogFile[FTAG_SZ];
    FILE* fLogFile;  // standard error reopened on szLogFile, none without LogFile
    char szInputAC[FTAG_SZ];
    FILE* fInputAC;  // copy of every data line read, none without InputAC
    char szProgMode[FTAG_SZ];
    int fProgMode;  // FTAG_MODE_*
    char szTagMode[FTAG_SZ];
    int iRC;  // result of the last major call; the exit status of a run that ends normally
    // Debug switches read by tagging and training; no option sets them.
    int fDebug2, fDebug3, fDebug4, fDebug5, fDebug6, fDebug7, fDebug8, fDebug10;
    int fDebugFull;
    dataRecType dtT, dtH, dtS;  // training, held-out and test data
};

#endif
