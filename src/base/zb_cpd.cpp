// Compressed key file reader: opening, block choice, the front-coded block search, records with cut
// counts and the rewrite table, further records of a key, prefix search across blocks, saved positions.
#include "zb_cpd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "zb_check.h"
#include "zz_cp.h"

// A state saved by zb_CpdPush.
struct cpdStackRecType {
    // The bytes are copied, so going back to this state needs no read of the file.
    std::vector<unsigned char> rgbBlock;  // the current block's bytes, empty when none was current
    long lBlockPos;
    unsigned short iBlock;
    // An offset stays meaningful after the block buffer has been filled with another block.
    long ibNext;  // offset of pbNext in the block, -1 for none
    char szKey[ZB_CPD_KEY_MAX];
    unsigned short cchPrefix;
    unsigned short cchKey;
    cpdStackRecType* pNext;
};

namespace {

enum { ZBP_BLOCK_GUARD = 4 };  // zero bytes kept behind the bytes of the current block

// The texts of the reader's fatal codes, printed before the file name. A few codes stand for two
// occasions; a caller of the rarer one passes its own text.
const char* zbp_CpdText(int iCode) {
    switch (iCode) {
        case ZB_CPD_ERR_ALLOC_BLOCK:
            return "Cannot allocate the block buffer of compressed key file: ";
        case ZB_CPD_ERR_ALLOC_POS:
            return "Cannot allocate the block positions of compressed key file: ";
        case ZB_CPD_ERR_ALLOC_INDEX:
            return "Cannot allocate the index keys of compressed key file: ";
        case ZB_CPD_ERR_SEEK_INDEX:
            return "Cannot seek to the index of compressed key file: ";
        case ZB_CPD_ERR_READ_INDEX:
            return "Cannot read the index keys of compressed key file: ";
        case ZB_CPD_ERR_READ_BLOCKNO:
            return "Cannot read a block position of compressed key file: ";
        case ZB_CPD_ERR_READ_REWRITE_SIZE:
            return "Cannot read the rewrite table size of compressed key file: ";
        case ZB_CPD_ERR_READ_REWRITE:
            return "Cannot read the rewrite table of compressed key file: ";
        case ZB_CPD_ERR_SEEK_BLOCK:
            return "Cannot seek to a block of compressed key file: ";
        case ZB_CPD_ERR_READ_BLOCK:
            return "Cannot read a block of compressed key file: ";
        case ZB_CPD_ERR_GETBLOCK:
            return "Cannot select a block of compressed key file: ";
        case ZB_CPD_ERR_KEY_LONG:
            return "Key of 250 characters or more in compressed key file: ";
        case ZB_CPD_ERR_DATA_FIRST:
            return "Cannot build a value in compressed key file: ";
        case ZB_CPD_ERR_DATA_NEXT:
            return "Cannot build a further value in compressed key file: ";
        case ZB_CPD_ERR_READ_PATTERN_SIZE:
            return "Cannot read the pattern names size of compressed key file: ";
        case ZB_CPD_ERR_READ_LANG:
            return "Cannot read the language of compressed key file: ";
        case ZB_CPD_ERR_PATTERN_SIZE:
            return "Pattern names of 65535 bytes or more in compressed key file: ";
        case ZB_CPD_ERR_ALLOC_PATTERNS:
            return "Cannot allocate the pattern names of compressed key file: ";
        case ZB_CPD_ERR_READ_PATTERNS:
            return "Cannot read the pattern names of compressed key file: ";
        case ZB_CPD_ERR_DATA_NEXT_LONGER:
            return "Cannot build a further value in compressed key file: ";
        case ZB_CPD_ERR_KEYBUF_NEXT:
        case ZB_CPD_ERR_KEYBUF_NEXT_SHORT:
            return "Key too long for its buffer in compressed key file: ";
        case ZB_CPD_ERR_MALFORMED:
            return "Damaged compressed key file: ";
        default:
            return "Cannot use compressed key file: ";
    }
}

// The message prints szCpdFile, so the name must be stored before the first check that can fail.
// As this does not return, callers go on without a further test.
[[noreturn]] void zbp_CpdFatal(const cpdRecType* pcpd, int iCode, const char* pszText = nullptr) {
    zb_FatalErrorText(ZB_MOD_CPD, iCode, pszText ? pszText : zbp_CpdText(iCode), pcpd->szCpdFile);
}

const char kszKeyLong[] = "Key of 250 characters or more in compressed key file: ";
const char kszKeyBuf[] = "Key too long for its buffer in compressed key file: ";

// Reads exactly n bytes; false on a short read or an error.
bool zbp_CpdReadAll(int fd, void* pBuf, long n) {
    char* pb = static_cast<char*>(pBuf);
    while (n > 0) {
        // A read may deliver less than asked, so the loop continues behind what has arrived; end
        // of file before n bytes is a failure.
        ssize_t cb = read(fd, pb, static_cast<size_t>(n));
        if (cb < 0 && errno == EINTR) continue;
        if (cb <= 0) return false;
        pb += cb;
        n -= cb;
    }
    return true;
}

// A fixed-width hexadecimal field of the file; fatal iCode when it is short or not hexadecimal.
long zbp_CpdReadHex(const cpdRecType* pcpd, int cch, int iCode) {
    // The buffer limits a field to eight digits.
    char sz[8];
    if (!zbp_CpdReadAll(pcpd->hFile, sz, cch)) zbp_CpdFatal(pcpd, iCode);
    long l = 0;
    for (int i = 0; i < cch; i++) {
        int d;
        char ch = sz[i];
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            zbp_CpdFatal(pcpd, iCode);
        // The first digit weighs most: 001F gives 31. Reading moves the file position, so the
        // order of these calls must follow the order of the fields in the file.
        l = l * 16 + d;
    }
    return l;
}

const unsigned char* zbp_CpdIndexKey(const cpdRecType* pcpd, unsigned i) {
    return reinterpret_cast<const unsigned char*>(pcpd->pbIndexKeys + pcpd->rglIndexKeyPos[i]);
}

unsigned zbp_CpdBlockCount(const cpdRecType* pcpd) {
    // The positions are boundaries: n of them enclose n - 1 blocks. With no position at all the
    // subtraction would wrap, which opening the file rules out.
    return pcpd->cBlockPos - 1u;
}

// Position behind the record at pb, or null when the record runs past the end of the block.
const unsigned char* zbp_CpdSkipRecord(const cpdRecType* pcpd, const unsigned char* pb) {
    const unsigned char* pbEnd = pcpd->pbBlockEnd;
    // A record is a cut byte, a count byte and tail characters of 32 or more, or a reference byte
    // with an index into the rewrite table. Both forms need two bytes, and a greater first byte is
    // no record.
    if (pb >= pbEnd || *pb > ZB_CPD_REWRITE_REF || pbEnd - pb < 2) return nullptr;
    if (*pb == ZB_CPD_REWRITE_REF) return pb + 2;
    pb += 2;
    while (pb < pbEnd && *pb >= 32) pb++;
    // The tail ended at a byte below 32, which starts the next entry, or at the end of the block.
    return pb;
}

// Searches the current block for pbKey and returns the position of the first record of the key, or
// null when it is not there. With fLonger a stored key that goes on behind pbKey is accepted as well:
// *ppbRest then points to its remaining characters (it equals the record position otherwise).
const unsigned char* zbp_CpdSearchBlock(const cpdRecType* pcpd, const unsigned char* pbKey, int fLonger,
                                        const unsigned char** ppbRest) {
    const unsigned char* pbEnd = pcpd->pbBlockEnd;
    if (pbEnd <= pcpd->pbBlock) return nullptr;
    // An entry is the number of characters shared with the previous key, the remaining characters
    // and a record. Keys ascend, which lets the search stop early and skip entries without
    // rebuilding their keys.
    const unsigned char* pb = pcpd->pbBlock + 1;  // the first entry's prefix byte is 0
    size_t m = 0;                                 // key characters matched in the current entry
    for (;;) {
        // The end of the block reads as 0, which counts as the end of the stored key.
        unsigned char chStored = pb < pbEnd ? *pb : 0;
        unsigned char chKey = pbKey[m];
        if (chKey == 0) {
            // Both keys end here, so the match is exact and the record follows at once.
            if (chStored < 32) {
                *ppbRest = pb;
                return pb;
            }
            // The stored key goes on behind the search key, which counts as a hit for a prefix
            // search alone.
            if (!fLonger) return nullptr;
            *ppbRest = pb;
            while (pb < pbEnd && *pb >= 32) pb++;
            return pb;
        }
        if (chStored >= 32) {
            if (chKey == chStored) {
                m++;
                pb++;
                continue;
            }
            // The stored key is already greater, and the ones behind it are greater still, so the
            // key is absent.
            if (chKey < chStored) return nullptr;
        }
        // The key is greater than this entry's key: skip entries until one shares no more with the
        // skipped ones than the key does.
        for (;;) {
            while (pb < pbEnd && *pb >= 32) pb++;
            // A record that cannot be stepped over makes the rest of the block unreadable, so this
            // is fatal and not reported as a missing key.
            pb = zbp_CpdSkipRecord(pcpd, pb);
            if (pb == nullptr) zbp_CpdFatal(pcpd, ZB_CPD_ERR_MALFORMED);
            if (pb >= pbEnd) return nullptr;
            size_t p = *pb++;
            // An entry sharing more than m characters repeats the one that was too small.
            // Searching cat after car, m is 2: care shares 3 and is skipped, while cat shares 2
            // and is compared from its third character.
            if (p <= m) {
                m = p;
                break;
            }
        }
    }
}

void zbp_CpdNotFound(char* pszValue, int cbValue, int* pn, int* pfNotFound) {
    // Callers run this first, so their early returns already carry the answer for a missing key.
    if (cbValue > 0) pszValue[0] = '\0';
    *pn = 0;
    *pfNotFound = 1;
}

void zbp_CpdToCharSet(char* pszValue, int cbValue) {
    // The value is converted in place, the same buffer being source and destination.
    if (cbValue > 0) zb_CpdInvCvs(pszValue, pszValue);
}

void zbp_CpdFreeStack(cpdRecType* pcpd) {
    while (pcpd->pstack != nullptr) {
        cpdStackRecType* p = pcpd->pstack;
        pcpd->pstack = p->pNext;
        delete p;
    }
}

}  // namespace

