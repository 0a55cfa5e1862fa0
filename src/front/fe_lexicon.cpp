// A full-form dictionary source and unknown-word rules learned from tagged training forms (engine forms,
// lemmas and tags in the model's character set), ready for dictbuild and cpdbuild.
#include <algorithm>
#include <map>

#include "fe_front.h"

namespace {

// A lemma the dictionary can hold as it is: no blanks, and none of the characters that end a lemma
// or start its tag set or explanations.
int fep_LemmaOk(const std::string& str) {
    if (str.empty() || str.size() > 100) return 0;
    for (char c : str)
        if (c == ' ' || c == '\t' || c == '-' || c == '`' || c == '+' || c == '_' || c == '/') return 0;
    return 1;
}

// The tag with chTo at the title position where it has chFrom (the tag itself otherwise).
std::string fep_Mark(const feLexOptRecType& opt, const std::string& strTag, char chFrom, char chTo) {
    std::string str = strTag;
    if (opt.iTitlePos >= 0 && static_cast<size_t>(opt.iTitlePos) < str.size() &&
        str[opt.iTitlePos] == chFrom)
        str[opt.iTitlePos] = chTo;
    return str;
}

std::string fep_Title(const feLexOptRecType& opt, const std::string& strTag) {
    return fep_Mark(opt, strTag, '-', opt.chTitle);
}

// Whether a tag has no title mark: a mark belongs to where a word stands, not to the form, and
// stays out of its companions.
bool fep_Unmarked(const feLexOptRecType& opt, const std::string& strTag) {
    return opt.iTitlePos < 0 || static_cast<size_t>(opt.iTitlePos) >= strTag.size() ||
           strTag[opt.iTitlePos] == '-';
}

// Companions of each unmarked tag: the tags that at least dExtendShare of the forms seen at least
// c_cExtendSeen times with the tag also have (a tag of at least c_cExtendForms such forms). A rare
// form's tags are often only part of what the form can be (a past tense seen, its participle not).
const long c_cExtendSeen = 3, c_cExtendForms = 5;

}  // namespace

