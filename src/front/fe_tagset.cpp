// Tag sets of the front end: a positional XPOS, a whole XPOS, or UPOS with FEATS, each category's values
// mapped to one character of the engine's tag and back; saved as text in the model directory.
#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "fe_front.h"

namespace {

// Characters handed out when a value offers none of its own, 62 in all and taken from left to
// right. '-' is left out of the pool, because among the features of a UPOS tag set it marks an
// absent one.
const char* const c_szPool = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Every category takes one character of the engine's tag, so this also bounds the tag's length for
// positional tags and for UPOS with its features.
const int c_cCatMax = 31;  // the tagger's limit of categories

// Tests plain ASCII ranges, so the answer does not depend on the locale. '-' passes here, and
// callers that must keep it out test for it themselves.
int fep_IsSafe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The UTF-8 characters of a string.
std::vector<std::string> fep_Chars(const std::string& str) {
    std::vector<std::string> rgstr;
    size_t i = 0;
    while (i < str.size()) {
        size_t iStart = i;
        long l;
        // When the decoder reports an error, one byte is taken as a character of its own. The loop
        // thus moves on over malformed UTF-8, and the pieces joined again give the input string.
        if (tx_Utf8Decode(str, &i, &l)) i = iStart + 1;
        rgstr.push_back(str.substr(iStart, i - iStart));
    }
    return rgstr;
}

// FEATS as name -> value ("_" and "" give none).
std::map<std::string, std::string> fep_Feats(const std::string& strFeats) {
    std::map<std::string, std::string> map;
    if (strFeats.empty() || strFeats == "_") return map;
    size_t i = 0;
    // The bound is <= so that the last piece, which has no '|' after it, is handled like the
    // others; j then becomes size() and i passes it, which ends the loop.
    while (i <= strFeats.size()) {
        size_t j = strFeats.find('|', i);
        if (j == std::string::npos) j = strFeats.size();
        std::string str = strFeats.substr(i, j - i);
        size_t k = str.find('=');
        // A piece without '=' is dropped, a second '=' stays in the value, and of two pieces with
        // the same name the later one wins. "Case=Nom|Number=Sing" gives Case -> Nom and Number ->
        // Sing.
        if (k != std::string::npos) map[str.substr(0, k)] = str.substr(k + 1);
        i = j + 1;
    }
    return map;
}

// Makes a category name fit for the parameter file: characters other than ASCII letters and digits
// become '_', and '_' is appended until the name is not in setUsed. The caller must add the result
// to setUsed itself.
std::string fep_CatName(const std::string& str, const std::set<std::string>& setUsed) {
    std::string strName;
    for (char c : str) strName += fep_IsSafe(c) && c != '-' ? c : '_';
    if (strName.empty()) strName = "C";
    std::string strUp = strName;
    for (char& c : strUp) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // The model file names its items FORM, LEMMA and TAG.
    if (strUp == "FORM" || strUp == "LEMMA" || strUp == "TAG") strName += "_";
    while (setUsed.count(strName)) strName += "_";
    return strName;
}

// Maps the values (most frequent first) of one category to characters: a value that is one safe
// character keeps it (positional tags), else a free character of the value itself, else of the pool.
int fep_MapValues(const std::map<std::string, long>& mapCount, int fKeepSingle,
                  std::map<std::string, char>* pmap, std::string* pstrErr, const std::string& strCat) {
    // Counts are stored negated so that an ascending sort puts the most frequent value first.
    // Equal counts fall back to the order of the values, so the same corpus gives the same mapping
    // each time.
    std::vector<std::pair<long, std::string>> rg;
    for (auto& kv : mapCount) rg.push_back({-kv.second, kv.first});
    std::sort(rg.begin(), rg.end());
    std::set<char> setUsed;
    // The map may come in with entries, such as "" -> '-' for an absent feature; their characters
    // count as taken.
    for (auto& kv : *pmap) setUsed.insert(kv.second);
    // This pass runs over all values before any longer value picks a character, so a value like
    // "N" cannot lose its own letter to a more frequent value of several bytes.
    if (fKeepSingle)
        for (auto& e : rg)
            if (e.second.size() == 1 && fep_IsSafe(e.second[0]) && !setUsed.count(e.second[0])) {
                (*pmap)[e.second] = e.second[0];
                setUsed.insert(e.second[0]);
            }
    for (auto& e : rg) {
        // Values served by the first pass or entered by the caller keep their character.
        if (pmap->count(e.second)) continue;
        char cFound = 0;
        // Tries the value's bytes in upper case from the left. With NOUN, VERB and NUM in falling
        // frequency, NOUN gets N, VERB gets V, and NUM finds N taken and gets U. Bytes outside
        // ASCII are not safe, so a value made of them alone goes to the pool.
        for (char c : e.second) {
            char cUp = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            if (fep_IsSafe(cUp) && cUp != '-' && !setUsed.count(cUp)) {
                cFound = cUp;
                break;
            }
        }
        // The loop does not start when the value itself gave a character.
        for (const char* p = c_szPool; !cFound && *p; p++)
            if (!setUsed.count(*p)) cFound = *p;
        if (!cFound) {
            *pstrErr =
                "category " + strCat + " has more than " + std::to_string(strlen(c_szPool) + 1) + " values";
            return 1;
        }
        (*pmap)[e.second] = cFound;
        // Marking the character as taken keeps the mapping one to one within the category, which
        // the inverse map of fe_TagsetBuild needs.
        setUsed.insert(cFound);
    }
    return 0;
}

}  // namespace