cpdRecType* zb_CpdOpen(const char* pszFile) {
    cpdRecType* pcpd = new (std::nothrow) cpdRecType();
    // Only a failed allocation of the record itself is reported by null; the later failures end
    // the program.
    if (pcpd == nullptr) return nullptr;
    pcpd->hFile = zb_Open(pszFile, "r");
    zb_StrCopy(pcpd->szCpdFile, sizeof pcpd->szCpdFile, pszFile);
    // A negative position means that no block is loaded.
    pcpd->lBlockPos = -1;

    pcpd->lIndexPos = zbp_CpdReadHex(pcpd, 8, ZB_CPD_ERR_MALFORMED);
    long cbBlockMax = zbp_CpdReadHex(pcpd, 4, ZB_CPD_ERR_MALFORMED);
    long cbIndexKeys = zbp_CpdReadHex(pcpd, 4, ZB_CPD_ERR_MALFORMED);
    long cBlockPos = zbp_CpdReadHex(pcpd, 4, ZB_CPD_ERR_MALFORMED);
    // These two fields must be hexadecimal, but their values are not kept.
    zbp_CpdReadHex(pcpd, 4, ZB_CPD_ERR_MALFORMED);
    zbp_CpdReadHex(pcpd, 4, ZB_CPD_ERR_MALFORMED);
    // At least one position is needed, because the block count is one less.
    if (cBlockPos < 1) zbp_CpdFatal(pcpd, ZB_CPD_ERR_MALFORMED);
    // A file that carries a checksum must match it.
    if (zb_SumCheckFd(pcpd->hFile, ZB_CPD_SUM_POS) != 0) zbp_CpdFatal(pcpd, ZB_CPD_ERR_MALFORMED);
    // Four hexadecimal digits reach at most 65535, so the narrowing loses nothing.
    pcpd->cbBlockMax = static_cast<unsigned short>(cbBlockMax);
    pcpd->cbIndexKeys = static_cast<unsigned short>(cbIndexKeys);
    pcpd->cBlockPos = static_cast<unsigned short>(cBlockPos);

    // The slack must have room for the guard bytes written behind a block of the greatest size.
    pcpd->pbBlock = static_cast<unsigned char*>(calloc(cbBlockMax + ZB_CPD_BLOCK_SLACK, 1));
    if (pcpd->pbBlock == nullptr) zbp_CpdFatal(pcpd, ZB_CPD_ERR_ALLOC_BLOCK);
    // Equal start and end make an empty block, in which a search finds nothing.
    pcpd->pbBlockEnd = pcpd->pbBlock;
    pcpd->rglBlockPos = static_cast<long*>(calloc(cBlockPos + 4, sizeof(long)));
    pcpd->rglIndexKeyPos = static_cast<long*>(calloc(cBlockPos + 4, sizeof(long)));
    if (pcpd->rglBlockPos == nullptr || pcpd->rglIndexKeyPos == nullptr)
        zbp_CpdFatal(pcpd, ZB_CPD_ERR_ALLOC_POS);
    pcpd->pbIndexKeys = static_cast<char*>(calloc(cbIndexKeys + 100, 1));
    if (pcpd->pbIndexKeys == nullptr) zbp_CpdFatal(pcpd, ZB_CPD_ERR_ALLOC_INDEX);

    if (lseek(pcpd->hFile, pcpd->lIndexPos, SEEK_SET) != pcpd->lIndexPos)
        zbp_CpdFatal(pcpd, ZB_CPD_ERR_SEEK_INDEX);
    if (!zbp_CpdReadAll(pcpd->hFile, pcpd->pbIndexKeys, cbIndexKeys))
        zbp_CpdFatal(pcpd, ZB_CPD_ERR_READ_INDEX);
    // This zero stops the length count below when the last key has no terminator of its own.
    pcpd->pbIndexKeys[cbIndexKeys] = '\0';
    // One compared index key per block; each must end inside the key space.
    long ib = 0;
    for (unsigned i = 0; i < zbp_CpdBlockCount(pcpd); i++) {
        if (ib >= cbIndexKeys) zbp_CpdFatal(pcpd, ZB_CPD_ERR_READ_INDEX);
        pcpd->rglIndexKeyPos[i] = ib;
        ib += static_cast<long>(strlen(pcpd->pbIndexKeys + ib)) + 1;
        // A last key without its terminator puts ib one past the key space and is refused here.
        if (ib > cbIndexKeys) zbp_CpdFatal(pcpd, ZB_CPD_ERR_READ_INDEX);
    }

    for (long i = 0; i < cBlockPos; i++) {
        long l = zbp_CpdReadHex(pcpd, 4, ZB_CPD_ERR_READ_BLOCKNO);
        // A block that does not fit the buffer could never be read.
        if (i > 0 && l > cbBlockMax) zbp_CpdFatal(pcpd, ZB_CPD_ERR_MALFORMED);
        // The first number is a file position and the others are block lengths, summed up here.
        // The fields 0040, 0100 and 0080 give the positions 64, 320 and 448.
        pcpd->rglBlockPos[i] = i == 0 ? l : pcpd->rglBlockPos[i - 1] + l;
    }
    // The blocks lie between the header and the index.
    if (pcpd->rglBlockPos[0] < ZB_CPD_HEADER_SIZE || pcpd->rglBlockPos[cBlockPos - 1] > pcpd->lIndexPos)
        zbp_CpdFatal(pcpd, ZB_CPD_ERR_MALFORMED);

    // Two digits limit the table to 255 bytes.
    pcpd->cbRewrite = static_cast<unsigned short>(zbp_CpdReadHex(pcpd, 2, ZB_CPD_ERR_READ_REWRITE_SIZE));
    for (unsigned i = 0; i < pcpd->cbRewrite; i++)
        pcpd->rgbRewrite[i] = static_cast<unsigned char>(zbp_CpdReadHex(pcpd, 2, ZB_CPD_ERR_READ_REWRITE));

    char szLang[3];
    if (!zbp_CpdReadAll(pcpd->hFile, szLang, 2)) zbp_CpdFatal(pcpd, ZB_CPD_ERR_READ_LANG);
    szLang[2] = '\0';
    zb_SetLangEnv(&pcpd->langenv, szLang);

    pcpd->cbPatterns = zbp_CpdReadHex(pcpd, 8, ZB_CPD_ERR_READ_PATTERN_SIZE);
    if (pcpd->cbPatterns >= ZB_CPD_PATTERNS_MAX) zbp_CpdFatal(pcpd, ZB_CPD_ERR_PATTERN_SIZE);
    // The two extra bytes hold the tab added below and a closing zero.
    pcpd->pszPatterns = static_cast<char*>(calloc(pcpd->cbPatterns + 2, 1));
    if (pcpd->pszPatterns == nullptr) zbp_CpdFatal(pcpd, ZB_CPD_ERR_ALLOC_PATTERNS);
    if (!zbp_CpdReadAll(pcpd->hFile, pcpd->pszPatterns, pcpd->cbPatterns))
        zbp_CpdFatal(pcpd, ZB_CPD_ERR_READ_PATTERNS);
    pcpd->pszPatterns[pcpd->cbPatterns] = '\t';
    return pcpd;
}

