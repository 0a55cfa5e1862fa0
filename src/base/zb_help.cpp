// Help, version and parameter lists, and the warning for parameter names no program reads.
#include "zb_help.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "zb_arg.h"
#include "zb_outfile.h"

// Answers the informational options of a command line and checks the names set in the open
// parameter files against tables of what morfa and ftag read. The two static tables at the end
// feed both jobs: the parameter listing prints the rows it is given, and the name check looks for
// a match in them. That check first gathers the names reached by reference, then tests the
// remaining ones, and for an unmatched name picks a suggestion by edit distance. The attribute
// lists are only read here, so the parameter files must be opened before the check runs.
int zb_HelpArgs(int argc, char** argv, const char* pszProg, const char* pszUsage,
                const zbParamInfoRecType* rgpi, size_t cpi) {
    if (argc != 2 || !argv[1]) return -1;
    const char* psz = argv[1];
    if (strcmp(psz, "-h") == 0 || strcmp(psz, "--help") == 0) {
        fputs(pszUsage, stdout);
        // Without a table the hint is left out, because --parameters then ends in the -1 branch
        // like an ordinary argument.
        if (rgpi) printf("  %s --parameters lists every parameter with its values and default.\n", pszProg);
    } else if (strcmp(psz, "--version") == 0) {
        printf("%s (zmorftag) %s\n", pszProg, ZB_VERSION);
    } else if (rgpi && strcmp(psz, "--parameters") == 0) {
        printf("%-22s %-40s %s\n", "parameter", "values", "default");
        // An empty default marks a parameter that must be given, so a row whose default really is
        // empty needs a word for it, as TaggerID has.
        for (size_t i = 0; i < cpi; i++)
            printf("%-22s %-40s %s\n", rgpi[i].pszName, rgpi[i].pszValues,
                   rgpi[i].pszDefault[0] ? rgpi[i].pszDefault : "(required)");
    } else {
        return -1;
    }
    // Standard output is closed here and a write error gives 1, so a caller should take any result
    // but -1 as answered, and print nothing more to it.
    return zb_StdoutClose(pszProg);
}

namespace {

// Edit distance without regard to case, keeping a single row of the table: rg[j] is the cost of
// turning the part of a read so far into the first j characters of b. For "ab" against "b" the row
// goes 0 1, then 1 1, then 2 1, and the result is 1.
size_t zbp_Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> rg(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) rg[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        // The upper left neighbour must be saved before its cell is overwritten, here and in lUp
        // below.
        size_t lDiag = rg[0];
        rg[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t lUp = rg[j];
            int fSame = tolower(static_cast<unsigned char>(a[i - 1])) ==
                        tolower(static_cast<unsigned char>(b[j - 1]));
            // At this point rg[j] still belongs to the previous row (drop a character of a), rg[j
            // - 1] already to the current one (insert one), and lDiag stands for keeping or
            // replacing.
            rg[j] = std::min(std::min(rg[j] + 1, rg[j - 1] + 1), lDiag + (fSame ? 0 : 1));
            lDiag = lUp;
        }
    }
    return rg[b.size()];
}

}  // namespace

const char* zb_ClosestName(const char* pszName, const zbParamInfoRecType* rgpi, size_t cpi) {
    // One change is allowed even in very short names; "Treads" has six letters, so two are
    // allowed, and "Threads" at distance 1 is found.
    size_t lMax = std::max<size_t>(1, strlen(pszName) / 3);
    const char* pszBest = nullptr;
    size_t lBest = lMax + 1;
    for (size_t i = 0; i < cpi; i++) {
        size_t l = zbp_Distance(pszName, rgpi[i].pszName);
        // Starting from lMax + 1, the strict comparison accepts distances up to lMax and lets the
        // earlier table row win a tie.
        if (l < lBest) {
            lBest = l;
            pszBest = rgpi[i].pszName;
        }
    }
    return pszBest;
}

