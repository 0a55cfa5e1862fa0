// Reading and checking of the tagger's options: the global options of every mode, the training
// options, the feature-pool options, the per-iteration settings, and the template texts.
#include "ftag_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftag_event.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"

enum { ZB_ARG_UNDEFINED = 3, FTAG_MSG = 32, FTAG_NO_CUT = 1024 };

int GetOption(const runRecType* prun, const char* pszName, char* psz) {
    psz[0] = 0;
    return zb_ArgGetValue(prun->szArgs, pszName, psz, FTAG_ARGBUF) != ZB_ARG_UNDEFINED;
}

int IsNoCut(const char* psz) {
    static const char* const rgpsz[] = {"n", "N", "no", "No", "NO", "none", "None", "NONE"};
    for (const char* p : rgpsz)
        if (!strcmp(psz, p)) return 1;
    return 0;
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

static void IterInt(runRecType* prun, const char* pszBase, int i, int* pField, int iDefault, int iLow,
                    int iHigh, const char* pszRange, int iStatus) {
    char szName[FTAG_SZ], sz[FTAG_SZ];
    snprintf(szName, sizeof(szName), "%s%d", pszBase, i);
    if (!GetOption(prun, szName, sz)) {
        *pField = iDefault;
        return;
    }
    int v = 0;
    if (!ScanInt(sz, &v) || v < iLow || v > iHigh)
        FtagQuit(iStatus, "%s: %s value out of bounds <%s>: %d\n", prun->szPN, szName, pszRange, v);
    *pField = v;
}

static void IterYesNo(runRecType* prun, const char* pszBase, int i, int* pField, int iDefault,
                      const char* pszFormat, int iStatus, bool fNameInMessage) {
    char szName[FTAG_SZ], sz[FTAG_SZ];
    snprintf(szName, sizeof(szName), "%s%d", pszBase, i);
    if (!GetOption(prun, szName, sz)) {
        *pField = iDefault;
        return;
    }
    int v = -1;
    if (!ReadYesNo(sz, &v) || (v != 0 && v != 1)) {
        if (fNameInMessage) FtagQuit(iStatus, pszFormat, prun->szPN, szName, v);
        FtagQuit(iStatus, pszFormat, prun->szPN, v);
    }
    *pField = v;
}

static void IterDouble(runRecType* prun, const char* pszBase, int i, double* pField, double dDefault,
                       double dLow, double dHigh, const char* pszRange, int iStatus) {
    char szName[FTAG_SZ], sz[FTAG_SZ];
    snprintf(szName, sizeof(szName), "%s%d", pszBase, i);
    if (!GetOption(prun, szName, sz)) {
        *pField = dDefault;
        return;
    }
    double d = 0.0;
    if (!ScanDouble(sz, &d) || !InRange(d, dLow, dHigh))
        FtagQuit(iStatus, "%s: Wrong %s <%s>: %s\n", prun->szPN, szName, pszRange, sz);
    *pField = d;
}

void ReadIterationParams(runRecType* prun, const modelRecType* pm, int i, iterParamRecType* pip) {
    char szName[FTAG_SZ], sz[FTAG_SZ];
    memset(pip, 0, sizeof(*pip));
    pip->iIteration = i;
    IterInt(prun, "MinThrAddFeature", i, &pip->ipcThrMin, (int)pm->cThrMin, 1, 2000000, "1,2000000", 332);
    IterInt(prun, "MinThrPoolFeature", i, &pip->ipcPoolThr, (int)pm->cPoolThr, 1, 300000, "1,300000", 334);
    IterInt(prun, "MinThrClosestFeature", i, &pip->ipcClosestThr, (int)pm->cClosestThr, 1, 2000000,
            "1,2000000", 333);
    IterDouble(prun, "LambdaMax", i, &pip->ipdLambdaMax, pm->dLambdaMax + 0.0001, 1.0, 10000.0,
               "1.0..10000.0", 335);
    pip->ipdLambdaMax -= 0.0001;
    IterDouble(prun, "LambdaMin", i, &pip->ipdLambdaMin, pm->dLambdaMin, 0.0001, 1.0, "0.0001..1.0", 336);

    snprintf(szName, sizeof(szName), "FeatureTemplates%d", i);
    if (GetOption(prun, szName, sz))
        ParseFT(pip->ipszFeatureTemplates, sz);
    else
        zb_StrCopy(pip->ipszFeatureTemplates, sizeof(pip->ipszFeatureTemplates), pm->ftTemplates);

    snprintf(szName, sizeof(szName), "UseInFeatures%d", i);
    if (GetOption(prun, szName, sz)) {
        UseInFeaturesFlags(sz, &pip->ipfUITForms, &pip->ipfUITACs, &pip->ipfUITTags,
                           &pip->ipfUITSetElements);
    } else {
        pip->ipfUITForms = pm->fUseForms;
        pip->ipfUITACs = pm->fUseACs;
        pip->ipfUITTags = pm->fUseTags;
        pip->ipfUITSetElements = pm->fUseSetElements;
    }

    IterYesNo(prun, "HeavySmoothing", i, &pip->ipiHeavySmoothing, pm->iHeavySmoothing,
              "%s: %s out of bounds <0,1>: %d\n", 339, true);
    IterYesNo(prun, "MultiPass", i, &pip->ipiMultiPass, pm->iMultiPass, "%s: %s out of bounds <0,1>: %d\n",
              340, true);

    snprintf(szName, sizeof(szName), "Models%d", i);
    if (!GetOption(prun, szName, sz)) {
        pip->ipfModelAC = pm->fModelAC;
        pip->ipfModelGeneral = pm->fModelGeneral;
    } else if (!strcmp(sz, "AC")) {
        pip->ipfModelAC = 1, pip->ipfModelGeneral = 0;
    } else if (!strcmp(sz, "General")) {
        pip->ipfModelAC = 0, pip->ipfModelGeneral = 1;
    } else if (!strcmp(sz, "Both")) {
        pip->ipfModelAC = 1, pip->ipfModelGeneral = 1;
    } else {
        FtagQuit(341, "%s: Wrong %s: %s\n", prun->szPN, szName, sz);
    }

    snprintf(szName, sizeof(szName), "SortSuggestions%d", i);
    if (!GetOption(prun, szName, sz))
        pip->ipiSortSugg = pm->iSortSuggestions;
    else if (!strcmp(sz, "Count"))
        pip->ipiSortSugg = 1;
    else if (!strcmp(sz, "Entropy"))
        pip->ipiSortSugg = 2;
    else
        FtagQuit(342, "%s: Wrong %s: %s\n", prun->szPN, szName, sz);

    pip->ipdSuggEntropyThr = -1.0;
    if (pip->ipiSortSugg == 2) {
        snprintf(szName, sizeof(szName), "CutSuggestions%d", i);
        if (!GetOption(prun, szName, sz)) {
            pip->ipdSuggEntropyThr = pm->dCutSuggestions;
        } else if (IsNoCut(sz)) {
            pip->ipdSuggEntropyThr = FTAG_NO_CUT;
        } else {
            double d = 0.0;
            if (!ScanDouble(sz, &d) || !(d > 0.0 && d <= 32.0))
                FtagQuit(343, "%s: Wrong %s (0.0..32.0>: %s\n", prun->szPN, szName, sz);
            pip->ipdSuggEntropyThr = d;
        }
    }

    IterYesNo(prun, "LeftOnly", i, &pip->ipfLeftOnly, pm->fLeftOnly, "%s: i out of bounds <0,1>: %d\n", 344,
              false);

    pip->ipilMaxFSG = pm->clFeaturesGenerateMax;
    if (pm->iFeatureMode == 0 || pm->iFeatureMode == 1) {
        snprintf(szName, sizeof(szName), "MaxFeaturesGenerate%d", i);
        if (GetOption(prun, szName, sz)) {
            long l = 0;
            if (!ScanLong(sz, &l) || l < 1 || l > 10000000)
                FtagQuit(346, "%s: Wrong %s <1..10000000>: %s\n", prun->szPN, szName, sz);
            pip->ipilMaxFSG = l;
        }
    }
}

// ---- Global options.

// An integer option that must lie in [lLow, lHigh]; absent or out of range are fatal errors.
static long FatalRangeOption(runRecType* prun, const char* pszName, long lLow, long lHigh) {
    char sz[FTAG_SZ];
    if (!GetOption(prun, pszName, sz)) FtagFatal("%s: GetValue %s failed\n", prun->szPN, pszName);
    long l = 0;
    ScanLong(sz, &l);
    if (l < lLow || l > lHigh)
        FtagFatal("%s%s out of bounds <1..%ld>: %ld\n", prun->szPN, pszName, lHigh, l);
    return l;
}

// A numeric option read into *pl (which keeps its value when the text does not convert), then
// checked against [lLow, lHigh]; the messages name the model field.
static void StatusRangeOption(runRecType* prun, const char* pszName, long* pl, long lLow, long lHigh,
                              const char* pszAbsentFormat, int iAbsent, const char* pszRangeFormat,
                              int iRange) {
    char sz[FTAG_SZ];
    if (!GetOption(prun, pszName, sz)) FtagQuit(iAbsent, pszAbsentFormat, prun->szPN, pszName);
    ScanLong(sz, pl);
    if (*pl < lLow || *pl > lHigh) FtagQuit(iRange, pszRangeFormat, prun->szPN, *pl);
}

static void StatusRangeInt(runRecType* prun, const char* pszName, int* pi, long lLow, long lHigh,
                           const char* pszAbsentFormat, int iAbsent, const char* pszRangeFormat,
                           int iRange) {
    long l = *pi;
    StatusRangeOption(prun, pszName, &l, lLow, lHigh, pszAbsentFormat, iAbsent, pszRangeFormat, iRange);
    *pi = (int)l;
}

static void YesNoOption(runRecType* prun, const char* pszName, int* pi, int iAbsent,
                        const char* pszRangeFormat, int iRange) {
    char sz[FTAG_SZ];
    *pi = -1;
    if (!GetOption(prun, pszName, sz)) FtagQuit(iAbsent, "%s: GetValue %s failed\n", prun->szPN, pszName);
    ReadYesNo(sz, pi);
    if (*pi != 0 && *pi != 1) FtagQuit(iRange, pszRangeFormat, prun->szPN, *pi);
}

static void DoubleOption(runRecType* prun, const char* pszName, double* pd, double dLow, double dHigh,
                         int iAbsent, const char* pszRange, int iRange) {
    char sz[FTAG_SZ];
    if (!GetOption(prun, pszName, sz)) FtagQuit(iAbsent, "%s: GetValue %s failed\n", prun->szPN, pszName);
    ScanDouble(sz, pd);
    if (!InRange(*pd, dLow, dHigh))
        FtagQuit(iRange, "%s: Wrong %s <%s>: %s\n", prun->szPN, pszName, pszRange, sz);
}

static const char* const rgpszMode[] = {"Train",    "Test",    "Tag",      "TagDebug",
                                        "TrainOut", "TestOut", "TestDebug"};

// The model file names its tag and lemma items TAG and LEMMA with the same markers as a category's
// values and classes, so a category of either name could not be told apart when the model is read
// back. The names are refused before any work in every mode (a category called FORM is told
// apart by its markers). An absent definition is reported where it is read.
static void CheckCategoryNames(runRecType* prun, const modelRecType* pm) {
    static const char* const rgpszReserved[] = {"TAG", "LEMMA"};
    for (int n = 1; n <= pm->cTagElem; n++) {
        char szName[32], sz[FTAG_SZ];
        snprintf(szName, sizeof(szName), "SubTag%d", n);
        if (!GetOption(prun, szName, sz) || !sz[0]) continue;
        for (const char* pszReserved : rgpszReserved)
            if (!strcmp(sz + 1, pszReserved))
                FtagQuit(951,
                         "%s: %s: category name %s is reserved (the model file's TAG and LEMMA items)\n",
                         prun->szPN, szName, pszReserved);
    }
}

void ReadStartOptions(runRecType* prun, modelRecType* pm) {
    if (GetOption(prun, "LogFile", prun->szLogFile)) {
        FILE* f = fopen(prun->szLogFile, "wt");
        if (!f) FtagFatal("%s: Cannot open output log file %s\n", prun->szPN, prun->szLogFile);
        fclose(f);
        fflush(stderr);
        prun->fLogFile = freopen(prun->szLogFile, "wt", stderr);
        if (!prun->fLogFile) exit(zb_MsgCode(ZB_MOD_APP, FTAG_MSG));  // standard error itself is gone
        setvbuf(stderr, nullptr, _IONBF, 0);
    } else {
        prun->szLogFile[0] = 0;
    }
    if (GetOption(prun, "InputAC", prun->szInputAC)) {
        prun->fInputAC = fopen(prun->szInputAC, "wt");
        if (!prun->fInputAC)
            FtagFatal("%s: Cannot open output \"InputAC\" file %s\n", prun->szPN, prun->szInputAC);
        setvbuf(prun->fInputAC, nullptr, _IONBF, 0);
    } else {
        prun->szInputAC[0] = 0;
    }

    if (!GetOption(prun, "Mode", prun->szProgMode))
        FtagQuit(39, "%s: GetValue %s failed\n", prun->szPN, "Mode");
    prun->fProgMode = -1;
    for (int i = 0; i < 7; i++)
        if (!strcmp(prun->szProgMode, rgpszMode[i])) prun->fProgMode = i;
    if (prun->fProgMode < 0) FtagQuit(38, "%s: wrong %s: %s\n", prun->szPN, "Mode", prun->szProgMode);

    if (!GetOption(prun, "TaggerID", szTaggerID)) szTaggerID[0] = 0;

    if (!GetOption(prun, "TagMode", prun->szTagMode))
        FtagQuit(139, "%s: GetValue %s failed\n", prun->szPN, "TagMode");
    if (strcmp(prun->szTagMode, "Separate") && strcmp(prun->szTagMode, "VTC"))
        FtagQuit(817, "%s: unknown tag mode %s: code %d\n", prun->szPN, prun->szTagMode, prun->iRC);

    pm->cTagElem = (int)FatalRangeOption(prun, "TagElemMax", 1, FT_TAGELEM_MAX);
    pm->cBeam = (int)FatalRangeOption(prun, "Beam", 1, 126);
    CheckCategoryNames(prun, pm);

    pm->dRawExpWeight = 1.0;
    DoubleOption(prun, "RawExpWeight", &pm->dRawExpWeight, 0.000000001, 0.999999999, 530,
                 "0.000000001..0.999999999", 531);
}

void ReadTrainingOptions(runRecType* prun, modelRecType* pm) {
    const char* pszSeg = "%s: GetValue (segments) %s failed\n";
    const char* pszGet = "%s: GetValue %s failed\n";
    StatusRangeOption(prun, "MinThrAddFeature", &pm->cThrMin, 1, 2000000, pszSeg, 31,
                      "%s: model.cThrMin out of bounds <1,2000000>: %ld\n", 32);
    StatusRangeOption(prun, "MinThrPoolFeature", &pm->cPoolThr, 1, 30000, pszSeg, 33,
                      "%s: model.cPoolThr out of bounds <1,30000>: %ld\n", 34);
    StatusRangeOption(prun, "MinThrClosestFeature", &pm->cClosestThr, 1, 2000000, pszSeg, 33,
                      "%s: model.cClosestThr out of bounds <1,2000000>: %ld\n", 34);
    pm->cCombiThr = FatalRangeOption(prun, "CombiThr", 1, 1000000000);
    YesNoOption(prun, "LeftOnly", &pm->fLeftOnly, 871, "%s: model.fLeftOnly out of bounds <0,1>: %d\n",
                872);
    StatusRangeOption(prun, "FeatureArea", &pm->clFeatureAreaSize, 1000, 8000000, pszGet, 41,
                      "%s: model.clFeatureAreaSize out of bounds <1000,8000000>: %ld\n", 42);
    StatusRangeOption(prun, "FeatureSuggSize", &pm->clFeatureSuggSize, 10000, 90000000, pszGet, 43,
                      "%s: model.clFeatureSuggSize out of bounds <10000,90000000>: %ld\n", 44);
    StatusRangeOption(prun, "AmbClassArea", &pm->clAmbClassAreaSize, 100, 800000, pszGet, 45,
                      "%s: model.clAmbClassAreaSize out of bounds <100,800000>: %ld\n", 46);
}

void ReadTrainingLoopOptions(runRecType* prun, modelRecType* pm) {
    const char* pszGet = "%s: GetValue %s failed\n";
    pm->iLambdaIterations = -1;
    StatusRangeInt(prun, "LambdaIterations", &pm->iLambdaIterations, 0, 999, pszGet, 43,
                   "%s: model.iLambdaIterations out of bounds <0,999>: %ld\n", 844);
    YesNoOption(prun, "HeavySmoothing", &pm->iHeavySmoothing, 820,
                "%s: model.iHeavySmoothing out of bounds <0,1>: %d\n", 823);
    YesNoOption(prun, "MultiPass", &pm->iMultiPass, 820, "%s: model.iMultiPass out of bounds <0,1>: %d\n",
                823);
    pm->iTrainingIterationsMax = -1;
    StatusRangeInt(prun, "TrainingIterationsMax", &pm->iTrainingIterationsMax, 0, 50, pszGet, 821,
                   "%s: model.iTrainingIterationsMax out of bounds <0,50>: %ld\n", 822);
    pm->dLambdaMax = 1.0;
    DoubleOption(prun, "LambdaMax", &pm->dLambdaMax, 1.0, 10000.0, 877, "1.0..10000.0", 878);
    pm->dLambdaMax -= 0.0001;
    pm->dLambdaMin = 1.0;
    DoubleOption(prun, "LambdaMin", &pm->dLambdaMin, 0.0001, 1.0, 880, "0.0001..1.0", 879);

    char sz[FTAG_SZ];
    pm->iTrainCat = -1;
    if (!GetOption(prun, "TrainCat", sz)) FtagQuit(876, "%s: GetValue %s failed\n", prun->szPN, "TrainCat");
    ScanInt(sz, &pm->iTrainCat);
    if (pm->iTrainCat < -1 || pm->iTrainCat > pm->cTagElem - 1)
        FtagQuit(875, "%s: Wrong %s <-1..%d>: %s\n", prun->szPN, "TrainCat", pm->cTagElem - 1, sz);
}

void InstallIterationParams(modelRecType* pm, const iterParamRecType* pip) {
    pm->cThrMin = pip->ipcThrMin;
    pm->cPoolThr = pip->ipcPoolThr;
    pm->cClosestThr = pip->ipcClosestThr;
    pm->dLambdaMax = pip->ipdLambdaMax;
    pm->dLambdaMin = pip->ipdLambdaMin;
    snprintf(pm->ftTemplates, sizeof(pm->ftTemplates), "%s", pip->ipszFeatureTemplates);
    pm->iHeavySmoothing = pip->ipiHeavySmoothing;
    pm->iMultiPass = pip->ipiMultiPass;
    pm->fModelAC = pip->ipfModelAC;
    pm->fModelGeneral = pip->ipfModelGeneral;
    pm->fUseForms = pip->ipfUITForms;
    pm->fUseACs = pip->ipfUITACs;
    pm->fUseTags = pip->ipfUITTags;
    pm->fUseSetElements = pip->ipfUITSetElements;
    pm->iSortSuggestions = pip->ipiSortSugg;
    pm->dCutSuggestions = pip->ipdSuggEntropyThr;
    pm->fLeftOnly = pip->ipfLeftOnly;
    pm->clFeaturesGenerateMax = pip->ipilMaxFSG;
    if (pm->cPoolThr <= pm->cThrMin) pm->cPoolThr = pm->cThrMin;
}

// ---- Options of the training set-up.

int ReadPoolOptions(modelRecType* pm) {
    char sz[FTAG_SZ];
    if (!GetOption(pm->prun, "FeatureMode", pm->szFeatureMode)) {
        fprintf(stderr, "%s: GetValue (feature sugg mode) %s failed\n", pm->prun->szPN, "FeatureMode");
        return 971;
    }
    static const char* const rgpszMode[] = {"Generate", "GenerateOut", "Read"};
    pm->iFeatureMode = -1;
    for (int i = 0; i < 3; i++)
        if (!strcmp(pm->szFeatureMode, rgpszMode[i])) pm->iFeatureMode = i;
    if (pm->iFeatureMode < 0) {
        fprintf(stderr, "%s: GetValue (feature sugg mode) %s: wrong value (%s)\n", pm->prun->szPN,
                "FeatureMode", pm->szFeatureMode);
        return 972;
    }
    pm->szFeaturePool[0] = 0;
    if (pm->iFeatureMode >= 1 && !GetOption(pm->prun, "FeatureSugg", pm->szFeaturePool)) {
        fprintf(stderr, "%s: GetValue (feature sugg input file, from fgen) %s failed\n", pm->prun->szPN,
                "FeatureSugg");
        return 991;
    }
    if (pm->iFeatureMode <= 1) {
        if (!GetOption(pm->prun, "MaxFeaturesGenerate", sz)) {
            fprintf(stderr, "%s: GetValue (max feature suggestions) %s failed\n", pm->prun->szPN,
                    "MaxFeaturesGenerate");
            return 932;
        }
        char* pchEnd;
        long l = strtol(sz, &pchEnd, 10);
        if (pchEnd == sz) l = pm->clFeaturesGenerateMax;  // no number: the field keeps its value
        if (l < 1 || l > 10000000)
            FtagQuit(930, "%s: Wrong %s <1..10000000>: %s\n", pm->prun->szPN, "MaxFeaturesGenerate", sz);
        pm->clFeaturesGenerateMax = l;

        if (!GetOption(pm->prun, "CountMode", pm->szCountMode))
            FtagQuit(124, "%s: GetValue %s failed\n", pm->prun->szPN, "CountMode");
        if (!strcmp(pm->szCountMode, "Batch"))
            pm->fCountBatch = 1;
        else if (!strcmp(pm->szCountMode, "Individual"))
            pm->fCountBatch = 2;
        else
            FtagQuit(125, "%s: Wrong %s: %s\n", pm->prun->szPN, "CountMode", pm->szCountMode);

        if (!GetOption(pm->prun, "Models", sz))
            FtagQuit(524, "%s: GetValue %s failed\n", pm->prun->szPN, "Models");
        if (!strcmp(sz, "AC"))
            pm->fModelAC = 1, pm->fModelGeneral = 0;
        else if (!strcmp(sz, "General"))
            pm->fModelAC = 0, pm->fModelGeneral = 1;
        else if (!strcmp(sz, "Both"))
            pm->fModelAC = 1, pm->fModelGeneral = 1;
        else
            FtagQuit(525, "%s: Wrong %s: %s\n", pm->prun->szPN, "Models", sz);

        if (!GetOption(pm->prun, "SortSuggestions", sz))
            FtagQuit(529, "%s: GetValue %s failed\n", pm->prun->szPN, "SortSuggestions");
        if (!strcmp(sz, "Count"))
            pm->iSortSuggestions = 1;
        else if (!strcmp(sz, "Entropy"))
            pm->iSortSuggestions = 2;
        else
            FtagQuit(526, "%s: Wrong %s: %s\n", pm->prun->szPN, "SortSuggestions", sz);

        pm->dCutSuggestions = -1.0;
        if (pm->iSortSuggestions == 2) {
            if (!GetOption(pm->prun, "CutSuggestions", sz))
                FtagQuit(528, "%s: GetValue %s failed\n", pm->prun->szPN, "CutSuggestions");
            if (IsNoCut(sz)) {
                pm->dCutSuggestions = FTAG_NO_CUT;
            } else {
                double d = strtod(sz, &pchEnd);
                if (pchEnd == sz) d = pm->dCutSuggestions;
                if (!(d > 0.0 && d <= 32.0))
                    FtagQuit(527, "%s: Wrong %s (0.0..32.0>: %s\n", pm->prun->szPN, "CutSuggestions", sz);
                pm->dCutSuggestions = d;
            }
        }

        if (!GetOption(pm->prun, "FeatureTemplates", sz))
            FtagQuit(126, "%s: GetValue %s failed\n", pm->prun->szPN, "FeatureTemplates");
        ParseFT(pm->ftTemplates, sz);
        if (!GetOption(pm->prun, "UseInFeatures", sz))
            FtagQuit(126, "%s: GetValue %s failed\n", pm->prun->szPN, "UseInFeatures");
        UseInFeaturesFlags(sz, &pm->fUseForms, &pm->fUseACs, &pm->fUseTags, &pm->fUseSetElements);
    }
    if (!GetOption(pm->prun, "Features", pm->szModelFile)) {
        fprintf(stderr, "%s: GetValue (feature file) %s failed\n", pm->prun->szPN, "Features");
        return 992;
    }
    // An empty value would give every global class an empty prefix, and the prefix is what marks a
    // class as global when a model file is read back.
    if (!GetOption(pm->prun, "AmbClassIgnore", pm->szACIgnore) || !pm->szACIgnore[0]) {
        fprintf(stderr, "%s: GetValue (Amb Class Ignore) %s failed\n", pm->prun->szPN, "AmbClassIgnore");
        return 990;
    }
    return 0;
}

// Builds the classes of category te from the training table: its global class first, then every
// ---- Template options.

// Splits psz at '.', ',' and '+' and appends the mapped form of every word; a word that is not in
// rgpszWord (or is empty) is fatal with pszUnknown, a result that does not fit with the too-long text.
static int ParseWords(char* pszOut, const char* psz, const char* const* rgpszWord, int cWord,
                      const char* pszOption, const char* pszUnknown) {
    std::string sOut;
    const char* pch = psz;
    while (true) {
        const char* pchEnd = pch + strcspn(pch, ".,+");
        std::string sWord(pch, pchEnd);
        if (!(sWord.empty() && *pchEnd == 0 && pch != psz)) {
            int i = 0;
            while (i < cWord && sWord != rgpszWord[i]) i++;
            if (i == cWord) FtagFatal(pszUnknown, pszOption, sWord.c_str());
            sOut += "=" + sWord + "=";
        }
        if (*pchEnd == 0) break;
        pch = pchEnd + 1;
    }
    if (sOut.size() >= 249)
        FtagFatal("feature template values (of %s): too long: %.400s", pszOption, sOut.c_str());
    zb_StrCopy(pszOut, FT_TEMPLATE_SIZE, sOut.c_str());
    return 0;
}

int ParseFT(char* pszOut, const char* psz) {
    static const char* const rgpsz[] = {"base", "base2", "base3", "base4"};
    return ParseWords(pszOut, psz, rgpsz, 4, "FeatureTemplates",
                      "feature template value (of %s) unknown: %s");
}

int ParseUIT(char* pszOut, const char* psz) {
    static const char* const rgpsz[] = {"ACs", "Forms", "Tags", "SetElements"};
    return ParseWords(pszOut, psz, rgpsz, 4, "UseInFeatures",
                      "Feature context template value (of %s) unknown: %s");
}

void UseInFeaturesFlags(const char* psz, int* pfForms, int* pfACs, int* pfTags, int* pfSetElements) {
    char szUIT[FT_TEMPLATE_SIZE];
    ParseUIT(szUIT, psz);
    *pfForms = strstr(szUIT, "=Forms=") != nullptr;
    *pfACs = strstr(szUIT, "=ACs=") != nullptr;
    *pfTags = strstr(szUIT, "=Tags=") != nullptr;
    *pfSetElements = strstr(szUIT, "=SetElements=") != nullptr;
}
