// Numbered messages, the log, and the memory and descriptor wrappers of the base library; string lists,
// round buffers and the language environment.
#include "zb_base.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstring>
#include <string>

// Reports numbered messages and ends the program on fatal ones; also wraps memory and descriptor
// calls and keeps string lists, round buffers and language settings. One table serves two index
// ranges: entries 0 to 9 are module names, and message texts start at 10. The allocation and file
// wrappers send system failures to zb_FatalError, which exits, so their callers get no error code
// to test. Messages go to stderr, so zb_OpenLog diverts them all by reopening that stream. List
// nodes are recycled through free lists, which the New functions consult before allocating.
const char* const zb_szMsg[ZB_MSG_COUNT] = {
    "Unknown",
    "zb_syn",
    "zb_lem",
    "zb_base",
    "zb_cpd",
    "zz_sd",
    "zb_arg",
    "zb_hash",
    "App",
    "main",
    "Cannot open input file: ",
    "Cannot open output file: ",
    "Cannot allocate memory; bytes == ",
    "Cannot close file with handle: ",
    "Cannot read from file with handle: ",
    "Cannot write to file with handle: ",
    "Cannot seek in file with handle: ",
    "Language/environment wrong abbreviation: ",
    "To large round buffer alloc request: ",
    "Reinitialized; call zb_ArgClose first",
    "Cannot allocate ptr range: size requested ",
    "Too many open arg files when opening ",
    "Allocation error opening ",
    "String to be copied too long: ",
    "Allocation error -- ",
    "Parse error at line ",
    "Too few arguments passed to ",
    "Too many arguments passed to ",
    "Getting file/attr: ",
    "Field index out of bounds: ",
    "ftag: Cannot write features to ",
    "ftag: Wrong iClosestConditionElem: ",
    "tag: ",
    "Cannot reallocate memory; bytes == ",
    "Hash table over 80% full; inserting key ",
    "#: ",
    "Data too long: ",
    "",
};

namespace {

// A module number outside the table would index past it; such a number is a caller's bug, and
// it is printed as "Unknown" rather than read out of bounds.
const char* zbp_ModName(int iModule) {
    // The bound is 10, not the table size, because later entries are message texts. Module 6 gives
    // "zb_arg", while 12 would otherwise print an allocation message as if it were a module name.
    return (iModule >= 0 && iModule < 10) ? zb_szMsg[iModule] : zb_szMsg[0];
}

}  // namespace

// Ends the process with the combined code as exit status, of which a POSIX parent normally sees
// only the low eight bits. A message number outside the table is still reported, with its code and
// the caller's text.
void zb_FatalError(int iModule, int iMsg, const char* psz) {
    int iCode = zb_MsgCode(iModule, iMsg);
    if (!psz) psz = "";
    if (iMsg >= 0 && iMsg < ZB_MSG_COUNT)
        fprintf(stderr, "%s: Fatal(%05d): %s%s\n", zbp_ModName(iModule), iCode, zb_szMsg[iMsg], psz);
    else
        fprintf(stderr, "%s: Fatal(%05d): undefined error/%s\n", zbp_ModName(iModule), iCode, psz);
    fflush(stdout);
    fflush(stderr);
    exit(iCode);
}

// The text comes from the caller instead of the table, so the number may lie beyond the table, as
// 201 of module 6 does, and still be printed with a proper explanation.
void zb_FatalErrorText(int iModule, int iMsg, const char* pszText, const char* psz) {
    fprintf(stderr, "%s: Fatal(%05d): %s%s\n", zbp_ModName(iModule), zb_MsgCode(iModule, iMsg),
            pszText ? pszText : "", psz ? psz : "");
    fflush(stdout);
    fflush(stderr);
    exit(zb_MsgCode(iModule, iMsg));
}

