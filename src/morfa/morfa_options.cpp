// The analyzer's parameter table and the reading, checking, listing and documentation it drives.
#include "morfa_options.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zb_arg.h"
#include "zz_cp.h"

// Turns the parameter file into typed settings by walking one static table whose rows name their
// target fields through member pointers. MorfaOpenOptions has to succeed first, because ReadOption
// finds values under the parsed name it leaves in prun->szArgFile. MorfaReadOptions then takes the
// rows of one start-up step, and ReadOption fetches the text, falls back to a default or exits,
// and decodes it. The help listing and the Markdown table are built from the same rows, so an
// edited row changes reading and documentation together.
static_assert(sizeof(morfaRunRecType::szArgFile) >= ZB_ARG_FILE_NAME_SIZE, "parsed parameter file name");

namespace {

// Short names that keep the member pointers in the table readable: &R:: fields lie in the run
// record, &P:: fields in the parameter record. A row sets at most one of the two text pointers.
typedef morfaRunRecType R;
typedef parMainRecType P;

const char* const c_szYesNo = "yes/no";

}  // namespace

// In the order of reading; the table of the user documentation follows it.
const morfaOptionRecType rgoptMorfa[] = {
    {"Log", MORFA_STEP_LOG, MORFA_OPT_TEXT, &R::szLogName, nullptr, nullptr, MORFA_MISSING_EXIT, 203,
     nullptr, 0, "file name (appended to)", "", "the analyzer's log, opened for appending"},
    {"Dictionary", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, &R::szDictionary, nullptr, nullptr,
     MORFA_MISSING_EXIT, 2, nullptr, 0, "dictionary prefix (PREFIXw.cpd, PREFIXe.cpd)", "",
     "dictionary name prefix: the files are PREFIX`w.cpd` (stems) and PREFIX`e.cpd` (endings)"},
    {"NF", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, &R::szNFName, nullptr, nullptr, MORFA_MISSING_EXIT, 298,
     nullptr, 0, "file name (tokens without analysis)", "",
     "not-found file: one line per token without analysis (truncated at start)"},
    {"CharSet", MORFA_STEP_SETTINGS, MORFA_OPT_CHARSET, nullptr, &P::szCharSet, nullptr, MORFA_MISSING_EXIT,
     221, nullptr, 377, "cp895, iso-8859-2, windows-1250", "", "code page of dictionary and text"},
    {"VarDelAlways", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szVarDelAlways, nullptr,
     MORFA_MISSING_EXIT, 201, nullptr, 0, "characters", "",
     "tag-variant characters: a tag whose first `-` is followed by one of them is dropped"},
    {"VarDelIfExtra", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szVarDelIfExtra, nullptr,
     MORFA_MISSING_EXIT, 202, nullptr, 0, "characters", "",
     "as VarDelAlways, but only when other tags remain"},
    {"LexDelAlways", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szLexDelAlways, nullptr,
     MORFA_MISSING_EXIT, 212, nullptr, 0, "characters", "",
     "flag characters: an analysis with a flag `_c`, c among them, is dropped"},
    {"LexDelIfExtra", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szLexDelIfExtra, nullptr,
     MORFA_MISSING_EXIT, 213, nullptr, 0, "characters", "",
     "as LexDelAlways, but only when other analyses remain"},
    {"LemmaTagUpdate", MORFA_STEP_SETTINGS, MORFA_OPT_YESNO, nullptr, nullptr, &P::fLemmaTagUpdate,
     MORFA_MISSING_EXIT, 218, nullptr, 0, c_szYesNo, "", "check and update the input's `<l>`/`<t>`"},
    {"ForceLemmaUpdate", MORFA_STEP_SETTINGS, MORFA_OPT_YESNO, nullptr, nullptr, &P::fForceLemmaUpdate,
     MORFA_MISSING_EXIT_IF_UPDATE, 222, "n", 0, c_szYesNo, "no (required with LemmaTagUpdate)",
     "update even when the input does not match"},
    {"MDCopy", MORFA_STEP_SETTINGS, MORFA_OPT_YESNO, nullptr, nullptr, &P::fMDCopy, MORFA_MISSING_EXIT, 219,
     nullptr, 0, c_szYesNo, "", "copy input `<MDl>`/`<MDt>` groups"},
    {"ReportLTU", MORFA_STEP_SETTINGS, MORFA_OPT_YESNO, nullptr, nullptr, &P::fReportLTU,
     MORFA_MISSING_EXIT, 220, nullptr, 0, c_szYesNo, "", "report update outcomes in the log"},
    {"AllTags", MORFA_STEP_SETTINGS, MORFA_OPT_YESNO, nullptr, nullptr, &P::fAllTags, MORFA_MISSING_EXIT,
     217, nullptr, 0, c_szYesNo, "", "write the ambiguity class `<Ct>`"},
    {"RootOut", MORFA_STEP_SETTINGS, MORFA_OPT_YESNO, nullptr, nullptr, &P::fRootOut, MORFA_MISSING_EXIT,
     215, nullptr, 0, c_szYesNo, "", "write `<R>` roots"},
    {"EndOut", MORFA_STEP_SETTINGS, MORFA_OPT_YESNO, nullptr, nullptr, &P::fEndOut, MORFA_MISSING_EXIT, 216,
     nullptr, 0, c_szYesNo, "", "write `<E>` endings"},
    {"DescOut", MORFA_STEP_SETTINGS, MORFA_OPT_YESNO, nullptr, &P::szDescOut, &P::fDescOut,
     MORFA_MISSING_EXIT, 205, nullptr, 0, c_szYesNo, "", "only reported in the header block"},
    {"DescSep", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szDescSep, nullptr, MORFA_MISSING_EXIT,
     207, nullptr, 0, "text", "", "separator written before description texts"},
    {"PatternsOut", MORFA_STEP_SETTINGS, MORFA_OPT_YESNO, nullptr, &P::szPatternsOut, &P::fPatternsOut,
     MORFA_MISSING_DEFAULT, 0, "NO", 0, c_szYesNo, "no", "write `<pn>` pattern names"},
    {"SyntOut", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szSyntOut, nullptr, MORFA_MISSING_EXIT,
     206, nullptr, 0, "flag list", "", "syntactic flags to write, as a list `_x_y...`"},
    {"SyntSep", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szSyntSep, nullptr, MORFA_MISSING_EXIT,
     207, nullptr, 0, "text", "", "separator before each syntactic flag"},
    {"SemOut", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szSemOut, nullptr, MORFA_MISSING_EXIT, 208,
     nullptr, 0, "flag list", "", "semantic flags to write"},
    {"SemSep", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szSemSep, nullptr, MORFA_MISSING_EXIT, 209,
     nullptr, 0, "text", "", "separator before each semantic flag"},
    {"StyleOut", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szStyleOut, nullptr, MORFA_MISSING_EXIT,
     210, nullptr, 0, "flag list", "", "stylistic flags to write"},
    {"StyleSep", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szStyleSep, nullptr, MORFA_MISSING_EXIT,
     211, nullptr, 0, "text", "", "separator before each stylistic flag"},
    {"CacheEntries", MORFA_STEP_SETTINGS, MORFA_OPT_INTEGER, nullptr, &P::szCacheEntries, &P::cCacheEntries,
     MORFA_MISSING_EXIT, 214, nullptr, 0, "integer (0 or less: off)", "",
     "capacity of the internal cache of token outputs; 0 or less: off"},
    {"BaseCache", MORFA_STEP_SETTINGS, MORFA_OPT_TEXT, nullptr, &P::szBaseCache, nullptr,
     MORFA_MISSING_DEFAULT, 0, "", 0, "hash-table file name", "none",
     "base cache: hash-table text file of key and output text"},
    {"UnknownRules", MORFA_STEP_RULES, MORFA_OPT_TEXT, &R::szUnknownRules, nullptr, nullptr,
     MORFA_MISSING_WARN, 0, "", 0, "compressed key file name", "none (no guessing, a warning)",
     "rules for words missing from the dictionary (compressed key file)"},
    {"TagTable", MORFA_STEP_TAGS, MORFA_OPT_TEXT, nullptr, &P::szTagTable, nullptr, MORFA_MISSING_DEFAULT,
     0, "", 0, "file name", "none (tags not converted)",
     "tag conversion table: hash-table text file of dictionary tag and output tag; required (exit 339) "
     "when LemmaTagUpdate or ForceLemmaUpdate is on"},
};
// Has to stay behind the table in this file: the header declares the array without a bound, so
// only here can sizeof count its rows.
const size_t coptMorfa = sizeof(rgoptMorfa) / sizeof(rgoptMorfa[0]);

