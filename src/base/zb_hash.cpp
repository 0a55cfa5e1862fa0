// The hash table: pages of packed entries, chains, searches, walks, counting, interning, and the
// text file reader and writer.
#include "zb_hash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zb_base.h"
#include "zb_outfile.h"

namespace {

// Codes above 37 print as "undefined error/" followed by the text.
enum {
    ZB_HASH_MSG_WARN_FULL = 34,
    ZB_HASH_MSG_WARN_STAT = 35,
    ZB_HASH_MSG_TOO_LONG = 36,
    ZB_HASH_ERR_NEW = 701,
    ZB_HASH_ERR_LOAD = 702,
    ZB_HASH_ERR_PAGES = 711,
    ZB_HASH_ERR_INCR = 713,
    ZB_HASH_ERR_PAGE_TABLE = 721,
    ZB_HASH_ERR_PAGE = 722,
    ZB_HASH_ERR_LINE = 723,
};

enum {
    ZB_HASH_SLOT_SHIFT = 13,    // log2 of ZB_HASH_SLOT_PAGE
    ZB_HASH_MAX_ENTRY = 32768,  // 11 + key length + value length may not exceed it
    ZB_HASH_MAX_LINE = 32766,   // longest output line, margin included
    ZB_HASH_LINE_MARGIN = 16,   // room for the data, two blanks, the newline and the NUL
    ZB_HASH_IO_CHUNK = 32000,   // read size while loading
    ZB_HASH_OUT_FLUSH = 65536,  // output collected before it is written
};

inline uint32_t zbp_Get32(const unsigned char* pb) {
    return static_cast<uint32_t>(pb[0]) | static_cast<uint32_t>(pb[1]) << 8 |
           static_cast<uint32_t>(pb[2]) << 16 | static_cast<uint32_t>(pb[3]) << 24;
}

inline void zbp_Put32(unsigned char* pb, uint32_t u) {
    pb[0] = static_cast<unsigned char>(u);
    pb[1] = static_cast<unsigned char>(u >> 8);
    pb[2] = static_cast<unsigned char>(u >> 16);
    pb[3] = static_cast<unsigned char>(u >> 24);
}

inline unsigned char* zbp_Entry(const hashRecType* ph, uint32_t ref) {
    return ph->rgpbData[ref >> ZB_HASH_PAGE_SHIFT] + (ref & (ZB_HASH_PAGE_SIZE - 1));
}

inline const char* zbp_EntryKey(const unsigned char* pb) {
    return reinterpret_cast<const char*>(pb) + ZB_HASH_ENTRY_HEAD;
}

inline const char* zbp_EntryValue(const unsigned char* pb) {
    const char* pszKey = zbp_EntryKey(pb);
    return pszKey + strlen(pszKey) + 1;
}

inline long zbp_EntryData(const unsigned char* pb) {
    return static_cast<long>(static_cast<int32_t>(zbp_Get32(pb + 4)));
}

inline uint32_t* zbp_Slot(const hashRecType* ph, long iSlot) {
    return &ph->rgrgSlot[iSlot >> ZB_HASH_SLOT_SHIFT][iSlot & (ZB_HASH_SLOT_PAGE - 1)];
}

inline uint32_t* zbp_KeySlot(const hashRecType* ph, const char* pszKey) {
    long lCode = zbp_HashCode(pszKey);
    if (lCode < 0) lCode = -lCode;
    return zbp_Slot(ph, lCode % (ph->cSlots - 1));
}

// First entry with the key in the chain that starts at ref; 0 when none.
inline uint32_t zbp_FindInChain(const hashRecType* ph, uint32_t ref, const char* pszKey) {
    while (ref != 0) {
        const unsigned char* pb = zbp_Entry(ph, ref);
        const char* pszEntryKey = zbp_EntryKey(pb);
        if (pszEntryKey[0] == pszKey[0] && strcmp(pszEntryKey, pszKey) == 0) return ref;
        ref = zbp_Get32(pb);
    }
    return 0;
}

// Copies a string, cut to cb - 1 characters; 1 when it was cut.
int zbp_CopyCut(char* pszDst, long cb, const char* pszSrc) {
    size_t cch = strlen(pszSrc);
    if (!pszDst || cb <= 0) return cch > 0;
    int fCut = 0;
    if (static_cast<long>(cch) > cb - 1) {
        cch = static_cast<size_t>(cb - 1);
        fCut = 1;
    }
    memcpy(pszDst, pszSrc, cch);
    pszDst[cch] = '\0';
    return fCut;
}

void zbp_FreeParts(hashRecType* ph) {
    if (ph->rgrgSlot) {
        for (long i = 0; i < ph->cSlotPages; i++) free(ph->rgrgSlot[i]);
        free(ph->rgrgSlot);
    }
    if (ph->rgpbData) {
        for (long i = 0; i < ph->cDataPages; i++) free(ph->rgpbData[i]);
        free(ph->rgpbData);
    }
    free(ph->pchLine);
    free(ph);
}

// Appends one data page; the page table grows geometrically, which keeps large loads linear.
void zbp_AppendPage(hashRecType* ph, const char* pszKey) {
    if (ph->cDataPages > ZB_HASH_MAX_PAGE) zb_FatalError(ZB_MOD_HASH, ZB_HASH_ERR_PAGES, pszKey);
    if (ph->cDataPages >= ph->cDataPagesMax) {
        long cMax = ph->cDataPagesMax < 8 ? 8 : 2 * ph->cDataPagesMax;
        if (cMax > ZB_HASH_MAX_PAGE + 1) cMax = ZB_HASH_MAX_PAGE + 1;
        void* p = realloc(ph->rgpbData, static_cast<size_t>(cMax) * sizeof(unsigned char*));
        if (!p) zb_FatalError(ZB_MOD_HASH, ZB_HASH_ERR_PAGE_TABLE, pszKey);
        ph->rgpbData = static_cast<unsigned char**>(p);
        ph->cDataPagesMax = cMax;
    }
    unsigned char* pb = static_cast<unsigned char*>(malloc(ZB_HASH_PAGE_SIZE));
    if (!pb) zb_FatalError(ZB_MOD_HASH, ZB_HASH_ERR_PAGE, pszKey);
    ph->rgpbData[ph->cDataPages++] = pb;
}

// Writes a new entry at the head of the chain *pSlot; the caller has checked its size.
uint32_t zbp_AddAt(hashRecType* ph, uint32_t* pSlot, const char* pszKey, size_t cchKey, long lData,
                   const char* pszValue, size_t cchValue) {
    if (*pSlot == 0) ph->cFull++;
    if (++ph->cRecs == ph->cWarn) {
        char szStat[ZB_HASH_STAT_SIZE];
        zb_Warning(ZB_MOD_HASH, ZB_HASH_MSG_WARN_FULL, pszKey);
        zb_HashStat(ph, szStat, sizeof szStat);
        zb_Warning(ZB_MOD_HASH, ZB_HASH_MSG_WARN_STAT, szStat);
    }
    long cb = static_cast<long>(ZB_HASH_ENTRY_HEAD + cchKey + 1 + cchValue + 1);
    long iPage = ph->lPos >> ZB_HASH_PAGE_SHIFT;
    long iOff = ph->lPos & (ZB_HASH_PAGE_SIZE - 1);
    if (iOff + cb > ZB_HASH_PAGE_SIZE) {
        iPage++;
        iOff = 0;
    }
    if (iPage > ZB_HASH_MAX_PAGE) zb_FatalError(ZB_MOD_HASH, ZB_HASH_ERR_PAGES, pszKey);
    while (iPage >= ph->cDataPages) zbp_AppendPage(ph, pszKey);
    uint32_t ref = static_cast<uint32_t>(iPage << ZB_HASH_PAGE_SHIFT | iOff);
    unsigned char* pb = ph->rgpbData[iPage] + iOff;
    zbp_Put32(pb, *pSlot);
    zbp_Put32(pb + 4, static_cast<uint32_t>(lData));
    memcpy(pb + ZB_HASH_ENTRY_HEAD, pszKey, cchKey + 1);
    memcpy(pb + ZB_HASH_ENTRY_HEAD + cchKey + 1, pszValue, cchValue + 1);
    ph->lPos = (iPage << ZB_HASH_PAGE_SHIFT) + iOff + cb;
    *pSlot = ref;
    return ref;
}

inline bool zbp_EntryFits(size_t cchKey, size_t cchValue) {
    return 11 + cchKey + cchValue <= static_cast<size_t>(ZB_HASH_MAX_ENTRY);
}

// Makes the entry ref the search's current one and reports it: its data, the found flag, its key and
// its value (each where asked for).
void zbp_Found(hashRecType* ph, uint32_t ref, const char** ppszKey, const char** ppszValue, long* pData,
               int* pfFound) {
    unsigned char* pb = zbp_Entry(ph, ref);
    ph->lSearchRef = ref;
    ph->szSearchKey = zbp_EntryKey(pb);
    ph->pbLastData = pb + 4;
    if (pData) *pData = zbp_EntryData(pb);
    if (pfFound) *pfFound = 1;
    if (ppszKey) *ppszKey = ph->szSearchKey;
    if (ppszValue) *ppszValue = zbp_EntryValue(pb);
}

// Next entry of the search, or 0 when none is left (the search then ends).
uint32_t zbp_SearchNext(hashRecType* ph) {
    if (ph->lSearchRef <= 0) return 0;
    uint32_t ref = zbp_Get32(zbp_Entry(ph, static_cast<uint32_t>(ph->lSearchRef)));
    ref = zbp_FindInChain(ph, ref, ph->szSearchKey);
    if (ref == 0) {
        ph->lSearchRef = -1;
        ph->szSearchKey = nullptr;
    }
    return ref;
}

// Moves the walk to its next entry; 0 at the end, after which the walk stays ended.
uint32_t zbp_WalkAdvance(hashRecType* ph) {
    uint32_t ref = 0;
    if (ph->lIterRef > 0)
        ref = zbp_Get32(zbp_Entry(ph, static_cast<uint32_t>(ph->lIterRef)));
    else if (ph->lIterRef < 0)
        return 0;
    while (ref == 0) {
        if (++ph->iIterSlot >= ph->cSlots) {
            ph->iIterSlot = -1;
            ph->lIterRef = -1;
            return 0;
        }
        ref = *zbp_Slot(ph, ph->iIterSlot);
    }
    ph->lIterRef = ref;
    return ref;
}

int zbp_WalkReport(hashRecType* ph, uint32_t ref, char* pszKey, long cbKey, char* pszValue, long cbValue,
                   long* pData) {
    if (ref == 0) return -1;
    const unsigned char* pb = zbp_Entry(ph, ref);
    int iRes = zbp_CopyCut(pszKey, cbKey, zbp_EntryKey(pb));
    iRes |= zbp_CopyCut(pszValue, cbValue, zbp_EntryValue(pb)) << 1;
    if (pData) *pData = zbp_EntryData(pb);
    return iRes;
}

inline bool zbp_IsBlank(char ch) {
    return ch == ' ' || ch == '\t';
}

// Adds one loaded line (NUL-terminated in the work buffer, carriage returns removed).
void zbp_LoadLine(hashRecType* ph, char* pchLine, long iLine, int fInverse) {
    char* pch = pchLine;
    while (zbp_IsBlank(*pch)) pch++;
    if (*pch == '\0') return;
    char* pszKey = pch;
    while (*pch != '\0' && !zbp_IsBlank(*pch)) pch++;
    char* pszValue = pch;
    while (zbp_IsBlank(*pszValue)) pszValue++;
    *pch = '\0';
    char szLine[24];
    if (*pszValue == '\0') {
        snprintf(szLine, sizeof szLine, "%ld", iLine);
        pszValue = szLine;
    }
    const char* pszK = fInverse ? pszValue : pszKey;
    const char* pszV = fInverse ? pszKey : pszValue;
    if (zb_HashAdd(ph, pszK, 0, pszV) != 0)
        zb_FatalErrorText(ZB_MOD_HASH, ZB_HASH_ERR_LOAD, "Line too long for a table entry; key: ", pszK);
}

}  // namespace

