// Compressed key file writer: validates keys and records, chooses cut counts and the rewrite table,
// packs front-coded entries into blocks and lays out header, index, language and pattern names.
#include "zb_cpdwrite.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "zb_check.h"
#include "zb_cpd.h"
#include "zb_outfile.h"

namespace {

// The width cch is a minimum: a larger number would come out longer and shift all that follows, so
// callers check the limits first. 28 with width 4 gives "001C".
std::string zbp_CpdwHex(unsigned long l, int cch) {
    char sz[16];
    snprintf(sz, sizeof sz, "%0*lX", cch, l);
    return sz;
}

size_t zbp_CpdwCommon(const std::string& s1, const std::string& s2) {
    size_t i = 0;
    while (i < s1.size() && i < s2.size() && s1[i] == s2[i]) i++;
    return i;
}

bool zbp_CpdwText(const std::string& s) {
    for (unsigned char ch : s)
        if (ch < 32) return false;
    return true;
}

// Keys from the source parser carry a line number; for keys built otherwise the message names the
// key itself.
std::string zbp_CpdwWhere(const cpdwKeyRecType& key) {
    if (key.lLine > 0) return "line " + std::to_string(key.lLine) + ": ";
    return "key \"" + key.sKey + "\": ";
}

// The stored bytes of a record: cut count, number, own characters.
std::string zbp_CpdwRecordBytes(const std::string& sKey, const cpdwRecordRecType& rec) {
    // The cut count is the number of characters dropped from the key's end before the record's own
    // text is added. Given explicitly, it is stored with sText unchanged.
    int c = rec.cCut;
    std::string sText = rec.sText;
    if (c == ZB_CPDW_CUT_AUTO) {
        // Take as much of the value from the front of the key as it shares.
        size_t cchCommon = zbp_CpdwCommon(sKey, rec.sText);
        c = ZB_CPD_CUT_WHOLE;
        // Key "walking" with value "walked" shares 4 characters, so the cut is 7 - 4 = 3 and the
        // text "ed". A cut of 30 or more cannot be stored, as 30 means "nothing from the key"; the
        // value is then kept in full, as it is when nothing is shared.
        if (cchCommon > 0 && sKey.size() - cchCommon < ZB_CPD_CUT_WHOLE) {
            c = static_cast<int>(sKey.size() - cchCommon);
            sText = rec.sText.substr(cchCommon);
        }
    }
    std::string s;
    s += static_cast<char>(c);
    s += static_cast<char>(rec.n);
    s += sText;
    return s;
}

// Runs before anything is laid out, so the later steps can rely on each number fitting its byte or
// hex field. The first problem found ends the check.
int zbp_CpdwCheck(const cpdwSourceRecType& src, std::string* psErr) {
    if (src.cbBlockMax < 1 || src.cbBlockMax > 0xFFFF) {
        *psErr = "maximum block size " + std::to_string(src.cbBlockMax) + " is not between 1 and 65535";
        return 1;
    }
    std::string sLang = src.sLang;
    for (char& ch : sLang) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    if (sLang != "CZ" && sLang != "SK" && sLang != "PL" && sLang != "EN" && sLang != "GE") {
        *psErr = "language code \"" + src.sLang + "\" is none of CZ, SK, PL, EN, GE";
        return 1;
    }
    for (const std::string& sName : src.rgsPatterns) {
        // A tab closes each name in the stored name list, so a name holding one would be split in
        // two.
        if (sName.find('\t') != std::string::npos || sName.find('\0') != std::string::npos) {
            *psErr = "pattern name \"" + sName + "\" holds a tab or NUL";
            return 1;
        }
    }
    for (const cpdwKeyRecType& key : src.rgkey) {
        std::string sWhere = zbp_CpdwWhere(key);
        if (key.sKey.empty() || key.sKey.size() >= ZB_CPD_KEY_MAX || !zbp_CpdwText(key.sKey)) {
            *psErr = sWhere + "a key needs 1 to 249 characters, none of them a control character";
            return 1;
        }
        if (key.rgrec.empty()) {
            *psErr = sWhere + "key without a record";
            return 1;
        }
        if (key.rgrec.size() > 1 && key.sKey.size() > ZB_CPD_PREFIX_MAX) {
            *psErr = sWhere + "a key with several records may have at most 31 characters";
            return 1;
        }
        for (const cpdwRecordRecType& rec : key.rgrec) {
            if (rec.n < 0 || rec.n > 255) {
                *psErr = sWhere + "number " + std::to_string(rec.n) + " is not between 0 and 255";
                return 1;
            }
            // 30 is allowed as the "whole value" mark, but 31 is not, since in the file that byte
            // announces a reference to the rewrite table.
            if (rec.cCut != ZB_CPDW_CUT_AUTO && (rec.cCut < 0 || rec.cCut > ZB_CPD_CUT_WHOLE)) {
                *psErr = sWhere + "cut count " + std::to_string(rec.cCut) + " is not between 0 and 30";
                return 1;
            }
            if (!zbp_CpdwText(rec.sText)) {
                *psErr = sWhere + "a value holds a control character";
                return 1;
            }
        }
    }
    return 0;
}

// Chooses the records stored once in the rewrite table: those whose references save the most bytes,
// while the table (closed by a 0 byte) stays within 255 bytes. Fills the table and each record's place.
void zbp_CpdwRewrite(const std::vector<std::string>& rgsRecords, std::string* psTable,
                     std::map<std::string, int>* pmapPlace) {
    // Equal stored bytes count together even under different keys: "walking"/"walked" and
    // "talking"/"talked" both give cut 3 and "ed" when their numbers agree.
    std::map<std::string, long> mapCount;
    for (const std::string& s : rgsRecords) mapCount[s]++;
    std::vector<std::pair<long, std::string>> rgCand;
    for (const auto& it : mapCount) {
        long cb = static_cast<long>(it.first.size()), k = it.second;
        // Stored inline, k copies take k * cb bytes; as references they take 2 bytes each plus cb
        // once in the table. With cb = 5 and k = 3 that saves 15 - 6 - 5 = 4. A record used once
        // never pays off.
        long lSaving = k * cb - 2 * k - cb;
        if (lSaving > 0) rgCand.push_back({lSaving, it.first});
    }
    // Candidates arrive in the map's byte order and ties keep it, so the same input gives the same
    // table.
    std::stable_sort(rgCand.begin(), rgCand.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& cand : rgCand) {
        // One byte is held back for the closing 0. A record that does not fit is skipped rather
        // than ending the loop, because a shorter one further on may still fit.
        if (psTable->size() + cand.second.size() > ZB_CPD_REWRITE_MAX - 1) continue;
        (*pmapPlace)[cand.second] = static_cast<int>(psTable->size());
        *psTable += cand.second;
    }
    if (!psTable->empty()) *psTable += '\0';
}

}  // namespace

