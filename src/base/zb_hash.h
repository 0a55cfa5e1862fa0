// The hash table of the system: string store (interning), key-to-values map and pair counter, with
// entries packed into 32768-byte pages, and its text file reader and writer.
#ifndef ZB_HASH_H
#define ZB_HASH_H

#include <cstdint>

enum {
    ZB_HASH_PAGE_SIZE = 32768,  // bytes of one data page
    ZB_HASH_PAGE_SHIFT = 15,    // a reference is page << 15 plus the offset in the page
    ZB_HASH_SLOT_PAGE = 8192,   // chain heads per slot page; cSlots is a multiple of it
    ZB_HASH_MAX_PAGE = 16382,   // highest data page index
    ZB_HASH_FIRST_POS = 8,      // first entry of page 0, so that no reference is 0
    ZB_HASH_ENTRY_HEAD = 8,     // next reference and data, 4 bytes each, least significant first
    ZB_HASH_STAT_SIZE = 128,    // room that always holds the zb_HashStat text
};

struct hashRecType {
    long cSlots;                // chain heads, a multiple of 8192
    long cSlotPages;            // pages of 8192 chain heads
    long lPos;                  // reference at which the next entry will be written
    long cDataPages;            // data pages allocated
    uint32_t** rgrgSlot;        // chain heads by slot page, 0 for an empty chain
    unsigned char** rgpbData;   // the data pages
    long cFull;                 // chain heads in use
    long cRecs;                 // entries stored
    long cWarn;                 // entry count at which the table warns (cSlots - cSlots / 5)
    char* pchLine;              // work buffer for file output and loading
    long cbLine;                // its size
    long lIterRef;              // walk over the whole table: current entry, -1 when none
    long iIterSlot;             // walk: chain head index of the current entry, -1 when none
    long lSearchRef;            // search by key: entry found last, -1 when none
    const char* szSearchKey;    // key of the current search (the found entry's own key)
    unsigned char* pbLastData;  // data field of the entry found last, null when none
    long cDataPagesMax;         // room in rgpbData
};

// Hash code of a string; the chain of a key is |code| modulo (cSlots - 1).
int32_t zbp_HashCode(const char* psz);

// New table with at least s chain heads (rounded up to a multiple of 8192), cbData bytes of data
// pages allocated ahead and a work buffer of cbLine bytes; null when memory runs out. s < 2 is fatal.
hashRecType* zb_HashNew(long s, long cbData, long cbLine);
int zb_HashFree(hashRecType** pph);
int zb_HashOpen();
int zb_HashClose();

// Inserts (key, data, value) at the head of its chain, without looking for the key: 0, or 1 when
// the entry is too large for a page.
int zb_HashAdd(hashRecType* ph, const char* pszKey, long lData, const char* pszValue);

// Searches by key, newest entry first. The value is copied into a buffer of cbValue bytes (cut to
// cbValue - 1 characters); pData and pfFound may be null. 0 when found, 1 when none (is left).
int zb_HashFindFirst(hashRecType* ph, const char* pszKey, char* pszValue, long cbValue, long* pData,
                     int* pfFound);
int zb_HashGetNext(hashRecType* ph, char* pszValue, long cbValue, long* pData, int* pfFound);
// The same, handing out pointers to the strings inside the table.
int zb_HashFindFirstPtr(hashRecType* ph, const char* pszKey, const char** ppszKey, const char** ppszValue,
                        long* pData, int* pfFound);
int zb_HashGetNextPtr(hashRecType* ph, const char** ppszKey, const char** ppszValue, long* pData,
                      int* pfFound);
// Overwrites the data of the entry found last by a search: 0, or 1 when the search found none.
int zb_HashReplacePat(hashRecType* ph, long lData);

// Counts the pair (key, value): raises the data of an existing pair by one, or adds it with lStart + 1.
int zb_HashIncr(hashRecType* ph, const char* pszKey, long lStart, const char* pszValue);
// Interns a key: 0 when present, -1 when added now; *ppszKey is the key inside the table. When
// adding fails, 200 + the result of zb_HashAdd and a null pointer.
int zb_HashMemberPtr(hashRecType* ph, const char* pszKey, const char** ppszKey);

// Walk over the whole table, chain by chain: 0 ok, 1 key cut, 2 value cut, 3 both cut, -1 end.
int zb_HashFirstData(hashRecType* ph, char* pszKey, long cbKey, char* pszValue, long cbValue, long* pData);
int zb_HashNextData(hashRecType* ph, char* pszKey, long cbKey, char* pszValue, long cbValue, long* pData);

// Text files: lines "key value" or single keys (value = line number); fInverse swaps key and value.
int zb_HashFileIn(hashRecType** pph, const char* pszName, int fInverse);
int zb_HashFileOut(hashRecType* ph, const char* pszName);
int zb_HashFileDump(hashRecType* ph, const char* pszName);
// Writes "tab %ld, full %ld, recs %ld, sz %ld" into a buffer of cbOut bytes (ZB_HASH_STAT_SIZE do).
int zb_HashStat(const hashRecType* ph, char* pszOut, long cbOut);

#endif
