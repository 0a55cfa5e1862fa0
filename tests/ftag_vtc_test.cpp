// Beam tagging: the beam edge cases (greedy beam of 1, ties, unambiguous words), error counts, the
// data-line and markup output, and the file tagging pass over windows.
#include "ftag_vtc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ftag_data.h"
#include "ftag_event.h"
#include "ftag_model.h"
#include "ftag_prob.h"
#include "ftag_run_fixture.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"

namespace {

void WriteFile(const std::string& sName, const std::string& s) {
    std::ofstream f(sName, std::ios::binary);
    f << s;
}

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> v;
    std::stringstream ss(s);
    for (std::string sLine; std::getline(ss, sLine);) v.push_back(sLine);
    return v;
}

// A model of one or two categories without feature files: category 0 has the global class "==ABCD"
// and value counts that make A a little more probable than B when nothing else is known; the test
// adds left-context features to the global class when it needs them. The data file and the parameter
// file live in a directory of their own per test.
struct VtcTest : testing::Test {
    modelRecType m = TestModel();
    dataRecType dt{};
    std::string sDir, sArgs, sData;

    // After a tagging pass: at every position, the ratio of each beam entry's probability to the
    // first entry's is that of the path probabilities computed from its own predecessor's tables
    // (each category's table made afresh for that predecessor; a category of one value has none).
    void ExpectSharesOfOwnTables() {
        ResetTagHoldMemo();
        for (long il = 1; il < dt.clData; il++) {
            const veRecType* pve = &dt.rgve[il];
            std::vector<double> vdRaw;
            for (int k = 0; k < pve->cEntry; k++) {
                const veItemRecType& e = pve->rgvei[k];
                dt.iBeamPrev = e.iBack;
                double d = dt.rgve[il - 1].rgvei[e.iBack].dProb;
                for (int te = 0; te < m.cTagElem; te++) {
                    double rgd[FT_PROB_TABLE];
                    int iBest = 0;
                    int r = GetTagProbs(FT_PROB_TAG, nullptr, rgd, &iBest, &m, te, &dt, il);
                    if (r == FT_PROB_ONE_VALUE) continue;                // no factor
                    ASSERT_TRUE(r == 0 || r == FT_PROB_NONE_HELD) << r;  // a table in both cases
                    d *= rgd[static_cast<unsigned char>(e.pszTag[te])];
                }
                vdRaw.push_back(d);
            }
            for (int k = 1; k < pve->cEntry; k++)
                EXPECT_NEAR(vdRaw[k] / vdRaw[0], pve->rgvei[k].dProb / pve->rgvei[0].dProb, 1e-12)
                    << "position " << il << ", entry " << k;
        }
    }

    void SetUp() override {
        const testing::TestInfo* pti = testing::UnitTest::GetInstance()->current_test_info();
        sDir = testing::TempDir() + "ftag_vtc_" + pti->name() + "_" + std::to_string(getpid());
        std::string sCmd = "mkdir -p '" + sDir + "'";
        ASSERT_EQ(0, system(sCmd.c_str()));
        sArgs = sDir + "/vtc.par";
        sData = sDir + "/data.txt";
        szTaggerID[0] = 0;
        zt_run.fDebug10 = zt_run.fDebugFull = 0;
        zb_StrCopy(zt_run.szPN, sizeof(zt_run.szPN), "ftag");
    }
    void TearDown() override { FreeModel(&m); }

