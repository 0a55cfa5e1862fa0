// The feature pool: hexadecimal and text fields, pool lines with their filters and codes, counts
// and entropy, the entropy cut, the pool file written and read, grouping and re-sorting.
#include "ftag_pool.h"

#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ftag_pool_fixture.h"

namespace {

TEST(PoolFields, GetHex) {
    struct {
        const char* psz;
        int iValue;
        int cAdvance;
    } rgCase[] = {{"ff", -1, 2},  {"81", -127, 2}, {"7f", 127, 2}, {"00", 0, 2}, {"20x", 32, 2},
                  {"A0", -96, 2}, {"zz", 0, 2},    {"g1", 1, 2},   {"1", 16, 1}, {"", 0, 0}};
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.psz);
        const char* pch = c.psz;
        EXPECT_EQ(c.iValue, GetHex(&pch));
        EXPECT_EQ(c.cAdvance, pch - c.psz);
    }
}

TEST(PoolFields, GetStr) {
    char sz[FT_POOL_FIELD_SIZE];
    const char* psz = "_NV_dogs_";
    const char* pch = psz;
    EXPECT_EQ(0, GetStr(sz, sizeof(sz), &pch, '_'));  // the leading separator is skipped
    EXPECT_STREQ("NV", sz);
    EXPECT_EQ(0, GetStr(sz, sizeof(sz), &pch, '_'));
    EXPECT_STREQ("dogs", sz);
    EXPECT_EQ('\0', *pch);
    pch = "tail";
    EXPECT_EQ(2, GetStr(sz, sizeof(sz), &pch, ' '));
    EXPECT_STREQ("tail", sz);
    std::string s248(248, 'x');
    pch = s248.c_str();
    EXPECT_EQ(2, GetStr(sz, sizeof(sz), &pch, '_'));
    EXPECT_EQ(248u, strlen(sz));
    std::string s249(249, 'y');
    pch = s249.c_str();
    EXPECT_EXIT(GetStr(sz, sizeof(sz), &pch, '_'), testing::ExitedWithCode(18032 % 256),
                "Too long string in feature pool: y{249}");
}

TEST(PoolEntropy, SmoothedEntropyInBits) {
    modelRecType m = TestModel();
    m.cPoolThr = 2;
    fdRecType fd{};
    long rgcl[6] = {3, 1};
    fd.cValue = 2;
    fd.rgclCnt[1] = 4;
    fd.rgclCntTagElemGivenFeature[1] = rgcl;
    ASSERT_EQ(0, ComputeFeatureEntropy(&m, &fd));
    // p = 4/6 and 2/6.
    EXPECT_NEAR(-(4.0 / 6 * log2(4.0 / 6) + 2.0 / 6 * log2(2.0 / 6)), fd.dLambda, 1e-12);
    EXPECT_NEAR(0.918, fd.dLambda, 0.001);
    rgcl[0] = rgcl[1] = 0;
    fd.rgclCnt[1] = 0;
    ASSERT_EQ(0, ComputeFeatureEntropy(&m, &fd));
    EXPECT_NEAR(1.0, fd.dLambda, 1e-12);  // nowhere: log2 of the class length
    fd.cValue = 6;
    m.cPoolThr = 0;  // counts as 1
    ASSERT_EQ(0, ComputeFeatureEntropy(&m, &fd));
    EXPECT_NEAR(log2(6.0), fd.dLambda, 1e-12);
    fd.rgclCnt[1] = -5;
    EXPECT_EQ(1, ComputeFeatureEntropy(&m, &fd));
}