// Picks the kind of tag set from the tokens, then counts and maps the values of each category.
// Positions come first, then UPOS with FEATS, then the whole XPOS, so a corpus with XPOS of
// varying length and a UPOS everywhere uses UPOS. On a return of 1, *pstrErr says why and *pts may
// be half filled.
int fe_TagsetBuild(feTagsetRecType* pts, const std::vector<const feTokRecType*>& rgptok,
                   std::string* pstrErr) {
    *pts = feTagsetRecType();
    int fAllXpos = 1, fAllUpos = 1;
    // Lengths are counted in UTF-8 characters, not bytes, so a tag with an accented letter still
    // has one position for it.
    std::set<size_t> setLen;
    for (const feTokRecType* ptok : rgptok) {
        if (ptok->strXpos.empty())
            fAllXpos = 0;
        else
            setLen.insert(fep_Chars(ptok->strXpos).size());
        if (ptok->strUpos.empty()) fAllUpos = 0;
    }
    // Must come before the choice of kind: without tokens both flags are still 1, and an empty
    // UPOS tag set would be built.
    if (rgptok.empty()) {
        *pstrErr = "the corpus has no tokens";
        return 1;
    }
    std::set<std::string> setNames;
    // Tags "NNS1" and "VB--" give the single length 4 and count as positional; "NN" and "VBD" give
    // two lengths and do not. Tags of one character are left to the other kinds.
    if (fAllXpos && setLen.size() == 1 && *setLen.begin() > 1) {
        pts->iKind = FE_TS_POSITIONS;
        size_t cPos = *setLen.begin();
        if (cPos > static_cast<size_t>(c_cCatMax)) {
            *pstrErr = "the tags have " + std::to_string(cPos) + " positions, at most 31 are possible";
            return 1;
        }
        std::vector<std::map<std::string, long>> rgmapCount(cPos);
        for (const feTokRecType* ptok : rgptok) {
            std::vector<std::string> rgch = fep_Chars(ptok->strXpos);
            // rgch[i] is in range because every tag was found to have exactly cPos characters.
            for (size_t i = 0; i < cPos; i++) rgmapCount[i][rgch[i]]++;
        }
        for (size_t i = 0; i < cPos; i++) {
            pts->rgstrCat.push_back(fep_CatName("P" + std::to_string(i + 1), setNames));
            setNames.insert(pts->rgstrCat.back());
        }
        // Sized before the loop, which passes pointers to the elements.
        pts->rgmapVal.resize(cPos);
        for (size_t i = 0; i < cPos; i++)
            if (fep_MapValues(rgmapCount[i], 1, &pts->rgmapVal[i], pstrErr, pts->rgstrCat[i])) return 1;
    } else if (fAllUpos) {
        pts->iKind = FE_TS_UPOS_FEATS;
        std::map<std::string, long> mapUpos;
        std::map<std::string, std::map<std::string, long>> mapFeat;
        for (const feTokRecType* ptok : rgptok) {
            mapUpos[ptok->strUpos]++;
            for (auto& kv : fep_Feats(ptok->strFeats)) mapFeat[kv.first][kv.second]++;
        }
        std::vector<std::string> rgstrFeat;
        for (auto& kv : mapFeat) rgstrFeat.push_back(kv.first);
        // Ignoring case follows the order CoNLL-U asks for in FEATS. The sorted order becomes the
        // category order, and fe_TagFromEngine writes the features in that order.
        std::sort(rgstrFeat.begin(), rgstrFeat.end(), [](const std::string& a, const std::string& b) {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        });
        // The 1 is UPOS itself, so up to 30 features fit.
        if (rgstrFeat.size() + 1 > static_cast<size_t>(c_cCatMax)) {
            *pstrErr =
                "UPOS and " + std::to_string(rgstrFeat.size()) + " features make more than 31 categories";
            return 1;
        }
        pts->rgstrCat.push_back(fep_CatName("UPOS", setNames));
        setNames.insert(pts->rgstrCat.back());
        pts->rgmapVal.resize(rgstrFeat.size() + 1);
        if (fep_MapValues(mapUpos, 0, &pts->rgmapVal[0], pstrErr, "UPOS")) return 1;
        for (size_t i = 0; i < rgstrFeat.size(); i++) {
            // The feature name is stored as the corpus has it, not passed through fep_CatName,
            // since fe_TagToEngine looks it up in the token's FEATS and fe_TagFromEngine writes it
            // back.
            pts->rgstrCat.push_back(rgstrFeat[i]);
            // Entered before fep_MapValues runs, which then leaves it alone. A feature written
            // with an empty value, as in "Case=", therefore reads like an absent one.
            pts->rgmapVal[i + 1][""] = '-';  // the feature is absent
            if (fep_MapValues(mapFeat[rgstrFeat[i]], 0, &pts->rgmapVal[i + 1], pstrErr, rgstrFeat[i]))
                return 1;
        }
    } else if (fAllXpos) {
        pts->iKind = FE_TS_WHOLE;
        std::map<std::string, long> mapCount;
        for (const feTokRecType* ptok : rgptok) mapCount[ptok->strXpos]++;
        pts->rgstrCat.push_back("XPOS");
        pts->rgmapVal.resize(1);
        if (fep_MapValues(mapCount, 1, &pts->rgmapVal[0], pstrErr, "XPOS")) return 1;
    } else {
        *pstrErr = "not every token has a tag (XPOS, or UPOS)";
        return 1;
    }
    // Characters are unique within a category, so turning the map around loses no value. The same
    // character may stand for different values in different categories.
    pts->rgmapInv.assign(pts->rgmapVal.size(), {});
    for (size_t i = 0; i < pts->rgmapVal.size(); i++)
        for (auto& kv : pts->rgmapVal[i]) pts->rgmapInv[i][kv.second] = kv.first;
    return 0;
}