    // cTagElem categories; category i is active when szActive[i] is '+'.
    void MakeModel(int cTagElem, int cBeam, const char* pszActive = "++") {
        m.cTagElem = cTagElem;
        m.cBeam = cBeam;
        m.dRawExpWeight = 0.5;
        m.fProgMode = FTAG_MODE_TAG;
        m.pdtTest = &dt;
        strcpy(m.szACIgnore, "=");
        m.phStrArea = zb_HashNew(50000, 500000, 4000);
        ASSERT_NE(nullptr, m.phStrArea);
        ASSERT_LE(zb_HashMemberPtr(m.phStrArea, "", &m.pszEmpty), 0);
        ASSERT_EQ(0, AllocTagElems(&m));
        ASSERT_EQ(0, AllocAmbClassArea(&m, 4));
        ASSERT_EQ(0, AllocFeatureArea(&m, 4));
        for (int i = 0; i < cTagElem; i++) m.rgteTagElem[i].fActive = pszActive[i] == '+';
        // Global class of category 0; the words' own classes have no records, so the prior comes
        // from the value counts: q(A) = 0.55, q(B) = 0.45, q(C) = q(D) = 0.5.
        acRecType* pac = &m.rgacAmbClassArea[0];
        ASSERT_LE(zb_HashMemberPtr(m.phStrArea, "==ABCD", &pac->pszAmbClass), 0);
        pac->fGlobalAC = 1;
        m.rgteTagElem[0].iAmbClassFirst = 0;
        m.rgteTagElem[0].cAmbClass = 1;
        m.cAmbClass = 1;
        long* rgcl = m.rgteTagElem[0].rgclCntValue;
        rgcl['A'] = 11, rgcl['B'] = 9, rgcl['C'] = 10, rgcl['D'] = 10;
    }

    // A global class of category te (after category 0's) with the counts of its values.
    void AddGlobalClass(int te, const char* pszClass, const std::vector<std::pair<char, long>>& vcl) {
        acRecType* pac = &m.rgacAmbClassArea[m.cAmbClass];
        ASSERT_LE(zb_HashMemberPtr(m.phStrArea, pszClass, &pac->pszAmbClass), 0);
        pac->fGlobalAC = 1;
        m.rgteTagElem[te].iAmbClassFirst = m.cAmbClass++;
        m.rgteTagElem[te].cAmbClass = 1;
        for (const auto& cl : vcl)
            m.rgteTagElem[te].rgclCntValue[static_cast<unsigned char>(cl.first)] = cl.second;
    }

    // A feature of the global class of category te: the word at iPos has value chPrev in category
    // iCat; vcl gives the counts where it holds, by position in the class string.
    void AddFeature(int te, int iCat, char chPrev, const std::vector<long>& vcl, int iPos = -1) {
        acRecType* pac = &m.rgacAmbClassArea[m.rgteTagElem[te].iAmbClassFirst];
        fdRecType* pfd = &m.rgfdFeatureArea[m.cFeature];
        pfd->ilFeature = m.cFeature;
        pfd->iTagElem = te;
        pfd->pacOfFeature = pac;
        pfd->cCtxTerm = 1;
        char sz[2] = {chPrev, 0};
        const char* pszValue = nullptr;
        ASSERT_LE(zb_HashMemberPtr(m.phStrArea, sz, &pszValue), 0);
        pfd->rgctx[0] = ctxTermRecType{iPos, -1, m.pszEmpty, FT_ITEM_VALUE + iCat, pszValue};
        pfd->pszY = m.pszEmpty;
        pfd->dLambda = 1.0;
        pfd->pszACFeature = pac->pszAmbClass;
        pfd->cValue = static_cast<int>(vcl.size());
        pfd->rgclCnt[1] = 0;
        pfd->rgclCntTagElemGivenFeature[1] =
            static_cast<long*>(zb_LongAlloc(static_cast<long>(vcl.size() * sizeof(long))));
        for (size_t i = 0; i < vcl.size(); i++) {
            pfd->rgclCntTagElemGivenFeature[1][i] = vcl[i];
            pfd->rgclCnt[1] += vcl[i];
        }
        pfd->ilFeatureNext = pac->ilFeatureFirst;
        pac->ilFeatureFirst = m.cFeature++;
    }

    // A feature of category 0: the word at iPos has value chPrev; the counts of C and D where it
    // holds are cC and cD.
    void AddPrevFeature(char chPrev, long cC, long cD, int iPos = -1) {
        AddFeature(0, 0, chPrev, {0, 0, 0, 0, cC, cD}, iPos);
    }

    void WriteArgs(const std::string& sInData, long cLines) {
        std::string s = "InData = " + sInData + "\nSentTag = S\nSentForm = #\nSentLemma = #\n";
        if (m.cTagElem == 2) s = "InData = " + sInData + "\nSentTag = SS\nSentForm = #\nSentLemma = #\n";
        s += "TagTable = ''\nTrainStart = 0\nTrainLines = 0\nHeldoutStart = 0\nHeldoutLines = 0\n";
        s += "TestStart = 0\nTestLines = " + std::to_string(cLines) + "\n";
        WriteFile(sArgs, s);
        ASSERT_EQ(0, zb_ArgOpen(sArgs.c_str()));
    }

