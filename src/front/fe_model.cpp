// The model directory of the front end (its settings, tag set, lemmas and known forms), the parameter
// files that point morfa and ftag at it, and the scores of tagged tokens against their gold tags.
#include "fe_model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

// Returns 0 on success and 1 if the file cannot be opened, in which case *pstr keeps its old
// content. Binary mode keeps the bytes exactly as stored.
int fe_ReadFile(const std::string& strName, std::string* pstr) {
    std::ifstream is(strName, std::ios::binary);
    if (!is) return 1;
    std::ostringstream os;
    // An empty file makes this insertion set the fail bit on os, not on is; the result is still an
    // empty string and a return of 0.
    os << is.rdbuf();
    *pstr = os.str();
    return 0;
}

// Replaces the whole file, since mode wb truncates it on opening. Returns 0, or 1 with a message
// in *pstrErr.
int fe_WriteFile(const std::string& strName, const std::string& str, std::string* pstrErr) {
    FILE* f = fopen(strName.c_str(), "wb");
    if (!f) {
        *pstrErr = "cannot write " + strName + ": " + strerror(errno);
        return 1;
    }
    size_t cb = fwrite(str.data(), 1, str.size(), f);
    // fclose stands first so that the file is closed even after a short write. It also flushes the
    // buffer, so a full disk may show up only here.
    if (fclose(f) != 0 || cb != str.size()) {
        *pstrErr = "cannot write " + strName + ": " + strerror(errno);
        return 1;
    }
    return 0;
}

// Only prefixes the working directory: with /home/u current, models/en becomes /home/u/models/en,
// and any .. parts stay in. If getcwd fails, the relative path comes back unchanged.
std::string fe_AbsPath(const std::string& str) {
    if (!str.empty() && str[0] == '/') return str;
    char sz[4096];
    if (!getcwd(sz, sizeof(sz))) return str;
    return std::string(sz) + "/" + str;
}

// Parameter file of a program run on the model: defines Model and includes the model's file.
std::string fe_Wrapper(const std::string& strModelAbs, const std::string& strFile) {
    // For the directory /m/en and the file a.par this gives two lines: Model = "/m/en" and
    // #include /m/en/a.par.
    return "Model = \"" + strModelAbs + "\"\n#include " + strModelAbs + "/" + strFile + "\n";
}

// front.txt and tagset.txt must be readable, while lemmas.txt and known.txt may be missing and
// then leave their containers as they were. A return of 1 can leave *pmod partly filled.
int fe_ModelLoad(feModelRecType* pmod, const std::string& strDir, std::string* pstrErr) {
    pmod->strDir = fe_AbsPath(strDir);
    std::string str;
    if (fe_ReadFile(pmod->strDir + "/front.txt", &str)) {
        *pstrErr = strDir + " holds no model (no front.txt)";
        return 1;
    }
    std::istringstream is(str);
    // These defaults hold for any key that front.txt leaves out.
    std::string strLine, strCharset = "iso-8859-2";
    int iLetter = 'x', iSymbol = '*';
    while (std::getline(is, strLine)) {
        std::istringstream ls(strLine);
        std::string strKey, strVal;
        ls >> strKey >> strVal;
        if (strKey == "charset") strCharset = strVal;
        // The character is stored as its decimal code, so "letter 120" gives 'x'.
        if (strKey == "letter") iLetter = atoi(strVal.c_str());
        if (strKey == "symbol") iSymbol = atoi(strVal.c_str());
    }
    if (fe_CharsOpen(&pmod->ch, strCharset.c_str(), pstrErr)) return 1;
    // Set after fe_CharsOpen, which is handed the same record, so that the values from front.txt
    // are the ones that stand.
    pmod->ch.bLetter = static_cast<unsigned char>(iLetter);
    pmod->ch.bSymbol = static_cast<unsigned char>(iSymbol);
    if (fe_ReadFile(pmod->strDir + "/tagset.txt", &str)) {
        *pstrErr = "cannot read " + strDir + "/tagset.txt";
        return 1;
    }
    if (fe_TagsetLoad(&pmod->ts, str, pstrErr)) return 1;
    if (fe_ReadFile(pmod->strDir + "/lemmas.txt", &str) == 0) {
        std::istringstream il(str);
        while (std::getline(il, strLine)) {
            size_t i = strLine.find('\t');
            // The key runs up to the second tab and so includes the first: "form, tab, tag" maps
            // to the rest of the line, matching the lookup in fe_LemmaOut. Lines with fewer than
            // two tabs are skipped, and a repeated key takes its last lemma.
            size_t j = i == std::string::npos ? i : strLine.find('\t', i + 1);
            if (j == std::string::npos) continue;
            pmod->mapLemma[strLine.substr(0, j)] = strLine.substr(j + 1);
        }
    }
    if (fe_ReadFile(pmod->strDir + "/known.txt", &str) == 0) {
        std::istringstream ik(str);
        while (std::getline(ik, strLine)) pmod->setKnown.insert(strLine);
    }
    return 0;
}

