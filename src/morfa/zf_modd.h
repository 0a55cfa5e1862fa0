// Dictionary engine: zf_init reads the stem file (...w.cpd) and the endings file (...e.cpd) into
// the engine state zf_dict; searches and walks over both files; the look-up of a form
// (zf_LemmaRawFlags, zf_lemma) with its result list (zf_get_res); zf_end, zf_err.
#ifndef ZF_MODD_H
#define ZF_MODD_H

#include <vector>

enum {
    ZF_MAXLEN_FORM = 32,       // forms (and so roots and ending keys) are shorter than this
    ZF_ENDINGS_HEADER = 80,    // bytes of the endings file before its ending data
    ZF_ENDINGS_MAJOR = 3,      // the endings file version this engine reads
    ZF_MAXNO_PATTERNS = 256,   // pattern name and explanation tables have this many entries
    ZF_PATTERN_BYTE = 32,      // an item's pattern byte is this plus the pattern number
    ZF_MAXNO_PATBYTE = 223,    // largest pattern number an item can hold
    ZF_REWRITE_REF = 31,       // a stem record starting with this byte refers to the rewrite table
    ZF_BLOCK_SLACK = 100,      // the stem block buffer is the block size plus this
    ZF_MAXNO_DICTCACHE = 10,   // entries of the stem cache
    ZF_MAXSIZE_TABLE = 65500,  // largest pattern count, name space and explanation space
    ZF_CODE_AT = 0xFA,         // collation code of '@': even, but no upper-case letter
    ZF_CODE_BACKQUOTE = 100,   // collation code of '`': even, but no upper-case letter
};

// Statuses of the key searches zf_esearch and zf_dsearch.
enum {
    ZF_SRCH_LONGER = 0,   // the key is absent, but a longer key begins with it
    ZF_SRCH_FOUND = 1,    // the key is present; its data position is returned
    ZF_SRCH_NOBLOCK = 2,  // no block can hold the key
    ZF_SRCH_ABSENT = 3,   // the key is absent and no key begins with it
};

// One entry of the stem cache, used by the look-up: a root and a copy of its records.
struct dbcRecType {
    char szRoot[ZF_MAXLEN_FORM];            // the root, collation code
    std::vector<unsigned char> rgbData;     // its records up to the end of the block (block size + 100)
    long cbData;                            // bytes of rgbData in use
    int iStatus;                            // search status (ZF_SRCH_...)
    std::vector<unsigned char> rgfDictPat;  // one byte per dictionary pattern: a record was seen
    int cchRoot;                            // length of szRoot
    long lPin;                              // the collection of slots that last used the entry
};

// One stem record as zf_drecord decodes it.
struct zf_drecRecType {
    int cCut;                      // characters to remove from the root for the dictionary lemma
    int iDictPat;                  // dictionary pattern number
    const unsigned char* pchText;  // record text (bytes of 32 or more), in the block or rewrite table
    long cchText;                  // its length
    const unsigned char* pbNext;   // the byte behind the record in the block
};

// An in-memory index of all keys of a file, built by zf_init so that a look-up needs no block search:
// open addressing over the keys (collation code) kept in rgbKeys.
struct zf_kentryRecType {
    unsigned int uHash;
    int cchKey;
    long ilKey;  // position of the key in rgbKeys, -1 for an empty entry
    long lData;  // endings: data position in rgbEData; stems: first record in rgbStemImage
    long lEnd;   // endings: ZF_SRCH_FOUND or ZF_SRCH_LONGER; stems: end of the block in rgbStemImage
};
struct zf_kindexRecType {
    std::vector<zf_kentryRecType> rgEntry;  // a power of two entries, at most half of them in use
    std::vector<char> rgbKeys;
    long cEntry;
};