// Threads 0 takes one process per processor the trainer may run on: a process bound to one processor
// trains with one, whatever the machine has; a Threads value is taken as it is.
TEST(PoolWorkers, ThreadsZeroFollowsTheProcessorsAllowed) {
    modelRecType m = TestModel();
    m.cThreads = 3;
    EXPECT_EQ(3, TrainingWorkers(&m));
    m.cThreads = 0;
    EXPECT_GE(TrainingWorkers(&m), 1);
    EXPECT_EXIT(
        {
            cpu_set_t set;
            CPU_ZERO(&set);
            if (sched_getaffinity(0, sizeof(set), &set) != 0) exit(2);
            int iCpu = 0;
            while (!CPU_ISSET(iCpu, &set)) iCpu++;
            CPU_ZERO(&set);
            CPU_SET(iCpu, &set);
            if (sched_setaffinity(0, sizeof(set), &set) != 0) exit(2);
            exit(TrainingWorkers(&m) == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A worker of category 1 gives back the pages of the pool that hold only category 0's records: in
// the worker (a child process here) its own run reads as it was and whole pages were given back;
// the process it was forked from keeps every record.
TEST(PoolWorkers, WorkerGivesBackOtherCategoriesPagesOnly) {
    modelRecType m = TestModel();
    std::vector<teRecType> vte(2);
    std::vector<acRecType> vac(3);
    m.cTagElem = 2;
    m.rgteTagElem = vte.data();
    m.rgacAmbClassArea = vac.data();
    // Category 0: one class of 300 records; category 1: two classes of 150 each.
    vte[0].iAmbClassFirst = 0;
    vte[0].cAmbClass = 1;
    vte[1].iAmbClassFirst = 1;
    vte[1].cAmbClass = 2;
    const long rgilFirst[] = {0, 300, 450}, rgilLast[] = {299, 449, 599};
    for (int k = 0; k < 3; k++) {
        vac[k].ilFeatureSuggFirst = rgilFirst[k];
        vac[k].ilFeatureSuggLast = rgilLast[k];
    }
    const long cRec = 600;
    std::unique_ptr<fdRecType, void (*)(void*)> pPool(
        static_cast<fdRecType*>(calloc(cRec, sizeof(fdRecType))), free);
    ASSERT_NE(nullptr, pPool);
    for (long il = 0; il < cRec; il++) pPool.get()[il].rgclCnt[1] = il + 1;
    m.rgfdFeatureSugg = pPool.get();
    m.cFeatureSugg = cRec;
    EXPECT_EXIT(
        {
            long cb = ReleasePoolOfOtherCategories(&m, 1);
            bool fOk = cb > 0 && cb % 4096 == 0 && cb <= 300 * static_cast<long>(sizeof(fdRecType));
            for (long il = 300; il < cRec; il++) fOk = fOk && m.rgfdFeatureSugg[il].rgclCnt[1] == il + 1;
            _exit(fOk ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    for (long il = 0; il < cRec; il++) ASSERT_EQ(il + 1, m.rgfdFeatureSugg[il].rgclCnt[1]) << il;
    m.rgfdFeatureSugg = nullptr;
    m.rgteTagElem = nullptr;
    m.rgacAmbClassArea = nullptr;
    m.cTagElem = 0;
}

TEST(PoolOrderings, EntropyCountAndText) {
    const char* pszA = "A";
    const char* pszB = "B";
    auto F = [](double d, long cl, int cTerm) {
        fdRecType fd{};
        fd.dLambda = d;
        fd.rgclCnt[1] = cl;
        fd.cCtxTerm = cTerm;
        return fd;
    };
    fdRecType a = F(0.5, 3, 1), b = F(0.7, 9, 1);
    EXPECT_LT(CmpFeatureEntropy(&a, &b), 0);
    EXPECT_GT(CmpFeatureCount(&a, &b), 0);
    EXPECT_GT(CmpFeatureCountOnly(&a, &b), 0);
    b.dLambda = 0.5;
    EXPECT_GT(CmpFeatureEntropy(&a, &b), 0);  // the same entropy: more holding positions first
    b.rgclCnt[1] = 3;
    b.cCtxTerm = 2;
    EXPECT_LT(CmpFeatureEntropy(&a, &b), 0);  // fewer terms first
    EXPECT_EQ(0, CmpFeatureCountOnly(&a, &b));
    EXPECT_LT(CmpFeatureCount(&a, &b), 0);  // a count tie goes to the entropy ordering
    b.cCtxTerm = 1;
    a.rgctx[0] = {-1, -1, pszA, 32, pszB};
    b.rgctx[0] = {-1, -1, pszA, 32, pszB};
    EXPECT_EQ(0, CmpFeatureEntropy(&a, &b));
    b.rgctx[0].pszItemValue = pszA;
    EXPECT_GT(CmpFeatureEntropy(&a, &b), 0);
    b.rgctx[0].iPos = 1;
    EXPECT_LT(CmpFeatureEntropy(&a, &b), 0);
    const char* rgpsz[] = {"01 PS", "00 NV", "00 --"};
    qsort(rgpsz, 3, sizeof(const char*), StrCmpRef);
    EXPECT_STREQ("00 --", rgpsz[0]);
    EXPECT_STREQ("00 NV", rgpsz[1]);
    EXPECT_STREQ("01 PS", rgpsz[2]);
}

class PoolTest : public PoolFixture {
   protected:
    void WriteFile(const char* pszName, const std::string& s) {
        std::ofstream f(Path(pszName), std::ios::binary);
        f << s;
    }
    void UsePool(const char* pszName) {
        zb_StrCopy(model.szFeaturePool, sizeof(model.szFeaturePool), Path(pszName).c_str());
    }
};

// Next word's part-of-speech class NV: holds at 0, 4, 7 of class NV (all N) and at 0, 3, 4, 6, 7
// of the general model (N, A, N, Z, N).
const char* const pszLineAC = "3 00 NV 01__01ff20__NV_ ";
const char* const pszLineGen = "5 00 -- 01__01ff20__NV_ ";

TEST_F(PoolTest, LinesBecomeCountedRecords) {
    Set("Models", "Both");
    Init();
    ASSERT_EQ(0, AddFeatureFromStr(&model, pszLineAC));
    ASSERT_EQ(0, AddFeatureFromStr(&model, pszLineGen));
    ASSERT_EQ(2, model.cFeatureSugg);

    const fdRecType* pfd = &model.rgfdFeatureSugg[0];
    acRecType* pacNV = Class(0, "NV");
    EXPECT_EQ(pacNV, pfd->pacOfFeature);
    EXPECT_EQ(pacNV->pszAmbClass, pfd->pszACFeature);
    EXPECT_EQ(0, pfd->iTagElem);
    EXPECT_EQ(2, pfd->cValue);
    EXPECT_EQ(model.pszEmpty, pfd->pszY);
    ASSERT_EQ(1, pfd->cCtxTerm);
    EXPECT_EQ(1, pfd->rgctx[0].iPos);
    EXPECT_EQ(-1, pfd->rgctx[0].iCondItem);
    EXPECT_EQ(model.pszEmpty, pfd->rgctx[0].pszCondValue);
    EXPECT_EQ(FT_ITEM_AC, pfd->rgctx[0].iItem);
    EXPECT_EQ(pacNV->pszAmbClass, pfd->rgctx[0].pszItemValue);  // interned: the same pointer
    EXPECT_EQ(3, pfd->rgclCnt[1]);
    EXPECT_EQ(3, pfd->rgclCnt[0]);
    EXPECT_EQ(3, pfd->rgclCntTagElemGivenFeature[1][0]);
    EXPECT_EQ(0, pfd->rgclCntTagElemGivenFeature[1][1]);
    EXPECT_NEAR(-(0.875 * log2(0.875) + 0.125 * log2(0.125)), pfd->dLambda, 1e-12);
    EXPECT_EQ(0, pacNV->ilFeatureSuggFirst);
    EXPECT_EQ(0, pacNV->ilFeatureSuggLast);

    const fdRecType* pfdG = &model.rgfdFeatureSugg[1];
    const acRecType* pacG = &model.rgacAmbClassArea[0];
    EXPECT_EQ(pacG, pfdG->pacOfFeature);
    EXPECT_EQ(6, pfdG->cValue);  // "~~ANVZ"
    EXPECT_EQ(5, pfdG->rgclCnt[1]);
    EXPECT_EQ(5, pfdG->rgclCnt[0]);
    std::vector<long> v(pfdG->rgclCntTagElemGivenFeature[1], pfdG->rgclCntTagElemGivenFeature[1] + 6);
    EXPECT_EQ((std::vector<long>{0, 0, 1, 3, 0, 1}), v);
    EXPECT_EQ(1, pacG->ilFeatureSuggFirst);
    EXPECT_EQ(1, pacG->ilFeatureSuggLast);

    // A predicted value of one character.
    ASSERT_EQ(0, AddFeatureFromStr(&model, "3 00 NV 01_V_01ff20__NV_ N"));
    EXPECT_STREQ("V", model.rgfdFeatureSugg[2].pszY);
}

TEST_F(PoolTest, FiltersDropLines) {
    Init();  // Models AC
    model.cPoolThr = 3;
    EXPECT_EQ(-1, AddFeatureFromStr(&model, "2 00 NV 01__01ff20__NV_ "));
    EXPECT_EQ(0, AddFeatureFromStr(&model, "3 00 NV 01__01ff20__NV_ "));  // the threshold itself is kept
    EXPECT_EQ(-1, AddFeatureFromStr(&model, pszLineGen));                 // no general model
    model.fModelAC = 0;
    model.fModelGeneral = 1;
    EXPECT_EQ(-1, AddFeatureFromStr(&model, pszLineAC));
    EXPECT_EQ(0, AddFeatureFromStr(&model, pszLineGen));
    EXPECT_EQ(2, model.cFeatureSugg);
    model.fModelAC = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, AddFeatureFromStr(&model, "9 00 VZ 01__01ff20__NV_ "));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "AC not found in data while adding feature to pool: 0/VZ"));
    EXPECT_EQ(2, model.cFeatureSugg);
}

TEST_F(PoolTest, MalformedLines) {
    Set("Models", "Both");
    Init();
    struct {
        const char* pszLine;
        int iCode;
    } rgCase[] = {
        {"3 00 NV 06__01ff20__NV_ ", 2},    // more than five terms
        {"3 00 NV ff__01ff20__NV_ ", 2},    // a negative count of terms
        {"3 00 NV 01x_01ff20__NV_ ", 3},    // no underscore after the term count
        {"3 00 NV 01_NV_01ff20__NV_ ", 4},  // a predicted value of two characters
        {"3 00 NV 01__01ff20", 5},          // the line ends in the condition value
        {"3 00 NV 01__01ff20__NV", 7},      // ... in the item value
        {"3 00 NV 01__812020_NV", 5},       // the condition value ends the line
        {"3 00 NV 01__01ff02__N_ ", 10},    // category 2 of two
        {"3 00 NV 01__0102ff__N_ ", 9},     // condition item: value of category 2
        {"3 00 NV 01__012200_X_N_ ", 17},   // condition item: class of category 2
        {"3 00 NV 01__014200_X_N_ ", 26},   // condition item: member of category 2
        {"3 00 NV 01__01ff22__N_ ", 12},    // item: class of category 2
        {"3 00 NV 01__01ff5f__N_ ", 28},    // item: member of category 31
        {"3 02 NV 01__01ff20__NV_ ", 13},   // category 2 of two
        {"3 ff -- 01__01ff20__NV_ ", 13},   // a negative category
        {"3 00 NV", 11},                    // no blank after the class
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.pszLine);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.iCode, AddFeatureFromStr(&model, c.pszLine));
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(0, model.cFeatureSugg);
    // A full pool and an over-long field end the program.
    model.clFeatureSuggSize = 0;
    EXPECT_EXIT(AddFeatureFromStr(&model, pszLineAC), testing::ExitedWithCode(18032 % 256),
                "AddFeatureFromStr: Insuff. space in rgfdFeatureSugg \\(0\\); increase FeatureSuggSize");
    model.clFeatureSuggSize = 10000;
    std::string sLong = "3 00 NV 01__01ff7e__" + std::string(249, 'f') + "_ ";
    EXPECT_EXIT(AddFeatureFromStr(&model, sLong.c_str()), testing::ExitedWithCode(18032 % 256),
                "Too long string in feature pool: f{249}_");
}

TEST_F(PoolTest, EntropyCut) {
    Set("CutSuggestions", "0.5");
    Init();
    EXPECT_EQ(0.5, model.dCutSuggestions);
    // 0.544 bits: above the cut; the class loses its only line.
    EXPECT_EQ(-1, AddFeatureFromStr(&model, pszLineAC));
    EXPECT_EQ(0, model.cFeatureSugg);
    EXPECT_EQ(-1, Class(0, "NV")->ilFeatureSuggFirst);
    EXPECT_EQ(-1, Class(0, "NV")->ilFeatureSuggLast);
    // The next line of the class starts the run afresh (the own-class feature holds everywhere:
    // 3 N, 3 V, one bit); a count-sorted pool cuts nothing.
    model.dCutSuggestions = 1.5;
    EXPECT_EQ(0, AddFeatureFromStr(&model, "6 00 NV 01__00ff20__NV_ "));
    EXPECT_EQ(0, Class(0, "NV")->ilFeatureSuggFirst);
    EXPECT_EQ(0, Class(0, "NV")->ilFeatureSuggLast);
    model.dCutSuggestions = 0.1;
    model.iSortSuggestions = 1;
    EXPECT_EQ(0, AddFeatureFromStr(&model, pszLineAC));
    EXPECT_EQ(1, Class(0, "NV")->ilFeatureSuggLast);
    // "none" cuts nothing.
    model.iSortSuggestions = 2;
    model.dCutSuggestions = 1024.0;
    EXPECT_EQ(0, AddFeatureFromStr(&model, pszLineAC));
    EXPECT_EQ(3, model.cFeatureSugg);
}

// Reads the file into lines.
std::vector<std::string> ReadLines(const std::string& sPath) {
    std::ifstream f(sPath);
    std::vector<std::string> v;
    for (std::string s; std::getline(f, s);) v.push_back(s);
    return v;
}

TEST_F(PoolTest, GeneratedPoolIsWrittenGroupedAndReadBack) {
    Set("FeatureMode", "GenerateOut");
    Set("Models", "Both");
    Set("FeatureSugg", Path("gen.pool").c_str());
    Init();
    ASSERT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 1, 0, 1));
    long cKeys = model.phFeatureSugg->cRecs;
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, SortFeatureSugg(&model));
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, model.phFeatureSugg);
    EXPECT_EQ(nullptr, model.phFeatureSuggSorted);
    EXPECT_NE(std::string::npos, sErr.find("Features sorted (4 classes).")) << sErr;

    auto vLines = ReadLines(Path("gen.pool"));
    ASSERT_EQ(static_cast<size_t>(cKeys), vLines.size());
    EXPECT_EQ(static_cast<long>(vLines.size()), model.cFeatureSugg);  // nothing cut, every class known
    std::vector<std::string> vGroups;
    for (const std::string& s : vLines) {
        // "count category class key-rest companion", the companion empty in Batch counting.
        size_t i1 = s.find(' '), i2 = s.find(' ', i1 + 1), i3 = s.find(' ', i2 + 1);
        ASSERT_NE(std::string::npos, i3) << s;
        EXPECT_EQ(' ', s.back()) << s;
        std::string sGroup = s.substr(i1 + 1, i3 - i1 - 1);
        if (vGroups.empty() || vGroups.back() != sGroup) vGroups.push_back(sGroup);
    }
    EXPECT_EQ((std::vector<std::string>{"00 --", "00 NV", "01 --", "01 PS"}), vGroups);
    EXPECT_NE(vLines.end(), std::find(vLines.begin(), vLines.end(), "6 00 NV 01__ffff21__S_ "));

    // Each class is one run, in group order.
    const acRecType* pacG0 = &model.rgacAmbClassArea[0];
    const acRecType* pacNV = Class(0, "NV");
    EXPECT_EQ(0, pacG0->ilFeatureSuggFirst);
    EXPECT_EQ(pacG0->ilFeatureSuggLast + 1, pacNV->ilFeatureSuggFirst);
    EXPECT_EQ(model.cFeatureSugg - 1, Class(1, "PS")->ilFeatureSuggLast);
    std::vector<fdRecType> vGen(model.rgfdFeatureSugg, model.rgfdFeatureSugg + model.cFeatureSugg);
    std::vector<long> vClass;
    for (const fdRecType& fd : vGen) vClass.push_back(fd.pacOfFeature - model.rgacAmbClassArea);
    long ilNVFirst = pacNV->ilFeatureSuggFirst;

    // Read back with the same settings: the same records in the same order.
    Set("FeatureMode", "Read");
    Init();
    model.fModelAC = model.fModelGeneral = 1;
    model.iSortSuggestions = 2;
    model.dCutSuggestions = 1024.0;
    UsePool("gen.pool");
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, ReadFeaturesPool(&model));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(static_cast<long>(vGen.size()), model.cFeatureSugg);
    for (size_t i = 0; i < vGen.size(); i++) {
        const fdRecType& a = vGen[i];
        const fdRecType& b = model.rgfdFeatureSugg[i];
        EXPECT_EQ(0, CmpFeatureEntropy(&a, &b)) << i;
        EXPECT_EQ(vClass[i], b.pacOfFeature - model.rgacAmbClassArea) << i;
        EXPECT_EQ(a.rgclCnt[0], b.rgclCnt[0]) << i;
    }
    EXPECT_EQ(ilNVFirst, Class(0, "NV")->ilFeatureSuggFirst);
}

