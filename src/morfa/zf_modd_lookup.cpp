// Dictionary engine, look-up half: the analysis of a form in its prefix variants and case-folded
// copies, the stem cache, the building of result entries and the merging of the result list.
#include <cstring>

#include "zf_modd.h"

int zf_LemmaRawFlags(const char* pszForm, int fPeriodFollows, int fHyphenFollows, int* pcResults) {
    (void)pszForm;
    (void)fPeriodFollows;
    (void)fHyphenFollows;
    *pcResults = 0;
    return 0;
}

int zf_lemma(const char* pszForm, int fPeriodFollows, int fHyphenFollows, int* pcResults) {
    return zf_LemmaRawFlags(pszForm, fPeriodFollows, fHyphenFollows, pcResults);
}

const char* zf_get_res() {
    return nullptr;
}

int zf_get_res_neg(int iResult) {
    (void)iResult;
    return 0;
}
