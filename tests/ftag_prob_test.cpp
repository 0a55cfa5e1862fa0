// Feature matching and tag probabilities: item tests, context terms and searches, the left context
// of each mode, the feature lists of the four modes, the prior, the smoothing and the guards.
#include "ftag_prob.h"

#include <cmath>

#include "ftag_prob_fixture.h"

namespace {

constexpr double EPS = 1e-9;  // the count smoothing constant

// (N + e) / (K + n e) / u, raised to the weight: one feature's factor, written out.
double Factor(double N, double K, int n, double dLambda) {
    return pow((N + EPS) / (K + n * EPS) / (1.0 / n), dLambda);
}

using ProbTest = ProbFixture;

// One category, class "ab" seen 10 times in training (7 a, 3 b), one feature "the previous form is
// 'the'" that held 4 times (1 a, 3 b) with weight 2; RawExpWeight 0.5.
struct HandModel : ProbFixture {
    acRecType* pacAB = nullptr;
    fdRecType* pfd = nullptr;
    void SetUp() override {
        Init(1);
        AddClass(0, "==ab", 10, {0, 0, 7, 3});
        pacAB = AddClass(0, "ab", 10, {7, 3});
        pfd = AddFeature(pacAB, 0, 2.0, 4, {1, 3});
        AddTerm(pfd, -1, FT_ITEM_FORM, "the");
        AddLine("b", {"ab"}, "the");
        AddLine("b", {"ab"}, "dog");
        Finish();
    }
};

TEST_F(HandModel, ProbabilitiesAreTheWorkedOutNumbers) {
    // On paper: u = 1/2; t(a) = (1 + e) / (4 + 2e), t(b) = (3 + e) / (4 + 2e); score = (t/u)^2;
    // r = score / sum; w_raw = 0.5, w_prior = 0.9 * 0.5 = 0.45, w_unif = 0.5 - 0.45 = 0.05;
    // p = 0.05 * 1/2 + 0.45 * q + 0.5 * r with q(a) = 0.7, q(b) = 0.3.
    double sA = pow((1 + EPS) / (4 + 2 * EPS) * 2, 2), sB = pow((3 + EPS) / (4 + 2 * EPS) * 2, 2);
    double pA = 0.025 + 0.45 * 0.7 + 0.5 * sA / (sA + sB);
    double pB = 0.025 + 0.45 * 0.3 + 0.5 * sB / (sA + sB);
    double rgd[FT_PROB_TABLE];
    for (double& d : rgd) d = 7.0;
    int iBest = -5;
    for (int iMode : {FT_PROB_TRAIN, FT_PROB_TAG, FT_PROB_SEPARATE}) {
        SCOPED_TRACE(iMode);
        ASSERT_EQ(0, GetTagProbs(iMode, nullptr, rgd, &iBest, &m, 0, pdt.get(), 1));
        EXPECT_EQ('b', iBest);
        EXPECT_NEAR(pA, rgd['a'], 1e-12);
        EXPECT_NEAR(pB, rgd['b'], 1e-12);
        EXPECT_NEAR(0.39, rgd['a'], 1e-8);  // without the count smoothing: r = 0.25/2.5, 2.25/2.5
        EXPECT_NEAR(0.61, rgd['b'], 1e-8);
        double dSum = 0;
        for (int c = 0; c < FT_PROB_TABLE; c++)
            if (c != 'a' && c != 'b') dSum += rgd[c];
        EXPECT_EQ(0.0, dSum);
    }
    // FindBestTag gives the same value without a table.
    EXPECT_EQ(0, FindBestTag(FT_PROB_TRAIN, nullptr, &iBest, &m, 0, pdt.get(), 1));
    EXPECT_EQ('b', iBest);
}

// A feature's count of held tokens K divides every value's factor alike, so the normalised scores,
// and with them every probability, do not depend on it. That is why the model reader may replace a
// written count by the sum of the value counts (they differ by the tokens whose true value lies
// outside the feature's class): the tagger's probabilities stay those training chose features with.
TEST_F(HandModel, HeldCountCancelsInTheNormalisedScores) {
    double rgdK[FT_PROB_TABLE], rgdMore[FT_PROB_TABLE];
    int iBest = 0;
    ASSERT_EQ(0, GetTagProbs(FT_PROB_TRAIN, nullptr, rgdK, &iBest, &m, 0, pdt.get(), 1));
    pfd->rgclCnt[1] = 6;  // two held tokens of a value outside "ab"
    ResetTagHoldMemo();
    ASSERT_EQ(0, GetTagProbs(FT_PROB_TRAIN, nullptr, rgdMore, &iBest, &m, 0, pdt.get(), 1));
    EXPECT_NEAR(rgdK['a'], rgdMore['a'], 1e-12);
    EXPECT_NEAR(rgdK['b'], rgdMore['b'], 1e-12);
    EXPECT_EQ('b', iBest);
}

// A kept table is cleared only where the last call wrote: after a class of three values, one of two
// must leave the third value's entry 0 again, as a fresh table filled by GetTagProbs has it.
TEST_F(ProbTest, KeptTableEqualsAFreshOneCallAfterCall) {
    Init(1);
    AddClass(0, "==abc", 10, {0, 0, 5, 3, 2});
    acRecType* pacABC = AddClass(0, "abc", 10, {5, 3, 2});
    AddClass(0, "ab", 10, {7, 3});
    AddTerm(AddFeature(pacABC, 0, 1.0, 4, {1, 2, 1}), 1, FT_ITEM_FORM, "cat");
    AddLine("a", {"abc"}, "the");
    AddLine("b", {"ab"}, "cat");
    AddLine("c", {"c"}, "sat");
    Finish();
    std::vector<double> vdKept(FT_PROB_TABLE, 7.0);
    probTableRecType table;
    table.rgd = vdKept.data();
    for (long il : {0L, 1L, 0L, 2L, 1L}) {
        SCOPED_TRACE(il);
        double rgdFresh[FT_PROB_TABLE];
        for (double& d : rgdFresh) d = 7.0;
        int iBest = 0, iBestKept = 0;
        const int r = GetTagProbs(FT_PROB_TAG, nullptr, rgdFresh, &iBest, &m, 0, pdt.get(), il);
        ASSERT_EQ(r, GetTagProbsKept(FT_PROB_TAG, &table, &iBestKept, &m, 0, pdt.get(), il));
        EXPECT_EQ(iBest, iBestKept);
        // A class of one value leaves either table as it was.
        if (r == FT_PROB_ONE_VALUE) continue;
        for (int c = 0; c < FT_PROB_TABLE; c++) EXPECT_EQ(rgdFresh[c], vdKept[c]) << c;
    }
}

TEST_F(HandModel, NoFeatureHeldGivesTheSmoothedPrior) {
    // Position 0 has no left neighbour: every score is 1, r = 1/2.
    double rgd[FT_PROB_TABLE];
    int iBest = 0;
    EXPECT_EQ(FT_PROB_NONE_HELD, GetTagProbs(FT_PROB_TRAIN, nullptr, rgd, &iBest, &m, 0, pdt.get(), 0));
    EXPECT_NEAR(0.025 + 0.45 * 0.7 + 0.25, rgd['a'], 1e-12);
    EXPECT_NEAR(0.025 + 0.45 * 0.3 + 0.25, rgd['b'], 1e-12);
    EXPECT_EQ('a', iBest);
}

TEST_F(HandModel, ClassPriorWithoutTrainingCountsIsUniform) {
    pacAB->clCnt = 0;
    double rgd[FT_PROB_TABLE];
    int iBest = 0;
    EXPECT_EQ(FT_PROB_NONE_HELD, GetTagProbs(FT_PROB_TRAIN, nullptr, rgd, &iBest, &m, 0, pdt.get(), 0));
    EXPECT_NEAR(0.5, rgd['a'], 1e-12);
    EXPECT_NEAR(0.5, rgd['b'], 1e-12);
    EXPECT_EQ('a', iBest);  // a tie goes to the first value of the class
}

TEST_F(HandModel, ValueOutsideTheFeaturesClassIsLowered) {
    // A feature of the global class "==a" knows only 'a': 'b' gets (e / (K + 2e) / u)^lambda.
    acRecType* pacG = &m.rgacAmbClassArea[0];
    pacG->pszAmbClass = I("==a");
    fdRecType* pfdG = AddFeature(pacG, 0, 1.0, 5, {0, 0, 5});
    static_cast<void>(pfdG);
    pacAB->ilFeatureFirst = -1;  // only the global feature
    double rgd[FT_PROB_TABLE];
    int iBest = 0;
    ASSERT_EQ(0, GetTagProbs(FT_PROB_TRAIN, nullptr, rgd, &iBest, &m, 0, pdt.get(), 1));
    double sA = Factor(5, 5, 2, 1.0), sB = Factor(0, 5, 2, 1.0);
    EXPECT_NEAR(0.025 + 0.45 * 0.3 + 0.5 * sB / (sA + sB), rgd['b'], 1e-12);
    EXPECT_LT(rgd['b'], 0.161);
    EXPECT_EQ('a', iBest);
}

TEST_F(HandModel, NonFiniteScoreIsReplaced) {
    pfd->dLambda = 1e6;  // (1.5)^1e6 overflows for 'b'; (0.5)^1e6 underflows to 0 for 'a'
    double rgd[FT_PROB_TABLE];
    int iBest = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, GetTagProbs(FT_PROB_TRAIN, nullptr, rgd, &iBest, &m, 0, pdt.get(), 1));
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, sErr.find("dProb ==> 5555.00000000 (not fin) (term 1.50000000, lambda"));
    EXPECT_EQ('b', iBest);
    EXPECT_NEAR(0.025 + 0.45 * 0.3 + 0.5, rgd['b'], 1e-12);
}