int32_t zbp_HashCode(const char* psz) {
    // Each byte is added shifted by the running shift modulo 24; the shift then grows by 7 plus the
    // low five bits of the next byte. The shift is below 24 after a reduction, so the grown shift is
    // below 24 + 7 + 31 and one table gives the next reduced shift from shift + next bits.
    static const unsigned char c_rgbNextShift[56] = {
        7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0,  1,
        2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
        21, 22, 23, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14};
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(psz);
    uint32_t uCode = 0;
    unsigned iShift = 22;
    for (unsigned ch = *pb; ch != 0;) {
        unsigned chNext = *++pb;
        uCode += static_cast<uint32_t>(ch) << iShift;
        iShift = c_rgbNextShift[iShift + (chNext & 31)];
        ch = chNext;
    }
    int32_t iCode = static_cast<int32_t>(uCode);
    if (iCode < 0) iCode += 1;
    return iCode;
}

hashRecType* zb_HashNew(long s, long cbData, long cbLine) {
    if (s < 2) zb_FatalError(ZB_MOD_HASH, ZB_HASH_ERR_NEW, "Too small table size in New");
    // Beyond this no table could be allocated anyway; refusing early keeps the arithmetic in range.
    if (s > (1L << 40)) return nullptr;
    hashRecType* ph = static_cast<hashRecType*>(calloc(1, sizeof(hashRecType)));
    if (!ph) return nullptr;
    ph->cSlots = (s + ZB_HASH_SLOT_PAGE - 1) / ZB_HASH_SLOT_PAGE * ZB_HASH_SLOT_PAGE;
    ph->cWarn = ph->cSlots - ph->cSlots / 5;
    ph->lPos = ZB_HASH_FIRST_POS;
    ph->lIterRef = -1;
    ph->iIterSlot = -1;
    ph->lSearchRef = -1;
    long cSlotPages = ph->cSlots / ZB_HASH_SLOT_PAGE;
    ph->rgrgSlot = static_cast<uint32_t**>(calloc(static_cast<size_t>(cSlotPages), sizeof(uint32_t*)));
    if (!ph->rgrgSlot) {
        zbp_FreeParts(ph);
        return nullptr;
    }
    for (; ph->cSlotPages < cSlotPages; ph->cSlotPages++) {
        uint32_t* pSlots = static_cast<uint32_t*>(calloc(ZB_HASH_SLOT_PAGE, sizeof(uint32_t)));
        if (!pSlots) {
            zbp_FreeParts(ph);
            return nullptr;
        }
        ph->rgrgSlot[ph->cSlotPages] = pSlots;
    }
    // Pages past the highest usable index would never be written, so they are not allocated.
    long cPages = cbData > 0 ? (cbData + ZB_HASH_PAGE_SIZE - 1) / ZB_HASH_PAGE_SIZE : 0;
    if (cPages > ZB_HASH_MAX_PAGE + 1) cPages = ZB_HASH_MAX_PAGE + 1;
    if (cPages > 0) {
        ph->rgpbData =
            static_cast<unsigned char**>(malloc(static_cast<size_t>(cPages) * sizeof(unsigned char*)));
        if (!ph->rgpbData) {
            zbp_FreeParts(ph);
            return nullptr;
        }
        ph->cDataPagesMax = cPages;
        for (; ph->cDataPages < cPages; ph->cDataPages++) {
            unsigned char* pb = static_cast<unsigned char*>(malloc(ZB_HASH_PAGE_SIZE));
            if (!pb) {
                zbp_FreeParts(ph);
                return nullptr;
            }
            ph->rgpbData[ph->cDataPages] = pb;
        }
    }
    ph->cbLine = cbLine > 0 ? cbLine : 1;
    ph->pchLine = static_cast<char*>(malloc(static_cast<size_t>(ph->cbLine)));
    if (!ph->pchLine) {
        zbp_FreeParts(ph);
        return nullptr;
    }
    ph->pchLine[0] = '\0';
    return ph;
}

