// dictdump: loads a dictionary (PREFIXw.cpd and PREFIXe.cpd) as the analyzer does and prints it
// in the source form that dictbuild reads.
#include <cstdio>
#include <string>

#include "tool_args.h"
#include "zb_help.h"
#include "zb_outfile.h"
#include "zf_dictsrc.h"
#include "zf_modd.h"

// Loads the dictionary into the engine through zf_init, copies it from there into src and prints
// src as text. Once loading has succeeded, both outcomes pass through zf_end, which takes the
// status so far and returns the one to go on with.
int main(int argc, char** argv) {
    static const char* const c_szHelp =
        "usage: dictdump [-c CHARSET] PREFIX\n"
        "  Loads the dictionary PREFIX as morfa does and prints it in the source form of dictbuild.\n"
        "  -c  cp895, iso-8859-2 (default) or windows-1250\n";
    int iHelp = zb_HelpArgs(argc, argv, "dictdump", c_szHelp, nullptr, 0);
    if (iHelp >= 0) return iHelp;
    const char* pszPN = argv[0];
    const char* pszCharSet = "iso-8859-2";
    const int i = ToolCharSetOption(argc, argv, &pszCharSet);
    if (i + 1 != argc) {
        fprintf(stderr, "usage: %s [-c CHARSET] PREFIX\n", pszPN);
        return 2;
    }
    int iRet = zf_init(argv[i], pszCharSet);
    if (iRet != 0) {
        fprintf(stderr, "%s: cannot load dictionary %s (code %d)\n", pszPN, argv[i], iRet);
        return 1;
    }
    zf_srcDictRecType src;
    std::string sErr;
    iRet = zf_SrcFromDict(&src, &sErr);
    if (iRet == 0)
        fputs(zf_SrcText(src).c_str(), stdout);
    else
        fprintf(stderr, "%s: %s", pszPN, sErr.c_str());
    iRet = zf_end(iRet);
    // Standard output is closed in either case. A failure there turns success into 1 but does not
    // replace an earlier error status.
    return zb_StdoutClose(pszPN) != 0 && iRet == 0 ? 1 : iRet;
}