TEST_F(PoolTest, IndividualCountingGivesOneLinePerTrueValue) {
    Set("FeatureMode", "GenerateOut");
    Set("CountMode", "Individual");
    Set("FeatureSugg", Path("ind.pool").c_str());
    Init();
    ASSERT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 1, 0, 1));
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, SortFeatureSugg(&model));
    testing::internal::GetCapturedStderr();
    auto vLines = ReadLines(Path("ind.pool"));
    EXPECT_NE(vLines.end(), std::find(vLines.begin(), vLines.end(), "4 00 NV 01__ffff21__S_ V"));
    EXPECT_NE(vLines.end(), std::find(vLines.begin(), vLines.end(), "2 00 NV 01__ffff21__S_ N"));
    int cSame = 0;
    const fdRecType* pfdFirst = nullptr;
    for (long il = 0; il < model.cFeatureSugg; il++) {
        const fdRecType* pfd = &model.rgfdFeatureSugg[il];
        if (pfd->cCtxTerm == 1 && pfd->rgctx[0].iPos == -1 && pfd->rgctx[0].iItem == FT_ITEM_AC + 1 &&
            !strcmp(pfd->rgctx[0].pszItemValue, "S") && pfd->iTagElem == 0) {
            cSame++;
            // The companion is not part of the feature: the records are the same feature.
            if (pfdFirst) {
                EXPECT_EQ(pfdFirst->rgclCnt[1], pfd->rgclCnt[1]);
                EXPECT_EQ(pfdFirst->dLambda, pfd->dLambda);
            }
            pfdFirst = pfd;
        }
    }
    EXPECT_EQ(2, cSame);
}

