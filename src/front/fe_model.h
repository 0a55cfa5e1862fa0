// The front end's model directory, file helpers, the lemma chosen for output, and scores of tagged
// tokens against gold tags (a table or JSON).
#ifndef FE_MODEL_H
#define FE_MODEL_H

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fe_front.h"

struct feModelRecType {
    std::string strDir;  // absolute
    feCharsRecType ch;
    feTagsetRecType ts;
    std::unordered_map<std::string, std::string> mapLemma;  // "lower-case engine form\tengine tag" -> lemma
    std::unordered_set<std::string> setKnown;               // the training forms (UTF-8)
};

int fe_ReadFile(const std::string& strName, std::string* pstr);
int fe_WriteFile(const std::string& strName, const std::string& str, std::string* pstrErr);
std::string fe_AbsPath(const std::string& str);
// A parameter file that defines Model (the model directory) and includes the model's file strFile.
std::string fe_Wrapper(const std::string& strModelAbs, const std::string& strFile);
int fe_ModelLoad(feModelRecType* pmod, const std::string& strDir, std::string* pstrErr);
// The lemma written for a tagged token: the training lemma of its form and tag, else the analyzer's,
// with the form as the input gave it wherever the analyzer's lemma is the form.
std::string fe_LemmaOut(const feModelRecType& mod, const feTokRecType& tok);

struct feScoreRecType {
    long lAll = 0, lOk = 0, lKnown = 0, lKnownOk = 0, lUnknown = 0, lUnknownOk = 0;
    std::vector<long> rglCatOk;
    std::unordered_map<std::string, long> mapConf;  // "gold\tchosen" -> count
};

void fe_ScoreAdd(feScoreRecType* psc, const feTagsetRecType& ts, const feTokRecType& tok, int fKnown);
std::vector<std::pair<long, std::string>> fe_ScoreConfusions(const feScoreRecType& sc, size_t cMax);
std::string fe_ScoreTable(const feScoreRecType& sc, const feTagsetRecType& ts);
std::string fe_ScoreJson(const feScoreRecType& sc, const feTagsetRecType& ts);

#endif