    // Stores data lines straight into the test table (plain input).
    void LoadLines(const std::vector<std::string>& vLines) {
        WriteArgs(sData, static_cast<long>(vLines.size()));
        zb_StrCopy(dt.szSegName, sizeof(dt.szSegName), "Test");
        ASSERT_EQ(0, GetSegment(sArgs.c_str(), &m, &dt));
        for (size_t i = 0; i < vLines.size(); i++)
            ASSERT_EQ(0, InsertLine(&m, &dt, vLines[i].c_str(), static_cast<long>(i), "", nullptr, 1))
                << vLines[i];
        dt.iInputFormat = 1;
    }

    // Tags the whole table; returns the output.
    std::string Tag(int iOutLevel, int* pr = nullptr) {
        testing::internal::CaptureStdout();
        int r = ErrorRateDataVTC(&dt, &m, iOutLevel, 0, 0, dt.clData, 0, dt.clData - 1);
        std::string s = testing::internal::GetCapturedStdout();
        if (pr)
            *pr = r;
        else
            EXPECT_EQ(0, r);
        return s;
    }

    std::string TagFile(const std::string& sText, int* pr = nullptr) {
        WriteFile(sData, sText);
        WriteArgs(sData, 1);
        testing::internal::CaptureStdout();
        int r = TagDataVTC(sArgs.c_str(), &m, 0, "");
        std::string s = testing::internal::GetCapturedStdout();
        if (pr)
            *pr = r;
        else
            EXPECT_EQ(0, r);
        return s;
    }
};

// Two words: the first prefers A on its own, but only B makes the second word sure of itself.
// A beam of one keeps the locally best A; a wider beam finds B D, the better whole path.
TEST_F(VtcTest, BeamOfOneIsGreedyWiderBeamFindsBestPath) {
    struct {
        int cBeam;
        const char* pszTags;
    } rgCase[] = {{1, "AC"}, {2, "BD"}, {5, "BD"}};
    for (const auto& c : rgCase) {
        FreeModel(&m);
        m = modelRecType{};
        UseTestRun(&m);
        MakeModel(1, c.cBeam);
        AddPrevFeature('B', 1, 99);
        AddPrevFeature('A', 55, 45);
        LoadLines({"A|AB/|x|x|>A/B/", "C|CD/|y|y|>C/D/"});
        Tag(0);
        std::string sTags = std::string(dt.rgpszTagOut[0]) + dt.rgpszTagOut[1];
        EXPECT_EQ(c.pszTags, sTags) << "beam " << c.cBeam;
        EXPECT_EQ(std::min(c.cBeam, 2), dt.rgve[0].cEntry);
        // Greedy: every position keeps one path, extending the single path before it.
        if (c.cBeam == 1) {
            EXPECT_EQ(0, dt.rgve[1].rgvei[0].iBack);
        }
        double dSum = 0;
        for (int k = 0; k < dt.rgve[1].cEntry; k++) dSum += dt.rgve[1].rgvei[k].dProb;
        EXPECT_NEAR(1.0, dSum, 1e-12);
    }
}

// Paths that carry the same tag at the previous word but differ before it: a feature that looks two
// words back sees each path's own tag there.
TEST_F(VtcTest, FeatureLookingTwoBackSeesEachPath) {
    for (int iPos : {-2, -1}) {
        FreeModel(&m);
        m = modelRecType{};
        UseTestRun(&m);
        MakeModel(1, 2);
        AddPrevFeature('B', 1, 99, iPos);
        LoadLines({"A|AB/|x|x|>A/B/", "C|C/|y|y|>C/", "C|CD/|z|z|>C/D/"});
        Tag(0);
        std::string sTags = std::string(dt.rgpszTagOut[0]) + dt.rgpszTagOut[1] + dt.rgpszTagOut[2];
        // Two back: B C D (0.4775 * 0.745) beats A C C (0.5225 * 0.5). One back never holds here (the
        // word before the last is C), so A C wins with a tie between C and D.
        EXPECT_EQ(iPos == -2 ? "BCD" : "ACC", sTags) << iPos;
    }
}