// A pool file that ends inside a line was cut: it is refused. A pool of which no line is kept draws
// a warning naming the settings that dropped its lines, instead of leaving training without
// candidates in silence.
TEST_F(PoolTest, CutPoolRefusedPoolKeepingNothingWarned) {
    Set("FeatureMode", "Read");
    Init();
    model.fModelAC = model.fModelGeneral = 1;
    model.iSortSuggestions = 1;
    WriteFile("cut.pool", std::string(pszLineAC) + "\n" + pszLineGen);
    UsePool("cut.pool");
    testing::internal::CaptureStderr();
    EXPECT_EQ(3315, ReadFeaturesPool(&model));
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, sErr.find("cut.pool is cut off: 24 characters after its last line end"))
        << sErr;

    const std::string sBoth = std::string(pszLineAC) + "\n" + pszLineGen + "\n";
    struct {
        const char* pszName;
        std::string sPool;
        int fModelAC, fModelGeneral;
        long cPoolThr;
        int iSort;
        double dCut;
        const char* pszWarning;  // none: no warning
    } rgCase[] = {
        {"models off", sBoth, 0, 0, 2, 1, -1.0,
         "/pool kept of 2: 1 general-model lines dropped by Models (general model off), "
         "1 class lines dropped by Models (class model off)\n"},
        {"pool threshold", sBoth, 1, 1, 100, 1, -1.0,
         "/pool kept of 2: 2 counted below MinThrPoolFeature (100)\n"},
        {"entropy cut as reading without the iteration's options sets it", sBoth, 1, 1, 2, 0, -1.0,
         "/pool kept of 2: 2 cut by entropy (SortSuggestions, CutSuggestions -1.00)\n"},
        {"class the data lacks", "9 00 VZ 01__01ff20__NV_ \n", 1, 1, 2, 1, -1.0,
         "/pool kept of 1: 1 of classes the training data lacks\n"},
        {"empty file", "", 1, 1, 2, 1, -1.0, "/pool kept: the file holds none\n"},
        {"a line kept", sBoth, 1, 0, 2, 1, -1.0, nullptr},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.pszName);
        WriteFile("pool", c.sPool);
        UsePool("pool");
        ResetPool();
        model.fModelAC = c.fModelAC;
        model.fModelGeneral = c.fModelGeneral;
        model.cPoolThr = c.cPoolThr;
        model.iSortSuggestions = c.iSort;
        model.dCutSuggestions = c.dCut;
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, ReadFeaturesPool(&model));
        sErr = testing::internal::GetCapturedStderr();
        if (c.pszWarning) {
            EXPECT_EQ(0, model.cFeatureSugg);
            EXPECT_NE(std::string::npos,
                      sErr.find(std::string("App: Warn(18032): tag: ReadFeaturesPool: no line of ")))
                << sErr;
            EXPECT_NE(std::string::npos, sErr.find(c.pszWarning)) << sErr;
        } else {
            EXPECT_EQ(1, model.cFeatureSugg);
            EXPECT_EQ(std::string::npos, sErr.find("no line of")) << sErr;
        }
    }
}

