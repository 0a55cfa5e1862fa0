// The feature pool: pool lines parsed into pool records, counted on the training data and weighed by
// entropy; the pool file read and written; the suggestion table grouped, sorted and moved into the
// pool; each class's run of candidates re-sorted by entropy or count.
#ifndef FTAG_POOL_H
#define FTAG_POOL_H

#include <string>

#include "ftag_data.h"
#include "ftag_model.h"

enum {
    FT_POOL_FIELD_SIZE = 249,  // a text field of a pool line holds at most 248 characters
    FT_POOL_LINE_MAX = 4015,   // characters of a pool line
};

// The two characters at *ppch read as hexadecimal digits (any other character counts as 0), as a
// signed byte (-128..127). *ppch advances by two characters, but never past the end of the text.
int GetHex(const char** ppch);
// Copies the field at *ppch (a leading separator skipped) up to chSep or the end of the text into
// pszOut (cbOut bytes; FT_POOL_FIELD_SIZE in the pool): 0 when the separator ended it (*ppch is left
// behind it), 2 when the text ended. A field too long for pszOut is a fatal error.
int GetStr(char* pszOut, int cbOut, const char** ppch, char chSep);

// Parses one pool line (no line end) into the next pool record, counts it and keeps or drops it:
// 0 kept (or its class was not found), -1 dropped by a filter, a positive code when malformed.
int AddFeatureFromStr(modelRecType* pm, const char* pszLine);
// Counts the pool record on the class's training positions: where it holds and with which value.
int ComputeFeatureCounts(modelRecType* pm, dataRecType* pdtT, int iTagElem, acRecType* pac, fdRecType* pfd);
// Entropy (bits) of the record's smoothed value distribution into dLambda: 0, or 1 when the smoothed
// total is not positive.
int ComputeFeatureEntropy(const modelRecType* pm, fdRecType* pfd);

// Fills the pool from the pool file szFeaturePool: 0, 99 when it cannot be opened, 3300 + code when
// a line is malformed or the file ends inside a line (15). Warns when no line is kept.
int ReadFeaturesPool(modelRecType* pm);
// Groups the suggestion table by category and class, moves it into the pool (and, in mode
// "GenerateOut", into the pool file) and releases it. 0; every failure is fatal. With more than one
// training worker (TrainingWorkers), worker processes count the lines of the later groups while the
// trainer counts the first ones; the pool is the same for every number.
int SortFeatureSugg(modelRecType* pm);
// The processes training runs at once: Threads, or when it is 0 one per processor the process may run
// on (at most 64).
long TrainingWorkers(const modelRecType* pm);
// Exit status of a worker process that could not do or record its work: the trainer does it itself.
enum { FT_WORKER_AGAIN = 125 };
// Makes a private directory for the workers' files in TMPDIR (else /tmp), named "ftag-" + pszName
// and a unique ending, into *pstrDir: false when none can be made.
bool MakeWorkerDir(const char* pszName, std::string* pstrDir);
// Sorts each class's run of the pool by entropy or count (iSortSuggestions). 0.
int ReSortFeatureSugg(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm);
// Forgets the class chains the pool counting knows, so that it counts through the chains as they
// are until the next line of another category rebuilds them (to be called when they are rebuilt
// elsewhere).
void ForgetClassChains();
// In a worker process that trains category te only: the pages of the pool that hold none of its
// records are given back, the trainer keeping its own copy, and made unreadable. The records of
// category te stay as they are. Returns the bytes given back. Never to be called in the trainer.
long ReleasePoolOfOtherCategories(modelRecType* pm, int te);
// Releases the value counts of every pool record and empties the pool.
void FreeFeatureSugg(modelRecType* pm);

// Orderings of pool records (qsort comparison functions on fdRecType).
int CmpFeatureEntropy(const void* pa, const void* pb);
int CmpFeatureCount(const void* pa, const void* pb);
int CmpFeatureCountOnly(const void* pa, const void* pb);
// Byte-wise order of two referenced texts (qsort on const char*).
int StrCmpRef(const void* pa, const void* pb);

#endif