TEST_F(HandModel, ScoresThatAllUnderflowStayADistribution) {
    pfd->dLambda = 1e6;
    pfd->rgclCntTagElemGivenFeature[1][1] = 1;  // both values now score (0.5)^1e6 = 0
    double rgd[FT_PROB_TABLE];
    int iBest = 0;
    ASSERT_EQ(0, GetTagProbs(FT_PROB_TRAIN, nullptr, rgd, &iBest, &m, 0, pdt.get(), 1));
    EXPECT_NEAR(0.025 + 0.45 * 0.7 + 0.25, rgd['a'], 1e-12);
    EXPECT_NEAR(1.0, rgd['a'] + rgd['b'], 1e-12);
    EXPECT_EQ('a', iBest);
}

TEST_F(ProbTest, OneValueClassReturnsAtOnceWithoutTable) {
    Init(2);
    AddLine("ax", {"a", "xy"}, "w");
    Finish();
    double rgd[FT_PROB_TABLE];
    rgd['a'] = 7.0;
    int iBest = 0;
    for (int iMode : {FT_PROB_TRAIN, FT_PROB_TAG, FT_PROB_LINKED, FT_PROB_SEPARATE}) {
        EXPECT_EQ(FT_PROB_ONE_VALUE, GetTagProbs(iMode, nullptr, rgd, &iBest, &m, 0, pdt.get(), 0));
        EXPECT_EQ('a', iBest);
        EXPECT_EQ(7.0, rgd['a']);
    }
}

