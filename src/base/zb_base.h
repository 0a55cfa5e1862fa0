// Numbered messages and the log, memory and file-descriptor wrappers that turn every failure into a
// fatal message, string lists, round buffers and the language environment.
#ifndef ZB_BASE_H
#define ZB_BASE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

// Module numbers: they index the message table, whose first ten entries are module names.
enum {
    ZB_MOD_UNKNOWN = 0,
    ZB_MOD_BASE = 3,
    ZB_MOD_CPD = 4,
    ZB_MOD_ARG = 6,
    ZB_MOD_HASH = 7,
    ZB_MOD_APP = 8,
};

enum { ZB_MSG_COUNT = 38 };
extern const char* const zb_szMsg[ZB_MSG_COUNT];

// Code number of a message: also the exit status of a fatal one.
inline int zb_MsgCode(int iModule, int iMsg) {
    return 10000 + 1000 * iModule + iMsg;
}

typedef void (*zb_ReportFn)(int iModule, int iMsg, const char* psz);

[[noreturn]] void zb_FatalError(int iModule, int iMsg, const char* psz);
// A fatal message whose number lies beyond the message table, with its own text in the table's form:
// "module: Fatal(code): text" followed by the caller's text.
[[noreturn]] void zb_FatalErrorText(int iModule, int iMsg, const char* pszText, const char* psz);
void zb_Warning(int iModule, int iMsg, const char* psz);
void zb_Log(int iModule, int iMsg, const char* psz);
void zb_LnMsgAdd(int iModule, int iMsg, long lLine, zb_ReportFn pfnReport, const char* psz);
void zb_LnLog(int iModule, int iMsg, long lLine, const char* psz);
void zb_LnWarning(int iModule, int iMsg, long lLine, const char* psz);
[[noreturn]] void zb_LnFatalError(int iModule, int iMsg, long lLine, const char* psz);
// Writes "prefix: text1text2"; ends the program when iStatus is 1 or more.
void zb_Error(const char* pszPrefix, const char* psz1, const char* psz2, int iStatus);

// The log is the standard error stream reopened onto a file in append mode.
extern char zb_szLogFileName[250];
extern FILE* zb_fLogFile;
void zb_OpenLog(const char* pszName);
const char* zb_GetLogFileName();
void zb_CloseLog();

// Memory: the short forms take 16-bit sizes, larger blocks go through the long forms.
void* zb_Alloc(unsigned short cb);
void* zb_ReAlloc(void* p, unsigned short cb);
void* zb_LongAlloc(long cb);
void* zb_LongReAlloc(void* p, long cb);
// A zeroed block; pages of it that are never written take no memory.
void* zb_LongCalloc(long cb);
void zb_Free(void* p);
// Gives the pages of freed blocks back to the system where the allocator can (glibc), so that a
// process forked next does not start with them.
void zb_ReleaseFreeMemory();

// Unbuffered files by descriptor; every failure is fatal under module 3.
int zb_Open(const char* pszName, const char* pszMode);
int zb_Close(int fd);
long zb_Read(int fd, void* pBuf, long n);
long zb_ReadMax(int fd, void* pBuf, long n);
long zb_ReadLn(int fd, char* pBuf, long cMax);
long zb_Write(int fd, const void* pBuf, long n);
long zb_Seek(int fd, long lOffset, int iOrigin);

// Bounded copy: copies at most cbDst-1 bytes and always terminates; returns 1 when it had to cut.
int zb_StrCopy(char* pszDst, size_t cbDst, const char* pszSrc);

// String lists with node recycling.
struct zb_listsz {
    char* psz;
    zb_listsz* pNext;
};
struct zb_llsz {
    zb_listsz* pHead;
    zb_llsz* pNext;
};
extern zb_listsz* zb_listszFreeHead;
extern zb_llsz* zb_llszFreeHead;

zb_listsz* zb_listszNew(char* psz);
zb_listsz* zb_listszNewCopy(const char* psz);
zb_listsz* zb_listszFree(zb_listsz* p);
zb_listsz* zb_listszFreeCopy(zb_listsz* p);
void zb_listszFreeList(zb_listsz* pHead);
void zb_listszFreeListCopy(zb_listsz* pHead);
zb_listsz* zb_listszPush(zb_listsz* pHead, zb_listsz* p);
zb_listsz* zb_listszInList(zb_listsz* pHead, const char* psz);
enum { ZB_SORT_ASC = 1, ZB_SORT_DESC = 2, ZB_SORT_APPEND = 3 };
zb_listsz* zb_listszSortIn(zb_listsz** ppHead, const char* psz, int iOrder, int fUnique);
zb_listsz* zb_listszSortInCopy(zb_listsz** ppHead, const char* psz, int iOrder, int fUnique);
zb_llsz* zb_llszNew(zb_listsz* pHead);
zb_llsz* zb_llszFree(zb_llsz* p);
zb_llsz* zb_llszPush(zb_llsz* pHead, zb_llsz* p);

// Round buffer of long values.
struct zb_cbRecType {
    short iWrite;
    short iRead;
    long* rgl;
    short cSize;
    short fFull;
    short wReserved;
};
int zb_cbInit(zb_cbRecType** ppcb, int n);
int zb_cbInitVal(zb_cbRecType* pcb, long lVal);
int zb_cbPut(zb_cbRecType* pcb, long lVal);
int zb_cbGet(zb_cbRecType* pcb, long* plVal);
int zb_cbFree(zb_cbRecType* pcb);

// Language environment filled from a two-letter language code.
struct zb_langEnvRecType {
    char szNegPrefix[8];
    char szSuperlPrefix[8];
    int fLangFlag;
    char szLangCode[8];
};
void zb_SetLangEnv(zb_langEnvRecType* pEnv, const char* pszCode);

#endif
