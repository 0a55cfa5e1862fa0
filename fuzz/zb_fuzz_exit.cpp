// exit() of the fuzz build: throws while a fuzz target runs the code under test, ends the process
// otherwise (the programs and tools of the fuzz build).
#include "zb_fuzz_exit.h"
#undef exit

int zbf_fArmed = 0;

void zbf_Exit(int iStatus) {
    if (zbf_fArmed) {
        zbf_fArmed = 0;
        throw zbf_ExitRecType{iStatus};
    }
    exit(iStatus);
}
