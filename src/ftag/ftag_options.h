// The tagger's parameters: one table that declares each parameter once (name, field, range, preset,
// statuses and messages, listing and help line) and drives their reading and checking, the
// parameter listing of --parameters and the tables of the user documentation.
#ifndef FTAG_OPTIONS_H
#define FTAG_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

#include "ftag_model.h"
#include "ftag_run.h"
#include "zb_help.h"

enum { FT_TEMPLATE_SIZE = 250 };  // canonical template and context-usage texts (at most 248 characters)

// Looks an option up in the run's parameter file: 1 when present (value in psz, FTAG_SZ bytes), 0 when
// absent (psz empty).
int GetOption(const runRecType* prun, const char* pszName, char* psz);
// Reads a yes/no value: 1 for y, Y, yes, Yes, YES; 0 for n, N, no, No, NO; otherwise a decimal
// number. Returns 1 when the text is one of these, 0 when it is neither (*pi is then untouched).
int ReadYesNo(const char* psz, int* pi);
// 1 for the texts that switch the suggestion cut off: the "no" words and none, None, NONE.
int IsNoCut(const char* psz);

// When a parameter is read.
enum ftagOptStepType {
    FTAG_STEP_START,  // every mode, at start-up
    FTAG_STEP_DATA,   // every mode, by the data loader (listed here)
    FTAG_STEP_TRAIN,  // training modes, before the training set-up
    FTAG_STEP_POOL,   // training modes, by the training set-up in its own order (ReadPoolOptions)
    FTAG_STEP_LOOP,   // training modes, after the training set-up
    FTAG_STEP_TEST,   // test and tagging modes
    FTAG_STEP_ITER,   // per training iteration i: the name followed by i; absent, the global setting
};

// How the value is taken and checked.
enum ftagOptKindType {
    FTAG_OPT_OWN,             // read by its own code (step DATA and POOL); the row lists and documents it
    FTAG_OPT_STREAM,          // a file name, opened for writing (LogFile reopens standard error)
    FTAG_OPT_SOURCE,          // the tagger's source attribute (szTaggerID), empty when absent
    FTAG_OPT_TEXT,            // kept as read
    FTAG_OPT_CHOICE,          // one of pszChoices ('|' between them); its position goes to piRun
    FTAG_OPT_BOUNDED,         // "%ld" in the range; absent or out of range is a fatal error
    FTAG_OPT_LONG,            // "%ld" in the range; text that is no number keeps the field's value
    FTAG_OPT_YESNO,           // the yes/no family (preset -1)
    FTAG_OPT_DOUBLE,          // "%lf" in the range, then dStored added
    FTAG_OPT_CATEGORY,        // "%d" from -1 to the last category
    FTAG_OPT_NAMES,           // the category names NAME1..NAMEn: the reserved names are refused
    FTAG_OPT_WORDITEMS,       // none, or word items joined by '+', ',' or '.': bits in piField
    FTAG_OPT_ITER_INT,        // per iteration: "%d" in the range
    FTAG_OPT_ITER_DOUBLE,     // per iteration: "%lf" in the range, then dStored added
    FTAG_OPT_ITER_YESNO,      // per iteration: the yes/no family
    FTAG_OPT_ITER_TEMPLATES,  // per iteration: FeatureTemplates
    FTAG_OPT_ITER_CONTEXT,    // per iteration: UseInFeatures
    FTAG_OPT_ITER_MODELS,     // per iteration: AC, General, Both
    FTAG_OPT_ITER_SORT,       // per iteration: Count, Entropy
    FTAG_OPT_ITER_CUT,        // per iteration, with Entropy only: no cut, or in (low, high]
    FTAG_OPT_ITER_MAXGEN,     // per iteration, when pools are generated: "%ld" in the range
};

// What a refused value's message shows besides the program name, where a kind has a choice.
enum ftagOptShowType {
    FTAG_SHOW_USUAL,       // the kind's usual arguments
    FTAG_SHOW_TEXT_CODE,   // the text and the result code (TagMode)
    FTAG_SHOW_VALUE_ONLY,  // the value without the name (per-iteration LeftOnly)
};

