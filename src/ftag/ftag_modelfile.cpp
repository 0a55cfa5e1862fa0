// Model file reader and writer: the <tagmodel> records in their fixed order and number formats, and
// the reader's state machine with its header records, checks, warnings and fatal messages.
#include "ftag_modelfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ftag_run.h"
#include "ftag_sgml.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"
#include "zb_outfile.h"

namespace {

enum {
    MF_MSG = 32,         // the tagger's composed messages
    MF_MSG_WRITE = 30,   // "ftag: Cannot write features to "
    MF_MSG_OPEN = 11,    // "Cannot open output file: " (module zb_base, as a failed open there)
    MF_MSG_ITEM = 31,    // "ftag: Wrong iClosestConditionElem: "
    MF_UNIT_MAX = 248,   // tag and text buffers: 246 characters or more end reading
    MF_MSG_SIZE = 1200,  // a message holds a few units of at most 245 characters
    MF_WRITE_CHUNK = 32000,
    MF_ARG_UNDEFINED = 3,
    MF_SCAN_CHUNK = 65536,
    // The string store also takes the strings of the data read after the model, so it is bounded by
    // the file's size only above this many entries (4 bytes each).
    MF_STR_AREA_FLOOR = 1 << 20,
};

const char kszPrefix[] = "model: ";
// The text of the opening record that the writer writes: a model that begins so is complete only
// with its closing "</tagmodel>", so that a file cut anywhere is told from a smaller model.
const char kszMarkText[] = "ends with /tagmodel";

// Reader states, numbered as the messages report them.
enum {
    RS_START = 1,
    RS_HEADER = 2,
    RS_CATEGORY = 3,
    RS_VALUE = 4,
    RS_CLASS = 5,
    RS_JOINT = 6,
    RS_FEATURE = 7,
    RS_FCOUNT = 8,
    RS_TERM = 9,
    RS_COND = 10,
    RS_ITEM = 11,
    RS_AFTERTERM = 12,
    RS_END = 13,
};

// Parts of a feature line and of a term line, in the order they may come.
enum { FE_START = 0, FE_A = 1, FE_X = 2, FE_C = 3, FE_W = 4 };
enum { FX_START = 0, FX_A = 1, FX_I = 2 };
// Steps of a search condition and of a tested item.
enum { ST_V = 0, ST_D = 1, ST_MARKER = 2 };
// What a "<d>" NAME of a term names.
enum { NM_WORD = -2, NM_LEMMA = -3, NM_TAG = -4 };

// The items the file names with the marker "<g>": the form and the word items made from it, each with
// its item code and the model's word-item flag (none for the form, which every data line has).
struct wordItemNameRecType {
    const char* pszName;
    int iItem;
    int fWord;
};
const wordItemNameRecType c_rgWordItemName[] = {
    {"FORM", FT_ITEM_FORM, 0},
    {"SHAPE", FT_ITEM_SHAPE, FT_WORD_SHAPE},
    {"SUFFIX", FT_ITEM_SUFFIX, FT_WORD_SUFFIX},
    {"LEXTAG", FT_ITEM_LEXTAG, FT_WORD_LEXTAG},
    {"SENT", FT_ITEM_SENT, FT_WORD_SENT},
    {"CAPS", FT_ITEM_CAPS, FT_WORD_CAPS},
    {"GUESS", FT_ITEM_GUESS, FT_WORD_GUESS},
};

// The entry of a word item by its name or by its item code; none for another name or code.
const wordItemNameRecType* WordItemNamed(const char* pszName) {
    for (const wordItemNameRecType& w : c_rgWordItemName)
        if (!strcmp(w.pszName, pszName)) return &w;
    return nullptr;
}
const wordItemNameRecType* WordItemOfCode(int iItem) {
    for (const wordItemNameRecType& w : c_rgWordItemName)
        if (w.iItem == iItem) return &w;
    return nullptr;
}

// One reading of a model file.
struct readerRecType {
    modelRecType* pm;
    pdfRecType* pdf;
    char szTag[MF_UNIT_MAX];
    char szText[MF_UNIT_MAX];
    long lLine;  // line of the current tag
    int iState;
    int iCat;        // current category, -1 before the first "<st>"
    int cSections;   // category sections read
    acRecType* pac;  // current class
    int fClassOpen;  // the current class still waits for its joint counts to be summed
    fdRecType* pfd;  // current feature
    // Within one line of values, joint counts or feature counts.
    int fValue;           // a value was given
    int chValue;          // the value (value lines) or its position in the class (joint, feature counts)
    int fCount;           // a count was given
    long clCountPrev;     // that count
    int rgfCounted[256];  // values (by character) or class positions already counted
    // Within a feature and its terms.
    int iStep;
    int fDeclTerms;
    int cDeclTerms;
    int cFcLines;
    int iName;  // what the "<d>" of a condition or item named: a category or NM_...
    const wordItemNameRecType* pWordItem;  // with NM_WORD: the item named
    int iFormCat;                          // with NM_WORD: the category of that name, -1 when there is none
    int fMarked;                           // the opening record promised a closing one
    const char* pszLexForm;  // the form of a lexicon record ("<Dw>") waiting for its "<t>" tag
    std::string sGuessKey;   // the key of a guess record ("<Dg>") waiting for its "<t>" tag (never empty)
    // The last pair read and its line, for the message on a model that ends too early.
    char szLastTag[MF_UNIT_MAX];
    char szLastText[MF_UNIT_MAX];
    long lLastLine;
    // What the file can hold at most: its "<FE>" and "<AC>" records and its size in bytes. The areas
    // are allocated for no more than that; the declared sizes stay their capacities.
    long clFeatureBound;
    long clClassBound;
    long clLexiconBound;  // "<Dw>" records: the lexicon's table is made that large at once
    long cbFile;
    long clFeatureAlloc;  // records allocated in the feature and class areas
    long clClassAlloc;
};

// Counts the "<FE>" and "<AC>" records of the file (those inside comments too) and its bytes; a file
// that cannot be read leaves the bounds as they are.
void ScanModelFile(const char* pszName, readerRecType* prd) {
    FILE* f = fopen(pszName, "rb");
    if (!f) return;
    std::string sBuf(MF_SCAN_CHUNK + 3, '\0');
    size_t cbCarry = 0;
    long clFE = 0, clAC = 0, clDw = 0, cb = 0;
    for (;;) {
        size_t cbRead = fread(&sBuf[cbCarry], 1, MF_SCAN_CHUNK, f);
        if (cbRead == 0) break;
        cb += static_cast<long>(cbRead);
        const char* pchEnd = sBuf.data() + cbCarry + cbRead;
        for (const char* pch = sBuf.data(); pch + 4 <= pchEnd; pch++) {
            if (pch[0] != '<') continue;
            if (pch[3] != '>') continue;
            if (pch[1] == 'F' && pch[2] == 'E') clFE++;
            if (pch[1] == 'A' && pch[2] == 'C') clAC++;
            if (pch[1] == 'D' && pch[2] == 'w') clDw++;
        }
        // The last three bytes may begin a record that the next piece ends.
        cbCarry = cbCarry + cbRead < 3 ? cbCarry + cbRead : 3;
        memmove(&sBuf[0], pchEnd - cbCarry, cbCarry);
    }
    fclose(f);
    prd->clFeatureBound = clFE;
    prd->clClassBound = clAC;
    prd->clLexiconBound = clDw;
    prd->cbFile = cb;
}

std::string StrPrintf(const char* pszFormat, va_list va) {
    char sz[MF_MSG_SIZE];
    vsnprintf(sz, sizeof(sz), pszFormat, va);
    return sz;
}

[[noreturn]] __attribute__((format(printf, 2, 3))) void Fatal(const readerRecType* prd,
                                                              const char* pszFormat, ...) {
    va_list va;
    va_start(va, pszFormat);
    std::string s = StrPrintf(pszFormat, va);
    va_end(va);
    zb_LnFatalError(ZB_MOD_APP, MF_MSG, prd->lLine, s.c_str());
}

__attribute__((format(printf, 2, 3))) void Warn(const readerRecType* prd, const char* pszFormat, ...) {
    va_list va;
    va_start(va, pszFormat);
    std::string s = StrPrintf(pszFormat, va);
    va_end(va);
    zb_LnWarning(ZB_MOD_APP, MF_MSG, prd->lLine, s.c_str());
}

const char* CatName(const readerRecType* prd) {
    const modelRecType* pm = prd->pm;
    if (prd->iCat < 0 || prd->iCat >= pm->cTagElem || !pm->rgpszTagElemName) return "";
    const char* psz = pm->rgpszTagElemName[prd->iCat];
    return psz ? psz : "";
}

const char* ClassName(const readerRecType* prd) {
    return prd->pac && prd->pac->pszAmbClass ? prd->pac->pszAmbClass : "";
}

int IsTag(const readerRecType* prd, const char* pszTag) {
    return strcmp(prd->szTag, pszTag) == 0;
}

// A decimal integer as CheckNumber accepts it that also fits 32 bits: 1 and the value, else 0.
int ParseNumber(const char* psz, long* pl) {
    if (CheckNumber(psz) != 0) return 0;
    errno = 0;
    long l = strtol(psz, nullptr, 10);
    if (errno == ERANGE || l > INT_MAX || l < INT_MIN) return 0;
    *pl = l;
    return 1;
}

// What a count of the current line belongs to: the value of a value line, else the current class.
std::string ItemName(const readerRecType* prd) {
    if (prd->iState == RS_VALUE) return prd->fValue ? std::string(1, static_cast<char>(prd->chValue)) : "";
    return ClassName(prd);
}

// A count of a line: a number, not negative, given once.
long ReadCount(readerRecType* prd) {
    long l;
    std::string sItem = ItemName(prd);
    if (prd->fCount)
        Fatal(prd, "%s%s/%s: Duplicated cnt (prev %ld): %s%s", kszPrefix, CatName(prd), sItem.c_str(),
              prd->clCountPrev, prd->szTag, prd->szText);
    if (!ParseNumber(prd->szText, &l))
        Fatal(prd, "%s%s/%s: Not a number: %s%s", kszPrefix, CatName(prd), sItem.c_str(), prd->szTag,
              prd->szText);
    if (l < 0)
        Fatal(prd, "%s%s/%s, count negative: %s%ld", kszPrefix, CatName(prd), sItem.c_str(), prd->szTag, l);
    prd->fCount = 1;
    prd->clCountPrev = l;
    return l;
}

// The text of a record that opens a line, when present, names the current category.
void CheckCatName(const readerRecType* prd) {
    if (prd->szText[0] && strcmp(prd->szText, CatName(prd)) != 0)
        Fatal(prd, "%sSubtag %s%s does not match %s(%d)", kszPrefix, prd->szTag, prd->szText, CatName(prd),
              prd->iCat);
}

// "<a>" inside a joint, feature count, feature or term line repeats the current class.
void CheckClassName(const readerRecType* prd, const char* pszLine) {
    if (strcmp(prd->szText, ClassName(prd)) != 0)
        Fatal(prd, "%s%s/%s, amb class mismatch in %s: %s%s", kszPrefix, CatName(prd), ClassName(prd),
              pszLine, prd->szTag, prd->szText);
}

// Position of a value given by "<t>" in the current class (after the prefix of a global class).
int ValuePosition(readerRecType* prd, const char* pszLine) {
    if (prd->fValue)
        Fatal(prd, "%s%s/%s, subtag duplicated within %s: %s%s", kszPrefix, CatName(prd), ClassName(prd),
              pszLine, prd->szTag, prd->szText);
    if (strlen(prd->szText) > 1)
        Fatal(prd, "%s%s/%s, subtag too long (> 1): %s%s", kszPrefix, CatName(prd), ClassName(prd),
              prd->szTag, prd->szText);
    const char* pszClass = ClassName(prd);
    const char* pchStart = prd->pac && prd->pac->fGlobalAC ? pszClass + 2 : pszClass;
    const char* pch = prd->szText[0] ? strchr(pchStart, prd->szText[0]) : nullptr;
    if (!pch)
        Fatal(prd, "%s%s/%s, subtag value (%s) not found in %s", kszPrefix, CatName(prd), pszClass,
              prd->szText, pszLine);
    return static_cast<int>(pch - pszClass);
}

void CheckNotCounted(readerRecType* prd, int i, long clPrev) {
    if (prd->rgfCounted[i])
        Fatal(prd, "%s%s/%s: Duplicated subtag (prev cnt %ld): %s%s", kszPrefix, CatName(prd),
              ClassName(prd), clPrev, prd->szTag, prd->szText);
}

// Interns a string of the model; the string store refuses only when it is broken.
int Intern(readerRecType* prd, const char* psz, const char** ppsz, int iCode) {
    if (!prd->pm->phStrArea) Fatal(prd, "%s%s", kszPrefix, "Definition(s) missing: <Dz>");
    int iRC = zb_HashMemberPtr(prd->pm->phStrArea, psz, ppsz);
    return iRC > 0 ? iCode : 0;
}

// ---- Header records --------------------------------------------------------------------------------

// "<Dt>", "<Dp>", "<Di>": the first value wins.
void ReadHeaderName(readerRecType* prd, char* psz, const char* pszDupl) {
    if (psz[0]) {
        Warn(prd, "%s%s%s%s", kszPrefix, pszDupl, prd->szTag, prd->szText);
        return;
    }
    zb_StrCopy(psz, FT_NAME_SIZE, prd->szText);
}

// "<Ds>", "<Dk>", "<Dh>", "<Dl>": warnings only.
void ReadHeaderCount(readerRecType* prd, long* pl, const char* pszDupl, const char* pszNotPositive,
                     int fValue) {
    long l;
    if (*pl != 0) {
        Warn(prd, "%s%s%s%s", kszPrefix, pszDupl, prd->szTag, prd->szText);
        return;
    }
    if (!ParseNumber(prd->szText, &l)) {
        Warn(prd, "%sNot a number: %s%s", kszPrefix, prd->szTag, prd->szText);
        return;
    }
    if (l <= 0) {
        if (fValue)
            Warn(prd, "%s%s%ld", kszPrefix, pszNotPositive, l);
        else
            Warn(prd, "%s%s%s", kszPrefix, pszNotPositive, prd->szTag);
    }
    *pl = l;
}

long ReadHeaderNumber(readerRecType* prd) {
    long l;
    if (!ParseNumber(prd->szText, &l))
        Fatal(prd, "%sNot a number: %s%s", kszPrefix, prd->szTag, prd->szText);
    return l;
}

// A lexicon record: "<Dw>" FORM, then "<t>" TAG (the form's most frequent training tag).
int ReadLexicon(readerRecType* prd) {
    modelRecType* pm = prd->pm;
    if (!prd->pszLexForm) {
        if (!prd->szText[0]) Fatal(prd, "%sLexicon form empty: %s", kszPrefix, prd->szTag);
        return Intern(prd, prd->szText, &prd->pszLexForm, 58);
    }
    if (!IsTag(prd, "<t>") || !prd->szText[0])
        Fatal(prd, "%sLexicon tag missing for %s: %s%s", kszPrefix, prd->pszLexForm, prd->szTag,
              prd->szText);
    const char* pszTag;
    if (Intern(prd, prd->szText, &pszTag, 58)) return 58;
    if (!pm->pmapLexTag) {
        pm->pmapLexTag = new std::unordered_map<const char*, const char*>();
        if (prd->clLexiconBound > 0 && prd->clLexiconBound < (1L << 26))
            pm->pmapLexTag->reserve(static_cast<size_t>(prd->clLexiconBound));
    }
    if (!pm->pmapLexTag->emplace(prd->pszLexForm, pszTag).second)
        Warn(prd, "%sLexicon form: dupl ign'd: %s", kszPrefix, prd->pszLexForm);
    prd->pszLexForm = nullptr;
    return 0;
}

// A guess record: "<Dg>" ending key, then "<t>" TAG (the usual tag of the forms with that ending).
int ReadGuess(readerRecType* prd) {
    modelRecType* pm = prd->pm;
    if (prd->sGuessKey.empty()) {
        if (!prd->szText[0]) Fatal(prd, "%sGuess key empty: %s", kszPrefix, prd->szTag);
        prd->sGuessKey = prd->szText;
        return 0;
    }
    if (!IsTag(prd, "<t>") || !prd->szText[0])
        Fatal(prd, "%sGuess tag missing for %s: %s%s", kszPrefix, prd->sGuessKey.c_str(), prd->szTag,
              prd->szText);
    const char* pszTag;
    if (Intern(prd, prd->szText, &pszTag, 58)) return 58;
    if (!pm->pmapGuess) pm->pmapGuess = new std::unordered_map<std::string, const char*>();
    if (!pm->pmapGuess->emplace(prd->sGuessKey, pszTag).second)
        Warn(prd, "%sGuess key: dupl ign'd: %s", kszPrefix, prd->sGuessKey.c_str());
    prd->sGuessKey.clear();
    return 0;
}

int ReadHeader(readerRecType* prd) {
    modelRecType* pm = prd->pm;
    long l;
    if (prd->pszLexForm || IsTag(prd, "<Dw>")) return ReadLexicon(prd);
    if (!prd->sGuessKey.empty() || IsTag(prd, "<Dg>")) return ReadGuess(prd);
    if (IsTag(prd, "<Dn>")) return 0;
    if (IsTag(prd, "<Dt>")) {
        ReadHeaderName(prd, pm->szTrainingData, "Training data: dupl ign'd: ");
    } else if (IsTag(prd, "<Dp>")) {
        ReadHeaderName(prd, pm->szFeaturePool, "Feature pool name: dupl ign'd: ");
    } else if (IsTag(prd, "<Di>")) {
        ReadHeaderName(prd, pm->szACIgnore, "AC ignore string: dupl ign'd: ");
    } else if (IsTag(prd, "<Ds>")) {
        ReadHeaderCount(prd, &pm->clTrainingSize,
                        "Training size: dupl ign'd: ", "Training size not positive: ", 1);
    } else if (IsTag(prd, "<Dk>")) {
        ReadHeaderCount(prd, &pm->cPoolThr, "Pool threshold: dupl ign'd: ", "Pool threshold not positive ",
                        0);
    } else if (IsTag(prd, "<Dh>")) {
        ReadHeaderCount(prd, &pm->cClosestThr,
                        "Closest threshold: dupl ign'd: ", "Closest threshold not positive ", 0);
    } else if (IsTag(prd, "<Dl>")) {
        ReadHeaderCount(prd, &pm->cThrMin, "Add threshold: dupl ign'd: ", "add err threshold not positive ",
                        0);
    } else if (IsTag(prd, "<Dc>")) {
        l = ReadHeaderNumber(prd);
        if (l <= 0) Fatal(prd, "%sNo Subtags (categories) in %s", kszPrefix, prd->szTag);
        if (l != pm->cTagElem)
            Fatal(prd, "%sSubtag cnt (%d) mismatch: %d", kszPrefix, pm->cTagElem, static_cast<int>(l));
    } else if (IsTag(prd, "<Dz>")) {
        if (pm->phStrArea) {
            Warn(prd, "%sString area: dupl ign'd: %s%s", kszPrefix, prd->szTag, prd->szText);
            return 0;
        }
        l = ReadHeaderNumber(prd);
        if (l <= 2) Fatal(prd, "%sString Area 2 or less in %s", kszPrefix, prd->szTag);
        // The store grows as strings come; the declared size only decides how many it starts with.
        long clStart = l + 4;
        long clBound = prd->cbFile + 4 > MF_STR_AREA_FLOOR ? prd->cbFile + 4 : long{MF_STR_AREA_FLOOR};
        if (clStart > clBound) clStart = clBound;
        pm->phStrArea = zb_HashNew(clStart, 2 * clStart, 4000);
        if (!pm->phStrArea) Fatal(prd, "%sInsuff. memory: szStrArea: %ld", kszPrefix, l);
        pm->clStrAreaSize = l;
        if (zb_HashMemberPtr(pm->phStrArea, "", &pm->pszEmpty) > 0) return MF_ERR_STR_EMPTY;
    } else if (IsTag(prd, "<Df>")) {
        if (pm->rgfdFeatureArea) {
            Warn(prd, "%sFeature area: dupl ign'd: %s%s", kszPrefix, prd->szTag, prd->szText);
            return 0;
        }
        l = ReadHeaderNumber(prd);
        if (l < 0) Fatal(prd, "%sFeature Area 0 or neg. in %s", kszPrefix, prd->szTag);
        if (l == 0) Warn(prd, "%sFeature Area 0 or neg. in %s", kszPrefix, prd->szTag);
        // No more records are allocated than the file holds; the declared size is the capacity.
        long clAlloc = (l < prd->clFeatureBound ? l : prd->clFeatureBound) + 1;
        if (AllocFeatureArea(pm, clAlloc) != 0)
            Fatal(prd, "%sInsuff. memory: rgfdFeatureArea: %d x %ld", kszPrefix,
                  static_cast<int>(sizeof(fdRecType)), l + 1);
        prd->clFeatureAlloc = clAlloc;
        pm->clFeatureAreaSize = l + 1;
    } else if (IsTag(prd, "<Da>")) {
        if (pm->rgacAmbClassArea) {
            Warn(prd, "%sAmbClass area: dupl ign'd: %s%s", kszPrefix, prd->szTag, prd->szText);
            return 0;
        }
        l = ReadHeaderNumber(prd);
        if (l <= 0) Fatal(prd, "%sAmbClass Area 0 or neg. in %s", kszPrefix, prd->szTag);
        long clAlloc = (l < prd->clClassBound ? l : prd->clClassBound) + 1;
        if (AllocAmbClassArea(pm, clAlloc) != 0)
            Fatal(prd, "%sInsuff. memory: rgacAmbClassArea: %d x %ld", kszPrefix,
                  static_cast<int>(sizeof(acRecType)), l + 1);
        prd->clClassAlloc = clAlloc;
        pm->clAmbClassAreaSize = l + 1;
    } else {
        Fatal(prd, "%srState %d, invalid SGML tag %s%s", kszPrefix, prd->iState, prd->szTag, prd->szText);
    }
    return 0;
}

// ---- Categories, values and classes --------------------------------------------------------------

// On the first "<st>": the category records and names from the parameter file.
int SetUpCategories(readerRecType* prd) {
    modelRecType* pm = prd->pm;
    // The names go into the string store, so the areas are checked first.
    std::string sMissing;
    if (!pm->phStrArea) sMissing += " <Dz>";
    if (!pm->rgfdFeatureArea) sMissing += " <Df>";
    if (!pm->rgacAmbClassArea) sMissing += " <Da>";
    if (!sMissing.empty()) Fatal(prd, "%s%s%s", kszPrefix, "Definition(s) missing:", sMissing.c_str());
    if (!pm->rgteTagElem || !pm->rgpszTagElemName) {
        if (AllocTagElems(pm) != 0)
            Fatal(prd, "%sInsuff. memory: rgteTagElem: %d x %ld", kszPrefix,
                  static_cast<int>(sizeof(teRecType)), static_cast<long>(pm->cTagElem));
        for (int i = 0; i < pm->cTagElem; i++) {
            char szName[32], szDef[FTAG_SZ];
            snprintf(szName, sizeof(szName), "SubTag%d", i + 1);
            if (zb_ArgGetValue(pm->prun->szArgs, szName, szDef, FTAG_ARGBUF) == MF_ARG_UNDEFINED)
                Fatal(prd, "%s: GetValue %s failed\n", kszPrefix, szName);
            pm->rgteTagElem[i].fActive = szDef[0] == '+';
            const char* pszName = szDef[0] ? szDef + 1 : szDef;
            if (Intern(prd, pszName, &pm->rgpszTagElemName[i], MF_ERR_STR_CATNAME))
                return MF_ERR_STR_CATNAME;
            for (int j = 0; j < i; j++)
                if (pm->rgpszTagElemName[j] == pm->rgpszTagElemName[i])
                    Fatal(prd, "%sCategory name duplicated (#%d): %s", kszPrefix, j, pszName);
        }
    }
    return 0;
}

int FindCategory(const modelRecType* pm, const char* pszName) {
    for (int i = 0; i < pm->cTagElem; i++)
        if (pm->rgpszTagElemName[i] && strcmp(pm->rgpszTagElemName[i], pszName) == 0) return i;
    return -1;
}

// Sums the joint counts of the current class into its count.
void CloseClass(readerRecType* prd) {
    if (!prd->fClassOpen) return;
    prd->fClassOpen = 0;
    acRecType* pac = prd->pac;
    long clSum = 0;
    for (int j = 0; j <= FT_AC_MAX; j++) {
        if (pac->rgclCntJoint[j] < 0)
            Fatal(prd, "%s%s/%s, AC joint cnt < 0 ?!? ([%d] == %ld)", kszPrefix, CatName(prd),
                  ClassName(prd), j, pac->rgclCntJoint[j]);
        clSum += pac->rgclCntJoint[j];
    }
    if (clSum == 0 && pac->clCnt != 0)
        Fatal(prd, "%s%s/%s, AC joint cnt sum 0 (dcl %ld)", kszPrefix, CatName(prd), ClassName(prd),
              pac->clCnt);
    if (pac->clCnt != 0 && pac->clCnt != clSum)
        Warn(prd, "%s%s/%s, nonzero count (%ld) replaced by sum (%ld)", kszPrefix, CatName(prd),
             ClassName(prd), pac->clCnt, clSum);
    pac->clCnt = clSum;
}

int ReadCategory(readerRecType* prd) {
    modelRecType* pm = prd->pm;
    if (IsTag(prd, "<st>")) {
        int iRC = SetUpCategories(prd);
        if (iRC) return iRC;
        prd->iCat++;
        prd->cSections++;
        prd->pac = nullptr;
        prd->pfd = nullptr;
        memset(prd->rgfCounted, 0, sizeof(prd->rgfCounted));
        if (prd->szText[0]) {
            long l;
            if (!ParseNumber(prd->szText, &l))
                Fatal(prd, "%sNot a number: %s%s", kszPrefix, prd->szTag, prd->szText);
            if (l != prd->iCat)
                Warn(prd, "%sSubtag def out of order (%d): %s%s", kszPrefix, prd->iCat, prd->szTag,
                     prd->szText);
        }
        if (prd->iCat >= pm->cTagElem)
            Fatal(prd, "%sToo many (%d) subtags (max %s%d)", kszPrefix, prd->iCat + 1, "<Dc>",
                  pm->cTagElem);
    } else if (IsTag(prd, "<d>")) {
        if (FindCategory(pm, prd->szText) < 0)
            Fatal(prd, "%sCategory name not found (#%d): %s%s", kszPrefix, prd->iCat, prd->szTag,
                  prd->szText);
    } else if (IsTag(prd, "<sc>")) {
        prd->iState = RS_VALUE;
        return -1;
    } else if (IsTag(prd, "<AC>")) {
        // A model trained on no data writes a category without value counts: its global class
        // follows the category line directly.
        prd->iState = RS_CLASS;
        return -1;
    } else if (IsTag(prd, "</tagmodel>")) {
        prd->iState = RS_END;  // a category without classes may end the model, as the end of file does
    } else {
        Fatal(prd, "%srState %d, invalid SGML tag %s%s", kszPrefix, prd->iState, prd->szTag, prd->szText);
    }
    return 0;
}

int ReadValue(readerRecType* prd) {
    teRecType* pte = &prd->pm->rgteTagElem[prd->iCat];
    if (IsTag(prd, "<sc>")) {
        CheckCatName(prd);
        prd->fValue = prd->fCount = 0;
    } else if (IsTag(prd, "<t>")) {
        if (prd->fValue) {
            char szValue[2] = {static_cast<char>(prd->chValue), '\0'};
            Fatal(prd, "%s%s/%s, subtag duplicated within %s: %s%s", kszPrefix, CatName(prd), szValue,
                  "<sc>", prd->szTag, prd->szText);
        }
        if (strlen(prd->szText) > 1)
            Fatal(prd, "%sCat %s, subtag too long (> 1): %s%s", kszPrefix, CatName(prd), prd->szTag,
                  prd->szText);
        if (!prd->szText[0]) return 0;  // no value: a count that follows has none to go to
        int ch = static_cast<unsigned char>(prd->szText[0]);
        if (prd->rgfCounted[ch])
            Fatal(prd, "%s%s/%s: Duplicated subtag (prev cnt %ld): %s%s", kszPrefix, CatName(prd),
                  prd->szText, pte->rgclCntValue[ch], prd->szTag, prd->szText);
        prd->fValue = 1;
        prd->chValue = ch;
    } else if (IsTag(prd, "<c>")) {
        if (!prd->fValue)
            Fatal(prd, "%sCat %s, subtag missing at %s%s", kszPrefix, CatName(prd), prd->szTag,
                  prd->szText);
        pte->rgclCntValue[prd->chValue] = ReadCount(prd);
        prd->rgfCounted[prd->chValue] = 1;
    } else if (IsTag(prd, "<AC>")) {
        prd->iState = RS_CLASS;
        return -1;
    } else if (IsTag(prd, "<st>")) {
        prd->iState = RS_CATEGORY;
        return -1;
    } else if (IsTag(prd, "</tagmodel>")) {
        prd->iState = RS_END;
    } else {
        Fatal(prd, "%srState %d, invalid SGML tag %s%s", kszPrefix, prd->iState, prd->szTag, prd->szText);
    }
    return 0;
}

// Leaves a class or feature for the record that follows it: "<AC>", "<st>", "<FE>" or "</tagmodel>".
int PassOn(readerRecType* prd) {
    prd->pfd = nullptr;
    if (IsTag(prd, "<AC>"))
        prd->iState = RS_CLASS;
    else if (IsTag(prd, "<st>"))
        prd->iState = RS_CATEGORY;
    else if (IsTag(prd, "<FE>"))
        prd->iState = RS_FEATURE;
    else {
        prd->iState = RS_END;  // "</tagmodel>" is taken here
        return 0;
    }
    return -1;
}

int IsClassEnd(const readerRecType* prd) {
    return IsTag(prd, "<AC>") || IsTag(prd, "<st>") || IsTag(prd, "<FE>") || IsTag(prd, "</tagmodel>");
}

int ReadClass(readerRecType* prd) {
    modelRecType* pm = prd->pm;
    teRecType* pte = &pm->rgteTagElem[prd->iCat];
    if (IsTag(prd, "<AC>")) {
        CloseClass(prd);
        CheckCatName(prd);
        prd->pac = nullptr;
        prd->fCount = 0;
        prd->iStep = 1;  // inside a class line
    } else if (IsTag(prd, "<a>") && prd->iStep == 1) {
        if (prd->pac)
            Fatal(prd, "%s%s/%s, amb class duplicated within %s: %s%s", kszPrefix, CatName(prd),
                  ClassName(prd), "<AC>", prd->szTag, prd->szText);
        if (strlen(prd->szText) > FT_AC_MAX)
            Fatal(prd, "%sCat %s, amb class name too long (> %d): %s%s", kszPrefix, CatName(prd), FT_AC_MAX,
                  prd->szTag, prd->szText);
        if (FindAmbClassRec(prd->szText, pte, pm))
            Fatal(prd, "%s%s/%s, amb class duplicated: %s%s", kszPrefix, CatName(prd), prd->szText,
                  prd->szTag, prd->szText);
        if (pm->cAmbClass >= pm->clAmbClassAreaSize - 1)
            Fatal(prd, "%sAmb class area (%ld) small for %s; increase %s", kszPrefix,
                  pm->clAmbClassAreaSize, prd->szText, "<Da>");
        if (pm->cAmbClass >= prd->clClassAlloc - 1)  // the file holds no more class records
            Fatal(prd, "%sInternal: class area (%ld) full", kszPrefix, prd->clClassAlloc);
        acRecType* pac = &pm->rgacAmbClassArea[pm->cAmbClass];
        InitAmbClassRec(pac);
        if (Intern(prd, prd->szText, &pac->pszAmbClass, MF_ERR_STR_CLASS)) return MF_ERR_STR_CLASS;
        pac->fGlobalAC = IsGlobalACName(pm, pac->pszAmbClass);
        if (pte->cAmbClass == 0) pte->iAmbClassFirst = static_cast<int>(pm->cAmbClass);
        pte->cAmbClass++;
        pm->cAmbClass++;
        prd->pac = pac;
        prd->fClassOpen = 1;
        memset(prd->rgfCounted, 0, sizeof(prd->rgfCounted));
    } else if (IsTag(prd, "<c>") && prd->iStep == 1) {
        if (!prd->pac)
            Fatal(prd, "%sCat %s, amb class missing at %s%s", kszPrefix, CatName(prd), prd->szTag,
                  prd->szText);
        prd->pac->clCnt = ReadCount(prd);
    } else if (IsTag(prd, "<Aj>") && prd->pac) {
        prd->iState = RS_JOINT;
        return -1;
    } else if (IsClassEnd(prd) && prd->pac) {
        // A feature may follow the class line directly only when the class counts no token.
        if (IsTag(prd, "<FE>") && prd->pac->clCnt != 0)
            Fatal(prd, "%srState %d, invalid SGML tag %s%s", kszPrefix, prd->iState, prd->szTag,
                  prd->szText);
        // Any other class without joint counts is closed like any other: its declared count must be 0.
        CloseClass(prd);
        return PassOn(prd);
    } else {
        Fatal(prd, "%srState %d, invalid SGML tag %s%s", kszPrefix, prd->iState, prd->szTag, prd->szText);
    }
    return 0;
}

int ReadJoint(readerRecType* prd) {
    acRecType* pac = prd->pac;
    if (IsTag(prd, "<Aj>")) {
        CheckCatName(prd);
        prd->fValue = prd->fCount = 0;
    } else if (IsTag(prd, "<a>")) {
        CheckClassName(prd, "<Aj>");
    } else if (IsTag(prd, "<t>")) {
        int j = ValuePosition(prd, "<Aj>");
        CheckNotCounted(prd, j, pac->rgclCntJoint[j]);
        prd->fValue = 1;
        prd->chValue = j;
    } else if (IsTag(prd, "<c>")) {
        if (!prd->fValue)
            Fatal(prd, "%s%s/%s, subtag missing at %s%s", kszPrefix, CatName(prd), ClassName(prd),
                  prd->szTag, prd->szText);
        pac->rgclCntJoint[prd->chValue] = ReadCount(prd);
        prd->rgfCounted[prd->chValue] = 1;
    } else if (IsClassEnd(prd)) {
        CloseClass(prd);
        return PassOn(prd);
    } else {
        Fatal(prd, "%srState %d, invalid SGML tag %s%s", kszPrefix, prd->iState, prd->szTag, prd->szText);
    }
    return 0;
}

// ---- Features and their terms ---------------------------------------------------------------------

void NewFeature(readerRecType* prd) {
    modelRecType* pm = prd->pm;
    acRecType* pac = prd->pac;
    if (pm->cFeature >= pm->clFeatureAreaSize)
        Fatal(prd, "%s%s/%s Too many features (> %ld); increase %s", kszPrefix, CatName(prd),
              ClassName(prd), pm->clFeatureAreaSize, "<Df>");
    if (pm->cFeature >= prd->clFeatureAlloc)  // the file holds no more feature records
        Fatal(prd, "%sInternal: feature area (%ld) full", kszPrefix, prd->clFeatureAlloc);
    long il = pm->cFeature;
    fdRecType* pfd = &pm->rgfdFeatureArea[il];
    InitFeatureRec(pfd);
    pfd->ilFeature = il;
    pfd->iTagElem = prd->iCat;
    pfd->pacOfFeature = pac;
    // The class string is interned already: this finds the same pointer.
    zb_HashMemberPtr(pm->phStrArea, pac->pszAmbClass, &pfd->pszACFeature);
    if (pfd->pszACFeature != pac->pszAmbClass)
        fprintf(stderr, "WARNING: ReadModel %s != %s\n", pfd->pszACFeature ? pfd->pszACFeature : "(null)",
                pac->pszAmbClass);
    pfd->pszY = pm->pszEmpty;
    pfd->dLambda = 1.0;
    pfd->cValue = static_cast<int>(strlen(pac->pszAmbClass));
    long cb = static_cast<long>(sizeof(long)) * (pfd->cValue > 0 ? pfd->cValue : 1);
    pfd->rgclCntTagElemGivenFeature[1] = static_cast<long*>(zb_LongAlloc(cb));
    memset(pfd->rgclCntTagElemGivenFeature[1], 0, cb);
    pfd->ilFeatureNext = pac->ilFeatureFirst;
    pac->ilFeatureFirst = il;
    pm->cFeature++;
    prd->pfd = pfd;
    prd->iStep = FE_START;
    prd->fDeclTerms = 0;
    prd->cDeclTerms = 0;
    prd->cFcLines = 0;
}

int ReadFeature(readerRecType* prd) {
    fdRecType* pfd = prd->pfd;
    long l;
    if (IsTag(prd, "<FE>") && prd->pac && !pfd) {
        CheckCatName(prd);
        NewFeature(prd);
        return 0;
    }
    if (IsTag(prd, "<x>") && prd->fDeclTerms)
        Fatal(prd, "%s%s/%s context term count (%d) duplicated: %s%s", kszPrefix, CatName(prd),
              ClassName(prd), prd->cDeclTerms, prd->szTag, prd->szText);
    int iPart = IsTag(prd, "<a>")   ? FE_A
                : IsTag(prd, "<x>") ? FE_X
                : IsTag(prd, "<c>") ? FE_C
                : IsTag(prd, "<w>") ? FE_W
                : IsTag(prd, "<y>") ? FE_W + 1
                                    : -1;
    if (!pfd || iPart <= prd->iStep) {
        if (pfd && IsTag(prd, "<fc>")) {
            // No "<y>": the feature predicts all values of its class and its counts follow.
            prd->iState = RS_FCOUNT;
            return -1;
        }
        Fatal(prd, "%srState %d, invalid SGML tag in %s: %s%s", kszPrefix, prd->iState, "<FE>", prd->szTag,
              prd->szText);
    }
    prd->iStep = iPart;
    switch (iPart) {
        case FE_A:
            CheckClassName(prd, "<FE>");
            break;
        case FE_X:
            if (!ParseNumber(prd->szText, &l))
                Fatal(prd, "%s%s/%s: Not a number: %s%s", kszPrefix, CatName(prd), ClassName(prd),
                      prd->szTag, prd->szText);
            if (l < 0)
                Fatal(prd, "%s%s/%s, ctx term count negative: %s%ld", kszPrefix, CatName(prd),
                      ClassName(prd), prd->szTag, l);
            if (l > FT_CTX_MAX)
                Fatal(prd, "%s%s/%s context term count (%d) over max (%d)", kszPrefix, CatName(prd),
                      ClassName(prd), static_cast<int>(l), FT_CTX_MAX);
            prd->fDeclTerms = 1;
            prd->cDeclTerms = static_cast<int>(l);
            break;
        case FE_C:
            prd->fCount = 0;
            pfd->rgclCnt[1] = ReadCount(prd);
            break;
        case FE_W: {
            char* pchEnd = nullptr;
            errno = 0;
            double d = strtod(prd->szText, &pchEnd);
            // A weight that is not finite would turn every probability of its class into nonsense.
            if (!prd->szText[0] || *pchEnd || errno == ERANGE || !std::isfinite(d))
                Fatal(prd, "%s%s/%s: Not a double floating number: %s%s", kszPrefix, CatName(prd),
                      ClassName(prd), prd->szTag, prd->szText);
            pfd->dLambda = d;
            break;
        }
        default:  // "<y>"
            if (!prd->szText[0] || strcmp(prd->szText, "*") == 0) {
                prd->iState = RS_FCOUNT;
                prd->iStep = -1;  // the first "<fc>" line is still to come
            } else {
                if (Intern(prd, prd->szText, &pfd->pszY, MF_ERR_STR_Y)) return MF_ERR_STR_Y;
                prd->iState = RS_AFTERTERM;
            }
            break;
    }
    return 0;
}

int ReadFeatureCount(readerRecType* prd) {
    fdRecType* pfd = prd->pfd;
    long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    if (IsTag(prd, "<fc>")) {
        CheckCatName(prd);
        if (prd->cFcLines == 0) memset(prd->rgfCounted, 0, sizeof(prd->rgfCounted));
        prd->cFcLines++;
        prd->fValue = prd->fCount = 0;
    } else if (prd->cFcLines > 0 && IsTag(prd, "<a>")) {
        CheckClassName(prd, "<fc>");
    } else if (prd->cFcLines > 0 && IsTag(prd, "<t>")) {
        int j = ValuePosition(prd, "<fc>");
        CheckNotCounted(prd, j, rgcl[j]);
        prd->fValue = 1;
        prd->chValue = j;
    } else if (prd->cFcLines > 0 && IsTag(prd, "<c>")) {
        if (!prd->fValue)
            Fatal(prd, "%s%s/%s, subtag missing at %s%s", kszPrefix, CatName(prd), ClassName(prd),
                  prd->szTag, prd->szText);
        rgcl[prd->chValue] = ReadCount(prd);
        prd->rgfCounted[prd->chValue] = 1;
    } else if (prd->cFcLines > 0 && IsTag(prd, "<Fx>")) {
        long clSum = 0;
        for (int j = 0; j < pfd->cValue; j++) clSum += rgcl[j];
        if (clSum <= 0)
            Fatal(prd, "%s%s/%s, tag/feature/AC joint cnt sum 0 (dcl %ld)", kszPrefix, CatName(prd),
                  ClassName(prd), pfd->rgclCnt[1]);
        if (pfd->rgclCnt[1] != 0 && pfd->rgclCnt[1] != clSum)
            Warn(prd, "%s%s/%s, feature batch count (%ld) replaced by sum (%ld)", kszPrefix, CatName(prd),
                 ClassName(prd), pfd->rgclCnt[1], clSum);
        pfd->rgclCnt[1] = clSum;
        prd->iState = RS_TERM;
        return -1;
    } else {
        Fatal(prd, "%srState %d, invalid SGML tag in %s: %s%s", kszPrefix, prd->iState, "<fc>", prd->szTag,
              prd->szText);
    }
    return 0;
}

ctxTermRecType* CurTerm(readerRecType* prd) {
    return &prd->pfd->rgctx[prd->pfd->cCtxTerm - 1];
}

int ReadTerm(readerRecType* prd) {
    fdRecType* pfd = prd->pfd;
    modelRecType* pm = prd->pm;
    long l;
    if (IsTag(prd, "<Fx>")) {
        CheckCatName(prd);
        prd->iStep = FX_START;
        return 0;
    }
    int iPart = IsTag(prd, "<a>") ? FX_A : IsTag(prd, "<i>") ? FX_I : IsTag(prd, "<p>") ? FX_I + 1 : -1;
    if (iPart <= prd->iStep)
        Fatal(prd, "%srState %d, invalid SGML tag in %s: %s%s", kszPrefix, prd->iState, "<Fx>", prd->szTag,
              prd->szText);
    prd->iStep = iPart;
    if (iPart == FX_A) {
        CheckClassName(prd, "<Fx>");
        return 0;
    }
    if (iPart == FX_I) {
        if (!ParseNumber(prd->szText, &l))
            Fatal(prd, "%s%s/%s: Not a number: %s%s", kszPrefix, CatName(prd), ClassName(prd), prd->szTag,
                  prd->szText);
        if (l < 0)
            Fatal(prd, "%s%s/%s, index negative: %s%ld", kszPrefix, CatName(prd), ClassName(prd),
                  prd->szTag, l);
        if (l != pfd->cCtxTerm)
            Warn(prd, "%s%s/%s: index (%d) mismatch: %s%ld (ignored)", kszPrefix, CatName(prd),
                 ClassName(prd), pfd->cCtxTerm, prd->szTag, l);
        return 0;
    }
    // "<p>": the term itself.
    if (pfd->cCtxTerm >= FT_CTX_MAX)
        Fatal(prd, "%s%s/%s: in %s, too many terms (> %d)", kszPrefix, CatName(prd), ClassName(prd), "<Fx>",
              FT_CTX_MAX);
    pfd->cCtxTerm++;
    ctxTermRecType* pctx = CurTerm(prd);
    pctx->iPos = 0;
    pctx->iCondItem = -1;
    pctx->iItem = -1;
    pctx->pszCondValue = pm->pszEmpty;
    pctx->pszItemValue = pm->pszEmpty;
    if (strcmp(prd->szText, "-") == 0 || strcmp(prd->szText, "+") == 0) {
        pctx->iPos = prd->szText[0] == '-' ? FT_POS_SEARCH_LEFT : FT_POS_SEARCH_RIGHT;
        prd->iState = RS_COND;
        prd->iStep = ST_D;
    } else if (strcmp(prd->szText, "@") == 0) {
        pctx->iPos = FT_POS_OFF;
        prd->iState = RS_AFTERTERM;
    } else {
        if (!ParseNumber(prd->szText, &l))
            Fatal(prd, "%s%s/%s: Not a number in %s: %s%s", kszPrefix, CatName(prd), ClassName(prd), "<p>",
                  prd->szTag, prd->szText);
        if (l < -FT_POS_MAX || l > FT_POS_MAX)
            Fatal(prd, "%s%s/%s, position off bounds (-124..124): %s%ld", kszPrefix, CatName(prd),
                  ClassName(prd), prd->szTag, l);
        pctx->iPos = static_cast<int>(l);
        prd->iState = RS_ITEM;
        prd->iStep = ST_V;
    }
    return 0;
}

// A "<d>" NAME of a search condition or a tested item.
void ReadItemName(readerRecType* prd, const char* pszWhere) {
    if (!IsTag(prd, "<d>"))
        Fatal(prd, "%srState %d, invalid SGML tag in %s: %s%s", kszPrefix, prd->iState, pszWhere,
              prd->szTag, prd->szText);
    // A category may be called FORM, SHAPE, SUFFIX, LEXTAG, SENT or CAPS: the word items alone take the
    // marker "<g>", so the marker that follows tells the two apart.
    prd->iFormCat = -1;
    if ((prd->pWordItem = WordItemNamed(prd->szText))) {
        prd->iName = NM_WORD;
        prd->iFormCat = FindCategory(prd->pm, prd->szText);
    } else if (strcmp(prd->szText, "LEMMA") == 0)
        prd->iName = NM_LEMMA;
    else if (strcmp(prd->szText, "TAG") == 0)
        prd->iName = NM_TAG;
    else if ((prd->iName = FindCategory(prd->pm, prd->szText)) < 0)
        Fatal(prd, "%sCategory name not found (#%d): %s%s", kszPrefix, prd->iCat, prd->szTag, prd->szText);
    prd->iStep = ST_MARKER;
}

// The item code named by the "<d>" NAME and the marker tag; -1 when the marker does not go with the
// name. A search condition takes no "<e>".
int ItemCode(const readerRecType* prd, int fCond) {
    int fT = IsTag(prd, "<t>"), fA = IsTag(prd, "<a>"), fE = !fCond && IsTag(prd, "<e>");
    int iName = prd->iName;
    if (iName == NM_WORD && !IsTag(prd, "<g>") && prd->iFormCat >= 0) iName = prd->iFormCat;
    switch (iName) {
        case NM_WORD:
            return IsTag(prd, "<g>") ? prd->pWordItem->iItem : -1;
        case NM_LEMMA:
            return fA ? FT_ITEM_NEVER : (fT || fE) ? FT_ITEM_LEMMA : -1;
        case NM_TAG:
            return fA ? FT_ITEM_ANY : (fT || fE) ? FT_ITEM_TAG : -1;
        default:
            return fT   ? FT_ITEM_VALUE + iName
                   : fA ? FT_ITEM_AC + iName
                   : fE ? FT_ITEM_ACMEMBER + iName
                        : -1;
    }
}

// A model whose features test word items (shapes, suffixes, lexicon tags, sentences, runs of
// capitals) has its data lines given them.
void NoteWordItem(readerRecType* prd, int iCode) {
    if (const wordItemNameRecType* pw = WordItemOfCode(iCode)) prd->pm->fWordItems |= pw->fWord;
}

int ReadCondition(readerRecType* prd) {
    if (prd->iStep == ST_D) {
        ReadItemName(prd, "<p>");
        return 0;
    }
    int iCode = ItemCode(prd, 1);
    if (iCode < 0)
        Fatal(prd, "%srState %d, invalid SGML tag in %s: %s%s", kszPrefix, prd->iState, "<d>", prd->szTag,
              prd->szText);
    if (iCode < FT_ITEM_AC && strlen(prd->szText) > 1)
        Fatal(prd, "%s%s/%s, subtag too long in %s (> 1): %s%s", kszPrefix, CatName(prd), ClassName(prd),
              "<d>", prd->szTag, prd->szText);
    ctxTermRecType* pctx = CurTerm(prd);
    pctx->iCondItem = iCode;
    NoteWordItem(prd, iCode);
    int iErr = IsWordItem(iCode) ? 58 : iCode >= FT_ITEM_ANY ? 59 : 60;
    if (Intern(prd, prd->szText, &pctx->pszCondValue, iErr)) return iErr;
    prd->iState = RS_ITEM;
    prd->iStep = ST_V;
    return 0;
}

int ReadItem(readerRecType* prd) {
    if (prd->iStep == ST_V) {
        if (!IsTag(prd, "<v>"))
            Fatal(prd, "%srState %d, invalid SGML tag in %s: %s%s", kszPrefix, prd->iState, "<Fx>",
                  prd->szTag, prd->szText);
        if (prd->szText[0])
            Fatal(prd, "%sSGML tag %s should be empty, not %s", kszPrefix, prd->szTag, prd->szText);
        prd->iStep = ST_D;
        return 0;
    }
    if (prd->iStep == ST_D) {
        ReadItemName(prd, "<v>");
        return 0;
    }
    int iCode = ItemCode(prd, 0);
    if (iCode < 0)
        Fatal(prd, "%srState %d, invalid SGML tag in %s: %s%s", kszPrefix, prd->iState, "<d>", prd->szTag,
              prd->szText);
    if (iCode < FT_ITEM_AC && strlen(prd->szText) > 1)
        Fatal(prd, "%s%s/%s, subtag too long in %s (> 1): %s%s", kszPrefix, CatName(prd), ClassName(prd),
              "<v>", prd->szTag, prd->szText);
    if (iCode >= FT_ITEM_ACMEMBER && iCode < FT_ITEM_ACMEMBER + 32 && strlen(prd->szText) > 1)
        Fatal(prd, "%s%s/%s, (possible) subtag too long in %s (> 1): %s%s", kszPrefix, CatName(prd),
              ClassName(prd), "<v>", prd->szTag, prd->szText);
    ctxTermRecType* pctx = CurTerm(prd);
    pctx->iItem = iCode;
    NoteWordItem(prd, iCode);
    int iErr = IsWordItem(iCode) ? 61 : iCode >= FT_ITEM_ANY ? 62 : iCode >= FT_ITEM_ACMEMBER ? 64 : 63;
    if (Intern(prd, prd->szText, &pctx->pszItemValue, iErr)) return iErr;
    prd->iState = RS_AFTERTERM;
    return 0;
}

void EndFeature(readerRecType* prd) {
    const fdRecType* pfd = prd->pfd;
    if (prd->fDeclTerms && prd->cDeclTerms != 0 && prd->cDeclTerms != pfd->cCtxTerm)
        Fatal(prd, "%s%s/%s in %s, ctx terms cnt (%d) mismatch (dcl %d)", kszPrefix, CatName(prd),
              ClassName(prd), "<FE>", pfd->cCtxTerm, prd->cDeclTerms);
}

int ReadAfterTerm(readerRecType* prd) {
    if (IsTag(prd, "<Fx>")) {
        prd->iState = RS_TERM;
        return -1;
    }
    if (IsClassEnd(prd)) {
        EndFeature(prd);
        return PassOn(prd);
    }
    Fatal(prd, "%srState %d, invalid SGML tag in feature: %s%s", kszPrefix, prd->iState, prd->szTag,
          prd->szText);
}

// One pair in the current state: 0 read the next pair, -1 dispatch this pair again in the new
// state, above 0 a failure code.
int Dispatch(readerRecType* prd) {
    switch (prd->iState) {
        case RS_START:
            if (IsTag(prd, "<tagmodel>")) {
                prd->fMarked = strcmp(prd->szText, kszMarkText) == 0;
                if (prd->szText[0]) {
                    std::string s = std::string(kszPrefix) + "<tagmodel>" + prd->szText;
                    zb_LnLog(ZB_MOD_APP, MF_MSG, prd->lLine, s.c_str());
                }
                prd->iState = RS_HEADER;
                return 0;
            }
            prd->iState = RS_HEADER;
            return -1;
        case RS_HEADER:
            if (IsTag(prd, "</tagmodel>")) {
                prd->iState = RS_END;
                return 0;
            }
            if (IsTag(prd, "<st>") && !prd->pszLexForm && prd->sGuessKey.empty()) {
                prd->iState = RS_CATEGORY;
                return -1;
            }
            return ReadHeader(prd);
        case RS_CATEGORY:
            return ReadCategory(prd);
        case RS_VALUE:
            return ReadValue(prd);
        case RS_CLASS:
            return ReadClass(prd);
        case RS_JOINT:
            return ReadJoint(prd);
        case RS_FEATURE:
            return ReadFeature(prd);
        case RS_FCOUNT:
            return ReadFeatureCount(prd);
        case RS_TERM:
            return ReadTerm(prd);
        case RS_COND:
            return ReadCondition(prd);
        case RS_ITEM:
            return ReadItem(prd);
        case RS_AFTERTERM:
            return ReadAfterTerm(prd);
        case RS_END:
            Fatal(prd, "%srState %d, invalid SGML tag (EOF expected): %s%s", kszPrefix, prd->iState,
                  prd->szTag, prd->szText);
        default:
            Fatal(prd, "%sInternal: Invalid state %d", kszPrefix, prd->iState);
    }
}

// The end of the file closes what the last records left open; a feature cut short is refused, and
// so is a model whose opening record promised a closing one that did not come.
void EndOfFile(readerRecType* prd) {
    if (prd->pszLexForm)
        Fatal(prd, "%sLexicon tag missing for %s: end of file", kszPrefix, prd->pszLexForm);
    if (!prd->sGuessKey.empty())
        Fatal(prd, "%sGuess tag missing for %s: end of file", kszPrefix, prd->sGuessKey.c_str());
    if (prd->fMarked && prd->iState != RS_END) {
        prd->lLine = prd->lLastLine;
        Fatal(prd, "%sincomplete model: the file ends after %s%s without its closing %s", kszPrefix,
              prd->szLastTag, prd->szLastText, "</tagmodel>");
    }
    switch (prd->iState) {
        case RS_CLASS:
        case RS_JOINT:
            CloseClass(prd);
            break;
        case RS_FEATURE:  // without "<y>" a feature predicts all values, and those need their counts
        case RS_FCOUNT:
        case RS_TERM:
        case RS_COND:
        case RS_ITEM:
            Fatal(prd, "%srState %d, end of file inside a feature", kszPrefix, prd->iState);
        case RS_AFTERTERM:
            EndFeature(prd);
            break;
        default:
            break;
    }
}

// Reading starts from an empty model: the old areas and the strings they point to are released.
void ResetModel(modelRecType* pm) {
    FreeModel(pm);
    pm->szTrainingData[0] = '\0';
    pm->szFeaturePool[0] = '\0';
    pm->szACIgnore[0] = '\0';
    pm->clStrAreaSize = 0;
    pm->clTrainingSize = 0;
    pm->cThrMin = 0;
    pm->cPoolThr = 0;
    pm->cClosestThr = 0;
    pm->hFeaturePool = -1;
}

// Releases the model and the reader's file after the markup reader failed.
int ReadFailed(readerRecType* prd, int iRC) {
    FreeModel(prd->pm);
    CloseData(prd->pdf);
    return iRC;
}

// ---- Writing ----------------------------------------------------------------------------------------

// The model file being written: whole lines are collected and written in large pieces.
struct writerRecType {
    const modelRecType* pm;
    zb_outFileRecType* pof;
    std::string s;
};

void Flush(writerRecType* pwr) {
    if (!pwr->s.empty() && zb_OutFileWrite(pwr->pof, pwr->s.data(), pwr->s.size()) != 0)
        zb_FatalError(ZB_MOD_APP, MF_MSG_WRITE, pwr->pm->szModelFile);
    pwr->s.clear();
}

__attribute__((format(printf, 2, 3))) void Put(writerRecType* pwr, const char* pszFormat, ...) {
    va_list va;
    va_start(va, pszFormat);
    va_list va2;
    va_copy(va2, va);
    int cb = vsnprintf(nullptr, 0, pszFormat, va);
    va_end(va);
    size_t cbOld = pwr->s.size();
    pwr->s.resize(cbOld + cb + 1);
    vsnprintf(&pwr->s[cbOld], cb + 1, pszFormat, va2);
    va_end(va2);
    pwr->s.resize(cbOld + cb);
}

const char* Str(const char* psz) {
    return psz ? psz : "";
}

const char* WrCatName(const modelRecType* pm, int i) {
    return pm->rgpszTagElemName && i >= 0 && i < pm->cTagElem ? Str(pm->rgpszTagElemName[i]) : "";
}

[[noreturn]] void WrongItem(int iCode) {
    zb_FatalError(ZB_MOD_APP, MF_MSG_ITEM, std::to_string(iCode).c_str());
}

// NAME + MARKER + value of an item code.
void PutItem(writerRecType* pwr, int iCode, const char* pszValue, int fCond) {
    const modelRecType* pm = pwr->pm;
    const char* pszName;
    const char* pszMarker;
    if (iCode >= FT_ITEM_VALUE && iCode < FT_ITEM_VALUE + pm->cTagElem)
        pszName = WrCatName(pm, iCode - FT_ITEM_VALUE), pszMarker = "<t>";
    else if (iCode >= FT_ITEM_AC && iCode < FT_ITEM_AC + pm->cTagElem)
        pszName = WrCatName(pm, iCode - FT_ITEM_AC), pszMarker = "<a>";
    else if (!fCond && iCode >= FT_ITEM_ACMEMBER && iCode < FT_ITEM_ACMEMBER + pm->cTagElem)
        pszName = WrCatName(pm, iCode - FT_ITEM_ACMEMBER), pszMarker = "<e>";
    else if (iCode == FT_ITEM_ANY)
        pszName = "TAG", pszMarker = "<a>";
    else if (iCode == FT_ITEM_TAG)
        pszName = "TAG", pszMarker = "<t>";
    else if (iCode == FT_ITEM_NEVER)
        pszName = "LEMMA", pszMarker = "<a>";
    else if (const wordItemNameRecType* pw = WordItemOfCode(iCode))
        pszName = pw->pszName, pszMarker = "<g>";
    else if (iCode == FT_ITEM_LEMMA)
        pszName = "LEMMA", pszMarker = "<t>";
    else
        WrongItem(iCode);
    Put(pwr, "<d>%s%s%s", pszName, pszMarker, Str(pszValue));
}

void PutTerm(writerRecType* pwr, const char* pszCat, const char* pszClass, int i,
             const ctxTermRecType* pctx) {
    Put(pwr, "<Fx>%s<a>%s<i>%d<p>", pszCat, pszClass, i);
    if (pctx->iPos == FT_POS_OFF) {
        // A switched-off term is always true: nothing is tested, and the reader ends the term here.
        Put(pwr, "@\n");
        return;
    }
    if (pctx->iPos == FT_POS_SEARCH_LEFT || pctx->iPos == FT_POS_SEARCH_RIGHT) {
        Put(pwr, "%c", pctx->iPos == FT_POS_SEARCH_LEFT ? '-' : '+');
        PutItem(pwr, pctx->iCondItem, pctx->pszCondValue, 1);
    } else if (pctx->iPos == 0) {
        Put(pwr, "0");
    } else {
        Put(pwr, "%+d", pctx->iPos);
    }
    Put(pwr, "<v>");
    PutItem(pwr, pctx->iItem, pctx->pszItemValue, 0);
    Put(pwr, "\n");
}

void PutFeature(writerRecType* pwr, const char* pszCat, const acRecType* pac, const fdRecType* pfd) {
    const modelRecType* pm = pwr->pm;
    const char* pszClass = Str(pac->pszAmbClass);
    int fAll = pfd->pszY == pm->pszEmpty;
    Put(pwr, "<FE>%s<a>%s<x>%d<c>%ld<w>%024.16f<y>%s\n", pszCat, pszClass, pfd->cCtxTerm, pfd->rgclCnt[1],
        pfd->dLambda, fAll ? "*" : Str(pfd->pszY));
    const long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    int cValue = static_cast<int>(strlen(pszClass));
    if (pfd->cValue < cValue) cValue = pfd->cValue;
    if (fAll && rgcl)
        for (int j = 0; j < cValue; j++)
            if (rgcl[j] > 0) Put(pwr, "<fc>%s<a>%s<t>%c<c>%ld\n", pszCat, pszClass, pszClass[j], rgcl[j]);
    int cCtx = pfd->cCtxTerm < 0 ? 0 : pfd->cCtxTerm > FT_CTX_MAX ? FT_CTX_MAX : pfd->cCtxTerm;
    for (int i = 0; i < cCtx; i++) PutTerm(pwr, pszCat, pszClass, i, &pfd->rgctx[i]);
}

void PutClass(writerRecType* pwr, const char* pszCat, const acRecType* pac) {
    const modelRecType* pm = pwr->pm;
    const char* pszClass = Str(pac->pszAmbClass);
    Put(pwr, "<AC>%s<a>%s<c>%ld\n", pszCat, pszClass, pac->clCnt);
    int cValue = static_cast<int>(strlen(pszClass));
    for (int j = 0; j < cValue && j <= FT_AC_MAX; j++)
        if (pac->rgclCntJoint[j] > 0)
            Put(pwr, "<Aj>%s<a>%s<t>%c<c>%ld\n", pszCat, pszClass, pszClass[j], pac->rgclCntJoint[j]);
    // The chain is followed at most cFeature steps, so that a broken chain cannot loop.
    long c = 0;
    for (long il = pac->ilFeatureFirst; il >= 0 && il < pm->cFeature && c < pm->cFeature; c++) {
        const fdRecType* pfd = &pm->rgfdFeatureArea[il];
        PutFeature(pwr, pszCat, pac, pfd);
        il = pfd->ilFeatureNext;
        if (pwr->s.size() >= MF_WRITE_CHUNK) Flush(pwr);
    }
}

}  // namespace