TEST_F(ProbTest, ClassOutsideTheModelUsesValueCountsAndGlobalFeaturesOnly) {
    Init(1);
    acRecType* pacG = AddClass(0, "==abc", 12, {0, 0, 1, 8, 3});
    acRecType* pacAB = AddClass(0, "ab", 9, {1, 8});
    AddFeature(pacAB, 0, 3.0, 9, {9, 0});  // of another class: must not count
    AddFeature(pacG, 0, 1.0, 8, {0, 0, 2, 1, 5});
    m.rgteTagElem[0].rgclCntValue['a'] = 1;
    m.rgteTagElem[0].rgclCntValue['b'] = 8;
    m.rgteTagElem[0].rgclCntValue['c'] = 3;
    AddLine("c", {"ac"}, "w");
    Finish();
    double rgd[FT_PROB_TABLE];
    int iBest = 0;
    ASSERT_EQ(0, GetTagProbs(FT_PROB_TRAIN, nullptr, rgd, &iBest, &m, 0, pdt.get(), 0));
    // q(a) = 1/4, q(c) = 3/4 from the value counts; global factors t/u with t = (2|5 + e) / (8 + 2e).
    double sA = Factor(2, 8, 2, 1.0), sC = Factor(5, 8, 2, 1.0);
    EXPECT_NEAR(0.025 + 0.45 * 0.25 + 0.5 * sA / (sA + sC), rgd['a'], 1e-12);
    EXPECT_NEAR(0.025 + 0.45 * 0.75 + 0.5 * sC / (sA + sC), rgd['c'], 1e-12);
    EXPECT_EQ(0.0, rgd['b']);
    EXPECT_EQ('c', iBest);
    // Without any value counts the prior is uniform.
    m.rgteTagElem[0].rgclCntValue['a'] = m.rgteTagElem[0].rgclCntValue['c'] = 0;
    ASSERT_EQ(0, GetTagProbs(FT_PROB_TRAIN, nullptr, rgd, &iBest, &m, 0, pdt.get(), 0));
    EXPECT_NEAR(0.025 + 0.45 * 0.5 + 0.5 * sA / (sA + sC), rgd['a'], 1e-12);
}

TEST_F(ProbTest, FirstOfEqualValuesWins) {
    Init(1);
    AddLine("a", {"ba"}, "w");
    Finish();
    int iBest = 0;
    EXPECT_EQ(FT_PROB_NONE_HELD, FindBestTag(FT_PROB_TRAIN, nullptr, &iBest, &m, 0, pdt.get(), 0));
    EXPECT_EQ('b', iBest);
}

TEST_F(ProbTest, BadArgumentsFailWithACode) {
    Init(1);
    AddLine("a", {"ab"}, "w");
    Finish();
    int iBest = 9;
    testing::internal::CaptureStderr();
    EXPECT_EQ(FT_PROB_ERR_ARGS, FindBestTag(FT_PROB_TRAIN, nullptr, &iBest, &m, 1, pdt.get(), 0));
    EXPECT_EQ(FT_PROB_ERR_ARGS, FindBestTag(FT_PROB_TRAIN, nullptr, &iBest, &m, 0, pdt.get(), 1));
    EXPECT_EQ(FT_PROB_ERR_ARGS, FindBestTag(7, nullptr, &iBest, &m, 0, pdt.get(), 0));
    EXPECT_EQ(FT_PROB_ERR_ARGS, FindBestTag(FT_PROB_CANDIDATE, nullptr, &iBest, &m, 0, pdt.get(), 0));
    vdl[0].rgpszAC = nullptr;
    EXPECT_EQ(FT_PROB_ERR_NO_AC, FindBestTag(FT_PROB_TRAIN, nullptr, &iBest, &m, 0, pdt.get(), 0));
    vvAC[0][0] = I(std::string(300, 'a'));
    vdl[0].rgpszAC = vvAC[0].data();
    EXPECT_EQ(FT_PROB_ERR_AC_LONG, FindBestTag(FT_PROB_TRAIN, nullptr, &iBest, &m, 0, pdt.get(), 0));
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, sErr.find("GetTagProbs"));
    EXPECT_EQ(0, iBest);
}

