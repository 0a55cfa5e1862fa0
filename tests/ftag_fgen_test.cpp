// Training set-up (options, classes, global classes), template options, suggestion keys and the
// generation of the candidate features of each template over a small corpus.
#include "ftag_fgen.h"

#include "ftag_options.h"
#include "ftag_pool_fixture.h"

namespace {

using FgenTest = PoolFixture;

TEST_F(FgenTest, InitModelTrainingBuildsClassesAndGlobalClasses) {
    Init();
    EXPECT_STREQ("POS", model.rgpszTagElemName[0]);
    EXPECT_STREQ("NUM", model.rgpszTagElemName[1]);
    EXPECT_EQ(1, model.rgteTagElem[0].fActive);
    EXPECT_EQ(0, model.rgteTagElem[1].fActive);
    EXPECT_EQ(clCorpus, model.clTrainingSize);
    ASSERT_EQ(4, model.cAmbClass);

    // Category 0: global class first, then NV; the one-value classes Z and A get no record.
    const teRecType* pte0 = &model.rgteTagElem[0];
    EXPECT_EQ(0, pte0->iAmbClassFirst);
    EXPECT_EQ(2, pte0->cAmbClass);
    const acRecType* pacG = &model.rgacAmbClassArea[0];
    EXPECT_STREQ("~~ANVZ", pacG->pszAmbClass);
    EXPECT_EQ(1, pacG->fGlobalAC);
    EXPECT_EQ(clCorpus, pacG->clCnt);
    std::vector<long> vJoint(pacG->rgclCntJoint, pacG->rgclCntJoint + 6);
    EXPECT_EQ((std::vector<long>{0, 0, 1, 3, 3, 3}), vJoint);
    const acRecType* pacNV = &model.rgacAmbClassArea[1];
    EXPECT_STREQ("NV", pacNV->pszAmbClass);
    EXPECT_EQ(0, pacNV->fGlobalAC);
    EXPECT_EQ(6, pacNV->clCnt);
    EXPECT_EQ(3, pacNV->rgclCntJoint[0]);
    EXPECT_EQ(3, pacNV->rgclCntJoint[1]);
    EXPECT_EQ(-1, pacNV->ilFeatureFirst);
    EXPECT_EQ(-1, pacNV->ilFeatureSuggFirst);
    // The class text is the interned one that the data table holds.
    EXPECT_EQ(zt_run.dtT.rgdl[0].rgpszAC[0], pacNV->pszAmbClass);

    const teRecType* pte1 = &model.rgteTagElem[1];
    EXPECT_EQ(2, pte1->iAmbClassFirst);
    EXPECT_EQ(2, pte1->cAmbClass);
    EXPECT_STREQ("~~PSX", model.rgacAmbClassArea[2].pszAmbClass);
    EXPECT_EQ(6, pte1->rgclCntValue['S']);
    const acRecType* pacPS = &model.rgacAmbClassArea[3];
    EXPECT_STREQ("PS", pacPS->pszAmbClass);
    EXPECT_EQ(2, pacPS->clCnt);
    EXPECT_EQ(1, pacPS->rgclCntJoint[0]);  // P at 7
    EXPECT_EQ(1, pacPS->rgclCntJoint[1]);  // S at 5

    // The feature-pool options.
    EXPECT_EQ(0, model.iFeatureMode);
    EXPECT_EQ(1, model.fCountBatch);
    EXPECT_EQ(1, model.fModelAC);
    EXPECT_EQ(0, model.fModelGeneral);
    EXPECT_EQ(2, model.iSortSuggestions);
    EXPECT_EQ(1024.0, model.dCutSuggestions);
    EXPECT_STREQ("=base=", model.ftTemplates);
    EXPECT_EQ(1, model.fUseACs);
    EXPECT_EQ(0, model.fUseForms + model.fUseTags + model.fUseSetElements);
    EXPECT_STREQ("~", model.szACIgnore);
    EXPECT_EQ(nullptr, model.pteSuggPrev);
}

TEST_F(FgenTest, InitModelTrainingReadsTheOptionValues) {
    Set("CountMode", "Individual");
    Set("Models", "Both");
    Set("SortSuggestions", "Count");
    Set("CutSuggestions", "not read with Count");
    Set("UseInFeatures", "Forms+Tags.SetElements");
    Set("FeatureTemplates", "base2,base");
    Init();
    EXPECT_EQ(2, model.fCountBatch);
    EXPECT_EQ(1, model.fModelAC);
    EXPECT_EQ(1, model.fModelGeneral);
    EXPECT_EQ(1, model.iSortSuggestions);
    EXPECT_EQ(-1.0, model.dCutSuggestions);
    EXPECT_EQ(0, model.fUseACs);
    EXPECT_EQ(1, model.fUseForms);
    EXPECT_EQ(1, model.fUseTags);
    EXPECT_EQ(1, model.fUseSetElements);
    EXPECT_STREQ("=base2==base=", model.ftTemplates);
}

TEST_F(FgenTest, InitModelTrainingFailureCodes) {
    // The class area holds the global class of category 0 and nothing more: the next class fails.
    model.clAmbClassAreaSize = 1;
    EXPECT_EQ(909, InitModelTraining(&zt_run.dtT, &model));
    model.clAmbClassAreaSize = 2;
    EXPECT_EQ(1909, InitModelTraining(&zt_run.dtT, &model));  // no room for category 1's global class
    model.clAmbClassAreaSize = 100;
    Set("FeatureMode", "generate");
    EXPECT_EQ(972, InitModelTraining(&zt_run.dtT, &model));
    Set("FeatureMode", "Read");
    Set("FeatureTemplates", "not read in Read mode");
    EXPECT_EQ(0, InitModelTraining(&zt_run.dtT, &model));
    Set("AmbClassIgnore", "");
    EXPECT_EQ(990, InitModelTraining(&zt_run.dtT, &model));
    Set("AmbClassIgnore", "~");
    model.cTagElem = 3;  // no SubTag3
    EXPECT_EQ(949, InitModelTraining(&zt_run.dtT, &model));
    model.cTagElem = 2;
}

TEST_F(FgenTest, InitModelTrainingOptionErrorsEndTheProgram) {
    struct {
        const char* pszOption;
        const char* pszValue;
        int iStatus;
        const char* pszMessage;
    } rgCase[] = {
        {"MaxFeaturesGenerate", "0", 930, "Wrong MaxFeaturesGenerate <1..10000000>: 0"},
        {"CountMode", "batch", 125, "Wrong CountMode: batch"},
        {"Models", "Neither", 525, "Wrong Models: Neither"},
        {"SortSuggestions", "Random", 526, "Wrong SortSuggestions: Random"},
        {"CutSuggestions", "0", 527, "Wrong CutSuggestions \\(0.0..32.0>: 0"},
        {"CutSuggestions", "33", 527, "Wrong CutSuggestions"},
        {"FeatureTemplates", "base,,base2", 18032,
         "feature template value \\(of FeatureTemplates\\) unknown: "},
        {"UseInFeatures", "Lemmas", 18032,
         "Feature context template value \\(of UseInFeatures\\) unknown: Lemmas"},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.pszOption);
        Set(c.pszOption, c.pszValue);
        EXPECT_EXIT(InitModelTraining(&zt_run.dtT, &model), testing::ExitedWithCode(c.iStatus % 256),
                    c.pszMessage);
        SetUp();
    }
}