int ReadModel(modelRecType* pm) {
    ResetModel(pm);
    std::unique_ptr<pdfRecType> ppdf(new pdfRecType());
    zb_StrCopy(ppdf->szDataFile, sizeof(ppdf->szDataFile), pm->szModelFile);
    if (OpenData(ppdf.get()) != 0) return MF_ERR_OPEN;
    std::unique_ptr<readerRecType> prd(new readerRecType());
    prd->pm = pm;
    prd->pdf = ppdf.get();
    prd->clFeatureBound = prd->clClassBound = prd->cbFile = LONG_MAX - 4;
    prd->clLexiconBound = 0;
    ScanModelFile(pm->szModelFile, prd.get());
    prd->iState = RS_START;
    prd->iCat = -1;

    // Blank lines before the first record are layout, like the blanks between records.
    int ch;
    while ((ch = GetSGMLChar(ppdf.get())) == ' ' || ch == '\r') continue;
    if (ch != SGML_EOD && PutPDFChar(ppdf.get(), static_cast<char>(ch)) != 0)
        return ReadFailed(prd.get(), SGML_PUSH_FULL);

    for (int fFirst = 1;; fFirst = 0) {
        prd->lLine = ppdf->lLine;
        int iRC = GetSGMLTagText(prd->szTag, MF_UNIT_MAX, prd->szText, MF_UNIT_MAX, ppdf.get());
        if (iRC == SGML_EOD) {
            if (fFirst) prd->iState = RS_END;  // nothing but blanks and comments: a lone "</tagmodel>"
            break;
        }
        if (iRC != 0) return ReadFailed(prd.get(), iRC);
        memcpy(prd->szLastTag, prd->szTag, sizeof(prd->szLastTag));
        memcpy(prd->szLastText, prd->szText, sizeof(prd->szLastText));
        prd->lLastLine = prd->lLine;
        while ((iRC = Dispatch(prd.get())) < 0) continue;
        if (iRC > 0) return ReadFailed(prd.get(), iRC);
    }
    prd->lLine = ppdf->lLine;
    EndOfFile(prd.get());
    // A model without categories still needs them and the areas for the data it tags: the categories
    // are set up as at the first "<st>", and missing area definitions are refused there.
    if (prd->cSections == 0) {
        int iRC = SetUpCategories(prd.get());
        if (iRC) return ReadFailed(prd.get(), iRC);
    }
    // The declared sizes are the capacities, one record more than the file should hold.
    long clFeatureDcl = pm->clFeatureAreaSize - 1, clClassDcl = pm->clAmbClassAreaSize - 1;
    if (pm->cFeature < clFeatureDcl || pm->cAmbClass < clClassDcl)
        Warn(prd.get(),
             "%sthe file holds fewer records than its header declares: %ld of %ld features (%s), "
             "%ld of %ld classes (%s)",
             kszPrefix, pm->cFeature, clFeatureDcl, "<Df>", pm->cAmbClass, clClassDcl, "<Da>");
    if (prd->cSections < pm->cTagElem)
        Warn(prd.get(), "%s%s%d%s%d", kszPrefix, "Max # of subtags: ", prd->cSections, "; dcl as ",
             pm->cTagElem);
    if (pm->cAmbClass == 0)
        Warn(prd.get(), "%s%s", kszPrefix, "No ambiguity classes -- global smoothing only");
    CloseData(ppdf.get());
    return 0;
}

