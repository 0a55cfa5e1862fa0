// The tagger's model record: categories (tag elements), ambiguity classes, features with their context
// terms, the run-time settings of tagging and training, and the look-ups over them.
#ifndef FTAG_MODEL_H
#define FTAG_MODEL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "zb_hash.h"

struct dataRecType;  // a data table (ftag_data.h)
struct pftRecType;   // a training link between a feature and a training position (ftag_train.h)

// Limits of the model and of the model file.
enum {
    FT_TAGELEM_MAX = 31,  // categories, i.e. characters of a tag
    FT_AC_MAX = 75,       // characters of an ambiguity class string
    FT_CTX_MAX = 5,       // context terms of a feature
    FT_NAME_SIZE = 250,   // the model's name and setting buffers
};

// Relative positions of a context term besides the plain offsets -124..124.
enum {
    FT_POS_OFF = -128,          // term switched off: always true
    FT_POS_SEARCH_LEFT = -127,  // nearest word to the left that satisfies the search condition
    FT_POS_SEARCH_RIGHT = 127,  // nearest such word to the right
    FT_POS_MAX = 124,           // largest plain distance
    FT_SEARCH_DIST = 4,         // how far a search looks
};

// The word items a model uses besides the items of the data lines (model.fWordItems).
enum {
    FT_WORD_SHAPE = 1,   // the form's shape
    FT_WORD_SUFFIX = 2,  // the form's last characters
    FT_WORD_LEXTAG = 4,  // the form's most frequent tag in the training data
    FT_WORD_SENT = 8,    // the length and end of the word's sentence
    FT_WORD_CAPS = 16,   // the run of capitalised words the word stands in
    FT_WORD_GUESS = 32,  // for a form without a lexicon tag: the usual tag of forms ending like it
};

// Item codes tested by a context term (iCondItem, iItem).
enum {
    FT_ITEM_VALUE = 0,      // + category: the word's value of the category
    FT_ITEM_AC = 32,        // + category: the word's class of the category (interned pointer)
    FT_ITEM_ACMEMBER = 64,  // + category: the value occurs in the word's class of the category
    FT_ITEM_GUESS = 117,    // "GUESS" with "<g>": the tag guessed from the form's ending (interned pointer)
    FT_ITEM_CAPS = 118,     // "CAPS" with "<g>": the word's run of capitalised words (interned pointer)
    FT_ITEM_SENT = 119,  // "SENT" with "<g>": the length and end of the word's sentence (interned pointer)
    FT_ITEM_LEXTAG = 120,  // "LEXTAG" with "<g>": the form's most frequent training tag (interned pointer)
    FT_ITEM_SHAPE = 121,   // "SHAPE" with "<g>": the shape of the word form (interned pointer)
    FT_ITEM_SUFFIX = 122,  // "SUFFIX" with "<g>": the last characters of the form (interned pointer)
    FT_ITEM_ANY = 123,     // "TAG" with "<a>": always true
    FT_ITEM_TAG = 124,     // "TAG" with "<t>": the whole tag
    FT_ITEM_NEVER = 125,   // "LEMMA" with "<a>": never true
    FT_ITEM_FORM = 126,    // "FORM" with "<g>": the word form (interned pointer)
    FT_ITEM_LEMMA = 127,   // "LEMMA" with "<t>": the lemma (text)
};

// Whether an item reads an interned text computed from the word's form: the form, its shape, its
// suffix, its most frequent training tag, its sentence's length and end, its run of capitalised words,
// the tag guessed from its ending (compared by pointer, keyed like forms).
inline bool IsWordItem(int iItem) {
    return iItem == FT_ITEM_FORM || iItem == FT_ITEM_SHAPE || iItem == FT_ITEM_SUFFIX ||
           iItem == FT_ITEM_LEXTAG || iItem == FT_ITEM_SENT || iItem == FT_ITEM_CAPS ||
           iItem == FT_ITEM_GUESS;
}

// One category.
struct teRecType {
    int cAmbClass;           // classes of this category
    int iAmbClassFirst;      // index of the first of them in rgacAmbClassArea, -1 = none
    long rgclCntValue[256];  // training count of each value, by value character (unsigned)
    long clErrorPrev;        // errors of the category before the current training step
    long clError;            // tokens whose value of this category was predicted wrongly
    int fActive;             // 1 when the category's "SubTag" definition starts with "+"
};

// One ambiguity class of one category.
struct acRecType {
    int fGlobalAC;                     // 1 for the category's global class
    const char* pszAmbClass;           // interned class string
    long rgclCntJoint[FT_AC_MAX + 1];  // joint count with each value, by position in pszAmbClass
    long clCnt;                        // training tokens with this class
    int cFeatureAC;                    // features in the class's chain
    long ilFeatureFirst;               // first feature in rgfdFeatureArea, -1 = none
    long ilDataFirst;                  // first training position with this class, -1 = none
    long clErrorPrevAC;                // errors of the class before the current training step
    long clErrorAC;                    // errors of the class as last computed
    long ilFeatureSuggFirst;           // this class's run in rgfdFeatureSugg, -1 = none
    long ilFeatureSuggLast;
    long ilFeatureSuggAct;  // current suggestion while training
};