// Writes one character per category and returns 1 when the token's tag does not fit the tag set.
// The string is filled even then, with '?' for each unknown value, a character that fep_MapValues
// gives to no value. fe_Train relies on the return value to swap such tags for a known one.
int fe_TagToEngine(const feTagsetRecType& ts, const feTokRecType& tok, std::string* pstrEng) {
    pstrEng->clear();
    int fBad = 0;
    auto add = [&](size_t i, const std::string& strVal) {
        auto it = ts.rgmapVal[i].find(strVal);
        if (it == ts.rgmapVal[i].end()) {
            *pstrEng += '?';
            fBad = 1;
        } else {
            *pstrEng += it->second;
        }
    };
    if (ts.iKind == FE_TS_POSITIONS) {
        std::vector<std::string> rgch = fep_Chars(tok.strXpos);
        // A tag of another length is marked bad. Surplus characters are ignored and missing ones
        // are looked up as "", so the result still has one character per category.
        if (rgch.size() != ts.rgstrCat.size()) fBad = 1;
        for (size_t i = 0; i < ts.rgstrCat.size(); i++) add(i, i < rgch.size() ? rgch[i] : "");
    } else if (ts.iKind == FE_TS_WHOLE) {
        if (tok.strXpos.empty()) fBad = 1;
        add(0, tok.strXpos);
    } else {
        if (tok.strUpos.empty()) fBad = 1;
        add(0, tok.strUpos);
        std::map<std::string, std::string> mapF = fep_Feats(tok.strFeats);
        for (size_t i = 1; i < ts.rgstrCat.size(); i++) {
            auto it = mapF.find(ts.rgstrCat[i]);
            // An absent feature is looked up as "", which fe_TagsetBuild mapped to '-'. With the
            // features Case and Number, a NOUN with only Number=Sing can become "N-S".
            add(i, it == mapF.end() ? "" : it->second);
            // Matched features are removed, so what is left in mapF afterwards is what the tag set
            // does not know.
            if (it != mapF.end()) mapF.erase(it);
        }
        if (!mapF.empty()) {  // a feature never seen in training: the tag matches none
            *pstrEng += '?';
            fBad = 1;
        }
    }
    return fBad;
}

// Turns character i of an engine tag back into its value. A tag that is too short gives "?", and a
// character without a value in that category is returned as it stands.
std::string fe_CatValue(const feTagsetRecType& ts, const std::string& strEng, size_t i) {
    if (i >= strEng.size() || i >= ts.rgmapInv.size()) return "?";
    auto it = ts.rgmapInv[i].find(strEng[i]);
    return it == ts.rgmapInv[i].end() ? std::string(1, strEng[i]) : it->second;
}

