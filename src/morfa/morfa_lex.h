// Lemma records: the analyses of one token as the dictionary's result strings give them, the
// parsing of those strings into the records, and the limits and results of the token analysis.
#ifndef MORFA_LEX_H
#define MORFA_LEX_H

#include <cstddef>
#include <cstring>

#include "morfa_run.h"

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

// Kinds of text kept in a lemma record's store; a text that does not fit gives MORFA_RC_STORE
// plus 100 times its kind.
enum { STORE_LEMMA = 0, STORE_PATTERN = 1, STORE_TAG = 2, STORE_FLAGS = 4, STORE_EXPL = 5, STORE_CAT = 9 };

// The message of a text that does not fit the record's store (see StoreText); null.
const char* StoreOverflow(const morfaRunRecType* prun, const char* pch, size_t cchFree, int iKind,
                          int* piRet);

// Adds cch bytes of pch as a text of the record's store; null after the message when it does not fit.
// Called for every text of every result entry: the common case is kept small enough to inline.
inline const char* StoreText(const morfaRunRecType* prun, lexRecType* plex, const char* pch, size_t cch,
                             int iKind, int* piRet) {
    size_t cchFree = MORFA_CB_LEXSTORE - static_cast<size_t>(plex->cchStore);
    if (cch + 1 > cchFree) return StoreOverflow(prun, pch, cchFree, iKind, piRet);
    char* psz = plex->rgchStore + plex->cchStore;
    memcpy(psz, pch, cch);
    psz[cch] = '\0';
    plex->cchStore += static_cast<int>(cch) + 1;
    return psz;
}

// Parses the result string pszResult ("lemma|entry|entry...") into *plex for the token pszForm.
// 0 or a parse error (MORFA_RC_... 201 to 292, 19031 and up) after its message.
int AddToIntStruct(const morfaRunRecType* prun, const char* pszResult, const char* pszForm,
                   lexRecType* plex);
// The same with the lemma given apart and pszEntries the text from the first '|' on.
int AddToIntStructLemma(const morfaRunRecType* prun, const char* pszLemma, const char* pszEntries,
                        const char* pszForm, lexRecType* plex);
// Moves the last of the clex records to its place by lemma in collation order (stable). Returns 0.
int InsertSortLastLex(lexRecType** rgplex, int clex);

#endif