// Skips blanks, takes one optional sign and stops at the first character that is not a digit, so
// "-3x" gives -3, while "abc" and "--5" give 0.
int LeadingInt(const char* psz) {
    while (*psz == ' ' || *psz == '\t') psz++;
    int iSign = 1;
    if (*psz == '+' || *psz == '-') iSign = *psz++ == '-' ? -1 : 1;
    long long ll = 0;
    for (; *psz >= '0' && *psz <= '9'; psz++) {
        ll = ll * 10 + (*psz - '0');
        // Capping at INT_MAX + 1 inside the loop keeps ll * 10 far from overflow however many
        // digits follow. The extra 1 lets "-2147483648" reach INT_MIN after the sign is applied;
        // the same digits without a sign are cut to INT_MAX below.
        if (ll > static_cast<long long>(INT_MAX) + 1) ll = static_cast<long long>(INT_MAX) + 1;
    }
    ll *= iSign;
    if (ll > INT_MAX) ll = INT_MAX;
    return static_cast<int>(ll);
}

// Spellings are matched exactly, so "yES" falls through to LeadingInt and gives 0, as "no" does. A
// numeric value is passed on as it is: "2" gives 2, so test the result for non-zero, not for 1.
int GetYesNo(const char* psz) {
    if (!strcmp(psz, "y") || !strcmp(psz, "Y") || !strcmp(psz, "yes") || !strcmp(psz, "Yes") ||
        !strcmp(psz, "YES"))
        return 1;
    return LeadingInt(psz);
}

