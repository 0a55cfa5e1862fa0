// Compressed key file writer: packs keys with their records into front-coded blocks under a maximum
// block size, chooses cut counts and the rewrite table, and lays out index, language and pattern names.
#ifndef ZB_CPDWRITE_H
#define ZB_CPDWRITE_H

#include <string>
#include <vector>

enum { ZB_CPDW_CUT_AUTO = -1 };

// One record of a key. With cCut ZB_CPDW_CUT_AUTO, sText is the whole value and the writer chooses the
// cut count; otherwise sText holds the record's own characters and cCut (0..30) is stored as given.
struct cpdwRecordRecType {
    int cCut;
    int n;  // 0..255, returned with the value
    std::string sText;
};

struct cpdwKeyRecType {
    std::string sKey;  // collation code, bytes of 32 or more, 1 to 249 characters
    std::vector<cpdwRecordRecType> rgrec;
    long lLine;  // line of the key in a source, for messages; 0 when there is none
};

struct cpdwSourceRecType {
    std::vector<cpdwKeyRecType> rgkey;  // any order; each key at most once
    std::string sLang;                  // "CZ", "SK", "PL", "EN" or "GE", any case
    std::vector<std::string> rgsPatterns;
    long cbBlockMax;       // maximum block size in bytes (1..65535)
    int fRewrite;          // 1: store the most frequent records once, in the rewrite table
    std::string sTrailer;  // bytes written behind the pattern names (fields of derived formats)
};

// Default maximum block size of the tools.
enum { ZB_CPDW_BLOCK_DEFAULT = 2048 };

// Lays the whole file out in psFile. 0, or 1 with a message in psErr (nothing usable in psFile).
int zb_CpdWrite(const cpdwSourceRecType& src, std::string* psFile, std::string* psErr);
// zb_CpdWrite into a file; 1 with a message also when the file cannot be written.
int zb_CpdWriteFile(const cpdwSourceRecType& src, const char* pszFile, std::string* psErr);

#endif
