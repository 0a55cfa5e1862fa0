// Code tables: the three character sets (Kamenický, ISO 8859-2, Windows-1250) to the one-byte collation
// code of the dictionaries and compressed key files, the inverse tables and the selection by name.
#ifndef ZZ_CP_H
#define ZZ_CP_H

// Collation codes the tables give special meaning.
enum {
    ZZ_CODE_UNMAPPED = 0x40,  // every byte the selected table does not know
    ZZ_CODE_NO_BYTE = 'z',    // what the inverse tables give for a code no byte produces
};

extern const unsigned char zz_tab_cp895[256];
extern const unsigned char zz_tab_iso_8859_2[256];
extern const unsigned char zz_tab_windows_1250[256];

// The selected table (none until zzSetTabFillInv succeeds) and its inverse.
extern const unsigned char* zz_tab;
extern unsigned char zz_inv_tab[256];

// The compressed key file reader's pair: it follows the selection, Kamenický when there is none.
extern const unsigned char (&zb_cpd895)[256];
extern const unsigned char* zb_cpdTab;
extern unsigned char zb_cpdInvTab[256];
extern int zb_fCpdInvTabFilled;

// The table of a character set name ("cp895", "iso-8859-2", "windows-1250"), or null for any other.
const unsigned char* zzTabOfName(const char* pszName);
// Fills pInv from pTab: 'z' everywhere, then pInv[pTab[b]] = b for b ascending (the highest byte wins).
void zzFillInvTab(const unsigned char* pTab, unsigned char* pInv);
// 0 after selecting the named table and filling zz_inv_tab; 1 for an unknown name (nothing changes).
int zzSetTabFillInv(const char* pszName);

int zb_CpdFillInvTab();
// Byte-wise conversion of a NUL-terminated string; source and destination may be the same buffer.
int zb_CpdCvs(const char* pszSrc, char* pszDst);
int zb_CpdInvCvs(const char* pszSrc, char* pszDst);

#endif