// Same format and range check as the fatal report, but control returns to the caller.
void zb_Warning(int iModule, int iMsg, const char* psz) {
    int iCode = zb_MsgCode(iModule, iMsg);
    if (!psz) psz = "";
    if (iMsg >= 0 && iMsg < ZB_MSG_COUNT)
        fprintf(stderr, "%s: Warn(%05d): %s%s\n", zbp_ModName(iModule), iCode, zb_szMsg[iMsg], psz);
    else
        fprintf(stderr, "%s: Warn(%05d): undefined code/%s\n", zbp_ModName(iModule), iCode, psz);
}

// A message from the table is logged without its numeric code; the code appears only when the
// number has no text to identify it.
void zb_Log(int iModule, int iMsg, const char* psz) {
    if (!psz) psz = "";
    if (iMsg >= 0 && iMsg < ZB_MSG_COUNT) {
        fprintf(stderr, "%s", zbp_ModName(iModule));
        fprintf(stderr, " %s%s\n", zb_szMsg[iMsg], psz);
    } else {
        fprintf(stderr, "%s: Log(%05d): undefined code/%s\n", zbp_ModName(iModule),
                zb_MsgCode(iModule, iMsg), psz);
    }
}

// Puts the line number into the text and hands it to the given reporter, so logs, warnings and
// fatal errors share one format. Line -1 means that no line is known, and the text is passed on
// unchanged.
void zb_LnMsgAdd(int iModule, int iMsg, long lLine, zb_ReportFn pfnReport, const char* psz) {
    if (!psz) psz = "";
    if (lLine == -1) {
        pfnReport(iModule, iMsg, psz);
        return;
    }
    // The 28 spare bytes cover the decoration: "[ln " takes 4, a 64-bit long up to 20 with its
    // sign, "] " takes 2 and the NUL 1, which makes 27.
    size_t cb = strlen(psz) + 28;
    char* pszBuf = static_cast<char*>(malloc(cb));
    if (!pszBuf) {
        fprintf(stderr, "zb_base: fatal - no mem in zb_LnWarning/%s\n", psz);
        exit(9991);
    }
    snprintf(pszBuf, cb, "[ln %ld] %s", lLine, psz);
    // A fatal reporter does not return; its buffer goes with the process.
    pfnReport(iModule, iMsg, pszBuf);
    free(pszBuf);
}

void zb_LnLog(int iModule, int iMsg, long lLine, const char* psz) {
    zb_LnMsgAdd(iModule, iMsg, lLine, zb_Log, psz);
}
void zb_LnWarning(int iModule, int iMsg, long lLine, const char* psz) {
    zb_LnMsgAdd(iModule, iMsg, lLine, zb_Warning, psz);
}
void zb_LnFatalError(int iModule, int iMsg, long lLine, const char* psz) {
    zb_LnMsgAdd(iModule, iMsg, lLine, zb_FatalError, psz);
    exit(zb_MsgCode(iModule, iMsg));  // not reached: zb_FatalError ends the program
}

// A status of 1 or more ends the program with that status; 0 or a negative one only prints the
// line.
void zb_Error(const char* pszPrefix, const char* psz1, const char* psz2, int iStatus) {
    fprintf(stderr, "%s: %s%s\n", pszPrefix ? pszPrefix : "", psz1 ? psz1 : "", psz2 ? psz2 : "");
    if (iStatus >= 1) {
        fflush(stdout);
        fflush(stderr);
        exit(iStatus);
    }
}

char zb_szLogFileName[250] = "";
FILE* zb_fLogFile = nullptr;

// Appends to the named file, and falls back to "stderr.log" when the name is null, empty, longer
// than 249 characters or cannot be opened. zb_szLogFileName records the choice for
// zb_GetLogFileName.
void zb_OpenLog(const char* pszName) {
    fflush(stderr);
    if (pszName && *pszName && strlen(pszName) < sizeof(zb_szLogFileName)) {
        FILE* f = freopen(pszName, "a", stderr);
        if (f) {
            zb_StrCopy(zb_szLogFileName, sizeof(zb_szLogFileName), pszName);
            zb_fLogFile = f;
            return;
        }
    }
    zb_StrCopy(zb_szLogFileName, sizeof(zb_szLogFileName), "stderr.log");
    FILE* f = freopen("stderr.log", "a", stderr);
    if (f) {
        zb_fLogFile = f;
        return;
    }
    zb_StrCopy(zb_szLogFileName, sizeof(zb_szLogFileName), "<stderr>");
    zb_fLogFile = stderr;
}

