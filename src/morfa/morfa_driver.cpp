// The analyzer's driver: reads and checks the parameters through the parameter table, builds
// pparMain, opens the not-found file and the log, loads the tag tables, the caches and the
// unknown-word rules, runs the scanner once and ends with the cache statistics and the scanner's
// result.
#include "morfa_driver.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "morfa_options.h"
#include "morfa_scan.h"
#include "zb_base.h"
#include "zb_cpd.h"
#include "zb_hash.h"
#include "zb_help.h"
#include "zb_outfile.h"
#include "zf_modd.h"
#include "zz_cp.h"

namespace {

// The log could not be opened (at start-up) or written (found when it is closed).
enum { MORFA_RC_LOGWRITE = 301 };

// Looks up one of the rules file's numeric keys; a key that cannot be found ends the run.
int GetRulesNumber(const morfaRunRecType* prun, unkRulesRecType* punk, const char* pszKey, int iStatus) {
    char szKey[64];
    char szValue[3998];
    int n = 0;
    // Starts at 1, so a lookup that leaves the flag untouched counts as a missing key.
    int fNotFound = 1;
    zb_CpdCvs(pszKey, szKey);
    if (zb_CpdFindFirst(punk->pcpd, szKey, szValue, sizeof szValue, &n, &fNotFound) != 0 || fNotFound) {
        fprintf(stderr, "%s: error in zb_CpdFindFirst(%s), key = %s\n", prun->szPN, punk->pcpd->szCpdFile,
                pszKey);
        // The status comes from the caller, so a missing "^PREFMAX^", "^SUFFMAX^" or "^^0" ends
        // the run with 236, 238 or 237.
        exit(iStatus);
    }
    return LeadingInt(szValue);
}

// Unknown-word rules: without the parameter there is no guessing.
void OpenUnknownRules(morfaRunRecType* prun) {
    parMainRecType* ppar = prun->pparMain;
    // The pointer stays null until the last statement, so a return before that leaves guessing
    // switched off and no half-filled record is reachable through pparMain.
    ppar->punkRules = nullptr;
    if (MorfaReadOptions(prun, MORFA_STEP_RULES) != 0) return;
    const char* szPN = prun->szPN;
    unkRulesRecType* punk = static_cast<unkRulesRecType*>(zb_Alloc(sizeof(unkRulesRecType)));
    if (!punk) {
        fprintf(stderr, "%s: cannot allocate space for unk record\n", szPN);
        exit(235);
    }
    memset(punk, 0, sizeof *punk);
    punk->pcpd = zb_CpdOpen(prun->szUnknownRules);
    if (!punk->pcpd) {
        fprintf(stderr, "%s: cannot open unknown word rules file %s\n", szPN, prun->szUnknownRules);
        exit(234);
    }
    punk->cPrefMax = GetRulesNumber(prun, punk, "^PREFMAX^", 236);
    punk->cSuffMax = GetRulesNumber(prun, punk, "^SUFFMAX^", 238);
    // One more than the stored number, so that the number itself is a valid index: a value of 12
    // gives 13 pointers, indexes 0 to 12.
    long cMMt = static_cast<long>(GetRulesNumber(prun, punk, "^^0", 237)) + 1;
    // A list count below one cannot be allocated: it is reported like a failed allocation.
    punk->rgszMMt = nullptr;
    // A stored value of -1 or less gives a count below one, skips the allocation and ends with
    // status 241. The upper bound keeps the later cast of the count to int exact.
    if (cMMt >= 1 && cMMt <= INT_MAX)
        punk->rgszMMt = static_cast<char**>(zb_LongAlloc(cMMt * static_cast<long>(sizeof(char*))));
    if (!punk->rgszMMt) {
        fprintf(stderr, "%s: error cannot allocate memory (%ld items) for MMt table.\n", szPN, cMMt);
        exit(241);
    }
    punk->cMMt = static_cast<int>(cMMt);
    // Allocated memory has no defined content; clearing it makes unfilled entries readable as
    // null.
    memset(punk->rgszMMt, 0, static_cast<size_t>(cMMt) * sizeof(char*));
    ppar->punkRules = punk;
}

// Opens the not-found file and the analyzer's log.
void OpenOutputFiles(morfaRunRecType* prun) {
    // The not-found file is emptied at the start of a run, while the log is opened for appending
    // and keeps the lines of earlier runs. Both must be open before the tables are loaded, since
    // the loaders write their messages to the log.
    prun->fNF = fopen(prun->szNFName, "w");
    if (!prun->fNF) {
        fprintf(stderr, "%s: cannot open not_found_file %s\n", prun->szPN, prun->szNFName);
        exit(3);
    }
    prun->fLog = fopen(prun->szLogName, "a");
    if (!prun->fLog) {
        fprintf(stderr, "%s: cannot open log file in append mode: %s\n", prun->szPN, prun->szLogName);
        exit(MORFA_RC_LOGWRITE);
    }
}

// Tag conversion table, plain and inverted; required when lemmas and tags are to be updated.
void LoadTagTables(morfaRunRecType* prun) {
    parMainRecType* ppar = prun->pparMain;
    const char* szPN = prun->szPN;
    FILE* fLog = prun->fLog;
    ppar->phTag = ppar->phTagInv = nullptr;
    // The result is not needed: whether a table was named is seen from szTagTable, which MorfaMain
    // cleared together with the rest of the record.
    MorfaReadOptions(prun, MORFA_STEP_TAGS);
    if (ppar->szTagTable[0] == '\0') {
        // Either update flag makes the table mandatory and its absence ends the run with 339;
        // without both flags the run goes on with two null table pointers.
        if (ppar->fLemmaTagUpdate || ppar->fForceLemmaUpdate) {
            fprintf(fLog, "%s: %s MUST be used when lemma update requested.\n", szPN, "TagTable");
            fprintf(stderr, "%s: %s MUST be used when lemma update requested.\n", szPN, "TagTable");
            exit(339);
        }
        fprintf(fLog, "%s: No tag table used.\n", szPN);
        return;
    }
    // The same file is read twice, the last argument choosing the direction: 0 for the plain
    // table, 1 for the inverted one. CheckBaseCache later looks up cached tags in the inverted
    // one.
    if (zb_HashFileIn(&ppar->phTag, ppar->szTagTable, 0) != 0) {
        fprintf(fLog, "%s: cannot init tag hash table %s\n", szPN, ppar->szTagTable);
        exit(303);
    }
    if (zb_HashFileIn(&ppar->phTagInv, ppar->szTagTable, 1) != 0) {
        fprintf(fLog, "%s: cannot init inverted tag hash table %s\n", szPN, ppar->szTagTable);
        exit(304);
    }
}

// Loads the optional table of ready output texts and checks it before the scanner can use it. It
// must run after LoadTagTables, because the check needs phTagInv; when no tag table is used that
// pointer is null and the tags are not looked up, though the structure of the texts still is. A
// load failure and a damaged cache both end the run with 302.
void LoadBaseCache(morfaRunRecType* prun) {
    parMainRecType* ppar = prun->pparMain;
    const char* szPN = prun->szPN;
    FILE* fLog = prun->fLog;
    ppar->phBaseCache = nullptr;
    if (ppar->szBaseCache[0] == '\0') {
        fprintf(fLog, "%s: base cache not used.\n", szPN);
        return;
    }
    if (zb_HashFileIn(&ppar->phBaseCache, ppar->szBaseCache, 0) != 0) {
        fprintf(fLog, "%s: cannot init base cache hash table %s\n", szPN, ppar->szBaseCache);
        exit(302);
    }
    // A damaged cache would be written out as it is: refuse it instead.
    std::string sErr;
    if (CheckBaseCache(ppar->szBaseCache, ppar->phBaseCache, ppar->phTagInv, &sErr) != 0) {
        fprintf(fLog, "%s: base cache %s is damaged: %s\n", szPN, ppar->szBaseCache, sErr.c_str());
        fprintf(stderr, "%s: base cache %s is damaged: %s\n", szPN, ppar->szBaseCache, sErr.c_str());
        fprintf(fLog, "%s: cannot init base cache hash table %s\n", szPN, ppar->szBaseCache);
        exit(302);
    }
}

// The internal cache: cCacheEntries output texts and a table from key to slot number.
void InitInternalCache(morfaRunRecType* prun) {
    parMainRecType* ppar = prun->pparMain;
    const char* szPN = prun->szPN;
    FILE* fLog = prun->fLog;
    ppar->cCacheUsed = ppar->cCacheQueries = ppar->cBaseCacheHits = ppar->cCacheHits = 0;
    ppar->rgpszCache = nullptr;
    ppar->phCache = nullptr;
    // A negative setting means the same as zero: no internal cache.
    if (ppar->cCacheEntries <= 0) ppar->cCacheEntries = 0;
    if (ppar->cCacheEntries > 0) {
        long cb = static_cast<long>(ppar->cCacheEntries) * static_cast<long>(sizeof(char*));
        ppar->rgpszCache = static_cast<char**>(zb_LongAlloc(cb));
        if (!ppar->rgpszCache) {
            fprintf(fLog, "%s: cannot allocate cached results ptr array: %ld bytes.\n", szPN,
                    static_cast<long>(ppar->cCacheEntries));
            // Running out of memory here is not fatal. Setting the count to zero turns the cache
            // off and the run continues, so a count above zero after this function means that both
            // the pointer array and the hash table exist.
            ppar->cCacheEntries = 0;
        } else {
            memset(ppar->rgpszCache, 0, static_cast<size_t>(cb));
        }
    }
    if (ppar->cCacheEntries > 0) {
        long s = CacheTableSlots(ppar->cCacheEntries);
        // The second argument allows 48 bytes per slot: 1000 entries give 1250 slots and 60000
        // bytes.
        ppar->phCache = zb_HashNew(s, 48 * s, 20);
        if (!ppar->phCache) {
            fprintf(fLog, "%s: cannot allocate hash table for cache: %ld entries/%ld bytes.\n", szPN, s,
                    48 * s);
            ppar->cCacheEntries = 0;
        }
    }
    if (ppar->cCacheEntries == 0) {
        fprintf(fLog, "%s: internal cache not used.\n", szPN);
    } else {
        fprintf(fLog, "%s: internal cache initialized: %ld entries\n", szPN,
                static_cast<long>(ppar->cCacheEntries));
    }
}

// Writes the hit counts to the log, which must still be open. With the internal cache off nothing
// is written, not even the base cache hits.
void WriteCacheStatistics(const morfaRunRecType* prun) {
    const parMainRecType* ppar = prun->pparMain;
    const char* szPN = prun->szPN;
    FILE* fLog = prun->fLog;
    if (ppar->cCacheEntries <= 0) return;
    fprintf(fLog, "%s: base cache hits: %ld, internal %ld, cache queries: %ld\n", szPN,
            static_cast<long>(ppar->cBaseCacheHits), static_cast<long>(ppar->cCacheHits),
            static_cast<long>(ppar->cCacheQueries));
    // The rate, rounded, from 1000 queries on: hits times 1000 over the queries (dividing the hits
    // by the thousands of queries, after adding 500, gave figures above 1000).
    long cQueries = ppar->cCacheQueries;
    if (cQueries >= 1000) {
        long cHits = static_cast<long>(ppar->cBaseCacheHits) + ppar->cCacheHits;
        // Adding half the divisor rounds to the nearest whole number: 400 hits in 1500 queries
        // give (400000 + 750) / 1500 = 267, where the exact rate is 266.67.
        fprintf(fLog, "%s: total cache hits per 1000 queries: %ld\n", szPN,
                (cHits * 1000 + cQueries / 2) / cQueries);
    }
}

}  // namespace