int zb_HashFree(hashRecType** pph) {
    if (pph && *pph) {
        zbp_FreeParts(*pph);
        *pph = nullptr;
    }
    return 0;
}

int zb_HashOpen() {
    return 0;
}
int zb_HashClose() {
    return 0;
}

int zb_HashAdd(hashRecType* ph, const char* pszKey, long lData, const char* pszValue) {
    size_t cchKey = strlen(pszKey);
    size_t cchValue = strlen(pszValue);
    if (!zbp_EntryFits(cchKey, cchValue)) return 1;
    zbp_AddAt(ph, zbp_KeySlot(ph, pszKey), pszKey, cchKey, lData, pszValue, cchValue);
    return 0;
}

int zb_HashFindFirst(hashRecType* ph, const char* pszKey, char* pszValue, long cbValue, long* pData,
                     int* pfFound) {
    const char* pszV = nullptr;
    int iRes = zb_HashFindFirstPtr(ph, pszKey, nullptr, &pszV, pData, pfFound);
    if (iRes == 0) zbp_CopyCut(pszValue, cbValue, pszV);
    return iRes;
}

int zb_HashGetNext(hashRecType* ph, char* pszValue, long cbValue, long* pData, int* pfFound) {
    const char* pszV = nullptr;
    int iRes = zb_HashGetNextPtr(ph, nullptr, &pszV, pData, pfFound);
    if (iRes == 0) zbp_CopyCut(pszValue, cbValue, pszV);
    return iRes;
}

