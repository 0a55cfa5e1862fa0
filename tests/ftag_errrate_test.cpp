// Error-rate passes: whole-table counts and output, Separate tagging and its left context, the class
// passes with and without heavy smoothing, the candidate pass, the traces and the error-rate line.
#include "ftag_errrate.h"

#include "ftag_prob_fixture.h"

namespace {

int CountOf(const std::string& s, const std::string& sPart) {
    int c = 0;
    for (size_t i = 0; (i = s.find(sPart, i)) != std::string::npos; i++) c++;
    return c;
}

// Two categories without features: category 0 (active) predicts 'a' from its class prior, category 1
// (inactive, class "xy" not in the model) predicts 'y' from its value counts.
struct TableTest : ProbFixture {
    void SetUp() override {
        Init(2);
        AddClass(0, "==ab", 10, {0, 0, 9, 1});
        AddClass(0, "ab", 10, {9, 1});
        AddClass(1, "==xyz", 10, {0, 0, 1, 9, 0});
        m.rgteTagElem[1].rgclCntValue['x'] = 1;
        m.rgteTagElem[1].rgclCntValue['y'] = 9;
        m.rgteTagElem[1].fActive = 0;
        AddLine("ay", {"ab", "xy"}, "w0");  // right
        AddLine("bx", {"ab", "xy"}, "w1");  // both categories wrong
        AddLine("ax", {"ab", "xy"}, "w2");  // category 1 wrong
        AddLine("az", {"ab", "z"}, "w3");   // one value, right
        AddLine("aq", {"ab", "z"}, "w4");   // one value that differs from the data: wrong
        Finish();
    }
};

TEST_F(TableTest, CountsPerCategoryAndWord) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(FT_PROB_ONE_VALUE, ErrorRateData(pdt.get(), &m, 0));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, m.rgteTagElem[0].clError);
    EXPECT_EQ(3, m.rgteTagElem[1].clError);
    EXPECT_EQ(3, m.cError);  // any wrong category makes the word wrong

    EXPECT_EQ(FT_PROB_ONE_VALUE, ErrorRateDataSeparate(pdt.get(), &m, 0));
    EXPECT_EQ(1, m.rgteTagElem[0].clError);
    EXPECT_EQ(3, m.rgteTagElem[1].clError);
    EXPECT_EQ(1, m.cError);  // only the active category makes it wrong
    const char* rgpszOut[] = {"ay", "ay", "ay", "az", "az"};
    for (int il = 0; il < 5; il++) EXPECT_STREQ(rgpszOut[il], vpszTagOut[il]);
}

TEST_F(TableTest, OutputLines) {
    struct {
        int fSeparate, iLevel;
        const char* pszLine1;  // the line written for position 1
    } rgCase[] = {
        {0, 1, "ay|ab/xy/|w1|lem|>bx/\n"},
        {0, 101, "ay|ab/xy/|w1|lem|>bx/ Err: Correct =  0(b) 1(x)\n"},
        {1, 101, "ay|ab/xy/|w1|lem|>bx/ Err: Correct =  0(b)\n"},
    };
    for (const auto& c : rgCase) {
        testing::internal::CaptureStdout();
        if (c.fSeparate)
            ErrorRateDataSeparate(pdt.get(), &m, c.iLevel);
        else
            ErrorRateData(pdt.get(), &m, c.iLevel);
        std::string s = testing::internal::GetCapturedStdout();
        EXPECT_EQ(5, CountOf(s, "\n"));
        EXPECT_NE(std::string::npos, s.find(c.pszLine1)) << s;
        EXPECT_EQ(0u, s.find("ay|ab/xy/|w0|lem|>ay/"));
    }
}

