// The tagger's driver: the run record, the sequence of one run in each mode and the end of the
// run (timing lines, closing of the streams, exit status).
#include "ftag_driver.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ftag_data.h"
#include "ftag_errrate.h"
#include "ftag_fgen.h"
#include "ftag_modelfile.h"
#include "ftag_options.h"
#include "ftag_train.h"
#include "ftag_vtc.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"
#include "zb_help.h"
#include "zb_outfile.h"

void FormatDuration(char* psz, unsigned long cb, const char* pszPN, long d) {
    long lDays = d / 86400;
    long lHours = d / 3600 - 24 * lDays;
    long lMinutes = d / 60 - 1440 * lDays - 60 * lHours;
    snprintf(psz, cb, "%s: duration: (days:hours:minutes) %d:%02d:%02d.\n", pszPN, static_cast<int>(lDays),
             static_cast<int>(lHours), static_cast<int>(lMinutes));
}

namespace {

// Prints the error of every category and the overall error of a table.
void PrintErrors(const runRecType* prun, const dataRecType* pdt, const char* pszLabel) {
    for (int te = 0; te < model.cTagElem; te++) {
        long clError = model.rgteTagElem ? model.rgteTagElem[te].clError : 0;
        PrintErrorRate(&model, prun->szPN, pszLabel, clError, pdt->clForms, pdt->clLines, te);
    }
    PrintErrorRate(&model, prun->szPN, pszLabel, model.cError, pdt->clForms, pdt->clLines, -1);
}

// The files a training run writes are checked before the data are read: a model file or a pool file
// that cannot be created would otherwise be found only when the training is over. Nothing is left
// behind. An absent or wrong option is reported where it is read.
void CheckTrainingOutputs(const runRecType* prun) {
    char sz[FTAG_SZ];
    std::string strErr;
    if (GetOption(prun, "Features", sz) && zb_OutFileCheck(sz, &strErr))
        FtagFatal("%s: Cannot create model file (%s) %s", prun->szPN, "Features", strErr.c_str());
    if (GetOption(prun, "FeatureMode", sz) && !strcmp(sz, "GenerateOut") &&
        GetOption(prun, "FeatureSugg", sz) && zb_OutFileCheck(sz, &strErr))
        FtagFatal("%s: Cannot create feature pool file (%s) %s", prun->szPN, "FeatureSugg", strErr.c_str());
}

// Tagged text that could not be written ends the run with a message, also when a step reports
// the failure first.
void CheckStdout(const runRecType* prun) {
    if (ferror(stdout)) {
        std::string strErr;
        zb_StdoutClose(nullptr, &strErr);
        FtagFatal("%s: Cannot write standard output: %s", prun->szPN, strErr.c_str());
    }
}

// The end of the streams the run wrote: the InputAC copy, the tagged text, the log.
void CloseOutputs(runRecType* prun) {
    std::string strErr;
    if (prun->fInputAC && zb_OutStreamClose(prun->fInputAC, &strErr))
        FtagFatal("%s: Cannot write \"InputAC\" file %s: %s", prun->szPN, prun->szInputAC, strErr.c_str());
    prun->fInputAC = nullptr;
    if (zb_StdoutClose(nullptr, &strErr))
        FtagFatal("%s: Cannot write standard output: %s", prun->szPN, strErr.c_str());
    if (zb_OutStreamClose(stderr, &strErr) && prun->szLogFile[0])
        FtagFatal("%s: Cannot write log file %s: %s", prun->szPN, prun->szLogFile, strErr.c_str());
}

void RunTraining(runRecType* prun) {
    CheckTrainingOutputs(prun);
    model.phStrArea = zb_HashNew(200000, 400000, 4000);
    if (!model.phStrArea) FtagQuit(931, "%s: cannot create the string store\n", prun->szPN);
    int c = zb_HashMemberPtr(model.phStrArea, "", &model.pszEmpty);
    if (c > 0) FtagQuit(9000 + c, "%s: cannot store the empty string: code %d\n", prun->szPN, c);

    model.hModelFile = 0;
    prun->iRC = ReadData(prun->szArgs, &model, "");
    if (prun->iRC > 0) FtagQuit(1, "%s: cannot read input data (%d)\n", prun->szPN, prun->iRC);

    dataRecType* rgpdt[3] = {&prun->dtT, &prun->dtH, &prun->dtS};
    if (model.fWordItems & (FT_WORD_LEXTAG | FT_WORD_GUESS))
        AssignLexTags(&model, &prun->dtT, rgpdt + 1, 2);
    static const char* const rgpszSet[3] = {"training", "heldout", "test"};
    for (int i = 0; i < 3; i++) {
        prun->iRC = GetUnigramCounts(&model, rgpdt[i]);
        if (prun->iRC > 0) FtagQuit(2 + i, "%s: cannot count %s unigrams\n", prun->szPN, rgpszSet[i]);
    }
    for (int i = 0; i < 3; i++) {
        prun->iRC = GetUnigramEnt(&model, rgpdt[i]);
        if (prun->iRC > 0) FtagQuit(2 + i, "%s: cannot ent %s unigrams\n", prun->szPN, rgpszSet[i]);
        for (int te = 0; te < model.cTagElem; te++)
            fprintf(stderr, "tr %02d %10.6f\n", te, rgpdt[i]->rgdUnigramEnt[te]);
    }
    for (long il = 0; il < 2 && il < prun->dtT.clData; il++)
        fprintf(stderr, "pszDataLine %s;\n", prun->dtT.rgpszDataLine[il]);

    ReadOptions(prun, &model, FTAG_STEP_TRAIN);
    prun->iRC = InitModelTraining(&prun->dtT, &model);
    if (prun->iRC > 0) FtagQuit(14, "%s: cannot init amb classes: code %d\n", prun->szPN, prun->iRC);
    ReadOptions(prun, &model, FTAG_STEP_LOOP);

    if (model.iTrainingIterationsMax > 0) {
        model.rgipFG =
            static_cast<iterParamRecType*>(calloc(model.iTrainingIterationsMax, sizeof(iterParamRecType)));
        if (!model.rgipFG) FtagQuit(841, "%s: cannot alloc memory for model.rgipFG\n", prun->szPN);
        for (int i = 0; i < model.iTrainingIterationsMax; i++)
            ReadIterationParams(prun, &model, i, &model.rgipFG[i]);
        for (int i = 0; i < model.iTrainingIterationsMax; i++) PrintIterationParams(&model.rgipFG[i]);
    }

    fprintf(stderr, "training data error:\n");
    prun->iRC = ErrorRateData(&prun->dtT, &model, 0);
    if (prun->iRC > 0) FtagQuit(15, "%s: cannot compute init error rate: code %d\n", prun->szPN, prun->iRC);
    PrintErrors(prun, &prun->dtT, "init training data error:");
    for (int te = 0; model.rgteTagElem && te < model.cTagElem; te++)
        model.rgteTagElem[te].clErrorPrev = model.rgteTagElem[te].clError;
    model.cErrorPrev = model.cError;

    fprintf(stderr, "training...\n");
    prun->fDebug10 = 0;
    prun->iRC = TrainModel(&prun->dtT, &prun->dtH, &model);
    if (prun->iRC > 0) FtagQuit(17, "%s: cannot train: code %d\n", prun->szPN, prun->iRC);
    fprintf(stderr, "trained.\n");
    prun->fDebug10 = prun->fDebug2 = 0;

    fprintf(stderr, "training data error:\n");
    prun->iRC = ErrorRateData(&prun->dtT, &model, 0);
    if (prun->iRC > 0)
        FtagQuit(15, "%s: cannot compute train error rate: code %d\n", prun->szPN, prun->iRC);
    PrintErrors(prun, &prun->dtT, "final training data error:");

    fprintf(stderr, "test data error:\n");
    prun->iRC = WriteModel(&model);
    if (prun->iRC != 0) FtagQuit(16, "%s: cannot write out the model: code %d\n", prun->szPN, prun->iRC);
}

void SetArg(runRecType* prun, const char* pszName, const char* pszValue) {
    prun->iRC = zb_ArgSetValue(prun->szArgs, pszName, pszValue);
    if (prun->iRC) FtagFatal(" set arg value of %s failed (RC %d)", pszName, prun->iRC);
}

void RunTest(runRecType* prun) {
    char szName[FTAG_SZ], sz[FTAG_SZ];
    static const char* const rgpszSeg[] = {"Train", "Heldout"};
    static const char* const rgpszPart[] = {"Start", "Lines"};
    for (const char* pszSeg : rgpszSeg)
        for (const char* pszPart : rgpszPart) {
            snprintf(szName, sizeof(szName), "%s%s", pszSeg, pszPart);
            SetArg(prun, szName, "0");
        }
    if (!GetOption(prun, "TestLines", sz)) {
        if (GetOption(prun, "TestStart", sz))
            FtagFatal(" %s%s not present, and %s is?!?", "Test", "Lines", "TestStart");
        snprintf(sz, sizeof(sz), "%ld", FTAG_SEG_START_NONE);
        prun->iRC = zb_ArgSetValue(prun->szArgs, "TestStart", sz);
        if (prun->iRC) FtagFatal(" set arg value of %s=%s failed (RC %d)", "TestStart", sz, prun->iRC);
    }

    model.hModelFile = 0;
    ReadOptions(prun, &model, FTAG_STEP_TEST);
    prun->iRC = ReadModel(&model);
    if (prun->iRC)
        FtagQuit(816, "%s: cannot read in the model %s: code %d\n", prun->szPN, model.szModelFile,
                 prun->iRC);

    bool fVTC = !strcmp(prun->szTagMode, "VTC");
    bool fTag = prun->fProgMode == FTAG_MODE_TAG || prun->fProgMode == FTAG_MODE_TAGDEBUG;
    if (!(fTag && fVTC)) {
        prun->iRC = ReadData(prun->szArgs, &model, "");
        if (prun->iRC > 0) FtagFatal("ReadData failed (RC %d)", prun->iRC);
    }
    if (fTag) {
        if (fVTC) {
            prun->iRC = TagDataVTC(prun->szArgs, &model, prun->fProgMode == FTAG_MODE_TAGDEBUG, "");
            if (prun->iRC > 0) CheckStdout(prun);
            if (prun->iRC > 0) FtagFatal(" VTC tagging failed (RC %d)", prun->iRC);
        } else {
            prun->iRC = ErrorRateDataSeparate(&prun->dtS, &model, 1);
            if (prun->iRC > 0) CheckStdout(prun);
            if (prun->iRC > 0) FtagFatal(" Separate tagging failed (RC %d)", prun->iRC);
        }
        return;
    }
    int iLevel = prun->fProgMode == FTAG_MODE_TEST ? 0 : prun->fProgMode == FTAG_MODE_TESTOUT ? 1 : 10000;
    if (fVTC)
        prun->iRC =
            ErrorRateDataVTC(&prun->dtS, &model, iLevel, 0, 0, prun->dtS.clLines, 0, prun->dtS.clLines - 1);
    else
        prun->iRC = ErrorRateDataSeparate(&prun->dtS, &model, iLevel);
    if (prun->iRC > 0) FtagFatal(" test data error rate computation failed (RC %d)", prun->iRC);
    PrintErrors(prun, &prun->dtS, "final test data error:");
}

}  // namespace