TEST(FgenParse, TemplateTexts) {
    char sz[FT_TEMPLATE_SIZE];
    struct {
        const char* pszIn;
        const char* pszOut;
    } rgFT[] = {{"base", "=base="}, {"base2,base", "=base2==base="}, {"base4+base3.", "=base4==base3="}},
      rgUIT[] = {{"Tags", "=Tags="}, {"ACs,Forms,SetElements", "=ACs==Forms==SetElements="}};
    for (const auto& c : rgFT) {
        EXPECT_EQ(0, ParseFT(sz, c.pszIn));
        EXPECT_STREQ(c.pszOut, sz);
    }
    for (const auto& c : rgUIT) {
        EXPECT_EQ(0, ParseUIT(sz, c.pszIn));
        EXPECT_STREQ(c.pszOut, sz);
    }
    EXPECT_EXIT(ParseFT(sz, ",base"), testing::ExitedWithCode(18032 % 256), "unknown: \n");
    EXPECT_EXIT(ParseFT(sz, "base5"), testing::ExitedWithCode(18032 % 256), "unknown: base5");
    std::string sLong("base");
    for (int i = 0; i < 41; i++) sLong += ",base";  // 42 x "=base=" = 252 characters
    EXPECT_EXIT(ParseFT(sz, sLong.c_str()), testing::ExitedWithCode(18032 % 256),
                "feature template values \\(of FeatureTemplates\\): too long");
}

