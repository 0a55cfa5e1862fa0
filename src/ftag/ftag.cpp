// ftag: the feature-based tagger's entry point; the driver does the work.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "ftag_driver.h"
#include "ftag_options.h"
#include "zb_help.h"

namespace {
char rgchOut[1 << 16];
const char* const c_szUsage =
    "usage: ftag PARAMFILE > OUTPUT\n"
    "  Trains a tagging model, scores one on test data or tags text, as the parameter Mode says;\n"
    "  every setting comes from PARAMFILE (InData = - reads the data from standard input).\n"
    "  -h, --help      this text\n"
    "  --version       the version\n";
}  // namespace

int main(int argc, char** argv) {
    std::vector<zbParamInfoRecType> vpi = FtagParamInfo();
    int iHelp = zb_HelpArgs(argc, argv, "ftag", c_szUsage, vpi.data(), vpi.size());
    if (iHelp >= 0) return iHelp;
    // Tagged text goes out in large blocks when it goes to a file or a pipe; a terminal keeps its
    // line buffering.
    if (!isatty(fileno(stdout))) setvbuf(stdout, rgchOut, _IOFBF, sizeof rgchOut);
    return FtagMain(argc, argv);
}
