// The tagger's driver: global options, option reading and validation, the per-iteration
// training settings and the sequence of one run in each mode.
#include "ftag_driver.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "ftag_data.h"
#include "ftag_errrate.h"
#include "ftag_fgen.h"
#include "ftag_modelfile.h"
#include "ftag_train.h"
#include "ftag_vtc.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"
#include "zb_help.h"
#include "zb_outfile.h"

char szPN[FTAG_SZ];
char szArgs[FTAG_SZ];
char szLogFile[FTAG_SZ];
FILE* fLogFile;
char szInputAC[FTAG_SZ];
FILE* fInputAC;
char szProgMode[FTAG_SZ];
int fProgMode;
char szTagMode[FTAG_SZ];
int iRC;
int fDebug2, fDebug3, fDebug4, fDebug5, fDebug6, fDebug7, fDebug8, fDebug10;
int fDebugFull;
dataRecType dtT, dtH, dtS;

enum { ZB_ARG_UNDEFINED = 3, FTAG_MSG = 32 };

// Looks an option up in the parameter file: 1 when present (value in psz), 0 when absent.
static int GetOption(const char* pszName, char* psz) {
    return zb_ArgGetValue(szArgs, pszName, psz, FTAG_ARGBUF) != ZB_ARG_UNDEFINED;
}

// Conversions as by "%d", "%ld" and "%lf": leading white space skipped, the longest numeric prefix
// taken, the rest ignored. 1 when a number was found. Values beyond the type are clamped to its limits
// (they then fail every range check) instead of overflowing.
static int ScanLong(const char* psz, long* pl) {
    char* pchEnd;
    errno = 0;
    long l = strtol(psz, &pchEnd, 10);
    if (pchEnd == psz) return 0;
    *pl = l;
    return 1;
}

static int ScanInt(const char* psz, int* pi) {
    long l;
    if (!ScanLong(psz, &l)) return 0;
    *pi = l > INT_MAX ? INT_MAX : l < INT_MIN ? INT_MIN : (int)l;
    return 1;
}

static int ScanDouble(const char* psz, double* pd) {
    char* pchEnd;
    double d = strtod(psz, &pchEnd);
    if (pchEnd == psz) return 0;
    *pd = d;
    return 1;
}

// True when d lies in [dLow, dHigh]; a NaN never does.
static bool InRange(double d, double dLow, double dHigh) {
    return d >= dLow && d <= dHigh;
}

int ReadYesNo(const char* psz, int* pi) {
    static const char* const rgpszYes[] = {"y", "Y", "yes", "Yes", "YES"};
    static const char* const rgpszNo[] = {"n", "N", "no", "No", "NO"};
    for (const char* p : rgpszYes)
        if (!strcmp(psz, p)) return *pi = 1, 1;
    for (const char* p : rgpszNo)
        if (!strcmp(psz, p)) return *pi = 0, 1;
    return ScanInt(psz, pi);
}

// The "no" words, and "none" in three spellings, switch the suggestion cut off.
static int IsNoCut(const char* psz) {
    static const char* const rgpsz[] = {"n", "N", "no", "No", "NO", "none", "None", "NONE"};
    for (const char* p : rgpsz)
        if (!strcmp(psz, p)) return 1;
    return 0;
}

enum { FTAG_NO_CUT = 1024 };

void PrintIterationParams(const iterParamRecType* pip) {
    fprintf(stderr, "----- Params for iteration %d:\n", pip->iIteration);
    fprintf(stderr, "ipcThrMin = %d, ipcPoolThr = %d, ipcClosestThr = %d\n", pip->ipcThrMin,
            pip->ipcPoolThr, pip->ipcClosestThr);
    fprintf(stderr, "ipdLambdaMax = %12.8f, ipdLambdaMin = %12.8f\n", pip->ipdLambdaMax, pip->ipdLambdaMin);
    fprintf(stderr, "ipszFeatureTemplates = %s, ipilMaxFSG = %ld\n", pip->ipszFeatureTemplates,
            pip->ipilMaxFSG);
    fprintf(stderr, "ipiHeavySmoothing = %d, ipiMultiPass = %d\n", pip->ipiHeavySmoothing,
            pip->ipiMultiPass);
    fprintf(stderr, "ipfModelAC = %d, ipfModelGeneral = %d\n", pip->ipfModelAC, pip->ipfModelGeneral);
    fprintf(stderr, "ipfUITForms = %d, ipfUITACs = %d, ipfUITTags = %d, ipfUITSetElements = %d\n",
            pip->ipfUITForms, pip->ipfUITACs, pip->ipfUITTags, pip->ipfUITSetElements);
    fprintf(stderr, "ipiSortSugg = %d, ipdSuggEntropyThr = %12.8f, ipfLeftOnly = %d\n", pip->ipiSortSugg,
            pip->ipdSuggEntropyThr, pip->ipfLeftOnly);
}

