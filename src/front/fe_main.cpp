// zmorftag's command line: the subcommands train, tag and eval, help and version; the programs it runs
// are found beside its own binary.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fe_front.h"

namespace {

const char* const c_szUsage =
    "usage: zmorftag COMMAND [ARGS]\n"
    "  train CORPUS -o MODELDIR   train an analyzer and tagger from CoNLL-U or markup\n"
    "  tag MODELDIR [FILE]        tag raw text, CoNLL-U or markup; CoNLL-U (or markup) to standard output\n"
    "  eval MODELDIR GOLD         tag GOLD and score it against its own tags\n"
    "  zmorftag COMMAND -h        the options of a command\n"
    "  -h, --help                 this text;  --version  the version\n";

}  // namespace

const char* FrontVersion() {
    return "zmorftag 0.1";
}

int fe_Main(int argc, char** argv, const char* pszSelf) {
    if (argc < 2) {
        fputs(c_szUsage, stderr);
        return 2;
    }
    std::string strCmd = argv[1];
    if (strCmd == "-h" || strCmd == "--help") {
        fputs(c_szUsage, stdout);
        return 0;
    }
    if (strCmd == "--version") {
        printf("%s\n", FrontVersion());
        return 0;
    }
    // The directory of the running binary: morfa, ftag, dictbuild and cpdbuild are beside it.
    std::string strBin;
    char sz[4096];
    ssize_t cb = readlink("/proc/self/exe", sz, sizeof(sz) - 1);
    if (cb > 0) {
        sz[cb] = 0;
        strBin = sz;
    } else {
        strBin = pszSelf;
    }
    size_t i = strBin.rfind('/');
    strBin = i == std::string::npos ? "." : strBin.substr(0, i);
    if (strCmd == "train") return fe_Train(argc - 2, argv + 2, strBin);
    if (strCmd == "tag") return fe_Tag(argc - 2, argv + 2, strBin);
    if (strCmd == "eval") return fe_Eval(argc - 2, argv + 2, strBin);
    fprintf(stderr, "zmorftag: unknown command %s\n", strCmd.c_str());
    fputs(c_szUsage, stderr);
    return 2;
}
