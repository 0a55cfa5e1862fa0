// Training loop tests: the lambda grid and its tie rule, the feature area and chain operations, the
// suggestion cursor, firing chains and links, and a category pass on a corpus worked out by hand.
#include "ftag_train.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

#include "ftag_errrate.h"
#include "ftag_options.h"
#include "ftag_prob_fixture.h"

namespace {

// The weights of one lambda search, read from the feature lines that fDebug8 writes ("{%f},").
std::vector<double> TriedLambdas(const std::string& sErr) {
    std::vector<double> vd;
    std::regex re("\\{([0-9.]+)\\},");
    for (auto it = std::sregex_iterator(sErr.begin(), sErr.end(), re); it != std::sregex_iterator(); ++it)
        vd.push_back(std::stod((*it)[1]));
    return vd;
}

// One category (values D, P, N, V; class NV) and a corpus in which the form "to" before an NV word
// marks V four times and N twice, while "the" marks N ten times. The class prior is 3:1 for N, so
// without features the four V words are wrong. The candidate "form at -1 is to" turns all six of its
// positions into V when its weight is 2 or more (one is not enough against the prior): two errors
// instead of four.
struct TrainTest : ProbFixture {
    acRecType* pacGlobal = nullptr;
    acRecType* pacNV = nullptr;
    std::vector<fdRecType> vfdPool;
    std::vector<std::vector<long>> vvPoolCnt;
    std::vector<char> vfErrLine;
    std::vector<veRecType> vve;

    void SetUp() override {
        Init(1, 16, 16);
        m.iHeavySmoothing = 1;
        m.iMultiPass = 0;
        m.cThrMin = 2;
        m.dLambdaMax = 8 - 0.0001;
        m.dLambdaMin = 0.25;
        m.clFeatureAreaSize = 16;
        pacGlobal = AddClass(0, "==DNPV", 32, {0, 0, 10, 12, 6, 4});
        pacNV = AddClass(0, "NV", 16, {12, 4});
        m.rgteTagElem[0].rgclCntValue['N'] = 12;
        m.rgteTagElem[0].rgclCntValue['V'] = 4;
        const char* rgszTo[] = {"V", "N", "V", "V", "N", "V"};
        for (const char* psz : rgszTo) {
            AddLine("P", {"P"}, "to");
            AddLine(psz, {"NV"}, "w");
        }
        for (int i = 0; i < 10; i++) {
            AddLine("D", {"D"}, "the");
            AddLine("N", {"NV"}, "w");
        }
        Finish();
        vfErrLine.assign(vLine.size() + 1, 0);
        pdt->rgfErrLine = vfErrLine.data();
        // A table of an earlier test may have had the same addresses: its index must not be taken.
        ResetTrainIndex();
    }
    void TearDown() override {
        vpftAll.assign(vpftAll.size(), nullptr);
        ReleaseTrainLinks();
        ProbFixture::TearDown();
    }