int zb_CpdClose(cpdRecType* pcpd) {
    if (pcpd == nullptr) return 0;
    zb_Close(pcpd->hFile);
    // States that were pushed and not popped belong to the reader and go with it.
    zbp_CpdFreeStack(pcpd);
    free(pcpd->pbBlock);
    free(pcpd->rglBlockPos);
    free(pcpd->rglIndexKeyPos);
    free(pcpd->pbIndexKeys);
    free(pcpd->pszPatterns);
    delete pcpd;
    return 0;
}

// Picks the first block whose index key is not less than the key. With the index keys dog, man and
// zoo, fox leads to the second block. *pfFound tells that a block was chosen, not that the key is
// in it; behind the last index key it stays 0.
int zb_CpdGetDataBlock(cpdRecType* pcpd, const char* pszKey, int* pfFound) {
    *pfFound = 0;
    for (unsigned i = 0; i < zbp_CpdBlockCount(pcpd); i++) {
        // strcmp compares bytes as unsigned, the same order that the search inside a block uses.
        if (strcmp(reinterpret_cast<const char*>(zbp_CpdIndexKey(pcpd, i)), pszKey) >= 0) {
            zb_CpdReadDataBlock(pcpd, i);
            *pfFound = 1;
            return 0;
        }
    }
    return 0;
}