// One parameter of the tagger (a per-iteration form is a row of its own).
struct ftagOptionRecType {
    const char* pszName;
    ftagOptStepType step;
    ftagOptKindType kind;
    char (runRecType::*pszRun)[FTAG_SZ];           // text in the run record, or null
    int runRecType::*piRun;                        // choice's position in the run record, or null
    char (modelRecType::*pszModel)[FT_NAME_SIZE];  // text in the model, or null
    long modelRecType::*plField;  // the model's field (for a per-iteration row its default)
    int modelRecType::*piField;
    double modelRecType::*pdField;
    int iterParamRecType::*piIter;  // a per-iteration row's field
    double iterParamRecType::*pdIter;
    const char* pszChoices;
    double dLow, dHigh;    // accepted range
    const char* pszRange;  // the range as messages show it
    int fPreset;           // the field is set to dPreset before reading
    double dPreset;
    double dStored;         // added to an accepted value before it is kept
    const char* pszAbsent;  // message of an absent option (null: no message)
    int iAbsent;            // its exit status; 0 = fatal error
    const char* pszBad;     // message of a refused value
    int iBad;               // its exit status; 0 = fatal error
    ftagOptShowType show;
    int iList;               // place in the parameter listing, -1 when not listed
    const char* pszValues;   // values or range, as listed
    const char* pszDefault;  // default as listed; "" for a required parameter
    const char* pszHelp;     // what the parameter does, one line
};

extern const ftagOptionRecType rgoptFtag[];
extern const size_t coptFtag;

// Reads the options of one step (START, TRAIN, LOOP, TEST) in table order into the run record and the
// model, checking each; a missing or refused value ends the run with the row's message and status.
void ReadOptions(runRecType* prun, modelRecType* pm, ftagOptStepType step);

// The table as the help listing and the unknown-name warning take it: name, values, default.
std::vector<zbParamInfoRecType> FtagParamInfo();
// The option tables of the user documentation (Markdown), generated from the table.
std::string FtagOptionsMarkdown();

// The feature-pool options of the training set-up (FeatureMode to AmbClassIgnore): 0, or the
// positive code that the driver reports; some errors end the program with their own status.
int ReadPoolOptions(modelRecType* pm);

// Reads and validates the per-iteration options of iteration i into *pip by the table (exits on a bad
// value); an absent option takes the model's global setting.
void ReadIterationParams(runRecType* prun, const modelRecType* pm, int i, iterParamRecType* pip);
// Writes one per-iteration record to the error stream.
void PrintIterationParams(const iterParamRecType* pip);
// Makes the record's settings the model's current ones; the pool threshold is raised to the
// add threshold when below it.
void InstallIterationParams(modelRecType* pm, const iterParamRecType* pip);

// Turns a FeatureTemplates text (words base, base2, base3, base4 separated by '.', ',' or '+') into
// its canonical form "=base=..." in pszOut (FT_TEMPLATE_SIZE bytes); 0, any other word is fatal.
int ParseFT(char* pszOut, const char* psz);
// The same for UseInFeatures (ACs, Forms, Tags, SetElements).
int ParseUIT(char* pszOut, const char* psz);
// The four flags of a UseInFeatures text, parsed by ParseUIT: each 1 when the text names forms, classes
// (ACs), tags or set elements, else 0.
void UseInFeaturesFlags(const char* psz, int* pfForms, int* pfACs, int* pfTags, int* pfSetElements);
// The word items of a WordItems text: FT_WORD_SHAPE, FT_WORD_SUFFIX, FT_WORD_LEXTAG, FT_WORD_SENT,
// FT_WORD_CAPS and FT_WORD_GUESS for the words Shape, Suffix, LexTag, Sentence, Caps and Guess
// (joined by '+', ',' or '.'), 0 for none or an empty text; -1 when the text holds another word.
int ParseWordItems(const char* psz);

#endif
