// Included ahead of every source of the fuzz build: exit() becomes zbf_Exit(), which, while a fuzz
// target runs the code under test, throws instead of ending the process (see fuzz/README.md).
#ifndef ZB_FUZZ_EXIT_H
#define ZB_FUZZ_EXIT_H
#ifdef __cplusplus
#include <cstdlib>
struct zbf_ExitRecType {
    int iStatus;
};
[[noreturn]] void zbf_Exit(int iStatus);
#define exit(iStatus) zbf_Exit(iStatus)
#endif
#endif
