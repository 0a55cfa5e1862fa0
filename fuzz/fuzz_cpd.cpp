// Fuzz target: compressed key files. The input is a compressed key file; it is opened, walked from its
// first key to its last with every record of every key, searched for a few keys, and its pattern names
// read.
#include <cstring>

#include "zb_cpd.h"
#include "zb_fuzz.h"
#include "zz_cp.h"

namespace {

cpdRecType* pcpd = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pb, size_t cb) {
    static int fInit = 0;
    if (!fInit) {
        zzSetTabFillInv("iso-8859-2");
        fInit = 1;
    }
    std::string sFile = zbf_WriteFile("keys.cpd", pb, cb);
    zbf_Run(
        [&] {
            pcpd = zb_CpdOpen(sFile.c_str());
            if (!pcpd) return;
            static char szKey[ZB_CPD_KEY_MAX + 10], szValue[4000];
            int n = 0, fNotFound = 1;
            long c = 0;
            for (int r = zb_CpdFindFirstLonger(pcpd, "", szKey, sizeof szKey, szValue, sizeof szValue, &n,
                                               &fNotFound);
                 r == 0 && !fNotFound && c < 100000;
                 r = zb_CpdGetNextLonger(pcpd, szKey, sizeof szKey, szValue, sizeof szValue, &n,
                                         &fNotFound))
                c++;
            const char* rgpszKey[] = {"", "a", "^^0", "^PREFMAX^", "zzzz"};
            for (const char* pszKey : rgpszKey) {
                char szCode[64];
                zb_CpdCvs(pszKey, szCode);
                c = 0;
                for (int r = zb_CpdFindFirst(pcpd, szCode, szValue, sizeof szValue, &n, &fNotFound);
                     r == 0 && !fNotFound && c < 10000;
                     r = zb_CpdGetNext(pcpd, szValue, sizeof szValue, &n, &fNotFound))
                    c++;
            }
            for (int i = 0; i < 1000; i++)
                if (zb_CpdPatternOfIndex(pcpd, szValue, 200, i) != 0) break;
            zb_CpdClose(pcpd);
            pcpd = nullptr;
        },
        [] {
            if (pcpd) zb_CpdClose(pcpd);
            pcpd = nullptr;
            zbf_CloseLeakedFds();
        });
    return 0;
}
