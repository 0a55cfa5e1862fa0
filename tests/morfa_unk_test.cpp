// Tests of the unknown-word guesser: the rule search over prefix/suffix keys, tag lists by number,
// the conversion of tag lists, guessed lemma records and the replacement of placeholder tags.
#include "morfa_unk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "zb_cpd.h"
#include "zb_cpdsrc.h"
#include "zb_cpdwrite.h"
#include "zz_cp.h"

namespace {

const char* const kszRules =
    "%language CZ\n"
    "^PREFMAX^\t2\n"
    "^SUFFMAX^\t3\n"
    "^^0\t3\n"
    "^^1\t<MMt>DEF\n"
    "^^2\t<MMt>NN1<MMt>NN2\n"
    "^\t1\n"
    "^ka\t<MMt>KA\n"
    "^a\t<MMt>A\n"
    "ne^ka\t<MMt>NEKA\n"
    "n^ka\t2\n"
    "^uu\t\n"
    "^zz\t7\n"
    "^yy\t0\n"
    "^ww\t5\n";

struct UnkTest : ::testing::Test {
    unkRulesRecType unk;
    char* rgszMMt[8];
    std::string sFile;
    parMainRecType par;     // the analyzer's settings: the rules and nothing else
    morfaRunRecType run{};  // the run: program name, log and the settings par
    lexRecType rglex[2];    // room for two guessed records
    lexRecType* rgplex[2] = {&rglex[0], &rglex[1]};