    // A pool record of class NV with one term and its counts (N, V).
    void AddPoolRecord(int iPos, int iItem, const std::string& sValue, long clN, long clV) {
        fdRecType fd;
        InitFeatureRec(&fd);
        fd.pacOfFeature = pacNV;
        fd.pszACFeature = pacNV->pszAmbClass;
        fd.cValue = 2;
        fd.pszY = m.pszEmpty;
        fd.rgclCnt[1] = clN + clV;
        fd.cCtxTerm = 1;
        fd.rgctx[0] = ctxTermRecType{iPos, -1, I(""), iItem, I(sValue)};
        vfdPool.push_back(fd);
        vvPoolCnt.push_back({clN, clV});
    }
    // Finishes the pool and trains category 0 with several passes: the trace.
    std::string MultiPassTrace() {
        FinishPool();
        m.iMultiPass = 1;
        fdRecType fdSugg;
        InitFeatureRec(&fdSugg);
        testing::internal::CaptureStderr();
        int r = TrainCategory(pdt.get(), pdt.get(), &m, 0, 0, &fdSugg);
        std::string sErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(0, r);
        return sErr;
    }
    void FinishPool() {
        for (size_t i = 0; i < vfdPool.size(); i++)
            vfdPool[i].rgclCntTagElemGivenFeature[1] = vvPoolCnt[i].data();
        m.rgfdFeatureSugg = vfdPool.data();
        m.cFeatureSugg = static_cast<long>(vfdPool.size());
        pacNV->ilFeatureSuggFirst = 0;
        pacNV->ilFeatureSuggLast = m.cFeatureSugg - 1;
    }
    int RunPass(fdRecType* pfdSugg) { return TrainCategory(pdt.get(), pdt.get(), &m, 0, 1, pfdSugg); }
};

TEST(LambdaGrid, SequencesForLambdaMax8And10) {
    struct {
        double dLambdaMax;
        std::vector<double> vdExpected;
    } rgCase[] = {
        {8 - 0.0001, {1, 2, 4, 8, 0.5, 0.25, 0.125}},
        {10 - 0.0001, {1, 2, 4, 8, 16, 0.5, 0.25, 0.125}},
        {1 - 0.0001, {1, 0.5, 0.25, 0.125}},
    };
    for (const auto& c : rgCase) {
        std::vector<double> vd;
        double d = TR_LAMBDA_START;
        do {
            d = NextLambda(d, c.dLambdaMax);
            vd.push_back(d);
        } while (d > 0.125);
        EXPECT_EQ(c.vdExpected, vd) << c.dLambdaMax;
    }
}

TEST(LambdaGrid, GreaterImprovementWinsAndTiesGoToTheWeightNearerToOne) {
    struct {
        std::vector<std::pair<long, double>> vTrials;
        long clBest;
        double dBest;
    } rgCase[] = {
        {{{3, 1}, {3, 2}}, 3, 1},        {{{3, 2}, {3, 4}, {3, 0.5}}, 3, 0.5},
        {{{3, 0.5}, {3, 0.25}}, 3, 0.5}, {{{2, 1}, {3, 4}, {3, 8}}, 3, 4},
        {{{0, 1}, {-2, 2}}, 0, 1},
    };
    for (const auto& c : rgCase) {
        long clBest = 0;
        double dBest = 0.0;
        for (const auto& t : c.vTrials) KeepBestLambda(t.first, t.second, &clBest, &dBest);
        EXPECT_EQ(c.clBest, clBest);
        EXPECT_EQ(c.dBest, dBest);
    }
}

TEST_F(TrainTest, AddAndDelFeatureKeepTheChainAndTheirCodes) {
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    FinishPool();
    ASSERT_EQ(0, ::AddFeature(&vfdPool[0], &m, pacNV));
    ASSERT_EQ(0, ::AddFeature(&vfdPool[0], &m, pacNV));
    EXPECT_EQ(2, m.cFeature);
    EXPECT_EQ(2, pacNV->cFeatureAC);
    EXPECT_EQ(1, pacNV->ilFeatureFirst);
    EXPECT_EQ(0, m.rgfdFeatureArea[1].ilFeatureNext);
    EXPECT_EQ(-1, m.rgfdFeatureArea[0].ilFeatureNext);
    EXPECT_EQ(1, m.rgfdFeatureArea[1].ilFeature);
    // The feature owns a copy of the counts.
    long* rgcl = m.rgfdFeatureArea[1].rgclCntTagElemGivenFeature[1];
    EXPECT_NE(vvPoolCnt[0].data(), rgcl);
    EXPECT_EQ(4, rgcl[1]);
    EXPECT_EQ(nullptr, m.rgfdFeatureArea[1].rgclCntTagElemGivenFeature[0]);

    EXPECT_EQ(2, DelFeature(&m, pacGlobal));  // the last feature does not head this class's chain
    EXPECT_EQ(0, DelFeature(&m, pacNV));
    EXPECT_EQ(0, pacNV->ilFeatureFirst);
    EXPECT_EQ(1, pacNV->cFeatureAC);
    pacNV->cFeatureAC = 0;
    EXPECT_EQ(4, DelFeature(&m, pacNV));
    pacNV->cFeatureAC = 1;
    EXPECT_EQ(0, DelFeature(&m, pacNV));
    EXPECT_EQ(-1, pacNV->ilFeatureFirst);
    EXPECT_EQ(1, DelFeature(&m, pacNV));

    m.clFeatureAreaSize = 1;
    EXPECT_EQ(0, ::AddFeature(&vfdPool[0], &m, pacNV));
    EXPECT_EQ(1, ::AddFeature(&vfdPool[0], &m, pacNV));
}

TEST_F(TrainTest, SuggestFeatureWalksTheClassRun) {
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    AddPoolRecord(-1, FT_ITEM_FORM, "the", 10, 0);
    AddPoolRecord(1, FT_ITEM_FORM, "to", 0, 0);
    FinishPool();
    pacNV->ilFeatureSuggFirst = 1;
    fdRecType fd;
    ASSERT_EQ(0, SuggestFeature(&fd, pdt.get(), pdt.get(), &m, &m.rgteTagElem[0], pacNV, 1));
    EXPECT_EQ(10, fd.rgclCnt[1]);
    ASSERT_EQ(0, SuggestFeature(&fd, pdt.get(), pdt.get(), &m, &m.rgteTagElem[0], pacNV, 0));
    EXPECT_EQ(1, fd.rgctx[0].iPos);
    EXPECT_EQ(-1, SuggestFeature(&fd, pdt.get(), pdt.get(), &m, &m.rgteTagElem[0], pacNV, 0));
    EXPECT_EQ(-1, SuggestFeature(&fd, pdt.get(), pdt.get(), &m, &m.rgteTagElem[0], pacGlobal, 1));
    EXPECT_EQ(-1, SuggestFeature(&fd, pdt.get(), pdt.get(), &m, &m.rgteTagElem[0], pacGlobal, 0));
    // A run that names records beyond the pool in use offers nothing there.
    pacNV->ilFeatureSuggLast = 7;
    pacNV->ilFeatureSuggFirst = 3;
    EXPECT_EQ(-1, SuggestFeature(&fd, pdt.get(), pdt.get(), &m, &m.rgteTagElem[0], pacNV, 1));
}

TEST_F(TrainTest, FiringChainPotentialAndLinks) {
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    FinishPool();
    ChainClass(pacNV, {1, 3, 5, 7, 9, 11, 13, 15});
    for (long il : {1, 5, 7, 11}) vvErr[0][il] = 1;  // the V words
    vvErr[0][10] = 1;                                // "to" is not of the class: not counted
    ASSERT_EQ(0, ::AddFeature(&vfdPool[0], &m, pacNV));
    fdRecType* pfd = &m.rgfdFeatureArea[0];
    long clPotential = -5, ilFirst = -5;
    ASSERT_EQ(0, LinkFeature(&m, pdt.get(), pdt.get(), 0, pacNV, &clPotential, &ilFirst, pfd));
    EXPECT_EQ(4, clPotential);
    std::vector<long> vil;
    for (long il = ilFirst; il >= 0; il = vilNextFiring[il]) vil.push_back(il);
    EXPECT_EQ((std::vector<long>{1, 3, 5, 7, 9, 11}), vil);

    testing::internal::CaptureStderr();
    ASSERT_EQ(0, LinkTrainFeature(&m, pdt.get(), pdt.get(), ilFirst, pfd));
    EXPECT_EQ("Allocating (both) links from 1... 1,3,5,7,[[6]]\n", testing::internal::GetCapturedStderr());
    for (long il : vil) {
        ASSERT_NE(nullptr, vpftAll[il]);
        EXPECT_EQ(pfd, vpftAll[il]->pfd);
        EXPECT_EQ(il, vpftAll[il]->ilData);
    }
    EXPECT_EQ(nullptr, vpftAll[13]);

    // A global class walks every position; only those of two or more values fire.
    ASSERT_EQ(0, LinkFeature(&m, pdt.get(), pdt.get(), 0, pacGlobal, &clPotential, &ilFirst, pfd));
    EXPECT_EQ(4, clPotential);
    EXPECT_EQ(11, ilFirst);
}

TEST_F(TrainTest, LambdaSearchTriesTheGridAndPicksTheWeightNearestToOne) {
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    FinishPool();
    ChainClass(pacNV, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31});
    ASSERT_GE(0, ErrorRateAmbClass(pdt.get(), &m, pacNV, 0));
    ASSERT_EQ(4, pacNV->clErrorAC);
    pacNV->clErrorPrevAC = pacNV->clErrorAC;
    ASSERT_EQ(0, ::AddFeature(&vfdPool[0], &m, pacNV));
    fdRecType* pfd = &m.rgfdFeatureArea[0];
    long clPotential = 0, ilFirst = -1;
    ASSERT_EQ(0, LinkFeature(&m, pdt.get(), pdt.get(), 0, pacNV, &clPotential, &ilFirst, pfd));
    for (double dLambdaMax : {8.0, 10.0}) {
        m.dLambdaMax = dLambdaMax - 0.0001;
        long clBest = -1;
        double dBest = -1;
        zt_run.fDebug8 = 1;
        testing::internal::CaptureStderr();
        ASSERT_EQ(0, SearchLambda(pdt.get(), &m, pacNV, ilFirst, 0, pfd, &clBest, &dBest));
        std::string sErr = testing::internal::GetCapturedStderr();
        zt_run.fDebug8 = 0;
        std::vector<double> vdExpected = {1, 2, 4, 8, 0.5, 0.25};
        if (dLambdaMax == 10.0) vdExpected.insert(vdExpected.begin() + 4, 16);
        EXPECT_EQ(vdExpected, TriedLambdas(sErr));
        EXPECT_EQ(2, clBest);
        EXPECT_EQ(2.0, dBest);
    }
}

