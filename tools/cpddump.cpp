// cpddump: prints a compressed key file in its readable source form on standard output.
// Usage: cpddump [-c CHARSET] FILE (CHARSET: cp895, iso-8859-2, windows-1250; default cp895).
#include <cstdio>

#include "tool_args.h"
#include "zb_cpd.h"
#include "zb_cpdsrc.h"
#include "zb_help.h"
#include "zb_outfile.h"
#include "zz_cp.h"

int main(int argc, char** argv) {
    static const char* const c_szHelp =
        "usage: cpddump [-c cp895|iso-8859-2|windows-1250] FILE\n"
        "  Prints the compressed key file FILE in its readable source form (default character set "
        "cp895).\n";
    int iHelp = zb_HelpArgs(argc, argv, "cpddump", c_szHelp, nullptr, 0);
    if (iHelp >= 0) return iHelp;
    const char* pszCharSet = "cp895";
    const int iArg = ToolCharSetOption(argc, argv, &pszCharSet);
    if (argc - iArg != 1) {
        fprintf(stderr, "usage: cpddump [-c cp895|iso-8859-2|windows-1250] FILE\n");
        return 2;
    }
    if (zzSetTabFillInv(pszCharSet) != 0) {
        fprintf(stderr, "cpddump: unknown character set %s\n", pszCharSet);
        return 2;
    }
    cpdRecType* pcpd = zb_CpdOpen(argv[iArg]);
    if (pcpd == nullptr) {
        fprintf(stderr, "cpddump: cannot open %s\n", argv[iArg]);
        return 1;
    }
    zb_CpdDump(pcpd, stdout);
    zb_CpdClose(pcpd);
    return zb_StdoutClose("cpddump");
}
