// Token analysis: writes one token's text and its analyses to the scanner's output.
#ifndef MORFA_LEMMA_H
#define MORFA_LEMMA_H

#include "morfa_driver.h"

// Analyses the token in szFormIn with the annotation text pszLemma (empty when none).
// Returns 0 on success, otherwise a result that ends the scan.
int lemmatize(parMainRecType* pparMain, int fPeriodFollows, int fHyphenFollows, int fAbbr, int fNum,
              int fPhDot, int fForm, char* pszLemma);

#endif
