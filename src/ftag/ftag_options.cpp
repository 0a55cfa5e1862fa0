// Reading and checking of the tagger's options: the global options of every mode, the training
// options, the feature-pool options, the per-iteration settings, and the template texts.
#include "ftag_options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftag_event.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"

// Turns the option texts held in the run record into checked fields of the run, model and
// per-iteration records. One table, rgoptFtag, has a row for each option with its step, kind,
// target field, limits and failure messages; ReadOptions passes the rows of one step to ReadRow in
// table order, and the same rows feed FtagParamInfo and FtagOptionsMarkdown. The start step has to
// be read first, because later checks use the tag length it stores. For an iteration,
// ReadIterationParams fills a record from numbered option names with the model's fields as
// defaults, and InstallIterationParams copies that record back into the model. The training set-up
// is read by hand in ReadPoolOptions, with the word lists going through ParseWords. A value that
// fails its check ends the run with a message and a status, except where ReadPoolOptions returns a
// status to its caller.
enum { ZB_ARG_UNDEFINED = 3, FTAG_MSG = 32, FTAG_NO_CUT = 1024 };

// Returns 1 for an option that is defined, even with an empty text, and 0 for one that is not. The
// buffer is emptied before the lookup, and it must have room for FTAG_ARGBUF characters, since
// that size is passed whatever array the caller supplies.
int GetOption(const runRecType* prun, const char* pszName, char* psz) {
    psz[0] = 0;
    return zb_ArgGetValue(prun->szArgs, pszName, psz, FTAG_ARGBUF) != ZB_ARG_UNDEFINED;
}

// Compares whole words in just these spellings, so "nO" or "no " is not taken and goes on to the
// numeric check of the caller. Both the global and the per-iteration CutSuggestions use it, which
// keeps their accepted words the same.
int IsNoCut(const char* psz) {
    static const char* const rgpsz[] = {"n", "N", "no", "No", "NO", "none", "None", "NONE"};
    for (const char* p : rgpsz)
        if (!strcmp(psz, p)) return 1;
    return 0;
}

namespace {

// Conversions as by "%d", "%ld" and "%lf": leading white space skipped, the longest numeric prefix
// taken, the rest ignored. 1 when a number was found. Values beyond the type are clamped to its limits
// (they then fail every range check) instead of overflowing.
int ScanLong(const char* psz, long* pl) {
    char* pchEnd;
    errno = 0;
    // Base 10 is fixed, so "010" gives 10. "12abc" gives 12 and "abc" gives 0 as the return value
    // with *pl left alone; callers rely on that untouched value, having put a default or an
    // out-of-range number there beforehand.
    long l = strtol(psz, &pchEnd, 10);
    if (pchEnd == psz) return 0;
    *pl = l;
    return 1;
}

// Goes through long so that a text too large for int is narrowed by clamping, not by a cast that
// would wrap. "3000000000" becomes INT_MAX, 2147483647, and so still lands above an upper limit
// such as 2000000.
int ScanInt(const char* psz, int* pi) {
    long l;
    if (!ScanLong(psz, &l)) return 0;
    *pi = l > INT_MAX ? INT_MAX : l < INT_MIN ? INT_MIN : static_cast<int>(l);
    return 1;
}

// strtod also takes "inf" and "nan", and gives an infinite value for a number too large for a
// double. None of these is refused here; the range test that follows has to do it. As with
// ScanLong, *pd is not written when there is no number.
int ScanDouble(const char* psz, double* pd) {
    char* pchEnd;
    double d = strtod(psz, &pchEnd);
    if (pchEnd == psz) return 0;
    *pd = d;
    return 1;
}

// True when d lies in [dLow, dHigh]; a NaN never does.
bool InRange(double d, double dLow, double dHigh) {
    // Written as two positive comparisons because a comparison with NaN is false. The opposite
    // form, d < dLow || d > dHigh, would be false for NaN as well and let it through as if it were
    // in range.
    return d >= dLow && d <= dHigh;
}

}  // namespace

// Stores 1 or 0 for the listed words and otherwise falls back to a number, so "1" and "0" work
// too. A return of 1 does not mean the value is 0 or 1: "7" stores 7. Callers therefore test the
// value itself, and set *pi to -1 beforehand so that a text such as "maybe", which leaves it
// untouched, fails that test.
int ReadYesNo(const char* psz, int* pi) {
    static const char* const rgpszYes[] = {"y", "Y", "yes", "Yes", "YES"};
    static const char* const rgpszNo[] = {"n", "N", "no", "No", "NO"};
    for (const char* p : rgpszYes)
        if (!strcmp(psz, p)) return *pi = 1, 1;
    for (const char* p : rgpszNo)
        if (!strcmp(psz, p)) return *pi = 0, 1;
    return ScanInt(psz, pi);
}

// Writes to stderr, which is the log file once the LogFile option has reopened that stream. The
// lambda upper bound appears as stored, after its small reduction: a setting of 10.0 prints as
// 9.99990000.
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

// ---- The parameter table.

