// The small training corpus (two categories: part of speech and number) of the generation and pool
// tests and of the pool fuzz target, and the set-up of the global model that both make over it.
// Plain code without the test framework: the fuzz build has none.
#ifndef FTAG_POOL_CORPUS_H
#define FTAG_POOL_CORPUS_H

#include "ftag_data.h"
#include "ftag_model.h"
#include "ftag_run_fixture.h"
#include "zb_hash.h"

// Category 0 classes: NV at 0,1,4,5,7,8 (N at 0,4,7; V at 1,5,8), Z at 2,6,9, A at 3.
// Category 1 classes: PS at 5 (S) and 7 (P); S and X otherwise.
inline const char* const rgpszCorpus[] = {
    "NS|NV/S/|dog|dog|>NS/VS/", "VS|NV/S/|barks|bark|>VS/NS/", "ZX|Z/X/|.|.|>ZX/",
    "AS|A/S/|big|big|>AS/",     "NS|NV/S/|dog|dog|>NS/VS/",    "VS|NV/PS/|runs|run|>VS/NP/",
    "ZX|Z/X/|.|.|>ZX/",         "NP|NV/PS/|dogs|dog|>NP/VS/",  "VS|NV/S/|barks|bark|>VS/NS/",
    "ZX|Z/X/|.|.|>ZX/",
};
constexpr long clCorpus = 10;
// The held-out line and the test line that follow the training lines in the data file.
inline const char* const rgpszCorpusHeldTest[] = {"NS|NV/S/|dog|dog|>NS/VS/", "ZX|Z/X/|.|.|>ZX/"};

// The global model in training mode for the corpus's two categories with beam 1, its string store
// holding the empty string, and the three data tables. Returns what storing the empty string
// returned (0 or less when it is stored).
inline int SetUpCorpusModel() {
    UseTestRun(&model);
    model.fProgMode = FTAG_MODE_TRAIN;
    model.cTagElem = 2;
    model.cBeam = 1;
    model.phStrArea = zb_HashNew(200000, 400000, 4000);
    int r = zb_HashMemberPtr(model.phStrArea, "", &model.pszEmpty);
    model.pdtTrain = &zt_run.dtT;
    model.pdtHeld = &zt_run.dtH;
    model.pdtTest = &zt_run.dtS;
    return r;
}

// The training settings over the corpus: every category trained, pool threshold 1, closest-value
// threshold 3, and small areas for features, suggestions and classes.
inline void SetCorpusTrainingSettings() {
    model.iTrainCat = -1;
    model.cPoolThr = 1;
    model.cClosestThr = 3;
    model.clFeatureAreaSize = 1000;
    model.clFeatureSuggSize = 10000;
    model.clAmbClassAreaSize = 100;
}

// An empty pool: a fresh suggestion table, no suggestions, and no class with a range in the pool.
inline void ResetPool() {
    if (model.phFeatureSugg) zb_HashFree(&model.phFeatureSugg);
    model.phFeatureSugg = zb_HashNew(model.clFeatureSuggSize, 200000, 4000);
    model.cFeatureSugg = 0;
    model.pteSuggPrev = nullptr;
    model.pacSuggPrev = nullptr;
    for (long il = 0; il < model.cAmbClass; il++) {
        acRecType* pac = &model.rgacAmbClassArea[il];
        pac->ilFeatureSuggFirst = pac->ilFeatureSuggLast = pac->ilFeatureSuggAct = -1;
    }
}

#endif