int zb_CpdReadDataBlock(cpdRecType* pcpd, unsigned iBlock) {
    // The prefix search steps to the next block by number and takes this 1 as the end of the
    // file's keys.
    if (iBlock >= zbp_CpdBlockCount(pcpd)) return 1;
    // A block already in the buffer is kept, and so is pbNext.
    if (pcpd->lBlockPos >= 0 && pcpd->iBlock == iBlock) return 0;
    long lPos = pcpd->rglBlockPos[iBlock];
    // Opening checked each length against the buffer size, so the block fits.
    long cb = pcpd->rglBlockPos[iBlock + 1] - lPos;
    pcpd->lBlockPos = -1;
    // The old pointer would lead into bytes that are about to be overwritten.
    pcpd->pbNext = nullptr;
    pcpd->pbBlockEnd = pcpd->pbBlock;
    if (lseek(pcpd->hFile, lPos, SEEK_SET) != lPos) zbp_CpdFatal(pcpd, ZB_CPD_ERR_SEEK_BLOCK);
    if (!zbp_CpdReadAll(pcpd->hFile, pcpd->pbBlock, cb)) zbp_CpdFatal(pcpd, ZB_CPD_ERR_READ_BLOCK);
    memset(pcpd->pbBlock + cb, 0, ZBP_BLOCK_GUARD);
    pcpd->pbBlockEnd = pcpd->pbBlock + cb;
    pcpd->lBlockPos = lPos;
    pcpd->iBlock = static_cast<unsigned short>(iBlock);
    return 0;
}