int zb_HashFindFirstPtr(hashRecType* ph, const char* pszKey, const char** ppszKey, const char** ppszValue,
                        long* pData, int* pfFound) {
    uint32_t ref = zbp_FindInChain(ph, *zbp_KeySlot(ph, pszKey), pszKey);
    if (ref == 0) {
        ph->lSearchRef = -1;
        ph->szSearchKey = nullptr;
        ph->pbLastData = nullptr;
        if (pfFound) *pfFound = 0;
        return 1;
    }
    zbp_Found(ph, ref, ppszKey, ppszValue, pData, pfFound);
    return 0;
}

int zb_HashGetNextPtr(hashRecType* ph, const char** ppszKey, const char** ppszValue, long* pData,
                      int* pfFound) {
    uint32_t ref = zbp_SearchNext(ph);
    if (ref == 0) {
        if (pfFound) *pfFound = 0;
        return 1;
    }
    zbp_Found(ph, ref, ppszKey, ppszValue, pData, pfFound);
    return 0;
}

int zb_HashReplacePat(hashRecType* ph, long lData) {
    if (!ph->pbLastData) return 1;
    zbp_Put32(ph->pbLastData, static_cast<uint32_t>(lData));
    return 0;
}

int zb_HashIncr(hashRecType* ph, const char* pszKey, long lStart, const char* pszValue) {
    uint32_t* pSlot = zbp_KeySlot(ph, pszKey);
    for (uint32_t ref = zbp_FindInChain(ph, *pSlot, pszKey); ref != 0;
         ref = zbp_FindInChain(ph, zbp_Get32(zbp_Entry(ph, ref)), pszKey)) {
        unsigned char* pb = zbp_Entry(ph, ref);
        if (strcmp(zbp_EntryValue(pb), pszValue) == 0) {
            zbp_Put32(pb + 4, zbp_Get32(pb + 4) + 1);
            return 0;
        }
    }
    size_t cchKey = strlen(pszKey);
    size_t cchValue = strlen(pszValue);
    if (!zbp_EntryFits(cchKey, cchValue)) zb_FatalError(ZB_MOD_HASH, ZB_HASH_ERR_INCR, pszKey);
    zbp_AddAt(ph, pSlot, pszKey, cchKey,
              static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(lStart) + 1)), pszValue,
              cchValue);
    return 0;
}

