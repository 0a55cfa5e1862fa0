// Compressed key file reader: a sorted, read-only map from keys to one or more text records, with
// front-coded keys in blocks, a block index, cut counts and a rewrite table of frequent records.
#ifndef ZB_CPD_H
#define ZB_CPD_H

#include "zb_base.h"

// Fatal codes of the reader (module 4); the text of every message is the file name.
enum {
    ZB_CPD_ERR_ALLOC_BLOCK = 901,
    ZB_CPD_ERR_ALLOC_POS = 902,
    ZB_CPD_ERR_ALLOC_INDEX = 903,
    ZB_CPD_ERR_SEEK_INDEX = 904,
    ZB_CPD_ERR_READ_INDEX = 905,
    ZB_CPD_ERR_READ_BLOCKNO = 906,
    ZB_CPD_ERR_READ_REWRITE_SIZE = 907,
    ZB_CPD_ERR_READ_REWRITE = 908,
    ZB_CPD_ERR_SEEK_BLOCK = 909,
    ZB_CPD_ERR_READ_BLOCK = 910,
    ZB_CPD_ERR_GETBLOCK = 911,
    ZB_CPD_ERR_KEY_LONG = 912,
    ZB_CPD_ERR_DATA_FIRST = 913,
    ZB_CPD_ERR_DATA_NEXT = 914,
    ZB_CPD_ERR_KEYBUF_FIRST = 914,
    ZB_CPD_ERR_READ_PATTERN_SIZE = 915,
    ZB_CPD_ERR_GETBLOCK_LONGER = 915,
    ZB_CPD_ERR_READ_LANG = 916,
    ZB_CPD_ERR_KEY_LONG_LONGER = 916,
    ZB_CPD_ERR_PATTERN_SIZE = 917,
    ZB_CPD_ERR_DATA_FIRST_LONGER = 917,
    ZB_CPD_ERR_ALLOC_PATTERNS = 918,
    ZB_CPD_ERR_READ_PATTERNS = 919,
    ZB_CPD_ERR_DATA_NEXT_LONGER = 921,
    ZB_CPD_ERR_KEYBUF_NEXT = 922,
    ZB_CPD_ERR_KEYBUF_NEXT_SHORT = 923,
    ZB_CPD_ERR_MALFORMED = 924,  // header not hexadecimal, block above the maximum size, broken entry
};

// Layout limits of the file.
enum {
    ZB_CPD_HEADER_SIZE = 28,
    ZB_CPD_KEY_MAX = 250,         // keys hold fewer characters
    ZB_CPD_PREFIX_MAX = 31,       // prefix bytes and the key length of keys with several records
    ZB_CPD_CUT_WHOLE = 30,        // cut count: the value takes nothing from the key
    ZB_CPD_REWRITE_REF = 31,      // record byte: the record is in the rewrite table
    ZB_CPD_REWRITE_MAX = 255,     // bytes of the rewrite table
    ZB_CPD_PATTERNS_MAX = 65535,  // the pattern name space is smaller
    ZB_CPD_BLOCK_SLACK = 100,     // the block buffer holds the maximum block size plus this
    ZB_CPD_SUM_POS = 20,          // the two reserved header fields: the file's checksum, zeros for none
};

struct cpdStackRecType;

// One open compressed key file.
struct cpdRecType {
    int hFile;
    char szCpdFile[250];
    char* pbIndexKeys;
    unsigned short cbIndexKeys;
    long* rglIndexKeyPos;  // offset of each compared index key in pbIndexKeys
    long* rglBlockPos;
    unsigned short cBlockPos;
    unsigned char* pbBlock;
    unsigned short cbBlockMax;
    unsigned char rgbRewrite[256];
    unsigned short cbRewrite;
    char* pszPatterns;
    long cbPatterns;
    long lIndexPos;
    zb_langEnvRecType langenv;
    long lBlockPos;  // -1 while no block is current
    unsigned short iBlock;
    unsigned char* pbNext;
    unsigned char* pbBlockEnd;
    char szKey[ZB_CPD_KEY_MAX];
    unsigned short cchPrefix;
    unsigned short cchKey;
    cpdStackRecType* pstack;
};

cpdRecType* zb_CpdOpen(const char* pszFile);
int zb_CpdClose(cpdRecType* pcpd);

// Keys are in collation code; values come back in the character set, cut to cbValue - 1 characters.
int zb_CpdFindFirst(cpdRecType* pcpd, const char* pszKey, char* pszValue, int cbValue, int* pn,
                    int* pfNotFound);
int zb_CpdGetNext(cpdRecType* pcpd, char* pszValue, int cbValue, int* pn, int* pfNotFound);
int zb_CpdFindFirstLonger(cpdRecType* pcpd, const char* pszPrefix, char* pszKey, int cbKey, char* pszValue,
                          int cbValue, int* pn, int* pfNotFound);
int zb_CpdGetNextLonger(cpdRecType* pcpd, char* pszKey, int cbKey, char* pszValue, int cbValue, int* pn,
                        int* pfNotFound);

int zb_CpdGetDataBlock(cpdRecType* pcpd, const char* pszKey, int* pfFound);
// 0 after making block iBlock current; 1 when the file has no such block.
int zb_CpdReadDataBlock(cpdRecType* pcpd, unsigned iBlock);
// Builds the value of the record at pbRecord (collation code) and remembers where the next one starts;
// 1 when the record is broken (a cut count above the key length, a reference outside the rewrite table).
int zb_CpdGetData(cpdRecType* pcpd, const unsigned char* pbRecord, char* pszValue, int cbValue, int* pn);

int zb_CpdPush(cpdRecType* pcpd);
// 0 after restoring the last pushed state; 1 on an empty stack (nothing changes).
int zb_CpdPop(cpdRecType* pcpd);

// Pattern name i (from 0), at most cchMax characters plus a NUL; 1 when there are fewer names.
int zb_CpdPatternOfIndex(cpdRecType* pcpd, char* pszOut, int cchMax, int i);
int zb_CpdIndexOfPattern();

#endif