// Two categories whose features read different categories of the word before: predecessors that
// agree in the category one of them reads share that one's table only. Each beam entry's share
// agrees with the tables computed for its own predecessor.
TEST_F(VtcTest, PredecessorsShareATableOnlyWhereItsFeaturesReadAlike) {
    MakeModel(2, 4);
    AddGlobalClass(1, "==XY", {{'X', 11}, {'Y', 9}});
    AddPrevFeature('B', 1, 99);            // category 0: D after B
    AddFeature(1, 1, 'Y', {0, 0, 1, 99});  // category 1: Y after Y
    // The first word's AX and AY agree in category 0 but not in category 1.
    LoadLines({"AX|AB/XY/|x|x|>AX/AY/BX/", "CX|CD/XY/|y|y|>CX/CY/DX/DY/", "CY|CD/XY/|z|z|>CX/DY/"});
    Tag(0);
    ASSERT_EQ(3, dt.rgve[0].cEntry);
    ExpectSharesOfOwnTables();
}

// Nine categories, so that paths are compared eight categories at a time and then one by one: category
// 0 reads category 8 of the word before, category 8 reads category 0; the others have one value
// each. Predecessors that agree in one of the two but not the other share only the table of the
// category that reads the one they agree in.
TEST_F(VtcTest, PredecessorsShareATableAcrossEightCategories) {
    MakeModel(9, 4, "+++++++++");
    AddGlobalClass(8, "==XY", {{'X', 11}, {'Y', 9}});
    AddFeature(0, 8, 'Y', {0, 0, 0, 0, 1, 99});  // category 0: D after Y
    AddFeature(8, 0, 'B', {0, 0, 1, 99});        // category 8: Y after B
    const std::string sClasses = "-/-/-/-/-/-/-/";
    LoadLines({"A-------X|AB/" + sClasses + "XY/|x|x|>A-------X/A-------Y/B-------X/B-------Y/",
               "C-------X|CD/" + sClasses + "XY/|y|y|>C-------X/C-------Y/D-------X/D-------Y/",
               "C-------Y|CD/" + sClasses + "XY/|z|z|>C-------X/D-------Y/"});
    Tag(0);
    ASSERT_EQ(4, dt.rgve[0].cEntry);
    ExpectSharesOfOwnTables();
}

// A class of category 0 with a chain of its own whose feature reads the word before, while the global
// chain reads nothing to the left: at the words of that class the predecessors get tables of their
// own, at the words of a class without a chain they share one. Each beam entry's share agrees with
// the tables computed for its own predecessor, at every word of either class.
TEST_F(VtcTest, ClassChainReadingLeftKeepsPredecessorsApart) {
    MakeModel(1, 4);
    acRecType* pac = &m.rgacAmbClassArea[m.cAmbClass];
    ASSERT_LE(zb_HashMemberPtr(m.phStrArea, "CD", &pac->pszAmbClass), 0);
    pac->ilFeatureFirst = -1;
    m.rgteTagElem[0].cAmbClass++;
    m.cAmbClass++;
    // The class's feature: D after B.
    fdRecType* pfd = &m.rgfdFeatureArea[m.cFeature];
    pfd->ilFeature = m.cFeature;
    pfd->pacOfFeature = pac;
    pfd->cCtxTerm = 1;
    const char* pszB = nullptr;
    ASSERT_LE(zb_HashMemberPtr(m.phStrArea, "B", &pszB), 0);
    pfd->rgctx[0] = ctxTermRecType{-1, -1, m.pszEmpty, FT_ITEM_VALUE, pszB};
    pfd->pszY = m.pszEmpty;
    pfd->dLambda = 1.0;
    pfd->pszACFeature = pac->pszAmbClass;
    pfd->cValue = 2;
    pfd->rgclCntTagElemGivenFeature[1] = static_cast<long*>(zb_LongAlloc(2 * sizeof(long)));
    pfd->rgclCntTagElemGivenFeature[1][0] = 1;
    pfd->rgclCntTagElemGivenFeature[1][1] = 99;
    pfd->rgclCnt[1] = 100;
    pfd->ilFeatureNext = -1;
    pac->ilFeatureFirst = m.cFeature++;
    LoadLines(
        {"A|AB/|x|x|>A/B/", "C|CD/|y|y|>C/D/", "A|AB/|w|w|>A/B/", "D|CD/|z|z|>C/D/", "B|AB/|v|v|>A/B/"});
    Tag(0);
    ExpectSharesOfOwnTables();
    // After B the class's D is far ahead; after A it is not.
    EXPECT_EQ(std::string("BDBD"),
              std::string(dt.rgpszTagOut[0]) + dt.rgpszTagOut[1] + dt.rgpszTagOut[2] + dt.rgpszTagOut[3]);
}