int zb_HashMemberPtr(hashRecType* ph, const char* pszKey, const char** ppszKey) {
    uint32_t* pSlot = zbp_KeySlot(ph, pszKey);
    uint32_t ref = zbp_FindInChain(ph, *pSlot, pszKey);
    if (ref != 0) {
        *ppszKey = zbp_EntryKey(zbp_Entry(ph, ref));
        return 0;
    }
    size_t cchKey = strlen(pszKey);
    if (!zbp_EntryFits(cchKey, 0)) {
        *ppszKey = nullptr;
        return 201;
    }
    ref = zbp_AddAt(ph, pSlot, pszKey, cchKey, 1, "", 0);
    *ppszKey = zbp_EntryKey(zbp_Entry(ph, ref));
    return -1;
}

int zb_HashFirstData(hashRecType* ph, char* pszKey, long cbKey, char* pszValue, long cbValue, long* pData) {
    ph->iIterSlot = -1;
    ph->lIterRef = 0;
    return zbp_WalkReport(ph, zbp_WalkAdvance(ph), pszKey, cbKey, pszValue, cbValue, pData);
}

int zb_HashNextData(hashRecType* ph, char* pszKey, long cbKey, char* pszValue, long cbValue, long* pData) {
    return zbp_WalkReport(ph, zbp_WalkAdvance(ph), pszKey, cbKey, pszValue, cbValue, pData);
}