// Only a positive result of zb_ArgOpen counts as failure, and szArgFile is then left untouched.
int MorfaOpenOptions(morfaRunRecType* prun, const char* pszArg) {
    if (zb_ArgOpen(pszArg) > 0) return 1;
    const char* pszRest = nullptr;
    zb_ArgParseFileName(pszArg, prun->szArgFile, sizeof prun->szArgFile, &pszRest);
    return 0;
}

namespace {

// Never returns, which is why the MORFA_MISSING_EXIT case in ReadOption needs no break. The status
// comes from the row: a missing Log ends the run with 203.
[[noreturn]] void MissingOption(const morfaRunRecType* prun, const morfaOptionRecType* popt) {
    fprintf(stderr, "%s: GetValue %s failed\n", prun->szPN, popt->pszName);
    exit(popt->iStatus);
}

// Reads one parameter; 1 when it was missing (and its default taken).
int ReadOption(morfaRunRecType* prun, const morfaOptionRecType* popt) {
    // Still null in MORFA_STEP_LOG. That works because the Log row has neither pszParText nor
    // piValue and is not MORFA_MISSING_EXIT_IF_UPDATE, so nothing below dereferences it; a new row
    // of that step must keep to this.
    parMainRecType* ppar = prun->pparMain;
    // Serves rows without a text field, such as MDCopy, where only the decoded number outlives the
    // call.
    char szValue[MORFA_CB_PARTEXT];
    char* pszText = szValue;
    if (popt->pszRunText) pszText = prun->*popt->pszRunText;
    if (popt->pszParText) pszText = ppar->*popt->pszParText;
    int fMissing = zb_ArgGetValue(prun->szArgFile, popt->pszName, pszText, MORFA_CB_PARVALUE) != 0;
    if (fMissing) {
        switch (popt->missing) {
            case MORFA_MISSING_EXIT:
                MissingOption(prun, popt);
            case MORFA_MISSING_EXIT_IF_UPDATE:
                // Relies on table order: LemmaTagUpdate stands before ForceLemmaUpdate, so its
                // flag is already decoded here. With the rows swapped, the test would see the flag
                // before it was read.
                if (ppar->fLemmaTagUpdate) MissingOption(prun, popt);
                break;
            case MORFA_MISSING_WARN:
                fprintf(stderr, "%s: Warning: GetValue %s failed\n", prun->szPN, popt->pszName);
                break;
            case MORFA_MISSING_DEFAULT:
                break;
        }
        // Reached only by rows that have a default; the rows with a null pszDefault are all
        // MORFA_MISSING_EXIT. The default then passes through the same decoding as a read value: a
        // missing PatternsOut stores "NO" and GetYesNo makes it 0.
        snprintf(pszText, MORFA_CB_PARTEXT, "%s", popt->pszDefault);
    }
    switch (popt->kind) {
        case MORFA_OPT_TEXT:
            break;
        case MORFA_OPT_YESNO:
            ppar->*popt->piValue = GetYesNo(pszText);
            break;
        case MORFA_OPT_INTEGER:
            ppar->*popt->piValue = LeadingInt(pszText);
            break;
        case MORFA_OPT_CHARSET:
            // Selecting the code table is also the check of the name. A refused name exits with
            // iStatusBad, 377 for CharSet, which keeps it apart from 221 for a missing one.
            if (zzSetTabFillInv(pszText) != 0) {
                fprintf(stderr, "%s: cannot init code table (code %s)\n", prun->szPN, pszText);
                exit(popt->iStatusBad);
            }
            break;
    }
    return fMissing;
}

}  // namespace