// Builds the value from the current key, so szKey and cchKey must describe the record's key before
// the call. Returns 1 for a record that makes no sense, which the callers in this reader treat as
// fatal.
int zb_CpdGetData(cpdRecType* pcpd, const unsigned char* pbRecord, char* pszValue, int cbValue, int* pn) {
    pcpd->pbNext = nullptr;
    const unsigned char* pb = pbRecord;
    const unsigned char* pbEnd = pcpd->pbBlockEnd;
    if (pb < pcpd->pbBlock || pb >= pbEnd || pbEnd - pb < 2 || *pb > ZB_CPD_REWRITE_REF) return 1;
    const unsigned char* pbAfterRef = nullptr;
    if (*pb == ZB_CPD_REWRITE_REF) {
        unsigned x = pb[1];
        pbAfterRef = pb + 2;
        // Both leading bytes must lie inside the table, and a table record may not be a reference
        // again, so one step resolves it.
        if (x + 2 > pcpd->cbRewrite || pcpd->rgbRewrite[x] >= ZB_CPD_REWRITE_REF) return 1;
        pb = pcpd->rgbRewrite + x;
        // The tail now ends with the table and not with the block.
        pbEnd = pcpd->rgbRewrite + pcpd->cbRewrite;
    }
    int c = pb[0];
    int n = pb[1];
    // The cut byte tells how many characters to drop from the end of the key. With the key walked,
    // a cut of 2 and the tail ing, walk is kept and the value is walking. The whole-key cut keeps
    // none.
    int cchFromKey = c == ZB_CPD_CUT_WHOLE ? 0 : pcpd->cchKey - c;
    // A cut longer than the key can only come from damaged data.
    if (cchFromKey < 0) return 1;
    // One byte is kept for the terminator. A value that does not fit is cut short without an
    // error.
    int cchRoom = cbValue - 1;
    int iOut = 0;
    for (int i = 0; i < cchFromKey && iOut < cchRoom; i++) pszValue[iOut++] = pcpd->szKey[i];
    pb += 2;
    // The tail is scanned to its end even when the buffer is full, because the position of the
    // next entry depends on it.
    for (; pb < pbEnd && *pb >= 32; pb++)
        if (iOut < cchRoom) pszValue[iOut++] = static_cast<char>(*pb);
    if (cbValue > 0) pszValue[iOut] = '\0';
    *pn = n;
    // After a reference the next entry follows its two bytes in the block; pb then points into the
    // rewrite table and must not be used.
    const unsigned char* pbNext = pbAfterRef != nullptr ? pbAfterRef : pb;
    pcpd->pbNext = pcpd->pbBlock + (pbNext - pcpd->pbBlock);
    return 0;
}