TEST_F(PoolTest, ReadingPoolFiles) {
    Set("FeatureMode", "Read");
    Init();
    model.fModelAC = 1;
    model.iSortSuggestions = 1;
    WriteFile("a.pool", std::string(pszLineAC) + "\n" + "6 00 NV 01__00ff20__NV_ \n");
    UsePool("a.pool");
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, ReadFeaturesPool(&model));
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2, model.cFeatureSugg);
    EXPECT_NE(std::string::npos, sErr.find("E 00, NV: 0 -- 1")) << sErr;

    // A class whose lines come back later restarts its run.
    WriteFile("b.pool", std::string(pszLineAC) + "\n2 01 PS 01__ffff20__NV_ \n" + pszLineAC + "\n");
    UsePool("b.pool");
    ResetPool();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, ReadFeaturesPool(&model));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(3, model.cFeatureSugg);
    EXPECT_EQ(2, Class(0, "NV")->ilFeatureSuggFirst);
    EXPECT_EQ(1, Class(1, "PS")->ilFeatureSuggFirst);

    UsePool("missing.pool");
    EXPECT_EQ(99, ReadFeaturesPool(&model));

    WriteFile("bad.pool", std::string(pszLineAC) + "\n3 00 NV 01x_01ff20__NV_ \n");
    UsePool("bad.pool");
    ResetPool();
    testing::internal::CaptureStderr();
    EXPECT_EQ(3303, ReadFeaturesPool(&model));
    testing::internal::GetCapturedStderr();

    WriteFile("long.pool", "3 00 NV 01__01ff20__NV_ " + std::string(3991, 'x') + "\n");
    UsePool("long.pool");
    ResetPool();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, ReadFeaturesPool(&model));  // 4015 characters fit
    testing::internal::GetCapturedStderr();
    WriteFile("long.pool", "3 00 NV 01__01ff20__NV_ " + std::string(3992, 'x') + "\n");
    ResetPool();
    testing::internal::CaptureStderr();
    EXPECT_EQ(3314, ReadFeaturesPool(&model));
    testing::internal::GetCapturedStderr();
}