std::string fe_Lexicon(const feCharsRecType& ch, const std::vector<feLexTokRecType>& rgtok,
                       const std::unordered_map<std::string, int>* psetKeep, const feLexOptRecType& opt) {
    // Entry: (lower-case form without a final period, abbreviation) -> lemmas in order, each with its
    // tags in order.
    struct entryRecType {
        std::string strForm;
        int fAbbr;
        std::vector<std::string> rgstrLemma;
        std::vector<std::vector<std::string>> rgrgstrTag;
    };
    std::vector<entryRecType> rgent;
    std::unordered_map<std::string, size_t> mapEnt;
    std::unordered_map<std::string, long> mapCount;  // occurrences of each lower-case form
    for (const feLexTokRecType& tok : rgtok) {
        std::string strW = fe_Lower(ch, tok.strForm);
        if (opt.iRareGuess > 0 || opt.iExtend > 0 || opt.iTitlePlain > 0) mapCount[strW]++;
        if (psetKeep && !psetKeep->count(strW)) continue;
        int fAbbr = 0;
        if (strW.size() > 1 && strW.back() == '.') {
            strW.pop_back();
            fAbbr = 1;
        }
        if (strW.size() > 31) continue;
        std::string strKey = strW + (fAbbr ? "\1" : "\2");
        auto it = mapEnt.find(strKey);
        if (it == mapEnt.end()) {
            it = mapEnt.emplace(strKey, rgent.size()).first;
            rgent.push_back({strW, fAbbr, {}, {}});
        }
        entryRecType& ent = rgent[it->second];
        std::string strLemma = tok.strLemma.empty() ? strW : tok.strLemma;
        if (!fep_LemmaOk(strLemma)) strLemma = "=";
        size_t iL =
            std::find(ent.rgstrLemma.begin(), ent.rgstrLemma.end(), strLemma) - ent.rgstrLemma.begin();
        if (iL == ent.rgstrLemma.size()) {
            ent.rgstrLemma.push_back(strLemma);
            ent.rgrgstrTag.emplace_back();
        }
        std::vector<std::string>& rgstrTag = ent.rgrgstrTag[iL];
        if (std::find(rgstrTag.begin(), rgstrTag.end(), tok.strTag) == rgstrTag.end())
            rgstrTag.push_back(tok.strTag);
    }
    std::map<std::string, std::vector<std::string>> mapCompanion;
    if (opt.iExtend > 0) {
        std::map<std::string, long> mapHas;
        std::map<std::pair<std::string, std::string>, long> mapPair;
        for (const entryRecType& ent : rgent) {
            if (ent.fAbbr || mapCount[ent.strForm] < c_cExtendSeen) continue;
            std::vector<std::string> rgstrT;
            for (const std::vector<std::string>& rgstr : ent.rgrgstrTag)
                for (const std::string& strT : rgstr)
                    if (fep_Unmarked(opt, strT) &&
                        std::find(rgstrT.begin(), rgstrT.end(), strT) == rgstrT.end())
                        rgstrT.push_back(strT);
            for (const std::string& strX : rgstrT) {
                mapHas[strX]++;
                for (const std::string& strY : rgstrT)
                    if (strY != strX) mapPair[{strX, strY}]++;
            }
        }
        for (const auto& kv : mapPair) {
            long cHas = mapHas[kv.first.first];
            if (cHas >= c_cExtendForms && kv.second >= opt.dExtendShare * static_cast<double>(cHas))
                mapCompanion[kv.first.first].push_back(kv.first.second);
        }
    }
    std::string str = "lang EN\ntag " + opt.strOther + "\n";
    str += "dictpattern std\ndictpattern abbr\ndictpattern hyph\n";
    str += "pattern lex x\n  ending 0 " + opt.strOther + "\n  rule std 0 \"0,0,\"\n";
    str += "pattern abbrs x\n  ending 0 " + opt.strOther + "\n  rule abbr 0 \"0,0,\"\n";
    for (entryRecType& ent : rgent) {
        const char* pszPat = ent.fAbbr ? " abbr " : " std ";
        // A rare form's tags gain their companions (under the lemma of the tag they accompany, when
        // the form has none of them yet).
        if (!mapCompanion.empty() && !ent.fAbbr && mapCount[ent.strForm] <= opt.iExtend) {
            std::vector<std::string> rgstrHave;
            for (const std::vector<std::string>& rgstr : ent.rgrgstrTag)
                rgstrHave.insert(rgstrHave.end(), rgstr.begin(), rgstr.end());
            for (std::vector<std::string>& rgstr : ent.rgrgstrTag) {
                size_t c = rgstr.size();
                for (size_t j = 0; j < c; j++) {
                    auto it = mapCompanion.find(rgstr[j]);
                    if (it == mapCompanion.end()) continue;
                    for (const std::string& strY : it->second)
                        if (std::find(rgstrHave.begin(), rgstrHave.end(), strY) == rgstrHave.end()) {
                            rgstr.push_back(strY);
                            rgstrHave.push_back(strY);
                        }
                }
            }
        }
        // A rare form seen in titles may stand in running text too ("Capitol", "capitol"): its
        // small-letter entry gets each title-marked tag without the mark as well (the capitalised
        // entry below keeps the marks).
        if (opt.iTitlePlain > 0 && !ent.fAbbr && mapCount[ent.strForm] <= opt.iTitlePlain)
            for (std::vector<std::string>& rgstr : ent.rgrgstrTag)
                for (size_t j = 0, c = rgstr.size(); j < c; j++) {
                    std::string strP = fep_Mark(opt, rgstr[j], opt.chTitle, '-');
                    if (std::find(rgstr.begin(), rgstr.end(), strP) == rgstr.end()) rgstr.push_back(strP);
                }
        for (size_t i = 0; i < ent.rgstrLemma.size(); i++) {
            str += "stem " + ent.strForm + pszPat + ent.rgstrLemma[i] + "+";
            for (size_t j = 0; j < ent.rgrgstrTag[i].size(); j++)
                str += (j ? "/" : "") + ent.rgrgstrTag[i][j];
            str += "\n";
        }
        // A rare form may have tags that training did not show: a second entry with the placeholder
        // tag X has the analyzer add the tags its unknown-word rules guess for the form (lemma "=",
        // which stands for the form, so that the entry stays apart from the form's own lemmas).
        if (opt.iRareGuess > 0 && !ent.fAbbr && ent.strForm.size() > 1 &&
            mapCount[ent.strForm] <= opt.iRareGuess &&
            std::find(ent.rgstrLemma.begin(), ent.rgstrLemma.end(), "=") == ent.rgstrLemma.end())
            str += "stem " + ent.strForm + " std =+X\n";
        // Any capitalised word may stand in a title: the form with a capital first letter gets the
        // tags marked as title words (the analyzer also reads it folded to lower case).
        unsigned char b0 = static_cast<unsigned char>(ent.strForm[0]);
        if (opt.iTitlePos < 0 || !tx_CharsetIsLower(&ch.cs, b0) || ch.rgbUpper[b0] == b0) continue;
        std::string strCap = ent.strForm;
        strCap[0] = static_cast<char>(ch.rgbUpper[b0]);
        for (size_t i = 0; i < ent.rgstrLemma.size(); i++) {
            std::vector<std::string> rgstrT;
            for (const std::string& strTag : ent.rgrgstrTag[i]) {
                std::string strT = fep_Title(opt, strTag);
                if (std::find(rgstrT.begin(), rgstrT.end(), strT) == rgstrT.end()) rgstrT.push_back(strT);
            }
            str += "stem " + strCap + pszPat + ent.rgstrLemma[i] + "+";
            for (size_t j = 0; j < rgstrT.size(); j++) str += (j ? "/" : "") + rgstrT[j];
            str += "\n";
        }
    }
    return str;
}