TEST_F(TableTest, TraceOfOneCategory) {
    zt_run.fDebug3 = 0;
    testing::internal::CaptureStderr();
    ErrorRateData(pdt.get(), &m, 0);
    std::string s = testing::internal::GetCapturedStderr();
    zt_run.fDebug3 = -1;
    // The repeated prediction writes its trace between the first line and the neighbouring lines.
    size_t iHead = s.find("`te/tag out: 0/a\n"),
           iBest = s.find("best tag: tagelem/AC 0/ab, best = a(true b)");
    ASSERT_NE(std::string::npos, iHead) << s;
    ASSERT_NE(std::string::npos, iBest) << s;
    EXPECT_LT(iHead, iBest);
    size_t iCtx = s.find(
        "`-1: ay|ab/xy/|w0|lem|>ay/\n`tr: bx|ab/xy/|w1|lem|>bx/\n"
        "`+1: ax|ab/xy/|w2|lem|>ax/\n`+2: az|ab/z/|w3|lem|>az/\n");
    ASSERT_NE(std::string::npos, iCtx) << s;
    EXPECT_LT(iBest, iCtx);
    EXPECT_EQ(std::string::npos, s.find("`-2:"));
    EXPECT_EQ(0, zt_run.fDebug4);
    EXPECT_EQ(0, zt_run.fDebug5);
}