TEST_F(PoolTest, ReSortOrdersEachRun) {
    Set("Models", "Both");
    Init();
    const char* rgpszLine[] = {
        "6 00 NV 01__00ff20__NV_ ",  // holds everywhere in NV: 3 N, 3 V, one bit
        pszLineAC,                   // 3 N: 0.544 bits
        "2 00 NV 01__ffff21__S_ ",   // at 1 (V), 4 (N), 5 (V): 0.954 bits
        "9 01 PS 01__00ff20__NV_ ",
    };
    for (const char* psz : rgpszLine) ASSERT_EQ(0, AddFeatureFromStr(&model, psz));
    auto Order = [](long il0, long il1) {
        std::vector<long> v;
        for (long il = il0; il <= il1; il++) v.push_back(model.rgfdFeatureSugg[il].rgclCnt[1]);
        return v;
    };
    const acRecType* pacNV = Class(0, "NV");
    testing::internal::CaptureStderr();
    model.iSortSuggestions = 2;
    ASSERT_EQ(0, ReSortFeatureSugg(&zt_run.dtT, &zt_run.dtH, &model));
    EXPECT_EQ((std::vector<long>{3, 3, 6}), Order(0, 2));  // by entropy: 0.544, 0.954, 1.0
    EXPECT_LT(model.rgfdFeatureSugg[1].dLambda, model.rgfdFeatureSugg[2].dLambda);
    model.iSortSuggestions = 1;
    ASSERT_EQ(0, ReSortFeatureSugg(&zt_run.dtT, &zt_run.dtH, &model));
    EXPECT_EQ((std::vector<long>{6, 3, 3}), Order(0, 2));  // by count, ties by entropy
    EXPECT_LT(model.rgfdFeatureSugg[1].dLambda, model.rgfdFeatureSugg[2].dLambda);
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, pacNV->ilFeatureSuggFirst);
    EXPECT_EQ(2, pacNV->ilFeatureSuggLast);
    EXPECT_EQ(3, Class(1, "PS")->ilFeatureSuggFirst);
    EXPECT_EQ(std::string::npos, sErr.find("MISMATCH")) << sErr;
    EXPECT_NE(std::string::npos, sErr.find("(Entropy) Working on class NV, te 0.")) << sErr;
}

