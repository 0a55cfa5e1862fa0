// Parameter files: reading "attribute = value" files with comments, includes and ${name}
// references into per-file definition lists, and looking values up with references expanded.
#ifndef ZB_ARG_H
#define ZB_ARG_H

// Control bytes of the stored form of names and values.
enum {
    ZB_ARG_REF_START = 0x01,  // start of a reference
    ZB_ARG_REF_END = 0x02,    // end of a reference
    ZB_ARG_REF_FILE = 0x05,   // inside a reference: file name | attribute name
    ZB_ARG_FIELD_SEP = 0x06,  // field separator inside a value
};

// Working limits (characters, terminating NUL not counted).
enum {
    ZB_ARG_DEFAULT_FILES = 100,     // slots of the file table created by zb_ArgOpen
    ZB_ARG_FILE_NAME_SIZE = 250,    // parsed file name: at most 248 characters
    ZB_ARG_MAX_NAME = 249,          // attribute name as stored
    ZB_ARG_MAX_VALUE = 3999,        // value as stored
    ZB_ARG_MAX_WORD = 249,          // directive word after '#'
    ZB_ARG_MAX_INCLUDE = 249,       // included file name
    ZB_ARG_MAX_INCLUDE_DEPTH = 32,  // files open at once through nested includes
    ZB_ARG_EXPAND_LIMIT = 3998,     // limit of a lookup's intermediate results (3996 usable)
    ZB_ARG_MAX_EXPAND_DEPTH = 500,  // nesting of references being expanded at once
};

// Message numbers of module 6 beyond the message table.
enum {
    ZB_ARG_ERR_RESULT_LONG = 201,  // "too long result string"
    ZB_ARG_ERR_VALUE_LONG = 202,   // the expanded value that did not fit
    ZB_ARG_ERR_DEPTH = 203,        // references nested deeper than ZB_ARG_MAX_EXPAND_DEPTH
    ZB_ARG_ERR_LOCAL_ALLOC = 999,  // "local alloc"
};

// One attribute definition; name and value share one allocation.
struct argAttrRecType {
    char* pszName;
    char* pszValue;
    signed char cInUse;     // above 0 while this definition is being expanded
    argAttrRecType* pNext;  // next (older) definition
};

// One open parameter file.
struct argFileRecType {
    char szFileName[ZB_ARG_FILE_NAME_SIZE];
    argAttrRecType* pargAttrHead;  // newest definition first
};

extern argFileRecType** rgargFile;
extern int cargFiles;

int zb_ArgInit(int n);
int zb_ArgOpen(const char* pszParFile);
int zb_ArgOpenWithLog(const char* pszParFile);
int zb_ArgClose();

// 0 when found; 3 when the attribute or a reference in its value has no definition.
// m is the size of the buffer; the value may have at most m - 2 characters.
int zb_ArgGetValue(const char* pszFile, const char* pszAttr, char* pszOut, int m);
int zb_ArgSetValue(const char* pszFile, const char* pszAttr, const char* pszValue);

short zb_ArgCountFields(const char* pszValue);
// Copies field i of the value; m is the size of the buffer (at most m - 1 characters and a NUL).
int zb_ArgGetField(const char* pszValue, int i, char* pszOut, int m);

int zb_ArgFillFromFile(const char* pszParFile, argAttrRecType** ppargHead);
int zb_ArgSubstitute(const char* psz, argAttrRecType* pargHead, char* pszOut, int m);
int zb_ArgParseFileName(const char* pszParFile, char* pszOut, int m, const char** ppszRest);
int zb_ArgParseParm(short* pc, const char* psz, char*** prgpsz);
int zb_ArgFileRef(const char* pszName, const char** ppsz);

#endif