TEST_F(TrainTest, CategoryPassAcceptsTheFeatureWithTheGridsWeight) {
    AddPoolRecord(0, FT_ITEM_ANY, "", 12, 4);       // holds everywhere: the prior stays, no gain
    AddPoolRecord(-1, FT_ITEM_FORM, "the", 10, 0);  // fires only where the tag is already right
    AddPoolRecord(1, FT_ITEM_FORM, "to", 1, 0);     // holds less often than the threshold
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    FinishPool();
    fdRecType fdSugg;
    InitFeatureRec(&fdSugg);
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, RunPass(&fdSugg));
    std::string sErr = testing::internal::GetCapturedStderr();
    ASSERT_EQ(1, m.cFeature);
    const fdRecType* pfd = &m.rgfdFeatureArea[0];
    EXPECT_EQ(2.0, pfd->dLambda);
    EXPECT_STREQ("to", pfd->rgctx[0].pszItemValue);
    EXPECT_EQ(0, pacNV->ilFeatureFirst);
    EXPECT_EQ(1, pacNV->cFeatureAC);
    EXPECT_EQ(2, pacNV->clErrorPrevAC);
    EXPECT_EQ(2, m.cError);
    EXPECT_EQ(2, m.rgteTagElem[0].clError);
    EXPECT_EQ(32, m.rgteTagElem[0].clErrorPrev);
    EXPECT_NE(std::string::npos, sErr.find("err rate: NV: 4, thr 2\n"));
    EXPECT_NE(std::string::npos, sErr.find("___Max improvement 2, (bef 4), max lambda: 2.000000\n"));
    EXPECT_NE(std::string::npos, sErr.find("___improvement 2, new error rate: 2\n"));
    EXPECT_NE(std::string::npos, sErr.find("Freeing memory for pft links.\n"));
    // The training links of the accepted feature stay.
    EXPECT_NE(nullptr, vpftAll[1]);
}