int zb_CpdFindFirst(cpdRecType* pcpd, const char* pszKey, char* pszValue, int cbValue, int* pn,
                    int* pfNotFound) {
    zbp_CpdNotFound(pszValue, cbValue, pn, pfNotFound);
    // Clearing this first means that a failed search leaves nothing for a later call to continue
    // from.
    pcpd->pbNext = nullptr;
    int fFound;
    zb_CpdGetDataBlock(pcpd, pszKey, &fFound);
    if (!fFound) return 0;
    const unsigned char* pbRest;
    const unsigned char* pbRecord =
        zbp_CpdSearchBlock(pcpd, reinterpret_cast<const unsigned char*>(pszKey), 0, &pbRest);
    if (pbRecord == nullptr) return 0;
    size_t cch = strlen(pszKey);
    if (cch >= ZB_CPD_KEY_MAX) zbp_CpdFatal(pcpd, ZB_CPD_ERR_KEY_LONG);
    // The stored key is needed to build this value and to recognize further records of the same
    // key.
    memcpy(pcpd->szKey, pszKey, cch + 1);
    pcpd->cchKey = static_cast<unsigned short>(cch);
    if (zb_CpdGetData(pcpd, pbRecord, pszValue, cbValue, pn)) zbp_CpdFatal(pcpd, ZB_CPD_ERR_DATA_FIRST);
    zbp_CpdToCharSet(pszValue, cbValue);
    *pfNotFound = 0;
    return 0;
}

int zb_CpdGetNext(cpdRecType* pcpd, char* pszValue, int cbValue, int* pn, int* pfNotFound) {
    zbp_CpdNotFound(pszValue, cbValue, pn, pfNotFound);
    const unsigned char* pb = pcpd->pbNext;
    pcpd->pbNext = nullptr;
    // A further record of the key shares its full length and adds no characters: for cat the entry
    // starts with 3 and then a byte below 32. Anything else ends the series, and with pbNext
    // cleared a repeated call also finds nothing. The series does not go on into another block.
    if (pb == nullptr || pcpd->pbBlockEnd - pb < 2 || *pb != pcpd->cchKey || pb[1] >= 32) return 0;
    // The record starts behind the shared-length byte.
    if (zb_CpdGetData(pcpd, pb + 1, pszValue, cbValue, pn)) zbp_CpdFatal(pcpd, ZB_CPD_ERR_DATA_NEXT);
    zbp_CpdToCharSet(pszValue, cbValue);
    *pfNotFound = 0;
    return 0;
}