namespace {

typedef modelRecType M;
typedef iterParamRecType I;

// These formats are shared by many rows, so the order and types of their conversions are a
// contract with the OptionFail calls in ReadRow and ReadIterationParams. Changing a %ld to %d
// here, or adding a %s, needs the same change in the arguments of every kind that uses the text.
const char c_szGet[] = "%s: GetValue %s failed\n";
const char c_szGetSeg[] = "%s: GetValue (segments) %s failed\n";
// The lower limit is written into the text as 1 and only the upper one is an argument, so this
// format suits only rows whose dLow is 1. The two %ld expect long arguments, which is why ReadRow
// casts dHigh.
const char c_szBounds[] = "%s%s out of bounds <1..%ld>: %ld\n";
const char c_szWrongRange[] = "%s: Wrong %s <%s>: %s\n";
const char c_szWrong[] = "%s: Wrong %s: %s\n";
const char c_szYesNo[] = "yes/no";

// A row of one kind; the columns a kind does not use stay empty.
ftagOptionRecType Row(const char* pszName, ftagOptStepType step, ftagOptKindType kind) {
    // Value initialisation makes the member pointers null and the limits and flags zero. The
    // readers depend on this: they find a row's target by testing which member pointer is not
    // null, and treat a null message as "no such failure".
    ftagOptionRecType opt{};
    opt.pszName = pszName;
    opt.step = step;
    opt.kind = kind;
    // A negative place keeps the row out of FtagParamInfo. Zero could not serve as the mark
    // because it is a real place, the one of Mode; only Listed gives a row its number.
    opt.iList = -1;
    return opt;
}

// Adds what the listing and the documentation show; no check reads these texts, so a changed limit
// must be changed here by hand as well. For the steps printed by FtagOptionsMarkdown the values
// and the help must not be null, as they are appended to a std::string.
ftagOptionRecType Listed(ftagOptionRecType opt, int iList, const char* pszValues, const char* pszDefault,
                         const char* pszHelp) {
    opt.iList = iList;
    opt.pszValues = pszValues;
    opt.pszDefault = pszDefault;
    opt.pszHelp = pszHelp;
    return opt;
}

// The limits are inclusive and held as doubles for integer options too, which is exact for the
// numbers in this table. pszRange is only text for messages and documentation and is not derived
// from the two numbers, so the three have to be kept in step.
ftagOptionRecType Range(ftagOptionRecType opt, double dLow, double dHigh, const char* pszRange) {
    opt.dLow = dLow;
    opt.dHigh = dHigh;
    opt.pszRange = pszRange;
    return opt;
}

// Sets the two ways an option can fail. A null pszAbsent makes the option optional, while a status
// of 0 beside a message means a fatal error, not success. The compiler cannot match pszBad with
// its arguments: an integer row gets the program name and a long, a yes/no row the program name
// and an int, a bounded row the name, the upper limit and the value.
ftagOptionRecType Fail(ftagOptionRecType opt, const char* pszAbsent, int iAbsent, const char* pszBad,
                       int iBad) {
    opt.pszAbsent = pszAbsent;
    opt.iAbsent = iAbsent;
    opt.pszBad = pszBad;
    opt.iBad = iBad;
    return opt;
}

// Needs its own flag because 0 is a valid preset, as for Threads, and could not be told from
// "none" by dPreset alone. A preset may lie outside the accepted range on purpose of the check: -1
// for LambdaIterations fails 0..999 when the text given holds no number.
ftagOptionRecType Preset(ftagOptionRecType opt, double dPreset) {
    opt.fPreset = 1;
    opt.dPreset = dPreset;
    return opt;
}

// Exactly one of the two targets should be set: ReadRow writes to the run record if pszRun is
// there and otherwise dereferences pszModel. A row of the stream kind must use pszRun, since
// OpenStream looks at nothing else.
ftagOptionRecType Text(const char* pszName, ftagOptStepType step, char (runRecType::*pszRun)[FTAG_SZ],
                       char (M::*pszModel)[FT_NAME_SIZE], ftagOptKindType kind = FTAG_OPT_TEXT) {
    ftagOptionRecType opt = Row(pszName, step, kind);
    opt.pszRun = pszRun;
    opt.pszModel = pszModel;
    return opt;
}

// One of the two field pointers is given, according to the type of the model's field. Yes/no,
// word-item and category rows must use piField, because ReadRow dereferences it directly for them;
// integer and bounded rows go through SetModelLong, which takes either.
ftagOptionRecType Long(const char* pszName, ftagOptStepType step, ftagOptKindType kind, long M::*plField,
                       int M::*piField) {
    ftagOptionRecType opt = Row(pszName, step, kind);
    opt.plField = plField;
    opt.piField = piField;
    return opt;
}

// dStored is an amount added once the value has passed its range test, so limits and messages
// speak of the number as the user wrote it. LambdaMax uses -0.0001: a setting of 5.0 is checked as
// 5.0 and kept as 4.9999.
ftagOptionRecType Double(const char* pszName, ftagOptStepType step, double M::*pdField, double dStored) {
    ftagOptionRecType opt = Row(pszName, step, FTAG_OPT_DOUBLE);
    opt.pdField = pdField;
    opt.dStored = dStored;
    return opt;
}

// A per-iteration form: the value goes to the record's field; the model's field is the default.
ftagOptionRecType Iter(const char* pszName, ftagOptKindType kind, int I::*piIter, double I::*pdIter,
                       long M::*plField, int M::*piField, double M::*pdField) {
    ftagOptionRecType opt = Row(pszName, FTAG_STEP_ITER, kind);
    opt.piIter = piIter;
    opt.pdIter = pdIter;
    opt.plField = plField;
    opt.piField = piField;
    opt.pdField = pdField;
    return opt;
}

// Gives a per-iteration row the same adjustment that Double gives a global one. The amount must
// equal that of the global row of the same option, because an absent iteration value is taken from
// the model field, where the adjustment has already been made.
ftagOptionRecType Stored(ftagOptionRecType opt, double dStored) {
    opt.dStored = dStored;
    return opt;
}

// Picks a different argument list for the failure message, where the row's text does not follow
// the pattern of its kind. The setting and the format string belong together: changing one alone
// would hand the wrong types to the formatter.
ftagOptionRecType Show(ftagOptionRecType opt, ftagOptShowType show) {
    opt.show = show;
    return opt;
}

// The text is always kept in pszRun, and the word's position goes to piRun when that is not null.
// TagMode passes null, so for it the list serves only to check the text.
ftagOptionRecType Choice(const char* pszName, char (runRecType::*pszRun)[FTAG_SZ], int runRecType::*piRun,
                         const char* pszChoices) {
    ftagOptionRecType opt = Row(pszName, FTAG_STEP_START, FTAG_OPT_CHOICE);
    opt.pszRun = pszRun;
    opt.piRun = piRun;
    opt.pszChoices = pszChoices;
    return opt;
}

// The values a per-iteration form accepts, as the documentation shows them.
ftagOptionRecType Values(ftagOptionRecType opt, const char* pszValues) {
    opt.pszValues = pszValues;
    return opt;
}

// For options that ReadRow does not read: the kind falls into its default branch. Such a row
// exists for the listing, and the code that uses the option has to fetch and check it, as
// ReadPoolOptions does for the set-up step.
ftagOptionRecType Own(const char* pszName, ftagOptStepType step) {
    return Row(pszName, step, FTAG_OPT_OWN);
}

// The order matters, because the position of the word is the number stored in fProgMode: Train is
// 0, Test 1, Tag 2, up to TestDebug at 6. A new mode put anywhere but at the end would renumber
// those after it.
const char c_szModes[] = "Train|Test|Tag|TagDebug|TrainOut|TestOut|TestDebug";

}  // namespace