// Gives the hash table a quarter more slots than there are entries, in whole numbers: 1000 entries
// give 1250 slots, 10 give 12 and 3 give 3. The cast makes the sum a long, so it is not limited to
// the range of int where long is wider.
long CacheTableSlots(int cCacheEntries) {
    return static_cast<long>(cCacheEntries) + cCacheEntries / 4;
}

// Runs the analyzer from start to end and returns the process status. The order of the steps
// matters: the parameter record must exist before the settings are read into it, the log before
// the loaders that write to it, the tag tables before the base cache is checked against them, and
// everything before the scanner starts. Several helpers end the process themselves with exit, so a
// return from them means success or an optional part left out.
int MorfaMain(int argc, char** argv) {
    // The run record lives until the process ends, as the tables it points to.
    morfaRunRecType* prun = new morfaRunRecType();
    const char* szPN = prun->szPN;
    zb_StrCopy(prun->szPN, sizeof prun->szPN, argc > 0 && argv[0] ? argv[0] : "morfa");
    prun->iRC = 0;
    if (argc < 2) {
        fprintf(stderr, "%s: usage: %s <argfile> < <input> > <output>\n", szPN, szPN);
        return 1;
    }
    if (MorfaOpenOptions(prun, argv[1]) != 0) {
        fprintf(stderr, "%s: ArgOpen on %s failed\n", szPN, argv[1]);
        return 1;
    }
    std::vector<zbParamInfoRecType> rgpi = MorfaParamInfo();
    zb_WarnUnknownParams(szPN, rgpi.data(), rgpi.size(), zb_rgpiFtag, zb_cpiFtag);

    MorfaReadOptions(prun, MORFA_STEP_LOG);
    prun->pparMain = static_cast<parMainRecType*>(zb_Alloc(sizeof(parMainRecType)));
    if (!prun->pparMain) {
        fprintf(stderr, "%s: Cannot allocate memory for parameter record\n", szPN);
        return 204;
    }
    parMainRecType* pparMain = prun->pparMain;
    // Settings that the next step does not fill in read as zero, null or an empty string.
    memset(pparMain, 0, sizeof *pparMain);
    MorfaReadOptions(prun, MORFA_STEP_SETTINGS);
    OpenUnknownRules(prun);
    OpenOutputFiles(prun);
    LoadTagTables(prun);
    LoadBaseCache(prun);
    InitInternalCache(prun);
    int r = zf_init(prun->szDictionary, pparMain->szCharSet);
    if (r != 0) {
        fprintf(stderr, "%s: initialization of %s (codepage %s) failed (%d)\n", szPN, prun->szDictionary,
                pparMain->szCharSet, r);
        // The offset keeps dictionary failures apart from the other statuses: a result of 5
        // becomes 1005.
        return 1000 + r;
    }

    prun->fMarkup = 0;
    // The scanner's result becomes the run's status; the closing steps below replace it only while
    // it is zero, so the first failure is the one reported.
    prun->iRC = yylex(prun);

    // Must come before the log is closed. It also runs after a failed scan.
    WriteCacheStatistics(prun);
    zf_end(0);
    // The pointer is tested, not the entry count: when the hash table could not be allocated the
    // count is zero but the array exists.
    if (pparMain->rgpszCache) zb_Free(pparMain->rgpszCache);
    pparMain->rgpszCache = nullptr;
    // Every file the run wrote is checked to its close; a failure makes the run fail.
    std::string strErr;
    // The close stands first in the condition, so the file is closed even when the scan has
    // already failed.
    if (zb_OutStreamClose(prun->fNF, &strErr) != 0 && prun->iRC == 0) {
        fprintf(stderr, "%s: cannot write to not_found_file\n", szPN);
        prun->iRC = 101;  // the status of a failed write of the not-found file
    }
    prun->fNF = nullptr;
    if (prun->iRC != 0) fprintf(stderr, "%s: return code from yylex: %d\n", szPN, prun->iRC);
    // A failed close is reported in any case, but changes the status only if nothing failed
    // earlier.
    if (zb_OutStreamClose(prun->fLog, &strErr) != 0) {
        fprintf(stderr, "%s: cannot write log file %s: %s\n", szPN, prun->szLogName, strErr.c_str());
        if (prun->iRC == 0) prun->iRC = MORFA_RC_LOGWRITE;
    }
    prun->fLog = nullptr;
    // Standard output is closed last, and output that could not be written turns a successful run
    // into a failed one.
    if (zb_StdoutClose(szPN) != 0 && prun->iRC == 0) prun->iRC = MORFA_SCAN_MACHINERY;
    return prun->iRC;
}

