// dictlook: looks forms up in a dictionary (PREFIXw.cpd and PREFIXe.cpd) with the analyzer's engine
// and prints each form's results, one per line; forms come from the command line or standard input.
#include <cstdio>
#include <cstring>

#include "zb_check.h"
#include "zb_help.h"
#include "zb_outfile.h"
#include "zf_modd.h"

namespace {

// Watches the forms for UTF-8 text in a dictionary of an 8-bit character set (a warning, once).
zb_utf8ScanRecType s_utf8;
// Set by main before the first look-up, and used only in the text of the UTF-8 warning.
const char* s_pszPN;
const char* s_pszCharSet;

// Runs one look-up and adds its count to *pclResults, also in quiet mode. The results themselves
// stay in the engine and are fetched one at a time with zf_get_res until it gives null. A nonzero
// return is the engine's error code, and nothing is printed or added then.
int LookUpForm(const char* pszForm, int fPeriod, int fHyphen, int fExpand, int fQuiet, long* pclResults) {
    if (zb_Utf8Scan(&s_utf8, pszForm, strlen(pszForm)))
        zb_Utf8Warn(stderr, s_pszPN, "the input", s_pszCharSet);
    int cResults = 0;
    int iRet = fExpand ? zf_lemma(pszForm, fPeriod, fHyphen, &cResults)
                       : zf_LemmaRawFlags(pszForm, fPeriod, fHyphen, &cResults);
    if (iRet != 0) return iRet;
    *pclResults += cResults;
    if (fQuiet) return 0;
    // A form without results still gets its line, with the count 0.
    printf("%s %d\n", pszForm, cResults);
    if (cResults > 0)
        for (const char* psz = zf_get_res(); psz != nullptr; psz = zf_get_res()) printf("\t%s\n", psz);
    return 0;
}

}  // namespace

// Takes the options, loads the dictionary once, then feeds forms to LookUpForm from the command
// line, or from standard input when none are given there. The first look-up that fails ends either
// loop.
int main(int argc, char** argv) {
    static const char* const c_szHelp =
        "usage: dictlook [-c CHARSET] [-p] [-h] [-x] [-q] PREFIX [FORM...]\n"
        "  Looks each FORM (or each line of standard input) up in the dictionary PREFIX.\n"
        "  -c  cp895, iso-8859-2 (default) or windows-1250\n"
        "  -p  a period follows the form     -h  a hyphen follows the form\n"
        "  -x  explanation texts instead of flags   -q  print only \"N forms, M results\" at the end\n"
        "  (-h alone: this text)\n";
    // This has to come before the option loop, where -h means that a hyphen follows the form.
    int iHelp = zb_HelpArgs(argc, argv, "dictlook", c_szHelp, nullptr, 0);
    if (iHelp >= 0) return iHelp;
    const char* pszPN = argv[0];
    const char* pszCharSet = "iso-8859-2";
    int fPeriod = 0, fHyphen = 0, fExpand = 0, fQuiet = 0;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; i++) {
        if (strcmp(argv[i], "-c") == 0 && i + 1 < argc)
            pszCharSet = argv[++i];
        else if (strcmp(argv[i], "-p") == 0)
            fPeriod = 1;
        else if (strcmp(argv[i], "-h") == 0)
            fHyphen = 1;
        else if (strcmp(argv[i], "-x") == 0)
            fExpand = 1;
        else if (strcmp(argv[i], "-q") == 0)
            fQuiet = 1;
        else
            break;
    }
    // An unknown option, or -c without a value, leaves the loop with i still on it, so the dash
    // shows the error here. A prefix can therefore not begin with a dash.
    if (i >= argc || argv[i][0] == '-') {
        fprintf(stderr, "usage: %s [-c CHARSET] [-p] [-h] [-x] [-q] PREFIX [FORM...]\n", pszPN);
        return 2;
    }
    const char* pszPrefix = argv[i++];
    int iRet = zf_init(pszPrefix, pszCharSet);
    if (iRet != 0) {
        fprintf(stderr, "%s: cannot load dictionary %s (code %d)\n", pszPN, pszPrefix, iRet);
        return 1;
    }
    long clForms = 0, clResults = 0;
    zb_Utf8ScanInit(&s_utf8);
    s_pszPN = pszPN;
    s_pszCharSet = pszCharSet;
    if (i < argc) {
        for (; i < argc && iRet == 0; i++, clForms++)
            iRet = LookUpForm(argv[i], fPeriod, fHyphen, fExpand, fQuiet, &clResults);
    } else {
        char szLine[4096];
        // Output that cannot be written ends the look-ups: the rest would be lost as well.
        while (iRet == 0 && !ferror(stdout) && fgets(szLine, sizeof szLine, stdin) != nullptr) {
            // Cuts at the first CR or LF, so lines with either ending work, as does a last line
            // without one. An empty line is looked up and counted like any other.
            szLine[strcspn(szLine, "\r\n")] = 0;
            iRet = LookUpForm(szLine, fPeriod, fHyphen, fExpand, fQuiet, &clResults);
            clForms++;
        }
    }
    if (fQuiet) printf("%ld forms, %ld results\n", clForms, clResults);
    // Any engine error becomes status 1 here, and zf_end has to run whether or not the look-ups
    // succeeded.
    iRet = zf_end(iRet == 0 ? 0 : 1);
    return zb_StdoutClose(pszPN) != 0 ? 1 : iRet;
}