int FtagMain(int argc, char** argv) {
    time_t tStart = time(nullptr);
    // The run's state lives until the process ends; the modules reach it through the model.
    std::unique_ptr<runRecType> pRun(new runRecType());
    runRecType* prun = pRun.get();
    model.prun = prun;
    prun->fDebug2 = prun->fDebug4 = prun->fDebug5 = prun->fDebug6 = 0;
    prun->fDebug3 = -1;
    zb_StrCopy(prun->szPN, sizeof(prun->szPN), argc > 0 && argv[0] ? argv[0] : "ftag");
    prun->iRC = 0;

    if (argc < 2) FtagQuit(1, "%s: usage: %s <argfile> > <output>\n", prun->szPN, prun->szPN);
    // A name too long for the handle, or a file that cannot be read, is reported here: the
    // parameter reader would otherwise stop with its own fatal message.
    // The file is addressed under its parsed name (quotes removed, a parenthesised list cut off).
    const char* pszRest = nullptr;
    FILE* f = nullptr;
    if (strlen(argv[1]) <= FTAG_ARGBUF &&
        !zb_ArgParseFileName(argv[1], prun->szArgs, sizeof(prun->szArgs), &pszRest))
        f = fopen(prun->szArgs, "r");
    if (!f) FtagQuit(1, "%s: ArgOpen on %s failed\n", prun->szPN, argv[1]);
    fclose(f);
    if (zb_ArgOpen(argv[1])) FtagQuit(1, "%s: ArgOpen on %s failed\n", prun->szPN, argv[1]);
    std::vector<zbParamInfoRecType> vpi = FtagParamInfo();
    zb_WarnUnknownParams(prun->szPN, vpi.data(), vpi.size(), zb_rgpiMorfa, zb_cpiMorfa);

    ReadOptions(prun, &model, FTAG_STEP_START);
    model.pdtTrain = &prun->dtT;
    model.pdtHeld = &prun->dtH;
    model.pdtTest = &prun->dtS;
    model.fProgMode = prun->fProgMode;

    if (prun->fProgMode == FTAG_MODE_TRAIN || prun->fProgMode == FTAG_MODE_TRAINOUT)
        RunTraining(prun);
    else
        RunTest(prun);

    time_t tEnd = time(nullptr);
    fprintf(stderr, "%s: start %s", prun->szPN, ctime(&tStart));
    fprintf(stderr, "%s: done  %s", prun->szPN, ctime(&tEnd));
    char sz[FTAG_SZ + 100];
    FormatDuration(sz, sizeof(sz), prun->szPN, static_cast<long>(difftime(tEnd, tStart)));
    fputs(sz, stderr);
    CloseOutputs(prun);
    // Negative results of the last step (a one-value class, no feature held) are no failure: a run
    // that got here succeeded, and a negative status would read as 255 or 254.
    return prun->iRC > 0 ? prun->iRC : 0;
}