TEST_F(FgenTest, TermTextsAndRefusals) {
    Init();
    model.cPoolThr = 3;
    const char* pszNV = zt_run.dtT.rgdl[0].rgpszAC[0];
    const char* pszPS = zt_run.dtT.rgdl[5].rgpszAC[1];
    sgTermRecType t;
    t.ctx = {FT_POS_SEARCH_LEFT, FT_ITEM_AC, pszNV, FT_ITEM_FORM, model.pszEmpty};
    t.pszValue = "dogs";
    t.cchValue = -1;
    char sz[100];
    EXPECT_EQ(0, FXSuggString(&t, sz, sizeof(sz), &model));
    EXPECT_STREQ("81207e_NV_dogs_", sz);
    EXPECT_EQ(601, FXSuggString(&t, sz, 15, &model));  // as long as the room
    EXPECT_EQ(0, FXSuggString(&t, sz, 16, &model));
    // No condition: a lone underscore; a value given by length; the item value when there is none.
    t.ctx = {1, -1, model.pszEmpty, FT_ITEM_VALUE + 1, model.pszEmpty};
    t.pszValue = "SX";
    t.cchValue = 1;
    EXPECT_EQ(0, FXSuggString(&t, sz, sizeof(sz), &model));
    EXPECT_STREQ("01ff01__S_", sz);
    t.ctx.pszItemValue = "P";
    t.pszValue = nullptr;
    EXPECT_EQ(0, FXSuggString(&t, sz, sizeof(sz), &model));
    EXPECT_STREQ("01ff01__P_", sz);
    // Class values: counted often enough (NV 6), too rarely (PS 2 < 3), never (VZ).
    t.ctx = {-1, -1, model.pszEmpty, FT_ITEM_AC, model.pszEmpty};
    t.pszValue = pszNV;
    t.cchValue = -1;
    EXPECT_EQ(0, FXSuggString(&t, sz, sizeof(sz), &model));
    EXPECT_STREQ("ffff20__NV_", sz);
    t.ctx.iItem = FT_ITEM_AC + 1;
    t.pszValue = pszPS;
    EXPECT_EQ(-1, FXSuggString(&t, sz, sizeof(sz), &model));
    t.ctx.iItem = FT_ITEM_AC;
    t.pszValue = "VZ";
    EXPECT_EQ(-2, FXSuggString(&t, sz, sizeof(sz), &model));
}

TEST_F(FgenTest, TermOrderingAndRepeatedTerms) {
    Init();
    const char* pszNV = zt_run.dtT.rgdl[0].rgpszAC[0];
    auto T = [&](int iPos, int iCond, const char* pszCond, int iItem, const char* pszVal, int cch) {
        sgTermRecType t;
        t.ctx = {iPos, iCond, pszCond ? pszCond : model.pszEmpty, iItem, model.pszEmpty};
        t.pszValue = pszVal;
        t.cchValue = cch;
        return t;
    };
    sgTermRecType a = T(-1, -1, nullptr, 0, "NS", 1), b = T(-1, -1, nullptr, 0, "N", -1);
    EXPECT_EQ(0, FeatureComponentCmp(&a, &b));  // the same value, once by length, once whole
    sgTermRecType c = T(-1, -1, nullptr, 0, "V", -1);
    EXPECT_LT(FeatureComponentCmp(&a, &c), 0);
    EXPECT_GT(FeatureComponentCmp(&c, &a), 0);
    sgTermRecType d = T(-2, -1, nullptr, 0, "V", -1);
    EXPECT_GT(FeatureComponentCmp(&c, &d), 0);
    sgTermRecType e = T(FT_POS_SEARCH_LEFT, FT_ITEM_AC, pszNV, 0, "V", -1);
    sgTermRecType f = T(FT_POS_SEARCH_LEFT, FT_ITEM_AC, "Z", 0, "V", -1);
    EXPECT_LT(FeatureComponentCmp(&e, &f), 0);
    EXPECT_EQ(0, FeatureComponentCmp(&e, &e));

    // A repeated term is written once and not counted.
    sgTermRecType rg[3] = {a, c, b};
    EXPECT_EQ(0, FGSuggString(0, "NV", 'N', 3, rg, &model));
    EXPECT_EQ(1, Count("00 NV 02__ffff00__N_ffff00__V_"));
    model.fCountBatch = 0;
    EXPECT_EQ(30, FGSuggString(0, "NV", 'N', 3, rg, &model));
}

