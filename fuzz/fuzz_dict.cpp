// Fuzz target: dictionary files (stem file and endings file). The first byte chooses which of the two
// files of the prepared dictionary the rest of the input replaces; the dictionary is loaded, both
// files are walked key by key, and a few forms are looked up.
#include <cstring>
#include <string>

#include "zb_fuzz.h"
#include "zf_modd.h"

namespace {

// Says whether zf_end is still owed: 1 from a successful zf_init until zf_end has run. A fatal
// exit in between leaves it at 1, and the reset before the next run then ends the dictionary.
int fLoaded = 0;

std::string ReadFixture(const std::string& sName) {
    std::string s;
    FILE* f = fopen(sName.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "fuzz: no fixture %s (set ZB_FUZZ_DIR)\n", sName.c_str());
        abort();
    }
    char rgb[4096];
    for (size_t cb; (cb = fread(rgb, 1, sizeof rgb, f)) > 0;) s.append(rgb, cb);
    fclose(f);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pb, size_t cb) {
    if (cb < 1) return 0;
    // Both fixtures are read once per process. Each input overwrites one of the two files on disk,
    // so the intact bytes of the other must come from memory.
    static std::string sStem = ReadFixture(zbf_FixtureDir() + "/dict/lemmaw.cpd");
    static std::string sEnd = ReadFixture(zbf_FixtureDir() + "/dict/lemmae.cpd");
    int fStem = pb[0] & 1;
    // Written for its name alone: the next two suffixes extend "dict" by "w.cpd" and "e.cpd", so
    // this path is the common prefix that zf_init gets.
    std::string sPrefix = zbf_WriteFile("dict", nullptr, 0);
    zbf_WriteFile("dictw.cpd", fStem ? pb + 1 : reinterpret_cast<const uint8_t*>(sStem.data()),
                  fStem ? cb - 1 : sStem.size());
    zbf_WriteFile("dicte.cpd", fStem ? reinterpret_cast<const uint8_t*>(sEnd.data()) : pb + 1,
                  fStem ? sEnd.size() : cb - 1);
    zbf_Run(
        [&] {
            zf_dict.hDict = zf_dict.hEnd = -1;
            if (zf_init(sPrefix.c_str(), "iso-8859-2") != 0) return;
            fLoaded = 1;
            zf_walkRecType w;
            zf_walkinit(&w);
            // The cap ends the walk even when a damaged file leads it round in a circle.
            for (int c = 0; c < 10000 && zf_ewalk(&w) == 1; c++) {
            }
            zf_walkinit(&w);
            std::vector<std::string> rgsForm = {"zena",   "lipy",     "kose",   "atd",  "severo", "ruka",
                                                "nezena", "nejkvaty", "qwerty", "Zeny", "a",      ""};
            for (int c = 0; c < 10000 && zf_dwalk(&w) == 1; c++) {
                // Forms are made from the first 20 stem keys alone; the walk itself goes on to its
                // end or the cap.
                if (c >= 20) continue;
                char szPlain[sizeof w.szKey];
                std::string sKey(w.szKey, static_cast<size_t>(w.cchKey));
                zf_inv_cvs(sKey.c_str(), szPlain);
                rgsForm.push_back(std::string(szPlain) + "a");
            }
            for (const std::string& sForm : rgsForm)
                for (int fPeriod = 0; fPeriod < 2; fPeriod++) {
                    // The two passes call zf_lemma with the flag pairs (0, 1) and (1, 0).
                    int cResults = 0;
                    zf_lemma(sForm.c_str(), fPeriod, !fPeriod, &cResults);
                    for (int i = 0; i < cResults && zf_get_res(); i++) zf_get_res_neg(i);
                }
            zf_end(0);
            fLoaded = 0;
        },
        [] {
            if (fLoaded) zf_end(0);
            fLoaded = 0;
            zbf_CloseLeakedFds();
        });
    return 0;
}