// Per-iteration options. A present option whose text is not a number (or, for the yes/no options, not
// a member of the family) is a range error of that option, as a global option whose text does not
// convert fails its range test: the value shown is 0 (-1 for the yes/no options).

static void IterInt(const char* pszBase, int i, int* pField, int iDefault, int iLow, int iHigh,
                    const char* pszRange, int iStatus) {
    char szName[FTAG_SZ], sz[FTAG_SZ];
    snprintf(szName, sizeof(szName), "%s%d", pszBase, i);
    if (!GetOption(szName, sz)) {
        *pField = iDefault;
        return;
    }
    int v = 0;
    if (!ScanInt(sz, &v) || v < iLow || v > iHigh)
        FtagQuit(iStatus, "%s: %s value out of bounds <%s>: %d\n", szPN, szName, pszRange, v);
    *pField = v;
}

static void IterYesNo(const char* pszBase, int i, int* pField, int iDefault, const char* pszFormat,
                      int iStatus, bool fNameInMessage) {
    char szName[FTAG_SZ], sz[FTAG_SZ];
    snprintf(szName, sizeof(szName), "%s%d", pszBase, i);
    if (!GetOption(szName, sz)) {
        *pField = iDefault;
        return;
    }
    int v = -1;
    if (!ReadYesNo(sz, &v) || (v != 0 && v != 1)) {
        if (fNameInMessage) FtagQuit(iStatus, pszFormat, szPN, szName, v);
        FtagQuit(iStatus, pszFormat, szPN, v);
    }
    *pField = v;
}

static void IterDouble(const char* pszBase, int i, double* pField, double dDefault, double dLow,
                       double dHigh, const char* pszRange, int iStatus) {
    char szName[FTAG_SZ], sz[FTAG_SZ];
    snprintf(szName, sizeof(szName), "%s%d", pszBase, i);
    if (!GetOption(szName, sz)) {
        *pField = dDefault;
        return;
    }
    double d = 0.0;
    if (!ScanDouble(sz, &d) || !InRange(d, dLow, dHigh))
        FtagQuit(iStatus, "%s: Wrong %s <%s>: %s\n", szPN, szName, pszRange, sz);
    *pField = d;
}