std::string fe_LemmaOut(const feModelRecType& mod, const feTokRecType& tok) {
    std::string strLow = fe_Lower(mod.ch, tok.strEng);
    auto it = mod.mapLemma.find(strLow + "\t" + tok.strTagEng);
    if (it != mod.mapLemma.end()) return it->second;
    const std::string& strL = tok.strLemmaEng;
    // An empty lemma, "=" or the engine form itself all mean the word as written, so the input's
    // own spelling is returned rather than a converted copy.
    if (strL.empty() || strL == "=" || strL == tok.strEng) return tok.strForm;
    std::string strForm = tok.strForm;
    if (strL.size() + 1 == tok.strEng.size() && tok.strEng.back() == '.' &&
        tok.strEng.compare(0, strL.size(), strL) == 0)
        return strForm.substr(0, strForm.size() - 1);  // an abbreviation without its period
    // The analyzer's lemma is in the model's character set and is converted for output.
    return fe_FromSet(mod.ch, strL);
}

// ---- Scores

void fe_ScoreAdd(feScoreRecType* psc, const feTagsetRecType& ts, const feTokRecType& tok, int fKnown) {
    // The whole tag must match for a token to count as correct; the categories below are counted
    // separately.
    int fOk = tok.strGold == tok.strTagEng;
    psc->lAll++;
    psc->lOk += fOk;
    (fKnown ? psc->lKnown : psc->lUnknown)++;
    (fKnown ? psc->lKnownOk : psc->lUnknownOk) += fOk;
    // Sized at the first token. A tag set with another number of categories would clear these
    // counts but not the totals, so one score record belongs to one tag set.
    if (psc->rglCatOk.size() != ts.rgstrCat.size()) psc->rglCatOk.assign(ts.rgstrCat.size(), 0);
    // Character i of a tag is the value of category i. Gold "AB-" against "AC-" scores for
    // categories 0 and 2 but not for the token. A position missing from either tag counts as a
    // miss, because the accuracy is later divided by all tokens.
    for (size_t i = 0; i < ts.rgstrCat.size(); i++)
        if (i < tok.strGold.size() && i < tok.strTagEng.size() && tok.strGold[i] == tok.strTagEng[i])
            psc->rglCatOk[i]++;
    if (!fOk) psc->mapConf[tok.strGold + "\t" + tok.strTagEng]++;
}

namespace {

// 3 of 8 gives "37.50". A zero total gives "0.00", which keeps nan out of the table and the JSON.
std::string fep_Pct(long lOk, long lAll) {
    char sz[32];
    snprintf(sz, sizeof(sz), "%.2f",
             lAll ? 100.0 * static_cast<double>(lOk) / static_cast<double>(lAll) : 0.0);
    return sz;
}

std::string fep_Json(const std::string& str) {
    std::string strOut = "\"";
    // The bytes are read as unsigned: with a signed char, those from 0x80 up would be negative and
    // fall into the control-character branch, breaking UTF-8 text.
    for (unsigned char c : str) {
        if (c == '"' || c == '\\') {
            strOut += '\\';
            strOut += static_cast<char>(c);
        } else if (c < 0x20) {
            char sz[8];
            snprintf(sz, sizeof(sz), "\\u%04x", c);
            strOut += sz;
        } else {
            strOut += static_cast<char>(c);
        }
    }
    return strOut + "\"";
}

}  // namespace

