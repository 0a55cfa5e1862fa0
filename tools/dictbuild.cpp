// dictbuild: builds a dictionary's stem file (PREFIXw.cpd) and endings file (PREFIXe.cpd) from one
// or more readable source files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zb_help.h"
#include "zb_outfile.h"
#include "zf_dictsrc.h"
#include "zz_cp.h"

namespace {

// Gives the exit status 2 of a wrong command line, so that callers can return its result directly;
// failures with files give 1.
int Usage(const char* pszPN) {
    fprintf(stderr, "usage: %s [-c CHARSET] [-b BLOCKSIZE] -o PREFIX SOURCE...\n", pszPN);
    fprintf(stderr, "  CHARSET: cp895, iso-8859-2 (default) or windows-1250\n");
    return 2;
}

}  // namespace

// Works in three stages: the options are read and checked, all sources are collected into one src,
// and the two dictionary files are written from it. The writing stage is reached only when every
// source was read without error.
int main(int argc, char** argv) {
    static const char* const c_szHelp =
        "usage: dictbuild [-c CHARSET] [-b BLOCKSIZE] -o PREFIX SOURCE...\n"
        "  Builds the dictionary PREFIXw.cpd and PREFIXe.cpd from the SOURCE files.\n"
        "  -c  cp895, iso-8859-2 (default) or windows-1250\n"
        "  -b  largest block of both files, 16 to 65535 (default 2048)\n";
    int iHelp = zb_HelpArgs(argc, argv, "dictbuild", c_szHelp, nullptr, 0);
    if (iHelp >= 0) return iHelp;
    const char* pszPN = argv[0];
    const char* pszCharSet = "iso-8859-2";
    const char* pszPrefix = nullptr;
    long cbBlock = ZF_SRC_BLOCK_DEFAULT;
    int i = 1;
    // Options end at the first argument without a dash, or at a lone dash, which counts as a
    // source. Each option here takes a value, so one test for a following argument serves them
    // all.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; i++) {
        if (i + 1 >= argc) return Usage(pszPN);
        if (strcmp(argv[i], "-c") == 0) {
            pszCharSet = argv[++i];
        } else if (strcmp(argv[i], "-o") == 0) {
            pszPrefix = argv[++i];
        } else if (strcmp(argv[i], "-b") == 0) {
            char* pchEnd;
            // pchEnd stops at the first character that is no digit of the number, so 2048k is
            // refused. An empty value reads as 0 and an overflowing one as the largest long, and
            // the range check refuses both.
            cbBlock = strtol(argv[++i], &pchEnd, 10);
            if (*pchEnd != 0 || cbBlock < 16 || cbBlock > 65535) {
                fprintf(stderr, "%s: block size must be a number from 16 to 65535\n", pszPN);
                return 2;
            }
        } else {
            return Usage(pszPN);
        }
    }
    if (pszPrefix == nullptr || i >= argc) return Usage(pszPN);
    if (zzSetTabFillInv(pszCharSet) != 0) {
        fprintf(stderr, "%s: unknown character set %s\n", pszPN, pszCharSet);
        return 2;
    }
    zf_srcDictRecType src;
    std::string sErr;
    // The two files are checked before the sources are read: a prefix that cannot be written is
    // reported at once, not after the build.
    for (const char* pszSuffix : {"w.cpd", "e.cpd"})
        if (zb_OutFileCheck((std::string(pszPrefix) + pszSuffix).c_str(), &sErr)) {
            fprintf(stderr, "%s: cannot write %s\n", pszPN, sErr.c_str());
            return 1;
        }
    int iRet = 0;
    // A source that fails does not stop the loop, so the later ones are still read.
    for (; i < argc; i++) iRet |= zf_SrcReadFile(argv[i], &src, &sErr);
    if (iRet == 0) iRet = zf_SrcWrite(src, pszPrefix, cbBlock, &sErr);
    if (iRet != 0) {
        // sErr can hold several messages, and each gets the program name in front. Only text ended
        // by a newline is printed, so every message must end with one.
        size_t il = 0, ilNext;
        for (; (ilNext = sErr.find('\n', il)) != std::string::npos; il = ilNext + 1)
            fprintf(stderr, "%s: %s\n", pszPN, sErr.substr(il, ilNext - il).c_str());
        return 1;
    }
    return 0;
}
