// Token analysis. For now it writes the token text (and its own period) so that the scanner runs
// end to end; the dictionary analyses are added here.
#include "morfa_lemma.h"

#include <cstring>

#include "morfa_scan.h"

int lemmatize(parMainRecType* pparMain, int fPeriodFollows, int fHyphenFollows, int fAbbr, int fNum,
              int fPhDot, int fForm, char* pszLemma) {
    (void)pparMain;
    (void)fPeriodFollows;
    (void)fHyphenFollows;
    (void)fAbbr;
    (void)fNum;
    (void)fForm;
    (void)pszLemma;
    WriteOutput(szFormIn, strlen(szFormIn));
    if (fPhDot) WriteOutput(".", 1);
    return 0;
}
