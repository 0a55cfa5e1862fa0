// Fuzz target: feature pool files and lines. A small training corpus is loaded and set up for
// training once; each input is a pool file read into the pool (every line parsed, counted on the
// training data and kept or dropped), then the pool is sorted by entropy and released.
#include <cstring>

#include "ftag_data.h"
#include "ftag_fgen.h"
#include "ftag_model.h"
#include "ftag_pool.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_fuzz.h"
#include "zb_hash.h"

// The corpus is that of the generation and pool tests.
#include "../tests/ftag_pool_corpus.h"

namespace {

// The pool of the previous input goes: its records, and the suggestion table made afresh.
void ResetForNextInput() {
    if (model.rgfdFeatureSugg) FreeFeatureSugg(&model);
    ResetPool();
}

void Init() {
    std::string sData;
    for (const char* psz : rgpszCorpus) sData += std::string(psz) + "\n";
    for (const char* psz : rgpszCorpusHeldTest) sData += std::string(psz) + "\n";
    std::string sDataFile =
        zbf_WriteFile("pool.dat", reinterpret_cast<const uint8_t*>(sData.data()), sData.size());
    std::string sPool = zbf_WriteFile("pool.txt", nullptr, 0);
    std::string s =
        "InData = " + sDataFile +
        "\nSentTag = ZX\nSentForm = #\nSentLemma = #\nTrainStart = 0\nTrainLines = 10\n"
        "HeldoutStart = 10\nHeldoutLines = 1\nTestStart = 11\nTestLines = 1\n"
        "SubTag1 = +POS\nSubTag2 = -NUM\nFeatureMode = Read\nCountMode = Batch\nModels = Both\n"
        "SortSuggestions = Entropy\nCutSuggestions = none\nFeatureTemplates = base\n"
        "UseInFeatures = ACs\nMaxFeaturesGenerate = 1000000\nAmbClassIgnore = ~\nFeatureSugg = " +
        sPool + "\nFeatures = " + sPool + ".model\n";
    std::string sPar = zbf_WriteFile("pool.par", reinterpret_cast<const uint8_t*>(s.data()), s.size());
    zb_StrCopy(zt_run.szPN, sizeof zt_run.szPN, "ftag");
    zb_StrCopy(zt_run.szArgs, sizeof zt_run.szArgs, sPar.c_str());
    zb_ArgOpen(zt_run.szArgs);
    SetUpCorpusModel();
    if (ReadData(zt_run.szArgs, &model, "") != 0) abort();
    SetCorpusTrainingSettings();
    if (InitModelTraining(&zt_run.dtT, &model) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pb, size_t cb) {
    static int fInit = 0;
    if (!fInit) {
        Init();
        fInit = 1;
    }
    std::string sPool = zbf_WriteFile("pool.txt", pb, cb);
    zbf_Run(
        [&] {
            zb_StrCopy(model.szFeaturePool, sizeof model.szFeaturePool, sPool.c_str());
            if (ReadFeaturesPool(&model) == 0) ReSortFeatureSugg(&zt_run.dtT, &zt_run.dtH, &model);
        },
        [] {
            ResetForNextInput();
            zbf_CloseLeakedFds();
        });
    return 0;
}