void ReadIterationParams(int i, iterParamRecType* pip) {
    char szName[FTAG_SZ], sz[FTAG_SZ];
    memset(pip, 0, sizeof(*pip));
    pip->iIteration = i;
    IterInt("MinThrAddFeature", i, &pip->ipcThrMin, (int)model.cThrMin, 1, 2000000, "1,2000000", 332);
    IterInt("MinThrPoolFeature", i, &pip->ipcPoolThr, (int)model.cPoolThr, 1, 300000, "1,300000", 334);
    IterInt("MinThrClosestFeature", i, &pip->ipcClosestThr, (int)model.cClosestThr, 1, 2000000, "1,2000000",
            333);
    IterDouble("LambdaMax", i, &pip->ipdLambdaMax, model.dLambdaMax + 0.0001, 1.0, 10000.0, "1.0..10000.0",
               335);
    pip->ipdLambdaMax -= 0.0001;
    IterDouble("LambdaMin", i, &pip->ipdLambdaMin, model.dLambdaMin, 0.0001, 1.0, "0.0001..1.0", 336);

    snprintf(szName, sizeof(szName), "FeatureTemplates%d", i);
    if (GetOption(szName, sz))
        ParseFT(pip->ipszFeatureTemplates, sz);
    else
        zb_StrCopy(pip->ipszFeatureTemplates, sizeof(pip->ipszFeatureTemplates), model.ftTemplates);

    snprintf(szName, sizeof(szName), "UseInFeatures%d", i);
    if (GetOption(szName, sz)) {
        UseInFeaturesFlags(sz, &pip->ipfUITForms, &pip->ipfUITACs, &pip->ipfUITTags,
                           &pip->ipfUITSetElements);
    } else {
        pip->ipfUITForms = model.fUseForms;
        pip->ipfUITACs = model.fUseACs;
        pip->ipfUITTags = model.fUseTags;
        pip->ipfUITSetElements = model.fUseSetElements;
    }

    IterYesNo("HeavySmoothing", i, &pip->ipiHeavySmoothing, model.iHeavySmoothing,
              "%s: %s out of bounds <0,1>: %d\n", 339, true);
    IterYesNo("MultiPass", i, &pip->ipiMultiPass, model.iMultiPass, "%s: %s out of bounds <0,1>: %d\n", 340,
              true);

    snprintf(szName, sizeof(szName), "Models%d", i);
    if (!GetOption(szName, sz)) {
        pip->ipfModelAC = model.fModelAC;
        pip->ipfModelGeneral = model.fModelGeneral;
    } else if (!strcmp(sz, "AC")) {
        pip->ipfModelAC = 1, pip->ipfModelGeneral = 0;
    } else if (!strcmp(sz, "General")) {
        pip->ipfModelAC = 0, pip->ipfModelGeneral = 1;
    } else if (!strcmp(sz, "Both")) {
        pip->ipfModelAC = 1, pip->ipfModelGeneral = 1;
    } else {
        FtagQuit(341, "%s: Wrong %s: %s\n", szPN, szName, sz);
    }

    snprintf(szName, sizeof(szName), "SortSuggestions%d", i);
    if (!GetOption(szName, sz))
        pip->ipiSortSugg = model.iSortSuggestions;
    else if (!strcmp(sz, "Count"))
        pip->ipiSortSugg = 1;
    else if (!strcmp(sz, "Entropy"))
        pip->ipiSortSugg = 2;
    else
        FtagQuit(342, "%s: Wrong %s: %s\n", szPN, szName, sz);

    pip->ipdSuggEntropyThr = -1.0;
    if (pip->ipiSortSugg == 2) {
        snprintf(szName, sizeof(szName), "CutSuggestions%d", i);
        if (!GetOption(szName, sz)) {
            pip->ipdSuggEntropyThr = model.dCutSuggestions;
        } else if (IsNoCut(sz)) {
            pip->ipdSuggEntropyThr = FTAG_NO_CUT;
        } else {
            double d = 0.0;
            if (!ScanDouble(sz, &d) || !(d > 0.0 && d <= 32.0))
                FtagQuit(343, "%s: Wrong %s (0.0..32.0>: %s\n", szPN, szName, sz);
            pip->ipdSuggEntropyThr = d;
        }
    }

    IterYesNo("LeftOnly", i, &pip->ipfLeftOnly, model.fLeftOnly, "%s: i out of bounds <0,1>: %d\n", 344,
              false);

    pip->ipilMaxFSG = model.clFeaturesGenerateMax;
    if (model.iFeatureMode == 0 || model.iFeatureMode == 1) {
        snprintf(szName, sizeof(szName), "MaxFeaturesGenerate%d", i);
        if (GetOption(szName, sz)) {
            long l = 0;
            if (!ScanLong(sz, &l) || l < 1 || l > 10000000)
                FtagQuit(346, "%s: Wrong %s <1..10000000>: %s\n", szPN, szName, sz);
            pip->ipilMaxFSG = l;
        }
    }
}

void FormatDuration(char* psz, unsigned long cb, const char* pszPN, long d) {
    long lDays = d / 86400;
    long lHours = d / 3600 - 24 * lDays;
    long lMinutes = d / 60 - 1440 * lDays - 60 * lHours;
    snprintf(psz, cb, "%s: duration: (days:hours:minutes) %d:%02d:%02d.\n", pszPN, (int)lDays, (int)lHours,
             (int)lMinutes);
}

// ---- Global options.