std::vector<std::pair<long, std::string>> fe_ScoreConfusions(const feScoreRecType& sc, size_t cMax) {
    std::vector<std::pair<long, std::string>> rg;
    for (auto& kv : sc.mapConf) rg.push_back({kv.second, kv.first});
    // The map has no fixed order, so equal counts are ordered by their key; this keeps the list,
    // and the cut to cMax, the same from run to run.
    std::sort(rg.begin(), rg.end(),
              [](const std::pair<long, std::string>& a, const std::pair<long, std::string>& b) {
                  return a.first != b.first ? a.first > b.first : a.second < b.second;
              });
    if (rg.size() > cMax) rg.resize(cMax);
    return rg;
}

std::string fe_ScoreTable(const feScoreRecType& sc, const feTagsetRecType& ts) {
    char sz[256];
    std::string str;
    snprintf(sz, sizeof(sz), "%-16s %8s %10s\n", "", "accuracy", "tokens");
    str += sz;
    struct {
        const char* psz;
        long lOk, lAll;
    } rg[] = {{"all tokens", sc.lOk, sc.lAll},
              {"known words", sc.lKnownOk, sc.lKnown},
              {"unknown words", sc.lUnknownOk, sc.lUnknown}};
    for (auto& r : rg) {
        snprintf(sz, sizeof(sz), "%-16s %7s%% %10ld\n", r.psz, fep_Pct(r.lOk, r.lAll).c_str(), r.lAll);
        str += sz;
    }
    str += "\ncategory         accuracy\n";
    for (size_t i = 0; i < ts.rgstrCat.size() && i < sc.rglCatOk.size(); i++) {
        snprintf(sz, sizeof(sz), "%-16s %7s%%\n", ts.rgstrCat[i].c_str(),
                 fep_Pct(sc.rglCatOk[i], sc.lAll).c_str());
        str += sz;
    }
    std::vector<std::pair<long, std::string>> rgConf = fe_ScoreConfusions(sc, 10);
    if (!rgConf.empty()) str += "\nmost frequent confusions (count, gold tag, chosen tag)\n";
    for (auto& c : rgConf) {
        size_t i = c.second.find('\t');
        // The key is gold tag, tab, chosen tag, as built in fe_ScoreAdd.
        std::string strGold = fe_TagText(ts, c.second.substr(0, i)),
                    strTag = fe_TagText(ts, c.second.substr(i + 1));
        str += std::to_string(c.first) + "\t" + strGold + "\t" + strTag + "\n";
    }
    return str;
}

std::string fe_ScoreJson(const feScoreRecType& sc, const feTagsetRecType& ts) {
    std::string str = "{\n";
    // Each part ends with a comma, so another member must follow the last one; "categories" does.
    auto part = [&](const char* psz, long lOk, long lAll) {
        str += std::string("  ") + fep_Json(psz) + ": {\"tokens\": " + std::to_string(lAll) +
               ", \"correct\": " + std::to_string(lOk) + ", \"accuracy\": " + fep_Pct(lOk, lAll) + "},\n";
    };
    part("all", sc.lOk, sc.lAll);
    part("known", sc.lKnownOk, sc.lKnown);
    part("unknown", sc.lUnknownOk, sc.lUnknown);
    str += "  \"categories\": {";
    for (size_t i = 0; i < ts.rgstrCat.size() && i < sc.rglCatOk.size(); i++)
        str +=
            std::string(i ? ", " : "") + fep_Json(ts.rgstrCat[i]) + ": " + fep_Pct(sc.rglCatOk[i], sc.lAll);
    str += "},\n  \"confusions\": [";
    std::vector<std::pair<long, std::string>> rgConf = fe_ScoreConfusions(sc, 10);
    for (size_t k = 0; k < rgConf.size(); k++) {
        size_t i = rgConf[k].second.find('\t');
        str += std::string(k ? ", " : "") +
               "{\"gold\": " + fep_Json(fe_TagText(ts, rgConf[k].second.substr(0, i))) +
               ", \"tagged\": " + fep_Json(fe_TagText(ts, rgConf[k].second.substr(i + 1))) +
               ", \"count\": " + std::to_string(rgConf[k].first) + "}";
    }
    str += "]\n}\n";
    return str;
}