// Template 1 over the corpus, class models, class items only.
TEST_F(FgenTest, TemplateOneCountsEveryContext) {
    Init();
    ASSERT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 1, 0, 1));
    // The previous word's number class is S at 1, 4 and 5 (class NV); context -1 registers twice.
    EXPECT_EQ(6, Count("00 NV 01__ffff21__S_"));
    // The word's own class: every position of the class, once.
    EXPECT_EQ(6, Count("00 NV 01__00ff20__NV_"));
    EXPECT_EQ(2, Count("01 PS 01__00ff21__PS_"));
    // Next word Z after 1, 5 and 8.
    EXPECT_EQ(3, Count("00 NV 01__01ff20__Z_"));
    // Nearest NV to the left (within four words): 1, 4 (from 0), 5, 8 (from 7), 7 (from 5); twice each.
    EXPECT_EQ(10, Count("00 NV 01__812020_NV_NV_"));
    // Nearest Z to the right: every NV position has one within four words.
    EXPECT_EQ(6, Count("00 NV 01__7f2020_Z_Z_"));
    // One-value classes generate nothing; the general model is off.
    for (const auto& kv : Keys()) {
        EXPECT_TRUE(kv.first.rfind("00 NV ", 0) == 0 || kv.first.rfind("01 PS ", 0) == 0) << kv.first;
        EXPECT_EQ('|', kv.first.back()) << kv.first;  // Batch: no companion
    }
}

TEST_F(FgenTest, ConditionsFollowTheClosestThreshold) {
    model.cClosestThr = 7;  // no class of category 0 and no value is frequent enough to be searched
    Init();
    ASSERT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 1, 0, 1));
    for (const auto& kv : Keys()) {
        EXPECT_EQ(std::string::npos, kv.first.find("__81")) << kv.first;
        EXPECT_EQ(std::string::npos, kv.first.find("__7f")) << kv.first;
    }
    for (int ch = 0; ch < 256; ch++) EXPECT_EQ(model.pszEmpty, model.rgszUnamb[ch]);
    model.cClosestThr = 3;
    ResetPool();
    ASSERT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 1, 0, 1));
    EXPECT_STREQ("Z", model.rgszUnamb['Z']);
    EXPECT_EQ(model.pszEmpty, model.rgszUnamb['A']);  // seen once
}

TEST_F(FgenTest, IndividualCountingKeepsTheTrueValue) {
    Set("CountMode", "Individual");
    Set("Models", "Both");
    Init();
    ASSERT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 1, 0, 1));
    EXPECT_EQ(4, Count("00 NV 01__ffff21__S_", "V"));  // at 1 and 5
    EXPECT_EQ(2, Count("00 NV 01__ffff21__S_", "N"));  // at 4
    EXPECT_EQ(0, Count("00 NV 01__ffff21__S_"));
    EXPECT_EQ(4, Count("00 -- 01__ffff21__S_", "V"));
}

TEST_F(FgenTest, RareClassValuesStayOutOfTheKeys) {
    model.cPoolThr = 4;  // Z and X occur 3 times, A once
    Init();
    EXPECT_EQ(-1, GenerateFSG5(&model, &zt_run.dtT, 1, 0, 1));  // the last list was refused
    EXPECT_EQ(0, Count("00 NV 01__01ff20__Z_"));
    EXPECT_EQ(6, Count("00 NV 01__ffff21__S_"));
    for (const auto& kv : Keys()) {
        EXPECT_EQ(std::string::npos, kv.first.find("20__Z_")) << kv.first;
        EXPECT_EQ(std::string::npos, kv.first.find("21__X_")) << kv.first;
    }
}

TEST_F(FgenTest, LeftOnlyAndTrainCat) {
    model.fLeftOnly = 1;
    model.iTrainCat = 1;
    Set("UseInFeatures", "ACs,Forms,Tags,SetElements");
    Init();
    ASSERT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 3, 0, 1));
    ASSERT_FALSE(Keys().empty());
    for (const auto& kv : Keys()) {
        EXPECT_EQ(0u, kv.first.rfind("01 PS ", 0)) << kv.first;
        // Every term begins after "__" or after the "_" that ends the previous term.
        for (size_t i = kv.first.find("__") + 2; i < kv.first.size() && kv.first[i] != '|';) {
            std::string sPos = kv.first.substr(i, 2);
            EXPECT_TRUE(sPos != "01" && sPos != "7f") << kv.first;
            for (int cUnderscore = 0; cUnderscore < 3; i++) cUnderscore += kv.first[i] == '_';
        }
    }
}

