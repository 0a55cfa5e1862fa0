// cpdbuild: builds a compressed key file from its readable source.
// Usage: cpdbuild [-c CHARSET] SOURCE OUTPUT (CHARSET: cp895, iso-8859-2, windows-1250; default cp895).
#include <cstdio>
#include <string>

#include "tool_args.h"
#include "zb_cpdsrc.h"
#include "zb_cpdwrite.h"
#include "zb_help.h"
#include "zb_outfile.h"
#include "zz_cp.h"

int main(int argc, char** argv) {
    static const char* const c_szHelp =
        "usage: cpdbuild [-c cp895|iso-8859-2|windows-1250] SOURCE OUTPUT\n"
        "  Builds the compressed key file OUTPUT from its readable SOURCE (default character set cp895).\n";
    int iHelp = zb_HelpArgs(argc, argv, "cpdbuild", c_szHelp, nullptr, 0);
    if (iHelp >= 0) return iHelp;
    const char* pszCharSet = "cp895";
    const int iArg = ToolCharSetOption(argc, argv, &pszCharSet);
    if (argc - iArg != 2) {
        fprintf(stderr, "usage: cpdbuild [-c cp895|iso-8859-2|windows-1250] SOURCE OUTPUT\n");
        return 2;
    }
    const unsigned char* pTab = zzTabOfName(pszCharSet);
    if (pTab == nullptr) {
        fprintf(stderr, "cpdbuild: unknown character set %s\n", pszCharSet);
        return 2;
    }
    cpdwSourceRecType src;
    std::string sErr;
    // An output that cannot be written is reported before the source is read.
    if (zb_OutFileCheck(argv[iArg + 1], &sErr)) {
        fprintf(stderr, "cpdbuild: cannot write %s\n", sErr.c_str());
        return 1;
    }
    if (zb_CpdReadSource(argv[iArg], pTab, &src, &sErr)) {
        fprintf(stderr, "cpdbuild: %s: %s\n", argv[iArg], sErr.c_str());
        return 1;
    }
    if (zb_CpdWriteFile(src, argv[iArg + 1], &sErr)) {
        // An older file of the name is left as it was.
        fprintf(stderr, "cpdbuild: %s: %s\n", argv[iArg], sErr.c_str());
        return 1;
    }
    return 0;
}