TEST_F(TrainTest, MultiPassHalvesTheThresholdDownToTheMinimum) {
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    std::string sErr = MultiPassTrace();
    // 32 positions: 16, then half of it capped at the largest class error (4), where the gain of 2
    // is too small, then 2.
    EXPECT_NE(std::string::npos, sErr.find("err rate: NV: 4, thr 16\n"));
    EXPECT_NE(std::string::npos, sErr.find("err rate: NV: 4, thr 4\n"));
    EXPECT_NE(std::string::npos, sErr.find("err rate: NV: 4, thr 2\n"));
    EXPECT_EQ(1, m.cFeature);
}

// A record passed over at one threshold is tried again at the next: with its firing chain kept for
// the pass, or (no room in the store) made again, the pass links the same positions and keeps the
// same feature.
struct TrainStoreTest : TrainTest, testing::WithParamInterface<size_t> {
    void TearDown() override {
        SetFiringStoreLimit(CB_FIRING_KEEP);
        TrainTest::TearDown();
    }
};

TEST_P(TrainStoreTest, RecordTriedAgainFiresAtTheSamePositions) {
    SetFiringStoreLimit(GetParam());
    AddPoolRecord(0, FT_ITEM_ANY, "", 12, 4);
    AddPoolRecord(-1, FT_ITEM_FORM, "the", 10, 0);
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    std::string sErr = MultiPassTrace();
    // At threshold 4 the record of "to" gains 2 and is passed over; at 2 it is accepted.
    EXPECT_NE(std::string::npos, sErr.find("err rate: NV: 4, thr 4\n"));
    EXPECT_NE(std::string::npos, sErr.find("___Max improvement 2, (bef 4), max lambda: 2.000000\n"));
    EXPECT_NE(std::string::npos, sErr.find("Allocating (both) links from 1... 1,3,5,7,[[6]]\n"));
    ASSERT_EQ(1, m.cFeature);
    EXPECT_STREQ("to", m.rgfdFeatureArea[0].rgctx[0].pszItemValue);
    EXPECT_EQ(2.0, m.rgfdFeatureArea[0].dLambda);
    std::vector<long> vilLinked;
    for (long il = 0; il < pdt->clData; il++)
        if (vpftAll[il]) vilLinked.push_back(il);
    EXPECT_EQ((std::vector<long>{1, 3, 5, 7, 9, 11}), vilLinked);
    EXPECT_EQ(2, m.cError);
}

INSTANTIATE_TEST_SUITE_P(FiringStore, TrainStoreTest, testing::Values(CB_FIRING_KEEP, size_t(0)));

// Position codes give back the positions in their order, rising, falling or mixed, near and far;
// a run of neighbouring positions takes one byte each.
TEST(PositionCodes, RoundTrip) {
    const std::vector<std::vector<long>> vvil = {
        {},
        {0},
        {5, 6, 7, 8},
        {1000000, 999999, 12, 11, 0},
        {3, 200, 64, 65, 63, 8192, 8191, 16384},
        {2147483647L, 0, 2147483647L},
    };
    for (const std::vector<long>& vil : vvil) {
        std::vector<unsigned char> vb;
        AppendPositionCodes(vil, &vb);
        std::vector<long> vilBack;
        DecodePositionCodes(vb.data(), vb.size(), &vilBack);
        EXPECT_EQ(vil, vilBack);
    }
    std::vector<long> vil;
    for (long il = 100; il < 1100; il++) vil.push_back(il);
    std::vector<unsigned char> vb;
    AppendPositionCodes(vil, &vb);
    EXPECT_EQ(size_t(1001), vb.size());  // 100 takes two bytes, every step of 1 one
}

TEST_F(TrainTest, ThresholdAboveTheTrainingSizeSkipsThePass) {
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    FinishPool();
    m.cThrMin = 33;
    fdRecType fdSugg;
    InitFeatureRec(&fdSugg);
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, RunPass(&fdSugg));
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, sErr.find("err rate:"));
    EXPECT_NE(std::string::npos, sErr.find("*** training data error:"));
    EXPECT_EQ(0, m.cFeature);
}

TEST_F(TrainTest, FullFeatureAreaEndsWith7901) {
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    FinishPool();
    m.clFeatureAreaSize = 0;
    fdRecType fdSugg;
    InitFeatureRec(&fdSugg);
    testing::internal::CaptureStderr();
    EXPECT_EQ(7901, RunPass(&fdSugg));
    testing::internal::GetCapturedStderr();
}