// The lexicon of the word items LEXTAG and GUESS, by form: only a model trained with one has it.
void PutLexicon(writerRecType* pwr) {
    const modelRecType* pm = pwr->pm;
    if (!(pm->fWordItems & (FT_WORD_LEXTAG | FT_WORD_GUESS)) || !pm->pmapLexTag) return;
    std::vector<std::pair<const char*, const char*>> rg(pm->pmapLexTag->begin(), pm->pmapLexTag->end());
    std::sort(rg.begin(), rg.end(),
              [](const std::pair<const char*, const char*>& a,
                 const std::pair<const char*, const char*>& b) { return strcmp(a.first, b.first) < 0; });
    for (const auto& kv : rg) {
        Put(pwr, "<Dw>%s<t>%s\n", kv.first, kv.second);
        if (pwr->s.size() >= 65536) Flush(pwr);
    }
    Flush(pwr);
}

// The guesses of the word item GUESS, by ending key: only a model trained with it has them.
void PutGuesses(writerRecType* pwr) {
    const modelRecType* pm = pwr->pm;
    if (!(pm->fWordItems & FT_WORD_GUESS) || !pm->pmapGuess) return;
    std::vector<std::pair<std::string, const char*>> rg(pm->pmapGuess->begin(), pm->pmapGuess->end());
    std::sort(rg.begin(), rg.end());
    for (const auto& kv : rg) {
        Put(pwr, "<Dg>%s<t>%s\n", kv.first.c_str(), kv.second);
        if (pwr->s.size() >= 65536) Flush(pwr);
    }
    Flush(pwr);
}