// An integer option that must lie in [lLow, lHigh]; absent or out of range are fatal errors.
static long FatalRangeOption(const char* pszName, long lLow, long lHigh) {
    char sz[FTAG_SZ];
    if (!GetOption(pszName, sz)) FtagFatal("%s: GetValue %s failed\n", szPN, pszName);
    long l = 0;
    ScanLong(sz, &l);
    if (l < lLow || l > lHigh) FtagFatal("%s%s out of bounds <1..%ld>: %ld\n", szPN, pszName, lHigh, l);
    return l;
}

// A numeric option read into *pl (which keeps its value when the text does not convert), then
// checked against [lLow, lHigh]; the messages name the model field.
static void StatusRangeOption(const char* pszName, long* pl, long lLow, long lHigh,
                              const char* pszAbsentFormat, int iAbsent, const char* pszRangeFormat,
                              int iRange) {
    char sz[FTAG_SZ];
    if (!GetOption(pszName, sz)) FtagQuit(iAbsent, pszAbsentFormat, szPN, pszName);
    ScanLong(sz, pl);
    if (*pl < lLow || *pl > lHigh) FtagQuit(iRange, pszRangeFormat, szPN, *pl);
}

static void StatusRangeInt(const char* pszName, int* pi, long lLow, long lHigh, const char* pszAbsentFormat,
                           int iAbsent, const char* pszRangeFormat, int iRange) {
    long l = *pi;
    StatusRangeOption(pszName, &l, lLow, lHigh, pszAbsentFormat, iAbsent, pszRangeFormat, iRange);
    *pi = (int)l;
}

static void YesNoOption(const char* pszName, int* pi, int iAbsent, const char* pszRangeFormat, int iRange) {
    char sz[FTAG_SZ];
    *pi = -1;
    if (!GetOption(pszName, sz)) FtagQuit(iAbsent, "%s: GetValue %s failed\n", szPN, pszName);
    ReadYesNo(sz, pi);
    if (*pi != 0 && *pi != 1) FtagQuit(iRange, pszRangeFormat, szPN, *pi);
}

static void DoubleOption(const char* pszName, double* pd, double dLow, double dHigh, int iAbsent,
                         const char* pszRange, int iRange) {
    char sz[FTAG_SZ];
    if (!GetOption(pszName, sz)) FtagQuit(iAbsent, "%s: GetValue %s failed\n", szPN, pszName);
    ScanDouble(sz, pd);
    if (!InRange(*pd, dLow, dHigh))
        FtagQuit(iRange, "%s: Wrong %s <%s>: %s\n", szPN, pszName, pszRange, sz);
}

static const char* const rgpszMode[] = {"Train",    "Test",    "Tag",      "TagDebug",
                                        "TrainOut", "TestOut", "TestDebug"};

// The model file names its tag and lemma items TAG and LEMMA with the same markers as a category's
// values and classes, so a category of either name could not be told apart when the model is read
// back. The names are refused before any work in every mode (a category called FORM is told
// apart by its markers). An absent definition is reported where it is read.
static void CheckCategoryNames() {
    static const char* const rgpszReserved[] = {"TAG", "LEMMA"};
    for (int n = 1; n <= model.cTagElem; n++) {
        char szName[32], sz[FTAG_SZ];
        snprintf(szName, sizeof(szName), "SubTag%d", n);
        if (!GetOption(szName, sz) || !sz[0]) continue;
        for (const char* pszReserved : rgpszReserved)
            if (!strcmp(sz + 1, pszReserved))
                FtagQuit(951,
                         "%s: %s: category name %s is reserved (the model file's TAG and LEMMA items)\n",
                         szPN, szName, pszReserved);
    }
}