// Item tests at position 1 of "ab|ab/xy/|dog|run" seen with the tag "bx".
TEST_F(ProbTest, ItemTests) {
    Init(2);
    AddLine("ay", {"a", "xy"}, "the", "the");
    AddLine("by", {"ab", "xy"}, "dog", "run");
    Finish();
    struct {
        int iItem;
        const char* psz;
        int fTag, fTrain;  // result with the tag "bx"; with the true tag "by"
    } rgCase[] = {
        {0, "b", 1, 1},     {0, "a", 0, 0},    {1, "x", 1, 0},     {1, "y", 0, 1},     {2, "b", 0, 0},
        {124, "bx", 1, 0},  {124, "by", 0, 1}, {124, "b", 0, 0},   {32, "ab", 1, 1},   {33, "xy", 1, 1},
        {32, "a", 0, 0},    {64, "b", 1, 1},   {64, "y", 0, 0},    {65, "y", 1, 1},    {64, "", 0, 0},
        {66, "a", 0, 0},    {123, "", 1, 1},   {125, "run", 0, 0}, {126, "dog", 1, 1}, {126, "the", 0, 0},
        {127, "run", 1, 1}, {127, "ru", 0, 0}, {127, "dog", 0, 0}, {96, "zz", 1, 1},   {-1, "", 1, 1},
        {121, "a", 1, 1},   {121, "Aa", 0, 0}, {122, "dog", 1, 1}, {122, "the", 0, 0}, {122, "", 0, 0},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(std::to_string(c.iItem) + " " + c.psz);
        EXPECT_EQ(c.fTag, FeatureCmpTag(&m, pdt.get(), 1, c.iItem, I(c.psz), "bx"));
        EXPECT_EQ(c.fTrain, FeatureCmpTrain(&m, vpszLine[1], &vdl[1], c.iItem, I(c.psz)));
    }
    // The class test compares interned pointers, the lemma test texts; without a parsed lemma the
    // data line's lemma field is read.
    std::string sCopy = "ab";
    EXPECT_EQ(0, FeatureCmpTag(&m, pdt.get(), 1, 32, sCopy.c_str(), "bx"));
    EXPECT_EQ(1, FeatureCmpTag(&m, pdt.get(), 1, 127, std::string("run").c_str(), "bx"));
    vdl[1].pszLemma = nullptr;
    EXPECT_EQ(1, FeatureCmpTag(&m, pdt.get(), 1, 127, "run", "bx"));
    EXPECT_EQ(0, FeatureCmpTag(&m, pdt.get(), 1, 127, "ru", "bx"));
    char szNoLemma[] = "by|ab/xy/|dog";
    EXPECT_EQ(0, FeatureCmpTrain(&m, szNoLemma, &vdl[1], 127, ""));
    // Without a tag no tag test holds; outside the table nothing holds.
    EXPECT_EQ(0, FeatureCmpTag(&m, pdt.get(), 1, 0, "b", nullptr));
    EXPECT_EQ(0, FeatureCmpTag(&m, pdt.get(), 2, 123, "", "bx"));
}

// Searches and offsets over forms w0 .. w7.
struct SearchTest : ProbFixture {
    void SetUp() override {
        Init(1);
        for (int i = 0; i < 8; i++) AddLine("a", {"ab"}, "w" + std::to_string(i));
        Finish();
    }
    // A one-term feature: at position iPos (a search for form sCond when -127/127) the form is sForm.
    int Holds(long il, int iPos, const std::string& sForm, const std::string& sCond = "") {
        fdRecType fd;
        InitFeatureRec(&fd);
        AddTerm(&fd, iPos, FT_ITEM_FORM, sForm, FT_ITEM_FORM, sCond);
        int f = FeatureTrain(&m, &fd, pdt.get(), il);
        EXPECT_EQ(f, Feature(&m, &fd, pdt.get(), il));
        return f;
    }
};

TEST_F(SearchTest, OffsetsAndSearches) {
    struct {
        long il;
        int iPos;
        const char *pszForm, *pszCond;
        int f;
    } rgCase[] = {
        {3, -1, "w2", "", 1},
        {3, 2, "w5", "", 1},
        {3, 0, "w3", "", 1},
        {3, 0, "w2", "", 0},
        {0, -1, "w0", "", 0},
        {7, 1, "w7", "", 0},
        {3, 124, "w3", "", 0},
        {3, -124, "w3", "", 0},
        {4, -127, "w0", "w0", 1},  // 4 positions away: found
        {5, -127, "w0", "w0", 0},  // 5 away: out of reach
        {3, -127, "w1", "w1", 1},
        {0, -127, "w0", "w0", 0},  // nothing left of position 0
        {3, 127, "w7", "w7", 1},
        {2, 127, "w7", "w7", 0},
        {6, 127, "w7", "w7", 1},
        {7, 127, "w7", "w7", 0},   // the search starts right of the position and stops at the last one
        {3, -127, "w3", "w1", 0},  // found w1, but its form is not w3
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(std::to_string(c.il) + " " + std::to_string(c.iPos) + " " + c.pszForm);
        EXPECT_EQ(c.f, Holds(c.il, c.iPos, c.pszForm, c.pszCond));
    }
}