// In the order of reading within each step; iList is the place in the parameter listing.
const ftagOptionRecType rgoptFtag[] = {
    // Every mode, at start-up.
    Listed(Text("LogFile", FTAG_STEP_START, &runRecType::szLogFile, nullptr, FTAG_OPT_STREAM), 6,
           "file name", "standard error", "standard error is reopened on this file (write, unbuffered)"),
    Listed(Text("InputAC", FTAG_STEP_START, &runRecType::szInputAC, nullptr, FTAG_OPT_STREAM), 7,
           "file name", "none", "every data line read is copied here as `%09ld line`"),
    Listed(Fail(Choice("Mode", &runRecType::szProgMode, &runRecType::fProgMode, c_szModes), c_szGet, 39,
                "%s: wrong %s: %s\n", 38),
           0, "Train, TrainOut, Test, TestOut, TestDebug, Tag, TagDebug", "",
           "`Train`, `Test`, `Tag`, `TagDebug`, `TrainOut`, `TestOut`, `TestDebug`"),
    Listed(Row("TaggerID", FTAG_STEP_START, FTAG_OPT_SOURCE), 5, "text", "empty",
           "`src` value of the tagger's own `MDl`/`MDt` elements"),
    Listed(Show(Fail(Choice("TagMode", &runRecType::szTagMode, nullptr, "Separate|VTC"), c_szGet, 139,
                     "%s: unknown tag mode %s: code %d\n", 817),
                FTAG_SHOW_TEXT_CODE),
           1, "VTC, Separate", "", "`Separate` (per category) or `VTC` (beam search)"),
    Listed(Fail(Range(Long("TagElemMax", FTAG_STEP_START, FTAG_OPT_BOUNDED, nullptr, &M::cTagElem), 1,
                      FT_TAGELEM_MAX, "1..31"),
                c_szGet, 0, c_szBounds, 0),
           2, "1..31", "", "categories = tag length"),
    Listed(
        Fail(Range(Long("Beam", FTAG_STEP_START, FTAG_OPT_BOUNDED, nullptr, &M::cBeam), 1, 126, "1..126"),
             c_szGet, 0, c_szBounds, 0),
        3, "1..126", "", "beam width of VTC tagging"),
    Listed(Fail(Row("SubTag", FTAG_STEP_START, FTAG_OPT_NAMES), nullptr, 0,
                "%s: %s: category name %s is reserved (the model file's TAG and LEMMA items)\n", 951),
           13, "SubTag1..SubTagN: +NAME (not LEMMA, TAG)", "",
           "flag character (`+`: counts in the error rates) and name of category N (absent: code 949 at "
           "the training set-up)"),
    Listed(Fail(Preset(Range(Double("RawExpWeight", FTAG_STEP_START, &M::dRawExpWeight, 0.0), 0.000000001,
                             0.999999999, "0.000000001..0.999999999"),
                       1.0),
                c_szGet, 530, c_szWrongRange, 531),
           4, "0.000000001..0.999999999", "", "weight of the raw probability in smoothing (preset 1.0)"),

    Listed(Fail(Long("WordItems", FTAG_STEP_START, FTAG_OPT_WORDITEMS, nullptr, &M::fWordItems), nullptr, 0,
                c_szWrong, 894),
           47, "none, or Shape, Suffix, LexTag, Sentence, Caps and Guess joined by +", "none",
           "word items features may test besides those of the data: the form's shape (kinds of "
           "characters), suffix (last three characters) and most frequent training tag, the word's "
           "sentence's length and end, its run of capitalised words, and for a form training did not "
           "see the usual tag of the training forms ending like it; a model that uses them sets "
           "them when read"),

    // Read by the data loader in every mode.
    Listed(Own("InData", FTAG_STEP_DATA), 8, "file name, - for standard input", "",
           "data file: corpus markup, or plain data lines"),
    Listed(Own("SentTag", FTAG_STEP_DATA), 9, "tag of TagElemMax characters", "",
           "tag of sentence-boundary tokens"),
    Listed(Own("SentForm", FTAG_STEP_DATA), 10, "text", "", "form of sentence-boundary tokens"),
    Listed(Own("SentLemma", FTAG_STEP_DATA), 11, "text", "", "lemma of sentence-boundary tokens"),
    Listed(Own("TagTable", FTAG_STEP_DATA), 12, "file name", "none (tags not converted)",
           "tag conversion table (lines `source-tag internal-tag`)"),
    Listed(Own("TrainStart", FTAG_STEP_DATA), 15, "0..", "0 in test modes",
           "first event number of the training segment"),
    Listed(Own("TrainLines", FTAG_STEP_DATA), 16, "0..", "0 in test modes",
           "number of events of the training segment"),
    Listed(Own("HeldoutStart", FTAG_STEP_DATA), 17, "0..", "0 in test modes",
           "first event number of the held-out segment"),
    Listed(Own("HeldoutLines", FTAG_STEP_DATA), 18, "0..", "0 in test modes",
           "number of events of the held-out segment"),
    Listed(Own("TestStart", FTAG_STEP_DATA), 19, "0..", "all data in test modes",
           "first event number of the test segment"),
    Listed(Own("TestLines", FTAG_STEP_DATA), 20, "0..", "all data in test modes",
           "number of events of the test segment; it shrinks to the data present"),

    // Training modes, before the training set-up.
    Listed(Fail(Range(Long("MinThrAddFeature", FTAG_STEP_TRAIN, FTAG_OPT_LONG, &M::cThrMin, nullptr), 1,
                      2000000, "1,2000000"),
                c_szGetSeg, 31, "%s: model.cThrMin out of bounds <1,2000000>: %ld\n", 32),
           22, "1..2000000 (also per iteration: NAME0, NAME1, ...)", "",
           "minimum error gain for adding a feature"),
    Listed(Fail(Range(Long("MinThrPoolFeature", FTAG_STEP_TRAIN, FTAG_OPT_LONG, &M::cPoolThr, nullptr), 1,
                      30000, "1,30000"),
                c_szGetSeg, 33, "%s: model.cPoolThr out of bounds <1,30000>: %ld\n", 34),
           23, "1..30000", "", "minimum count of a pool feature"),
    Listed(
        Fail(Range(Long("MinThrClosestFeature", FTAG_STEP_TRAIN, FTAG_OPT_LONG, &M::cClosestThr, nullptr),
                   1, 2000000, "1,2000000"),
             c_szGetSeg, 33, "%s: model.cClosestThr out of bounds <1,2000000>: %ld\n", 34),
        24, "1..2000000", "", "closest-feature threshold"),
    Listed(Fail(Range(Long("CombiThr", FTAG_STEP_TRAIN, FTAG_OPT_BOUNDED, &M::cCombiThr, nullptr), 1,
                      1000000000, "1..1000000000"),
                c_szGet, 0, c_szBounds, 0),
           25, "1..1000000000", "", "combination threshold (read and checked only)"),
    Listed(Fail(Long("LeftOnly", FTAG_STEP_TRAIN, FTAG_OPT_YESNO, nullptr, &M::fLeftOnly), c_szGet, 871,
                "%s: model.fLeftOnly out of bounds <0,1>: %d\n", 872),
           26, c_szYesNo, "", "features look at the left context only"),
    Listed(Fail(Range(Long("FeatureArea", FTAG_STEP_TRAIN, FTAG_OPT_LONG, &M::clFeatureAreaSize, nullptr),
                      1000, 8000000, "1000,8000000"),
                c_szGet, 41, "%s: model.clFeatureAreaSize out of bounds <1000,8000000>: %ld\n", 42),
           27, "1000..8000000", "", "capacity of the feature area"),
    Listed(
        Fail(Range(Long("FeatureSuggSize", FTAG_STEP_TRAIN, FTAG_OPT_LONG, &M::clFeatureSuggSize, nullptr),
                   10000, 90000000, "10000,90000000"),
             c_szGet, 43, "%s: model.clFeatureSuggSize out of bounds <10000,90000000>: %ld\n", 44),
        28, "10000..90000000", "", "capacity of the feature pool"),
    Listed(Fail(Range(Long("AmbClassArea", FTAG_STEP_TRAIN, FTAG_OPT_LONG, &M::clAmbClassAreaSize, nullptr),
                      100, 800000, "100,800000"),
                c_szGet, 45, "%s: model.clAmbClassAreaSize out of bounds <100,800000>: %ld\n", 46),
           29, "100..800000", "", "capacity of the class area"),

    // The training set-up, in its own order.
    Listed(Own("FeatureMode", FTAG_STEP_POOL), 30, "Generate, GenerateOut, Read", "",
           "generate the feature pool, generate and write it, or read it"),
    Listed(Own("FeatureSugg", FTAG_STEP_POOL), 31, "pool file name (GenerateOut, Read)", "",
           "feature pool file"),
    Listed(Own("MaxFeaturesGenerate", FTAG_STEP_POOL), 32, "1..10000000", "",
           "most feature suggestions generated"),
    Listed(Own("CountMode", FTAG_STEP_POOL), 33, "Batch, Individual", "", "how suggestions are counted"),
    Listed(Own("Models", FTAG_STEP_POOL), 34, "AC, General, Both", "",
           "features of ambiguity classes, general features, or both"),
    Listed(Own("SortSuggestions", FTAG_STEP_POOL), 35, "Count, Entropy", "", "order of the pool"),
    Listed(Own("CutSuggestions", FTAG_STEP_POOL), 36, "(0, 32], or n/no/none", "",
           "entropy cut of the pool (with Entropy)"),
    Listed(Own("FeatureTemplates", FTAG_STEP_POOL), 37, "base, base2, base3, base4 joined by +", "",
           "feature templates"),
    Listed(Own("UseInFeatures", FTAG_STEP_POOL), 38, "Forms, ACs, Tags, SetElements joined by +", "",
           "kinds of context items features may use"),
    Listed(Own("AmbClassIgnore", FTAG_STEP_POOL), 39, "one character", "",
           "its character, doubled, begins every global class name"),

    // Training modes, after the set-up.
    Listed(Fail(Preset(Range(Long("LambdaIterations", FTAG_STEP_LOOP, FTAG_OPT_LONG, nullptr,
                                  &M::iLambdaIterations),
                             0, 999, "0,999"),
                       -1),
                c_szGet, 43, "%s: model.iLambdaIterations out of bounds <0,999>: %ld\n", 844),
           40, "0..999", "", "rounds of lambda variation (preset -1)"),
    Listed(Fail(Long("HeavySmoothing", FTAG_STEP_LOOP, FTAG_OPT_YESNO, nullptr, &M::iHeavySmoothing),
                c_szGet, 820, "%s: model.iHeavySmoothing out of bounds <0,1>: %d\n", 823),
           43, c_szYesNo, "", "a position where no feature holds counts as an error"),
    Listed(Fail(Long("MultiPass", FTAG_STEP_LOOP, FTAG_OPT_YESNO, nullptr, &M::iMultiPass), c_szGet, 820,
                "%s: model.iMultiPass out of bounds <0,1>: %d\n", 823),
           44, c_szYesNo, "", "training scans a category's thresholds in several passes"),
    Listed(Fail(Preset(Range(Long("TrainingIterationsMax", FTAG_STEP_LOOP, FTAG_OPT_LONG, nullptr,
                                  &M::iTrainingIterationsMax),
                             0, 50, "0,50"),
                       -1),
                c_szGet, 821, "%s: model.iTrainingIterationsMax out of bounds <0,50>: %ld\n", 822),
           21, "0..50", "", "training iterations (preset -1)"),
    Listed(Fail(Preset(Range(Double("LambdaMax", FTAG_STEP_LOOP, &M::dLambdaMax, -0.0001), 1.0, 10000.0,
                             "1.0..10000.0"),
                       1.0),
                c_szGet, 877, c_szWrongRange, 878),
           41, "1.0..10000.0", "", "upper lambda bound (preset 1.0; stored less 0.0001)"),
    Listed(Fail(Preset(Range(Double("LambdaMin", FTAG_STEP_LOOP, &M::dLambdaMin, 0.0), 0.0001, 1.0,
                             "0.0001..1.0"),
                       1.0),
                c_szGet, 880, c_szWrongRange, 879),
           42, "0.0001..1.0", "", "lower lambda bound (preset 1.0)"),
    Listed(Fail(Preset(Long("TrainCat", FTAG_STEP_LOOP, FTAG_OPT_CATEGORY, nullptr, &M::iTrainCat), -1),
                c_szGet, 876, "%s: Wrong %s <-1..%d>: %s\n", 875),
           45, "-1..TagElemMax-1", "", "category to train, -1 all (preset -1)"),
    Listed(Fail(Preset(Range(Long("Threads", FTAG_STEP_LOOP, FTAG_OPT_LONG, nullptr, &M::cThreads), 0, 64,
                             "0,64"),
                       0),
                nullptr, 0, "%s: model.cThreads out of bounds <0,64>: %ld\n", 893),
           46, "0..64", "0: one per processor",
           "processes training runs at once: pool lines counted and categories trained in workers (the "
           "model is the same "
           "for every number)"),
    Listed(Fail(Preset(Long("GenerateAtErrors", FTAG_STEP_LOOP, FTAG_OPT_YESNO, nullptr,
                            &M::fGenerateAtErrors),
                       0),
                nullptr, 0, "%s: model.fGenerateAtErrors out of bounds <0,1>: %d\n", 895),
           48, c_szYesNo, "no",
           "the first iteration's pool is generated at the words its first tagging gets wrong, as a "
           "later iteration's is, instead of at every word"),
    Listed(
        Fail(Preset(Long("LambdaNearest", FTAG_STEP_LOOP, FTAG_OPT_YESNO, nullptr, &M::fLambdaNearest), 0),
             nullptr, 0, "%s: model.fLambdaNearest out of bounds <0,1>: %d\n", 896),
        49, c_szYesNo, "no",
        "lambda variation takes, of the trial weights with the best gain, the one nearest the "
        "feature's weight instead of the smallest"),

    // Test and tagging modes.
    Listed(Fail(Text("Features", FTAG_STEP_TEST, nullptr, &M::szModelFile),
                "%s: GetValue (feature file) %s failed\n", 892, nullptr, 0),
           14, "model file name", "",
           "model file (read in the test and tagging modes, written in training)"),

    // Per training iteration i: the name followed by i; absent, the global setting.
    Fail(Range(Iter("MinThrAddFeature", FTAG_OPT_ITER_INT, &I::ipcThrMin, nullptr, &M::cThrMin, nullptr,
                    nullptr),
               1, 2000000, "1,2000000"),
         nullptr, 0, "%s: %s value out of bounds <%s>: %d\n", 332),
    Fail(Range(Iter("MinThrPoolFeature", FTAG_OPT_ITER_INT, &I::ipcPoolThr, nullptr, &M::cPoolThr, nullptr,
                    nullptr),
               1, 300000, "1,300000"),
         nullptr, 0, "%s: %s value out of bounds <%s>: %d\n", 334),
    Fail(Range(Iter("MinThrClosestFeature", FTAG_OPT_ITER_INT, &I::ipcClosestThr, nullptr, &M::cClosestThr,
                    nullptr, nullptr),
               1, 2000000, "1,2000000"),
         nullptr, 0, "%s: %s value out of bounds <%s>: %d\n", 333),
    Stored(Fail(Range(Iter("LambdaMax", FTAG_OPT_ITER_DOUBLE, nullptr, &I::ipdLambdaMax, nullptr, nullptr,
                           &M::dLambdaMax),
                      1.0, 10000.0, "1.0..10000.0"),
                nullptr, 0, c_szWrongRange, 335),
           -0.0001),
    Fail(Range(Iter("LambdaMin", FTAG_OPT_ITER_DOUBLE, nullptr, &I::ipdLambdaMin, nullptr, nullptr,
                    &M::dLambdaMin),
               0.0001, 1.0, "0.0001..1.0"),
         nullptr, 0, c_szWrongRange, 336),
    Values(Iter("FeatureTemplates", FTAG_OPT_ITER_TEMPLATES, nullptr, nullptr, nullptr, nullptr, nullptr),
           "base, base2, base3, base4 joined by `.`, `,` or `+`; others fatal"),
    Values(Iter("UseInFeatures", FTAG_OPT_ITER_CONTEXT, nullptr, nullptr, nullptr, nullptr, nullptr),
           "Forms, ACs, Tags, SetElements joined the same way; others fatal"),
    Fail(Iter("HeavySmoothing", FTAG_OPT_ITER_YESNO, &I::ipiHeavySmoothing, nullptr, nullptr,
              &M::iHeavySmoothing, nullptr),
         nullptr, 0, "%s: %s out of bounds <0,1>: %d\n", 339),
    Fail(
        Iter("MultiPass", FTAG_OPT_ITER_YESNO, &I::ipiMultiPass, nullptr, nullptr, &M::iMultiPass, nullptr),
        nullptr, 0, "%s: %s out of bounds <0,1>: %d\n", 340),
    Values(Fail(Iter("Models", FTAG_OPT_ITER_MODELS, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr,
                0, c_szWrong, 341),
           "AC, General, Both"),
    Values(Fail(Iter("SortSuggestions", FTAG_OPT_ITER_SORT, &I::ipiSortSugg, nullptr, nullptr,
                     &M::iSortSuggestions, nullptr),
                nullptr, 0, c_szWrong, 342),
           "Count, Entropy"),
    Values(Fail(Range(Iter("CutSuggestions", FTAG_OPT_ITER_CUT, nullptr, &I::ipdSuggEntropyThr, nullptr,
                           nullptr, &M::dCutSuggestions),
                      0.0, 32.0, "0.0..32.0"),
                nullptr, 0, "%s: Wrong %s (0.0..32.0>: %s\n", 343),
           "(with Entropy only) n, N, no, No, NO, none, None, NONE (no cut), or (0.0, 32.0]"),
    Show(Fail(Iter("LeftOnly", FTAG_OPT_ITER_YESNO, &I::ipfLeftOnly, nullptr, nullptr, &M::fLeftOnly,
                   nullptr),
              nullptr, 0, "%s: i out of bounds <0,1>: %d\n", 344),
         FTAG_SHOW_VALUE_ONLY),
    Fail(Range(Iter("MaxFeaturesGenerate", FTAG_OPT_ITER_MAXGEN, nullptr, nullptr,
                    &M::clFeaturesGenerateMax, nullptr, nullptr),
               1, 10000000, "1..10000000"),
         nullptr, 0, "%s: Wrong %s <1..10000000>: %s\n", 346),
};
// Every reader walks the whole table and picks its rows by step, so a new row is found without any
// registration. Its place still counts: SubTag needs the tag length read by TagElemMax above it,
// and the iteration's CutSuggestions needs the order set by SortSuggestions.
const size_t coptFtag = sizeof(rgoptFtag) / sizeof(rgoptFtag[0]);

// ---- Reading and checking by the table.

namespace {

// Ends the run with the formatted message: with iStatus, or as a fatal error when iStatus is 0.
[[noreturn]] void OptionFail(int iStatus, const char* pszFormat, ...) {
    va_list va;
    va_start(va, pszFormat);
    va_list va2;
    // Formatting runs twice, first to measure and then to write, and the first pass uses up its
    // argument list. The copy must therefore be taken before vsnprintf sees va.
    va_copy(va2, va);
    int cch = vsnprintf(nullptr, 0, pszFormat, va);
    va_end(va);
    std::string s(cch > 0 ? static_cast<size_t>(cch) : 0, '\0');
    // The size counts the terminating null, which lands on the string's own terminator. With a
    // length of zero or a formatting error s is empty and the size is 1, so nothing but that null
    // is written.
    vsnprintf(&s[0], s.size() + 1, pszFormat, va2);
    va_end(va2);
    // The finished text is passed as an argument to "%s", not as the format. It can contain what
    // the user typed, and a value such as "50%s" would otherwise be read as a conversion with no
    // argument behind it.
    if (iStatus) FtagQuit(iStatus, "%s", s.c_str());
    FtagFatal("%s", s.c_str());
}

// The value of a numeric model field named by the row (long, int or double).
double ModelValue(const modelRecType* pm, const ftagOptionRecType* popt) {
    if (popt->plField) return static_cast<double>(pm->*popt->plField);
    if (popt->piField) return pm->*popt->piField;
    return popt->pdField ? pm->*popt->pdField : 0.0;
}

// Callers check the range first, or pass a row's small preset, so the cast to int for an int field
// does not cut off digits. A row without either pointer stores nothing.
void SetModelLong(modelRecType* pm, const ftagOptionRecType* popt, long l) {
    if (popt->plField) pm->*popt->plField = l;
    if (popt->piField) pm->*popt->piField = static_cast<int>(l);
}

// A present value is in psz; an absent one ends the run with the row's message, or leaves psz empty
// when the row has none.
int GetRowValue(runRecType* prun, const ftagOptionRecType* popt, char* psz) {
    if (GetOption(prun, popt->pszName, psz)) return 1;
    if (popt->pszAbsent) OptionFail(popt->iAbsent, popt->pszAbsent, prun->szPN, popt->pszName);
    return 0;
}

// The position of psz among the '|'-separated words, or -1.
int ChoiceIndex(const char* pszChoices, const char* psz) {
    int i = 0;
    for (const char* p = pszChoices; *p; i++) {
        size_t cch = strcspn(p, "|");
        if (strlen(psz) == cch && !strncmp(p, psz, cch)) return i;
        p += cch;
        if (*p) p++;
    }
    return -1;
}

// The model file names its tag and lemma items TAG and LEMMA with the same markers as a category's
// values and classes, so a category of either name could not be told apart when the model is read
// back. The names are refused before any work in every mode (a category called FORM is told
// apart by its markers). An absent definition is reported where it is read.
void CheckCategoryNames(runRecType* prun, const modelRecType* pm, const ftagOptionRecType* popt) {
    static const char* const rgpszReserved[] = {"TAG", "LEMMA"};
    // Uses the tag length from the model, so the TagElemMax row has to be read earlier in the same
    // step. With a length of 3 the names looked up are SubTag1, SubTag2 and SubTag3.
    for (int n = 1; n <= pm->cTagElem; n++) {
        char szName[32], sz[FTAG_SZ];
        snprintf(szName, sizeof(szName), "%s%d", popt->pszName, n);
        // An empty text is skipped before sz + 1 is looked at below; without that test the
        // comparison would start behind the terminating null. The first character is the
        // category's flag, so "+LEMMA" is refused by comparing "LEMMA", while "+FORM" passes.
        if (!GetOption(prun, szName, sz) || !sz[0]) continue;
        for (const char* pszReserved : rgpszReserved)
            if (!strcmp(sz + 1, pszReserved))
                OptionFail(popt->iBad, popt->pszBad, prun->szPN, szName, pszReserved);
    }
}

// LogFile reopens the standard error stream on the file, InputAC opens the copy of the data lines.
void OpenStream(runRecType* prun, const ftagOptionRecType* popt) {
    // The two options share this kind, and the member pointer tells them apart. Any further row of
    // the stream kind would be handled as the InputAC copy unless a case is added here.
    bool fLog = popt->pszRun == &runRecType::szLogFile;
    char* psz = prun->*popt->pszRun;
    if (!GetOption(prun, popt->pszName, psz)) {
        psz[0] = 0;
        return;
    }
    if (fLog) {
        // A trial opening while the old stderr still works. freopen closes the old stream even
        // when it fails, so without this step an unwritable path would leave nowhere to print the
        // message.
        FILE* f = fopen(psz, "wt");
        if (!f) FtagFatal("%s: Cannot open output log file %s\n", prun->szPN, psz);
        fclose(f);
        fflush(stderr);
        // The file is opened for writing a second time here, after the trial handle has been
        // closed and pending output flushed to the old destination. From this point everything
        // written to stderr goes to the file, including the messages of later options.
        prun->fLogFile = freopen(psz, "wt", stderr);
        if (!prun->fLogFile) exit(zb_MsgCode(ZB_MOD_APP, FTAG_MSG));  // standard error itself is gone
        // Unbuffered, so that what was written is in the file even if the run ends abruptly. The
        // call has to come directly after the opening, because setvbuf is only allowed before any
        // other operation on the stream.
        setvbuf(stderr, nullptr, _IONBF, 0);
    } else {
        prun->fInputAC = fopen(psz, "wt");
        if (!prun->fInputAC) FtagFatal("%s: Cannot open output \"InputAC\" file %s\n", prun->szPN, psz);
        setvbuf(prun->fInputAC, nullptr, _IONBF, 0);
    }
}

// Handles one row by its kind: fetch the text, convert it, check it, store it. A failed check does
// not return, so code after an OptionFail call can count on a good value. Fields may already hold
// a preset or a marker at the moment of failure, which does no harm as the run is over.
void ReadRow(runRecType* prun, modelRecType* pm, const ftagOptionRecType* popt) {
    char sz[FTAG_SZ];
    const char* pszPN = prun->szPN;
    const char* pszName = popt->pszName;
    switch (popt->kind) {
        case FTAG_OPT_STREAM:
            OpenStream(prun, popt);
            break;
        case FTAG_OPT_SOURCE:
            if (!GetOption(prun, pszName, szTaggerID)) szTaggerID[0] = 0;
            break;
        case FTAG_OPT_TEXT: {
            char* psz = popt->pszRun ? prun->*popt->pszRun : pm->*popt->pszModel;
            GetRowValue(prun, popt, psz);
            break;
        }
        case FTAG_OPT_CHOICE: {
            char* psz = prun->*popt->pszRun;
            GetRowValue(prun, popt, psz);
            int i = ChoiceIndex(popt->pszChoices, psz);
            // Stored before the check, so a word that is not in the list leaves -1 here, but only
            // until one of the two calls below ends the run.
            if (popt->piRun) prun->*popt->piRun = i;
            if (i < 0 && popt->show == FTAG_SHOW_TEXT_CODE)
                OptionFail(popt->iBad, popt->pszBad, pszPN, psz, prun->iRC);
            // The usual message names the option and then the text. The branch above serves the
            // row whose message has the text and the run's iRC instead, with an int as its last
            // argument.
            if (i < 0) OptionFail(popt->iBad, popt->pszBad, pszPN, pszName, psz);
            break;
        }
        case FTAG_OPT_BOUNDED: {
            // A bounded option is required in every case, so this does not go through GetRowValue;
            // a row of this kind must carry an absence message, or a null format would reach
            // OptionFail.
            if (!GetOption(prun, pszName, sz)) OptionFail(popt->iAbsent, popt->pszAbsent, pszPN, pszName);
            // Zero stands for "no number". As the bounded rows start at 1, a text such as "abc"
            // fails the range test below and is reported as 0.
            long l = 0;
            ScanLong(sz, &l);
            if (l < popt->dLow || l > popt->dHigh)
                OptionFail(popt->iBad, popt->pszBad, pszPN, pszName, static_cast<long>(popt->dHigh), l);
            SetModelLong(pm, popt, l);
            break;
        }
        case FTAG_OPT_LONG: {
            // The preset goes into the field first because the field is what the conversion falls
            // back on. LambdaIterations without a number in its text thus ends up as -1 and is
            // refused by the range 0..999; an absent Threads keeps its 0 and passes.
            if (popt->fPreset) SetModelLong(pm, popt, static_cast<long>(popt->dPreset));
            GetRowValue(prun, popt, sz);
            long l =
                static_cast<long>(ModelValue(pm, popt));  // text that is no number keeps the field's value
            ScanLong(sz, &l);
            if (l < popt->dLow || l > popt->dHigh) OptionFail(popt->iBad, popt->pszBad, pszPN, l);
            SetModelLong(pm, popt, l);
            break;
        }
        case FTAG_OPT_WORDITEMS: {
            GetRowValue(prun, popt, sz);
            // A negative result means an unknown word; otherwise it is a set of bits, 0 for none.
            // The option is optional, and when it is absent this relies on sz being empty, which
            // ParseWordItems takes as no items.
            int f = ParseWordItems(sz);
            if (f < 0) OptionFail(popt->iBad, popt->pszBad, pszPN, pszName, sz);
            pm->*popt->piField = f;
            break;
        }
        case FTAG_OPT_YESNO: {
            int* pi = &(pm->*popt->piField);
            *pi = -1;
            // An optional yes/no option that is absent keeps its preset.
            if (!GetRowValue(prun, popt, sz) && popt->fPreset) {
                *pi = static_cast<int>(popt->dPreset);
                break;
            }
            // The field was set to -1 above, so a text that is neither a listed word nor a number
            // leaves it there and fails the next test. A number is accepted only if it is 0 or 1;
            // "2" is stored and then refused.
            ReadYesNo(sz, pi);
            if (*pi != 0 && *pi != 1) OptionFail(popt->iBad, popt->pszBad, pszPN, *pi);
            break;
        }
        case FTAG_OPT_DOUBLE: {
            double* pd = &(pm->*popt->pdField);
            // For RawExpWeight the preset 1.0 lies just above the upper limit 0.999999999, so a
            // text without a number is refused. For the lambda bounds 1.0 lies inside the range,
            // and it is then the value used.
            if (popt->fPreset) *pd = popt->dPreset;
            GetRowValue(prun, popt, sz);
            ScanDouble(sz, pd);
            if (!InRange(*pd, popt->dLow, popt->dHigh))
                OptionFail(popt->iBad, popt->pszBad, pszPN, pszName, popt->pszRange, sz);
            *pd += popt->dStored;
            break;
        }
        case FTAG_OPT_CATEGORY: {
            int* pi = &(pm->*popt->piField);
            if (popt->fPreset) *pi = static_cast<int>(popt->dPreset);
            GetRowValue(prun, popt, sz);
            ScanInt(sz, pi);
            // The upper limit depends on the tag length, so this option cannot use a fixed range
            // and must be read after the start step. With a length of 15 it accepts -1 to 14,
            // where -1 means that every category is trained.
            if (*pi < -1 || *pi > pm->cTagElem - 1)
                OptionFail(popt->iBad, popt->pszBad, pszPN, pszName, pm->cTagElem - 1, sz);
            break;
        }
        case FTAG_OPT_NAMES:
            CheckCategoryNames(prun, pm, popt);
            break;
        default:
            break;
    }
}

}  // namespace

// Call it once for each step at the point where its values are needed; rows of other steps are
// passed over. Within a step the table order is the reading order, and therefore also decides
// which of several wrong options is reported.
void ReadOptions(runRecType* prun, modelRecType* pm, ftagOptStepType step) {
    for (size_t i = 0; i < coptFtag; i++)
        if (rgoptFtag[i].step == step) ReadRow(prun, pm, &rgoptFtag[i]);
}

// Per-iteration options. A present option whose text is not a number (or, for the yes/no options, not
// a member of the family) is a range error of that option, as a global option whose text does not
// convert fails its range test: the value shown is 0 (-1 for the yes/no options).
void ReadIterationParams(runRecType* prun, const modelRecType* pm, int i, iterParamRecType* pip) {
    // Clears the record first, so fields of a kind that is skipped or read later hold 0 and not
    // leftovers. This assumes the record is plain data, with no member that has a constructor.
    memset(pip, 0, sizeof(*pip));
    pip->iIteration = i;
    const char* pszPN = prun->szPN;
    for (size_t k = 0; k < coptFtag; k++) {
        const ftagOptionRecType* popt = &rgoptFtag[k];
        if (popt->step != FTAG_STEP_ITER) continue;
        char szName[FTAG_SZ], sz[FTAG_SZ];
        // The iteration number is put straight behind the name, counting as the caller does:
        // iteration 0 reads MinThrAddFeature0. The same composed name goes into the messages, so
        // the user sees which iteration is wrong.
        snprintf(szName, sizeof(szName), "%s%d", popt->pszName, i);
        switch (popt->kind) {
            case FTAG_OPT_ITER_INT: {
                int* pi = &(pip->*popt->piIter);
                // An absent option takes the model's field as it stands at this call, without a
                // new range check. If InstallIterationParams has run before, that is the value of
                // the iteration installed last, not necessarily the one from the start of the run.
                if (!GetOption(prun, szName, sz)) {
                    *pi = static_cast<int>(ModelValue(pm, popt));
                    break;
                }
                int v = 0;
                // The default of 0 is shown when the text has no number, and it is below the lower
                // limit of each option of this kind. The message gets an int here, whereas the
                // global row of the same name prints a long.
                if (!ScanInt(sz, &v) || v < popt->dLow || v > popt->dHigh)
                    OptionFail(popt->iBad, popt->pszBad, pszPN, szName, popt->pszRange, v);
                *pi = v;
                break;
            }
            case FTAG_OPT_ITER_DOUBLE: {
                // LambdaMax is kept less 0.0001, as the global setting it defaults to.
                double dStored = popt->dStored;
                double* pd = &(pip->*popt->pdIter);
                // The model's LambdaMax already has its 0.0001 taken off, so that amount is added
                // back before it is taken off again and is not deducted twice. A setting of 10.0
                // is 9.9999 in the model, 10.0 in between and 9.9999 in the record, apart from
                // rounding.
                if (!GetOption(prun, szName, sz)) {
                    *pd = (ModelValue(pm, popt) - dStored) + dStored;
                    break;
                }
                double d = 0.0;
                if (!ScanDouble(sz, &d) || !InRange(d, popt->dLow, popt->dHigh))
                    OptionFail(popt->iBad, popt->pszBad, pszPN, szName, popt->pszRange, sz);
                *pd = d + dStored;
                break;
            }
            case FTAG_OPT_ITER_YESNO: {
                int* pi = &(pip->*popt->piIter);
                if (!GetOption(prun, szName, sz)) {
                    *pi = static_cast<int>(ModelValue(pm, popt));
                    break;
                }
                int v = -1;
                // Both tests are needed: the first catches a text with no word or number, with v
                // still -1, and the second catches numbers such as 5, for which ReadYesNo also
                // returns 1.
                if (!ReadYesNo(sz, &v) || (v != 0 && v != 1)) {
                    // The format of such a row has room for the program name and the number only.
                    // Passing the option's name as below would put a pointer where the format
                    // expects an int.
                    if (popt->show == FTAG_SHOW_VALUE_ONLY) OptionFail(popt->iBad, popt->pszBad, pszPN, v);
                    OptionFail(popt->iBad, popt->pszBad, pszPN, szName, v);
                }
                *pi = v;
                break;
            }
            case FTAG_OPT_ITER_TEMPLATES:
                // ParseFT ends the run on an unknown word, so no check follows. The model's text
                // is already in the parsed form with "=" around each word, and is copied as it is;
                // parsing it again would fail.
                if (GetOption(prun, szName, sz))
                    ParseFT(pip->ipszFeatureTemplates, sz);
                else
                    zb_StrCopy(pip->ipszFeatureTemplates, sizeof(pip->ipszFeatureTemplates),
                               pm->ftTemplates);
                break;
            case FTAG_OPT_ITER_CONTEXT:
                if (GetOption(prun, szName, sz)) {
                    // A given option replaces all four flags together. "Forms" for one iteration
                    // switches the other three off, even if the global setting had them on.
                    UseInFeaturesFlags(sz, &pip->ipfUITForms, &pip->ipfUITACs, &pip->ipfUITTags,
                                       &pip->ipfUITSetElements);
                } else {
                    pip->ipfUITForms = pm->fUseForms;
                    pip->ipfUITACs = pm->fUseACs;
                    pip->ipfUITTags = pm->fUseTags;
                    pip->ipfUITSetElements = pm->fUseSetElements;
                }
                break;
            case FTAG_OPT_ITER_MODELS: {
                if (!GetOption(prun, szName, sz)) {
                    pip->ipfModelAC = pm->fModelAC;
                    pip->ipfModelGeneral = pm->fModelGeneral;
                    break;
                }
                // AC, General, Both: the bits of the two kinds of model.
                int c = ChoiceIndex("AC|General|Both", sz) + 1;
                // The added 1 turns "not found", -1, into 0 and makes the positions of the words
                // usable as two bits: AC is 1, General 2, Both 3.
                if (c == 0) OptionFail(popt->iBad, popt->pszBad, pszPN, szName, sz);
                // Bit 0 is the ambiguity-class kind and bit 1 the general kind. Both gives 3, so 3
                // & 1 is 1 and 3 >> 1 is 1; General gives 2, so the flags become 0 and 1. The
                // words in the list above must keep their order for this to hold.
                pip->ipfModelAC = c & 1;
                pip->ipfModelGeneral = c >> 1;
                break;
            }
            case FTAG_OPT_ITER_SORT: {
                int* pi = &(pip->*popt->piIter);
                if (!GetOption(prun, szName, sz)) {
                    *pi = static_cast<int>(ModelValue(pm, popt));
                    break;
                }
                *pi = ChoiceIndex("Count|Entropy", sz) + 1;
                // Count is stored as 1 and Entropy as 2, the same numbers ReadPoolOptions uses,
                // leaving 0 for an unknown word. The CutSuggestions case compares with 2.
                if (*pi == 0) OptionFail(popt->iBad, popt->pszBad, pszPN, szName, sz);
                break;
            }
            case FTAG_OPT_ITER_CUT: {
                double* pd = &(pip->*popt->pdIter);
                *pd = -1.0;
                // Depends on the iteration's sort order being in the record already, which the
                // table ensures by placing SortSuggestions before CutSuggestions. With the rows
                // swapped, the cleared 0 would be seen here and the cut would always stay at -1.
                // Under a Count order the option is not even looked at, so a wrong text goes
                // unreported.
                if (pip->ipiSortSugg != 2) break;  // read only for an entropy order
                if (!GetOption(prun, szName, sz)) {
                    *pd = ModelValue(pm, popt);
                } else if (IsNoCut(sz)) {
                    *pd = FTAG_NO_CUT;
                } else {
                    double d = 0.0;
                    // The lower limit is excluded here, unlike in InRange: 0.0 is refused, 0.5 and
                    // 32.0 are accepted. The condition is a negated positive test so that NaN is
                    // refused as well. "No cut" is kept as 1024, beyond any number that can be
                    // given.
                    if (!ScanDouble(sz, &d) || !(d > popt->dLow && d <= popt->dHigh))
                        OptionFail(popt->iBad, popt->pszBad, pszPN, szName, sz);
                    *pd = d;
                }
                break;
            }
            case FTAG_OPT_ITER_MAXGEN:
                pip->ipilMaxFSG = pm->clFeaturesGenerateMax;
                // Modes 0 and 1 generate the pool, while mode 2 reads it from a file. In that mode
                // the numbered option is ignored and the model's value is carried along unchanged.
                if ((pm->iFeatureMode == 0 || pm->iFeatureMode == 1) && GetOption(prun, szName, sz)) {
                    long l = 0;
                    if (!ScanLong(sz, &l) || l < popt->dLow || l > popt->dHigh)
                        OptionFail(popt->iBad, popt->pszBad, pszPN, szName, sz);
                    pip->ipilMaxFSG = l;
                }
                break;
            default:
                break;
        }
    }
}

// Overwrites the model's global settings, which are the defaults ReadIterationParams uses, so the
// order of the two calls for different iterations affects what an absent option means. Values are
// copied without checks, and the upper lambda bound without a further reduction, since the record
// already holds the reduced one.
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
    // Keeps the pool threshold from being below the threshold for adding a feature: with 5 for
    // adding and 3 for the pool, the pool threshold becomes 5. Only the model is raised, so the
    // iteration record, and a printout of it, still show 3.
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
    // The position in the list becomes the mode: Generate 0, GenerateOut 1, Read 2. The tests
    // below rely on that order, with 1 and up needing a pool file and 1 and down generating the
    // pool.
    pm->iFeatureMode = -1;
    for (int i = 0; i < 3; i++)
        if (!strcmp(pm->szFeatureMode, rgpszMode[i])) pm->iFeatureMode = i;
    if (pm->iFeatureMode < 0) {
        fprintf(stderr, "%s: GetValue (feature sugg mode) %s: wrong value (%s)\n", pm->prun->szPN,
                "FeatureMode", pm->szFeatureMode);
        return 972;
    }
    // Emptied first because plain Generate does not read the option at all, and a name from
    // elsewhere must not be left in the field.
    pm->szFeaturePool[0] = 0;
    if (pm->iFeatureMode >= 1 && !GetOption(pm->prun, "FeatureSugg", pm->szFeaturePool)) {
        fprintf(stderr, "%s: GetValue (feature sugg input file, from fgen) %s failed\n", pm->prun->szPN,
                "FeatureSugg");
        return 991;
    }
    // These options concern generation only. When the pool is read from a file they are neither
    // required nor checked, and the model fields they would set keep what they held before.
    if (pm->iFeatureMode <= 1) {
        if (!GetOption(pm->prun, "MaxFeaturesGenerate", sz)) {
            fprintf(stderr, "%s: GetValue (max feature suggestions) %s failed\n", pm->prun->szPN,
                    "MaxFeaturesGenerate");
            return 932;
        }
        char* pchEnd;
        long l = strtol(sz, &pchEnd, 10);
        // Falling back on the field does not skip the check: the old value still has to lie in
        // 1..10000000, or the run ends with the text that was given.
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
        // The two flags are set as a pair, so no earlier value of either survives.
        // ReadIterationParams gets the same pairs from the word's position, and a new word has to
        // be added in both places.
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

        // Marks that no cut was read, which is how it stays for the Count order. It also acts as
        // the failing default below: a text without a number puts d at -1.0, outside the accepted
        // range.
        pm->dCutSuggestions = -1.0;
        if (pm->iSortSuggestions == 2) {
            if (!GetOption(pm->prun, "CutSuggestions", sz))
                FtagQuit(528, "%s: GetValue %s failed\n", pm->prun->szPN, "CutSuggestions");
            // Stores 1024 in place of a cut. As a number given by the user can be at most 32.0,
            // the two cannot be confused.
            if (IsNoCut(sz)) {
                pm->dCutSuggestions = FTAG_NO_CUT;
            } else {
                double d = strtod(sz, &pchEnd);
                if (pchEnd == sz) d = pm->dCutSuggestions;
                // Zero is excluded and 32.0 included, the same limits as for the per-iteration
                // option. The negated form also refuses NaN, which strtod accepts as a number.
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
        // Writes the model's four flags through pointers in the order forms, classes, tags, set
        // elements. That differs from the word order in ParseUIT, so the arguments must follow the
        // function's signature and not that list.
        UseInFeaturesFlags(sz, &pm->fUseForms, &pm->fUseACs, &pm->fUseTags, &pm->fUseSetElements);
    }
    // Read in each feature mode, after the generation options. In training the name says where the
    // model goes; the test and tagging modes read the same option through the table instead.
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

namespace {

// Splits psz at '.', ',' and '+' and appends the mapped form of every word; a word that is not in
// rgpszWord (or is empty) is fatal with pszUnknown, a result that does not fit with the too-long text.
int ParseWords(char* pszOut, const char* psz, const char* const* rgpszWord, int cWord,
               const char* pszOption, const char* pszUnknown) {
    std::string sOut;
    const char* pch = psz;
    while (true) {
        const char* pchEnd = pch + strcspn(pch, ".,+");
        std::string sWord(pch, pchEnd);
        // Skips only the empty piece after a closing separator. The condition pch != psz separates
        // that from an empty text, which goes on to the lookup, matches no word and is reported as
        // unknown.
        if (!(sWord.empty() && *pchEnd == 0 && pch != psz)) {
            int i = 0;
            while (i < cWord && sWord != rgpszWord[i]) i++;
            if (i == cWord) FtagFatal(pszUnknown, pszOption, sWord.c_str());
            // The "=" on both sides lets later code look for a whole word with a plain search:
            // "base+base2" becomes "=base==base2=", and "=base=" is not found in "=base2=".
            // Dropping either sign would make base match its longer relatives.
            sOut += "=" + sWord + "=";
        }
        if (*pchEnd == 0) break;
        pch = pchEnd + 1;
    }
    // Since repeated words are not removed, the length has no natural bound. At 6 characters for
    // each "=base=", 41 of them make 246 and fit, and 42 make 252 and are refused. The message
    // shows at most 400 characters of the result.
    if (sOut.size() >= 249)
        FtagFatal("feature template values (of %s): too long: %.400s", pszOption, sOut.c_str());
    zb_StrCopy(pszOut, FT_TEMPLATE_SIZE, sOut.c_str());
    return 0;
}

}  // namespace

// pszOut must have room for FT_TEMPLATE_SIZE characters. The result is the marked form, which
// cannot be parsed again, since "=" is not a separator and would become part of a word.
int ParseFT(char* pszOut, const char* psz) {
    static const char* const rgpsz[] = {"base", "base2", "base3", "base4"};
    return ParseWords(pszOut, psz, rgpsz, 4, "FeatureTemplates",
                      "feature template value (of %s) unknown: %s");
}

// Works like ParseFT with the context words. The order of this list has no effect on the result,
// as ParseWords only looks for membership and writes the words in the order of the text.
int ParseUIT(char* pszOut, const char* psz) {
    static const char* const rgpsz[] = {"ACs", "Forms", "Tags", "SetElements"};
    return ParseWords(pszOut, psz, rgpsz, 4, "UseInFeatures",
                      "Feature context template value (of %s) unknown: %s");
}

// Sets each flag to exactly 0 or 1, including those not mentioned. "Forms+Tags" is parsed to
// "=Forms==Tags=", which gives 1 for forms and tags and 0 for the other two. An unknown word ends
// the run in ParseUIT before any flag is written.
void UseInFeaturesFlags(const char* psz, int* pfForms, int* pfACs, int* pfTags, int* pfSetElements) {
    char szUIT[FT_TEMPLATE_SIZE];
    ParseUIT(szUIT, psz);
    *pfForms = strstr(szUIT, "=Forms=") != nullptr;
    *pfACs = strstr(szUIT, "=ACs=") != nullptr;
    *pfTags = strstr(szUIT, "=Tags=") != nullptr;
    *pfSetElements = strstr(szUIT, "=SetElements=") != nullptr;
}

// Returns the set of items as bits, or -1 for a text it does not know, and leaves the message to
// the caller. Unlike ParseWords it takes an empty text as "no items", because the option may be
// absent.
int ParseWordItems(const char* psz) {
    // "none" counts only as the whole text. In "none+Shape" it is looked up as an item, is not
    // found and gives -1.
    if (!strcmp(psz, "") || !strcmp(psz, "none")) return 0;
    int f = 0;
    for (const char* p = psz;;) {
        // The length is compared along with the letters, so "Shapes" or "Cap" is unknown. An empty
        // piece in the middle, as in "Shape++Caps", has length 0, matches nothing and also gives
        // -1; naming an item twice just sets the same bit again.
        size_t cch = strcspn(p, ".,+");
        if (cch == 5 && !strncmp(p, "Shape", 5))
            f |= FT_WORD_SHAPE;
        else if (cch == 6 && !strncmp(p, "Suffix", 6))
            f |= FT_WORD_SUFFIX;
        else if (cch == 6 && !strncmp(p, "LexTag", 6))
            f |= FT_WORD_LEXTAG;
        else if (cch == 8 && !strncmp(p, "Sentence", 8))
            f |= FT_WORD_SENT;
        else if (cch == 4 && !strncmp(p, "Caps", 4))
            f |= FT_WORD_CAPS;
        else if (cch == 5 && !strncmp(p, "Guess", 5))
            f |= FT_WORD_GUESS;
        else
            return -1;
        // The second test is reached only if p[cch] is a separator, so it never looks beyond the
        // terminating null. "Shape+" therefore returns the same bits as "Shape".
        if (!p[cch] || !p[cch + 1]) return f;  // a separator may end the text
        p += cch + 1;
    }
}

// ---- Listing and documentation.

std::vector<zbParamInfoRecType> FtagParamInfo() {
    std::vector<const ftagOptionRecType*> vpopt;
    for (size_t i = 0; i < coptFtag; i++)
        if (rgoptFtag[i].iList >= 0) vpopt.push_back(&rgoptFtag[i]);
    // std::sort does not keep the order of equal elements, so the result is fixed only because
    // each listing number occurs once. A new row needs a number of its own.
    std::sort(vpopt.begin(), vpopt.end(),
              [](const ftagOptionRecType* a, const ftagOptionRecType* b) { return a->iList < b->iList; });
    std::vector<zbParamInfoRecType> v;
    for (const ftagOptionRecType* popt : vpopt)
        v.push_back({popt->pszName, popt->pszValues, popt->pszDefault});
    return v;
}

namespace {

// A status as the documentation shows it: the number, "fatal" for a fatal error, "—" for none.
std::string StatusText(const char* pszFormat, int iStatus) {
    if (!pszFormat) return "—";
    return iStatus ? std::to_string(iStatus) : "fatal";
}

}  // namespace

std::string FtagOptionsMarkdown() {
    // Only these four steps get a table of their own, and the iteration rows follow separately.
    // Rows of the data and set-up steps carry no statuses, as the code that reads them reports its
    // own failures, and they are left out here.
    static const struct {
        ftagOptStepType step;
        const char* pszTitle;
    } rgStep[] = {{FTAG_STEP_START, "All modes"},
                  {FTAG_STEP_TRAIN, "Training modes, before the training set-up"},
                  {FTAG_STEP_LOOP, "Training modes, after the training set-up"},
                  {FTAG_STEP_TEST, "Test and tagging modes"}};
    std::string s;
    for (const auto& st : rgStep) {
        s += "#### " + std::string(st.pszTitle) + "\n\n";
        s += "| Option | Meaning | Absent | Accepted | Failure |\n|---|---|---|---|---|\n";
        for (size_t i = 0; i < coptFtag; i++) {
            const ftagOptionRecType* popt = &rgoptFtag[i];
            if (popt->step != st.step) continue;
            // Rows appear in reading order, not by listing number. The help and values texts are
            // appended directly, so each row of these steps must have passed through Listed; a
            // null pointer here would be undefined behaviour.
            s += "| `" + std::string(popt->pszName) + "` | " + popt->pszHelp + " | " +
                 StatusText(popt->pszAbsent, popt->iAbsent) + " | " + popt->pszValues + " | " +
                 StatusText(popt->pszBad, popt->iBad) + " |\n";
        }
        s += "\n";
    }
    s += "#### Per iteration\n\n| Base name | Accepted | Failure |\n|---|---|---|\n";
    for (size_t i = 0; i < coptFtag; i++) {
        const ftagOptionRecType* popt = &rgoptFtag[i];
        if (popt->step != FTAG_STEP_ITER) continue;
        // The iteration rows have no help text, so the accepted values come from the first source
        // available: the text given by Values, else the range text, else "yes/no". CutSuggestions
        // has both of the first two and shows the fuller one. A new kind without either would be
        // described as a yes/no option.
        s += "| `" + std::string(popt->pszName) + "` | " +
             (popt->pszValues  ? popt->pszValues
              : popt->pszRange ? popt->pszRange
                               : c_szYesNo) +
             " | " + StatusText(popt->pszBad, popt->iBad) + " |\n";
    }
    return s;
}