// The lambda search's prepared scoring and the shared results of the linked-features mode give the
// plain calls' values at every position: with the link lists numbered afresh and attached, for a
// candidate of the class and one of the global class, before and after links are added in front.
TEST_F(TrainTest, PreparedAndSharedResultsAreThoseOfThePlainCalls) {
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    AddPoolRecord(-1, FT_ITEM_FORM, "the", 10, 0);
    AddPoolRecord(-2, FT_ITEM_FORM, "w", 1, 5);
    FinishPool();
    std::vector<long> vilNV;
    for (long il = 1; il < 32; il += 2) vilNV.push_back(il);
    ChainClass(pacNV, vilNV);
    testing::internal::CaptureStderr();
    // Accepts pool record i for the class with a weight: added and linked at its firing positions.
    auto fAccept = [&](size_t i, double dLambda) {
        ASSERT_EQ(0, ::AddFeature(&vfdPool[i], &m, pacNV));
        fdRecType* pfd = &m.rgfdFeatureArea[m.cFeature - 1];
        pfd->dLambda = dLambda;
        long clPotential = 0, ilFirst = -1;
        ASSERT_EQ(0, LinkFeature(&m, pdt.get(), pdt.get(), 0, pacNV, &clPotential, &ilFirst, pfd));
        ASSERT_EQ(0, LinkTrainFeature(&m, pdt.get(), pdt.get(), ilFirst, pfd));
    };
    // Compares the two ways at every position for the model as it is.
    auto fCompare = [&](const char* pszWhen) {
        ForgetLinkedResults();
        for (long il = 0; il < pdt->clData; il++) {
            int iPlain = -1, iShared = -1;
            int rPlain = FindBestTag(FT_PROB_LINKED, nullptr, &iPlain, &m, 0, pdt.get(), il);
            EXPECT_EQ(rPlain, FindBestTagLinked(&m, 0, pdt.get(), il, &iShared)) << pszWhen << il;
            EXPECT_EQ(iPlain, iShared) << pszWhen << " position " << il;
        }
        for (acRecType* pac : {pacNV, pacGlobal}) {
            ASSERT_EQ(0, ::AddFeature(&vfdPool[0], &m, pac));
            fdRecType* pfd = &m.rgfdFeatureArea[m.cFeature - 1];
            long clPotential = 0, ilFirst = -1;
            ASSERT_EQ(0, LinkFeature(&m, pdt.get(), pdt.get(), 0, pac, &clPotential, &ilFirst, pfd));
            candScoringRecType cs;
            PrepareCandidateScoring(&m, pac, 0, pdt.get(), ilFirst, &cs);
            EXPECT_EQ(1, cs.fReady) << pszWhen;
            EXPECT_EQ(6u, cs.vil.size()) << pszWhen;
            for (double dLambda : {0.001, 0.5, 1.0, 2.0, 8.0, 3000.0}) {
                pfd->dLambda = dLambda;
                StartCandidateTrial(&m, pdt.get(), &cs);
                for (size_t k = 0; k < cs.vil.size(); k++) {
                    int iPlain = -1, iPrepared = -1;
                    int rPlain = FindBestTag(FT_PROB_CANDIDATE, pac, &iPlain, &m, 0, pdt.get(), cs.vil[k]);
                    EXPECT_EQ(rPlain, CandidateBestTag(&m, pdt.get(), &cs, k, &iPrepared));
                    EXPECT_EQ(iPlain, iPrepared) << pszWhen << " weight " << dLambda << " at " << cs.vil[k];
                }
                pac->clErrorPrevAC = 7;
                ASSERT_EQ(0, ErrorRateAmbClassFeature(pdt.get(), &m, pac, ilFirst, 0));
                long clPlain = pac->clErrorAC;
                ASSERT_EQ(0, ErrorRateAmbClassFeaturePrepared(pdt.get(), &m, pac, &cs, 0));
                EXPECT_EQ(clPlain, pac->clErrorAC) << pszWhen << " weight " << dLambda;
            }
            ASSERT_EQ(0, DelFeature(&m, pac));
        }
    };
    fCompare("no features ");
    fAccept(2, 2.0);
    fCompare("afresh ");
    AttachLinkLists(&m, pdt.get());
    fCompare("attached ");
    fAccept(1, 1.5);
    fCompare("attached, links added ");
    DetachLinkLists();
    fCompare("detached ");
    testing::internal::GetCapturedStderr();
}

// The index offers the positions a term allows, or nothing when that would be more than the
// caller's limit (it then walks the class instead).
TEST_F(TrainTest, IndexOffersPositionsUpToTheLimit) {
    AddPoolRecord(-1, FT_ITEM_FORM, "to", 2, 4);
    AddPoolRecord(FT_POS_SEARCH_LEFT, FT_ITEM_FORM, "to", 2, 4);
    FinishPool();
    std::vector<long> vil;
    EXPECT_EQ(1, FeatureTrainCandidates(&m, &vfdPool[0], pdt.get(), &vil));
    EXPECT_EQ((std::vector<long>{1, 3, 5, 7, 9, 11}), vil);
    EXPECT_EQ(1, FeatureTrainCandidates(&m, &vfdPool[0], pdt.get(), &vil, 6));
    EXPECT_EQ(6u, vil.size());
    EXPECT_EQ(0, FeatureTrainCandidates(&m, &vfdPool[0], pdt.get(), &vil, 5));
    // A search term: the four words after each "to", once each, ascending; it counts four per word.
    EXPECT_EQ(1, FeatureTrainCandidates(&m, &vfdPool[1], pdt.get(), &vil, 24));
    std::vector<long> vilExpected;
    for (long il = 1; il <= 14; il++) vilExpected.push_back(il);
    EXPECT_EQ(vilExpected, vil);
    EXPECT_EQ(0, FeatureTrainCandidates(&m, &vfdPool[1], pdt.get(), &vil, 23));
}

