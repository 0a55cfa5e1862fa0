// Fuzz target: parameter files. The input is a parameter file; every attribute it defines is looked
// up with its references expanded, and the values are split into fields.
#include <cstring>
#include <string>
#include <vector>

#include "zb_arg.h"
#include "zb_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pb, size_t cb) {
    std::string sPar = zbf_WriteFile("arg.par", pb, cb);
    zbf_Run(
        [&] {
            zb_ArgOpen(sPar.c_str());
            std::vector<std::string> rgsName;
            for (int i = 0; i < cargFiles; i++)
                if (rgargFile[i])
                    for (argAttrRecType* p = rgargFile[i]->pargAttrHead; p; p = p->pNext)
                        rgsName.push_back(p->pszName);
            rgsName.push_back("Log");
            static char szValue[ZB_ARG_MAX_VALUE + 2], szField[ZB_ARG_MAX_VALUE + 2];
            for (const std::string& sName : rgsName) {
                if (zb_ArgGetValue(sPar.c_str(), sName.c_str(), szValue, sizeof szValue) != 0) continue;
                int cField = zb_ArgCountFields(szValue);
                for (int i = 0; i <= cField; i++) zb_ArgGetField(szValue, i, szField, sizeof szField);
            }
        },
        [] {
            zb_ArgClose();
            zbf_CloseLeakedFds();
        });
    return 0;
}