TEST_F(TableTest, ProbabilityFailureEndsThePass) {
    m.rgteTagElem[0].clError = 42;
    vdl[2].rgpszAC = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(1101, ErrorRateData(pdt.get(), &m, 0));
    EXPECT_EQ(1101, ErrorRateDataSeparate(pdt.get(), &m, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(42, m.rgteTagElem[0].clError);  // an interrupted pass stores nothing
}

TEST_F(ProbFixture, EmptyClassPredictsNothingAndCountsAsWrong) {
    Init(1);
    AddLine("a", {""}, "w");
    Finish();
    testing::internal::CaptureStdout();
    EXPECT_EQ(FT_PROB_NONE_HELD, ErrorRateData(pdt.get(), &m, 1));
    EXPECT_EQ("?|/|w|lem|>a/\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, m.cError);
}

TEST_F(ProbFixture, EmptyTableCountsNothing) {
    Init(1);
    Finish();
    m.cError = 9;
    m.rgteTagElem[0].clError = 9;
    EXPECT_EQ(0, ErrorRateData(pdt.get(), &m, 1));
    EXPECT_EQ(0, m.cError);
    EXPECT_EQ(0, m.rgteTagElem[0].clError);
    testing::internal::CaptureStderr();
    PrintErrorRate(&m, "ftag", "empty:", 0, pdt->clForms, pdt->clLines, -1);
    EXPECT_EQ("ftag: empty:101.00:101.00 (0/0:0), flat\n", testing::internal::GetCapturedStderr());
}

TEST_F(ProbFixture, TraceStopsAfterTwentyErrors) {
    Init(1);
    AddClass(0, "==ab", 10, {0, 0, 9, 1});
    AddClass(0, "ab", 10, {9, 1});
    for (int i = 0; i < 25; i++) AddLine("b", {"ab"}, "w");
    Finish();
    zt_run.fDebug3 = 0;
    testing::internal::CaptureStderr();
    ErrorRateData(pdt.get(), &m, 0);
    std::string s = testing::internal::GetCapturedStderr();
    zt_run.fDebug3 = -1;
    EXPECT_EQ(20, CountOf(s, "`te/tag out:"));
    EXPECT_EQ(25, m.cError);
}

// Separate tagging sees the tags it has chosen to the left, not the true ones and not the beam.
TEST_F(ProbFixture, SeparateTaggingUsesItsOwnLeftTags) {
    Init(1);
    AddClass(0, "==ab", 10, {0, 0, 6, 4});
    acRecType* pacAB = AddClass(0, "ab", 10, {6, 4});
    fdRecType* pfdPrevB = AddFeature(pacAB, 0, 1.0, 10, {0, 10});
    AddTerm(pfdPrevB, -1, 0, "b");
    fdRecType* pfdW0 = AddFeature(pacAB, 0, 1.0, 10, {0, 10});
    AddTerm(pfdW0, 0, FT_ITEM_FORM, "w0");
    AddLine("a", {"ab"}, "w0");
    AddLine("a", {"ab"}, "w1");
    Finish();
    // A beam left over from elsewhere, saying "a" at position 0.
    char szA[] = "a";
    veItemRecType vei = {szA, 0, 1.0};
    veRecType rgve[3] = {{1, 0, &vei}, {1, 0, &vei}, {0, 0, nullptr}};
    pdt->rgve = rgve;
    pdt->iBeamPrev = 0;
    ErrorRateData(pdt.get(), &m, 0);
    EXPECT_EQ(1, m.cError);  // position 0 only: position 1 sees the true "a" to its left
    ErrorRateDataSeparate(pdt.get(), &m, 0);
    EXPECT_EQ(2, m.cError);  // position 1 sees the chosen "b"
    EXPECT_STREQ("b", vpszTagOut[1]);
    pdt->rgve = nullptr;
}

// One category; class "ab" at positions 0..2, class "a" at position 3.
struct ClassTest : ProbFixture {
    acRecType *pacG = nullptr, *pacAB = nullptr;
    void SetUp() override {
        Init(1);
        pacG = AddClass(0, "==ab", 4, {0, 0, 3, 1});
        pacAB = AddClass(0, "ab", 10, {9, 1});
        AddLine("a", {"ab"}, "w0");
        AddLine("b", {"ab"}, "w1");
        AddLine("a", {"ab"}, "w2");
        AddLine("a", {"a"}, "w3");
        Finish();
        ChainClass(pacAB, {0, 1, 2});
        for (int il = 0; il < 4; il++) vpErr[0][il] = 1;
    }
    std::string Flags() {
        std::string s;
        for (int il = 0; il < 4; il++) s += static_cast<char>('0' + vpErr[0][il]);
        return s;
    }
};

TEST_F(ClassTest, HeavySmoothingDecidesPositionsWithoutFeatures) {
    struct {
        int iHeavy;
        bool fLinkB;  // a linked feature for 'b' at position 1
        long clErr;
        const char* pszFlags;
    } rgCase[] = {
        {0, false, 3, "1111"},  // no feature held anywhere: every position is an error
        {1, false, 1, "0101"},  // judged by the prior's 'a'
        {0, true, 2, "1011"},   // position 1 is predicted by its link
        {1, true, 0, "0001"},
    };
    fdRecType* pfdB = AddFeature(pacAB, 0, 1.0, 10, {0, 10});
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.iHeavy * 10 + c.fLinkB);
        m.iHeavySmoothing = c.iHeavy;
        vpftAll[1] = nullptr;
        if (c.fLinkB) Link(1, pfdB);
        for (int il = 0; il < 4; il++) vpErr[0][il] = 1;
        // The chain runs 2, 1, 0: the last call, at 0, finds no feature.
        EXPECT_EQ(FT_PROB_NONE_HELD, ErrorRateAmbClass(pdt.get(), &m, pacAB, 0));
        EXPECT_EQ(c.clErr, pacAB->clErrorAC);
        EXPECT_EQ(c.pszFlags, Flags());  // position 3 is not in the class: its flag stays
    }
}

TEST_F(ClassTest, GlobalClassCoversEveryPosition) {
    m.iHeavySmoothing = 1;
    zt_run.fDebug8 = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(FT_PROB_ONE_VALUE, ErrorRateAmbClass(pdt.get(), &m, pacG, 0));
    std::string s = testing::internal::GetCapturedStderr();
    zt_run.fDebug8 = 0;
    EXPECT_EQ(1, pacG->clErrorAC);
    EXPECT_EQ("0100", Flags());
    EXPECT_EQ("+best: a, err 1 at: 1: iTE 0, line b|ab/|w1|lem|>b/\n", s);
}

// After a feature is linked at positions 2 and 1, recounting only those positions gives the count
// and the flags of a whole recount, for a class and for the global class, with and without heavy
// smoothing.
TEST_F(ClassTest, RecountAfterLinkMatchesWholeRecount) {
    fdRecType* pfdB = AddFeature(pacAB, 0, 1.0, 10, {0, 10});
    vilNextFiring[2] = 1;
    for (acRecType* pac : {pacAB, pacG}) {
        for (int iHeavy : {0, 1}) {
            SCOPED_TRACE(std::string(pac->pszAmbClass) + " heavy " + std::to_string(iHeavy));
            m.iHeavySmoothing = iHeavy;
            vpftAll.assign(vpftAll.size(), nullptr);
            for (int il = 0; il < 4; il++) vpErr[0][il] = 1;
            ErrorRateAmbClass(pdt.get(), &m, pac, 0);
            pac->clErrorPrevAC = pac->clErrorAC;
            const std::string sBefore = Flags();
            Link(1, pfdB);
            Link(2, pfdB);
            EXPECT_EQ(0, ErrorRateAmbClassAfterLink(pdt.get(), &m, pac, 2, 0));
            const long clAfter = pac->clErrorAC;
            const std::string sAfter = Flags();
            EXPECT_NE(sBefore, sAfter);  // the link changes predictions
            ErrorRateAmbClass(pdt.get(), &m, pac, 0);
            EXPECT_EQ(pac->clErrorAC, clAfter);
            EXPECT_EQ(Flags(), sAfter);
        }
    }
    vilNextFiring[1] = 9;  // beyond the table
    testing::internal::CaptureStderr();
    EXPECT_EQ(77, ErrorRateAmbClassAfterLink(pdt.get(), &m, pacAB, 2, 0));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("ErrorRateAmbClass"));
}