// Within one class the class's own index offers the class positions where the feature's most
// selective term holds (a search term by the word its search finds): every class position where
// the feature holds, no position outside the chain; a feature of terms it cannot key gets nothing.
TEST_F(TrainTest, ClassIndexOffersTheChainPositionsEveryIndexedTermLists) {
    // The chain of class NV: positions 31, 29, ..., 1 (all "w"); a second chain of its upper half.
    std::vector<long> vilNext(static_cast<size_t>(pdt->clData), -1);
    for (long il = 3; il < pdt->clData; il += 2) vilNext[static_cast<size_t>(il)] = il - 2;
    std::vector<long> vilNextUpper(vilNext);
    vilNextUpper[13] = -1;
    auto fTerm = [&](int iPos, int iItem, const char* pszValue) {
        return ctxTermRecType{iPos, -1, I(""), iItem, I(pszValue)};
    };
    struct caseRecType {
        const char* pszWhat;
        std::vector<ctxTermRecType> vctx;
        int fExpected;
        size_t clExpected;  // positions offered
    };
    const std::vector<caseRecType> vcase = {
        {"form left", {fTerm(-1, FT_ITEM_FORM, "to")}, 1, 6},
        {"form left, other", {fTerm(-1, FT_ITEM_FORM, "the")}, 1, 10},
        {"form nowhere", {fTerm(-1, FT_ITEM_FORM, "zzz")}, 1, 0},
        {"value left", {fTerm(-1, FT_ITEM_VALUE, "D")}, 1, 10},
        {"own value", {fTerm(0, FT_ITEM_VALUE, "V")}, 1, 4},
        {"class", {fTerm(0, FT_ITEM_AC, "NV")}, 1, 16},
        {"class member", {fTerm(0, FT_ITEM_ACMEMBER, "V")}, 1, 16},
        {"whole tag left", {fTerm(-1, FT_ITEM_TAG, "P")}, 1, 6},
        {"tag nowhere", {fTerm(-1, FT_ITEM_TAG, "Q")}, 1, 0},
        {"right", {fTerm(1, FT_ITEM_FORM, "the")}, 1, 10},
        {"two terms, smaller second", {fTerm(0, FT_ITEM_AC, "NV"), fTerm(0, FT_ITEM_VALUE, "V")}, 1, 4},
        // The nearest "to" within four words to the left: positions 1 to 13.
        {"search",
         {ctxTermRecType{FT_POS_SEARCH_LEFT, FT_ITEM_FORM, I("to"), FT_ITEM_FORM, I("to")}},
         1,
         7},
        {"search, other condition",
         {ctxTermRecType{FT_POS_SEARCH_LEFT, FT_ITEM_FORM, I("the"), FT_ITEM_VALUE, I("D")}},
         1,
         10},
        {"search right",
         {ctxTermRecType{FT_POS_SEARCH_RIGHT, FT_ITEM_VALUE, I("P"), FT_ITEM_FORM, I("to")}},
         1,
         5},
        // The meet of both lists: of the seven positions the search offers, one follows "the".
        {"search and plain",
         {fTerm(-1, FT_ITEM_FORM, "the"),
          ctxTermRecType{FT_POS_SEARCH_LEFT, FT_ITEM_FORM, I("to"), FT_ITEM_FORM, I("to")}},
         1,
         1},
        {"lemma only", {fTerm(0, FT_ITEM_LEMMA, "w")}, 0, 0},
    };
    for (const long* rgilNext : {vilNext.data(), vilNextUpper.data()}) {
        std::vector<long> vilChain;
        for (long il = 31; il >= 0; il = rgilNext[il]) vilChain.push_back(il);
        for (const caseRecType& c : vcase) {
            fdRecType fd;
            InitFeatureRec(&fd);
            fd.pacOfFeature = pacNV;
            fd.cCtxTerm = static_cast<int>(c.vctx.size());
            for (size_t i = 0; i < c.vctx.size(); i++) fd.rgctx[i] = c.vctx[i];
            std::vector<long> vil{99};
            ASSERT_EQ(c.fExpected,
                      FeatureTrainCandidatesInClass(&m, &fd, pdt.get(), pacNV, 31, rgilNext, &vil))
                << c.pszWhat;
            if (!c.fExpected) {
                EXPECT_TRUE(vil.empty()) << c.pszWhat;
                continue;
            }
            EXPECT_TRUE(std::is_sorted(vil.begin(), vil.end())) << c.pszWhat;
            for (long il : vil)
                EXPECT_NE(vilChain.end(), std::find(vilChain.begin(), vilChain.end(), il))
                    << c.pszWhat << il;
            for (long il : vilChain) {
                if (FeatureTrain(&m, &fd, pdt.get(), il)) {
                    EXPECT_NE(vil.end(), std::find(vil.begin(), vil.end(), il))
                        << c.pszWhat << " at " << il;
                }
            }
            if (rgilNext == vilNext.data()) {
                EXPECT_EQ(c.clExpected, vil.size()) << c.pszWhat;
            }
        }
    }
    ForgetClassIndex();
}