// Equal path probabilities: the candidate inserted first stays in front; in a full beam the later
// one is dropped.
TEST_F(VtcTest, TiedCandidateGoesBehindAndIsDroppedFromFullBeam) {
    for (int cBeam : {1, 2}) {
        FreeModel(&m);
        m = modelRecType{};
        UseTestRun(&m);
        MakeModel(1, cBeam);
        m.rgteTagElem[0].rgclCntValue['A'] = 9;  // A and B now equally probable
        LoadLines({"A|AB/|x|x|>B/A/"});
        Tag(0);
        ASSERT_EQ(cBeam, dt.rgve[0].cEntry);
        EXPECT_STREQ("B", dt.rgve[0].rgvei[0].pszTag);
        if (cBeam == 2) {
            EXPECT_STREQ("A", dt.rgve[0].rgvei[1].pszTag);
            EXPECT_DOUBLE_EQ(0.5, dt.rgve[0].rgvei[1].dProb);
        }
        EXPECT_STREQ("B", dt.rgpszTagOut[0]);
        EXPECT_EQ(1, m.cError);
    }
}

// An empty class is no class of one value: it gives a table of zeros, so every candidate of its word
// gets probability 0 and the beam keeps them in equal shares, whatever the other categories say.
TEST_F(VtcTest, EmptyClassZeroesItsWordsCandidates) {
    MakeModel(2, 4);
    AddGlobalClass(1, "==XY", {{'X', 15}, {'Y', 5}});
    LoadLines({"AX|AB/XY/|x|x|>AX/BY/", "AX|/XY/|y|y|>AX/AY/"});
    Tag(0);
    ASSERT_EQ(2, dt.rgve[0].cEntry);
    EXPECT_NE(dt.rgve[0].rgvei[0].dProb, dt.rgve[0].rgvei[1].dProb);  // the class XY alone decides
    ASSERT_EQ(4, dt.rgve[1].cEntry);
    for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(0.25, dt.rgve[1].rgvei[k].dProb) << k;
}

// An unambiguous category adds no factor; a word whose categories are all unambiguous gets
// probability 1. Errors: every wrong category counts, only active ones make the word wrong.
TEST_F(VtcTest, UnambiguousCategoriesAndErrorCounts) {
    MakeModel(2, 3, "+-");
    // Word 0: category 1 has the one value X. Word 1: a single candidate. Word 2: the data says AY,
    // the only candidate is AX (an error in the inactive category 1).
    LoadLines({"BX|AB/X/|x|x|>AX/BX/", "CX|C/X/|y|y|>CX/", "AY|A/X/|z|z|>AX/"});
    std::string s = Tag(101);
    ASSERT_EQ(2, dt.rgve[0].cEntry);
    EXPECT_STREQ("AX", dt.rgve[0].rgvei[0].pszTag);
    // p(A) = 0.05 * 0.5 + 0.45 * 0.55 + 0.5 * 0.5 = 0.5225: category 1 adds no factor.
    EXPECT_NEAR(0.5225, dt.rgve[0].rgvei[0].dProb, 1e-12);
    // The single candidate of word 1 has probability 1: each path keeps its probability.
    ASSERT_EQ(2, dt.rgve[1].cEntry);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(k, dt.rgve[1].rgvei[k].iBack);
        EXPECT_NEAR(dt.rgve[0].rgvei[k].dProb, dt.rgve[1].rgvei[k].dProb, 1e-12);
    }

    EXPECT_EQ(1, m.rgteTagElem[0].clError);  // word 0
    EXPECT_EQ(1, m.rgteTagElem[1].clError);  // word 2, inactive category
    EXPECT_EQ(1, m.cError);
    EXPECT_EQ(1, dt.rgrgfErr[0][0]);
    EXPECT_EQ(0, dt.rgrgfErr[1][0]);
    EXPECT_EQ(1, dt.rgfErrLine[2]);
    EXPECT_EQ(1, dt.rgrgfErr[1][2]);
    EXPECT_EQ(0, dt.rgrgfErr[0][2]);
    EXPECT_EQ("AX|AB/X/|x|x|>AX/BX/ ErrInfo: 0(B)\nCX|C/X/|y|y|>CX/ ErrInfo:\nAX|A/X/|z|z|>AX/ ErrInfo:\n",
              s);
    // Output level 1: the data lines with the chosen tags only; level 0 writes nothing.
    EXPECT_EQ("AX|AB/X/|x|x|>AX/BX/\nCX|C/X/|y|y|>CX/\nAX|A/X/|z|z|>AX/\n", Tag(1));
    EXPECT_EQ("", Tag(0));
}