// Finds the first key that begins with the prefix, the prefix itself included, and sets up the
// state that zb_CpdGetNextLonger continues from.
int zb_CpdFindFirstLonger(cpdRecType* pcpd, const char* pszPrefix, char* pszKey, int cbKey, char* pszValue,
                          int cbValue, int* pn, int* pfNotFound) {
    zbp_CpdNotFound(pszValue, cbValue, pn, pfNotFound);
    if (cbKey > 0) pszKey[0] = '\0';
    pcpd->pbNext = nullptr;
    int fFound;
    zb_CpdGetDataBlock(pcpd, pszPrefix, &fFound);
    if (!fFound) return 0;
    const unsigned char* pbRest;
    const unsigned char* pbRecord =
        zbp_CpdSearchBlock(pcpd, reinterpret_cast<const unsigned char*>(pszPrefix), 1, &pbRest);
    if (pbRecord == nullptr) return 0;
    size_t cchPrefix = strlen(pszPrefix);
    // The characters between the two pointers are what the key adds to the prefix: for wal and the
    // stored walk this is k, length 1.
    size_t cchRest = static_cast<size_t>(pbRecord - pbRest);
    size_t cch = cchPrefix + cchRest;
    if (cch >= ZB_CPD_KEY_MAX) zbp_CpdFatal(pcpd, ZB_CPD_ERR_KEY_LONG_LONGER, kszKeyLong);
    // The caller's buffer needs room for the key and its terminator; a short one is fatal, unlike
    // a short value buffer.
    if (static_cast<long>(cch) >= cbKey) zbp_CpdFatal(pcpd, ZB_CPD_ERR_KEYBUF_FIRST, kszKeyBuf);
    memcpy(pcpd->szKey, pszPrefix, cchPrefix);
    memcpy(pcpd->szKey + cchPrefix, pbRest, cchRest);
    pcpd->szKey[cch] = '\0';
    pcpd->cchKey = static_cast<unsigned short>(cch);
    // Further keys are tested against this length. A plain search does not set it, so continuing
    // by prefix belongs behind this call.
    pcpd->cchPrefix = static_cast<unsigned short>(cchPrefix);
    memcpy(pszKey, pcpd->szKey, cch + 1);
    if (zb_CpdGetData(pcpd, pbRecord, pszValue, cbValue, pn))
        zbp_CpdFatal(pcpd, ZB_CPD_ERR_DATA_FIRST_LONGER, zbp_CpdText(ZB_CPD_ERR_DATA_FIRST));
    zbp_CpdToCharSet(pszValue, cbValue);
    *pfNotFound = 0;
    return 0;
}

int zb_CpdGetNextLonger(cpdRecType* pcpd, char* pszKey, int cbKey, char* pszValue, int cbValue, int* pn,
                        int* pfNotFound) {
    zbp_CpdNotFound(pszValue, cbValue, pn, pfNotFound);
    const unsigned char* pb = pcpd->pbNext;
    pcpd->pbNext = nullptr;
    if (pb == nullptr) return 0;
    size_t p;
    // The block is used up, so the search moves to the following one. Its first entry shares
    // nothing and its leading byte is passed over.
    if (pb >= pcpd->pbBlockEnd) {
        if (zb_CpdReadDataBlock(pcpd, pcpd->iBlock + 1u) != 0) return 0;
        if (pcpd->pbBlockEnd <= pcpd->pbBlock) return 0;
        pb = pcpd->pbBlock + 1;
        p = 0;
    } else {
        p = *pb++;
    }
    // An entry cannot share more characters than the previous key has.
    if (p > pcpd->cchKey) zbp_CpdFatal(pcpd, ZB_CPD_ERR_MALFORMED);
    const unsigned char* pbRest = pb;
    while (pb < pcpd->pbBlockEnd && *pb >= 32) pb++;
    size_t cchRest = static_cast<size_t>(pb - pbRest);
    size_t cch = p + cchRest;
    if (cch >= ZB_CPD_KEY_MAX) zbp_CpdFatal(pcpd, ZB_CPD_ERR_KEY_LONG_LONGER, kszKeyLong);
    // Keys ascend: the first one that no longer begins with the prefix ends the search.
    if (p < pcpd->cchPrefix) {
        // With p at or above the prefix length the prefix is shared anyway. Otherwise its missing
        // part is compared: in a new block p is 0, so wal is checked in full. The length test
        // comes first to keep the comparison inside the entry, and szKey must still hold the old
        // key here.
        if (cch < pcpd->cchPrefix || memcmp(pbRest, pcpd->szKey + p, pcpd->cchPrefix - p) != 0) return 0;
    }
    if (static_cast<long>(cch) >= cbKey)
        zbp_CpdFatal(pcpd, p >= pcpd->cchPrefix ? ZB_CPD_ERR_KEYBUF_NEXT : ZB_CPD_ERR_KEYBUF_NEXT_SHORT);
    // The first p characters stay from the previous key: after walk, an entry with p of 4 and the
    // rest ed gives walked.
    memcpy(pcpd->szKey + p, pbRest, cchRest);
    pcpd->szKey[cch] = '\0';
    pcpd->cchKey = static_cast<unsigned short>(cch);
    memcpy(pszKey, pcpd->szKey, cch + 1);
    if (zb_CpdGetData(pcpd, pb, pszValue, cbValue, pn)) zbp_CpdFatal(pcpd, ZB_CPD_ERR_DATA_NEXT_LONGER);
    zbp_CpdToCharSet(pszValue, cbValue);
    *pfNotFound = 0;
    return 0;
}