static void ReadStartOptions() {
    if (GetOption("LogFile", szLogFile)) {
        FILE* f = fopen(szLogFile, "wt");
        if (!f) FtagFatal("%s: Cannot open output log file %s\n", szPN, szLogFile);
        fclose(f);
        fflush(stderr);
        fLogFile = freopen(szLogFile, "wt", stderr);
        if (!fLogFile) exit(zb_MsgCode(ZB_MOD_APP, FTAG_MSG));  // standard error itself is gone
        setvbuf(stderr, nullptr, _IONBF, 0);
    } else {
        szLogFile[0] = 0;
    }
    if (GetOption("InputAC", szInputAC)) {
        fInputAC = fopen(szInputAC, "wt");
        if (!fInputAC) FtagFatal("%s: Cannot open output \"InputAC\" file %s\n", szPN, szInputAC);
        setvbuf(fInputAC, nullptr, _IONBF, 0);
    } else {
        szInputAC[0] = 0;
    }

    if (!GetOption("Mode", szProgMode)) FtagQuit(39, "%s: GetValue %s failed\n", szPN, "Mode");
    fProgMode = -1;
    for (int i = 0; i < 7; i++)
        if (!strcmp(szProgMode, rgpszMode[i])) fProgMode = i;
    if (fProgMode < 0) FtagQuit(38, "%s: wrong %s: %s\n", szPN, "Mode", szProgMode);

    if (!GetOption("TaggerID", szTaggerID)) szTaggerID[0] = 0;

    if (!GetOption("TagMode", szTagMode)) FtagQuit(139, "%s: GetValue %s failed\n", szPN, "TagMode");
    if (strcmp(szTagMode, "Separate") && strcmp(szTagMode, "VTC"))
        FtagQuit(817, "%s: unknown tag mode %s: code %d\n", szPN, szTagMode, iRC);

    model.cTagElem = (int)FatalRangeOption("TagElemMax", 1, FT_TAGELEM_MAX);
    model.cBeam = (int)FatalRangeOption("Beam", 1, 126);
    CheckCategoryNames();

    model.dRawExpWeight = 1.0;
    DoubleOption("RawExpWeight", &model.dRawExpWeight, 0.000000001, 0.999999999, 530,
                 "0.000000001..0.999999999", 531);
}

static void ReadTrainingOptions() {
    const char* pszSeg = "%s: GetValue (segments) %s failed\n";
    const char* pszGet = "%s: GetValue %s failed\n";
    StatusRangeOption("MinThrAddFeature", &model.cThrMin, 1, 2000000, pszSeg, 31,
                      "%s: model.cThrMin out of bounds <1,2000000>: %ld\n", 32);
    StatusRangeOption("MinThrPoolFeature", &model.cPoolThr, 1, 30000, pszSeg, 33,
                      "%s: model.cPoolThr out of bounds <1,30000>: %ld\n", 34);
    StatusRangeOption("MinThrClosestFeature", &model.cClosestThr, 1, 2000000, pszSeg, 33,
                      "%s: model.cClosestThr out of bounds <1,2000000>: %ld\n", 34);
    model.cCombiThr = FatalRangeOption("CombiThr", 1, 1000000000);
    YesNoOption("LeftOnly", &model.fLeftOnly, 871, "%s: model.fLeftOnly out of bounds <0,1>: %d\n", 872);
    StatusRangeOption("FeatureArea", &model.clFeatureAreaSize, 1000, 8000000, pszGet, 41,
                      "%s: model.clFeatureAreaSize out of bounds <1000,8000000>: %ld\n", 42);
    StatusRangeOption("FeatureSuggSize", &model.clFeatureSuggSize, 10000, 90000000, pszGet, 43,
                      "%s: model.clFeatureSuggSize out of bounds <10000,90000000>: %ld\n", 44);
    StatusRangeOption("AmbClassArea", &model.clAmbClassAreaSize, 100, 800000, pszGet, 45,
                      "%s: model.clAmbClassAreaSize out of bounds <100,800000>: %ld\n", 46);

    iRC = InitModelTraining(&dtT, &model);
    if (iRC > 0) FtagQuit(14, "%s: cannot init amb classes: code %d\n", szPN, iRC);

    model.iLambdaIterations = -1;
    StatusRangeInt("LambdaIterations", &model.iLambdaIterations, 0, 999, pszGet, 43,
                   "%s: model.iLambdaIterations out of bounds <0,999>: %ld\n", 844);
    YesNoOption("HeavySmoothing", &model.iHeavySmoothing, 820,
                "%s: model.iHeavySmoothing out of bounds <0,1>: %d\n", 823);
    YesNoOption("MultiPass", &model.iMultiPass, 820, "%s: model.iMultiPass out of bounds <0,1>: %d\n", 823);
    model.iTrainingIterationsMax = -1;
    StatusRangeInt("TrainingIterationsMax", &model.iTrainingIterationsMax, 0, 50, pszGet, 821,
                   "%s: model.iTrainingIterationsMax out of bounds <0,50>: %ld\n", 822);
    model.dLambdaMax = 1.0;
    DoubleOption("LambdaMax", &model.dLambdaMax, 1.0, 10000.0, 877, "1.0..10000.0", 878);
    model.dLambdaMax -= 0.0001;
    model.dLambdaMin = 1.0;
    DoubleOption("LambdaMin", &model.dLambdaMin, 0.0001, 1.0, 880, "0.0001..1.0", 879);

    char sz[FTAG_SZ];
    model.iTrainCat = -1;
    if (!GetOption("TrainCat", sz)) FtagQuit(876, "%s: GetValue %s failed\n", szPN, "TrainCat");
    ScanInt(sz, &model.iTrainCat);
    if (model.iTrainCat < -1 || model.iTrainCat > model.cTagElem - 1)
        FtagQuit(875, "%s: Wrong %s <-1..%d>: %s\n", szPN, "TrainCat", model.cTagElem - 1, sz);
}

