// Fuzz target: the data loader. The first byte chooses the program mode (training, test or tagging);
// the rest is the data file (markup or plain data lines) whose training, held-out and test segments
// are loaded into the data tables and counted.
#include <cstring>

#include "ftag_data.h"
#include "ftag_event.h"
#include "ftag_model.h"
#include "ftag_run.h"
#include "zb_arg.h"
#include "zb_fuzz.h"
#include "zb_hash.h"

namespace {

runRecType run;
modelRecType m;

void FreeTables() {
    // The tables live until the process ends in the programs; here they are emptied per input.
    for (dataRecType* pdt : {&run.dtT, &run.dtH, &run.dtS}) {
        if (pdt->rgpgap)
            for (long il = 0; il <= pdt->clLines; il++) FreeGap(&pdt->rgpgap[il]);
    }
    if (m.phStrArea) zb_HashFree(&m.phStrArea);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pb, size_t cb) {
    if (cb < 1) return 0;
    static std::string sPar;
    const uint8_t bOptions = pb[0];
    std::string sData = zbf_WriteFile("data.dat", pb + 1, cb - 1);
    if (sPar.empty()) {
        std::string s = "InData = " + sData +
                        "\nSentTag = Z#x\nSentForm = #\nSentLemma = #\nTrainStart = 0\nTrainLines = 20\n"
                        "HeldoutStart = 20\nHeldoutLines = 5\nTestStart = 25\nTestLines = 30\n";
        sPar = zbf_WriteFile("data.par", reinterpret_cast<const uint8_t*>(s.data()), s.size());
        zb_ArgOpen(sPar.c_str());
        zb_StrCopy(run.szPN, sizeof run.szPN, "ftag");
    }
    zbf_Run(
        [&] {
            m.fProgMode = bOptions % 3;
            m.cTagElem = 3;
            m.cBeam = 1;
            m.phStrArea = zb_HashNew(1000, 10000, 4000);
            zb_HashMemberPtr(m.phStrArea, "", &m.pszEmpty);
            m.prun = &run;
            m.pdtTrain = &run.dtT;
            m.pdtHeld = &run.dtH;
            m.pdtTest = &run.dtS;
            if (ReadData(sPar.c_str(), &m, "") != 0) return;
            for (dataRecType* pdt : {&run.dtT, &run.dtH, &run.dtS}) {
                GetUnigramCounts(&m, pdt);
                GetUnigramEnt(&m, pdt);
            }
        },
        [] {
            FreeTables();
            zbf_CloseLeakedFds();
        });
    return 0;
}
