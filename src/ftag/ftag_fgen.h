// Feature templates and pool generation. ParseFT and ParseUIT are complete; InitModelTraining is a
// placeholder for now (the ambiguity classes are not built yet).
#ifndef FTAG_FGEN_H
#define FTAG_FGEN_H

#include "ftag_data.h"
#include "ftag_model.h"

enum { FT_TEMPLATE_SIZE = 250 };

// Not there yet: says so and returns 0 without reading its options or building classes.
int InitModelTraining(dataRecType* pdtT, modelRecType* pm);
// Turns a FeatureTemplates text (words base, base2, base3, base4 separated by '.', ',' or '+') into
// its canonical form "=base=..." in pszOut (FT_TEMPLATE_SIZE bytes); 0, any other word is fatal.
int ParseFT(char* pszOut, const char* psz);
// The same for UseInFeatures (ACs, Forms, Tags, SetElements).
int ParseUIT(char* pszOut, const char* psz);

#endif