int zb_HashFileIn(hashRecType** pph, const char* pszName, int fInverse) {
    *pph = nullptr;
    int fd = zb_Open(pszName, "r");
    std::vector<char> rgchBuf(ZB_HASH_IO_CHUNK);

    // First pass: sizes that the table is created with.
    long cBytes = 0, cLines = 0, cchLongest = 0, cchLine = 0, cWords = 1;
    bool fFirstLine = true, fPrevBlank = false;
    for (;;) {
        long cRead = zb_ReadMax(fd, rgchBuf.data(), ZB_HASH_IO_CHUNK);
        for (long i = 0; i < cRead; i++) {
            char ch = rgchBuf[static_cast<size_t>(i)];
            if (ch == '\r') continue;
            cBytes++;
            if (ch == '\n') {
                cLines++;
                if (cchLine > cchLongest) cchLongest = cchLine;
                cchLine = 0;
                fFirstLine = false;
                continue;
            }
            cchLine++;
            if (fFirstLine) {
                if (!zbp_IsBlank(ch) && fPrevBlank) cWords++;
                fPrevBlank = zbp_IsBlank(ch);
            }
        }
        if (cRead < ZB_HASH_IO_CHUNK) break;
    }
    if (cchLine > cchLongest) cchLongest = cchLine;
    if (cchLine > 0) cLines++;  // a last line without a newline is loaded too

    long cSlots = cLines > 99 ? cLines + 2 * (cLines / 10) : 120;
    long cbData = cBytes + 10 * cLines + (cWords == 1 ? 9 * cLines : 0);
    long cbLine = cchLongest > 99 ? 15 * (cchLongest / 10) : 150;
    hashRecType* ph = zb_HashNew(cSlots, cbData, cbLine);
    if (!ph) {
        zb_Close(fd);
        return 1;
    }

    // Second pass: one entry per non-blank line; text after the last newline is dropped.
    zb_Seek(fd, 0, SEEK_SET);
    long iLine = 0, cch = 0;
    for (;;) {
        long cRead = zb_ReadMax(fd, rgchBuf.data(), ZB_HASH_IO_CHUNK);
        for (long i = 0; i < cRead; i++) {
            char ch = rgchBuf[static_cast<size_t>(i)];
            if (ch == '\r') continue;
            if (ch == '\n') {
                ph->pchLine[cch] = '\0';
                zbp_LoadLine(ph, ph->pchLine, iLine++, fInverse);
                cch = 0;
                continue;
            }
            // The buffer was sized from the first pass; a file that grew since still gets room.
            if (cch + 1 >= ph->cbLine) {
                char* pch = static_cast<char*>(realloc(ph->pchLine, static_cast<size_t>(ph->cbLine) * 2));
                if (!pch) {
                    zb_Close(fd);
                    zb_HashFree(&ph);
                    return 3;
                }
                ph->pchLine = pch;
                ph->cbLine *= 2;
            }
            ph->pchLine[cch++] = ch;
        }
        if (cRead < ZB_HASH_IO_CHUNK) break;
    }
    // A last line without a newline is a line like the others: dropping it would lose an entry.
    if (cch > 0) {
        ph->pchLine[cch] = '\0';
        zbp_LoadLine(ph, ph->pchLine, iLine++, fInverse);
    }
    zb_Close(fd);
    *pph = ph;
    return 0;
}