TEST_F(FgenTest, TemplateTwoDropsRepeatedTerms) {
    Set("UseInFeatures", "ACs,Tags");
    Init();
    ASSERT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 2, 0, 1));
    // [A, B] with A the class of category 0 at -1 is A alone: "01"; the second registration pairs A
    // with the true value instead.
    EXPECT_EQ(3, Count("00 NV 01__ffff20__NV_"));  // at 1, 5, 8 (after NV)
    // Previous word number class S with its part-of-speech class (first registration) ...
    EXPECT_EQ(2, Count("00 NV 02__ffff21__S_ffff20__NV_"));  // at 1 and 5
    // ... and with its true part of speech (second registration).
    EXPECT_EQ(2, Count("00 NV 02__ffff21__S_ffff00__N_"));  // at 1 and 5
    // The true tag of the word itself is never a term.
    for (const auto& kv : Keys()) EXPECT_EQ(std::string::npos, kv.first.find("__00ff00")) << kv.first;
}

TEST_F(FgenTest, TemplateFourAddsAFourthTerm) {
    Set("UseInFeatures", "ACs,Tags");
    Init();
    ASSERT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 4, 0, 1));
    auto map = Keys();
    ASSERT_FALSE(map.empty());
    for (const auto& kv : map) {
        const std::string& s = kv.first;
        size_t i = s.find("__") + 2;
        std::string sPos = s.substr(i, 2), sItem = s.substr(i + 4, 2);
        EXPECT_NE("7f", sPos) << s;  // nothing from the search to the right
        if (sPos == "81") {
            EXPECT_TRUE(sItem < "20" || (sItem > "3f" && sItem != "7e")) << s;
        }
    }
    // -1: previous POS class NV, previous number class S (twice: B is the class item too) and the
    // current POS class (H), with a fourth term for the class of the word two to the left.
    EXPECT_GT(Count("00 NV 03__ffff21__S_ffff20__NV_00ff20__NV_"), 0);
    // A true value or tag is a term only at words to the left: tagging has those from its beam, but
    // of the word itself and of the words to its right it has only the input's tag field.
    int cTrueTerms = 0;
    for (const auto& kv : map) {
        const std::string& s = kv.first;
        for (size_t i = s.find("__") + 2; i + 6 < s.size();) {
            std::string sPos = s.substr(i, 2), sCond = s.substr(i + 2, 2);
            int iItem = std::stoi(s.substr(i + 4, 2), nullptr, 16);
            // "_COND_VALUE_" with a condition, "__VALUE_" without one
            i = s.find('_', i + 6) + 1;
            i = sCond == "ff" ? i + 1 : s.find('_', i) + 1;
            i = s.find('_', i) + 1;
            if (iItem >= FT_ITEM_AC && iItem != FT_ITEM_TAG) continue;
            cTrueTerms++;
            EXPECT_TRUE(sPos == "ff" || sPos == "fe" || sPos == "81") << s;
        }
    }
    EXPECT_GT(cTrueTerms, 0);
}

TEST_F(FgenTest, GenerationStopsAtTheMaximum) {
    Set("MaxFeaturesGenerate", "3");
    Init();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 1, 0, 1));
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, sErr.find("Feature Generation ended before data line 1.")) << sErr;
    EXPECT_GT(model.phFeatureSugg->cRecs, 3);
}

TEST_F(FgenTest, OnlyMistaggedPositionsWithoutAll) {
    Init();
    for (long il = 0; il < clCorpus; il++) zt_run.dtT.rgrgfErr[0][il] = zt_run.dtT.rgrgfErr[1][il] = 0;
    zt_run.dtT.rgrgfErr[0][4] = 1;
    ASSERT_EQ(0, GenerateFSG5(&model, &zt_run.dtT, 1, 0, 0));
    EXPECT_EQ(1, Count("00 NV 01__00ff20__NV_"));
    EXPECT_EQ(2, Count("00 NV 01__ffff21__S_"));
    for (const auto& kv : Keys()) EXPECT_EQ(0u, kv.first.rfind("00 NV ", 0)) << kv.first;
    zt_run.dtT.rgrgfErr[0][4] = 0;
}

}  // namespace