// Turns a source into the complete file image in memory. All checks come before the first byte is
// put into *psFile, so it stays empty on failure.
int zb_CpdWrite(const cpdwSourceRecType& src, std::string* psFile, std::string* psErr) {
    psFile->clear();
    psErr->clear();
    if (zbp_CpdwCheck(src, psErr)) return 1;

    // Sorting pointers leaves the const source untouched; they point into src.rgkey.
    std::vector<const cpdwKeyRecType*> rgpkey;
    for (const cpdwKeyRecType& key : src.rgkey) rgpkey.push_back(&key);
    // std::string compares bytes as unsigned, so codes above 127 sort after the lower ones. Front
    // coding and the ascending index both depend on this order.
    std::sort(rgpkey.begin(), rgpkey.end(),
              [](const cpdwKeyRecType* a, const cpdwKeyRecType* b) { return a->sKey < b->sKey; });
    // After sorting, equal keys are neighbours. The source parser merges them itself, so this
    // concerns sources built another way.
    for (size_t i = 1; i < rgpkey.size(); i++) {
        if (rgpkey[i]->sKey == rgpkey[i - 1]->sKey) {
            *psErr = zbp_CpdwWhere(*rgpkey[i]) + "key given twice";
            return 1;
        }
    }

    // Runs parallel to rgpkey: entry i holds the stored records of the i-th sorted key.
    std::vector<std::vector<std::string>> rgrgsRecords;
    std::vector<std::string> rgsAll;
    for (const cpdwKeyRecType* pkey : rgpkey) {
        rgrgsRecords.emplace_back();
        for (const cpdwRecordRecType& rec : pkey->rgrec) {
            rgrgsRecords.back().push_back(zbp_CpdwRecordBytes(pkey->sKey, rec));
            rgsAll.push_back(rgrgsRecords.back().back());
        }
    }
    std::string sRewrite;
    std::map<std::string, int> mapPlace;
    // Without the table mapPlace stays empty, and all records are then written inline.
    if (src.fRewrite) zbp_CpdwRewrite(rgsAll, &sRewrite, &mapPlace);

    // Blocks: a key and all its records stay in one block, whose first entry has prefix 0.
    std::vector<std::string> rgsBlocks, rgsIndexKeys;
    std::string sBlock, sPrev;
    for (size_t i = 0; i < rgpkey.size(); i++) {
        const std::string& sKey = rgpkey[i]->sKey;
        // Builds the bytes of key i with p characters taken over from the key before it: after
        // "walk", "walking" becomes byte 4 and "ing".
        auto fnEntries = [&](size_t p) {
            std::string s;
            s += static_cast<char>(p);
            s += sKey.substr(p);
            for (size_t r = 0; r < rgrgsRecords[i].size(); r++) {
                // A further record repeats the key by giving its full length as the prefix, with
                // no characters after it. A new key always adds at least one character, since the
                // keys are distinct and ascending.
                if (r > 0) s += static_cast<char>(sKey.size());
                const std::string& sRec = rgrgsRecords[i][r];
                auto it = mapPlace.find(sRec);
                if (it != mapPlace.end()) {
                    s += static_cast<char>(ZB_CPD_REWRITE_REF);
                    s += static_cast<char>(it->second);
                } else {
                    s += sRec;
                }
            }
            return s;
        };
        std::string sEntries = fnEntries(
            sBlock.empty() ? 0 : std::min<size_t>(zbp_CpdwCommon(sPrev, sKey), ZB_CPD_PREFIX_MAX));
        // The key no longer fits, so the block is closed and the entry rebuilt with prefix 0: its
        // predecessor is not in the new block. sPrev is still the last key of the closed block,
        // which becomes that block's index key.
        if (!sBlock.empty() && static_cast<long>(sBlock.size() + sEntries.size()) > src.cbBlockMax) {
            rgsBlocks.push_back(sBlock);
            rgsIndexKeys.push_back(sPrev);
            sBlock.clear();
            sEntries = fnEntries(0);
        }
        // Tested after the rebuild, because the full key can make the entry longer, and also for a
        // key that opens the first block.
        if (static_cast<long>(sEntries.size()) > src.cbBlockMax) {
            *psErr = zbp_CpdwWhere(*rgpkey[i]) + "the key with its records needs " +
                     std::to_string(sEntries.size()) + " bytes, more than the maximum block size " +
                     std::to_string(src.cbBlockMax);
            return 1;
        }
        sBlock += sEntries;
        sPrev = sKey;
    }
    // Empty when the source has no keys; the file then has no data block and one empty index key.
    if (!sBlock.empty()) {
        rgsBlocks.push_back(sBlock);
        rgsIndexKeys.push_back(sPrev);
    }
    // A last index key closes the index without a block of its own; it keeps the keys ascending.
    rgsIndexKeys.push_back(sPrev);

    std::string sIndex;
    for (const std::string& s : rgsIndexKeys) sIndex += s + '\0';
    // One start position plus one size per block, which equals the number of index keys: two
    // blocks give 3.
    size_t cBlockPos = rgsBlocks.size() + 1;
    if (sIndex.size() > 0xFFFF || cBlockPos > 0xFFFF) {
        *psErr = "too many keys: the index needs more than 65535 bytes or entries; raise the block size";
        return 1;
    }
    std::string sPatterns;
    for (const std::string& sName : src.rgsPatterns) sPatterns += sName + '\t';
    if (sPatterns.size() >= ZB_CPD_PATTERNS_MAX) {
        *psErr = "the pattern names need " + std::to_string(sPatterns.size()) + " bytes, at most 65534 fit";
        return 1;
    }
    unsigned long lIndexPos = ZB_CPD_HEADER_SIZE;
    for (const std::string& s : rgsBlocks) lIndexPos += s.size();
    if (lIndexPos > 0xFFFFFFFFul) {
        *psErr = "the data blocks exceed the 4 GB the index offset can address";
        return 1;
    }

    std::string& sOut = *psFile;
    // The fields take 8 + 4 + 4 + 4 + 8 = 28 characters, the header size. The zeros start at 20,
    // where the checksum is put at the end.
    sOut = zbp_CpdwHex(lIndexPos, 8) + zbp_CpdwHex(src.cbBlockMax, 4) + zbp_CpdwHex(sIndex.size(), 4) +
           zbp_CpdwHex(cBlockPos, 4) + "00000000";
    for (const std::string& s : rgsBlocks) sOut += s;
    sOut += sIndex;
    // The first number is the start of the first block and the rest are block sizes, so positions
    // come from adding up. Blocks of 100 and 80 bytes give starts 28 and 128 and the end 208,
    // where the index begins.
    sOut += zbp_CpdwHex(ZB_CPD_HEADER_SIZE, 4);
    for (const std::string& s : rgsBlocks) sOut += zbp_CpdwHex(s.size(), 4);
    // Two digits are enough, as the table with its closing 0 has at most 255 bytes.
    sOut += zbp_CpdwHex(sRewrite.size(), 2);
    for (unsigned char ch : sRewrite) sOut += zbp_CpdwHex(ch, 2);
    for (char ch : src.sLang) sOut += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    // The trailer is appended as it stands, outside the pattern size, and before the checksum is
    // put in.
    sOut += zbp_CpdwHex(sPatterns.size(), 8) + sPatterns + src.sTrailer;
    // The two reserved header fields carry the file's checksum, which readers verify.
    zb_SumPut(&sOut, ZB_CPD_SUM_POS);
    return 0;
}

int zb_CpdWriteFile(const cpdwSourceRecType& src, const char* pszFile, std::string* psErr) {
    std::string sFile;
    // The image is built first, so a source that fails the checks never touches the disk.
    if (zb_CpdWrite(src, &sFile, psErr)) return 1;
    // The file is written beside its name and renamed into place when complete: a failure leaves an
    // older file of the name as it was.
    std::string strErr;
    if (zb_OutFileWriteAll(pszFile, sFile.data(), sFile.size(), &strErr)) {
        *psErr = "cannot write " + strErr;
        return 1;
    }
    return 0;
}