// Prints the error of every category and the overall error of a table.
static void PrintErrors(const dataRecType* pdt, const char* pszLabel) {
    for (int te = 0; te < model.cTagElem; te++) {
        long clError = model.rgteTagElem ? model.rgteTagElem[te].clError : 0;
        PrintErrorRate(&model, szPN, pszLabel, clError, pdt->clForms, pdt->clLines, te);
    }
    PrintErrorRate(&model, szPN, pszLabel, model.cError, pdt->clForms, pdt->clLines, -1);
}

// The files a training run writes are checked before the data are read: a model file or a pool file
// that cannot be created would otherwise be found only when the training is over. Nothing is left
// behind. An absent or wrong option is reported where it is read.
static void CheckTrainingOutputs() {
    char sz[FTAG_SZ];
    std::string strErr;
    if (GetOption("Features", sz) && zb_OutFileCheck(sz, &strErr))
        FtagFatal("%s: Cannot create model file (%s) %s", szPN, "Features", strErr.c_str());
    if (GetOption("FeatureMode", sz) && !strcmp(sz, "GenerateOut") && GetOption("FeatureSugg", sz) &&
        zb_OutFileCheck(sz, &strErr))
        FtagFatal("%s: Cannot create feature pool file (%s) %s", szPN, "FeatureSugg", strErr.c_str());
}

// Tagged text that could not be written ends the run with a message, also when a step reports
// the failure first.
static void CheckStdout() {
    if (ferror(stdout)) {
        std::string strErr;
        zb_StdoutClose(nullptr, &strErr);
        FtagFatal("%s: Cannot write standard output: %s", szPN, strErr.c_str());
    }
}

// The end of the streams the run wrote: the InputAC copy, the tagged text, the log.
static void CloseOutputs() {
    std::string strErr;
    if (fInputAC && zb_OutStreamClose(fInputAC, &strErr))
        FtagFatal("%s: Cannot write \"InputAC\" file %s: %s", szPN, szInputAC, strErr.c_str());
    fInputAC = nullptr;
    if (zb_StdoutClose(nullptr, &strErr))
        FtagFatal("%s: Cannot write standard output: %s", szPN, strErr.c_str());
    if (zb_OutStreamClose(stderr, &strErr) && szLogFile[0])
        FtagFatal("%s: Cannot write log file %s: %s", szPN, szLogFile, strErr.c_str());
}