TEST_F(SearchTest, TermsAreAConjunctionAndOffTermsAreSkipped) {
    fdRecType fd;
    InitFeatureRec(&fd);
    EXPECT_EQ(1, FeatureTrain(&m, &fd, pdt.get(), 3));  // no terms: holds
    AddTerm(&fd, FT_POS_OFF, FT_ITEM_NEVER, "");
    EXPECT_EQ(1, FeatureTrain(&m, &fd, pdt.get(), 3));
    AddTerm(&fd, -1, FT_ITEM_FORM, "w2");
    AddTerm(&fd, 1, FT_ITEM_FORM, "w4");
    EXPECT_EQ(1, FeatureTrain(&m, &fd, pdt.get(), 3));
    AddTerm(&fd, 2, FT_ITEM_FORM, "w9");
    EXPECT_EQ(0, FeatureTrain(&m, &fd, pdt.get(), 3));
}

// Left context: true tags in training, the beam path while tagging, the chosen tags in Separate tagging.
TEST_F(ProbTest, LeftTagsComeFromTheModesSource) {
    Init(1);
    AddLine("a", {"ab"}, "w0");
    AddLine("a", {"ab"}, "w1");
    AddLine("b", {"ab"}, "w2");
    Finish();
    // Beam: position 0 holds entries "a", "b"; position 1 holds "b" (back 1) and "a" (back 0).
    std::vector<std::vector<char>> vvTag = {{'a', 0}, {'b', 0}, {'b', 0}, {'a', 0}};
    std::vector<veItemRecType> vvei0 = {{vvTag[0].data(), 0, 0.6}, {vvTag[1].data(), 0, 0.4}};
    std::vector<veItemRecType> vvei1 = {{vvTag[2].data(), 1, 0.7}, {vvTag[3].data(), 0, 0.3}};
    std::vector<veRecType> vve = {{2, 0, vvei0.data()}, {2, 0, vvei1.data()}, {0, 0, nullptr}};
    pdt->rgve = vve.data();
    strcpy(vpszTagOut[0], "b");
    strcpy(vpszTagOut[1], "b");
    fdRecType fd;
    InitFeatureRec(&fd);
    AddTerm(&fd, -2, 0, "b");  // two to the left, category 0 is b
    pdt->iBeamPrev = 0;        // path: entry 0 at 1 ("b"), back to entry 1 at 0 ("b")
    EXPECT_EQ(1, Feature(&m, &fd, pdt.get(), 2));
    pdt->iBeamPrev = 1;  // path: entry 1 at 1 ("a"), back to entry 0 at 0 ("a")
    EXPECT_EQ(0, Feature(&m, &fd, pdt.get(), 2));
    EXPECT_EQ(0, FeatureTrain(&m, &fd, pdt.get(), 2));  // true tag "a"
    EXPECT_EQ(1, Feature(&m, &fd, pdt.get(), 2, 1));    // chosen tag "b"
    pdt->iBeamPrev = 5;                                 // no such entry: the tag is unknown
    EXPECT_EQ(0, Feature(&m, &fd, pdt.get(), 2));
    // At the position itself the data's tag is seen in every mode.
    fdRecType fd0;
    InitFeatureRec(&fd0);
    AddTerm(&fd0, 0, 0, "b");
    EXPECT_EQ(1, Feature(&m, &fd0, pdt.get(), 2));
    EXPECT_EQ(1, Feature(&m, &fd0, pdt.get(), 2, 1));
    pdt->rgve = nullptr;
}