// Saves the block, the key and the place in it, so that another search can run in between. The
// reader's current state is not changed, and saved states come back last in, first out.
int zb_CpdPush(cpdRecType* pcpd) {
    cpdStackRecType* p = new cpdStackRecType();
    if (pcpd->lBlockPos >= 0) p->rgbBlock.assign(pcpd->pbBlock, pcpd->pbBlockEnd);
    p->lBlockPos = pcpd->lBlockPos;
    p->iBlock = pcpd->iBlock;
    p->ibNext = pcpd->pbNext != nullptr ? static_cast<long>(pcpd->pbNext - pcpd->pbBlock) : -1;
    memcpy(p->szKey, pcpd->szKey, sizeof p->szKey);
    p->cchPrefix = pcpd->cchPrefix;
    p->cchKey = pcpd->cchKey;
    p->pNext = pcpd->pstack;
    pcpd->pstack = p;
    return 0;
}

int zb_CpdPop(cpdRecType* pcpd) {
    cpdStackRecType* p = pcpd->pstack;
    // With nothing saved the reader stays as it is.
    if (p == nullptr) return 1;
    pcpd->pstack = p->pNext;
    size_t cb = p->rgbBlock.size();
    if (cb > 0) memcpy(pcpd->pbBlock, p->rgbBlock.data(), cb);
    // The guard bytes are not part of the saved copy and must be set again behind the restored
    // block.
    memset(pcpd->pbBlock + cb, 0, ZBP_BLOCK_GUARD);
    pcpd->pbBlockEnd = pcpd->pbBlock + cb;
    pcpd->lBlockPos = p->lBlockPos;
    pcpd->iBlock = p->iBlock;
    // The offset is turned back into a pointer into the restored bytes.
    pcpd->pbNext = p->ibNext >= 0 ? pcpd->pbBlock + p->ibNext : nullptr;
    memcpy(pcpd->szKey, p->szKey, sizeof pcpd->szKey);
    pcpd->cchPrefix = p->cchPrefix;
    pcpd->cchKey = p->cchKey;
    delete p;
    return 0;
}

int zb_CpdPatternOfIndex(cpdRecType* pcpd, char* pszOut, int cchMax, int i) {
    if (i < 0) return 1;
    // The space ends with an extra tab, so that a last name without its own tab ends too; a name
    // exists when it starts inside the space as read.
    const char* pch = pcpd->pszPatterns;
    const char* pchEnd = pcpd->pszPatterns + pcpd->cbPatterns;
    // The searched range includes the added tab, so a tab is found and the result is not null.
    // With A, tab, B and index 2 the second step lands behind the space, and the name does not
    // exist.
    for (int k = 0; k < i && pch < pchEnd; k++)
        pch = static_cast<const char*>(memchr(pch, '\t', static_cast<size_t>(pchEnd + 1 - pch))) + 1;
    if (pch >= pchEnd) return 1;
    int cch = 0;
    // Up to cchMax characters are copied and a terminator follows, so pszOut needs cchMax + 1
    // bytes. A longer name is cut.
    for (; cch < cchMax && pch[cch] != '\t'; cch++) pszOut[cch] = pch[cch];
    pszOut[cch] = '\0';
    return 0;
}

int zb_CpdIndexOfPattern() {
    return 0;
}