// Required parameters exit inside ReadOption, so the count covers only those replaced by a
// default. MORFA_STEP_RULES and MORFA_STEP_TAGS have one row each, which makes their result a
// plain 0 or 1 for "missing".
int MorfaReadOptions(morfaRunRecType* prun, morfaOptStepType step) {
    int cMissing = 0;
    for (size_t i = 0; i < coptMorfa; i++) {
        if (rgoptMorfa[i].step == step) cMissing += ReadOption(prun, &rgoptMorfa[i]);
    }
    return cMissing;
}

std::vector<zbParamInfoRecType> MorfaParamInfo() {
    std::vector<zbParamInfoRecType> rgpi;
    for (size_t i = 0; i < coptMorfa; i++)
        rgpi.push_back({rgoptMorfa[i].pszName, rgoptMorfa[i].pszValues, rgoptMorfa[i].pszDefaultText});
    return rgpi;
}

// Table texts go into the cells unescaped, so backticks work as Markdown, but a '|' in a row's
// text would split its cell. The first column is the position in the table, counted from 1.
std::string MorfaOptionsMarkdown() {
    std::string s = "| # | Name | Meaning | Values | Missing |\n|---|---|---|---|---|\n";
    for (size_t i = 0; i < coptMorfa; i++) {
        const morfaOptionRecType& opt = rgoptMorfa[i];
        std::string sValues = opt.pszValues;
        // An iStatusBad of 0 means the row has no refused values. CharSet gets "; any other: exit
        // 377" after its list.
        if (opt.iStatusBad) sValues += "; any other: exit " + std::to_string(opt.iStatusBad);
        std::string sMissing;
        switch (opt.missing) {
            case MORFA_MISSING_EXIT:
                sMissing = "exit " + std::to_string(opt.iStatus);
                break;
            case MORFA_MISSING_EXIT_IF_UPDATE:
                // Shows the raw pszDefault, because pszDefaultText of this row already mentions
                // the condition: "exit 222 when LemmaTagUpdate is on, else `n`".
                sMissing = "exit " + std::to_string(opt.iStatus) + " when LemmaTagUpdate is on, else `" +
                           opt.pszDefault + "`";
                break;
            case MORFA_MISSING_WARN:
            case MORFA_MISSING_DEFAULT:
                // Uses the listed text, since the raw default can be empty: BaseCache shows
                // "default: none".
                sMissing = std::string("default: ") + opt.pszDefaultText;
                break;
        }
        s += "| " + std::to_string(i + 1) + " | " + opt.pszName + " | " + opt.pszHelp + " | " + sValues +
             " | " + sMissing + " |\n";
    }
    return s;
}