TEST_F(VtcTest, OutputRangeAndEmptyRange) {
    MakeModel(1, 2);
    LoadLines({"A|A/|a|a|>A/", "B|B/|b|b|>B/", "C|C/|c|c|>C/"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ErrorRateDataVTC(&dt, &m, 1, 0, 0, 3, 1, 1));
    EXPECT_EQ("B|B/|b|b|>B/\n", testing::internal::GetCapturedStdout());
    m.cError = 7;
    EXPECT_EQ(0, ErrorRateDataVTC(&dt, &m, 1, 0, 2, 2, 0, 2));
    EXPECT_EQ(0, m.cError);
    // A range beyond the stored words is cut to them.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ErrorRateDataVTC(&dt, &m, 1, 0, 2, 99, 0, 99));
    EXPECT_EQ("C|C/|c|c|>C/\n", testing::internal::GetCapturedStdout());
}

TEST_F(VtcTest, WordWithoutCandidatesIsFatal) {
    MakeModel(1, 2);
    LoadLines({"A|A/|a|a|"});
    EXPECT_EXIT(ErrorRateDataVTC(&dt, &m, 0, 0, 0, 1, 0, 0), testing::ExitedWithCode(18032 % 256),
                "ErrorRateDataVTC: Set of possible tags missing at data line 0: A\\|A/\\|a\\|a\\|");
}

TEST_F(VtcTest, ModelWithoutCategoriesFails) {
    MakeModel(1, 2);
    LoadLines({"A|A/|a|a|>A/"});
    teRecType* pte = m.rgteTagElem;
    m.rgteTagElem = nullptr;
    EXPECT_EQ(1107, ErrorRateDataVTC(&dt, &m, 0, 0, 0, 1, 0, 0));
    m.rgteTagElem = pte;
}

const char* const szMarkup =
    "<doc>\n<p>\n<s>\n"
    "<f>dogs<Ct>NA/VB/<MMl src=\"ad\">dog<MMt src=\"ad\">NA<MMl src=\"ad\">dogs<MMt src=\"ad\">VB<R>do\n"
    "<f>run<MDl src=\"me\">run<MDt src=\"me\">VB<MMl>run<MMt>VB<MMt>NA\n"
    "<d>.<MDl src=\"other\">.<MDt src=\"other\">ZZ<MMl>.<MMt>ZZ\n"
    "</s>\n</p>\n</doc>\n";

// Markup: the chosen lemma and tag go in front of the first candidate lemma or kept disambiguation;
// sentence and end-of-data tokens get none; the last line has no line end; Ct and the tagger's own
// earlier MDl/MDt are dropped, everything else is kept.
TEST_F(VtcTest, MarkupOutputInsertsDisambiguation) {
    MakeModel(2, 3);
    m.rgteTagElem[0].rgclCntValue['N'] = 3;
    m.rgteTagElem[0].rgclCntValue['V'] = 1;
    strcpy(szTaggerID, "me");
    std::string s = TagFile(szMarkup);
    EXPECT_EQ(
        "<doc>\n<p>\n<s>\n"
        "<f>dogs<MDl src=\"me\">dog<MDt src=\"me\">NA<MMl src=\"ad\">dog<MMt src=\"ad\">NA"
        "<MMl src=\"ad\">dogs<MMt src=\"ad\">VB<R>do\n"
        "<f>run<MDl src=\"me\">run<MDt src=\"me\">NA<MMl>run<MMt>VB<MMt>NA\n"
        "<d>.<MDl src=\"me\">.<MDt src=\"me\">ZZ<MDl src=\"other\">.<MDt src=\"other\">ZZ<MMl>.<MMt>ZZ\n"
        "</s>\n</p>\n</doc>\n",
        s);
    // Without an identifier the elements carry no src; tagging the output again gives the same text.
    szTaggerID[0] = 0;
    std::string s2 = TagFile(szMarkup);
    EXPECT_NE(std::string::npos, s2.find("<f>dogs<MDl>dog<MDt>NA<MMl")) << s2;
    strcpy(szTaggerID, "me");
    EXPECT_EQ(s, TagFile(s));
}

TEST_F(VtcTest, MarkupWordWithoutCandidateLemmaIsError88) {
    MakeModel(1, 2);
    int r = 0;
    testing::internal::CaptureStderr();
    TagFile("<f>x<MMt>A\n", &r);
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2404, r);
    EXPECT_NE(std::string::npos,
              sErr.find("VTC: int error: selected tag not found among MMt??? line: A|A/|x|=|>A/"))
        << sErr;
}

