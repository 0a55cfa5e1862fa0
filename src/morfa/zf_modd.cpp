// Dictionary engine, loading half: reading the stem and endings files, key searches, zf_end, zf_err.
#include "zf_modd.h"

#include <cstdio>

zf_dictRecType zf_dict;

int zf_init(const char*, const char*) { return 1; }
int zf_end(int iRet) { return iRet; }
void zf_err(const char* pszCode) { fprintf(stderr, "zf: error: %s\n", pszCode); }
void zf_cvs(const char*, char*) {}
void zf_inv_cvs(const char*, char*) {}
void zf_reverse(char*) {}
int zf_fold(int c) { return c; }
int zf_esearch(const char*, int, long* pilData) { *pilData = -1; return ZF_SRCH_NOBLOCK; }
int zf_eitem(long*, int*, long*) { return 0; }
int zf_dreadblock(int) { return 1; }
int zf_dsearch(const char*, int, long* pilRec) { *pilRec = -1; return ZF_SRCH_NOBLOCK; }
int zf_drecord(const unsigned char*, const unsigned char*, zf_drecRecType*) { return 1; }
int zf_dnextrec(const unsigned char*, const unsigned char*, int) { return 0; }
void zf_walkinit(zf_walkRecType* pw) { pw->iBlock = 0; }
int zf_ewalk(zf_walkRecType*) { return 0; }
int zf_dwalk(zf_walkRecType*) { return 0; }