namespace {

// A failed write ends the program with the write message naming the descriptor and the file.
[[noreturn]] void zbp_HashOutFatal(const zb_outFileRecType* pof, int iMsg, int fd) {
    std::string str = std::to_string(fd) + " (" + zb_OutFileError(pof) + ")";
    zb_FatalError(ZB_MOD_BASE, iMsg, str.c_str());
}

}  // namespace

int zb_HashFileOut(hashRecType* ph, const char* pszName) {
    // The file is written beside its name and renamed into place when complete: a failure leaves an
    // older file of the name as it was. It is created as the descriptor wrapper creates files.
    zb_outFileRecType of;
    if (zb_OutFileOpen(&of, pszName, 0777) != 0) zb_FatalError(ZB_MOD_BASE, 11, pszName);
    const int fd = of.fd;
    std::string sOut;
    for (long iSlot = 0; iSlot < ph->cSlots; iSlot++) {
        for (uint32_t ref = *zbp_Slot(ph, iSlot); ref != 0;) {
            const unsigned char* pb = zbp_Entry(ph, ref);
            const char* pszKey = zbp_EntryKey(pb);
            size_t cchKey = strlen(pszKey);
            const char* pszValue = pszKey + cchKey + 1;
            long cbNeed = static_cast<long>(cchKey + strlen(pszValue)) + ZB_HASH_LINE_MARGIN;
            if (cbNeed > ZB_HASH_MAX_LINE) {
                char szLen[24];
                snprintf(szLen, sizeof szLen, "%ld", cbNeed);
                zb_FatalError(ZB_MOD_HASH, ZB_HASH_MSG_TOO_LONG, szLen);
            }
            if (cbNeed > ph->cbLine) {
                char* pch = static_cast<char*>(realloc(ph->pchLine, static_cast<size_t>(cbNeed)));
                if (!pch) zb_FatalError(ZB_MOD_HASH, ZB_HASH_ERR_LINE, pszKey);
                ph->pchLine = pch;
                ph->cbLine = cbNeed;
            }
            int cch = snprintf(ph->pchLine, static_cast<size_t>(ph->cbLine), "%s %ld %s\n", pszKey,
                               zbp_EntryData(pb), pszValue);
            sOut.append(ph->pchLine, static_cast<size_t>(cch));
            if (sOut.size() >= ZB_HASH_OUT_FLUSH) {
                if (zb_OutFileWrite(&of, sOut.data(), sOut.size())) zbp_HashOutFatal(&of, 15, fd);
                sOut.clear();
            }
            ref = zbp_Get32(pb);
        }
    }
    if (!sOut.empty() && zb_OutFileWrite(&of, sOut.data(), sOut.size())) zbp_HashOutFatal(&of, 15, fd);
    if (zb_OutFileCommit(&of)) zbp_HashOutFatal(&of, 13, fd);
    return 0;
}

int zb_HashFileDump(hashRecType*, const char*) {
    return 0;
}

int zb_HashStat(const hashRecType* ph, char* pszOut, long cbOut) {
    if (pszOut && cbOut > 0)
        snprintf(pszOut, static_cast<size_t>(cbOut), "tab %ld, full %ld, recs %ld, sz %ld", ph->cSlots,
                 ph->cFull, ph->cRecs, ph->lPos);
    return 0;
}
