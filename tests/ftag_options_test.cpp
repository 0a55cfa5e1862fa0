// The tagger's parameter table: reading by the table (values, presets, the order that decides a
// failure, the per-iteration forms), the yes/no family, the per-iteration record print-out, the
// listing and the documentation tables it generates.
#include "ftag_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ftag_event.h"
#include "ftag_run_fixture.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zt_files.h"

namespace {

TEST(Options, YesNoFamily) {
    struct {
        const char* psz;
        int fOk, i;
    } rg[] = {{"y", 1, 1}, {"Y", 1, 1},   {"yes", 1, 1},  {"Yes", 1, 1},   {"YES", 1, 1}, {"n", 1, 0},
              {"N", 1, 0}, {"no", 1, 0},  {"No", 1, 0},   {"NO", 1, 0},    {"1", 1, 1},   {"0", 1, 0},
              {"2", 1, 2}, {" 1x", 1, 1}, {"yES", 0, -1}, {"nope", 0, -1}, {"", 0, -1}};
    for (auto& c : rg) {
        int i = -1;
        EXPECT_EQ(c.fOk, ReadYesNo(c.psz, &i)) << c.psz;
        EXPECT_EQ(c.i, i) << c.psz;
    }
}

TEST(Options, IterationRecordPrintOut) {
    iterParamRecType ip{};
    ip.iIteration = 3;
    ip.ipcThrMin = 2;
    ip.ipcPoolThr = 40000;
    ip.ipcClosestThr = 5;
    ip.ipilMaxFSG = 77;
    ip.ipdLambdaMax = 3.9999;
    ip.ipdLambdaMin = 0.25;
    snprintf(ip.ipszFeatureTemplates, sizeof(ip.ipszFeatureTemplates), "=base=");
    ip.ipfModelAC = 1;
    ip.ipfUITTags = 1;
    ip.ipiSortSugg = 2;
    ip.ipdSuggEntropyThr = 1024.0;
    ip.ipfLeftOnly = 1;
    testing::internal::CaptureStderr();
    PrintIterationParams(&ip);
    EXPECT_EQ(
        "----- Params for iteration 3:\n"
        "ipcThrMin = 2, ipcPoolThr = 40000, ipcClosestThr = 5\n"
        "ipdLambdaMax =   3.99990000, ipdLambdaMin =   0.25000000\n"
        "ipszFeatureTemplates = =base=, ipilMaxFSG = 77\n"
        "ipiHeavySmoothing = 0, ipiMultiPass = 0\n"
        "ipfModelAC = 1, ipfModelGeneral = 0\n"
        "ipfUITForms = 0, ipfUITACs = 0, ipfUITTags = 1, ipfUITSetElements = 0\n"
        "ipiSortSugg = 2, ipdSuggEntropyThr = 1024.00000000, ipfLeftOnly = 1\n",
        testing::internal::GetCapturedStderr());
}

// Opens a parameter file of the given text for the run record of the tests (a new name per call, as
// the parameter reader keeps every file it opened).
std::string OpenParFile(const std::string& sText) {
    static int c = 0;
    std::string sName =
        testing::TempDir() + "ftag_opt_" + std::to_string(getpid()) + "_" + std::to_string(c++) + ".par";
    WriteFile(sName, sText);
    zb_StrCopy(zt_run.szPN, sizeof(zt_run.szPN), "ftag");
    zb_StrCopy(zt_run.szArgs, sizeof(zt_run.szArgs), sName.c_str());
    EXPECT_EQ(0, zb_ArgOpen(zt_run.szArgs));
    return sName;
}

const char c_szStart[] =
    "Mode = Test\nTagMode = VTC\nTagElemMax = 2\nBeam = 3\nRawExpWeight = 0.5\n"
    "SubTag1 = +POS\nSubTag2 = -NUM\n";
const char c_szTrain[] =
    "MinThrAddFeature = 2\nMinThrPoolFeature = 3\nMinThrClosestFeature = 4\n"
    "CombiThr = 10\nLeftOnly = Yes\nFeatureArea = 1000\nFeatureSuggSize = 20000\n"
    "AmbClassArea = 100\n";
const char c_szLoop[] =
    "LambdaIterations = 0\nHeavySmoothing = no\nMultiPass = y\n"
    "TrainingIterationsMax = 2\nLambdaMax = 8\nLambdaMin = 0.25\nTrainCat = -1\n";

// The steps read every field they name: texts, the mode's number, bounded and plain numbers, yes/no,
// numbers with a preset and LambdaMax kept less 0.0001.
TEST(Options, StepsFillTheirFields) {
    OpenParFile(std::string(c_szStart) + c_szTrain + c_szLoop + "Features = m.txt\nTaggerID = me\n");
    modelRecType m = TestModel();
    ReadOptions(&zt_run, &m, FTAG_STEP_START);
    EXPECT_STREQ("Test", zt_run.szProgMode);
    EXPECT_EQ(FTAG_MODE_TEST, zt_run.fProgMode);
    EXPECT_STREQ("VTC", zt_run.szTagMode);
    EXPECT_STREQ("me", szTaggerID);
    EXPECT_EQ(2, m.cTagElem);
    EXPECT_EQ(3, m.cBeam);
    EXPECT_EQ(0.5, m.dRawExpWeight);
    ReadOptions(&zt_run, &m, FTAG_STEP_TRAIN);
    EXPECT_EQ(2, m.cThrMin);
    EXPECT_EQ(3, m.cPoolThr);
    EXPECT_EQ(4, m.cClosestThr);
    EXPECT_EQ(10, m.cCombiThr);
    EXPECT_EQ(1, m.fLeftOnly);
    EXPECT_EQ(1000, m.clFeatureAreaSize);
    EXPECT_EQ(20000, m.clFeatureSuggSize);
    EXPECT_EQ(100, m.clAmbClassAreaSize);
    ReadOptions(&zt_run, &m, FTAG_STEP_LOOP);
    EXPECT_EQ(0, m.iLambdaIterations);
    EXPECT_EQ(0, m.iHeavySmoothing);
    EXPECT_EQ(1, m.iMultiPass);
    EXPECT_EQ(2, m.iTrainingIterationsMax);
    EXPECT_EQ(8.0 - 0.0001, m.dLambdaMax);
    EXPECT_EQ(0.25, m.dLambdaMin);
    EXPECT_EQ(-1, m.iTrainCat);
    EXPECT_EQ(0, m.fGenerateAtErrors);  // absent: no
    EXPECT_EQ(0, m.fLambdaNearest);     // absent: no
    ReadOptions(&zt_run, &m, FTAG_STEP_TEST);
    EXPECT_STREQ("m.txt", m.szModelFile);
    szTaggerID[0] = 0;
}

// The first option in the order of reading decides the failure, with its own message and status;
// text that is not a number keeps the field's preset (or zero) and fails the range.
TEST(Options, OrderOfReadingDecidesTheFailure) {
    struct {
        std::string sText;
        ftagOptStepType step;
        int iStatus;
        const char* pszErr;
    } rgcase[] = {
        {"TagMode = vtc\nTagElemMax = 2\n", FTAG_STEP_START, 39, "ftag: GetValue Mode failed\n"},
        {"Mode = train\nTagMode = x\n", FTAG_STEP_START, 38, "ftag: wrong Mode: train\n"},
        {"Mode = Tag\nTagMode = vtc\n", FTAG_STEP_START, 817 % 256, "ftag: unknown tag mode vtc: code 0\n"},
        {"Mode = Tag\nTagMode = VTC\nTagElemMax = 32\nBeam = 0\n", FTAG_STEP_START, 18032 % 256,
         "ftagTagElemMax out of bounds <1..31>: 32\n"},
        {"Mode = Tag\nTagMode = VTC\nTagElemMax = 1\nBeam = 1\nSubTag1 = +LEMMA\n", FTAG_STEP_START,
         951 % 256, "ftag: SubTag1: category name LEMMA is reserved"},
        {std::string(c_szStart) + "RawExpWeight = abc\n", FTAG_STEP_START, 531 % 256,
         "ftag: Wrong RawExpWeight <0.000000001..0.999999999>: abc\n"},
        {"MinThrPoolFeature = 40000\n", FTAG_STEP_TRAIN, 31,
         "ftag: GetValue \\(segments\\) MinThrAddFeature"},
        {"MinThrAddFeature = 2\nMinThrPoolFeature = 40000\n", FTAG_STEP_TRAIN, 34,
         "ftag: model.cPoolThr out of bounds <1,30000>: 40000\n"},
        {std::string(c_szTrain) + "LeftOnly = maybe\n", FTAG_STEP_TRAIN, 872 % 256,
         "ftag: model.fLeftOnly out of bounds <0,1>: -1\n"},
        {std::string(c_szTrain) + "CombiThr = x\n", FTAG_STEP_TRAIN, 18032 % 256,
         "ftagCombiThr out of bounds <1..1000000000>: 0\n"},
        {std::string(c_szLoop) + "LambdaIterations = x\n", FTAG_STEP_LOOP, 844 % 256,
         "ftag: model.iLambdaIterations out of bounds <0,999>: -1\n"},
        {std::string(c_szLoop) + "TrainCat = 2\n", FTAG_STEP_LOOP, 875 % 256,
         "ftag: Wrong TrainCat <-1..1>: 2\n"},
        {std::string(c_szLoop) + "LambdaMax = 0.5\n", FTAG_STEP_LOOP, 878 % 256,
         "ftag: Wrong LambdaMax <1.0..10000.0>: 0.5\n"},
        {std::string(c_szLoop) + "GenerateAtErrors = maybe\n", FTAG_STEP_LOOP, 895 % 256,
         "ftag: model.fGenerateAtErrors out of bounds <0,1>: -1\n"},
        {std::string(c_szLoop) + "LambdaNearest = maybe\n", FTAG_STEP_LOOP, 896 % 256,
         "ftag: model.fLambdaNearest out of bounds <0,1>: -1\n"},
        {"", FTAG_STEP_TEST, 892 % 256, "ftag: GetValue \\(feature file\\) Features failed\n"},
    };
    for (const auto& c : rgcase) {
        OpenParFile(c.sText);
        modelRecType m = TestModel();
        m.cTagElem = 2;
        EXPECT_EXIT(ReadOptions(&zt_run, &m, c.step), testing::ExitedWithCode(c.iStatus), c.pszErr)
            << c.sText;
    }
}

// Per-iteration forms: an absent one takes the global setting, a present one its own range (the pool
// threshold goes to 300000 where the global option stops at 30000); CutSuggestions is read only
// with an entropy order; a refused value ends the run with the form's message.
TEST(Options, PerIterationForms) {
    OpenParFile(
        "MinThrPoolFeature1 = 40000\nLambdaMax1 = 4\nSortSuggestions1 = Count\nCutSuggestions1 = 0\n"
        "Models1 = General\nLeftOnly1 = no\nCutSuggestions0 = none\n");
    modelRecType m = TestModel();
    m.cThrMin = 5;
    m.cPoolThr = 6;
    m.cClosestThr = 7;
    m.dLambdaMax = 2.0 - 0.0001;
    m.dLambdaMin = 0.5;
    m.iSortSuggestions = 2;
    m.dCutSuggestions = 3.5;
    m.fModelAC = 1;
    m.fLeftOnly = 1;
    m.iFeatureMode = 2;
    m.clFeaturesGenerateMax = 99;
    strcpy(m.ftTemplates, "=base=");
    iterParamRecType ip0, ip1;
    ReadIterationParams(&zt_run, &m, 0, &ip0);
    ReadIterationParams(&zt_run, &m, 1, &ip1);
    EXPECT_EQ(5, ip0.ipcThrMin);
    EXPECT_EQ(6, ip0.ipcPoolThr);
    EXPECT_EQ(40000, ip1.ipcPoolThr);
    EXPECT_EQ(7, ip1.ipcClosestThr);
    EXPECT_EQ(m.dLambdaMax, ip0.ipdLambdaMax);
    EXPECT_EQ(4.0 - 0.0001, ip1.ipdLambdaMax);
    EXPECT_EQ(0.5, ip1.ipdLambdaMin);
    EXPECT_STREQ("=base=", ip1.ipszFeatureTemplates);
    EXPECT_EQ(2, ip0.ipiSortSugg);
    EXPECT_EQ(1024.0, ip0.ipdSuggEntropyThr);
    EXPECT_EQ(1, ip1.ipiSortSugg);
    EXPECT_EQ(-1.0, ip1.ipdSuggEntropyThr);
    EXPECT_EQ(1, ip0.ipfModelAC);
    EXPECT_EQ(0, ip1.ipfModelAC);
    EXPECT_EQ(1, ip1.ipfModelGeneral);
    EXPECT_EQ(1, ip0.ipfLeftOnly);
    EXPECT_EQ(0, ip1.ipfLeftOnly);
    EXPECT_EQ(99, ip1.ipilMaxFSG);

    struct {
        const char* pszText;
        int iStatus;
        const char* pszErr;
    } rgcase[] = {
        {"MinThrPoolFeature1 = 300001\n", 334 % 256,
         "ftag: MinThrPoolFeature1 value out of bounds <1,300000>: 300001\n"},
        {"LambdaMin1 = x\n", 336 % 256, "ftag: Wrong LambdaMin1 <0.0001..1.0>: x\n"},
        {"HeavySmoothing1 = 3\n", 339 % 256, "ftag: HeavySmoothing1 out of bounds <0,1>: 3\n"},
        {"LeftOnly1 = x\n", 344 % 256, "ftag: i out of bounds <0,1>: -1\n"},
        {"Models1 = x\n", 341 % 256, "ftag: Wrong Models1: x\n"},
        {"CutSuggestions1 = 33\n", 343 % 256, "ftag: Wrong CutSuggestions1 \\(0.0..32.0>: 33\n"},
    };
    for (const auto& c : rgcase) {
        OpenParFile(c.pszText);
        EXPECT_EXIT(ReadIterationParams(&zt_run, &m, 1, &ip1), testing::ExitedWithCode(c.iStatus), c.pszErr)
            << c.pszText;
    }
}

// ftag's listing, and the list of its names that morfa consults so as not to warn about them, are the
// same.
TEST(Options, ListingIsTheOneMorfaKnows) {
    std::vector<zbParamInfoRecType> rgpi = FtagParamInfo();
    ASSERT_EQ(rgpi.size(), zb_cpiFtag);
    for (size_t i = 0; i < rgpi.size(); i++) {
        EXPECT_STREQ(rgpi[i].pszName, zb_rgpiFtag[i].pszName);
        EXPECT_STREQ(rgpi[i].pszValues, zb_rgpiFtag[i].pszValues) << rgpi[i].pszName;
        EXPECT_STREQ(rgpi[i].pszDefault, zb_rgpiFtag[i].pszDefault) << rgpi[i].pszName;
    }
}

// The option tables of the user documentation are the ones the table generates. When this fails
// after a change of the table, put the text printed here into the file.
TEST(Options, DocumentationTablesAreGenerated) {
    std::string sTable = FtagOptionsMarkdown();
    std::string sDoc = ReadFile(std::string(ZT_DATA_DIR) + "/../../docs/user/ftag-options.md");
    ASSERT_FALSE(sDoc.empty());
    EXPECT_NE(sDoc.find(sTable), std::string::npos) << "docs/user/ftag-options.md lacks the tables:\n"
                                                    << sTable;
}

}  // namespace