static void RunTraining() {
    CheckTrainingOutputs();
    model.phStrArea = zb_HashNew(200000, 400000, 4000);
    if (!model.phStrArea) FtagQuit(931, "%s: cannot create the string store\n", szPN);
    int c = zb_HashMemberPtr(model.phStrArea, "", &model.pszEmpty);
    if (c > 0) FtagQuit(9000 + c, "%s: cannot store the empty string: code %d\n", szPN, c);

    model.hModelFile = 0;
    iRC = ReadData(szArgs, &model, "");
    if (iRC > 0) FtagQuit(1, "%s: cannot read input data (%d)\n", szPN, iRC);

    dataRecType* rgpdt[3] = {&dtT, &dtH, &dtS};
    static const char* const rgpszSet[3] = {"training", "heldout", "test"};
    for (int i = 0; i < 3; i++) {
        iRC = GetUnigramCounts(&model, rgpdt[i]);
        if (iRC > 0) FtagQuit(2 + i, "%s: cannot count %s unigrams\n", szPN, rgpszSet[i]);
    }
    for (int i = 0; i < 3; i++) {
        iRC = GetUnigramEnt(&model, rgpdt[i]);
        if (iRC > 0) FtagQuit(2 + i, "%s: cannot ent %s unigrams\n", szPN, rgpszSet[i]);
        for (int te = 0; te < model.cTagElem; te++)
            fprintf(stderr, "tr %02d %10.6f\n", te, rgpdt[i]->rgdUnigramEnt[te]);
    }
    for (long il = 0; il < 2 && il < dtT.clData; il++)
        fprintf(stderr, "pszDataLine %s;\n", dtT.rgpszDataLine[il]);

    ReadTrainingOptions();

    if (model.iTrainingIterationsMax > 0) {
        model.rgipFG = (iterParamRecType*)calloc(model.iTrainingIterationsMax, sizeof(iterParamRecType));
        if (!model.rgipFG) FtagQuit(841, "%s: cannot alloc memory for model.rgipFG\n", szPN);
        for (int i = 0; i < model.iTrainingIterationsMax; i++)
            ReadIterationParams(i, &model.rgipFG[i]);
        for (int i = 0; i < model.iTrainingIterationsMax; i++) PrintIterationParams(&model.rgipFG[i]);
    }

    fprintf(stderr, "training data error:\n");
    iRC = ErrorRateData(&dtT, &model, 0);
    if (iRC > 0) FtagQuit(15, "%s: cannot compute init error rate: code %d\n", szPN, iRC);
    PrintErrors(&dtT, "init training data error:");
    for (int te = 0; model.rgteTagElem && te < model.cTagElem; te++)
        model.rgteTagElem[te].clErrorPrev = model.rgteTagElem[te].clError;
    model.cErrorPrev = model.cError;

    fprintf(stderr, "training...\n");
    fDebug10 = 0;
    iRC = TrainModel(&dtT, &dtH, &model);
    if (iRC > 0) FtagQuit(17, "%s: cannot train: code %d\n", szPN, iRC);
    fprintf(stderr, "trained.\n");
    fDebug10 = fDebug2 = 0;

    fprintf(stderr, "training data error:\n");
    iRC = ErrorRateData(&dtT, &model, 0);
    if (iRC > 0) FtagQuit(15, "%s: cannot compute train error rate: code %d\n", szPN, iRC);
    PrintErrors(&dtT, "final training data error:");

    fprintf(stderr, "test data error:\n");
    iRC = WriteModel(&model);
    if (iRC != 0) FtagQuit(16, "%s: cannot write out the model: code %d\n", szPN, iRC);
}

static void SetArg(const char* pszName, const char* pszValue) {
    iRC = zb_ArgSetValue(szArgs, pszName, pszValue);
    if (iRC) FtagFatal(" set arg value of %s failed (RC %d)", pszName, iRC);
}

