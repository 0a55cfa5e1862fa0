// Readable source form of a morphological dictionary: the parser, the checks, the writer of the stem
// file (through the compressed key file writer) and of the endings file, and the rebuilding from zf_dict.
#include "zf_dictsrc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "zb_check.h"
#include "zb_cpdwrite.h"
#include "zb_outfile.h"
#include "zf_codex.h"
#include "zf_modd.h"
#include "zz_cp.h"

namespace {

enum {
    ZFP_MAXLEN_ENDING = ZF_MAXLEN_FORM - 2,  // the root keeps at least one character of a form
    ZFP_MAXLEN_ROOT = ZF_MAXLEN_FORM - 1,
    // Patterns are numbered from 0, so with ZF_MAXNO_PATBYTE as the highest number there can be
    // one pattern more than its value.
    ZFP_MAXNO_PATTERNS = ZF_MAXNO_PATBYTE + 1,
    ZFP_MAXNO_DICTPAT = 256,  // the pattern number of a stem record is one byte
    // The most characters that a stem record may drop from the end of its root before the rest of
    // the lemma is appended; zfp_BuildStems refuses a larger cut.
    ZFP_MAXCUT = 30,
    ZFP_MAX_HEX4 = 0xFFFF,
};

// Messages are appended, one line each, and nothing is thrown. The callers note the length of
// *psErr on entry and take growth as failure, so text already in it does no harm and one run can
// report many mistakes.
void zfp_AddErr(std::string* psErr, const std::string& sWhere, const std::string& sMsg) {
    *psErr += sWhere + ": " + sMsg + "\n";
}

// Splits off the next blank-separated word of s from position *pi.
std::string zfp_Word(const std::string& s, size_t* pi) {
    size_t i = *pi;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    size_t iStart = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') i++;
    *pi = i;
    // At the end of the line this gives an empty string and leaves *pi at s.size(). Callers take
    // the empty word as the sign that nothing is left.
    return s.substr(iStart, i - iStart);
}

std::string zfp_Trim(const std::string& s) {
    size_t i = 0, j = s.size();
    while (i < j && (s[i] == ' ' || s[i] == '\t')) i++;
    while (j > i && (s[j - 1] == ' ' || s[j - 1] == '\t' || s[j - 1] == '\r')) j--;
    return s.substr(i, j - i);
}

// The text between the first and the last double quote of s (the rest of a line after its words).
bool zfp_Quoted(const std::string& s, std::string* psOut) {
    std::string sRest = zfp_Trim(s);
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    // Quotes further inside stay part of the text, so "a "b" c" in its outer quotes gives a "b" c.
    if (sRest.size() < 2 || sRest.front() != '"' || sRest.back() != '"') return false;
    *psOut = sRest.substr(1, sRest.size() - 2);
    return true;
}

// Plain text to collation code; false when a character is a control character or is unknown to the
// selected table.
bool zfp_ToCode(const std::string& s, std::string* psCode) {
    const unsigned char* pTab = zz_tab != nullptr ? zz_tab : zz_tab_cp895;
    // Each character gives exactly one byte, so a position in the plain text is also valid in the
    // coded text; zfp_BuildStems relies on this. After a failure *psCode still has its full
    // length, with zero bytes from the bad character on.
    psCode->assign(s.size(), 0);
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        unsigned char b = pTab[c];
        if (c < 32 || b == ZZ_CODE_UNMAPPED) return false;
        (*psCode)[i] = static_cast<char>(b);
    }
    return true;
}

// The way back from zfp_ToCode, byte by byte through zz_inv_tab. The cast to unsigned char
// matters, since codes above 127 would otherwise index the table with a negative number where char
// is signed.
std::string zfp_ToPlain(const std::string& sCode) {
    std::string s(sCode.size(), 0);
    for (size_t i = 0; i < sCode.size(); i++)
        s[i] = static_cast<char>(zz_inv_tab[static_cast<unsigned char>(sCode[i])]);
    return s;
}

// The key of an ending: reversed, folded to lower case, in collation code; "0" for the empty one.
bool zfp_EndingKey(const std::string& sEnding, std::string* psKey) {
    // The empty ending bypasses the code table and stays the plain digit 0. The tests for "0" in
    // zfp_BuildEndings, zf_SrcNormalise and zf_SrcFromDict depend on that.
    if (sEnding == "0") {
        *psKey = "0";
        return true;
    }
    if (!zfp_ToCode(sEnding, psKey)) return false;
    for (char& ch : *psKey) ch = static_cast<char>(zf_fold(static_cast<unsigned char>(ch)));
    // Reversal turns common word ends into common beginnings: "ami" and "mi" become "ima" and
    // "im", which lie close together in key order and share two characters in the front coding of
    // zfp_BuildEndings.
    std::reverse(psKey->begin(), psKey->end());
    return true;
}

// The width cch is a minimum, not a limit: 0x12345 written with width 4 comes out as five digits
// and would shift the fields behind it. Values that could grow past a four-digit field are
// therefore tested with zfp_FitsHex. The buffer has room for the 16 digits of a 64-bit long.
std::string zfp_Hex(unsigned long l, int cch) {
    char sz[20];
    snprintf(sz, sizeof sz, "%0*lX", cch, l);
    return sz;
}

bool zfp_FitsHex(long l, int cch) {
    // For four digits the bound is 1 << 16, so 65535 fits and 65536 does not. Widths of 8 and more
    // skip the shift, which would overflow where long has 32 bits.
    return l >= 0 && (cch >= 8 || l < (1L << (4 * cch)));
}