TEST_F(ClassTest, BrokenChainFails) {
    vilNextInAC[1] = 9;  // beyond the table
    testing::internal::CaptureStderr();
    EXPECT_EQ(77, ErrorRateAmbClass(pdt.get(), &m, pacAB, 0));
    vilNextInAC[1] = 2;  // a loop 2 -> 1 -> 2
    EXPECT_EQ(77, ErrorRateAmbClass(pdt.get(), &m, pacAB, 0));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("ErrorRateAmbClass"));
}

TEST_F(ClassTest, CandidateCountsNewErrorsAndCorrections) {
    pacAB->clErrorPrevAC = 5;
    EXPECT_EQ(0, ErrorRateAmbClassFeature(pdt.get(), &m, pacAB, -1, 0));
    EXPECT_EQ(5, pacAB->clErrorAC);  // no firing position: nothing changes

    // The candidate, strongly for 'b', fires at 0 (right before: a new error), 1 (wrong before:
    // a correction) and 2 (wrong before and after).
    AddFeature(pacAB, 0, 1.0, 10, {0, 10});
    vpErr[0][0] = 0;
    vilNextFiring[2] = 1;
    vilNextFiring[1] = 0;
    pacAB->clErrorPrevAC = 2;
    zt_run.fDebug8 = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, ErrorRateAmbClassFeature(pdt.get(), &m, pacAB, 2, 0));
    std::string s = testing::internal::GetCapturedStderr();
    zt_run.fDebug8 = 0;
    EXPECT_EQ(2, pacAB->clErrorAC);
    EXPECT_EQ("0111", Flags());  // the flags are not changed
    EXPECT_EQ(
        "--ERR: b, data 2 at: 1: iTE 0, line b|ab/|w1|lem|>b/\n"
        "++ERR: b, data 3 at: 0: iTE 0, line a|ab/|w0|lem|>a/\n"
        "ERACF: bef: 2, new: 1, corr 1, err now: 2, dt chk 3\n",
        s);
    vilNextFiring[0] = 2;  // a loop
    testing::internal::CaptureStderr();
    EXPECT_EQ(77, ErrorRateAmbClassFeature(pdt.get(), &m, pacAB, 2, 0));
    testing::internal::GetCapturedStderr();
}

TEST_F(ProbFixture, ErrorRateLine) {
    Init(2);
    m.rgpszTagElemName[0] = "POS";
    struct {
        long cError, cForms, cLines;
        int te;
        const char* psz;
    } rgCase[] = {
        {1, 2, 4, 0, "ftag: lab 50.00: 25.00 (1/2:4), cat 0 (POS)\n"},
        {1, 2, 4, 1,
         "ftag: lab 50.00: 25.00 (1/2:4), cat 1 ("
         "???"
         ")\n"},
        {3, 0, 4, -1, "ftag: lab101.00: 75.00 (3/0:4), flat\n"},
    };
    for (const auto& c : rgCase) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, PrintErrorRate(&m, "ftag", "lab", c.cError, c.cForms, c.cLines, c.te));
        EXPECT_EQ(c.psz, testing::internal::GetCapturedStderr());
    }
}

}  // namespace
