// Token analysis and output: the lemma records built from the dictionary's result strings, the
// parsed input annotation, and lemmatize, which writes one token's line with all its analyses.
#ifndef MORFA_LEMMA_H
#define MORFA_LEMMA_H

#include <string>

#include "morfa_driver.h"

enum {
    MORFA_MAXNO_LEMMAS = 28,     // lemma records per token
    MORFA_MAXNO_ITEMS = 28,      // room for info items per record; at most 27 are read
    MORFA_MAXNO_TAGS = 90,       // room for tags per item; at most 89 are read, 90 after merging
    MORFA_CB_LEXSTORE = 1200,    // string store of one lemma record
    MORFA_CB_FLAGS = 250,        // flags of one entry
    MORFA_MAXNO_INLEMMAS = 27,   // input lemmas, and separately <MDl> lemmas
    MORFA_MAXNO_INTAGS = 120,    // input tags of all lemmas together
    MORFA_CB_INSTORE = 10000,    // text store of the parsed annotation
    MORFA_CB_EXTRA = 9999,       // elements that are copied to the end of the token's output
    MORFA_MAXNO_AMB = 119,       // tags of the ambiguity class <Ct>
    MORFA_CB_MORPH = 10000,      // output line buffer
    MORFA_MAXLEN_MORPH = 9900,   // longest output text of one token
    MORFA_CB_TAGVALUE = 248,     // value buffer of a tag table look-up
    MORFA_CB_CACHEVALUE = 9999,  // value buffer of a base cache look-up
};

// Results of lemmatize; a non-zero result ends the scan and becomes the exit status.
enum {
    MORFA_RC_NFWRITE = 101,        // the not-found file could not be written (no-analysis token)
    MORFA_RC_LOOKUP = 102,         // the dictionary look-up failed
    MORFA_RC_NOLEMMAEND = 201,     // result string without '|' or without an entry
    MORFA_RC_NOTAGSTART = 202,     // entry without '+'
    MORFA_RC_NOEXPL = 203,         // tags not followed by '_'
    MORFA_RC_EMPTYRESULT = 289,    // empty result string
    MORFA_RC_MANYITEMS = 291,      // a 28th info item
    MORFA_RC_MANYTAGS = 292,       // a 90th tag
    MORFA_RC_UNKBASE = 4000,       // + result of ProcessUnknown
    MORFA_RC_BUILTINSORT = 6000,   // + result of sorting in a built-in analysis
    MORFA_RC_BUILTINPARSE = 7000,  // + result of parsing a built-in analysis
    MORFA_RC_NOMORPHFORCED = 1067,
    MORFA_RC_UPDATEWRITE = 1069,
    MORFA_RC_FORCEWRITE = 1070,
    MORFA_RC_ANNOTFULL = 1077,  // annotation text beyond the parser's capacity
    MORFA_RC_CTTAG = 1078,
    MORFA_RC_NOMORPHTAG = 1079,
    MORFA_RC_NOMORPHFORCEDIN = 1080,
    MORFA_RC_ABBRNFWRITE = 1081,
    MORFA_RC_NOMORPHMDCOPY = 1082,
    MORFA_RC_NOMORPHINPUT = 1083,
    MORFA_RC_NOMORPHUPDATE = 1084,
    MORFA_RC_MISMATCHINPUT = 1085,
    MORFA_RC_UPDATEMDCOPY = 1086,
    MORFA_RC_ANNOTWRITE = 1087,
    MORFA_RC_NOTMARKUP = 1088,
    MORFA_RC_ANNOTMDCOPY = 1089,
    MORFA_RC_ANNOTINPUT = 1090,
    MORFA_RC_ANNOTAMB = 1091,
    MORFA_RC_UPDATELEXWRITE = 1092,
    MORFA_RC_UPDATEAMB = 1093,
    MORFA_RC_MATCH = 1094,
    MORFA_RC_AMB = 1095,
    MORFA_RC_MERGE = 1096,
    MORFA_RC_DELETION = 1097,
    MORFA_RC_WRITE = 1098,
    MORFA_RC_ALLOC = 1099,
    MORFA_RC_TOOLONG = 1111,  // output text longer than MORFA_MAXLEN_MORPH
    MORFA_RC_NOMORPHAMB = 3002,
    MORFA_RC_STORE = 19031,  // base of the string store overflows (+ 100 per kind of text)
};

// One entry of a dictionary result: its pattern, ending length, tags and flags.
struct lexItemRecType {
    const char* pszPattern;  // dictpattern:pattern plus record text
    int cEnding;
    unsigned char bLevel;  // 0 keep, 1 drop when others remain, 2 drop
    int cTag;
    const char* rgpszTag[MORFA_MAXNO_TAGS];  // sorted ascending, byte order, no duplicates
    const char* rgpszTagPattern[MORFA_MAXNO_TAGS];
    int rgfTagSelected[MORFA_MAXNO_TAGS];
    unsigned char rgbTagLevel[MORFA_MAXNO_TAGS];
    const char* pszExpl;  // comments: the parenthesised parts of the explanation
    const char* pszSynt;  // flags of each category, each written _x
    const char* pszSem;
    const char* pszStyle;
};

// One distinct lemma of a token with its info items; every text lives in the record's own store.
struct lexRecType {
    const char* pszLemma;
    int fSelected;
    const char* pszForm;
    int cItem;
    lexItemRecType rgItem[MORFA_MAXNO_ITEMS];
    int cchStore;
    char rgchStore[MORFA_CB_LEXSTORE];
};