const char* zb_GetLogFileName() {
    return zb_szLogFileName;
}

void zb_CloseLog() {
    if (zb_fLogFile) fclose(zb_fLogFile);
    // Clearing the pointer makes a second call skip fclose, which must not be applied twice to one
    // stream.
    zb_fLogFile = nullptr;
    zb_szLogFileName[0] = '\0';
}

// ---- memory ----

namespace {

// Shared by the plain and the resizing wrappers; iMsg picks the text for a failure, 12 for
// allocating and 33 for reallocating. The message shows the size asked for, even when a request of
// 0 was raised to 1.
void* zbp_Alloc(size_t cb, int iMsg, void* pOld, bool fRe) {
    // A zero-size request still yields a distinct block, so that callers can release it.
    void* p = fRe ? realloc(pOld, cb ? cb : 1) : malloc(cb ? cb : 1);
    if (!p) {
        std::string s = std::to_string(static_cast<unsigned long>(cb));
        zb_FatalError(ZB_MOD_BASE, iMsg, s.c_str());
    }
    return p;
}

}  // namespace

// The parameter type limits a request to 65535 bytes. A larger count is reduced modulo 65536
// before it arrives, so 70000 would come in as 4464; use zb_LongAlloc for such sizes.
void* zb_Alloc(unsigned short cb) {
    return zbp_Alloc(cb, 12, nullptr, false);
}
void* zb_ReAlloc(void* p, unsigned short cb) {
    return zbp_Alloc(cb, 33, p, true);
}

void* zb_LongAlloc(long cb) {
    // The sign must be tested before the cast to size_t, where -1 would turn into an enormous
    // request.
    if (cb < 0) zb_FatalError(ZB_MOD_BASE, 12, std::to_string(cb).c_str());
    return zbp_Alloc(static_cast<size_t>(cb), 12, nullptr, false);
}
// Returns zero-filled memory. It calls calloc itself, so it repeats the rule that a zero size
// yields a one-byte block.
void* zb_LongCalloc(long cb) {
    if (cb < 0) zb_FatalError(ZB_MOD_BASE, 12, std::to_string(cb).c_str());
    void* p = calloc(cb ? static_cast<size_t>(cb) : 1, 1);
    if (!p) zb_FatalError(ZB_MOD_BASE, 12, std::to_string(cb).c_str());
    return p;
}
// The block may move, so the caller must replace its old pointer with the result. A null p acts as
// a fresh allocation.
void* zb_LongReAlloc(void* p, long cb) {
    if (cb < 0) zb_FatalError(ZB_MOD_BASE, 33, std::to_string(cb).c_str());
    return zbp_Alloc(static_cast<size_t>(cb), 33, p, true);
}
void zb_Free(void* p) {
    if (p) free(p);
}
void zb_ReleaseFreeMemory() {
#ifdef __GLIBC__
    // Asks glibc to hand unused heap memory back to the system; with other C libraries the
    // function does nothing.
    malloc_trim(0);
#endif
}

// ---- files ----

const long ZB_IO_CHUNK = 32000;

// Only the first mode letter counts: 'w' creates the file or empties an existing one, and anything
// else, a null mode included, opens it for reading. The creation mode 0777 is narrowed by the
// process umask.
int zb_Open(const char* pszName, const char* pszMode) {
    int fd = -1;
    bool fWrite = pszMode && pszMode[0] == 'w';
    if (fWrite)
        fd = open(pszName, O_WRONLY | O_CREAT | O_TRUNC, 0777);
    else
        fd = open(pszName, O_RDONLY);
    if (fd < 0) zb_FatalError(ZB_MOD_BASE, fWrite ? 11 : 10, pszName);
    return fd;
}

int zb_Close(int fd) {
    if (close(fd) != 0) zb_FatalError(ZB_MOD_BASE, 13, std::to_string(fd).c_str());
    return 0;
}