// The loaded dictionary. Positions are indexes into the vectors; -1 stands for none.
struct zf_dictRecType {
    // Stem file.
    int hDict = -1;                         // descriptor, -1 when closed
    long lIndexPos;                         // file position of the index area
    long cbBlock;                           // size of the largest block
    long cIndex;                            // index keys (blocks + 1)
    std::vector<char> rgbIndexKeys;         // index key space, NUL-terminated keys
    std::vector<long> rgilIndexKey;         // start of key i in rgbIndexKeys
    std::vector<long> rglBlockPos;          // running sums of the block lengths: block i is
                                            // [rglBlockPos[i], rglBlockPos[i + 1])
    std::vector<unsigned char> zf_dbuffer;  // one block (block size + 100 bytes), NUL behind it
    long zf_dboff;                          // file position of the block in zf_dbuffer, -1 none
    long cbDBuffer;                         // bytes of that block
    int iDBlock;                            // its number, -1 none
    unsigned char zf_rwr_space[256];        // rewrite table, zero behind its cbRewrite bytes
    int cbRewrite;
    char szLangCode[3];                     // two characters, not used by the engine
    std::vector<char> rgbDictPatSpace;      // dictionary pattern names, NUL-separated
    std::vector<const char*> rgpszDictPat;  // name of dictionary pattern i (collation code)
    int crgDictPat;

    // Endings file.
    int hEnd = -1;  // descriptor, -1 when closed (the first zf_init must not close descriptor 0)
    int iMinorVersion;
    std::vector<unsigned char> rgbEData;  // ending data: file bytes 80 up to the index, NUL behind
    long cbEData;
    long cEIndex;  // index keys (blocks + 1)
    std::vector<char> rgbEIndexKeys;
    std::vector<long> rgilEIndexKey;
    std::vector<long> rglEBlockPos;                 // block boundaries as positions in rgbEData
    int zf_ekeymax;                                 // searches try ending lengths below this
    int cNegFirst;                                  // first pattern allowed after the negation prefix
    int cTag;                                       // number of tags
    std::vector<char> pszTag;                       // tag string space
    std::vector<const char*> rgpszTag;              // tag n (collation code), cTag entries
    int cPat;                                       // number of ending patterns
    std::vector<char> rgbPatSpace;                  // pattern names, NUL-separated
    const char* rgpszPat[ZF_MAXNO_PATTERNS];        // pattern names ("999" when missing)
    std::vector<char> rgbExplSpace;                 // explanation texts, NUL-separated
    const char* rgpszExpl[ZF_MAXNO_PATTERNS];       // explanation text by key byte: marker, then text
    unsigned char rgchPat2Expl[ZF_MAXNO_PATTERNS];  // explanation character of each pattern
    int cDistRule;                                  // number of distribution rules M
    std::vector<int> rgDistDataIndex;               // cPat + 1: rules of p are [index p, index p+1)
    std::vector<int> rgDictPat;                     // dictionary pattern of each rule
    std::vector<long> rgDistData;                   // position of each rule's data in szDistDataSpace
    std::vector<char> szDistDataSpace;              // per rule: root change, NUL, lemma construction, NUL

    // Key indexes built by zf_init (empty when a file could not be indexed: the look-up then searches
    // the blocks) and the stem file's bytes they point into.
    zf_kindexRecType kiEndings;
    zf_kindexRecType kiStems;
    std::vector<unsigned char> rgbStemImage;
    std::vector<int> rgcchRuleChange;  // per rule: length of its root change, 0 for none ("0")
    std::vector<long> rgilRuleConstr;  // per rule: its lemma construction string in szDistDataSpace

    // Look-up state prepared by zf_init.
    std::vector<long> zf_elist;  // zf_ekeymax + 1 ending data positions; [0] = ending "0"
    int zf_xelist;
    std::vector<dbcRecType> rgpdbcAct;  // stem cache, ZF_MAXNO_DICTCACHE entries
    int crgDictCache;
    int irgDictCache;
};

extern zf_dictRecType zf_dict;

// Loads the dictionary pszPrefix + "w.cpd" / "e.cpd" with the code table pszCodePage. Returns 0,
// or writes the four-letter code of the problem with zf_err and returns its number.
int zf_init(const char* pszPrefix, const char* pszCodePage);
// Closes both files and frees the engine state; returns iRet.
int zf_end(int iRet);
// Writes "zf: error: CODE" to standard error.
void zf_err(const char* pszCode);

// Text conversions of the engine: plain text to collation code and back (NUL-terminated, the
// destination may be the source), reversal in place, and the engine's case folding of a code.
void zf_cvs(const char* psz, char* pszOut);
void zf_inv_cvs(const char* psz, char* pszOut);
void zf_reverse(char* psz);
int zf_fold(int c);

