// The analyzer's parameter table: reading and decoding the values of a parameter file, the order
// of reading, and the listing and documentation tables that the table drives.
#include "morfa_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "zb_help.h"

namespace {

// Every parameter with a plain value; a case deletes or replaces lines of it.
const char* const c_szFull =
    "Log = m.log\n"
    "Dictionary = dict\n"
    "NF = nf.txt\n"
    "CharSet = iso-8859-2\n"
    "VarDelAlways = 9\n"
    "VarDelIfExtra = 1\n"
    "LexDelAlways = x\n"
    "LexDelIfExtra = y\n"
    "LemmaTagUpdate = no\n"
    "ForceLemmaUpdate = no\n"
    "MDCopy = no\n"
    "ReportLTU = no\n"
    "AllTags = no\n"
    "RootOut = no\n"
    "EndOut = no\n"
    "DescOut = no\n"
    "DescSep = :\n"
    "PatternsOut = no\n"
    "SyntOut = _a\n"
    "SyntSep = ;\n"
    "SemOut = _s\n"
    "SemSep = ,\n"
    "StyleOut = _c\n"
    "StyleSep = .\n"
    "CacheEntries = 100\n"
    "BaseCache = base.txt\n"
    "UnknownRules = rules.cpd\n"
    "TagTable = tags.tab\n";

// The full file with the lines of the named parameters removed and pszAdd appended.
std::string ParFile(std::initializer_list<const char*> rgpszDrop, const char* pszAdd = "") {
    std::istringstream in(c_szFull);
    std::string sOut, sLine;
    while (std::getline(in, sLine)) {
        bool fDrop = false;
        for (const char* psz : rgpszDrop)
            fDrop |= sLine.compare(0, strlen(psz) + 1, std::string(psz) + " ") == 0;
        if (!fDrop) sOut += sLine + "\n";
    }
    return sOut + pszAdd;
}

// A run whose parameter file holds sText, read through every step; stderr in *psErr.
struct optionRunRecType {
    std::unique_ptr<morfaRunRecType> prun{new morfaRunRecType()};
    parMainRecType par{};
    int rgcMissing[4] = {0, 0, 0, 0};
    std::string sErr;
};

// A new file name for each run: the parameter files stay open in the base library's table.
std::string WriteParFile(const std::string& sText) {
    static int s_cFile = 0;
    std::string sName = std::string(testing::TempDir()) + "morfa_options_" + std::to_string(getpid()) +
                        "_" + std::to_string(++s_cFile) + ".par";
    std::ofstream(sName) << sText;
    return sName;
}

// Opens the parameter file and reads every step in order; the missing counts in rgcMissing.
void ReadSteps(morfaRunRecType* prun, parMainRecType* ppar, const std::string& sName, int* rgcMissing) {
    strcpy(prun->szPN, "morfa");
    ASSERT_EQ(MorfaOpenOptions(prun, sName.c_str()), 0);
    prun->pparMain = ppar;
    for (int step = MORFA_STEP_LOG; step <= MORFA_STEP_TAGS; step++)
        rgcMissing[step] = MorfaReadOptions(prun, (morfaOptStepType)step);
}

void ReadAll(const std::string& sText, optionRunRecType* por) {
    std::string sName = WriteParFile(sText);
    testing::internal::CaptureStderr();
    ReadSteps(por->prun.get(), &por->par, sName, por->rgcMissing);
    por->sErr = testing::internal::GetCapturedStderr();
    remove(sName.c_str());
}

TEST(MorfaOptions, ValuesGoToTheirFields) {
    optionRunRecType r;
    ReadAll(ParFile({}), &r);
    EXPECT_STREQ(r.prun->szLogName, "m.log");
    EXPECT_STREQ(r.prun->szDictionary, "dict");
    EXPECT_STREQ(r.prun->szNFName, "nf.txt");
    EXPECT_STREQ(r.prun->szUnknownRules, "rules.cpd");
    EXPECT_STREQ(r.par.szCharSet, "iso-8859-2");
    EXPECT_STREQ(r.par.szVarDelAlways, "9");
    EXPECT_STREQ(r.par.szVarDelIfExtra, "1");
    EXPECT_STREQ(r.par.szLexDelAlways, "x");
    EXPECT_STREQ(r.par.szLexDelIfExtra, "y");
    EXPECT_STREQ(r.par.szDescSep, ":");
    EXPECT_STREQ(r.par.szSyntOut, "_a");
    EXPECT_STREQ(r.par.szSyntSep, ";");
    EXPECT_STREQ(r.par.szSemOut, "_s");
    EXPECT_STREQ(r.par.szSemSep, ",");
    EXPECT_STREQ(r.par.szStyleOut, "_c");
    EXPECT_STREQ(r.par.szStyleSep, ".");
    EXPECT_STREQ(r.par.szBaseCache, "base.txt");
    EXPECT_STREQ(r.par.szTagTable, "tags.tab");
    EXPECT_EQ(r.par.cCacheEntries, 100);
    for (int c : r.rgcMissing) EXPECT_EQ(c, 0);
    EXPECT_EQ(r.sErr, "");
}

// Each decoded parameter: the value text in the file and the field it sets.
TEST(MorfaOptions, FlagsAndNumbersAreDecoded) {
    struct decodeCaseRecType {
        const char* pszName;
        const char* pszValue;
        int parMainRecType::*piField;
        int iWant;
    } rgcase[] = {
        {"LemmaTagUpdate", "yes", &parMainRecType::fLemmaTagUpdate, 1},
        {"ForceLemmaUpdate", "Y", &parMainRecType::fForceLemmaUpdate, 1},
        {"MDCopy", "2", &parMainRecType::fMDCopy, 2},
        {"ReportLTU", "YES", &parMainRecType::fReportLTU, 1},
        {"AllTags", "true", &parMainRecType::fAllTags, 0},
        {"RootOut", "y", &parMainRecType::fRootOut, 1},
        {"EndOut", "-3", &parMainRecType::fEndOut, -3},
        {"DescOut", "7x", &parMainRecType::fDescOut, 7},
        {"PatternsOut", "Yes", &parMainRecType::fPatternsOut, 1},
        {"CacheEntries", " 12abc", &parMainRecType::cCacheEntries, 12},
        {"CacheEntries", "yes", &parMainRecType::cCacheEntries, 0},
    };
    for (const decodeCaseRecType& c : rgcase) {
        optionRunRecType r;
        std::string sLine = std::string(c.pszName) + " = " + c.pszValue + "\n";
        ReadAll(ParFile({c.pszName}, sLine.c_str()), &r);
        EXPECT_EQ(r.par.*c.piField, c.iWant) << sLine;
    }
    // The texts of the decoded values that the header block and the listing report are kept.
    optionRunRecType r;
    ReadAll(ParFile({"DescOut", "CacheEntries"}, "DescOut = 7x\nCacheEntries = 0012\n"), &r);
    EXPECT_STREQ(r.par.szDescOut, "7x");
    EXPECT_STREQ(r.par.szCacheEntries, "0012");
}

// Parameters with a default: the value taken, and the count of missing ones per step.
TEST(MorfaOptions, MissingParametersTakeTheirDefaults) {
    optionRunRecType r;
    r.par.fPatternsOut = 5;
    strcpy(r.par.szBaseCache, "old");
    ReadAll(ParFile({"ForceLemmaUpdate", "PatternsOut", "BaseCache", "UnknownRules", "TagTable"}), &r);
    EXPECT_EQ(r.par.fForceLemmaUpdate, 0);
    EXPECT_STREQ(r.par.szPatternsOut, "NO");
    EXPECT_EQ(r.par.fPatternsOut, 0);
    EXPECT_STREQ(r.par.szBaseCache, "");
    EXPECT_STREQ(r.prun->szUnknownRules, "");
    EXPECT_STREQ(r.par.szTagTable, "");
    EXPECT_EQ(r.rgcMissing[MORFA_STEP_LOG], 0);
    EXPECT_EQ(r.rgcMissing[MORFA_STEP_SETTINGS], 3);
    EXPECT_EQ(r.rgcMissing[MORFA_STEP_RULES], 1);
    EXPECT_EQ(r.rgcMissing[MORFA_STEP_TAGS], 1);
    // Only the rules warn; an empty value is a value, not a missing parameter.
    EXPECT_EQ(r.sErr, "morfa: Warning: GetValue UnknownRules failed\n");
    optionRunRecType rEmpty;
    ReadAll(ParFile({"UnknownRules"}, "UnknownRules =\n"), &rEmpty);
    EXPECT_EQ(rEmpty.rgcMissing[MORFA_STEP_RULES], 0);
    EXPECT_EQ(rEmpty.sErr, "");
}

// The first parameter in the order of reading decides the status: NF comes before CharSet and
// SyntOut; ForceLemmaUpdate is required once LemmaTagUpdate (read before it) is on; a character
// set the code tables do not know ends the run when it is read, before VarDelAlways.
TEST(MorfaOptions, OrderOfReadingDecidesTheFailure) {
    struct failCaseRecType {
        std::string sFile;
        int iStatus;
        const char* pszErr;
    } rgcase[] = {
        {ParFile({"NF", "CharSet", "SyntOut"}), 298 % 256, "morfa: GetValue NF failed"},
        {ParFile({"SyntSep", "DescSep"}), 207, "morfa: GetValue DescSep failed"},
        {ParFile({"LemmaTagUpdate", "ForceLemmaUpdate"}, "LemmaTagUpdate = 1\n"), 222 % 256,
         "morfa: GetValue ForceLemmaUpdate failed"},
        {ParFile({"CharSet", "VarDelAlways"}, "CharSet = latin2\n"), 377 % 256,
         "morfa: cannot init code table \\(code latin2\\)"},
        {ParFile({"Log", "Dictionary"}), 203, "morfa: GetValue Log failed"},
    };
    for (const failCaseRecType& c : rgcase) {
        std::string sName = WriteParFile(c.sFile);
        optionRunRecType r;
        EXPECT_EXIT(ReadSteps(r.prun.get(), &r.par, sName, r.rgcMissing),
                    testing::ExitedWithCode(c.iStatus), c.pszErr);
        remove(sName.c_str());
    }
}

// morfa's listing, and the list of its names that ftag consults so as not to warn about them, are
// the same.
TEST(MorfaOptions, ListingIsTheOneFtagKnows) {
    std::vector<zbParamInfoRecType> rgpi = MorfaParamInfo();
    ASSERT_EQ(rgpi.size(), zb_cpiMorfa);
    for (size_t i = 0; i < rgpi.size(); i++) {
        EXPECT_STREQ(rgpi[i].pszName, zb_rgpiMorfa[i].pszName);
        EXPECT_STREQ(rgpi[i].pszValues, zb_rgpiMorfa[i].pszValues) << rgpi[i].pszName;
        EXPECT_STREQ(rgpi[i].pszDefault, zb_rgpiMorfa[i].pszDefault) << rgpi[i].pszName;
    }
}

// The parameter tables of the user documentation are the one the table generates. When this fails
// after a change of the table, put the text printed here into the files.
TEST(MorfaOptions, DocumentationTablesAreGenerated) {
    std::string sTable = MorfaOptionsMarkdown();
    for (const char* pszDoc : {"/../../docs/user/morfa-parameters.md", "/../../docs/user/parameters.md"}) {
        std::ifstream in(std::string(ZT_DATA_DIR) + pszDoc);
        ASSERT_TRUE(in.good()) << pszDoc;
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_NE(ss.str().find(sTable), std::string::npos) << pszDoc << " lacks the table:\n" << sTable;
    }
}

}  // namespace
