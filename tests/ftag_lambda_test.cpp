// Lambda variation tests: the trial weights, the per-feature link chains, the gain counted per
// position, the gain-of-4 rule and the choice among equal gains, the stretch of positions searched and a
// position without candidates.
#include "ftag_lambda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ftag_prob_fixture.h"

namespace {

TEST(LambdaTrials, GeometricTrialsBelowTheLimit) {
    std::vector<double> vd = LambdaTrials(1.0);
    ASSERT_EQ(22u, vd.size());
    EXPECT_DOUBLE_EQ(0.001, vd[0]);
    EXPECT_NEAR(19.342813, vd.back(), 1e-6);
    vd = LambdaTrials(2.0);
    ASSERT_EQ(21u, vd.size());
    EXPECT_NEAR(24.178516, vd.back(), 1e-6);
    EXPECT_LT(vd.back(), 32.0);
    EXPECT_TRUE(LambdaTrials(0.0).empty());
    EXPECT_TRUE(LambdaTrials(-1.0).empty());
}

// One category with values N and V, one class NV whose prior is 3:1 for N, and a feature f of that
// class whose counts favour V 3:1. Against the prior, f turns a position to V only from a weight of
// about 0.88 on: the first such trial is 0.001 * 1.6^15 = 1.1529215. Every position offers the
// candidate tags N and V.
struct LambdaTest : ProbFixture {
    acRecType* pacNV = nullptr;
    fdRecType* pfd = nullptr;
    std::vector<char> vfErrLine;
    std::vector<std::vector<const char*>> vvTags;
    std::vector<std::unique_ptr<pftRecType>> vpftOwn;

    // vsTrue: the true tag of every position.
    void Build(const std::vector<std::string>& vsTrue) {
        Init(1);
        m.dRawExpWeight = 0.5;
        AddClass(0, "==NV", 16, {0, 0, 12, 4});
        pacNV = AddClass(0, "NV", 16, {12, 4});
        pfd = AddFeature(pacNV, 0, 1.0, 4, {1, 3});
        for (const std::string& s : vsTrue) AddLine(s, {"NV"}, "w");
        for (std::string& s : vLine) s = s.substr(0, s.find('>') + 1) + "N/V/";
        vvTags.assign(vsTrue.size(), {I("N"), I("V")});
        for (size_t il = 0; il < vsTrue.size(); il++) {
            vdl[il].cTags = 2;
            vdl[il].rgpszTags = vvTags[il].data();
        }
        Finish();
        vfErrLine.assign(vLine.size() + 1, 0);
        pdt->rgfErrLine = vfErrLine.data();
    }
    // Links f at the positions (in increasing order) and sets the error flags of the last evaluation.
    void LinkAt(const std::vector<long>& vil, const std::vector<long>& vilWrong) {
        for (long il : vil) Link(il, pfd);
        for (long il : vilWrong) vfErrLine[il] = vvErr[0][il] = 1;
        LinkFeatureChains(pdt.get(), &m);
    }
    int Vary(long ilFirst, long ilEnd) { return VaryLambdaVTC(pdt.get(), &m, 0, pfd, ilFirst, ilEnd); }
};

constexpr double kdFirstFlip = 1.1529215046068469;  // 0.001 * 1.6^15

TEST_F(LambdaTest, FeatureChainsListPositionsHighestFirst) {
    Build({"V", "V", "V", "V"});
    LinkAt({0, 2, 3}, {});
    std::vector<long> vil;
    for (const pftRecType* pft = pfd->pftOfFeature; pft; pft = pft->pftNextOfFeature)
        vil.push_back(pft->ilData);
    EXPECT_EQ((std::vector<long>{3, 2, 0}), vil);
}

TEST_F(LambdaTest, GainOfFourChangesTheWeightGainOfThreeDoesNot) {
    struct {
        int cWrong;
        double dExpected;
    } rgCase[] = {{3, 1.0}, {4, kdFirstFlip}, {5, kdFirstFlip}};
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.cWrong);
        TearDown();
        m = modelRecType{};
        UseTestRun(&m);
        vLine.clear(), vvAC.clear(), vdl.clear(), vpft.clear();
        std::vector<std::string> vsTrue(c.cWrong + 1, "V");
        Build(vsTrue);
        std::vector<long> vil;
        for (long il = 0; il < c.cWrong; il++) vil.push_back(il);
        LinkAt(vil, vil);
        testing::internal::CaptureStderr();
        EXPECT_GE(0, Vary(0, static_cast<long>(vsTrue.size()) - 1));
        std::string sErr = testing::internal::GetCapturedStderr();
        EXPECT_NEAR(c.dExpected, pfd->dLambda, 1e-12);
        // The first trial that reaches the best gain is reported; a larger one with the same gain is not.
        EXPECT_NE(std::string::npos, sErr.find("##########  better lambda 1.15292150: improv " +
                                               std::to_string(c.cWrong) + "\n"));
        EXPECT_EQ(1u, std::count(sErr.begin(), sErr.end(), '#') / 10);
        EXPECT_EQ(c.cWrong >= 4,
                  sErr.find("~~~ lambda changed: 1.00000000 ---> 1.15292150") != std::string::npos);
    }
}

