// morfa: the morphological analyzer's entry point; the driver does the work.
#include <vector>

#include "morfa_driver.h"
#include "morfa_options.h"
#include "zb_help.h"

namespace {
const char* const c_szUsage =
    "usage: morfa PARAMFILE < INPUT > OUTPUT\n"
    "  Reads corpus markup on standard input and writes it with every lemma and tag the dictionary\n"
    "  gives each token (unknown words guessed by the rules); every setting comes from PARAMFILE.\n"
    "  -h, --help      this text\n"
    "  --version       the version\n";
}  // namespace

int main(int argc, char** argv) {
    std::vector<zbParamInfoRecType> rgpi = MorfaParamInfo();
    int iHelp = zb_HelpArgs(argc, argv, "morfa", c_szUsage, rgpi.data(), rgpi.size());
    // A result of zero or more ends the program at once with that value as its exit status, before
    // the parameter file is opened; a negative one lets MorfaMain run with the same arguments.
    if (iHelp >= 0) return iHelp;
    return MorfaMain(argc, argv);
}