namespace {

// Checks one cached output text; 0, or 1 with the fault in *psErr.
int CheckCachedText(const char* pszText, hashRecType* phTagInv, std::string* psErr) {
    int fLemmaOpen = 0;  // an <MMl> seen that has no <MMt> yet
    // Steps from one '<' to the next. Text before the first element is skipped, and a text without
    // elements passes.
    for (const char* pch = strchr(pszText, '<'); pch != nullptr;) {
        // Looks for whichever bracket comes next: another '<', or the end of the text, before '>'
        // means that the element was cut off.
        const char* pchClose = strpbrk(pch + 1, "<>");
        if (pchClose == nullptr || *pchClose == '<') {
            *psErr = "an element is not closed";
            return 1;
        }
        const char* pchText = pchClose + 1;
        const char* pchNext = strchr(pchText, '<');
        std::string sText(pchText, pchNext ? static_cast<size_t>(pchNext - pchText) : strlen(pchText));
        // The character after the name is tested too, so a longer name that merely begins with MMt
        // is not taken for a tag.
        bool fTag = strncmp(pch, "<MMt", 4) == 0 && (pch[4] == '>' || pch[4] == ' ');
        bool fLemma = strncmp(pch, "<MMl", 4) == 0 && (pch[4] == '>' || pch[4] == ' ');
        bool fClass = strncmp(pch, "<Ct>", 4) == 0;
        if (fLemma) {
            // A second lemma may not begin while the previous one still waits for its first tag.
            if (fLemmaOpen) {
                *psErr = "a lemma without a tag";
                return 1;
            }
            fLemmaOpen = 1;
        }
        if (fTag) {
            if (sText.empty()) {
                *psErr = "an empty tag";
                return 1;
            }
            // One tag is enough to complete a lemma; further tags may follow it.
            fLemmaOpen = 0;
        }
        if ((fTag || fClass) && phTagInv != nullptr) {
            // <Ct> holds the tags each followed by '/'.
            size_t i = 0;
            // For "<Ct>" with the text "A/B/" the first pass takes "A" and moves i to 2, the
            // second takes "B" and moves i to 4, the length, which ends the loop. The text of
            // <MMt> is looked up whole, even if it contains '/'.
            while (i < sText.size()) {
                size_t j = fClass ? sText.find('/', i) : std::string::npos;
                if (j == std::string::npos) j = sText.size();
                std::string sTag = sText.substr(i, j - i);
                int fFound = 0;
                if (zb_HashFindFirstPtr(phTagInv, sTag.c_str(), nullptr, nullptr, nullptr, &fFound) != 0) {
                    *psErr = "tag " + sTag + " is not in the tag table";
                    return 1;
                }
                i = j + 1;
            }
        }
        pch = pchNext;
    }
    // Catches a lemma at the very end of the text, which no later element could reveal.
    if (fLemmaOpen) {
        *psErr = "a lemma without a tag";
        return 1;
    }
    return 0;
}

}  // namespace