// Gap strings written by hand: a candidate lemma or tag element without '>' (the reader never makes
// one) ends the output of the word with 394 or 395, after the part of it built before.
TEST_F(VtcTest, CandidateElementWithoutCloseIsError) {
    struct {
        const char* pszMMl;
        const char* pszMMt;
        int r;
    } rgCase[] = {{"<MMl", "<MMt>A", 394}, {"<MMl>a", "<MMt", 395}, {"<MMl>a", "<MMt>A", 0}};
    MakeModel(1, 2);
    LoadLines({"A|A/|a|a|>A/"});
    for (const auto& c : rgCase) {
        gapRecType* pgap = nullptr;
        gapRecType** ppNext = &pgap;
        for (const char* psz : {"<f>a", c.pszMMl, c.pszMMt}) {
            gapRecType* p = static_cast<gapRecType*>(zb_LongAlloc(sizeof(gapRecType)));
            p->pszText = static_cast<char*>(zb_LongAlloc(static_cast<long>(strlen(psz)) + 1));
            strcpy(p->pszText, psz);
            p->pNext = nullptr;
            p->pBlock = nullptr;
            *ppNext = p;
            ppNext = &p->pNext;
        }
        dt.rgpgap[0] = pgap;
        dt.iInputFormat = 3;
        int r = 0;
        std::string s = Tag(1, &r);
        EXPECT_EQ(c.r, r) << c.pszMMl << c.pszMMt;
        // What was built before the failure is written.
        EXPECT_EQ(c.r == 0 ? "<f>a<MDl>a<MDt>A<MMl>a<MMt>A\n" : "<f>a", s) << c.pszMMl << c.pszMMt;
        FreeGap(&dt.rgpgap[0]);
    }
}

// ALOFLAG marks wrong words from output level 2 on (markup loaded whole, as in test modes).
TEST_F(VtcTest, WrongMarkupWordsCarryMarkAboveLevelOne) {
    MakeModel(1, 2);
    WriteFile(sData, "<f>a<MMl>a<MMt>A<MMt>B<t>B\n<f>b<MMl>b<MMt>A\n");
    WriteArgs(sData, 10);
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, ReadData(sArgs.c_str(), &m, ""));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(3, dt.iInputFormat);
    std::string s = Tag(2);
    EXPECT_EQ("<f>a<MDl>a<MDt>A<MMl>a<MMt>A<MMt>B<t>B ALOFLAG\n<f>b<MDl>b<MDt>A<MMl>b<MMt>A\n", s);
    EXPECT_EQ(s, Tag(2));
    EXPECT_EQ(std::string::npos, Tag(1).find("ALOFLAG"));
}

