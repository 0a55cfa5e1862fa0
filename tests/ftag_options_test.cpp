// Option reading of the tagger: the yes/no family and the per-iteration record print-out.
#include "ftag_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Options, YesNoFamily) {
    struct {
        const char* psz;
        int fOk, i;
    } rg[] = {{"y", 1, 1}, {"Y", 1, 1},   {"yes", 1, 1},  {"Yes", 1, 1},   {"YES", 1, 1}, {"n", 1, 0},
              {"N", 1, 0}, {"no", 1, 0},  {"No", 1, 0},   {"NO", 1, 0},    {"1", 1, 1},   {"0", 1, 0},
              {"2", 1, 2}, {" 1x", 1, 1}, {"yES", 0, -1}, {"nope", 0, -1}, {"", 0, -1}};
    for (auto& c : rg) {
        int i = -1;
        EXPECT_EQ(c.fOk, ReadYesNo(c.psz, &i)) << c.psz;
        EXPECT_EQ(c.i, i) << c.psz;
    }
}

TEST(Options, IterationRecordPrintOut) {
    iterParamRecType ip{};
    ip.iIteration = 3;
    ip.ipcThrMin = 2;
    ip.ipcPoolThr = 40000;
    ip.ipcClosestThr = 5;
    ip.ipilMaxFSG = 77;
    ip.ipdLambdaMax = 3.9999;
    ip.ipdLambdaMin = 0.25;
    snprintf(ip.ipszFeatureTemplates, sizeof(ip.ipszFeatureTemplates), "=base=");
    ip.ipfModelAC = 1;
    ip.ipfUITTags = 1;
    ip.ipiSortSugg = 2;
    ip.ipdSuggEntropyThr = 1024.0;
    ip.ipfLeftOnly = 1;
    testing::internal::CaptureStderr();
    PrintIterationParams(&ip);
    EXPECT_EQ(
        "----- Params for iteration 3:\n"
        "ipcThrMin = 2, ipcPoolThr = 40000, ipcClosestThr = 5\n"
        "ipdLambdaMax =   3.99990000, ipdLambdaMin =   0.25000000\n"
        "ipszFeatureTemplates = =base=, ipilMaxFSG = 77\n"
        "ipiHeavySmoothing = 0, ipiMultiPass = 0\n"
        "ipfModelAC = 1, ipfModelGeneral = 0\n"
        "ipfUITForms = 0, ipfUITACs = 0, ipfUITTags = 1, ipfUITSetElements = 0\n"
        "ipiSortSugg = 2, ipdSuggEntropyThr = 1024.00000000, ipfLeftOnly = 1\n",
        testing::internal::GetCapturedStderr());
}

}  // namespace