// A search stops at a position without a word: the class index offers a search term exactly the
// class positions where it holds, whether the search condition is one the table index keys (the
// words meeting it are taken from the table's list) or not (each position is searched).
TEST_F(TrainTest, ClassIndexSearchTermsStopWhereAWordIsMissing) {
    std::vector<long> vilNext(static_cast<size_t>(pdt->clData), -1);
    for (long il = 3; il < pdt->clData; il += 2) vilNext[static_cast<size_t>(il)] = il - 2;
    const std::vector<ctxTermRecType> vctx = {
        {FT_POS_SEARCH_LEFT, FT_ITEM_VALUE, I("V"), FT_ITEM_FORM, I("w")},
        {FT_POS_SEARCH_LEFT, FT_ITEM_FORM, I("to"), FT_ITEM_FORM, I("to")},
        {FT_POS_SEARCH_RIGHT, FT_ITEM_VALUE, I("V"), FT_ITEM_FORM, I("w")},
        {FT_POS_SEARCH_RIGHT, FT_ITEM_FORM, I("the"), FT_ITEM_VALUE, I("D")},
        {FT_POS_SEARCH_LEFT, FT_ITEM_LEMMA, I("lem"), FT_ITEM_FORM, I("w")},  // not keyed
        {FT_POS_SEARCH_RIGHT, FT_ITEM_LEMMA, I("lem"), FT_ITEM_FORM, I("to")},
    };
    for (long ilGap : {-1L, 6L, 12L}) {
        // Position ilGap ("to" at 6, "the" at 12) loses its word.
        if (ilGap >= 0) pdt->rgpszDataLine[ilGap] = nullptr;
        ResetTrainIndex();
        for (const ctxTermRecType& ctx : vctx) {
            fdRecType fd;
            InitFeatureRec(&fd);
            fd.pacOfFeature = pacNV;
            fd.cCtxTerm = 1;
            fd.rgctx[0] = ctx;
            std::vector<long> vil, vilHolds;
            for (long il = 1; il <= 31; il += 2)
                if (FeatureTrain(&m, &fd, pdt.get(), il)) vilHolds.push_back(il);
            FeatureTrainCandidatesInClass(&m, &fd, pdt.get(), pacNV, 31, vilNext.data(), &vil);
            EXPECT_EQ(vilHolds, vil) << "gap " << ilGap << ", condition " << ctx.pszCondValue;
        }
        if (ilGap >= 0) pdt->rgpszDataLine[ilGap] = &vLine[static_cast<size_t>(ilGap)][0];
    }
    ForgetClassIndex();
}

// A class of 3,000 positions: its lists run long (skip records) and far apart (differences of more
// than one byte). For every term and pair of terms the index offers exactly the class positions
// where the feature holds, since each term's item is one the index keys.
struct LargeClassTest : ProbFixture {
    acRecType* pacNV = nullptr;
    void SetUp() override {
        Init(1, 16, 16);
        AddClass(0, "==DNV", 3300, {0, 0, 300, 1500, 1500});
        pacNV = AddClass(0, "NV", 3000, {1500, 1500});
        // Every 11th word is "the" (class D), between them words of class NV: "w" at most, "x" at
        // every 7th position, "y" at every 301st, "z" at three positions far apart.
        for (long il = 0; il < 3300; il++) {
            if (il % 11 == 0) {
                AddLine("D", {"D"}, "the");
                continue;
            }
            const char* pszForm = il % 301 == 0 ? "y" : il % 7 == 0 ? "x" : "w";
            if (il == 13 || il == 1700 || il == 3298) pszForm = "z";
            AddLine(il % 3 ? "N" : "V", {"NV"}, pszForm);
        }
        Finish();
        ResetTrainIndex();
    }
    void TearDown() override {
        ForgetClassIndex();
        ProbFixture::TearDown();
    }
};