// Compares with case, first the whole name and then the name without its trailing digits:
// "SubTag12" gives n = 6 and matches the row "SubTag". An empty table gives 0.
int zb_ParamKnown(const char* pszName, const zbParamInfoRecType* rgpi, size_t cpi) {
    size_t n = strlen(pszName);
    while (n > 0 && isdigit(static_cast<unsigned char>(pszName[n - 1]))) n--;
    for (size_t i = 0; i < cpi; i++) {
        if (strcmp(pszName, rgpi[i].pszName) == 0) return 1;
        // The first test requires that digits were really cut off; equal length keeps a mere
        // prefix of a listed name from matching.
        if (n < strlen(pszName) && strlen(rgpi[i].pszName) == n &&
            strncmp(pszName, rgpi[i].pszName, n) == 0)
            return 1;
    }
    return 0;
}

int zb_WarnUnknownParams(const char* pszProg, const zbParamInfoRecType* rgpi, size_t cpi,
                         const zbParamInfoRecType* rgpiOther, size_t cpiOther) {
    // Names referred to as ${name} anywhere are read through the reference.
    std::set<std::string> setRef, setDone;
    // All files are scanned before any name is judged, since a reference may stand in a later file
    // than the definition.
    for (int f = 0; f < cargFiles; f++) {
        if (!rgargFile || !rgargFile[f]) continue;
        for (argAttrRecType* p = rgargFile[f]->pargAttrHead; p; p = p->pNext)
            for (const char* psz : {p->pszName, p->pszValue})
                for (const char* q = psz ? strchr(psz, ZB_ARG_REF_START) : nullptr; q;
                     q = strchr(q + 1, ZB_ARG_REF_START)) {
                    const char* pEnd = strchr(q + 1, ZB_ARG_REF_END);
                    // With no end mark after this start, no later start in the string can have one
                    // either.
                    if (!pEnd) break;
                    std::string str(q + 1, pEnd);
                    // A file qualifier is cut off, so a reference to a name in one file exempts
                    // that name in all of them.
                    size_t k = str.rfind(static_cast<char>(ZB_ARG_REF_FILE));
                    setRef.insert(k == std::string::npos ? str : str.substr(k + 1));
                }
    }
    int c = 0;
    for (int f = 0; f < cargFiles; f++) {
        if (!rgargFile || !rgargFile[f]) continue;
        for (argAttrRecType* p = rgargFile[f]->pargAttrHead; p; p = p->pNext) {
            const char* pszName = p->pszName;
            if (!pszName || !*pszName || setDone.count(pszName) || setRef.count(pszName)) continue;
            // Entered before the tests, so a name defined several times is tested and reported
            // once.
            setDone.insert(pszName);
            bool fPlain = true;
            for (const char* q = pszName; *q; q++)
                if (static_cast<unsigned char>(*q) < 0x20) fPlain = false;
            // Names holding control characters are passed over silently, and so are those the
            // other program reads, which lets both share one parameter file.
            if (!fPlain || zb_ParamKnown(pszName, rgpi, cpi) || zb_ParamKnown(pszName, rgpiOther, cpiOther))
                continue;
            // Suggestions come from the program's own table only, though the other table also
            // counts as known.
            const char* pszClose = zb_ClosestName(pszName, rgpi, cpi);
            if (pszClose)
                fprintf(stderr, "%s: warning: parameter %s is read by no program (did you mean %s?)\n",
                        pszProg, pszName, pszClose);
            else
                fprintf(stderr, "%s: warning: parameter %s is read by no program\n", pszProg, pszName);
            c++;
        }
    }
    return c;
}

// The parameters of morfa and of ftag.
const zbParamInfoRecType zb_rgpiMorfa[] = {
    {"Log", "file name (appended to)", ""},
    {"Dictionary", "dictionary prefix (PREFIXw.cpd, PREFIXe.cpd)", ""},
    {"NF", "file name (tokens without analysis)", ""},
    {"CharSet", "cp895, iso-8859-2, windows-1250", ""},
    {"VarDelAlways", "characters", ""},
    {"VarDelIfExtra", "characters", ""},
    {"LexDelAlways", "characters", ""},
    {"LexDelIfExtra", "characters", ""},
    {"LemmaTagUpdate", "yes/no", ""},
    {"ForceLemmaUpdate", "yes/no", "no (required with LemmaTagUpdate)"},
    {"MDCopy", "yes/no", ""},
    {"ReportLTU", "yes/no", ""},
    {"AllTags", "yes/no", ""},
    {"RootOut", "yes/no", ""},
    {"EndOut", "yes/no", ""},
    {"DescOut", "yes/no", ""},
    {"DescSep", "text", ""},
    {"PatternsOut", "yes/no", "no"},
    {"SyntOut", "flag list", ""},
    {"SyntSep", "text", ""},
    {"SemOut", "flag list", ""},
    {"SemSep", "text", ""},
    {"StyleOut", "flag list", ""},
    {"StyleSep", "text", ""},
    {"CacheEntries", "integer (0 or less: off)", ""},
    {"BaseCache", "hash-table file name", "none"},
    {"UnknownRules", "compressed key file name", "none (no guessing, a warning)"},
    {"TagTable", "file name", "none (tags not converted)"},
};
// Computed here because the header declares the array without a size; a new row is counted by
// itself.
const size_t zb_cpiMorfa = sizeof(zb_rgpiMorfa) / sizeof(zb_rgpiMorfa[0]);

