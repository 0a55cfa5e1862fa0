// Feature matching and tag probabilities (first cut: every call says no feature held).
#include "ftag_prob.h"

int FeatureCmpTag(const modelRecType*, const dataRecType*, long, int, const char*, const char*) { return 0; }
int Feature(const modelRecType*, const fdRecType*, const dataRecType*, long, int) { return 0; }
int FeatureCmpTrain(const modelRecType*, const char*, const dlRecType*, int, const char*) { return 0; }
int FeatureTrain(const modelRecType*, const fdRecType*, const dataRecType*, long) { return 0; }
int GetTagProbs(int, const acRecType*, double*, int* piBest, const modelRecType*, int, const dataRecType*, long) {
    *piBest = 0;
    return FT_PROB_NONE_HELD;
}
int FindBestTag(int iMode, const acRecType* pacCand, int* piBest, const modelRecType* pm, int iTagElem,
                const dataRecType* pdt, long ilData) {
    return GetTagProbs(iMode, pacCand, nullptr, piBest, pm, iTagElem, pdt, ilData);
}
