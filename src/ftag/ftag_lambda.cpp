// Lambda variation (not there yet).
#include "ftag_lambda.h"

void LinkFeatureChains(dataRecType*, modelRecType*) {}
int VaryLambdaVTC(dataRecType*, modelRecType*, int, fdRecType*, long, long) { return 0; }
void VaryLambdas(dataRecType*, dataRecType*, modelRecType*) {}