    // Builds the rules file from the source text and opens it as the driver does.
    void Open(const char* pszText = kszRules) {
        memset(&par, 0, sizeof par);
        par.punkRules = &unk;
        zzSetTabFillInv("iso-8859-2");
        run.pparMain = &par;
        strcpy(run.szPN, "morfa");
        run.fLog = stderr;
        cpdwSourceRecType src;
        std::string sErr;
        ASSERT_EQ(zb_CpdParseSource(pszText, zz_tab, &src, &sErr), 0) << sErr;
        sFile = "morfa_unk_test_" + std::to_string(getpid()) + ".cpd";
        ASSERT_EQ(zb_CpdWriteFile(src, sFile.c_str(), &sErr), 0) << sErr;
        memset(&unk, 0, sizeof unk);
        unk.pcpd = zb_CpdOpen(sFile.c_str());
        ASSERT_NE(unk.pcpd, nullptr);
        unk.cPrefMax = 2;
        unk.cSuffMax = 3;
        unk.cMMt = 4;
        memset(rgszMMt, 0, sizeof rgszMMt);
        unk.rgszMMt = rgszMMt;
    }
    void TearDown() override {
        if (unk.pcpd) zb_CpdClose(unk.pcpd);
        if (!sFile.empty()) unlink(sFile.c_str());
    }
    std::string Best(const char* pszForm) {
        const char* psz = nullptr;
        int iRet = GetUnkBestMMTS(&run, &unk, pszForm, &psz);
        if (iRet <= 0) return std::to_string(iRet);
        return psz;
    }
};

TEST_F(UnkTest, LongestPrefixAndSuffixWin) {
    Open();
    struct {
        const char* pszForm;
        const char* pszWant;
    } rgCase[] = {
        {"x", "<MMt>X"},               // one letter: no look-up
        {"nejka", "<MMt>NEKA"},        // prefix ne + suffix ka before ^ka
        {"neka", "<MMt>NN1<MMt>NN2"},  // n^ka (list 2): ne^ka would cover the whole form
        {"matka", "<MMt>KA"},
        {"lipa", "<MMt>A"},
        {"dom", "<MMt>DEF"},    // the default key ^
        {"aaauu", "<MMt>DEF"},  // an empty rule is no rule
    };
    for (const auto& c : rgCase) EXPECT_EQ(Best(c.pszForm), c.pszWant) << c.pszForm;
    // Without prefixes only the suffix keys and ^ are tried.
    unk.cPrefMax = 0;
    EXPECT_EQ(Best("nejka"), "<MMt>KA");
    // A suffix longer than SUFFMAX is not tried.
    unk.cSuffMax = 1;
    EXPECT_EQ(Best("matka"), "<MMt>A");
}

TEST_F(UnkTest, TagListLoadedOnceAndKept) {
    Open();
    EXPECT_EQ(Best("dom"), "<MMt>DEF");
    const char* psz1 = unk.rgszMMt[1];
    ASSERT_NE(psz1, nullptr);
    EXPECT_EQ(Best("les"), "<MMt>DEF");
    EXPECT_EQ(unk.rgszMMt[1], psz1);
    EXPECT_EQ(unk.rgszMMt[2], nullptr);
}

TEST_F(UnkTest, NoDefaultKeyGivesNoGuess) {
    Open("%language CZ\n^a\t<MMt>A\n");
    EXPECT_EQ(Best("dom"), "0");
    int cResult = 0, clex = 0;
    EXPECT_EQ(ProcessUnknown(&run, &cResult, "dom", &clex, rgplex), 0);
    EXPECT_EQ(clex, 0);
    char szOut[MORFA_CB_UNKOUT];
    EXPECT_EQ(ReplaceUnknownX(&run, "dom|00a:b+XX_", szOut, sizeof szOut, "dom"), 0);
    EXPECT_STREQ(szOut, "dom|00a:b+XX_");
}

TEST_F(UnkTest, BadRuleNumbersEndTheProgram) {
    Open();
    const char* psz = nullptr;
    EXPECT_EXIT(GetUnkMMt(&run, &unk, "^zz", &psz), ::testing::ExitedWithCode(244),
                "should be an index < 4: 7");
    EXPECT_EXIT(GetUnkMMt(&run, &unk, "^yy", &psz), ::testing::ExitedWithCode(244),
                "should be an index > 0: 0");
    unk.cMMt = 6;
    EXPECT_EXIT(GetUnkMMt(&run, &unk, "^ww", &psz), ::testing::ExitedWithCode(243), "LoadUnkMMt\\(5\\)");
}

TEST(UnkConvert, TagListToDictionaryForm) {
    struct {
        const char* pszMMt;
        size_t cchMax;
        int iRet;
        const char* pszWant;
    } rgCase[] = {
        {"<MMt>AB1<MMt>CD2", 100, 0, "AB1/CD2_C"},
        {"<MMt>X", 100, 0, "X_X"},
        {"<MMt><MMt>Q", 100, 0, "Q_Q"},
        {"<MMt>", 100, 1, ""},
        {"<MMt>AB1<MMt>CD2", 8, 1, ""},
        {"<MMt>AB1<MMt>CD2", 9, 0, "AB1/CD2_C"},
    };
    morfaRunRecType run{};
    strcpy(run.szPN, "morfa");
    for (const auto& c : rgCase) {
        std::string s;
        EXPECT_EQ(MMt2DictAlt(&run, c.pszMMt, c.cchMax, &s), c.iRet) << c.pszMMt;
        EXPECT_EQ(s, c.pszWant) << c.pszMMt;
    }
}

TEST_F(UnkTest, GuessedRecordsAndReplacedPlaceholders) {
    Open();
    int cResult = 0, clex = 0;
    ASSERT_EQ(ProcessUnknown(&run, &cResult, "nika", &clex, rgplex), 0);
    ASSERT_EQ(clex, 1);
    EXPECT_EQ(cResult, 1);
    EXPECT_STREQ(rgplex[0]->pszLemma, "nika");
    EXPECT_STREQ(rgplex[0]->rgItem[0].pszPattern, "unk000:unk000");
    EXPECT_EQ(rgplex[0]->rgItem[0].cTag, 2);

    struct {
        const char* pszResult;
        const char* pszForm;
        int iRet;
        const char* pszWant;
    } rgCase[] = {
        {"l|00a:b+T1/XX7_f|01c:d+X_g", "matka", 0, "l|00unk00x:unk00x+KA_K_f|01c:d+X_g"},
        {"l|00a:b+T1_f|01c:d+T2/X_g", "matka", 0, "l|00a:b+T1_f|00unk00x:unk00x+KA_K_g"},
        {"l|00a:b+XT_f", "matka", 0, "l|00a:b+XT_f"},
        {"l|00a:b+X_f", "a", 0, "l|00a:b+X_f"},  // one-letter tokens stay
        {"lemma", "matka", 0, "lemma"},
        {"", "matka", 2289, ""},
        {"l|00a:b_X", "matka", 2202, ""},
    };
    for (const auto& c : rgCase) {
        char szOut[MORFA_CB_UNKOUT] = "";
        EXPECT_EQ(ReplaceUnknownX(&run, c.pszResult, szOut, sizeof szOut, c.pszForm), c.iRet)
            << c.pszResult;
        if (c.iRet == 0) {
            EXPECT_STREQ(szOut, c.pszWant) << c.pszResult;
        }
    }
}

}  // namespace