// A lemma construction string: [Rr] count "," ... "," (the engine's reading of it).
bool zfp_ConstrOk(const std::string& s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == 'R' || s[i] == 'r')) i++;
    size_t iDigits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
    if (i == iDigits || i >= s.size() || s[i] != ',') return false;
    // The comma behind the count and the closing comma must be two different ones. "R2,y," and
    // "2,," pass, the latter with nothing to append; "2," and "2,y" do not.
    return s.size() > i + 1 && s.back() == ',';
}

}  // namespace

// Reads the text line by line and appends what it finds to *psrc, which is not cleared first. A
// faulty line is reported with its name and number and then skipped, so that the lines behind it
// are still checked. The result is 1 if this call added a message, otherwise 0. Names, tags and
// characters are not checked against each other here; that is left to zf_SrcWrite.
int zf_SrcParse(const std::string& sText, const char* pszName, zf_srcDictRecType* psrc,
                std::string* psErr) {
    std::istringstream in(sText);
    std::string sLine;
    size_t cbErr = psErr->size();
    for (int iLine = 1; std::getline(in, sLine); iLine++) {
        std::string sWhere = std::string(pszName) + ":" + std::to_string(iLine);
        std::string sBody = zfp_Trim(sLine);
        // A # starts a comment only as the first character of a line; later in a line it is
        // ordinary data and may be part of an ending or a tag.
        if (sBody.empty() || sBody[0] == '#') continue;
        size_t i = 0;
        std::string sKeyword = zfp_Word(sBody, &i);
        std::vector<std::string> rgsWord;
        // The words are collected with a separate index j, so i stays just behind the keyword.
        // Statements with quoted or free text read the line again from i, because splitting into
        // words would lose the blanks inside that text.
        for (size_t j = i;;) {
            std::string s = zfp_Word(sBody, &j);
            if (s.empty()) break;
            rgsWord.push_back(s);
        }
        auto fWords = [&](size_t c) {
            if (rgsWord.size() == c) return true;
            zfp_AddErr(psErr, sWhere, "\"" + sKeyword + "\" takes " + std::to_string(c) + " word(s)");
            return false;
        };
        if (sKeyword == "lang") {
            if (fWords(1)) psrc->sLang = rgsWord[0];
        } else if (sKeyword == "negfirst") {
            if (!fWords(1)) continue;
            char* pchEnd;
            long l = strtol(rgsWord[0].c_str(), &pchEnd, 10);
            // Stopping short of the word's end means that something other than digits followed, as
            // in "12x". A number too large for long comes back as the largest long and falls to
            // the test against 255. The range is also what the two hex digits in the endings file
            // header can hold.
            if (*pchEnd != 0 || l < 0 || l > 255)
                zfp_AddErr(psErr, sWhere, "negfirst must be a pattern number from 0 to 255");
            else
                psrc->cNegFirst = static_cast<int>(l);
        } else if (sKeyword == "tag") {
            if (!fWords(1)) continue;
            psrc->rgsTag.push_back(rgsWord[0]);
            // rgsTag and rgsTagWhere grow together: the position of tag i is entry i, and
            // zfp_CheckSource uses the same index for both.
            psrc->rgsTagWhere.push_back(sWhere);
        } else if (sKeyword == "expl") {
            zf_srcExplRecType expl;
            size_t j = i;
            std::string sKey = zfp_Word(sBody, &j);
            if (sKey.size() != 1 || !zfp_Quoted(sBody.substr(j), &expl.sText)) {
                zfp_AddErr(psErr, sWhere, "expected: expl KEY \"TEXT\" with a one-character key");
                continue;
            }
            expl.chKey = sKey[0];
            expl.sWhere = sWhere;
            psrc->rgExpl.push_back(expl);
        } else if (sKeyword == "dictpattern") {
            // The order of these statements is data: the position in the list becomes the pattern
            // number in the stem records and in the rules.
            if (fWords(1)) psrc->rgsDictPat.push_back(rgsWord[0]);
        } else if (sKeyword == "pattern") {
            if (!fWords(2)) continue;
            if (rgsWord[1].size() != 1) {
                zfp_AddErr(psErr, sWhere, "the explanation character of a pattern is one character");
                continue;
            }
            zf_srcPatRecType pat;
            pat.sName = rgsWord[0];
            pat.chExpl = rgsWord[1][0];
            pat.sWhere = sWhere;
            psrc->rgPat.push_back(pat);
        } else if (sKeyword == "ending" || sKeyword == "rule") {
            if (psrc->rgPat.empty()) {
                zfp_AddErr(psErr, sWhere, "\"" + sKeyword + "\" before the first \"pattern\"");
                continue;
            }
            // Endings and rules carry no pattern name of their own; they belong to the latest
            // "pattern" line above them. The emptiness test before this is needed because back()
            // on an empty vector is undefined.
            zf_srcPatRecType& pat = psrc->rgPat.back();
            if (sKeyword == "ending") {
                if (rgsWord.size() < 2) {
                    zfp_AddErr(psErr, sWhere, "expected: ending ENDING TAG...");
                    continue;
                }
                zf_srcEndingRecType end;
                end.sEnding = rgsWord[0];
                end.rgsTag.assign(rgsWord.begin() + 1, rgsWord.end());
                end.sWhere = sWhere;
                pat.rgEnding.push_back(end);
            } else {
                zf_srcRuleRecType rule;
                size_t j = i;
                rule.sDictPat = zfp_Word(sBody, &j);
                rule.sRootChange = zfp_Word(sBody, &j);
                if (rule.sRootChange.empty() || !zfp_Quoted(sBody.substr(j), &rule.sConstr)) {
                    zfp_AddErr(psErr, sWhere, "expected: rule DICTPATTERN ROOTCHANGE \"CONSTRUCTION\"");
                    continue;
                }
                rule.sWhere = sWhere;
                pat.rgRule.push_back(rule);
            }
        } else if (sKeyword == "stem") {
            zf_srcStemRecType stem;
            size_t j = i;
            stem.sRoot = zfp_Word(sBody, &j);
            stem.sDictPat = zfp_Word(sBody, &j);
            // The record is the whole rest of the line, blanks inside it included, since it may
            // hold more than the lemma.
            stem.sRecord = zfp_Trim(sBody.substr(j));
            if (stem.sRecord.empty()) {
                zfp_AddErr(psErr, sWhere, "expected: stem ROOT DICTPATTERN LEMMA...");
                continue;
            }
            stem.sWhere = sWhere;
            psrc->rgStem.push_back(stem);
        } else {
            zfp_AddErr(psErr, sWhere, "unknown statement \"" + sKeyword + "\"");
        }
    }
    return psErr->size() > cbErr ? 1 : 0;
}

