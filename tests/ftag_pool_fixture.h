// The small training corpus of ftag_pool_corpus.h loaded through the data loader from a plain data
// file, and the training set-up of the model over it; shared by the generation and pool tests.
#ifndef FTAG_POOL_FIXTURE_H
#define FTAG_POOL_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ftag_data.h"
#include "ftag_fgen.h"
#include "ftag_model.h"
#include "ftag_pool.h"
#include "ftag_pool_corpus.h"
#include "ftag_run_fixture.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"

// Loads the corpus once per suite and gives each test a known starting state over it. The suite
// set-up writes a data file and a parameter file to a temporary directory, opens the parameters
// and reads the data into the global model and the tables of zt_run. Because options and model
// outlive a test, SetUp puts back the settings that tests vary. A test then overrides options with
// Set and calls Init afterwards, since the training set-up reads them there.
class PoolFixture : public ::testing::Test {
   protected:
    static std::string sDir;

    static void SetUpTestSuite() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char szTemplate[] = "/tmp/ftag_pool_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(szTemplate));
        sDir = szTemplate;
        {
            // The inner scope closes the stream, so the lines are on disk before ReadData opens
            // the file.
            std::ofstream f(sDir + "/train.dat");
            for (const char* psz : rgpszCorpus) f << psz << "\n";
            for (const char* psz : rgpszCorpusHeldTest) f << psz << "\n";
        }
        std::string sPar = sDir + "/fgen.par";
        {
            std::ofstream f(sPar);
            f << "InData = " << sDir << "/train.dat\n"
              << "SentTag = ZX\nSentForm = #\nSentLemma = #\n"
              << "TrainStart = 0\nTrainLines = " << clCorpus << "\n"
              << "HeldoutStart = " << clCorpus << "\nHeldoutLines = 1\n"
              << "TestStart = " << clCorpus + 1 << "\nTestLines = 1\n"
              << "SubTag1 = +POS\nSubTag2 = -NUM\n"
              << "FeatureMode = Generate\nFeatureSugg = " << sDir << "/pool.txt\n"
              << "MaxFeaturesGenerate = 1000000\nCountMode = Batch\nModels = AC\n"
              << "SortSuggestions = Entropy\nCutSuggestions = none\n"
              << "FeatureTemplates = base\nUseInFeatures = ACs\n"
              << "Features = " << sDir << "/model.out\nAmbClassIgnore = ~\n";
        }
        zb_StrCopy(zt_run.szPN, sizeof(zt_run.szPN), "ftag");
        zb_StrCopy(zt_run.szArgs, sizeof(zt_run.szArgs), sPar.c_str());
        ASSERT_EQ(0, zb_ArgOpen(zt_run.szArgs));
        ASSERT_LE(SetUpCorpusModel(), 0);
        ASSERT_EQ(0, ReadData(zt_run.szArgs, &model, ""));
        // Class positions quoted in the tests count from 0 within these ten lines.
        ASSERT_EQ(clCorpus, zt_run.dtT.clData);
    }

    static void TearDownTestSuite() {
        std::string sCmd = "rm -rf '" + sDir + "'";
        // sDir is still empty if mkdtemp failed, and then there is nothing to remove.
        if (!sDir.empty() && system(sCmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", sDir.c_str());
    }

    // Sets an option of the parameter file for the next InitModelTraining.
    static void Set(const char* pszName, const char* pszValue) {
        ASSERT_EQ(0, zb_ArgSetValue(zt_run.szArgs, pszName, pszValue));
    }

    void SetUp() override {
        Set("FeatureMode", "Generate");
        Set("CountMode", "Batch");
        Set("Models", "AC");
        Set("SortSuggestions", "Entropy");
        Set("CutSuggestions", "none");
        Set("FeatureTemplates", "base");
        Set("UseInFeatures", "ACs");
        Set("MaxFeaturesGenerate", "1000000");
        model.cTagElem = 2;
        model.fLeftOnly = 0;
        SetCorpusTrainingSettings();
    }

    void TearDown() override {
        // Both frees are guarded: a test may skip Init, and SortFeatureSugg leaves the table
        // pointer null.
        if (model.rgfdFeatureSugg) FreeFeatureSugg(&model);
        if (model.phFeatureSugg) zb_HashFree(&model.phFeatureSugg);
        model.phFeatureSugg = nullptr;
    }

    // The training set-up, which must succeed, and a fresh suggestion table and pool.
    void Init() {
        // A test may call Init twice, so the previous pool's records go first.
        if (model.rgfdFeatureSugg) FreeFeatureSugg(&model);
        // Must precede ResetPool, which walks the model's classes to clear their ranges.
        ASSERT_EQ(0, InitModelTraining(&zt_run.dtT, &model));
        ResetPool();
    }

    // The suggestion table as (key + "|" + companion) -> count.
    static std::map<std::string, long> Keys() {
        std::map<std::string, long> map;
        char szKey[4000], szY[100];
        long l = 0;
        // A negative result ends the walk. A key K with companion V counted 4 becomes "K|V" -> 4;
        // equal joined texts add up.
        for (int r = zb_HashFirstData(model.phFeatureSugg, szKey, sizeof(szKey), szY, sizeof(szY), &l);
             r >= 0; r = zb_HashNextData(model.phFeatureSugg, szKey, sizeof(szKey), szY, sizeof(szY), &l))
            map[std::string(szKey) + "|" + szY] += l;
        return map;
    }

    // Rebuilds the map on each call, so it sees the table as it is now; an absent pair gives 0.
    static long Count(const std::string& sKey, const std::string& sY = "") {
        auto map = Keys();
        auto it = map.find(sKey + "|" + sY);
        return it == map.end() ? 0 : it->second;
    }

    static acRecType* Class(int te, const char* psz) {
        return FindAmbClassRec(psz, &model.rgteTagElem[te], &model);
    }

    static std::string Path(const char* pszName) { return sDir + "/" + pszName; }
};

// Inline lets several test sources include this header without duplicate definitions.
inline std::string PoolFixture::sDir;

#endif
