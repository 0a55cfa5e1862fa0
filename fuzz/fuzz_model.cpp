// Fuzz target: model files. The first byte chooses the number of categories (1 to 3, named by the
// parameter file); the rest is the model file, read into the model record and released again.
#include <cstring>
#include <memory>

#include "ftag_model.h"
#include "ftag_modelfile.h"
#include "ftag_run.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_fuzz.h"

namespace {

runRecType run;
std::unique_ptr<modelRecType> pm(new modelRecType());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pb, size_t cb) {
    if (cb < 1) return 0;
    static int fInit = 0;
    if (!fInit) {
        std::string s = "SubTag1 = +POS\nSubTag2 = +GEN\nSubTag3 = -NUM\n";
        std::string sPar = zbf_WriteFile("model.par", reinterpret_cast<const uint8_t*>(s.data()), s.size());
        zb_ArgOpen(sPar.c_str());
        zb_StrCopy(run.szArgs, sizeof run.szArgs, sPar.c_str());
        zb_StrCopy(run.szPN, sizeof run.szPN, "ftag");
        fInit = 1;
    }
    const uint8_t bOptions = pb[0];
    std::string sModel = zbf_WriteFile("model.mod", pb + 1, cb - 1);
    zbf_Run(
        [&] {
            pm->prun = &run;
            pm->cTagElem = 1 + bOptions % 3;
            zb_StrCopy(pm->szModelFile, sizeof pm->szModelFile, sModel.c_str());
            ReadModel(pm.get());
        },
        [] {
            FreeModel(pm.get());
            *pm = modelRecType();
            zbf_CloseLeakedFds();
        });
    return 0;
}