// One condition of a feature. The item codes and offsets fit 16 bits, so a pool record's five terms
// take 24 bytes each.
struct ctxTermRecType {
    int16_t iPos;              // offset -124..124, or FT_POS_SEARCH_LEFT/RIGHT, or FT_POS_OFF
    int16_t iCondItem;         // for searches: the item tested while searching
    int16_t iItem;             // the item tested at the word found
    const char* pszCondValue;  // for searches: the value searched for (interned)
    const char* pszItemValue;  // the value it must have (interned)

    ctxTermRecType() = default;
    ctxTermRecType(int iPosIn, int iCondItemIn, const char* pszCondValueIn, int iItemIn,
                   const char* pszItemValueIn)
        : iPos(static_cast<int16_t>(iPosIn)),
          iCondItem(static_cast<int16_t>(iCondItemIn)),
          iItem(static_cast<int16_t>(iItemIn)),
          pszCondValue(pszCondValueIn),
          pszItemValue(pszItemValueIn) {}
};

// One feature (also one feature suggestion of the pool). The pool holds up to millions of them: the
// fields are ordered so that no padding lies between them.
struct fdRecType {
    long ilFeature;                       // own index in rgfdFeatureArea
    long iTagElem;                        // the category whose value the feature predicts
    acRecType* pacOfFeature;              // the class the feature belongs to
    int cCtxTerm;                         // terms in use, 0..FT_CTX_MAX
    int cValue;                           // length of the class string
    ctxTermRecType rgctx[FT_CTX_MAX];     // the conditions
    const char* pszY;                     // predicted value; pszEmpty = all values of the class
    double dLambda;                       // weight (entropy in a suggestion record)
    const char* pszACFeature;             // class string, the same pointer as pacOfFeature->pszAmbClass
    long rgclCnt[2];                      // class tokens where the context does not hold [0] / holds [1]
    long* rgclCntTagElemGivenFeature[2];  // [1]: per class value, tokens where the context holds
    long ilFeatureNext;                   // next feature of the same class, -1 = end
    pftRecType* pftOfFeature;             // head of the feature's training links
};

// The settings of one training iteration.
struct iterParamRecType {
    int iIteration;
    int ipcThrMin;
    int ipcPoolThr;
    int ipcClosestThr;
    long ipilMaxFSG;
    double ipdLambdaMax;  // option value less 0.0001
    double ipdLambdaMin;
    char ipszFeatureTemplates[FT_NAME_SIZE];
    int ipiHeavySmoothing;
    int ipiMultiPass;
    int ipfModelAC;
    int ipfModelGeneral;
    int ipfUITForms;
    int ipfUITACs;
    int ipfUITTags;
    int ipfUITSetElements;
    int ipiSortSugg;
    double ipdSuggEntropyThr;
    int ipfLeftOnly;
};

// The model. Counts named "long" are at least 32 bits wide; nothing stores the record in binary form.
struct runRecType;