static void RunTest() {
    char szName[FTAG_SZ], sz[FTAG_SZ];
    static const char* const rgpszSeg[] = {"Train", "Heldout"};
    static const char* const rgpszPart[] = {"Start", "Lines"};
    for (const char* pszSeg : rgpszSeg)
        for (const char* pszPart : rgpszPart) {
            snprintf(szName, sizeof(szName), "%s%s", pszSeg, pszPart);
            SetArg(szName, "0");
        }
    if (!GetOption("TestLines", sz)) {
        if (GetOption("TestStart", sz))
            FtagFatal(" %s%s not present, and %s is?!?", "Test", "Lines", "TestStart");
        snprintf(sz, sizeof(sz), "%ld", FTAG_SEG_START_NONE);
        iRC = zb_ArgSetValue(szArgs, "TestStart", sz);
        if (iRC) FtagFatal(" set arg value of %s=%s failed (RC %d)", "TestStart", sz, iRC);
    }

    model.hModelFile = 0;
    if (!GetOption("Features", model.szModelFile))
        FtagQuit(892, "%s: GetValue (feature file) %s failed\n", szPN, "Features");
    iRC = ReadModel(&model);
    if (iRC) FtagQuit(816, "%s: cannot read in the model %s: code %d\n", szPN, model.szModelFile, iRC);

    bool fVTC = !strcmp(szTagMode, "VTC");
    bool fTag = fProgMode == FTAG_MODE_TAG || fProgMode == FTAG_MODE_TAGDEBUG;
    if (!(fTag && fVTC)) {
        iRC = ReadData(szArgs, &model, "");
        if (iRC > 0) FtagFatal("ReadData failed (RC %d)", iRC);
    }
    if (fTag) {
        if (fVTC) {
            iRC = TagDataVTC(szArgs, &model, fProgMode == FTAG_MODE_TAGDEBUG, "");
            if (iRC > 0) CheckStdout();
            if (iRC > 0) FtagFatal(" VTC tagging failed (RC %d)", iRC);
        } else {
            iRC = ErrorRateDataSeparate(&dtS, &model, 1);
            if (iRC > 0) CheckStdout();
            if (iRC > 0) FtagFatal(" Separate tagging failed (RC %d)", iRC);
        }
        return;
    }
    int iLevel = fProgMode == FTAG_MODE_TEST ? 0 : fProgMode == FTAG_MODE_TESTOUT ? 1 : 10000;
    if (fVTC)
        iRC = ErrorRateDataVTC(&dtS, &model, iLevel, 0, 0, dtS.clLines, 0, dtS.clLines - 1);
    else
        iRC = ErrorRateDataSeparate(&dtS, &model, iLevel);
    if (iRC > 0) FtagFatal(" test data error rate computation failed (RC %d)", iRC);
    PrintErrors(&dtS, "final test data error:");
}

int FtagMain(int argc, char** argv) {
    time_t tStart = time(nullptr);
    fDebug2 = fDebug4 = fDebug5 = fDebug6 = 0;
    fDebug3 = -1;
    zb_StrCopy(szPN, sizeof(szPN), argc > 0 && argv[0] ? argv[0] : "ftag");
    iRC = 0;

    if (argc < 2) FtagQuit(1, "%s: usage: %s <argfile> > <output>\n", szPN, szPN);
    // A name too long for the handle, or a file that cannot be read, is reported here: the
    // parameter reader would otherwise stop with its own fatal message.
    // The file is addressed under its parsed name (quotes removed, a parenthesised list cut off).
    const char* pszRest = nullptr;
    FILE* f = nullptr;
    if (strlen(argv[1]) <= FTAG_ARGBUF && !zb_ArgParseFileName(argv[1], szArgs, sizeof(szArgs), &pszRest))
        f = fopen(szArgs, "r");
    if (!f) FtagQuit(1, "%s: ArgOpen on %s failed\n", szPN, argv[1]);
    fclose(f);
    if (zb_ArgOpen(argv[1])) FtagQuit(1, "%s: ArgOpen on %s failed\n", szPN, argv[1]);
    zb_WarnUnknownParams(szPN, zb_rgpiFtag, zb_cpiFtag, zb_rgpiMorfa, zb_cpiMorfa);

    ReadStartOptions();
    model.pdtTrain = &dtT;
    model.pdtHeld = &dtH;
    model.pdtTest = &dtS;
    model.fProgMode = fProgMode;

    if (fProgMode == FTAG_MODE_TRAIN || fProgMode == FTAG_MODE_TRAINOUT)
        RunTraining();
    else
        RunTest();

    time_t tEnd = time(nullptr);
    fprintf(stderr, "%s: start %s", szPN, ctime(&tStart));
    fprintf(stderr, "%s: done  %s", szPN, ctime(&tEnd));
    char sz[FTAG_SZ + 100];
    FormatDuration(sz, sizeof(sz), szPN, (long)difftime(tEnd, tStart));
    fputs(sz, stderr);
    CloseOutputs();
    // Negative results of the last step (a one-value class, no feature held) are no failure: a run
    // that got here succeeded, and a negative status would read as 255 or 254.
    return iRC > 0 ? iRC : 0;
}