// Numbered parameters are listed once under their bare name, as zb_ParamKnown accepts the digits.
// Row order is the order of the listing and decides ties between suggestions.
const zbParamInfoRecType zb_rgpiFtag[] = {
    {"Mode", "Train, TrainOut, Test, TestOut, TestDebug, Tag, TagDebug", ""},
    {"TagMode", "VTC, Separate", ""},
    {"TagElemMax", "1..31", ""},
    {"Beam", "1..126", ""},
    {"RawExpWeight", "0.000000001..0.999999999", ""},
    {"TaggerID", "text", "empty"},
    {"LogFile", "file name", "standard error"},
    {"InputAC", "file name", "none"},
    {"InData", "file name, - for standard input", ""},
    {"SentTag", "tag of TagElemMax characters", ""},
    {"SentForm", "text", ""},
    {"SentLemma", "text", ""},
    {"TagTable", "file name", "none (tags not converted)"},
    {"SubTag", "SubTag1..SubTagN: +NAME (not LEMMA, TAG)", ""},
    {"Features", "model file name", ""},
    {"TrainStart", "0..", "0 in test modes"},
    {"TrainLines", "0..", "0 in test modes"},
    {"HeldoutStart", "0..", "0 in test modes"},
    {"HeldoutLines", "0..", "0 in test modes"},
    {"TestStart", "0..", "all data in test modes"},
    {"TestLines", "0..", "all data in test modes"},
    {"TrainingIterationsMax", "0..50", ""},
    {"MinThrAddFeature", "1..2000000 (also per iteration: NAME0, NAME1, ...)", ""},
    {"MinThrPoolFeature", "1..30000", ""},
    {"MinThrClosestFeature", "1..2000000", ""},
    {"CombiThr", "1..1000000000", ""},
    {"LeftOnly", "yes/no", ""},
    {"FeatureArea", "1000..8000000", ""},
    {"FeatureSuggSize", "10000..90000000", ""},
    {"AmbClassArea", "100..800000", ""},
    {"FeatureMode", "Generate, GenerateOut, Read", ""},
    {"FeatureSugg", "pool file name (GenerateOut, Read)", ""},
    {"MaxFeaturesGenerate", "1..10000000", ""},
    {"CountMode", "Batch, Individual", ""},
    {"Models", "AC, General, Both", ""},
    {"SortSuggestions", "Count, Entropy", ""},
    {"CutSuggestions", "(0, 32], or n/no/none", ""},
    {"FeatureTemplates", "base, base2, base3, base4 joined by +", ""},
    {"UseInFeatures", "Forms, ACs, Tags, SetElements joined by +", ""},
    {"AmbClassIgnore", "one character", ""},
    {"LambdaIterations", "0..999", ""},
    {"LambdaMax", "1.0..10000.0", ""},
    {"LambdaMin", "0.0001..1.0", ""},
    {"HeavySmoothing", "yes/no", ""},
    {"MultiPass", "yes/no", ""},
    {"TrainCat", "-1..TagElemMax-1", ""},
    {"Threads", "0..64", "0: one per processor"},
    {"WordItems", "none, or Shape, Suffix, LexTag, Sentence, Caps and Guess joined by +", "none"},
    {"GenerateAtErrors", "yes/no", "no"},
    {"LambdaNearest", "yes/no", "no"},
};
const size_t zb_cpiFtag = sizeof(zb_rgpiFtag) / sizeof(zb_rgpiFtag[0]);
