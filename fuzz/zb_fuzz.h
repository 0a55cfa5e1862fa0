// Common part of the fuzz targets: fatal exits of the code under test caught and told from crashes,
// the two-pass run that keeps leaks after a fatal exit out of the leak check, and input files.
#ifndef ZB_FUZZ_H
#define ZB_FUZZ_H

#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zb_fuzz_exit.h"

// Set while the code under test runs: exit() then throws zbf_ExitRecType instead of ending the process.
extern int zbf_fArmed;  // defined in zb_fuzz_exit.cpp

// Runs fn(). A fatal message ends in exit(status): that is an expected outcome, but only with a
// non-zero status as the system reports it (modulo 256); a fatal exit that would report success is a
// finding and aborts. Returns 0 after a normal return, 1 after a caught exit. fnReset brings the
// global state back first.
//
// With ZB_FUZZ_LEAKS=1 in the environment (the leak pass over a corpus) the input runs twice: first
// with leak tracking off, so that what a fatal exit leaves behind is not reported, and, when it
// returns normally, again with leak tracking on, so that leaks of a normal return are found.
int zbf_LeakPass();
template <typename Fn, typename Reset>
int zbf_Run(Fn fn, Reset fnReset) {
    int cPass = zbf_LeakPass() ? 2 : 1;
    for (int iPass = 0; iPass < cPass; iPass++) {
        int fTrack = iPass == cPass - 1 && cPass == 2;
        fnReset();
        if (cPass == 2 && !fTrack) __lsan_disable();
        zbf_fArmed = 1;
        try {
            fn();
        } catch (const zbf_ExitRecType& ex) {
            zbf_fArmed = 0;
            if (cPass == 2 && !fTrack) __lsan_enable();
            fflush(stdout);
            if (ex.iStatus % 256 == 0) {
                fprintf(stderr, "fuzz: fatal exit with status %d reports success\n", ex.iStatus);
                abort();
            }
            if (fTrack) {
                fprintf(stderr, "fuzz: the second pass ended differently from the first\n");
                abort();
            }
            return 1;
        }
        zbf_fArmed = 0;
        if (cPass == 2 && !fTrack) __lsan_enable();
    }
    return 0;
}

// Writes the bytes to a file of the process's own, named by the suffix, and returns its name.
std::string zbf_WriteFile(const char* pszSuffix, const uint8_t* pb, size_t cb);
// Closes the descriptors that a fatal exit left open: all from the lowest one free at the first call.
void zbf_CloseLeakedFds();
// Directory of the prepared fixtures (dictionary, rules) named by ZB_FUZZ_DIR, "." when unset.
std::string zbf_FixtureDir();

#endif
