// The feature pool: pool lines, counts and entropy, the pool file, grouping and re-sorting
// (placeholders for now).
#include "ftag_pool.h"

int GetHex(const char**) { return 0; }
int GetStr(char* pszOut, int, const char**, char) { return pszOut[0] = 0, 2; }
int AddFeatureFromStr(modelRecType*, const char*) { return -1; }
int ComputeFeatureCounts(modelRecType*, dataRecType*, int, acRecType*, fdRecType*) { return 0; }
int ComputeFeatureEntropy(const modelRecType*, fdRecType*) { return 0; }
int ReadFeaturesPool(modelRecType*) { return 99; }
int SortFeatureSugg(modelRecType*) { return 0; }
int ReSortFeatureSugg(dataRecType*, dataRecType*, modelRecType*) { return 0; }
void FreeFeatureSugg(modelRecType*) {}
int CmpFeatureEntropy(const void*, const void*) { return 0; }
int CmpFeatureCount(const void*, const void*) { return 0; }
int CmpFeatureCountOnly(const void*, const void*) { return 0; }
int StrCmpRef(const void*, const void*) { return 0; }