// A file of 20200 words is tagged in two windows and every word is written exactly once, in order;
// plain data-line input comes out as data lines, markup as markup.
TEST_F(VtcTest, TwoWindowsWriteEveryWordOnce) {
    MakeModel(1, 2);
    AddPrevFeature('B', 1, 99);
    const int cWords = 20200;
    for (bool fMarkup : {false, true}) {
        std::string sIn, sExpect;
        for (int i = 0; i < cWords; i++) {
            std::string sForm = "w" + std::to_string(i);
            if (fMarkup) {
                sIn += "<f>" + sForm + "<MMl>" + sForm + "<MMt>A\n";
                sExpect += "<f>" + sForm + "<MDl>" + sForm + "<MDt>A<MMl>" + sForm + "<MMt>A\n";
            } else {
                sIn += "A|A/|" + sForm + "|=|>A/\n";
                sExpect += "A|A/|" + sForm + "|=|>A/\n";
            }
        }
        EXPECT_TRUE(TagFile(sIn) == sExpect) << (fMarkup ? "markup" : "plain");
        EXPECT_EQ(cWords - (VTC_WINDOW - VTC_CARRY), dt.clLines) << "second window";
    }
}

// File tagging keeps the beam's chain indexes from one window to the next; a model changed after
// it returns is indexed afresh by the next pass.
TEST_F(VtcTest, PassAfterFileTaggingSeesTheChangedModel) {
    MakeModel(1, 2);
    AddPrevFeature('B', 1, 99);
    TagFile("B|B/|x|x|>B/\nC|CD/|y|y|>C/D/\n");
    const char* pszA = nullptr;
    ASSERT_LE(zb_HashMemberPtr(m.phStrArea, "A", &pszA), 0);
    m.rgfdFeatureArea[0].rgctx[0].pszItemValue = pszA;  // now: D after A
    LoadLines({"A|A/|x|x|>A/", "C|CD/|y|y|>C/D/"});
    Tag(0);
    EXPECT_STREQ("D", dt.rgpszTagOut[1]);
}

TEST_F(VtcTest, WindowBoundaries) {
    // Sizes around a full window: every word exactly once, in order.
    MakeModel(1, 1);
    for (int cWords : {1, static_cast<int>(VTC_WINDOW) - 1, static_cast<int>(VTC_WINDOW),
                       static_cast<int>(VTC_WINDOW) + 1}) {
        std::string sIn;
        for (int i = 0; i < cWords; i++) sIn += "A|A/|w" + std::to_string(i) + "|=|>A/\n";
        std::string s = TagFile(sIn);
        EXPECT_TRUE(s == sIn) << cWords << " words, " << Lines(s).size() << " written";
    }
}

TEST_F(VtcTest, TaggingFileThatCannotBeOpened) {
    MakeModel(1, 1);
    WriteArgs(sDir + "/missing.txt", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(2401, TagDataVTC(sArgs.c_str(), &m, 0, ""));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Cannot open input file"));
}

// A plain data file whose last line has no tag: that line is dropped; a bad line inside the data
// cannot be stored.
TEST_F(VtcTest, PlainLinesWithoutTag) {
    MakeModel(1, 1);
    EXPECT_EQ("A|A/|a|=|>A/\n", TagFile("A|A/|a|=|>A/\n|A/|b|=|>A/\n"));
    int r = 0;
    TagFile("A|A/|a|=|>A/\n|A/|b|=|>A/\nA|A/|c|=|>A/\n", &r);
    EXPECT_EQ(2402, r);
    TagFile("AB|A/|a|=|>A/\n", &r);
    EXPECT_EQ(2402, r);
}

// The debug mode traces every position in full and still writes the tagged text.
TEST_F(VtcTest, DebugTaggingTraces) {
    MakeModel(1, 2);
    WriteFile(sData, "<f>a<MMl>a<MMt>A<MMt>B\n");
    WriteArgs(sData, 1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, TagDataVTC(sArgs.c_str(), &m, 1, ""));
    std::string sOut = testing::internal::GetCapturedStdout();
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, sErr.find("setting fOut to OUTDEBUGINFO in TagDataVTC...\n"));
    EXPECT_NE(std::string::npos, sErr.find("Setting fDebugFull at data line 0.\n"));
    EXPECT_NE(std::string::npos, sOut.find("Beam[1]: tag B, back 0, prob "));
    EXPECT_NE(std::string::npos, sOut.find("<f>a<MDl>a<MDt>A<MMl>a<MMt>A<MMt>B\n"));
    EXPECT_EQ(0, zt_run.fDebugFull);
}

}  // namespace