// One <l> or <MDl> lemma of the input annotation.
struct inputLemmaRecType {
    const char* pszAttr;    // attribute part up to and including '>' (<MDl> only), else ""
    const char* pszLemma;   // the lemma proper
    const char* pszSuffix;  // from the lemma's first '_' on, else ""
    const char* pszRoot;    // <R>, else ""
    const char* pszEnding;  // <E>, else ""
};

// One <t> or <MDt> tag of the input annotation and the lemma it belongs to.
struct inputTagRecType {
    const char* pszAttr;  // attribute part up to and including '>' (<MDt> only), else ""
    const char* pszTag;
    int iLemma;  // index into rgLemma or rgMDLemma
    int fMD;     // 1: an <MDt> of an <MDl> lemma
};

// The annotation text that follows a token, parsed by ParseLemmaTag.
struct inputLTRecType {
    int cLemma;
    inputLemmaRecType rgLemma[MORFA_MAXNO_INLEMMAS];
    int cMDLemma;
    inputLemmaRecType rgMDLemma[MORFA_MAXNO_INLEMMAS];
    int cTag;
    inputTagRecType rgTag[MORFA_MAXNO_INTAGS];
    int ichCt;  // position of the <Ct> text in the annotation text, -1 when none
    int cchStore;
    char rgchStore[MORFA_CB_INSTORE];
    int cchExtra;
    char szExtra[MORFA_CB_EXTRA + 1];
};

// Sorted set of tags (the ambiguity class <Ct>).
struct ambRecType {
    int cTag;
    const char* rgpszTag[MORFA_MAXNO_AMB];
};

// Analyses the token in szFormIn with the annotation text pszLemma (empty when none).
// Returns 0 on success, otherwise a result that ends the scan.
int lemmatize(parMainRecType* pparMain, int fPeriodFollows, int fHyphenFollows, int fAbbr, int fNum,
              int fPhDot, int fForm, char* pszLemma);

// Parses the annotation text into *pin. 0, MORFA_RC_NOTMARKUP for a text not starting with '<',
// MORFA_RC_ANNOTFULL (after a message) for one beyond the parser's capacity.
int ParseLemmaTag(const char* pszText, inputLTRecType* pin);

// Parses the result string pszResult ("lemma|entry|entry...") into *plex for the token pszForm.
// 0 or a parse error (MORFA_RC_... 201 to 292, 19031 and up) after its message.
int AddToIntStruct(parMainRecType* pparMain, const char* pszResult, const char* pszForm, lexRecType* plex);
// The same with the lemma given apart and pszEntries the text from the first '|' on.
int AddToIntStructLemma(parMainRecType* pparMain, const char* pszLemma, const char* pszEntries,
                        const char* pszForm, lexRecType* plex);
// Moves the last of the clex records to its place by lemma in collation order (stable). Returns 0.
int InsertSortLastLex(lexRecType** rgplex, int clex);

// Deletion levels from the parameters: 0, or 1 when a record is malformed.
int MarkForDeletion(parMainRecType* pparMain, lexRecType** rgplex, int clex);
// Chooses the output levels; 0 with *pe and *pt, or 1 when nothing is printable.
int SetOutFlags(lexRecType** rgplex, int clex, int* pe, int* pt);
// Merges the items of each record with the chosen levels: 0, or 1 when a store overflows.
int MergeLex(lexRecType** rgplex, int clex, int e, int t);
// Union of two flag texts "_x_y", sorted, without duplicates and empty flags, into sOut.
void MergeFlags(const char* psz1, const char* psz2, std::string* psOut);
// Selects the records and tags matching the input annotation: 0 matched, -1 the input was not one
// lemma with one tag, -2 no match.
int MarkDisambiguated(parMainRecType* pparMain, lexRecType** rgplex, int clex, const inputLTRecType* pin,
                      int e, int t);

// Output composition; every writer appends to *psOut.
// Writes the analyses (m = 1), or the selected ones as <l>/<t> (m = 0; m = -1 selects the first
// analysis first). 0, 1 when nothing was written, 868/869 when an item could not be written.
int PrintLex(parMainRecType* pparMain, lexRecType** rgplex, int clex, int m, int e, int t,
             std::string* psOut);
// One item in analysis form (fLT 0) or lemma/tag form (fLT 1): 0 written, -1 nothing to write,
// 1 a tag unknown to the tag table.
int SprintCesFormat(parMainRecType* pparMain, const lexRecType* plex, const lexItemRecType* pitem, int fLT,
                    int t, std::string* psOut);
// The input <l>/<t> annotation with a marker after each lemma; 0, or 1 for an unknown tag.
int PrintInputLT(parMainRecType* pparMain, const inputLTRecType* pin, const char* pszMarker,
                 std::string* psOut);
// The input <MDl>/<MDt> groups; 0.
int PrintInputMDLT(parMainRecType* pparMain, const inputLTRecType* pin, std::string* psOut);
// Tag set of the analyses (see the flag in the source); 0, or 1 beyond MORFA_MAXNO_AMB tags.
int MakeAmbRec(lexRecType** rgplex, int clex, int fFlag, int e, int t, ambRecType* pamb);
// Converts a tag through the tag table and appends it: 0 converted, -2 already in output form,
// -1 no tag table; 1 unknown (after the message, with *psOut as the line so far).
int ConvertTag(parMainRecType* pparMain, const char* pszTag, std::string* psOut);

#endif