struct modelRecType {
    int fProgMode;                  // program mode, copied from the driver
    int cTagElem;                   // categories = tag length, 1..FT_TAGELEM_MAX
    int iTrainCat;                  // category being trained, -1 = all
    const char** rgpszTagElemName;  // cTagElem interned category names
    hashRecType* phStrArea;         // the string store
    const char* pszEmpty;           // the interned empty string ("*" as a predicted value)
    long clStrAreaSize;             // string store size declared by the model file
    long clFeatureAreaSize;         // capacity of rgfdFeatureArea
    long cFeature;                  // features in use
    fdRecType* rgfdFeatureArea;
    long clAmbClassAreaSize;  // capacity of rgacAmbClassArea
    long cAmbClass;           // classes in use
    acRecType* rgacAmbClassArea;
    teRecType* rgteTagElem;  // cTagElem category records
    long clTrainingSize;     // training tokens the model was trained on
    long cErrorPrev;
    long cError;  // wrong data tokens of the last tagging or error-rate pass
    char szFeatureMode[FT_NAME_SIZE];
    int iFeatureMode;  // 0 "Generate", 1 "GenerateOut", 2 "Read"
    char szFeaturePool[FT_NAME_SIZE];
    int hFeaturePool;  // open pool file, -1 = none
    char szModelFile[FT_NAME_SIZE];
    int hModelFile;          // open model file, 0 = none
    teRecType* pteSuggPrev;  // category and class of the previous pool line
    acRecType* pacSuggPrev;
    long clFeatureSuggSize;  // capacity of rgfdFeatureSugg
    long cFeatureSugg;
    fdRecType* rgfdFeatureSugg;
    long cThrMin;
    long cPoolThr;
    long cClosestThr;
    double dLambdaMax;
    double dLambdaMin;
    char szACIgnore[FT_NAME_SIZE];  // its first character, doubled, begins every global class name
    char szTrainingData[FT_NAME_SIZE];
    int fCountBatch;  // 1 "Batch", 2 "Individual", 0 not read
    char szCountMode[FT_NAME_SIZE];
    hashRecType* phFeatureSugg;
    hashRecType* phFeatureSuggSorted;
    char ftTemplates[FT_NAME_SIZE];
    double dRawExpWeight;
    int iLambdaIterations;
    int cThreads;  // training processes at once (pool counting, category passes); 0: one per processor
    int iHeavySmoothing;
    int iMultiPass;
    int fGenerateAtErrors;  // the first iteration's pool from the mistagged words only ("GenerateAtErrors")
    int fLambdaNearest;     // lambda variation: of the trial weights with the best gain the one nearest the
                            // weight it had, not the smallest ("LambdaNearest")
    int iTrainingIterationsMax;
    int fModelAC;
    int fModelGeneral;
    int fUseForms;
    int fUseACs;
    int fUseTags;
    int fUseSetElements;
    // Word items of the data lines: FT_WORD_SHAPE, FT_WORD_SUFFIX, FT_WORD_LEXTAG, FT_WORD_SENT,
    // FT_WORD_CAPS, FT_WORD_GUESS ("WordItems" in training; a model read with such items sets them, so that
    // the data lines get them).
    int fWordItems;
    // For FT_WORD_LEXTAG: each training form (interned) with its most frequent training tag
    // (interned); made by training from the training table, written with the model and read back
    // with it. None without the word item (or FT_WORD_GUESS, which needs it too).
    std::unordered_map<const char*, const char*>* pmapLexTag;
    // For FT_WORD_GUESS: by ending key (WordEndingKey), the most frequent lexicon tag (interned) of the
    // rare lexicon forms (FT_GUESS_SEEN) with that key, for the keys that at least FT_GUESS_FORMS such
    // forms share; made by training, written with the model and read back with it. None without the
    // word item.
    std::unordered_map<std::string, const char*>* pmapGuess;
    int iSortSuggestions;
    long clFeaturesGenerateMax;
    double dCutSuggestions;
    int cBeam;
    long cCombiThr;
    int fLeftOnly;
    iterParamRecType* rgipFG;  // iTrainingIterationsMax records
    const char* rgszUnamb[256];
    dataRecType* pdtTrain;
    dataRecType* pdtHeld;
    dataRecType* pdtTest;
    runRecType* prun;  // the run's state: program name, parameter file, debug switches (driver's)
};

// The one model of the program.
extern modelRecType model;

// Areas. Each is allocated once with zb_LongAlloc, cleared and owned by the model until FreeModel.
// AllocTagElems allocates rgteTagElem and rgpszTagElemName for cTagElem categories, every category
// without classes and counts; the names stay none. AllocAmbClassArea and AllocFeatureArea allocate cl
// records (cAmbClass and cFeature become 0) with every index field -1 and every pointer none.
// With fSetUpEach false the records are only zeroed, and whoever takes a record sets it up: training
// takes a few thousand of an area sized for a hundred thousand, and the pages it never writes then
// take no memory in the trainer or in the workers it starts.
// All three return 0, or 1 when the count is out of range (nothing allocated).
int AllocTagElems(modelRecType* pmodel);
int AllocAmbClassArea(modelRecType* pmodel, long cl, bool fSetUpEach = true);
int AllocFeatureArea(modelRecType* pmodel, long cl, bool fSetUpEach = true);
void InitAmbClassRec(acRecType* pac);
void InitFeatureRec(fdRecType* pfd);

// The global-class rule: 1 when the class string begins with the first character of szACIgnore
// written twice (and that character is not NUL), else 0.
int IsGlobalACName(const modelRecType* pmodel, const char* pszAmbClass);

// The category's class whose string equals the text (text comparison), none when there is none.
acRecType* FindAmbClassRec(const char* pszAmbClass, const teRecType* pte, const modelRecType* pmodel);

// Position of the value character in the feature's class string, counted from the start of the string
// (after the two prefix characters of a global class the first value has position 2); -1 when absent.
int GetTagIndexInAmbClass(const modelRecType* pmodel, int chValue, const fdRecType* pfd);

// Releases the category records and names, the string store, the class and feature areas and the
// value counts of the features in use; the pointers become none and the counts 0.
void FreeModel(modelRecType* pmodel);

// Writes one feature on one line (no line end) for debug output and flushes the stream.
void PrintFeature(FILE* f, const modelRecType* pmodel, const fdRecType* pfd);

// Ends the program with iStatus, after writing the formatted message (when given) to the error
// stream.
[[noreturn]] void FtagQuit(int iStatus, const char* pszFormat = nullptr, ...);
// A fatal error of the tagger (module App, message 32) with a formatted text.
[[noreturn]] void FtagFatal(const char* pszFormat, ...);

#endif
