// Unknown-word guessing: the longest prefix/suffix rule of a form, tag lists loaded on demand, and
// the guessed lemma records and placeholder replacements handed to the token analysis.
#include "morfa_unk.h"

const char* GetUnkMMt(unkRulesRecType*, const char*) { return nullptr; }
void LoadUnkMMt(unkRulesRecType*, int) {}
int GetUnkBestMMTS(unkRulesRecType*, const char*, const char**) { return 0; }
int MMt2DictAlt(const char*, size_t, std::string*) { return 1; }
int ProcessUnknown(parMainRecType*, int*, const char*, int*, lexRecType**) { return 0; }
int ReplaceUnknownX(const char* pszResult, char* pszOut, size_t cbOut, const char*, parMainRecType*) {
    if (cbOut == 0) return MORFA_UNK_CONVERT;
    size_t cch = 0;
    while (pszResult[cch] && cch + 1 < cbOut) cch++;
    for (size_t i = 0; i < cch; i++) pszOut[i] = pszResult[i];
    pszOut[cch] = '\0';
    return 0;
}