// The pool counts a record only where the index of the words lets it hold; the counts must be those
// of the walk over every position of the class (or of the table, for the general model).
TEST_F(PoolTest, IndexedCountsEqualFullWalk) {
    Set("Models", "Both");
    Set("UseInFeatures", "Forms+ACs+Tags");
    Init();
    const char* rgpszTail[] = {
        "01__00ff20__NV_ ",           // class at the position itself
        "01__ffff20__Z_ ",            // class one to the left
        "01__01ff20__NV_ ",           // class one to the right
        "01__010000__V_ ",            // value of category 0 one to the right
        "01__ff007c__ZX_ ",           // whole tag one to the left
        "01__00ff7e__dog_ ",          // form at the position
        "01__817e20_dogs_NV_ ",       // nearest "dogs" within four words to the left (a search)
        "01__7f2020_Z_Z_ ",           // nearest class Z to the right, a search with a condition
        "02__ffff20__Z_010000__V_ ",  // two terms
        "01__02ff21__PS_ ",           // class of category 1 two to the right
        "01__00ff41__P_ ",            // a member of the category 1 class
        "01__00ff41__x_ ",            // a class member no word has
        "00___ ",                     // no term: every position
    };
    testing::internal::CaptureStderr();
    for (const char* pszClass : {"00 NV ", "00 -- ", "01 PS ", "01 -- "})
        for (const char* pszTail : rgpszTail) {
            std::string sLine = std::string("1 ") + pszClass + pszTail;
            long il = model.cFeatureSugg;
            ASSERT_EQ(0, AddFeatureFromStr(&model, sLine.c_str())) << sLine;
            ASSERT_EQ(il + 1, model.cFeatureSugg) << sLine;
            const fdRecType* pfd = &model.rgfdFeatureSugg[il];
            fdRecType fdWalk = *pfd;
            std::vector<long> vclWalk(static_cast<size_t>(pfd->cValue) + 1, -1);
            fdWalk.rgclCntTagElemGivenFeature[1] = vclWalk.data();
            ASSERT_EQ(0, ComputeFeatureCounts(&model, &zt_run.dtT, static_cast<int>(pfd->iTagElem),
                                              pfd->pacOfFeature, &fdWalk));
            EXPECT_EQ(fdWalk.rgclCnt[0], pfd->rgclCnt[0]) << sLine;
            EXPECT_EQ(fdWalk.rgclCnt[1], pfd->rgclCnt[1]) << sLine;
            for (int j = 0; j < pfd->cValue; j++)
                EXPECT_EQ(vclWalk[j], pfd->rgclCntTagElemGivenFeature[1][j]) << sLine << " value " << j;
        }
    testing::internal::GetCapturedStderr();
}

}  // namespace