std::string fe_Rules(const feCharsRecType& ch, const std::vector<feLexTokRecType>& rgtok,
                     const feLexOptRecType& opt) {
    // Occurrences of each lower-case form; the distinct tags of each form as written, in order.
    std::unordered_map<std::string, long> mapLc;
    std::vector<std::string> rgstrForm;
    std::unordered_map<std::string, std::vector<std::string>> mapTags;
    for (const feLexTokRecType& tok : rgtok) {
        mapLc[fe_Lower(ch, tok.strForm)]++;
        auto it = mapTags.find(tok.strForm);
        if (it == mapTags.end()) {
            it = mapTags.emplace(tok.strForm, std::vector<std::string>()).first;
            rgstrForm.push_back(tok.strForm);
        }
        if (std::find(it->second.begin(), it->second.end(), tok.strTag) == it->second.end())
            it->second.push_back(tok.strTag);
    }
    // A rule is keyed on the first character's class and a suffix: capital letters, small letters,
    // digits, or the character itself.
    std::string strU, strL, strD = "0123456789";
    for (int b = 1; b < 256; b++) {
        if (tx_CharsetIsUpper(&ch.cs, static_cast<unsigned char>(b))) strU += static_cast<char>(b);
        if (tx_CharsetIsLower(&ch.cs, static_cast<unsigned char>(b))) strL += static_cast<char>(b);
    }
    auto classOf = [&](unsigned char b) -> std::string {
        if (tx_CharsetIsUpper(&ch.cs, b)) return "U";
        if (tx_CharsetIsLower(&ch.cs, b)) return "L";
        if (b >= '0' && b <= '9') return "D";
        return std::string("=") + static_cast<char>(b);
    };
    struct keyRecType {
        std::string strParent;
        std::vector<std::string> rgstrTag;  // in the order first seen
        std::map<std::string, double> mapCount;
        double dTot = 0;
        std::map<std::string, double> mapP;
        std::vector<std::string> rgstrP;  // tags by probability, those above 0.001
        int iList = 0;
    };
    std::unordered_map<std::string, keyRecType> mapKey;
    std::vector<std::vector<std::string>> rgrgstrLevel(opt.iSuffMax + 2);
    for (const std::string& strW : rgstrForm) {
        if (mapLc[fe_Lower(ch, strW)] > opt.iRare || strW.size() > 40) continue;
        if (strW.find('^') != std::string::npos) continue;
        std::string strCl = classOf(static_cast<unsigned char>(strW[0]));
        const std::vector<std::string>& rgstrT = mapTags[strW];
        for (int k = -1; k <= opt.iSuffMax && k < static_cast<int>(strW.size()); k++) {
            std::string strKey = k < 0 ? "^" : strCl + "^" + strW.substr(strW.size() - k);
            auto it = mapKey.find(strKey);
            if (it == mapKey.end()) {
                it = mapKey.emplace(strKey, keyRecType()).first;
                rgrgstrLevel[k + 1].push_back(strKey);
                it->second.strParent = k < 0    ? ""
                                       : k == 0 ? "^"
                                                : strCl + "^" + strW.substr(strW.size() - k + 1);
            }
            keyRecType& key = it->second;
            for (const std::string& strT : rgstrT) {
                if (!key.mapCount.count(strT)) key.rgstrTag.push_back(strT);
                key.mapCount[strT]++;
            }
            key.dTot += static_cast<double>(rgstrT.size());
        }
    }
    // Shorter keys first: a key's distribution is smoothed with its parent's.
    std::vector<std::string> rgstrList;
    std::map<std::string, int> mapList;
    for (const std::vector<std::string>& rgstrKeys : rgrgstrLevel)
        for (const std::string& strKey : rgstrKeys) {
            keyRecType& key = mapKey[strKey];
            std::vector<std::string> rgstrT = key.rgstrTag;
            const keyRecType* pkeyPar = key.strParent.empty() ? nullptr : &mapKey[key.strParent];
            if (pkeyPar)
                for (const std::string& strT : pkeyPar->rgstrP)
                    if (!key.mapCount.count(strT)) rgstrT.push_back(strT);
            for (const std::string& strT : rgstrT) {
                auto itC = key.mapCount.find(strT);
                double dC = itC == key.mapCount.end() ? 0 : itC->second;
                if (!pkeyPar) {
                    key.mapP[strT] = dC / key.dTot;
                } else {
                    auto itP = pkeyPar->mapP.find(strT);
                    double dPar = itP == pkeyPar->mapP.end() ? 0 : itP->second;
                    key.mapP[strT] = (dC + opt.dTheta * dPar) / (key.dTot + opt.dTheta);
                }
            }
            std::stable_sort(rgstrT.begin(), rgstrT.end(), [&](const std::string& a, const std::string& b) {
                return key.mapP[a] > key.mapP[b];
            });
            for (const std::string& strT : rgstrT)
                if (key.mapP[strT] > 0.001) key.rgstrP.push_back(strT);
            std::string strV;
            for (size_t i = 0; i < rgstrT.size() && i < 8; i++)
                if (key.mapP[rgstrT[i]] * opt.dShare >= 1 || i == 0) strV += "<MMt>" + rgstrT[i];
            auto itL = mapList.find(strV);
            if (itL == mapList.end()) {
                itL = mapList.emplace(strV, static_cast<int>(rgstrList.size()) + 1).first;
                rgstrList.push_back(strV);
            }
            key.iList = itL->second;
        }
    std::string str = "%language EN\n^PREFMAX^\t1\n^SUFFMAX^\t" + std::to_string(opt.iSuffMax) + "\n^^0\t" +
                      std::to_string(rgstrList.size()) + "\n";
    for (size_t i = 0; i < rgstrList.size(); i++)
        str += "^^" + std::to_string(i + 1) + "\t" + rgstrList[i] + "\n";
    for (const std::vector<std::string>& rgstrKeys : rgrgstrLevel)
        for (const std::string& strKey : rgstrKeys) {
            std::string strN = std::to_string(mapKey[strKey].iList);
            if (strKey == "^") {
                str += "^\t" + strN + "\n";
                continue;
            }
            std::string strMembers, strSuf;
            if (strKey[0] == '=') {
                strMembers = strKey.substr(1, 1);
                strSuf = strKey.substr(3);
            } else {
                strMembers = strKey[0] == 'U' ? strU : strKey[0] == 'L' ? strL : strD;
                strSuf = strKey.substr(2);
            }
            for (char c : strMembers) str += std::string(1, c) + "^" + strSuf + "\t" + strN + "\n";
        }
    return str;
}
