// ftag: the feature-based tagger's entry point; the driver does the work.
#include <unistd.h>

#include <cstdio>

#include "ftag_driver.h"

namespace {
char rgchOut[1 << 16];
}

int main(int argc, char** argv) {
    // Tagged text goes out in large blocks when it goes to a file or a pipe; a terminal keeps its
    // line buffering.
    if (!isatty(fileno(stdout))) setvbuf(stdout, rgchOut, _IOFBF, sizeof rgchOut);
    return FtagMain(argc, argv);
}
