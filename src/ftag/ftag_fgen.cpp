// Feature templates and pool generation: the training set-up, the template options and the
// generation of suggestion keys (generation is still a placeholder).
#include "ftag_fgen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ftag_driver.h"
#include "zb_base.h"

int InitModelTraining(dataRecType*, modelRecType*) {
    fprintf(stderr, "%s: InitModelTraining is not there yet: no ambiguity classes built\n", szPN);
    return 0;
}

// Splits psz at '.', ',' and '+' and appends the mapped form of every word; a word that is not in
// rgpszWord (or is empty) is fatal with pszUnknown, a result that does not fit with pszTooLong.
static int ParseWords(char* pszOut, const char* psz, const char* const* rgpszWord, int cWord,
                      const char* pszOption, const char* pszUnknown) {
    std::string sOut;
    const char* pch = psz;
    while (true) {
        const char* pchEnd = pch + strcspn(pch, ".,+");
        std::string sWord(pch, pchEnd);
        if (!(sWord.empty() && *pchEnd == 0 && pch != psz)) {
            int i = 0;
            while (i < cWord && sWord != rgpszWord[i]) i++;
            if (i == cWord) {
                char sz[600];
                snprintf(sz, sizeof(sz), pszUnknown, pszOption, sWord.c_str());
                zb_FatalError(ZB_MOD_APP, 32, sz);
            }
            sOut += "=" + sWord + "=";
        }
        if (*pchEnd == 0) break;
        pch = pchEnd + 1;
    }
    if (sOut.size() >= 249) {
        char sz[600];
        snprintf(sz, sizeof(sz), "feature template values (of %s): too long: %.400s", pszOption,
                 sOut.c_str());
        zb_FatalError(ZB_MOD_APP, 32, sz);
    }
    zb_StrCopy(pszOut, FT_TEMPLATE_SIZE, sOut.c_str());
    return 0;
}

int ParseFT(char* pszOut, const char* psz) {
    static const char* const rgpsz[] = {"base", "base2", "base3", "base4"};
    return ParseWords(pszOut, psz, rgpsz, 4, "FeatureTemplates",
                      "feature template value (of %s) unknown: %s");
}

int ParseUIT(char* pszOut, const char* psz) {
    static const char* const rgpsz[] = {"ACs", "Forms", "Tags", "SetElements"};
    return ParseWords(pszOut, psz, rgpsz, 4, "UseInFeatures",
                      "Feature context template value (of %s) unknown: %s");
}

int GenerateFSG5(modelRecType*, dataRecType*, int, int, int) { return 0; }
int FGSuggStringModels(int, const char*, const char*, char, int, sgTermRecType*, modelRecType*) { return 0; }
int FGSuggStringModels4(dataRecType*, long, int, const char*, char, int, sgTermRecType*, modelRecType*) {
    return 0;
}
int FGSuggString(int, const char*, char, int, sgTermRecType*, modelRecType*) { return 0; }
int FXSuggString(const sgTermRecType*, char*, long, const modelRecType*) { return 0; }
int FeatureComponentCmp(const sgTermRecType*, const sgTermRecType*) { return 0; }