int WriteModel(modelRecType* pm) {
    if (pm->hModelFile > 0) zb_Close(pm->hModelFile);
    pm->hModelFile = 0;
    // The model goes to a temporary file beside its name and takes the name only when complete and
    // closed: a run that fails or is killed while writing leaves the model it would replace as it was.
    zb_outFileRecType of;
    if (zb_OutFileOpen(&of, pm->szModelFile, 0777) != 0)
        zb_FatalError(ZB_MOD_BASE, MF_MSG_OPEN, pm->szModelFile);
    pm->hModelFile = of.fd;
    fprintf(stderr, "%s: writing model to file %s...\n", pm->prun->szPN, pm->szModelFile);
    writerRecType wr{pm, &of, std::string()};

    Put(&wr, "<tagmodel>%s\n", kszMarkText);
    Put(&wr, "<Dn>%s\n<Dt>%s\n<Dp>%s\n", pm->szModelFile, pm->szTrainingData, pm->szFeaturePool);
    Flush(&wr);
    Put(&wr, "<Ds>%ld\n<Dc>%d\n<Dz>%ld\n<Df>%ld\n<Da>%ld\n", pm->clTrainingSize, pm->cTagElem,
        pm->phStrArea ? pm->phStrArea->cRecs : 0L, pm->cFeature, pm->cAmbClass);
    Flush(&wr);
    Put(&wr, "<Dh>%d\n<Dk>%d\n<Dl>%d\n<Di>%s\n", static_cast<int>(pm->cClosestThr),
        static_cast<int>(pm->cPoolThr), static_cast<int>(pm->cThrMin), pm->szACIgnore);
    Flush(&wr);
    PutLexicon(&wr);
    PutGuesses(&wr);

    for (int i = 0; pm->rgteTagElem && i < pm->cTagElem; i++) {
        const teRecType* pte = &pm->rgteTagElem[i];
        const char* pszCat = WrCatName(pm, i);
        Put(&wr, "<st>%012u<d>%s\n", static_cast<unsigned>(i), pszCat);
        for (int ch = 1; ch < 256; ch++)
            if (pte->rgclCntValue[ch] > 0)
                Put(&wr, "<sc>%s<t>%c<c>%ld\n", pszCat, ch, pte->rgclCntValue[ch]);
        long ilEnd = static_cast<long>(pte->iAmbClassFirst) + pte->cAmbClass;
        if (ilEnd > pm->cAmbClass) ilEnd = pm->cAmbClass;
        for (long il = pte->iAmbClassFirst < 0 ? ilEnd : pte->iAmbClassFirst; il < ilEnd; il++)
            PutClass(&wr, pszCat, &pm->rgacAmbClassArea[il]);
        Flush(&wr);
    }
    Put(&wr, "</tagmodel>\n");
    Flush(&wr);
    // The file is closed here: nothing writes to it later, and its end is then on the disk.
    pm->hModelFile = 0;
    if (zb_OutFileCommit(&of) != 0) zb_FatalError(ZB_MOD_APP, MF_MSG_WRITE, pm->szModelFile);
    return 0;
}