// Undoes fe_TagToEngine for the fields that the kind of tag set covers and leaves the token's
// other fields alone.
void fe_TagFromEngine(const feTagsetRecType& ts, const std::string& strEng, feTokRecType* ptok) {
    if (ts.iKind == FE_TS_POSITIONS) {
        ptok->strXpos.clear();
        for (size_t i = 0; i < ts.rgstrCat.size(); i++) ptok->strXpos += fe_CatValue(ts, strEng, i);
    } else if (ts.iKind == FE_TS_WHOLE) {
        ptok->strXpos = fe_CatValue(ts, strEng, 0);
    } else {
        ptok->strUpos = fe_CatValue(ts, strEng, 0);
        std::string strFeats;
        for (size_t i = 1; i < ts.rgstrCat.size(); i++) {
            std::string strVal = fe_CatValue(ts, strEng, i);
            // '-' came back as "", the absent feature, and is not written: "N-S" gives FEATS
            // "Number=Sing", without Case.
            if (strVal.empty()) continue;
            strFeats += (strFeats.empty() ? "" : "|") + ts.rgstrCat[i] + "=" + strVal;
        }
        ptok->strFeats = strFeats.empty() ? "_" : strFeats;
    }
}

// Joins the tag into one string by way of a scratch token; UPOS and FEATS become, for instance,
// "NOUN|Number=Sing", and a tag without features is the UPOS alone.
std::string fe_TagText(const feTagsetRecType& ts, const std::string& strEng) {
    feTokRecType tok;
    fe_TagFromEngine(ts, strEng, &tok);
    if (ts.iKind != FE_TS_UPOS_FEATS) return tok.strXpos;
    return tok.strFeats == "_" ? tok.strUpos : tok.strUpos + "|" + tok.strFeats;
}

std::string fe_TagsetSave(const feTagsetRecType& ts) {
    // Indexed by iKind, so the order must follow the values of the FE_TS_ constants, and the words
    // must be those fe_TagsetLoad compares with.
    static const char* const rgszKind[] = {"positions", "whole", "upos-feats"};
    std::string str = std::string("kind\t") + rgszKind[ts.iKind] + "\n";
    for (size_t i = 0; i < ts.rgstrCat.size(); i++) {
        str += "category\t" + ts.rgstrCat[i] + "\n";
        // The character stands before the value, so the reader can cut at a fixed place and the
        // value may be empty, as it is for an absent feature.
        for (auto& kv : ts.rgmapVal[i]) str += std::string("value\t") + kv.second + "\t" + kv.first + "\n";
    }
    return str;
}

int fe_TagsetLoad(feTagsetRecType* pts, const std::string& strText, std::string* pstrErr) {
    *pts = feTagsetRecType();
    std::istringstream is(strText);
    std::string strLine;
    long lLine = 0;
    while (std::getline(is, strLine)) {
        lLine++;
        // Without a tab, substr takes the whole line as the key and the rest is empty.
        size_t i = strLine.find('\t');
        std::string strKey = strLine.substr(0, i),
                    strRest = i == std::string::npos ? "" : strLine.substr(i + 1);
        if (strKey == "kind") {
            pts->iKind = strRest == "positions" ? FE_TS_POSITIONS
                         : strRest == "whole"   ? FE_TS_WHOLE
                                                : FE_TS_UPOS_FEATS;
        } else if (strKey == "category") {
            pts->rgstrCat.push_back(strRest);
            pts->rgmapVal.emplace_back();
        } else if (strKey == "value" && !pts->rgmapVal.empty() && strRest.size() >= 2 &&
                   strRest[1] == '\t') {
            // A value line belongs to the category line before it; one that comes before any
            // category is refused. From "value", tab, "N", tab, "NOUN" the rest is "N", tab,
            // "NOUN", which maps NOUN to N.
            pts->rgmapVal.back()[strRest.substr(2)] = strRest[0];
        } else {
            *pstrErr = "tagset.txt: line " + std::to_string(lLine) + ": not a tag set line";
            return 1;
        }
    }
    if (pts->rgstrCat.empty()) {
        *pstrErr = "tagset.txt: no categories";
        return 1;
    }
    // The inverse map is not saved but derived again, as fe_TagsetBuild does it.
    pts->rgmapInv.assign(pts->rgmapVal.size(), {});
    for (size_t i = 0; i < pts->rgmapVal.size(); i++)
        for (auto& kv : pts->rgmapVal[i]) pts->rgmapInv[i][kv.second] = kv.first;
    return 0;
}