// The feature lists of the modes, told apart by the values they favour.
struct ModeTest : ProbFixture {
    acRecType *pacG = nullptr, *pacAB = nullptr, *pacAB1 = nullptr;
    fdRecType *pfdOld = nullptr, *pfdCand = nullptr, *pfdGlobal = nullptr, *pfdOther = nullptr;
    void SetUp() override {
        Init(2);
        pacG = AddClass(0, "==abc", 30, {0, 0, 10, 10, 10});
        pacAB = AddClass(0, "ab", 20, {10, 10});
        AddClass(0, "bc", 20, {10, 10});
        AddClass(1, "==ab", 30, {0, 0, 15, 15});
        pacAB1 = AddClass(1, "ab", 20, {10, 10});
        pfdGlobal = AddFeature(pacG, 0, 1.0, 4, {0, 0, 1, 3, 0});
        pfdOld = AddFeature(pacAB, 0, 1.0, 4, {3, 1});
        pfdCand = AddFeature(pacAB, 0, 1.0, 4, {2, 2});  // heads the chain of "ab"
        pfdOther = AddFeature(pacAB1, 1, 1.0, 4, {4, 0});
        AddLine("aa", {"ab", "ab"}, "w");
        Finish();
    }
    double Prob(int iMode, const acRecType* pac, int c) {
        double rgd[FT_PROB_TABLE];
        int iBest = 0;
        int iRet = GetTagProbs(iMode, pac, rgd, &iBest, &m, 0, pdt.get(), 0);
        EXPECT_LE(iRet, 0);
        return rgd[c];
    }
    double Expect(std::vector<const fdRecType*> vpfd) {
        double sA = 1, sB = 1;
        for (const fdRecType* pfd : vpfd) {
            int ja = GetTagIndexInAmbClass(&m, 'a', pfd), jb = GetTagIndexInAmbClass(&m, 'b', pfd);
            sA *= Factor(pfd->rgclCntTagElemGivenFeature[1][ja], 4, 2, 1.0);
            sB *= Factor(pfd->rgclCntTagElemGivenFeature[1][jb], 4, 2, 1.0);
        }
        return 0.025 + 0.45 * 0.5 + 0.5 * sA / (sA + sB);
    }
};

TEST_F(ModeTest, EachModeTakesItsFeatures) {
    EXPECT_NEAR(Expect({pfdCand, pfdOld, pfdGlobal}), Prob(FT_PROB_TRAIN, nullptr, 'a'), 1e-12);
    EXPECT_NEAR(Expect({pfdCand, pfdOld, pfdGlobal}), Prob(FT_PROB_TAG, nullptr, 'a'), 1e-12);
    // No links: mode 3 holds nothing, mode 1 only the candidate (not the rest of its chain).
    int iBest = 0;
    EXPECT_EQ(FT_PROB_NONE_HELD, FindBestTag(FT_PROB_LINKED, nullptr, &iBest, &m, 0, pdt.get(), 0));
    EXPECT_NEAR(Expect({pfdCand}), Prob(FT_PROB_CANDIDATE, pacAB, 'a'), 1e-12);
    // Links of another category and of another (non-global) class are passed over.
    acRecType* pacBC = &m.rgacAmbClassArea[2];
    fdRecType* pfdBC = AddFeature(pacBC, 0, 1.0, 4, {4, 0});
    Link(0, pfdOther);
    Link(0, pfdBC);
    EXPECT_EQ(FT_PROB_NONE_HELD, FindBestTag(FT_PROB_LINKED, nullptr, &iBest, &m, 0, pdt.get(), 0));
    Link(0, pfdOld);
    Link(0, pfdGlobal);
    EXPECT_NEAR(Expect({pfdGlobal, pfdOld}), Prob(FT_PROB_LINKED, nullptr, 'a'), 1e-12);
    EXPECT_NEAR(Expect({pfdCand, pfdGlobal, pfdOld}), Prob(FT_PROB_CANDIDATE, pacAB, 'a'), 1e-12);
}

TEST_F(ModeTest, GlobalCandidateTakesThePositionsClass) {
    // A global candidate heads the global chain; the class string and prior are the position's.
    fdRecType* pfdGCand = AddFeature(pacG, 0, 1.0, 4, {0, 0, 4, 0, 0});
    Link(0, pfdOld);
    EXPECT_NEAR(Expect({pfdGCand, pfdOld}), Prob(FT_PROB_CANDIDATE, pacG, 'a'), 1e-12);
    // A position of one value still answers at once.
    vvAC[0][0] = I("a");
    int iBest = 0;
    EXPECT_EQ(FT_PROB_ONE_VALUE, FindBestTag(FT_PROB_CANDIDATE, pacG, &iBest, &m, 0, pdt.get(), 0));
    // A non-global candidate imposes its own class string, whatever the position's.
    EXPECT_EQ(0, FindBestTag(FT_PROB_CANDIDATE, pacAB, &iBest, &m, 0, pdt.get(), 0));
}

TEST_F(ModeTest, HoldingIsTestedOncePerCall) {
    // The trace of held features shows one line per held feature and call, not one per value.
    fdRecType* pfd = AddFeature(pacAB, 0, 1.0, 4, {1, 1});
    AddTerm(pfd, 0, FT_ITEM_FORM, "w");
    zt_run.fDebug10 = 1;
    testing::internal::CaptureStderr();
    int iBest = 0;
    EXPECT_EQ(0, FindBestTag(FT_PROB_TAG, nullptr, &iBest, &m, 0, pdt.get(), 0));
    std::string s = testing::internal::GetCapturedStderr();
    zt_run.fDebug10 = 0;
    size_t c = 0;
    for (size_t i = 0; (i = s.find("F ok at iBeam", i)) != std::string::npos; i++) c++;
    EXPECT_EQ(4u, c);  // pfd, pfdCand, pfdOld, pfdGlobal: once each, not once per value
    EXPECT_NE(std::string::npos, s.find("data 0: aa/w\n"));
}

