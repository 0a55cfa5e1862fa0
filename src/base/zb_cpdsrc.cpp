// Readable source form of compressed key files: "%" directives (language, block size, pattern names),
// "#" comments and record lines "key<TAB>value[<TAB>number]"; parsing for the writer and printing back.
#include "zb_cpdsrc.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "zz_cp.h"

namespace {

// Converts a text of the source into collation code; false with a message for a byte the table does
// not know or a control character, which the file could not keep.
bool zbp_CpdSrcConvert(const std::string& s, const unsigned char* pTab, std::string* psOut,
                       std::string* psErr) {
    psOut->clear();
    for (unsigned char ch : s) {
        char sz[80];
        // Codes below 32 are kept for structure: a prefix byte, key length or cut count ends the
        // text before it, because keys and values are stored without a terminator. The writer
        // repeats this test on the converted codes.
        if (ch < 32) {
            snprintf(sz, sizeof sz, "control character 0x%02X in a key or value", ch);
            *psErr = sz;
            return false;
        }
        if (pTab[ch] == ZZ_CODE_UNMAPPED) {
            snprintf(sz, sizeof sz, "byte 0x%02X is not a character of the code table", ch);
            *psErr = sz;
            return false;
        }
        *psOut += static_cast<char>(pTab[ch]);
    }
    return true;
}

// Accepts plain decimal digits without sign or blanks. Nine digits at most keep std::stol inside a
// 32-bit long (999999999). An out-of-range number is still stored in *pl before false is returned,
// so callers use *pl after true alone.
bool zbp_CpdSrcNumber(const std::string& s, long lMin, long lMax, long* pl) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    *pl = std::stol(s);
    return *pl >= lMin && *pl <= lMax;
}

}  // namespace

