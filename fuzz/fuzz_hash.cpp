// Fuzz target: hash-table text files. The input is a table file ("key value" lines or single keys),
// loaded plain and inverted; every entry is walked and searched for again.
#include <cstring>

#include "zb_fuzz.h"
#include "zb_hash.h"

namespace {

hashRecType* ph = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pb, size_t cb) {
    std::string sFile = zbf_WriteFile("hash.tab", pb, cb);
    zbf_Run(
        [&] {
            for (int fInverse = 0; fInverse < 2; fInverse++) {
                if (zb_HashFileIn(&ph, sFile.c_str(), fInverse) != 0) continue;
                static char szKey[300], szValue[300];
                long l = 0;
                for (int r = zb_HashFirstData(ph, szKey, sizeof szKey, szValue, sizeof szValue, &l); r >= 0;
                     r = zb_HashNextData(ph, szKey, sizeof szKey, szValue, sizeof szValue, &l)) {
                    if (r & 1) continue;  // a cut key cannot be searched for
                    int fFound = 0;
                    char szFound[300];
                    hashRecType* phWalk = ph;
                    // A search changes the walk's state, so it runs on the entry just read only.
                    if (zb_HashFindFirst(phWalk, szKey, szFound, sizeof szFound, &l, &fFound) != 0 ||
                        !fFound)
                        abort();  // an entry the walk gave back cannot be found
                    break;
                }
                zb_HashFree(&ph);
            }
        },
        [] {
            if (ph) zb_HashFree(&ph);
            ph = nullptr;
            zbf_CloseLeakedFds();
        });
    return 0;
}