TEST_F(ModeTest, DebugTracesFollowTheirFlags) {
    int iBest = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, FindBestTag(FT_PROB_TRAIN, nullptr, &iBest, &m, 0, pdt.get(), 0));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    zt_run.fDebug5 = 1;
    zt_run.fDebug2 = 1;
    zt_run.fDebug7 = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, FindBestTag(FT_PROB_TRAIN, nullptr, &iBest, &m, 0, pdt.get(), 0));
    std::string s = testing::internal::GetCapturedStderr();
    zt_run.fDebug5 = zt_run.fDebug2 = zt_run.fDebug7 = 0;
    for (const char* psz :
         {"features count 4\n", "allocating rgProbs..., len 2\n", "allocated. SOVG = ==abc\n",
          "FC start.\n", "pchTagElemValue start.\n",
          "tag a( 0.500000000000000): ", "<a(0)/2:  2.0000/  4.0000> ", "<b(3)/0:  3.0000/  4.0000> ",
          "b= ", "dProbTerm=", "base prob <a> = ", "adding smoothing: l =   0.500000\n",
          "adding smoothing: uni prob =   0.500000\n", "after smoothing: prob = ",
          "**init 0, fTr 0, AC: ab, ilFeature (act) 2, ilFeatureLoop2First (gen.): 0\n",
          "**eol 0, fTr 0, AC: ab", "== act: 2: @0/ab(ab)", " OK\n",
          "best tag: tagelem/AC 0/ab, best = "}) {
        EXPECT_NE(std::string::npos, s.find(psz)) << psz;
    }
    // The per-value lines come value by value.
    EXPECT_LT(s.find("tag a("), s.find("tag b("));

    zt_run.fDebugFull = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, FindBestTag(FT_PROB_TRAIN, nullptr, &iBest, &m, 0, pdt.get(), 0));
    std::string sOut = testing::internal::GetCapturedStdout();
    zt_run.fDebugFull = 0;
    for (const char* psz :
         {"gettagprobs: getting standard (AC-based) features from 2, fTraining = 0\n", "2: @0/ab",
          "<2:  2.0000/  4.0000> ", "smoothing[cat 0/a]: unif  0.50000, unig  0.50000, raw(norm.) ",
          "res: ", "best tag: tagelem/AC 0/ab"}) {
        EXPECT_NE(std::string::npos, sOut.find(psz)) << psz;
    }
}

}  // namespace