// Works through the text in one pass and stops at the first bad line, which leaves psrc partly
// filled. Directives and records may come in any order, since the language is checked for presence
// after the last line.
int zb_CpdParseSource(const std::string& sText, const unsigned char* pTab, cpdwSourceRecType* psrc,
                      std::string* psErr) {
    *psrc = cpdwSourceRecType();
    psrc->cbBlockMax = ZB_CPDW_BLOCK_DEFAULT;
    psrc->fRewrite = 1;
    psErr->clear();
    bool fBlockSize = false;
    // Maps a converted key to its index in rgkey. An index stays valid when push_back moves the
    // vector's elements, where a pointer would not.
    std::map<std::string, size_t> mapKey;
    size_t ich = 0;
    long lLine = 0;
    auto fnFail = [&](const std::string& sMsg) {
        *psErr = "line " + std::to_string(lLine) + ": " + sMsg;
        return 1;
    };
    while (ich < sText.size()) {
        size_t ichEnd = sText.find('\n', ich);
        if (ichEnd == std::string::npos) ichEnd = sText.size();
        std::string sLine = sText.substr(ich, ichEnd - ich);
        // For a last line without a newline this steps past the end of the text, which ends the
        // loop.
        ich = ichEnd + 1;
        lLine++;
        if (!sLine.empty() && sLine.back() == '\r') sLine.pop_back();
        // The tab is looked for before '#' and '%', so "#a<TAB>b" is a record with key "#a", and a
        // pattern name from the source cannot hold a tab.
        size_t ichTab = sLine.find('\t');
        if (ichTab != std::string::npos) {
            std::string sRest = sLine.substr(ichTab + 1);
            std::string sValue = sRest, sNumber;
            size_t ichTab2 = sRest.find('\t');
            if (ichTab2 != std::string::npos) {
                sValue = sRest.substr(0, ichTab2);
                sNumber = sRest.substr(ichTab2 + 1);
            }
            cpdwRecordRecType rec = {ZB_CPDW_CUT_AUTO, 0, ""};
            long l = 0;
            // A second tab demands a number: "key<TAB>value<TAB>" fails on the empty one, and a
            // third tab fails as a non-digit. Without a second tab the number is 0.
            if (ichTab2 != std::string::npos && !zbp_CpdSrcNumber(sNumber, 0, 255, &l))
                return fnFail("the number \"" + sNumber + "\" is not a decimal between 0 and 255");
            rec.n = static_cast<int>(l);
            std::string sKey, sMsg;
            if (!zbp_CpdSrcConvert(sLine.substr(0, ichTab), pTab, &sKey, &sMsg) ||
                !zbp_CpdSrcConvert(sValue, pTab, &rec.sText, &sMsg))
                return fnFail(sMsg);
            if (sKey.empty()) return fnFail("empty key");
            if (sKey.size() >= ZB_CPD_KEY_MAX) return fnFail("key longer than 249 characters");
            // Lines with the same key need not be adjacent. Their records are collected under the
            // first one's entry, in source order, and lLine keeps that first line for messages.
            auto it = mapKey.find(sKey);
            if (it == mapKey.end()) {
                it = mapKey.emplace(sKey, psrc->rgkey.size()).first;
                psrc->rgkey.push_back(cpdwKeyRecType{sKey, {}, lLine});
            }
            cpdwKeyRecType& key = psrc->rgkey[it->second];
            key.rgrec.push_back(rec);
            // The length of such a key is stored as one byte below 32 ahead of each further
            // record. The test waits for the second record, so a longer key with one record
            // passes.
            if (key.rgrec.size() > 1 && key.sKey.size() > ZB_CPD_PREFIX_MAX)
                return fnFail("a key with several records may have at most 31 characters");
            continue;
        }
        if (sLine.empty() || sLine[0] == '#') continue;
        if (sLine[0] != '%') return fnFail("neither a record (key, tab, value) nor a % directive");
        size_t ichBlank = sLine.find(' ');
        std::string sName =
            sLine.substr(1, ichBlank == std::string::npos ? std::string::npos : ichBlank - 1);
        std::string sArg = ichBlank == std::string::npos ? "" : sLine.substr(ichBlank + 1);
        if (sName == "pattern") {
            psrc->rgsPatterns.push_back(sArg);
        } else if (sName == "language") {
            // An empty sLang means "not given yet". This holds because an empty argument is
            // refused by the code check below.
            if (!psrc->sLang.empty()) return fnFail("%language given twice");
            psrc->sLang = sArg;
            std::string sUpper = sArg;
            for (char& ch : sUpper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            if (sUpper != "CZ" && sUpper != "SK" && sUpper != "PL" && sUpper != "EN" && sUpper != "GE")
                return fnFail("language code \"" + sArg + "\" is none of CZ, SK, PL, EN, GE");
        } else if (sName == "blocksize") {
            // The default block size is already set, so a repeated directive needs a flag of its
            // own.
            if (fBlockSize) return fnFail("%blocksize given twice");
            fBlockSize = true;
            if (!zbp_CpdSrcNumber(sArg, 1, 0xFFFF, &psrc->cbBlockMax))
                return fnFail("block size \"" + sArg + "\" is not a decimal between 1 and 65535");
        } else {
            return fnFail("unknown directive %" + sName);
        }
    }
    if (psrc->sLang.empty()) {
        *psErr = "no %language line";
        return 1;
    }
    return 0;
}

int zb_CpdReadSource(const char* pszFile, const unsigned char* pTab, cpdwSourceRecType* psrc,
                     std::string* psErr) {
    // Binary mode hands the bytes over unchanged; the parser itself drops the '\r' of CR LF line
    // ends.
    std::ifstream f(pszFile, std::ios::binary);
    if (!f) {
        *psErr = std::string("cannot open ") + pszFile;
        return 1;
    }
    std::ostringstream os;
    os << f.rdbuf();
    if (f.bad()) {
        *psErr = std::string("cannot read ") + pszFile;
        return 1;
    }
    return zb_CpdParseSource(os.str(), pTab, psrc, psErr);
}

// Writes the directives first, then one line per record with its key repeated, which the parser
// gathers under one key again.
int zb_CpdDump(cpdRecType* pcpd, FILE* f) {
    fprintf(f, "%%language %s\n", pcpd->langenv.szLangCode);
    fprintf(f, "%%blocksize %u\n", static_cast<unsigned>(pcpd->cbBlockMax));
    std::vector<char> rgchName(pcpd->cbPatterns + 1);
    for (int i = 0; zb_CpdPatternOfIndex(pcpd, rgchName.data(), static_cast<int>(pcpd->cbPatterns), i) == 0;
         i++)
        fprintf(f, "%%pattern %s\n", rgchName.data());
    // A value is the key's front (under 250 characters) and characters of one block.
    std::vector<char> rgchValue(ZB_CPD_KEY_MAX + pcpd->cbBlockMax + 1);
    char szKey[ZB_CPD_KEY_MAX];
    int n, fNotFound;
    // The empty prefix matches any key, so the walk covers the whole file.
    zb_CpdFindFirstLonger(pcpd, "", szKey, sizeof szKey, rgchValue.data(),
                          static_cast<int>(rgchValue.size()), &n, &fNotFound);
    while (!fNotFound) {
        // Keys come back in collation code and are converted here, while values are already in the
        // character set. Overwriting szKey does not disturb the walk, whose position is kept in
        // pcpd.
        zb_CpdInvCvs(szKey, szKey);
        fprintf(f, "%s\t%s", szKey, rgchValue.data());
        // Zero is left out because the parser reads a missing number as 0.
        if (n != 0) fprintf(f, "\t%d", n);
        fputc('\n', f);
        zb_CpdGetNextLonger(pcpd, szKey, sizeof szKey, rgchValue.data(), static_cast<int>(rgchValue.size()),
                            &n, &fNotFound);
    }
    return 0;
}