// Checks the cache in two steps: the file's last byte shows whether the file was cut, then every
// text in the loaded table goes through CheckCachedText. Returns 0, or 1 with the reason in
// *psErr; the first fault ends the check.
int CheckBaseCache(const char* pszFile, hashRecType* phCache, hashRecType* phTagInv, std::string* psErr) {
    FILE* f = fopen(pszFile, "rb");
    if (f == nullptr) {
        *psErr = "it cannot be read again";
        return 1;
    }
    int chLast = EOF;
    // In an empty file the seek to one byte before the end fails, chLast stays EOF and the file is
    // accepted.
    if (fseek(f, -1, SEEK_END) == 0) chLast = fgetc(f);
    fclose(f);
    if (chLast != EOF && chLast != '\n') {
        *psErr = "its last line has no line end (the file is cut)";
        return 1;
    }
    std::vector<char> rgchKey(MORFA_CB_SCRATCH), rgchValue(MORFA_CB_SCRATCH);
    long lData;
    // A negative result ends the walk through the table; zero or more means that the buffers hold
    // an entry.
    for (int iRet = zb_HashFirstData(phCache, rgchKey.data(), static_cast<long>(rgchKey.size()),
                                     rgchValue.data(), static_cast<long>(rgchValue.size()), &lData);
         iRet >= 0; iRet = zb_HashNextData(phCache, rgchKey.data(), static_cast<long>(rgchKey.size()),
                                           rgchValue.data(), static_cast<long>(rgchValue.size()), &lData)) {
        std::string sErr;
        if (CheckCachedText(rgchValue.data(), phTagInv, &sErr) != 0) {
            *psErr = "key " + std::string(rgchKey.data()) + ": " + sErr;
            return 1;
        }
    }
    return 0;
}
