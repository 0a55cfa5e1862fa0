// Tests of the dictionary look-up: prefix and case variants, root changes, result entries and their
// merging, the stem cache, and the limits of slots and results, on dictionaries built at test time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zf_dict_fixture.h"
#include "zf_dictsrc.h"
#include "zf_modd.h"
#include "zt_files.h"
#include "zz_cp.h"

namespace {

class LookupTest : public DictDirTest {
   protected:
    // Builds and loads a dictionary from source text.
    void Load(const std::string& sSource, long cbBlock = 256) {
        ASSERT_NO_FATAL_FAILURE(Build(sSource, cbBlock));
        ASSERT_EQ(zf_init(sPrefix.c_str(), "iso-8859-2"), 0);
    }
    void LoadFixture() { Load(ReadFile(std::string(ZT_DATA_DIR) + "/zf_lookup.dic")); }
};

// All results of a look-up.
std::vector<std::string> Look(const char* pszForm, int fPeriod = 0, int fHyphen = 0, int fRaw = 1) {
    int cResults = -1;
    int iRet = fRaw ? zf_LemmaRawFlags(pszForm, fPeriod, fHyphen, &cResults)
                    : zf_lemma(pszForm, fPeriod, fHyphen, &cResults);
    EXPECT_EQ(iRet, 0);
    std::vector<std::string> rgs;
    for (const char* psz = zf_get_res(); psz != nullptr; psz = zf_get_res()) rgs.push_back(psz);
    EXPECT_EQ(static_cast<int>(rgs.size()), cResults) << pszForm;
    return rgs;
}

const char* const kszAdjS = "+AAMS1----2A----/AAMP1----2A----_a";

TEST_F(LookupTest, FormsOfTheFixture) {
    LoadFixture();
    struct {
        const char* pszForm;
        int fPeriod, fHyphen;
        std::vector<std::string> rgsRes;
    } rgCase[] = {
        {"zeny", 0, 0, {"zena|01fa:zena+NNFS2-----A----/NNFP1-----A----_f"}},
        // Root changes: matc - c = mat; a stem must be longer than the change (c - c is no root).
        {"matce", 0, 0, {"matka|01fka:matce+NNFS3-----A----_f"}},
        {"ce", 0, 0, {}},
        // One lemma reached through two rules: the second entry is added to the first result.
        {"matky",
         0,
         0,
         {"matka|01fa:zena+NNFS2-----A----/NNFP1-----A----_f|01fka:zena+NNFS2-----A----/"
          "NNFP1-----A----_f"}},
        // Comments kept and hidden, a flag with a blank marker, a tag set of the record's own.
        {"hrad",
         0,
         0,
         {"hrad|00mh:hrad+NNIS1-----A----_m", "hrad-2|00mh:hrad+NNIS1-----A----_(chess piece)_v",
          "hrad-3|00mh:hrad+NNIS1-----A----_(shown)_m", "hrad-4|00mh:hrad+NNIS4-----A----_m"}},
        // Prefix variants: as it is, without nej (superlative tags only, # as 3), without ne
        // (@ as N), without nejne (both).
        {"nejnemlady",
         0,
         0,
         {std::string("nejnemlady|01adj:mlady") + kszAdjS, "nemlady|01adj:mlady+AAMS1----3A----_a",
          "jnemlady|01adj:mlady+AAMS1----2N----/AAMP1----2N----_a", "mlady|01adj:mlady+AAMS1----3N----_a"}},
        {"nemlady",
         0,
         0,
         {std::string("nemlady|01adj:mlady") + kszAdjS,
          "mlady|01adj:mlady+AAMS1----2N----/AAMP1----2N----_a"}},
        {"Nemlady",
         0,
         0,
         {"mlady|01adj:mlady+AAMS1----2N----/AAMP1----2N----_a",
          std::string("nemlady|01adj:mlady") + kszAdjS}},
        {"nfmlady", 0, 0, {}},
        {"nezeny", 0, 0, {}},  // pattern zena is below the first pattern that takes "ne"
        // Two slots of one lemma and entry head: their tags joined in one entry.
        {"nejmlady", 0, 0, {"mlady|01adj:mlady+AAMS1----2A----/AAMP1----2A----/AAMS1----3A----_a"}},
        // Dictionary patterns 1 and 2 need a following period or hyphen.
        {"atd", 0, 0, {}},
        {"atd", 0, 1, {}},
        {"atd", 1, 0, {"atd|00abbr:abbr+B-------------_x"}},
        {"severo", 1, 0, {}},
        {"severo", 0, 1, {"severo|00hyph:hyph+H-------------_h"}},
        // Case variants: ABC as ABC, Abc and abc; Abc as Abc and abc; aBC as aBC and abc.
        {"ABC",
         0,
         0,
         {"ABC|00mh:hrad+NNIS1-----A----_m", "Abc|00mh:hrad+NNIS1-----A----_m",
          "abc|00mh:hrad+NNIS1-----A----_m"}},
        {"Abc", 0, 0, {"Abc|00mh:hrad+NNIS1-----A----_m", "abc|00mh:hrad+NNIS1-----A----_m"}},
        {"aBC", 0, 0, {"abc|00mh:hrad+NNIS1-----A----_m"}},
        {"PRAHA", 0, 0, {"Praha|01fa:zena+NNFS1-----A----_f"}},
        {"praha", 0, 0, {}},
        // Constructed lemmas: from the root with a tail and an explanation, and with a cut.
        {"mlade", 0, 0, {"mlado-x|01adj:adv+Dg-------2A----_(*3y)_(adv)_a"}},
        {"zene", 0, 0, {"zeicka|01fa:adv+Dg-------2A----_(*4na)_a"}},
        // Thirteen roots of one form: more than the stem cache holds, none is lost.
        {"abcdefghijklm",
         0,
         0,
         {"a|12std:many+X-------------_x", "abcdefghijklm|00std:many+X-------------_x"}},
        // A form of 31 bytes is analysed, one of 32 is not.
        {"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqa",
         0,
         0,
         {"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqa|01fa:zena+NNFS1-----A----_f"}},
        {"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqa", 0, 0, {}},
        {"", 0, 0, {}},
    };
    // With the key indexes, and with block searches as when a file cannot be indexed.
    for (int fIndexed = 1; fIndexed >= 0; fIndexed--) {
        if (!fIndexed) {
            ASSERT_FALSE(zf_dict.kiStems.rgEntry.empty());
            ASSERT_FALSE(zf_dict.kiEndings.rgEntry.empty());
            zf_dict.kiStems = zf_kindexRecType{};
            zf_dict.kiEndings = zf_kindexRecType{};
            zf_dict.rgbStemImage.clear();
        }
        for (const auto& c : rgCase)
            EXPECT_EQ(Look(c.pszForm, c.fPeriod, c.fHyphen), c.rgsRes)
                << c.pszForm << " period " << c.fPeriod << " hyphen " << c.fHyphen << " indexed "
                << fIndexed;
    }
}

TEST_F(LookupTest, ExpandedFlagsAndNegationFlags) {
    LoadFixture();
    EXPECT_EQ(Look("hrad", 0, 0, 0),
              (std::vector<std::string>{"hrad|00mh:hrad+NNIS1-----A----_masculine",
                                        "hrad-2|00mh:hrad+NNIS1-----A----_(chess piece)_colloquial",
                                        "hrad-3|00mh:hrad+NNIS1-----A----_(shown)_masculine",
                                        "hrad-4|00mh:hrad+NNIS4-----A----_masculine"}));
    int c;
    ASSERT_EQ(zf_LemmaRawFlags("Nemlady", 0, 0, &c), 0);
    ASSERT_EQ(c, 2);
    EXPECT_EQ(zf_get_res_neg(0), 1);
    EXPECT_EQ(zf_get_res_neg(1), 0);
    // The reading starts again after the last result.
    const char* psz = zf_get_res();
    ASSERT_NE(psz, nullptr);
    std::string sFirst = psz;
    ASSERT_NE(zf_get_res(), nullptr);
    EXPECT_EQ(zf_get_res(), nullptr);
    ASSERT_NE((psz = zf_get_res()), nullptr);
    EXPECT_EQ(sFirst, psz);
    // A form too long for the engine leaves an empty list behind.
    ASSERT_EQ(zf_LemmaRawFlags("qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqa", 0, 0, &c), 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(zf_get_res(), nullptr);
}

TEST_F(LookupTest, StemCacheFullOfRootsInUse) {
    LoadFixture();
    // Eleven rules of one pattern need eleven roots at once: the analysis ends with a report.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Look("wzzzzzzzzzzzq"), std::vector<std::string>{});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("zf: error: w dbsm\n"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Look("wzzq"), (std::vector<std::string>{"wz|01std:full+Y-------------_x",
                                                      "w|01std:full+Y-------------_x"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LookupFold, FoldsLettersOnly) {
    ASSERT_EQ(zzSetTabFillInv("iso-8859-2"), 0);
    EXPECT_EQ(zf_fold(zz_tab[static_cast<unsigned char>('A')]), zz_tab[static_cast<unsigned char>('a')]);
    EXPECT_EQ(zf_fold(zz_tab[static_cast<unsigned char>('a')]), zz_tab[static_cast<unsigned char>('a')]);
    EXPECT_EQ(zf_fold(zz_tab[static_cast<unsigned char>('@')]), ZF_CODE_AT);
    EXPECT_EQ(zf_fold(zz_tab[static_cast<unsigned char>('`')]), ZF_CODE_BACKQUOTE);
    EXPECT_EQ(zf_fold('0'), '0');
}

// Tag i of the limits dictionary: 30 characters.
std::string LongTag(int i) {
    char sz[40];
    snprintf(sz, sizeof sz, "L%029d", i);
    return sz;
}

// Records of a root with the lemmas sLemma + two letters.
std::string Records(const std::string& sRoot, const std::string& sDictPat, const std::string& sLemma,
                    int cRecord) {
    std::string s;
    for (int i = 0; i < cRecord; i++)
        s += "stem " + sRoot + " " + sDictPat + " " + sLemma + static_cast<char>('a' + i % 26) +
             static_cast<char>('a' + i / 26) + "\n";
    return s;
}

// A dictionary with long tags and many records per root for the limits of slots and results.
std::string LimitSource() {
    std::string s = "tag T\n";
    for (int i = 0; i < 91; i++) s += "tag " + LongTag(i) + "\n";
    s += "dictpattern std\ndictpattern abbr\ndictpattern hyph\ndictpattern one\n";
    for (int p = 0; p < 4; p++) s += "dictpattern m" + std::to_string(p) + "\n";
    // Pattern long: 91 long tags (a slot holds 90); pattern long2: 90 of them again.
    s += "pattern long x\n  ending 0";
    for (int i = 0; i < 91; i++) s += " " + LongTag(i);
    s += "\n  rule std 0 \"0,0,\"\npattern long2 x\n  ending 0";
    for (int i = 0; i < 90; i++) s += " " + LongTag(i);
    s += "\n  rule std 0 \"0,0,\"\n";
    // Patterns p0..p3 each reach 31 records of root r; p4 the 41 records of root v.
    for (int p = 0; p < 4; p++) {
        std::string sNo = std::to_string(p);
        s += "pattern p" + sNo + " x\n  ending 0 T\n  rule m" + sNo + " 0 \"0,0,\"\n";
    }
    s += "pattern p4 x\n  ending 0 T\n  rule one 0 \"0,0,\"\n";
    for (int p = 0; p < 4; p++) s += Records("r", "m" + std::to_string(p), "r" + std::to_string(p), 31);
    // Root s: four results of about 2800 bytes each, more than the result buffer holds.
    s += Records("s", "std", "s", 4);
    s += "stem t std t\n";
    s += "stem u std u" + std::string(60, 'x') + "\n";
    s += Records("v", "one", "v", 41);
    return s;
}

TEST_F(LookupTest, LimitsOfSlotsAndResults) {
    Load(LimitSource(), 8192);
    struct {
        const char* pszForm;
        size_t cResults;
        std::vector<std::string> rgsReport;  // error lines expected on standard error
    } rgCase[] = {
        // Root r: 4 x 31 lemmas, more than 120 results.
        {"r", 120, {"zf: error: nepr\nzf: error: asrq\n"}},
        // Root s: the fourth long result does not fit the buffer; 91 tags are more than a slot holds.
        {"s", 3, {"zf: error: sltg\n", "zf: error: ress\nzf: error: asrq\n"}},
        // Root t: the second entry of the same lemma makes the result too long.
        {"t", 1, {"zf: error: ntsf\nzf: error: asrq\n"}},
        // Root u: a lemma longer than a slot holds.
        {"u", 0, {"zf: error: sltl\n"}},
    };
    for (const auto& c : rgCase) {
        testing::internal::CaptureStderr();
        std::vector<std::string> rgs = Look(c.pszForm);
        std::string sErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rgs.size(), c.cResults) << c.pszForm;
        for (const std::string& sReport : c.rgsReport)
            EXPECT_NE(sErr.find(sReport), std::string::npos) << c.pszForm << ": " << sErr;
    }
    // Results of the root s end with the 90 tags a slot holds.
    testing::internal::CaptureStderr();
    std::vector<std::string> rgs = Look("s");
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(rgs.empty());
    EXPECT_NE(rgs[0].find("/L00000000000000000000000000089_x"), std::string::npos);
    EXPECT_EQ(rgs[0].find("L00000000000000000000000000090"), std::string::npos);
}

TEST_F(LookupTest, MoreSlotsThanOnePatternHoldsEndTheProgram) {
    Load(LimitSource(), 8192);
    int c;
    EXPECT_EXIT(zf_LemmaRawFlags("v", 0, 0, &c), testing::ExitedWithCode(ZF_EXIT_SLOTS), "zf: error: mrre");
}

// Replaces the bytes sOld (plain text) in the endings file by sNew of the same length.
void PatchEndings(const std::string& sPrefix, const std::string& sOld, const std::string& sNew) {
    std::string sName = sPrefix + "e.cpd";
    std::string sFile = ReadFile(sName);
    std::string sOldCode(sOld), sNewCode(sNew);
    zf_cvs(sOld.c_str(), &sOldCode[0]);
    zf_cvs(sNew.c_str(), &sNewCode[0]);
    size_t i = sFile.find(sOldCode);
    ASSERT_NE(i, std::string::npos);
    sFile.replace(i, sOldCode.size(), sNewCode);
    // The patched file carries no checksum, as files written before they had one.
    WriteFile(sName, WithoutSum(sFile, 72));
}

TEST_F(LookupTest, BrokenLemmaConstructionIsReportedAndTheSlotKept) {
    const std::string sSource =
        "tag T\ndictpattern std\ndictpattern abbr\ndictpattern hyph\n"
        "pattern p x\n  ending 0 T\n  rule std 0 \"1,QQQ,\"\nstem ab std ab\n";
    struct {
        const char* pszConstr;  // replaces "1,QQQ,"
        const char* pszReport;
        const char* pszRes;
    } rgCase[] = {
        {"1,QQQ,", nullptr, "aQQQ|00std:p+T_(*3b)_x"}, {"1Q,QQ,", "wasn", "ab|00std:p+T_x"},
        {"111111", "wass", "ab|00std:p+T_x"},          {"1,0QQQ", "cmsd", "aQQQ|00std:p+T_(*3b)_x"},
        {"1,Q-QQ", "wasl", "aQ-QQ|00std:p+T_(*4b)_x"},
    };
    for (const auto& c : rgCase) {
        zf_end(0);
        Load(sSource);
        zf_end(0);
        PatchEndings(sPrefix, "1,QQQ,", c.pszConstr);
        ASSERT_EQ(zf_init(sPrefix.c_str(), "iso-8859-2"), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Look("ab"), std::vector<std::string>{c.pszRes}) << c.pszConstr;
        std::string sErr = testing::internal::GetCapturedStderr();
        if (c.pszReport != nullptr)
            EXPECT_EQ(sErr, std::string("zf: error: ") + c.pszReport + "\n") << c.pszConstr;
        else
            EXPECT_EQ(sErr, "");
    }
}

}  // namespace
