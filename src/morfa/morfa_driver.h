// The analyzer's driver: the parameter record pparMain shared by the whole analyzer, the
// program-wide globals, the yes/no decoding and the start-up / end-of-run sequence of morfa.
#ifndef MORFA_DRIVER_H
#define MORFA_DRIVER_H

#include <cstdio>
#include <string>

struct hashRecType;
struct cpdRecType;

// Texts of the parameter record hold a value of at most 248 bytes plus the terminator.
enum { MORFA_CB_PARTEXT = 250, MORFA_CB_PARVALUE = 248, MORFA_CB_SCRATCH = 10000 };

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

extern parMainRecType* pparMain;

// Program-wide globals of the analyzer.
extern char szPN[200];          // program name, from the command line
extern char szLogName[MORFA_CB_PARTEXT];
extern char szDictionary[MORFA_CB_PARTEXT];
extern char szNFName[MORFA_CB_PARTEXT];
extern FILE* fLog;              // the analyzer's own log (parameter Log, append mode)
extern FILE* fNF;               // the not-found file
extern int iRC;                 // result of the scan
extern char szT[MORFA_CB_SCRATCH];  // shared scratch text

// Yes/no value: 1 for "y", "Y", "yes", "Yes", "YES"; otherwise the leading decimal integer.
int GetYesNo(const char* psz);

// Chain heads asked of the internal cache's table for a capacity of cCacheEntries outputs.
long CacheTableSlots(int cCacheEntries);

// Checks a loaded base cache against damage: the file must end with a line end (a cut file's last
// line would give a cut output), and every output text must be whole elements whose <MMl> lemmas
// each carry an <MMt> tag; with a tag table (phTagInv: output tags as keys) every <MMt> and <Ct> tag
// must be one of its output tags. 0, or 1 with what is wrong in *psErr.
int CheckBaseCache(const char* pszFile, hashRecType* phCache, hashRecType* phTagInv, std::string* psErr);

// The whole run of morfa: start-up, one scan of standard input, end of run. Returns the exit status.
int MorfaMain(int argc, char** argv);

#endif
