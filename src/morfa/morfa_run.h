// The analyzer's run state: the parameter record, the unknown-word rules record, the current token
// and the run record that holds them with the program name, status, files and output of one run.
// The driver owns the run record and passes it to the modules that need it.
#ifndef MORFA_RUN_H
#define MORFA_RUN_H

#include <cstdio>
#include <ctime>
#include <vector>

#include "morfa_out.h"

struct hashRecType;
struct cpdRecType;
struct lemmaWorkRecType;

// Texts of the parameter record hold a value of at most 248 bytes plus the terminator.
enum { MORFA_CB_PARTEXT = 250, MORFA_CB_PARVALUE = 248, MORFA_CB_SCRATCH = 10000 };

// Limits of the token text, of the annotation text and of the token's periods (all include the
// terminator).
enum { MORFA_CB_FORMIN = 200, MORFA_CB_LEMMA = 10000, MORFA_CB_PHDOT = 10000 };

// Unknown-word rules: the open rules file and the tag lists loaded from it on demand.
struct unkRulesRecType {
    cpdRecType* pcpd;
    int cPrefMax;
    int cSuffMax;
    int cMMt;
    char** rgszMMt;
    char szMMt[4000];
};

// The analyzer's settings, read once from the parameter file (one instance, pparMain).
struct parMainRecType {
    int fRootOut;
    int fEndOut;
    int fAllTags;
    int fLemmaTagUpdate;
    int fForceLemmaUpdate;
    int fReportLTU;
    int fMDCopy;
    char szVarDelAlways[MORFA_CB_PARTEXT];
    char szVarDelIfExtra[MORFA_CB_PARTEXT];
    char szLexDelAlways[MORFA_CB_PARTEXT];
    char szLexDelIfExtra[MORFA_CB_PARTEXT];
    char szStyleOut[MORFA_CB_PARTEXT];
    char szStyleSep[MORFA_CB_PARTEXT];
    char szSemOut[MORFA_CB_PARTEXT];
    char szSemSep[MORFA_CB_PARTEXT];
    char szSyntOut[MORFA_CB_PARTEXT];
    char szSyntSep[MORFA_CB_PARTEXT];
    char szDescSep[MORFA_CB_PARTEXT];
    char szDescOut[MORFA_CB_PARTEXT];
    int fDescOut;
    char szPatternsOut[MORFA_CB_PARTEXT];
    int fPatternsOut;
    char szBaseCache[MORFA_CB_PARTEXT];
    hashRecType* phBaseCache;
    char szCacheEntries[MORFA_CB_PARTEXT];
    int cCacheEntries;
    int cCacheUsed;
    char** rgpszCache;
    hashRecType* phCache;
    long cCacheQueries;
    long cBaseCacheHits;
    long cCacheHits;
    char szCharSet[MORFA_CB_PARTEXT];
    char szTagTable[MORFA_CB_PARTEXT];
    hashRecType* phTag;
    hashRecType* phTagInv;
    unkRulesRecType* punkRules;
};

// The token the scanner hands to the token analysis: its text, the annotation text that follows
// it, how it was marked and what follows it.
struct tokenRecType {
    char szFormIn[MORFA_CB_FORMIN];  // text of the token
    char szLemma[MORFA_CB_LEMMA];    // annotation text following the token (empty when none)
    int fForm;                       // 1: token from <f ...>, 0: from <d ...>
    int fNum;                        // the <f> tag marks a number
    int fAbbr;                       // the <f> tag marks an abbreviation
    int fPhDot;                      // a period follows the token text and belongs to it
    // With fPhDot: the token's period and the further periods on its line, with the blanks between
    // them, as they stand in the input (written right after the token text); empty stands for ".".
    char szPhDot[MORFA_CB_PHDOT];
    int fPeriodFollows;  // a period follows the token (also glued by <D> <d>)
    int fHyphenFollows;  // a hyphen glued by <D> <d> follows the token
};

// One run of the analyzer. Zero-initialised it is a run without parameters, files or rules: the
// modules then write their diagnostics to standard error.
struct morfaRunRecType {
    char szPN[200];                    // program name, from the command line
    int iRC;                           // result of the scan, the exit status
    char szArgFile[MORFA_CB_PARTEXT];  // parsed name of the parameter file, under which values are found
    char szLogName[MORFA_CB_PARTEXT];
    char szDictionary[MORFA_CB_PARTEXT];
    char szNFName[MORFA_CB_PARTEXT];
    char szUnknownRules[MORFA_CB_PARTEXT];  // rules file name; empty: no guessing
    FILE* fLog;                             // the analyzer's own log (parameter Log, append mode)
    FILE* fNF;                              // the not-found file
    parMainRecType* pparMain;               // the settings; null until they are read
    tokenRecType tok;                       // the current token
    int fMarkup;                            // 1 once the header block has been written
    time_t tTime;                           // time of the header's date line
    outRecType out;                         // standard output of the scan
    std::vector<char> rgchIn;               // input window of the scan, kept from one scan to the next
    lemmaWorkRecType* pwork;                // working area of the token analysis, made on its first token
};

// The stream of diagnostics: the log once it is open, else standard error.
inline FILE* MorfaLogStream(const morfaRunRecType* prun) {
    return prun->fLog ? prun->fLog : stderr;
}

// The program name of messages ("morfa" before the command line is read).
inline const char* MorfaProgramName(const morfaRunRecType* prun) {
    return prun->szPN[0] ? prun->szPN : "morfa";
}

#endif