namespace {

ssize_t zbp_ReadChunk(int fd, char* p, size_t cb) {
    ssize_t r;
    do {
        r = read(fd, p, cb);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

// All or nothing: returns n when the whole amount was read, and 0 when the file ends first, even
// though part of the buffer may already be filled. A request for 70000 bytes is read as 32000,
// 32000 and 6000. An n of 0 or less is returned as it is.
long zb_Read(int fd, void* pBuf, long n) {
    if (n <= 0) return n;
    char* p = static_cast<char*>(pBuf);
    long cRemain = n;
    while (cRemain > 0) {
        unsigned cbChunk = static_cast<unsigned>(cRemain > ZB_IO_CHUNK ? ZB_IO_CHUNK : cRemain);
        ssize_t r = zbp_ReadChunk(fd, p, cbChunk);
        if (r == 0) return 0;
        if (r < 0 || static_cast<size_t>(r) < cbChunk) {
            // A short chunk may be the end of the file: that is a 0 result, not an error.
            if (r > 0) {
                ssize_t r2 = zbp_ReadChunk(fd, p + r, cbChunk - r);
                if (r2 == 0) return 0;
            }
            char sz[96];
            snprintf(sz, sizeof(sz), "%d, bytes %u, remaining %ld, read %d", fd, cbChunk,
                     cRemain - static_cast<long>(cbChunk), static_cast<int>(r));
            zb_FatalError(ZB_MOD_BASE, 14, sz);
        }
        p += r;
        cRemain -= r;
    }
    return n;
}

// Unlike zb_Read, accepts less than n and returns the count obtained. With n at 100000 and a file
// of 40000 bytes, it reads 32000, then 8000, and stops there because the second chunk came up
// short.
long zb_ReadMax(int fd, void* pBuf, long n) {
    if (n <= 0) return 0;
    char* p = static_cast<char*>(pBuf);
    long cTotal = 0;
    while (cTotal < n) {
        long cRemain = n - cTotal;
        unsigned cbChunk = static_cast<unsigned>(cRemain > ZB_IO_CHUNK ? ZB_IO_CHUNK : cRemain);
        ssize_t r = zbp_ReadChunk(fd, p + cTotal, cbChunk);
        if (r < 0) {
            char sz[96];
            snprintf(sz, sizeof(sz), "%d, bytes %u, remaining %ld, read %d", fd, cbChunk,
                     cRemain - static_cast<long>(cbChunk), static_cast<int>(r));
            zb_FatalError(ZB_MOD_BASE, 14, sz);
        }
        cTotal += r;
        if (static_cast<size_t>(r) < cbChunk) break;
    }
    return cTotal;
}

// The buffer needs cMax + 1 bytes for the NUL. Reading one byte at a time leaves the descriptor
// just behind the newline, which is dropped. A 100-character line with cMax 80 comes back as 80
// and then 20 characters. The result 0 stands for an empty line as well as for the end of the
// file.
long zb_ReadLn(int fd, char* pBuf, long cMax) {
    long c = 0;
    while (c < cMax) {
        char ch;
        ssize_t r = zbp_ReadChunk(fd, &ch, 1);
        if (r < 0) {
            char sz[64];
            snprintf(sz, sizeof(sz), "%d, bytes %lu", fd, static_cast<unsigned long>(c));
            zb_FatalError(ZB_MOD_BASE, 14, sz);
        }
        if (r == 0 || ch == '\n') break;
        pBuf[c++] = ch;
    }
    pBuf[c] = '\0';
    return c;
}

// Returns n once everything is written; a failed or partial chunk is fatal, so callers never see a
// smaller count.
long zb_Write(int fd, const void* pBuf, long n) {
    const char* p = static_cast<const char*>(pBuf);
    long cRemain = n;
    while (cRemain > 0) {
        unsigned cbChunk = static_cast<unsigned>(cRemain > ZB_IO_CHUNK ? ZB_IO_CHUNK : cRemain);
        ssize_t r;
        do {
            r = write(fd, p, cbChunk);
        } while (r < 0 && errno == EINTR);
        if (r < 0 || static_cast<size_t>(r) < cbChunk) {
            char sz[96];
            snprintf(sz, sizeof(sz), "%d, bytes to write %u, remaining %ld, written %d", fd, cbChunk,
                     cRemain - static_cast<long>(cbChunk), static_cast<int>(r));
            zb_FatalError(ZB_MOD_BASE, 15, sz);
        }
        p += r;
        cRemain -= r;
    }
    return n;
}

// The result is the new position counted from the start of the file, whatever the origin was.
long zb_Seek(int fd, long lOffset, int iOrigin) {
    off_t r = lseek(fd, lOffset, iOrigin);
    if (r < 0) zb_FatalError(ZB_MOD_BASE, 16, std::to_string(fd).c_str());
    return static_cast<long>(r);
}

// Returns 1 when the text was cut and 0 when it fitted. A 4-byte target takes "abc" whole, while
// "abcd" becomes "abc" with result 1. A target of size 0 is left untouched, without even a NUL.
int zb_StrCopy(char* pszDst, size_t cbDst, const char* pszSrc) {
    if (cbDst == 0) return 1;
    size_t cb = strlen(pszSrc);
    int fCut = 0;
    if (cb >= cbDst) {
        cb = cbDst - 1;
        fCut = 1;
    }
    memcpy(pszDst, pszSrc, cb);
    pszDst[cb] = '\0';
    return fCut;
}

// ---- string lists ----

zb_listsz* zb_listszFreeHead = nullptr;
// Released nodes are chained here through their own pNext and reused by the next New call; they
// are not given back to the heap.
zb_llsz* zb_llszFreeHead = nullptr;

// Longest string the checked copy functions accept; with its NUL it takes 32001 bytes, which fits
// the unsigned short size of zb_Alloc.
enum { ZB_LIST_MAXCOPY = 32000 };

// Stores the pointer without copying the string, so the string must outlive the node's use.
zb_listsz* zb_listszNew(char* psz) {
    zb_listsz* p;
    if (zb_listszFreeHead) {
        p = zb_listszFreeHead;
        zb_listszFreeHead = p->pNext;
    } else {
        p = static_cast<zb_listsz*>(zb_Alloc(sizeof(zb_listsz)));
    }
    p->psz = psz;
    p->pNext = nullptr;
    return p;
}

namespace {

char* zbp_StrDup(const char* psz) {
    size_t cb = strlen(psz) + 1;
    char* pszNew = static_cast<char*>(zb_Alloc(static_cast<unsigned short>(cb)));
    memcpy(pszNew, psz, cb);
    return pszNew;
}

}  // namespace

// Returns null, allocating nothing, when the string exceeds the copy limit. Otherwise the node
// owns its copy and should be released with zb_listszFreeCopy.
zb_listsz* zb_listszNewCopy(const char* psz) {
    if (strlen(psz) > ZB_LIST_MAXCOPY) return nullptr;
    return zb_listszNew(zbp_StrDup(psz));
}

// Overwrites pNext, so a caller walking a list must fetch the successor first. The string is not
// freed, and the returned node already belongs to the free list.
zb_listsz* zb_listszFree(zb_listsz* p) {
    p->pNext = zb_listszFreeHead;
    zb_listszFreeHead = p;
    return p;
}

// Only for nodes whose string came from the heap and belongs to them. The pointer is cleared so
// that the recycled node keeps no reference to freed memory.
zb_listsz* zb_listszFreeCopy(zb_listsz* p) {
    zb_Free(p->psz);
    p->psz = nullptr;
    return zb_listszFree(p);
}

void zb_listszFreeList(zb_listsz* pHead) {
    while (pHead) {
        zb_listsz* pNext = pHead->pNext;
        zb_listszFree(pHead);
        pHead = pNext;
    }
}

void zb_listszFreeListCopy(zb_listsz* pHead) {
    while (pHead) {
        zb_listsz* pNext = pHead->pNext;
        zb_listszFreeCopy(pHead);
        pHead = pNext;
    }
}

// Returns the new head, which the caller must store; the old head variable still points at the
// second node.
zb_listsz* zb_listszPush(zb_listsz* pHead, zb_listsz* p) {
    p->pNext = pHead;
    return p;
}

zb_listsz* zb_listszInList(zb_listsz* pHead, const char* psz) {
    for (; pHead; pHead = pHead->pNext)
        if (strcmp(pHead->psz, psz) == 0) return pHead;
    return nullptr;
}

// Walks the links rather than the nodes, so inserting at the head, in the middle or at the end is
// the same step. Adding "b" to "a", "c" in ascending order stops at the link to "c". Equal strings
// are passed, so a duplicate lands behind its equals. With fUnique the existing node is returned
// instead. An unknown order gives null unless the list is empty.
zb_listsz* zb_listszSortIn(zb_listsz** ppHead, const char* psz, int iOrder, int fUnique) {
    if (*ppHead && iOrder != ZB_SORT_ASC && iOrder != ZB_SORT_DESC && iOrder != ZB_SORT_APPEND)
        return nullptr;
    zb_listsz** pp = ppHead;
    while (*pp) {
        int iCmp = strcmp((*pp)->psz, psz);
        if (fUnique && iCmp == 0) return *pp;
        bool fPass;
        if (iOrder == ZB_SORT_ASC)
            fPass = iCmp <= 0;
        else if (iOrder == ZB_SORT_DESC)
            fPass = iCmp >= 0;
        else
            fPass = true;
        if (!fPass) {
            // With the unique flag an equal string further on must still be found.
            if (fUnique) {
                // Needed when the list is not sorted in the requested order: adding "b" in
                // ascending order to "c", "b" stops at "c", and only this scan finds the existing
                // "b".
                for (zb_listsz* q = (*pp)->pNext; q; q = q->pNext)
                    if (strcmp(q->psz, psz) == 0) return q;
            }
            break;
        }
        pp = &(*pp)->pNext;
    }
    // The node gets its own copy of the string, so release it with zb_listszFreeCopy.
    zb_listsz* p = zb_listszNew(zbp_StrDup(psz));
    p->pNext = *pp;
    *pp = p;
    return p;
}

zb_listsz* zb_listszSortInCopy(zb_listsz** ppHead, const char* psz, int iOrder, int fUnique) {
    if (strlen(psz) > ZB_LIST_MAXCOPY) return nullptr;
    return zb_listszSortIn(ppHead, psz, iOrder, fUnique);
}

// Keeps only the pointer to the inner list, whose nodes are neither copied nor counted.
zb_llsz* zb_llszNew(zb_listsz* pHead) {
    zb_llsz* p;
    if (zb_llszFreeHead) {
        p = zb_llszFreeHead;
        zb_llszFreeHead = p->pNext;
    } else {
        p = static_cast<zb_llsz*>(zb_Alloc(sizeof(zb_llsz)));
    }
    p->pHead = pHead;
    p->pNext = nullptr;
    return p;
}

// Recycles the outer node alone; the inner list at pHead has to be released separately, before its
// last pointer is lost.
zb_llsz* zb_llszFree(zb_llsz* p) {
    p->pNext = zb_llszFreeHead;
    zb_llszFreeHead = p;
    return p;
}

zb_llsz* zb_llszPush(zb_llsz* pHead, zb_llsz* p) {
    p->pNext = pHead;
    return p;
}

// ---- round buffers ----

enum { ZB_CB_MAX = 8000 };

int zb_cbInit(zb_cbRecType** ppcb, int n) {
    // The limit keeps the storage within zb_Alloc's range: 8000 longs of 8 bytes are 64000 bytes,
    // below 65535. It also lets the size fit the short cSize.
    if (n > ZB_CB_MAX) zb_FatalError(ZB_MOD_BASE, 18, std::to_string(n).c_str());
    if (n < 1) n = 1;  // a zero-size ring would divide its index by nothing
    zb_cbRecType* pcb = static_cast<zb_cbRecType*>(zb_Alloc(sizeof(zb_cbRecType)));
    pcb->rgl = static_cast<long*>(zb_Alloc(static_cast<unsigned short>(sizeof(long) * n)));
    pcb->iWrite = 0;
    pcb->iRead = 0;
    pcb->cSize = static_cast<short>(n);
    pcb->fFull = 0;
    pcb->wReserved = 0;
    for (int i = 0; i < n; i++) pcb->rgl[i] = 0;
    *ppcb = pcb;
    return 0;
}

// Fills every slot and resets both indices, so the buffer counts as empty afterwards, not as
// holding cSize values.
int zb_cbInitVal(zb_cbRecType* pcb, long lVal) {
    for (int i = 0; i < pcb->cSize; i++) pcb->rgl[i] = lVal;
    pcb->iWrite = pcb->iRead = pcb->fFull = 0;
    return 0;
}

// Stores without looking at fFull, so a put into a full buffer overwrites the oldest unread value;
// callers who must keep it test the flag first.
int zb_cbPut(zb_cbRecType* pcb, long lVal) {
    pcb->rgl[pcb->iWrite] = lVal;
    pcb->iWrite = static_cast<short>((pcb->iWrite + 1) % pcb->cSize);
    // Equal indices can mean empty or full, and this flag tells them apart. With size 3 and
    // nothing read, the third put wraps iWrite from 2 to 0, meets iRead at 0 and sets it.
    pcb->fFull = pcb->iWrite == pcb->iRead ? 1 : 0;
    return 0;
}

// Does not check for an empty buffer, which shows as equal indices with fFull at 0; callers must
// test that before reading.
int zb_cbGet(zb_cbRecType* pcb, long* plVal) {
    *plVal = pcb->rgl[pcb->iRead];
    pcb->iRead = static_cast<short>((pcb->iRead + 1) % pcb->cSize);
    pcb->fFull = 0;
    return 0;
}

int zb_cbFree(zb_cbRecType* pcb) {
    // The storage goes first, because its pointer lives in the record freed next.
    zb_Free(pcb->rgl);
    zb_Free(pcb);
    return 0;
}

// ---- language environment ----

void zb_SetLangEnv(zb_langEnvRecType* pEnv, const char* pszCode) {
    // Matching is done on an upper-case copy, so "cz" is accepted and stored as "CZ". The copy has
    // the size of the target field, which makes an overlong code detectable below.
    char szUp[sizeof(pEnv->szLangCode)];
    zb_StrCopy(szUp, sizeof(szUp), pszCode);
    for (char* p = szUp; *p; p++) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    // A code longer than the field is no known code either: report it whole.
    if (strlen(pszCode) >= sizeof(szUp)) {
        std::string s(pszCode);
        for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        zb_FatalError(ZB_MOD_BASE, 17, s.c_str());
    }
    zb_StrCopy(pEnv->szLangCode, sizeof(pEnv->szLangCode), szUp);
    const char* pszNeg;
    const char* pszSup;
    int fFlag = 0;
    if (strcmp(szUp, "CZ") == 0) {
        pszNeg = "ne";
        pszSup = "nej";
    } else if (strcmp(szUp, "SK") == 0) {
        pszNeg = "ne";
        pszSup = "naj";
    } else if (strcmp(szUp, "PL") == 0) {
        pszNeg = "nie";
        pszSup = "naj";
        fFlag = 1;
    } else if (strcmp(szUp, "EN") == 0 || strcmp(szUp, "GE") == 0) {
        pszNeg = "";
        pszSup = "";
    } else {
        // This call does not return, so both prefixes are set whenever the copies below are
        // reached.
        zb_FatalError(ZB_MOD_BASE, 17, szUp);
    }
    zb_StrCopy(pEnv->szNegPrefix, sizeof(pEnv->szNegPrefix), pszNeg);
    zb_StrCopy(pEnv->szSuperlPrefix, sizeof(pEnv->szSuperlPrefix), pszSup);
    pEnv->fLangFlag = fFlag;
}