TEST_F(LargeClassTest, IndexOffersExactlyTheHoldingPositions) {
    std::vector<long> vilNext(static_cast<size_t>(pdt->clData), -1);
    long ilHead = -1;
    std::vector<long> vilClass;
    for (long il = 0; il < pdt->clData; il++)
        if (il % 11 != 0) {
            vilNext[static_cast<size_t>(il)] = ilHead;
            ilHead = il;
            vilClass.push_back(il);
        }
    std::vector<ctxTermRecType> vctx;
    for (const char* pszForm : {"w", "x", "y", "z", "the", "none"})
        for (int iPos : {-1, 0, 2})
            vctx.push_back(ctxTermRecType{static_cast<short>(iPos), -1, I(""), FT_ITEM_FORM, I(pszForm)});
    vctx.push_back(ctxTermRecType{0, -1, I(""), FT_ITEM_VALUE, I("V")});
    vctx.push_back(ctxTermRecType{FT_POS_SEARCH_LEFT, FT_ITEM_FORM, I("the"), FT_ITEM_VALUE, I("N")});
    vctx.push_back(ctxTermRecType{FT_POS_SEARCH_RIGHT, FT_ITEM_FORM, I("y"), FT_ITEM_FORM, I("y")});
    size_t cOffered = 0;
    for (size_t i = 0; i < vctx.size(); i++)
        for (size_t j = i; j < vctx.size(); j++) {
            fdRecType fd;
            InitFeatureRec(&fd);
            fd.pacOfFeature = pacNV;
            fd.rgctx[fd.cCtxTerm++] = vctx[i];
            if (j != i) fd.rgctx[fd.cCtxTerm++] = vctx[j];
            std::vector<long> vil, vilHolds;
            for (long il : vilClass)
                if (FeatureTrain(&m, &fd, pdt.get(), il)) vilHolds.push_back(il);
            ASSERT_EQ(
                1, FeatureTrainCandidatesInClass(&m, &fd, pdt.get(), pacNV, ilHead, vilNext.data(), &vil));
            EXPECT_EQ(vilHolds, vil) << "terms " << i << ", " << j;
            cOffered += vil.size();
        }
    EXPECT_GT(cOffered, size_t(10000));  // the long lists were read
}

TEST(TrainParams, IterationSettingsAreInstalledAndThePoolThresholdRaised) {
    modelRecType m = TestModel();
    iterParamRecType ip{};
    ip.ipcThrMin = 5;
    ip.ipcPoolThr = 3;
    ip.ipdLambdaMax = 9.9999;
    ip.ipilMaxFSG = 77;
    ip.ipiSortSugg = 2;
    ip.ipdSuggEntropyThr = 0.5;
    snprintf(ip.ipszFeatureTemplates, sizeof(ip.ipszFeatureTemplates), "=base=");
    InstallIterationParams(&m, &ip);
    EXPECT_EQ(5, m.cThrMin);
    EXPECT_EQ(5, m.cPoolThr);
    EXPECT_EQ(9.9999, m.dLambdaMax);
    EXPECT_EQ(77, m.clFeaturesGenerateMax);
    EXPECT_EQ(2, m.iSortSuggestions);
    EXPECT_EQ(0.5, m.dCutSuggestions);
    EXPECT_STREQ("=base=", m.ftTemplates);
    ip.ipcPoolThr = 6;
    InstallIterationParams(&m, &ip);
    EXPECT_EQ(6, m.cPoolThr);
}

}  // namespace

namespace {

// The workers' start order: the cost of a category is its class errors times the mean count of the
// class's pool records, looked up by the class text (the data lines' strings are not the classes' own).
struct StartOrderTest : ProbFixture {};

TEST_F(StartOrderTest, CostliestCategoryFirstTiesInCategoryOrder) {
    Init(4);
    const char* rgszClass[] = {"AB", "NV", "XY", "PQ"};
    // Per category the counts of its class's pool records: means 30, 5, 100 and none.
    const std::vector<std::vector<long>> vvcl = {{10, 50}, {5, 5, 5, 5, 5}, {100}, {}};
    std::vector<fdRecType> vfdPool;
    for (int te = 0; te < 4; te++) {
        acRecType* pac = AddClass(te, rgszClass[te], 16);
        pac->ilFeatureSuggFirst = vvcl[te].empty() ? -1 : static_cast<long>(vfdPool.size());
        for (long cl : vvcl[te]) {
            vfdPool.emplace_back();
            vfdPool.back().rgclCnt[1] = cl;
        }
        pac->ilFeatureSuggLast = vvcl[te].empty() ? -1 : static_cast<long>(vfdPool.size()) - 1;
    }
    m.rgfdFeatureSugg = vfdPool.data();
    m.cFeatureSugg = static_cast<long>(vfdPool.size());
    for (int il = 0; il < 4; il++) AddLine("ANXP", {"AB", "NV", "XY", "PQ"}, "w");
    Finish();
    // Copies of the class strings, as the data loader interns them apart from the classes.
    std::vector<std::vector<std::string>> vvs(4, std::vector<std::string>(rgszClass, rgszClass + 4));
    for (int il = 0; il < 4; il++)
        for (int te = 0; te < 4; te++) vvAC[il][te] = vvs[il][te].c_str();
    // Errors: category 0 at one position (cost 30), 1 at four (20, though it has more records), 2 at
    // none (0), 3 at all four (no records: 0).
    vvErr[0][0] = 1;
    for (int il = 0; il < 4; il++) vvErr[1][il] = vvErr[3][il] = 1;
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), CategoryStartOrder(pdt.get(), &m));
    vvErr[0][0] = 0;
    EXPECT_EQ((std::vector<int>{1, 0, 2, 3}), CategoryStartOrder(pdt.get(), &m));
    vvErr[2][3] = 1;  // one error in the class of the largest mean
    EXPECT_EQ((std::vector<int>{2, 1, 0, 3}), CategoryStartOrder(pdt.get(), &m));
    for (int il = 0; il < 4; il++) vvErr[1][il] = vvErr[2][il] = vvErr[3][il] = 0;
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), CategoryStartOrder(pdt.get(), &m));
    m.rgfdFeatureSugg = nullptr;
    m.cFeatureSugg = 0;
}

}  // namespace