namespace {

// Beam tagging tests only the features its chain index offers and keeps path-independent results
// per position; on every path it must give the same tables as Separate tagging, which walks the
// whole chain, when the chosen tags are that path's tags. The features cover every kind of term:
// forms, classes and values at fixed offsets left and right, searches, the whole tag, the lemma
// and switched-off terms, in the class chain and in the global chain.
// A tagging pass keeps a feature's factors for the class it scored; a feature's counts may change
// between passes (training does), and the next pass computes them again.
TEST_F(ProbTest, NextTaggingPassSeesChangedCounts) {
    Init(1);
    acRecType* pacAB = AddClass(0, "ab", 20, {12, 8});
    AddLine("a", {"ab"}, "w0");
    Finish();
    fdRecType* pfd = AddFeature(pacAB, 0, 1.0, 4, {3, 1});  // no terms: holds everywhere
    double rgd[FT_PROB_TABLE];
    int iBest = 0;
    for (long clA : {3, 1}) {
        pfd->rgclCntTagElemGivenFeature[1][0] = clA;
        pfd->rgclCntTagElemGivenFeature[1][1] = 4 - clA;
        ResetTagHoldMemo();
        ASSERT_EQ(0, GetTagProbs(FT_PROB_TAG, nullptr, rgd, &iBest, &m, 0, pdt.get(), 0));
        EXPECT_EQ(clA == 3 ? 'a' : 'b', iBest);
        // Within the pass the kept factors serve again.
        double rgdAgain[FT_PROB_TABLE];
        ASSERT_EQ(0, GetTagProbs(FT_PROB_TAG, nullptr, rgdAgain, &iBest, &m, 0, pdt.get(), 0));
        EXPECT_EQ(rgd['a'], rgdAgain['a']);
    }
}

TEST_F(ProbTest, BeamTaggingMatchesAWalkOfTheWholeChain) {
    Init(2, 16, 64);
    acRecType* pacG = AddClass(0, "==abc", 30, {0, 0, 10, 10, 10});
    acRecType* pacAB = AddClass(0, "ab", 20, {12, 8});
    AddClass(1, "==xy", 30, {0, 0, 15, 15});
    AddClass(1, "xy", 20, {10, 10});
    const char* rgszForm[] = {"w0", "w1", "w2", "w1", "w0", "w2", "w1"};
    const char* rgszTag[] = {"ax", "by", "ay", "bx", "ax", "by", "ay"};
    for (int i = 0; i < 7; i++) AddLine(rgszTag[i], {"ab", "xy"}, rgszForm[i], i % 2 ? "l1" : "l0");
    Finish();
    int k = 0;
    auto fd = [&](acRecType* pac) { return AddFeature(pac, 0, 0.5 + 0.25 * (k++ % 5), 6, {4, 2, 1}); };
    AddTerm(fd(pacAB), -1, FT_ITEM_FORM, "w1");
    AddTerm(fd(pacAB), 1, FT_ITEM_FORM, "w2");
    AddTerm(fd(pacAB), 0, FT_ITEM_AC + 1, "xy");
    AddTerm(fd(pacAB), -1, FT_ITEM_VALUE, "a");
    AddTerm(fd(pacAB), -2, FT_ITEM_VALUE + 1, "y");
    AddTerm(fd(pacAB), -1, FT_ITEM_AC, "ab");
    AddTerm(fd(pacAB), 0, FT_ITEM_LEMMA, "l1");
    AddTerm(fd(pacAB), -1, FT_ITEM_TAG, "by");
    AddTerm(fd(pacAB), FT_POS_SEARCH_LEFT, FT_ITEM_VALUE + 1, "x", FT_ITEM_FORM, "w0");
    AddTerm(fd(pacAB), FT_POS_SEARCH_LEFT, FT_ITEM_FORM, "w2", FT_ITEM_VALUE, "b");
    AddTerm(fd(pacAB), FT_POS_SEARCH_RIGHT, FT_ITEM_VALUE, "a", FT_ITEM_FORM, "w1");
    fdRecType* pfd = fd(pacAB);  // three terms: the form to the right, the value left, off
    AddTerm(pfd, 1, FT_ITEM_FORM, "w1");
    AddTerm(pfd, -1, FT_ITEM_VALUE + 1, "y");
    AddTerm(pfd, FT_POS_OFF, FT_ITEM_NEVER, "");
    pfd = fd(pacG);
    AddTerm(pfd, -1, FT_ITEM_VALUE, "b");
    AddTerm(pfd, 0, FT_ITEM_FORM, "w2");
    AddTerm(fd(pacG), 2, FT_ITEM_AC, "ab");
    fd(pacAB);  // no terms: holds everywhere
    // Kinds of more keys than are looked through in a row: forms and whole tags to the left, and a
    // whole tag found by a search for a class; some keys occur nowhere, "a" is shorter than a tag.
    for (const char* psz : {"w0", "w1", "w2", "v3", "v4", "v5", "v6", "v7"})
        AddTerm(fd(pacAB), -1, FT_ITEM_FORM, psz);
    for (const char* psz : {"ax", "by", "ay", "bx", "a", "zz", "qq", "rr"})
        AddTerm(fd(pacAB), -1, FT_ITEM_TAG, psz);
    for (const char* psz : {"ax", "by", "ay", "bx"})
        AddTerm(fd(pacAB), FT_POS_SEARCH_LEFT, FT_ITEM_AC + 1, "xy", FT_ITEM_TAG, psz);

    // A beam of three entries per position; entry e at position p goes back to entry (e + p) % 3.
    const char* rgszBeam[] = {"ax", "by", "ay"};
    std::vector<std::vector<char>> vvTag;
    std::vector<std::vector<veItemRecType>> vvvei(7);
    std::vector<veRecType> vve(8, veRecType{0, 0, nullptr});
    vvTag.reserve(21);
    for (int p = 0; p < 7; p++) {
        for (int e = 0; e < 3; e++) {
            vvTag.emplace_back(rgszBeam[(e + p) % 3], rgszBeam[(e + p) % 3] + 3);
            vvvei[p].push_back({vvTag.back().data(), (e + p) % 3, 0.3});
        }
        vve[p] = {3, 0, vvvei[p].data()};
    }
    pdt->rgve = vve.data();
    ResetTagHoldMemo();
    int cHeld = 0;
    for (long il = 0; il < 7; il++)
        for (int b = 0; b < 3; b++) {
            pdt->iBeamPrev = b;
            int e = b;
            for (long ilAt = il - 1; ilAt >= 0; ilAt--) {  // the path's tags as the chosen tags
                strcpy(vpszTagOut[ilAt], vvvei[ilAt][e].pszTag);
                e = vvvei[ilAt][e].iBack;
            }
            double rgdBeam[FT_PROB_TABLE], rgdWalk[FT_PROB_TABLE];
            int iBeam = 0, iWalk = 0;
            int r = GetTagProbs(FT_PROB_TAG, nullptr, rgdBeam, &iBeam, &m, 0, pdt.get(), il);
            ASSERT_EQ(r, GetTagProbs(FT_PROB_SEPARATE, nullptr, rgdWalk, &iWalk, &m, 0, pdt.get(), il));
            cHeld += r == 0;
            SCOPED_TRACE("position " + std::to_string(il) + ", predecessor " + std::to_string(b));
            EXPECT_EQ(iWalk, iBeam);
            for (int c : {'a', 'b'}) EXPECT_EQ(rgdWalk[c], rgdBeam[c]);
        }
    EXPECT_EQ(21, cHeld);  // the feature without terms holds everywhere
    pdt->rgve = nullptr;
}

}  // namespace
