// The tagger's data table records: a parsed data line, the beam entries of a position and the
// table of one data segment (training, held-out or test).
#ifndef FTAG_TABLE_H
#define FTAG_TABLE_H

struct gapRecType;
struct pftRecType;
struct hashRecType;
struct dataStoreRecType;

// One parsed data line; every string is interned in the model's string store.
struct dlRecType {
    const char* pszTag;
    const char** rgpszAC;
    const char* pszForm;
    const char* pszLemma;
    const char* pszShape;   // the form's shape, interned; none unless the model uses word items
    const char* pszSuffix;  // the form's last characters, interned; none as pszShape
    const char* pszLexTag;  // the form's most frequent training tag, interned; none for a form training
                            // did not see, and as pszShape
    const char* pszSent;    // the length and end of the word's sentence, interned; as pszShape
    const char* pszCaps;    // the word's run of capitalised words, interned; none for a word in
                            // none, and as pszShape
    const char* pszGuess;   // the tag guessed from the form's ending, interned; none for a form with a
                            // lexicon tag or no guess, and as pszShape
    long cTags;
    const char** rgpszTags;
};

// One beam entry of the tagging search: its tag buffer (cTagElem+1 characters), the entry it
// extends at the previous position and the path probability.
struct veItemRecType {
    char* pszTag;
    int iBack;
    double dProb;
};

// Beam of one position: entries in use, the entry chosen after backtracking, the entries.
struct veRecType {
    int cEntry;
    int iChosen;
    veItemRecType* rgvei;
};

enum {
    FTAG_DATA_SZ = 250,     // text fields of the table
    FTAG_UNIGRAM_TE = 31,   // unigram counts have room for every category
    FTAG_EVENT_BUF = 7998,  // data line and rest buffers of the loader
};

// Start value that marks a segment with no line count: nothing is read or allocated for it.
constexpr long FTAG_SEG_START_NONE = 2111222111L;

struct dataRecType {
    char szDataPrefix[FTAG_DATA_SZ];
    char szSegName[FTAG_DATA_SZ];
    char szStart[FTAG_DATA_SZ];
    char szLines[FTAG_DATA_SZ];
    long ilStart;
    long clLines;
    long clData;
    long clForms;
    char** rgpszDataLine;
    dlRecType* rgdl;
    char** rgpszTagOut;
    veRecType* rgve;
    int iBeamPrev;
    char** rgpszRest;
    gapRecType** rgpgap;
    pftRecType** rgpftAll;
    char* rgfErrLine;
    char** rgrgfErr;
    long* rgilNextInAC;
    long* rgilNextFiring;
    long rgclUnigram[FTAG_UNIGRAM_TE][256];
    double rgdUnigramEnt[FTAG_UNIGRAM_TE];
    int iInputFormat;
    hashRecType* phDataCounts;
    dataStoreRecType* pStore;  // the loader's own blocks and its cache of parsed lines
};

#endif