TEST_F(LambdaTest, LambdaNearestTakesTheBestTrialNearestTheWeight) {
    // From 4.0 the trials are 0.004 * 1.6^k; every one from 0.004 * 1.6^12 = 1.1259 on turns the
    // four wrong positions right (gain 4). The smallest of them is the preset's choice; with
    // LambdaNearest the one nearest 4.0 by ratio, 0.004 * 1.6^15 = 4.6117 (2.8823 is 1.39 times
    // off, 4.6117 only 1.15).
    struct {
        int fNearest;
        double dExpected;
    } rgCase[] = {{0, 0.004 * std::pow(1.6, 12)}, {1, 0.004 * std::pow(1.6, 15)}};
    Build({"V", "V", "V", "V", "V"});
    LinkAt({0, 1, 2, 3}, {0, 1, 2, 3});
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.fNearest);
        m.fLambdaNearest = c.fNearest;
        pfd->dLambda = 4.0;
        testing::internal::CaptureStderr();
        EXPECT_GE(0, Vary(0, 4));
        std::string sErr = testing::internal::GetCapturedStderr();
        EXPECT_NEAR(c.dExpected, pfd->dLambda, 1e-9);
        // Only a gain above the best so far is reported as better.
        EXPECT_NE(std::string::npos, sErr.find("##########  better lambda 1.12589991: improv 4\n"));
        EXPECT_EQ(1u, std::count(sErr.begin(), sErr.end(), '#') / 10);
    }
}

TEST_F(LambdaTest, GainPerPositionIsLimitedToOne) {
    // Positions 0..4 become right in the category and in the whole tag (+1 each, not +2); position 5
    // is an N that becomes wrong in both (-1, not -2); position 6, wrong only as a whole tag,
    // is added below.
    Build({"V", "V", "V", "V", "V", "N", "V", "V"});
    LinkAt({0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4});
    testing::internal::CaptureStderr();
    Vary(0, 7);
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, sErr.find("better lambda 1.15292150: improv 4\n"));
    EXPECT_NEAR(kdFirstFlip, pfd->dLambda, 1e-12);

    Link(6, pfd);
    vfErrLine[6] = 1;
    vvErr[0][6] = 0;
    LinkFeatureChains(pdt.get(), &m);
    pfd->dLambda = 1.0;
    testing::internal::CaptureStderr();
    Vary(0, 7);
    sErr = testing::internal::GetCapturedStderr();
    // Position 6 counts as wrong as a whole tag only: with N it adds (1 - 1) + (0 - 1) = -1, with V
    // (1 - 0) + (0 - 0) = 1.
    EXPECT_NE(std::string::npos, sErr.find("better lambda 1.15292150: improv 5\n"));
}

TEST_F(LambdaTest, OnlyLinksInsideTheRangeAreSearched) {
    Build({"V", "V", "V", "V", "V", "V"});
    LinkAt({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
    testing::internal::CaptureStderr();
    Vary(5, 6);  // no link there: every gain is 0
    EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStderr().find("better"));
    EXPECT_EQ(1.0, pfd->dLambda);
    testing::internal::CaptureStderr();
    Vary(1, 4);  // three positions: gain 3 keeps the weight
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("improv 3\n"));
    EXPECT_EQ(1.0, pfd->dLambda);
    pfd->dLambda = 0.0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, Vary(0, 6));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0.0, pfd->dLambda);
}

