// The analyzer's driver: owns the run record with the parameter record pparMain shared by the whole
// analyzer, and runs the start-up / end-of-run sequence of morfa around one scan.
#ifndef MORFA_DRIVER_H
#define MORFA_DRIVER_H

#include <string>

#include "morfa_run.h"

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