int zf_SrcReadFile(const char* pszFile, zf_srcDictRecType* psrc, std::string* psErr) {
    // Binary mode hands over the bytes unchanged; carriage returns are left for zfp_Trim to
    // remove. The file name is passed on as the place shown in the messages.
    std::ifstream in(pszFile, std::ios::binary);
    if (!in) {
        *psErr += std::string(pszFile) + ": cannot be read\n";
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return zf_SrcParse(ss.str(), pszFile, psrc, psErr);
}

namespace {

// One item of an ending key: pattern number and tag number.
struct zfpItemRecType {
    int iPat;
    long lTag;
};

// The endings file laid out in memory.
bool zfp_BuildEndings(const zf_srcDictRecType& src, const std::map<std::string, long>& mapTag,
                      const std::map<std::string, int>& mapDictPat, long cbBlockMax, std::string* psFile,
                      std::string* psErr) {
    size_t cbErr = psErr->size();
    // Items per ending key, in pattern order and within a pattern in source order.
    std::map<std::string, std::vector<zfpItemRecType>> mapItems;
    int cchEndingMax = 0;
    for (size_t iPat = 0; iPat < src.rgPat.size(); iPat++) {
        for (const zf_srcEndingRecType& end : src.rgPat[iPat].rgEnding) {
            std::string sKey;
            if (!zfp_EndingKey(end.sEnding, &sKey)) {
                zfp_AddErr(psErr, end.sWhere,
                           "ending \"" + end.sEnding + "\" has a character out of the code table");
                continue;
            }
            if (static_cast<int>(sKey.size()) > ZFP_MAXLEN_ENDING) {
                zfp_AddErr(psErr, end.sWhere, "ending longer than " + std::to_string(ZFP_MAXLEN_ENDING));
                continue;
            }
            // The empty ending is left out of the maximum, as its "0" stands for no characters.
            // With a longest ending of three characters the header field holds 4.
            if (sKey != "0") cchEndingMax = std::max(cchEndingMax, static_cast<int>(sKey.size()));
            for (const std::string& sTag : end.rgsTag) {
                long lTag;
                // A tag written "=N" gives the tag number directly instead of a text from the
                // list. With five tags "=0" to "=4" are valid, and "=-1" is allowed as well;
                // zf_SrcFromDict writes that form for negative numbers. A lone "=" is looked up
                // like any other tag.
                if (sTag.size() > 1 && sTag[0] == '=') {
                    char* pchEnd;
                    lTag = strtol(sTag.c_str() + 1, &pchEnd, 10);
                    if (*pchEnd != 0 || lTag < -1 || lTag >= static_cast<long>(src.rgsTag.size())) {
                        zfp_AddErr(psErr, end.sWhere, "tag number " + sTag + " out of range");
                        continue;
                    }
                } else {
                    auto it = mapTag.find(sTag);
                    if (it == mapTag.end()) {
                        zfp_AddErr(psErr, end.sWhere, "tag \"" + sTag + "\" is not in the tag list");
                        continue;
                    }
                    lTag = it->second;
                }
                // The tag number is stored together with its pattern, so one key can serve many
                // patterns and one pattern can give the same ending several tags.
                mapItems[sKey].push_back({static_cast<int>(iPat), lTag});
            }
        }
    }
    if (mapItems.find("0") == mapItems.end())
        zfp_AddErr(psErr, "source", "no pattern has the empty ending \"0\"");
    for (auto& kv : mapItems)
        std::stable_sort(kv.second.begin(), kv.second.end(),
                         [](const zfpItemRecType& a, const zfpItemRecType& b) { return a.iPat < b.iPat; });

    // Ending data: front-coded entries in blocks; index keys are the last key of each block.
    std::string sData, sBlock, sPrev, sIndexKeys, sLengths = zfp_Hex(ZF_ENDINGS_HEADER, 4);
    long cBlock = 0;
    auto fFlush = [&]() {
        if (sBlock.empty()) return;
        if (!zfp_FitsHex(static_cast<long>(sBlock.size()), 4))
            zfp_AddErr(psErr, "source", "an ending block is too large");
        sData += sBlock;
        sLengths += zfp_Hex(sBlock.size(), 4);
        // sPrev must still be the last key of the block being closed, so the flush has to come
        // before sPrev takes the new key.
        sIndexKeys += sPrev + '\0';
        cBlock++;
        sBlock.clear();
    };
    for (const auto& kv : mapItems) {
        // Builds one entry: a byte with the number of characters shared with the key before, the
        // remaining characters, a zero byte, then a pattern byte and a coded tag number for each
        // item. After "ab", the key "abe" is stored as 2, "e", 0 and its items.
        auto fnEntry = [&](size_t cchShared) {
            std::string sEntry(1, static_cast<char>(cchShared));
            sEntry += kv.first.substr(cchShared);
            sEntry += '\0';
            for (const zfpItemRecType& item : kv.second) {
                unsigned char rgb[ZF_CODEX_MAXLEN];
                sEntry += static_cast<char>(ZF_PATTERN_BYTE + item.iPat);
                sEntry.append(reinterpret_cast<const char*>(rgb),
                              static_cast<size_t>(zf_CodeXData(rgb, item.lTag)));
            }
            return sEntry;
        };
        size_t cchShared = 0;
        // The first entry of a block shares nothing, so that a block can be decoded without the
        // one before it.
        if (!sBlock.empty())
            while (cchShared < sPrev.size() && cchShared < kv.first.size() &&
                   sPrev[cchShared] == kv.first[cchShared])
                cchShared++;
        std::string sEntry = fnEntry(cchShared);
        if (!sBlock.empty() && static_cast<long>(sBlock.size() + sEntry.size()) > cbBlockMax) {
            fFlush();
            // The entry was built against a key that now lies in the closed block, so it is built
            // again with its whole key. The limit is tested only when the block already has
            // entries; one entry larger than cbBlockMax still gets a block of its own.
            sEntry = fnEntry(0);
        }
        sBlock += sEntry;
        sPrev = kv.first;
    }
    fFlush();
    // This repeats the last key, which brings the index to cBlock + 1 keys, the same number as the
    // entries of sLengths. One header field gives the count for both. Blocks ending in "a" and "m"
    // give the keys "a", "m", "m".
    if (cBlock > 0) sIndexKeys += sPrev + '\0';  // the closing index key

    // Tag table, pattern table and distribution tables.
    std::string sTags;
    for (const std::string& sTag : src.rgsTag) {
        std::string sCode;
        zfp_ToCode(sTag, &sCode);
        sTags += sCode + '\0';
    }
    // An empty string closes the tag list.
    sTags += '\0';

    std::string sExplChars, sNames, sExpl;
    for (const zf_srcPatRecType& pat : src.rgPat) {
        std::string sCode;
        zfp_ToCode(std::string(1, pat.chExpl), &sCode);
        // Indexing sCode is valid even for a character out of the table, since zfp_ToCode keeps
        // the length. Its result can be ignored in these loops because zfp_CheckSource has already
        // reported such characters and zf_SrcWrite then drops the file.
        sExplChars += zfp_Hex(static_cast<unsigned char>(sCode[0]), 2);
        zfp_ToCode(pat.sName, &sCode);
        sNames += sCode + '\n';
    }
    for (const zf_srcExplRecType& expl : src.rgExpl) {
        std::string sCode;
        zfp_ToCode(expl.chKey + expl.sText, &sCode);
        sExpl += sCode + '\n';
    }
    long cPat = static_cast<long>(src.rgPat.size());
    if (sNames.size() > ZF_MAXSIZE_TABLE) zfp_AddErr(psErr, "source", "pattern names too long in total");
    if (sExpl.size() > ZF_MAXSIZE_TABLE) zfp_AddErr(psErr, "source", "explanation texts too long in total");
    // Four sizes come first, then the number of patterns once more as the length of the list that
    // follows, with two hex digits for each pattern's explanation character.
    std::string sPatTable = zfp_Hex(cPat, 8) + zfp_Hex(sNames.size(), 8) + zfp_Hex(src.rgExpl.size(), 8) +
                            zfp_Hex(sExpl.size(), 8) + zfp_Hex(cPat, 8) + sExplChars + sNames + sExpl;

    // Rule data: equal (root change, construction) pairs share one place, so that the look-up can
    // reuse a root search for consecutive rules.
    std::string sDistIndex, sDistPat, sDistPos, sDistData;
    std::map<std::string, long> mapData;
    long cRule = 0;
    for (const zf_srcPatRecType& pat : src.rgPat) {
        // Entry i is the number of rules before pattern i. Patterns with 2, 0 and 3 rules give 0,
        // 2, 2, 5, where the 5 is added after the loop. The rules of pattern i run from entry i up
        // to, but not including, entry i + 1; zf_SrcFromDict reads them that way.
        sDistIndex += zfp_Hex(cRule, 4);
        for (const zf_srcRuleRecType& rule : pat.rgRule) {
            std::string sChange, sConstr;
            if (!zfp_ToCode(rule.sRootChange, &sChange) || !zfp_ToCode(rule.sConstr, &sConstr)) {
                zfp_AddErr(psErr, rule.sWhere, "rule has a character out of the code table");
                continue;
            }
            // Both strings keep their closing zero byte: a reader finds the construction right
            // behind the end of the root change, and the pair ("a", "bc") stays distinct from
            // ("ab", "c").
            std::string sPair = sChange + '\0' + sConstr + '\0';
            auto it = mapData.find(sPair);
            long lPos = it != mapData.end() ? it->second : static_cast<long>(sDistData.size());
            if (it == mapData.end()) {
                mapData[sPair] = lPos;
                sDistData += sPair;
            }
            auto itPat = mapDictPat.find(rule.sDictPat);
            // The 0 for an unknown name only keeps the columns in step; zfp_CheckSource has
            // reported the name, so no file with this value is written.
            sDistPat += zfp_Hex(itPat != mapDictPat.end() ? itPat->second : 0, 4);
            sDistPos += zfp_Hex(lPos, 4);
            cRule++;
        }
    }
    sDistIndex += zfp_Hex(cRule, 4);
    // Index entries and data positions are four hex digits wide, which limits both the number of
    // rules and the size of the shared rule data to 65535.
    if (!zfp_FitsHex(cRule, 4) || !zfp_FitsHex(static_cast<long>(sDistData.size()), 4))
        zfp_AddErr(psErr, "source", "too many distribution rules");
    std::string sDist = zfp_Hex(cPat + 1, 8) + zfp_Hex(cRule, 8) + zfp_Hex(sDistData.size(), 8) +
                        sDistIndex + sDistPat + sDistPos + sDistData;

    if (!zfp_FitsHex(static_cast<long>(sIndexKeys.size()), 4) || !zfp_FitsHex(cBlock + 1, 4))
        zfp_AddErr(psErr, "source", "too many ending blocks");
    if (!zfp_FitsHex(static_cast<long>(src.rgsTag.size()), 4)) zfp_AddErr(psErr, "source", "too many tags");
    if (psErr->size() > cbErr) return false;

    // The offsets follow the order in which the parts are joined below: header, blocks, index
    // keys, block lengths, tags, pattern table, distribution tables. Moving a part means changing
    // both places. The block lengths have no offset field of their own; they start where the index
    // keys end.
    long lDataEnd = ZF_ENDINGS_HEADER + static_cast<long>(sData.size());
    long lTagOff = lDataEnd + static_cast<long>(sIndexKeys.size()) + static_cast<long>(sLengths.size());
    long lPatOff = lTagOff + static_cast<long>(sTags.size());
    long lDistOff = lPatOff + static_cast<long>(sPatTable.size());
    std::string sHead = zfp_Hex(ZF_ENDINGS_MAJOR, 2) + zfp_Hex(0, 2) + zfp_Hex(lTagOff, 8) +
                        zfp_Hex(src.rgsTag.size(), 4) + zfp_Hex(sTags.size(), 8) + zfp_Hex(lDataEnd, 8) +
                        zfp_Hex(0, 4) + zfp_Hex(sIndexKeys.size(), 4) + zfp_Hex(cBlock + 1, 4) +
                        zfp_Hex(cchEndingMax + 1, 4) + zfp_Hex(0, 4) + zfp_Hex(src.cNegFirst, 2) +
                        zfp_Hex(0, 2) + zfp_Hex(lPatOff, 8) + zfp_Hex(lDistOff, 8);
    // The fields are padded with zero digits to exactly ZF_ENDINGS_HEADER bytes, the length on
    // which the offsets above are based. The checksum goes into the end of this padding, so it has
    // to be put in after the joining.
    sHead.resize(ZF_ENDINGS_HEADER, '0');
    *psFile = sHead + sData + sIndexKeys + sLengths + sTags + sPatTable + sDist;
    // The header's last 8 bytes carry the file's checksum, which the engine verifies.
    zb_SumPut(psFile, ZF_ENDINGS_HEADER - ZB_SUM_WIDTH);
    return true;
}

// The stem file's keys and records for the compressed key file writer.
bool zfp_BuildStems(const zf_srcDictRecType& src, const std::map<std::string, int>& mapDictPat,
                    cpdwSourceRecType* pcpdw, std::string* psErr) {
    size_t cbErr = psErr->size();
    std::map<std::string, size_t> mapRoot;
    for (const zf_srcStemRecType& stem : src.rgStem) {
        std::string sRoot, sRecord;
        if (!zfp_ToCode(stem.sRoot, &sRoot) || !zfp_ToCode(stem.sRecord, &sRecord)) {
            zfp_AddErr(psErr, stem.sWhere, "stem has a character out of the code table");
            continue;
        }
        if (sRoot.size() > ZFP_MAXLEN_ROOT) {
            zfp_AddErr(psErr, stem.sWhere, "root longer than " + std::to_string(ZFP_MAXLEN_ROOT));
            continue;
        }
        auto itPat = mapDictPat.find(stem.sDictPat);
        if (itPat == mapDictPat.end()) {
            zfp_AddErr(psErr, stem.sWhere, "unknown dictionary pattern \"" + stem.sDictPat + "\"");
            continue;
        }
        // The lemma part ends at the first -, `, + or _; the root's end that it does not share is cut.
        size_t cchLemma = std::string(stem.sRecord).find_first_of("-`+_");
        // Without a marker the whole record is the lemma. The marker is looked for in the plain
        // text, and its position holds for the coded record because both have the same length.
        if (cchLemma == std::string::npos) cchLemma = sRecord.size();
        size_t cchShared = 0;
        // The comparison stops at the end of the lemma, so a marker or the text behind it is never
        // counted as shared with the root.
        while (cchShared < sRoot.size() && cchShared < cchLemma && sRoot[cchShared] == sRecord[cchShared])
            cchShared++;
        int cCut = static_cast<int>(sRoot.size() - cchShared);
        if (cCut > ZFP_MAXCUT) {
            zfp_AddErr(psErr, stem.sWhere, "lemma shares too little with its root");
            continue;
        }
        auto it = mapRoot.find(sRoot);
        if (it == mapRoot.end()) {
            // Equal roots share one key even when their lines lie apart; the records keep source
            // order under it. The map holds the index and not a pointer, because rgkey may move in
            // memory as it grows. The index has to be taken before the push_back.
            it = mapRoot.emplace(sRoot, pcpdw->rgkey.size()).first;
            pcpdw->rgkey.push_back({sRoot, {}, 0});
        }
        pcpdw->rgkey[it->second].rgrec.push_back({cCut, itPat->second, sRecord.substr(cchShared)});
    }
    pcpdw->sLang = src.sLang;
    for (const std::string& sName : src.rgsDictPat) {
        std::string sCode;
        zfp_ToCode(sName, &sCode);
        pcpdw->rgsPatterns.push_back(sCode);
    }
    pcpdw->fRewrite = 1;
    pcpdw->sTrailer = zfp_Hex(0, 8);
    return psErr->size() == cbErr;
}

// Checks of the parts that both files share: tags, names, explanations and rules.
bool zfp_CheckSource(const zf_srcDictRecType& src, std::map<std::string, long>* pmapTag,
                     std::map<std::string, int>* pmapDictPat, std::string* psErr) {
    size_t cbErr = psErr->size();
    std::string sCode;
    for (size_t i = 0; i < src.rgsTag.size(); i++) {
        if (!zfp_ToCode(src.rgsTag[i], &sCode))
            zfp_AddErr(psErr, src.rgsTagWhere[i], "tag has a character out of the code table");
        if (!pmapTag->emplace(src.rgsTag[i], static_cast<long>(i)).second)
            zfp_AddErr(psErr, src.rgsTagWhere[i], "tag \"" + src.rgsTag[i] + "\" listed twice");
    }
    std::map<char, int> mapExpl;
    for (const zf_srcExplRecType& expl : src.rgExpl) {
        if (!zfp_ToCode(expl.chKey + expl.sText, &sCode))
            zfp_AddErr(psErr, expl.sWhere, "explanation has a character out of the code table");
        if (!mapExpl.emplace(expl.chKey, 1).second)
            zfp_AddErr(psErr, expl.sWhere,
                       std::string("explanation key \"") + expl.chKey + "\" given twice");
    }
    if (src.rgsDictPat.size() > ZFP_MAXNO_DICTPAT)
        zfp_AddErr(psErr, "source", "more than 256 dictionary patterns");
    for (size_t i = 0; i < src.rgsDictPat.size(); i++) {
        if (!zfp_ToCode(src.rgsDictPat[i], &sCode))
            zfp_AddErr(psErr, "source",
                       "dictionary pattern \"" + src.rgsDictPat[i] + "\" out of the code table");
        if (!pmapDictPat->emplace(src.rgsDictPat[i], static_cast<int>(i)).second)
            zfp_AddErr(psErr, "source", "dictionary pattern \"" + src.rgsDictPat[i] + "\" listed twice");
    }
    if (src.rgPat.size() > ZFP_MAXNO_PATTERNS)
        zfp_AddErr(psErr, "source", "more than " + std::to_string(ZFP_MAXNO_PATTERNS) + " patterns");
    std::map<std::string, int> mapPat;
    for (const zf_srcPatRecType& pat : src.rgPat) {
        if (!zfp_ToCode(pat.sName, &sCode) || !zfp_ToCode(std::string(1, pat.chExpl), &sCode))
            zfp_AddErr(psErr, pat.sWhere, "pattern has a character out of the code table");
        if (!mapPat.emplace(pat.sName, 1).second)
            zfp_AddErr(psErr, pat.sWhere, "pattern \"" + pat.sName + "\" defined twice");
        for (const zf_srcRuleRecType& rule : pat.rgRule) {
            if (pmapDictPat->find(rule.sDictPat) == pmapDictPat->end())
                zfp_AddErr(psErr, rule.sWhere, "unknown dictionary pattern \"" + rule.sDictPat + "\"");
            if (!zfp_ConstrOk(rule.sConstr))
                zfp_AddErr(psErr, rule.sWhere,
                           "lemma construction must read [R]COUNT,APPEND...,  (a count, a comma, and a "
                           "final comma)");
        }
    }
    return psErr->size() == cbErr;
}

// Writes the two files of a dictionary. Each goes to a temporary file beside its name; both are
// complete and closed before the first is renamed into place, so that a failure leaves the older
// dictionary of the prefix as it was, never a new stem file with an old endings file.
bool zfp_WriteFiles(const std::string& sPrefix, const std::string& sStems, const std::string& sEndings,
                    std::string* psErr) {
    const std::string rgsName[2] = {sPrefix + "w.cpd", sPrefix + "e.cpd"};
    // Same order as rgsName: the stems belong to the name ending in w.cpd, the endings to the one
    // ending in e.cpd.
    const std::string* rgpsBytes[2] = {&sStems, &sEndings};
    zb_outFileRecType rgof[2];
    for (int i = 0; i < 2; i++)
        if (zb_OutFileOpen(&rgof[i], rgsName[i].c_str()) != 0 ||
            zb_OutFileWrite(&rgof[i], rgpsBytes[i]->data(), rgpsBytes[i]->size()) != 0 ||
            zb_OutFileFinish(&rgof[i]) != 0) {
            *psErr += rgsName[i] + ": cannot be written: " + strerror(rgof[i].iErrno) + "\n";
            return false;
        }
    for (int i = 0; i < 2; i++)
        if (zb_OutFileCommit(&rgof[i]) != 0) {
            *psErr += rgsName[i] + ": cannot be written: " + strerror(rgof[i].iErrno) + "\n";
            return false;
        }
    return true;
}

}  // namespace

// Checks the source, builds both files in memory and only then touches the disk. cbBlockMax is the
// block size limit for both files. The result is 0 on success and 1 after an error, with the
// reasons added to *psErr.
int zf_SrcWrite(const zf_srcDictRecType& src, const char* pszPrefix, long cbBlockMax, std::string* psErr) {
    // zfp_ToCode would fall back on a default table; for writing, a table must have been selected,
    // since the bytes of both files depend on it.
    if (zz_tab == nullptr) {
        *psErr += "no code table selected\n";
        return 1;
    }
    std::map<std::string, long> mapTag;
    std::map<std::string, int> mapDictPat;
    bool fOk = zfp_CheckSource(src, &mapTag, &mapDictPat, psErr);
    std::string sEndings;
    cpdwSourceRecType cpdw;
    cpdw.cbBlockMax = cbBlockMax;
    // The call stands to the left of && so that it runs even after an earlier failure. Written the
    // other way round, one bad tag would hide the errors in the stems and endings.
    fOk = zfp_BuildStems(src, mapDictPat, &cpdw, psErr) && fOk;
    fOk = zfp_BuildEndings(src, mapTag, mapDictPat, cbBlockMax, &sEndings, psErr) && fOk;
    if (!fOk) return 1;
    std::string sStems, sErr;
    if (zb_CpdWrite(cpdw, &sStems, &sErr) != 0) {
        *psErr += "stem file: " + sErr + "\n";
        return 1;
    }
    std::string sPrefix(pszPrefix);
    if (!zfp_WriteFiles(sPrefix, sStems, sEndings, psErr)) return 1;
    return 0;
}

// Brings a parsed source into the order and spelling that zf_SrcFromDict gives, so that the two
// can be compared as text. Within a pattern, endings with the same key become one, "OM" and "om"
// for instance, with their tags joined in source order. Patterns, rules and tags stay in place.
void zf_SrcNormalise(zf_srcDictRecType* psrc) {
    for (zf_srcPatRecType& pat : psrc->rgPat) {
        std::map<std::string, zf_srcEndingRecType> mapEnding;
        for (const zf_srcEndingRecType& end : pat.rgEnding) {
            std::string sKey;
            if (!zfp_EndingKey(end.sEnding, &sKey)) sKey = end.sEnding;
            zf_srcEndingRecType& endNew = mapEnding[sKey];
            // operator[] has just made an empty record if the key is new. The spelling is then
            // taken from the folded key, not from the source, and the position is that of the
            // first ending with this key.
            if (endNew.sEnding.empty()) {
                std::string sRev(sKey.rbegin(), sKey.rend());
                endNew.sEnding = sKey == "0" ? "0" : zfp_ToPlain(sRev);
                endNew.sWhere = end.sWhere;
            }
            endNew.rgsTag.insert(endNew.rgsTag.end(), end.rgsTag.begin(), end.rgsTag.end());
        }
        pat.rgEnding.clear();
        // Walking the map puts the endings in the order of their reversed, coded keys, the order
        // in which zfp_BuildEndings writes them.
        for (auto& kv : mapEnding) pat.rgEnding.push_back(kv.second);
    }
    // Roots are compared in collation code, since the order of the plain characters may differ.
    // The sort must be stable: the records of one root keep their order.
    auto fnRootLess = [](const zf_srcStemRecType& a, const zf_srcStemRecType& b) {
        std::string sA, sB;
        zfp_ToCode(a.sRoot, &sA);
        zfp_ToCode(b.sRoot, &sB);
        return sA < sB;
    };
    std::stable_sort(psrc->rgStem.begin(), psrc->rgStem.end(), fnRootLess);
}

// Turns the dictionary held in zf_dict back into source form, replacing what *psrc held. Tags,
// dictionary patterns and patterns have to be filled in first, because the two walks below refer
// to them by number. Positions stay empty, as there are no source lines. On an error the result is
// 1 and *psrc is left partly filled.
int zf_SrcFromDict(zf_srcDictRecType* psrc, std::string* psErr) {
    const zf_dictRecType& d = zf_dict;
    *psrc = zf_srcDictRecType();
    psrc->sLang = d.szLangCode;
    psrc->cNegFirst = d.cNegFirst;
    for (const char* psz : d.rgpszTag) psrc->rgsTag.push_back(zfp_ToPlain(psz));
    psrc->rgsTagWhere.assign(psrc->rgsTag.size(), "");
    // Explanations in file order: the space holds them NUL-separated after loading.
    for (size_t il = 0; il + 1 < d.rgbExplSpace.size();) {
        const char* psz = &d.rgbExplSpace[il];
        size_t cch = strlen(psz);
        // The first byte of a text is its key and the rest is the explanation, just as
        // zfp_BuildEndings joins them. Empty strings are passed over.
        if (cch > 0)
            psrc->rgExpl.push_back({zfp_ToPlain(std::string(1, psz[0]))[0], zfp_ToPlain(psz + 1), ""});
        il += cch + 1;
    }
    for (const char* psz : d.rgpszDictPat) psrc->rgsDictPat.push_back(zfp_ToPlain(psz));
    for (int iPat = 0; iPat < d.cPat; iPat++) {
        zf_srcPatRecType pat;
        pat.sName = zfp_ToPlain(d.rgpszPat[iPat]);
        pat.chExpl = static_cast<char>(zz_inv_tab[d.rgchPat2Expl[iPat]]);
        for (int j = d.rgDistDataIndex[iPat]; j < d.rgDistDataIndex[iPat + 1]; j++) {
            const char* pszChange = &d.szDistDataSpace[d.rgDistData[j]];
            // The construction starts right behind the zero byte that ends the root change, as the
            // pair was stored.
            const char* pszConstr = pszChange + strlen(pszChange) + 1;
            pat.rgRule.push_back({zfp_ToPlain(d.rgpszDictPat[d.rgDictPat[j]]), zfp_ToPlain(pszChange),
                                  zfp_ToPlain(pszConstr), ""});
        }
        psrc->rgPat.push_back(pat);
    }

    zf_walkRecType w;
    zf_walkinit(&w);
    int iRet;
    // Each step gives one ending key with the items of all patterns that use it, so the endings
    // are dealt out here to the patterns by number. The loop runs while the result is 1; a
    // negative one means a damaged block and is reported after the loop.
    while ((iRet = zf_ewalk(&w)) == 1) {
        std::string sKey(w.szKey, static_cast<size_t>(w.cchKey)), sRev(sKey.rbegin(), sKey.rend());
        std::string sEnding = sKey == "0" ? "0" : zfp_ToPlain(sRev);
        long il = w.ilData;
        int iPat;
        long lTag;
        while (zf_eitem(&il, &iPat, &lTag)) {
            std::vector<zf_srcEndingRecType>& rgEnding = psrc->rgPat[iPat].rgEnding;
            // A new ending is opened only when the pattern's last one differs, so several tags of
            // one ending end up in a single line.
            if (rgEnding.empty() || rgEnding.back().sEnding != sEnding)
                rgEnding.push_back({sEnding, {}, ""});
            // A negative number has no text in the tag list. It is written as "=-1", for instance,
            // which zfp_BuildEndings reads back as the same number.
            rgEnding.back().rgsTag.push_back(lTag >= 0 ? psrc->rgsTag[lTag] : "=" + std::to_string(lTag));
        }
    }
    if (iRet < 0) {
        *psErr += "endings file: malformed ending block\n";
        return 1;
    }

    zf_walkinit(&w);
    while ((iRet = zf_dwalk(&w)) == 1) {
        std::string sRoot(w.szKey, static_cast<size_t>(w.cchKey));
        const unsigned char* pbEnd = d.zf_dbuffer.data() + d.cbDBuffer;
        const unsigned char* pb = d.zf_dbuffer.data() + w.ilData;
        for (;;) {
            zf_drecRecType rec;
            // The cut and the pattern number come from the file and are checked before use: a cut
            // longer than the root would make the subtraction below wrap round, and the pattern
            // number indexes rgsDictPat.
            if (zf_drecord(pb, pbEnd, &rec) != 0 || rec.cCut > static_cast<int>(sRoot.size()) ||
                rec.iDictPat >= d.crgDictPat) {
                *psErr += "stem file: malformed record of root \"" + zfp_ToPlain(sRoot) + "\"\n";
                return 1;
            }
            // Undoes the cut of zfp_BuildStems: root "dom" with cut 2 and text "am" gives "dam"
            // again, together with whatever followed the lemma in the record.
            std::string sLemma =
                sRoot.substr(0, sRoot.size() - rec.cCut) +
                std::string(reinterpret_cast<const char*>(rec.pchText), static_cast<size_t>(rec.cchText));
            psrc->rgStem.push_back(
                {zfp_ToPlain(sRoot), psrc->rgsDictPat[rec.iDictPat], zfp_ToPlain(sLemma), ""});
            pb = rec.pbNext;
            // One root can have several records. While another one follows, pb moves over the
            // single byte that separates it from the record before.
            if (!zf_dnextrec(pb, pbEnd, w.cchKey)) break;
            pb++;
        }
    }
    if (iRet < 0) {
        *psErr += "stem file: malformed block\n";
        return 1;
    }
    return 0;
}

// Writes the statements that zf_SrcParse reads. The order matters: tags and dictionary patterns
// are numbered by their place in the list, and the endings and rules must stand below their own
// "pattern" line.
std::string zf_SrcText(const zf_srcDictRecType& src) {
    std::string s;
    s += "lang " + src.sLang + "\n";
    s += "negfirst " + std::to_string(src.cNegFirst) + "\n";
    s += "\n";
    for (const std::string& sTag : src.rgsTag) s += "tag " + sTag + "\n";
    if (!src.rgExpl.empty()) s += "\n";
    for (const zf_srcExplRecType& expl : src.rgExpl)
        s += std::string("expl ") + expl.chKey + " \"" + expl.sText + "\"\n";
    s += "\n";
    for (const std::string& sName : src.rgsDictPat) s += "dictpattern " + sName + "\n";
    for (const zf_srcPatRecType& pat : src.rgPat) {
        s += "\npattern " + pat.sName + " " + pat.chExpl + "\n";
        for (const zf_srcEndingRecType& end : pat.rgEnding) {
            s += "  ending " + end.sEnding;
            for (const std::string& sTag : end.rgsTag) s += " " + sTag;
            s += "\n";
        }
        for (const zf_srcRuleRecType& rule : pat.rgRule)
            s += "  rule " + rule.sDictPat + " " + rule.sRootChange + " \"" + rule.sConstr + "\"\n";
    }
    if (!src.rgStem.empty()) s += "\n";
    for (const zf_srcStemRecType& stem : src.rgStem)
        s += "stem " + stem.sRoot + " " + stem.sDictPat + " " + stem.sRecord + "\n";
    return s;
}
