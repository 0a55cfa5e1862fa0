// Readable source form of a morphological dictionary: parsing it, writing the stem file and the
// endings file from it, and rebuilding it from a loaded dictionary (the format:
// docs/user/dictionary-source.md).
#ifndef ZF_DICTSRC_H
#define ZF_DICTSRC_H

#include <string>
#include <vector>

// All texts below are plain text in the character set of the selected code table.
struct zf_srcEndingRecType {
    std::string sEnding;              // the ending, "0" for the empty one
    std::vector<std::string> rgsTag;  // tag texts, or "=N" for tag number N
    std::string sWhere;               // "file:line" for messages
};

struct zf_srcRuleRecType {
    std::string sDictPat;     // dictionary pattern name
    std::string sRootChange;  // "0": the root is the stem; otherwise the stem's end that is cut off
    std::string sConstr;      // lemma construction string
    std::string sWhere;
};

struct zf_srcPatRecType {
    std::string sName;
    char chExpl;  // explanation character
    std::vector<zf_srcEndingRecType> rgEnding;
    std::vector<zf_srcRuleRecType> rgRule;
    std::string sWhere;
};

struct zf_srcExplRecType {
    char chKey;
    std::string sText;  // marker character, then the explanation
    std::string sWhere;
};

struct zf_srcStemRecType {
    std::string sRoot;
    std::string sDictPat;
    std::string sRecord;  // dictionary lemma, then tail, own tags and explanation items
    std::string sWhere;
};

struct zf_srcDictRecType {
    std::string sLang = "CZ";
    int cNegFirst = 0;
    std::vector<std::string> rgsTag;
    std::vector<std::string> rgsTagWhere;
    std::vector<zf_srcExplRecType> rgExpl;
    std::vector<std::string> rgsDictPat;
    std::vector<zf_srcPatRecType> rgPat;
    std::vector<zf_srcStemRecType> rgStem;
};

// Default largest block of both files.
enum { ZF_SRC_BLOCK_DEFAULT = 2048 };

// Adds the statements of one source text (named pszName in messages) to psrc. Returns 0, or 1 with
// one "name:line: message" line per problem in psErr.
int zf_SrcParse(const std::string& sText, const char* pszName, zf_srcDictRecType* psrc, std::string* psErr);
// zf_SrcParse on a file's contents.
int zf_SrcReadFile(const char* pszFile, zf_srcDictRecType* psrc, std::string* psErr);
// Checks the whole source and writes pszPrefix + "w.cpd" and pszPrefix + "e.cpd" in the selected code
// table (zzSetTabFillInv). Returns 0, or 1 with messages in psErr.
int zf_SrcWrite(const zf_srcDictRecType& src, const char* pszPrefix, long cbBlockMax, std::string* psErr);
// Brings a source into the form a dump gives: endings of a pattern merged and in key order, stems in
// root order, endings folded to lower case.
void zf_SrcNormalise(zf_srcDictRecType* psrc);
// Rebuilds the source of the dictionary loaded by zf_init. Returns 0, or 1 with messages in psErr.
int zf_SrcFromDict(zf_srcDictRecType* psrc, std::string* psErr);
// The source text of psrc.
std::string zf_SrcText(const zf_srcDictRecType& src);

#endif