// Searches the ending keys for pchKey (cchKey bytes of collation code). On ZF_SRCH_FOUND *pilData
// is the position in rgbEData of the key's first item, otherwise -1.
int zf_esearch(const char* pchKey, int cchKey, long* pilData);
// Reads the pattern and tag number of the item at position *pil of rgbEData and moves *pil behind
// it. Returns 1 for an item, 0 at the end of the key's items (or at a malformed item).
int zf_eitem(long* pil, int* piPat, long* plTag);

// Makes stem block iBlock the one in zf_dbuffer. Returns 0, or 1 after writing "seek" or "indx".
int zf_dreadblock(int iBlock);
// Searches the stem file for the root pchKey (cchKey bytes of collation code). On ZF_SRCH_FOUND
// *pilRec is the position of its first record in zf_dbuffer, otherwise -1. A failed block read
// writes "dsea" and counts as ZF_SRCH_ABSENT.
int zf_dsearch(const char* pchKey, int cchKey, long* pilRec);
// The ending search through the key index (the same statuses and data position as zf_esearch).
int zf_efind(const char* pchKey, int cchKey, long* pilData);
// The stem search through the key index: ZF_SRCH_FOUND with the root's first record and the end of
// its block in *ppbRec / *ppbEnd, otherwise ZF_SRCH_ABSENT. Without an index it is zf_dsearch (the
// records are then in zf_dbuffer).
int zf_dfind(const char* pchKey, int cchKey, const unsigned char** ppbRec, const unsigned char** ppbEnd);
// Decodes the stem record at pb (bytes before pbEnd). Returns 0, or 1 for a malformed record.
int zf_drecord(const unsigned char* pb, const unsigned char* pbEnd, zf_drecRecType* prec);
// 1 when another record of the root of length cchRoot starts at pb (its header is at pb + 1).
int zf_dnextrec(const unsigned char* pb, const unsigned char* pbEnd, int cchRoot);

// Walk over all keys of a file in key order (for tools and checks).
struct zf_walkRecType {
    int iBlock;                      // current block, starting at 0
    long il;                         // next position in the block (stem: in zf_dbuffer)
    long ilEnd;                      // end of the current block, -1 before the first block
    char szKey[ZF_MAXLEN_FORM * 8];  // the key last delivered, collation code
    int cchKey;
    long ilData;  // position of the key's data (ending items, or first stem record)
};
void zf_walkinit(zf_walkRecType* pw);
// Next ending key: 1 with szKey and ilData (position of its first item), 0 at the end, -1 malformed.
int zf_ewalk(zf_walkRecType* pw);
// Next stem root: 1 with szKey and ilData (first record in zf_dbuffer), 0 at the end, -1 when a
// block cannot be read or is malformed. Records follow as zf_drecord / zf_dnextrec show.
int zf_dwalk(zf_walkRecType* pw);

// Look-up of a form. Limits of the result list and of the slots of one pattern.
enum {
    ZF_MAXSIZE_RESULTS = 10000,  // bytes of the result buffer zf_results
    ZF_MAXNO_RESULTS = 120,      // results (lemmas) of one form
    ZF_MAXNO_SLOTS = 40,         // result slots collected for one ending pattern
    ZF_MAXNO_SLOTTAGS = 90,      // tag numbers of one slot
    ZF_MAXLEN_PIECE = 3997,      // longest piece of a result moved while merging
    ZF_EXIT_SLOTS = 165,         // exit status when one pattern needs more than ZF_MAXNO_SLOTS slots
};

// Looks up the plain-text form pszForm (fPeriodFollows / fHyphenFollows: a period / hyphen follows
// the token) and sets *pcResults to the number of results, which zf_get_res then delivers. Flags of
// explanations stay one-character codes (_x). Returns 0; problems during the look-up are reported
// with zf_err and keep the results gathered so far. A form of ZF_MAXLEN_FORM bytes or more has no
// results (the list is then not reset: read it only when the count is above 0).
int zf_LemmaRawFlags(const char* pszForm, int fPeriodFollows, int fHyphenFollows, int* pcResults);
// The same, with explanation flags replaced by their explanation texts.
int zf_lemma(const char* pszForm, int fPeriodFollows, int fHyphenFollows, int* pcResults);
// The next result string of the last look-up (plain text: LEMMA|entry|entry...), or null after the
// last one; the reading then starts again from the first.
const char* zf_get_res();
// Negation flag of result iResult (0-based) of the last look-up: 1 when the slot that created it
// analysed the form without its "ne" prefix.
int zf_get_res_neg(int iResult);

#endif
