// Training loop (not there yet).
#include "ftag_train.h"

#include <cstdio>

#include "ftag_driver.h"

int TrainModel(dataRecType*, dataRecType*, modelRecType*) {
    fprintf(stderr, "%s: TrainModel is not there yet: no feature added\n", szPN);
    return 0;
}
void InstallIterationParams(modelRecType*, const iterParamRecType*) {}
int SuggestFeature(fdRecType*, dataRecType*, dataRecType*, modelRecType*, teRecType*, acRecType*, int) {
    return -1;
}
int AddFeature(const fdRecType*, modelRecType*, acRecType*) { return 1; }
int DelFeature(modelRecType*, acRecType*) { return 1; }
int LinkFeature(modelRecType*, dataRecType*, dataRecType*, int, acRecType*, long* pcl, long* pil, fdRecType*) {
    *pcl = 0;
    *pil = -1;
    return 0;
}
int LinkTrainFeature(modelRecType*, dataRecType*, dataRecType*, long, fdRecType*) { return 0; }
void FreePassLinks(dataRecType*) {}
double NextLambda(double, double) { return 0.5; }
void KeepBestLambda(long, double, long*, double*) {}
int SearchLambda(dataRecType*, modelRecType*, acRecType*, long, int, fdRecType*, long* pcl, double* pd) {
    *pcl = 0;
    *pd = 0.0;
    return 0;
}
