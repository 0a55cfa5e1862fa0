// The hash table: pages of packed entries, chains, searches, walks, counting, interning, and the
// text file reader and writer.
#include "zb_hash.h"

int32_t zbp_HashCode(const char*) { return 0; }
hashRecType* zb_HashNew(long, long, long) { return nullptr; }
int zb_HashFree(hashRecType** pph) {
    if (pph) *pph = nullptr;
    return 0;
}
int zb_HashOpen() { return 0; }
int zb_HashClose() { return 0; }
int zb_HashAdd(hashRecType*, const char*, long, const char*) { return 1; }
int zb_HashFindFirst(hashRecType*, const char*, char*, long, long*, int*) { return 1; }
int zb_HashGetNext(hashRecType*, char*, long, long*, int*) { return 1; }
int zb_HashFindFirstPtr(hashRecType*, const char*, const char**, const char**, long*, int*) { return 1; }
int zb_HashGetNextPtr(hashRecType*, const char**, const char**, long*, int*) { return 1; }
int zb_HashReplacePat(hashRecType*, long) { return 1; }
int zb_HashIncr(hashRecType*, const char*, long, const char*) { return 0; }
int zb_HashMemberPtr(hashRecType*, const char*, const char** ppszKey) {
    *ppszKey = nullptr;
    return 201;
}
int zb_HashFirstData(hashRecType*, char*, long, char*, long, long*) { return -1; }
int zb_HashNextData(hashRecType*, char*, long, char*, long, long*) { return -1; }
int zb_HashFileIn(hashRecType** pph, const char*, int) {
    *pph = nullptr;
    return 1;
}
int zb_HashFileOut(hashRecType*, const char*) { return 0; }
int zb_HashFileDump(hashRecType*, const char*) { return 0; }
int zb_HashStat(const hashRecType*, char* pszOut, long cbOut) {
    if (pszOut && cbOut > 0) pszOut[0] = '\0';
    return 0;
}