// Two categories: the varied feature f predicts the second (N or V), while a feature g of the first
// (A or B) leans to A, and the candidates are the whole tags AN and BV. The best whole tag depends
// on both tables, so f must outweigh g too: its weight is searched with the first category's table
// made once per position, and the outcome must be the one of the search that makes every table
// for every trial (as it runs while a probability trace is on).
struct LambdaTwoTest : ProbFixture {
    fdRecType* pfd = nullptr;
    std::vector<char> vfErrLine;
    std::vector<std::vector<const char*>> vvTags;

    void Build(int cPos) {
        Init(2);
        AddClass(0, "==AB", 16, {0, 0, 8, 8});
        acRecType* pacAB = AddClass(0, "AB", 16, {8, 8});
        AddClass(1, "==NV", 16, {0, 0, 12, 4});
        acRecType* pacNV = AddClass(1, "NV", 16, {12, 4});
        fdRecType* pfdG = AddFeature(pacAB, 0, 1.0, 8, {5, 3});
        pfd = AddFeature(pacNV, 1, 1.0, 4, {1, 3});
        for (int il = 0; il < cPos; il++) AddLine("BV", {"AB", "NV"}, "w");
        for (std::string& s : vLine) s = s.substr(0, s.find('>') + 1) + "AN/BV/";
        vvTags.assign(static_cast<size_t>(cPos), {I("AN"), I("BV")});
        for (int il = 0; il < cPos; il++) {
            vdl[il].cTags = 2;
            vdl[il].rgpszTags = vvTags[il].data();
        }
        Finish();
        vfErrLine.assign(vLine.size() + 1, 0);
        pdt->rgfErrLine = vfErrLine.data();
        for (int il = 0; il < cPos; il++) {
            Link(il, pfdG);
            Link(il, pfd);
            vfErrLine[il] = vvErr[1][il] = 1;
        }
        LinkFeatureChains(pdt.get(), &m);
    }
    // The search's outcome: the weight and its lines.
    std::pair<double, std::string> Vary(bool fTraced) {
        pfd->dLambda = 1.0;
        zt_run.fDebug2 = fTraced ? 1 : 0;
        testing::internal::CaptureStderr();
        EXPECT_GE(0, VaryLambdaVTC(pdt.get(), &m, 1, pfd, 0, 6));
        std::string sErr = testing::internal::GetCapturedStderr();
        zt_run.fDebug2 = 0;
        std::string sLines;
        for (size_t i = 0; (i = sErr.find("#####", i)) != std::string::npos; i = sErr.find('\n', i))
            sLines += sErr.substr(i, sErr.find('\n', i) - i) + "\n";
        size_t iChanged = sErr.find("~~~ lambda changed");
        if (iChanged != std::string::npos)
            sLines += sErr.substr(iChanged, sErr.find('\n', iChanged) - iChanged);
        return {pfd->dLambda, sLines};
    }
};

TEST_F(LambdaTwoTest, OtherCategoriesTablesMadeOnceGiveTheSameSearch) {
    Build(6);
    auto fast = Vary(false);
    auto traced = Vary(true);
    EXPECT_EQ(traced.first, fast.first);
    EXPECT_EQ(traced.second, fast.second);
    // The weight changed, and to more than f alone would need against its own prior: the first
    // category's table took part.
    EXPECT_NE(std::string::npos, fast.second.find("lambda changed"));
    EXPECT_GT(fast.first, kdFirstFlip);
}

TEST_F(LambdaTest, PositionWithoutCandidatesIsFatal) {
    Build({"V", "V"});
    LinkAt({0}, {0});
    vLine[0] = vLine[0].substr(0, vLine[0].find('>') + 1);
    vpszLine[0] = &vLine[0][0];
    vdl[0].cTags = 0;
    EXPECT_EXIT(Vary(0, 1), testing::ExitedWithCode(18032 % 256),
                "VaryLambdaVTC: Set of possible tags missing at data line 0");
}

}  // namespace
