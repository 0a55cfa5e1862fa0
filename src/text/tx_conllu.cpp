// CoNLL-U to the corpus markup and back: line validation, escapes, the tag table, the markup unit
// reader and the writing of sentences.
#include "tx_conllu.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// The order must follow the CU_ column enum, because messages and the -k lookup index this table
// with those constants.
const char* const rgpszCol[CU_COLS] = {"ID",    "FORM", "LEMMA",  "UPOS", "XPOS",
                                       "FEATS", "HEAD", "DEPREL", "DEPS", "MISC"};

// Error messages get their line prefix here. txp_WriteWord later searches for the first ": " to
// insert a column name, so the prefix must keep that form.
std::string txp_Ln(long lLine, const std::string& str) {
    return "line " + std::to_string(lLine) + ": " + str;
}

// Returns one piece more than there are separators and keeps empty pieces, so "a", tab, tab, "b"
// gives three and an empty string gives one empty piece. The column counts checked by the callers
// depend on this.
std::vector<std::string> txp_Split(const std::string& str, char ch) {
    std::vector<std::string> rgstr;
    size_t iStart = 0;
    for (;;) {
        size_t i = str.find(ch, iStart);
        rgstr.push_back(str.substr(iStart, i == std::string::npos ? std::string::npos : i - iStart));
        if (i == std::string::npos) return rgstr;
        iStart = i + 1;
    }
}

// A decimal number of 1 to 9 digits, else -1.
long txp_Num(const std::string& str) {
    // Nine digits give at most 999999999, which fits a 32-bit long, so the loop below cannot
    // overflow. Signs and blanks are refused as non-digits.
    if (str.empty() || str.size() > 9) return -1;
    long l = 0;
    for (char c : str) {
        if (c < '0' || c > '9') return -1;
        l = l * 10 + (c - '0');
    }
    return l;
}

// Kinds of ID: a word, a multiword token range, an empty node.
enum { CU_ID_BAD, CU_ID_WORD, CU_ID_RANGE, CU_ID_EMPTY };

// Splits at the first '-' or '.' and parses both halves: "3-4" is a range with 3 and 4, "0.1" an
// empty node before the first word. "1-2-3" is bad because its second half "2-3" is no number.
// *pl2 is left untouched for a plain word. Whether the numbers suit their place in the sentence is
// for the caller to check.
int txp_ParseId(const std::string& str, long* pl1, long* pl2) {
    size_t i = str.find_first_of("-.");
    if (i == std::string::npos) {
        *pl1 = txp_Num(str);
        return *pl1 >= 1 ? CU_ID_WORD : CU_ID_BAD;
    }
    *pl1 = txp_Num(str.substr(0, i));
    *pl2 = txp_Num(str.substr(i + 1));
    if (*pl1 < 0 || *pl2 < 1) return CU_ID_BAD;
    return str[i] == '-' ? CU_ID_RANGE : CU_ID_EMPTY;
}

// <f num> for digits with single periods or commas between them, <d> for a form without letters
// and digits, else <f>: the classes tokenize gives.
const char* txp_TokenTag(const charsetRecType* pcs, const std::string& strForm) {
    // fDigits stays 1 until something other than a digit or a well-placed separator turns up.
    // "3.14" gives <f num>; "1..2" gives <f>, as neither period has digits on both sides; "-5"
    // gives <f> because of the sign; "..." gives <d>.
    int fDigits = 1, fAlnum = 0;
    for (size_t i = 0; i < strForm.size(); i++) {
        unsigned char b = static_cast<unsigned char>(strForm[i]);
        int fDigit = b >= '0' && b <= '9';
        if (fDigit || tx_CharsetIsLetter(pcs, b)) fAlnum = 1;
        if (fDigit) continue;
        // The index tests come first so that the neighbours strForm[i - 1] and strForm[i + 1] are
        // read only when they exist.
        int fSep = (b == '.' || b == ',') && i > 0 && i + 1 < strForm.size() && strForm[i - 1] >= '0' &&
                   strForm[i - 1] <= '9' && strForm[i + 1] >= '0' && strForm[i + 1] <= '9';
        if (!fSep) fDigits = 0;
    }
    if (!fAlnum) return "<d>";
    return fDigits ? "<f num>" : "<f>";
}

// Converts a UTF-8 field to the markup's set, naming the column in a failure.
int txp_ToSet(const charsetRecType* pcs, const std::string& str, const char* pszWhat, long lLine,
              std::string* pstrOut, std::string* pstrErr) {
    std::string strErr;
    if (tx_Utf8ToCharset(pcs, str, pstrOut, &strErr)) {
        *pstrErr = txp_Ln(lLine, std::string(pszWhat) + ": " + strErr);
        return 1;
    }
    return 0;
}

// FORM and LEMMA go into the markup as they are: no '<', no white space at either end, no tab.
int txp_CheckRaw(const std::string& str, const char* pszCol, long lLine, std::string* pstrErr) {
    // str must not be empty, since front() and back() are used. Callers meet this: empty columns
    // are refused earlier, and a value from the tag table has at least one character. A '<' would
    // start a new element for the reader, and blanks at the ends would be trimmed by it.
    const char* pszWhy = nullptr;
    if (str.find('<') != std::string::npos)
        pszWhy = "'<' cannot be written in the corpus markup";
    else if (str.front() == ' ' || str.back() == ' ')
        pszWhy = "blank at the start or end";
    if (pszWhy == nullptr) return 0;
    *pstrErr = txp_Ln(lLine, std::string(pszCol) + " " + str + ": " + pszWhy);
    return 1;
}

}  // namespace

int tx_CuColumnOfName(const char* pszName) {
    // Only these three columns may carry the tag, so other valid column names such as "LEMMA" also
    // give -1.
    for (int i : {CU_UPOS, CU_XPOS, CU_FEATS})
        if (strcmp(pszName, rgpszCol[i]) == 0) return i;
    return -1;
}

// The key ends at the first blank or tab, and the value runs to the end of the line with its inner
// blanks kept: "A  b c" maps "A" to "b c". Blank lines are accepted and add nothing. When two keys
// share a value, the inverse map keeps the later key, so the way back cannot tell them apart.
int tx_CuTagTableLine(cuTagTableRecType* ptt, const std::string& strLine, std::string* pstrErr) {
    std::string str;
    for (char c : strLine)
        if (c != '\r') str += c;
    size_t i = str.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    size_t iEnd = str.find_first_of(" \t", i);
    // A line that ends right after its key gives npos here, as does a key followed only by blanks,
    // so one test below catches both.
    size_t iVal = iEnd == std::string::npos ? iEnd : str.find_first_not_of(" \t", iEnd);
    if (iVal == std::string::npos) {
        *pstrErr = "key " + str.substr(i) + " without a tag";
        return 1;
    }
    std::string strKey = str.substr(i, iEnd - i), strVal = str.substr(iVal);
    ptt->mapTag[strKey] = strVal;
    ptt->mapInv[strVal] = strKey;
    return 0;
}

// With fAllBlanks 0 only a first or last blank is escaped, because the markup reader trims text at
// its ends: " a b" becomes "&#32;a b". With 1 every blank is escaped, which <cu> needs because its
// columns are separated by blanks. '>' can stay, since the reader looks for it only to end a tag.
std::string tx_CuEscape(const std::string& str, int fAllBlanks) {
    std::string strOut;
    for (size_t i = 0; i < str.size(); i++) {
        char c = str[i];
        if (c == '&')
            strOut += "&amp;";
        else if (c == '<')
            strOut += "&lt;";
        else if (c == '\t')
            strOut += "&#9;";
        else if (c == ' ' && (fAllBlanks || i == 0 || i + 1 == str.size()))
            strOut += "&#32;";
        else
            strOut += c;
    }
    return strOut;
}

// Works in one pass and does not scan its own output again, so "&amp;lt;" gives the text "&lt;"
// and not '<'. This makes it the exact inverse of tx_CuEscape. An '&' that starts none of the four
// escapes is copied as it is.
std::string tx_CuUnescape(const std::string& str) {
    static const struct {
        const char* psz;
        char c;
    } rgesc[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&#9;", '\t'}, {"&#32;", ' '}};
    std::string strOut;
    for (size_t i = 0; i < str.size();) {
        int fDone = 0;
        if (str[i] == '&') {
            for (const auto& esc : rgesc) {
                size_t cch = strlen(esc.psz);
                if (str.compare(i, cch, esc.psz) == 0) {
                    strOut += esc.c;
                    i += cch;
                    fDone = 1;
                    break;
                }
            }
        }
        if (!fDone) strOut += str[i++];
    }
    return strOut;
}

// Must run before the first line is converted, as the record has no initial values of its own.
// Only the pointers to the character set and the tag table are stored, so both must outlive the
// conversion.
void tx_CuToMarkupInit(cuToMarkupRecType* prec, const charsetRecType* pcs, int iCol,
                       const cuTagTableRecType* ptt) {
    prec->pcs = pcs;
    prec->iCol = iCol;
    prec->ptt = ptt;
    prec->fInSent = 0;
    prec->lWord = 0;
    prec->lMwtEnd = 0;
    prec->lMwtLine = 0;
    prec->lEmpty = 0;
}

namespace {

// Ends the open sentence: it needs a word, and its multiword tokens must be complete.
int txp_CuEndSentence(cuToMarkupRecType* prec, long lLine, std::string* pstrErr) {
    // lWord counts words only, so a sentence made of comments, ranges or empty nodes alone fails
    // here.
    if (prec->lWord == 0) {
        *pstrErr = txp_Ln(lLine, "sentence without words");
        return 1;
    }
    // A range 3-4 in a sentence whose last word is 3 leaves lMwtEnd at 4 and fails. The message
    // names the line of the range, not the line where the sentence ended.
    if (prec->lMwtEnd > prec->lWord) {
        *pstrErr = txp_Ln(prec->lMwtLine, "multiword token reaches beyond the sentence's last word " +
                                              std::to_string(prec->lWord));
        return 1;
    }
    prec->fInSent = 0;
    // lMwtLine needs no reset: it is read only while lMwtEnd is greater than lWord, and then a
    // range of the same sentence has set it.
    prec->lWord = prec->lMwtEnd = prec->lEmpty = 0;
    return 0;
}

}  // namespace

// Output is appended step by step, so a line that fails halfway can leave part of a token in
// *pstrOut and lWord already advanced. The state in prec carries the numbering from line to line,
// so lines must come in input order.
int tx_CuToMarkupLine(cuToMarkupRecType* prec, const std::string& strLineIn, long lLine,
                      std::string* pstrOut, std::string* pstrErr) {
    std::string strLine = strLineIn;
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    // A blank line ends exactly one sentence. A second blank line in a row, or one at the start of
    // the input, is an error.
    if (strLine.empty()) {
        if (!prec->fInSent) {
            *pstrErr = txp_Ln(lLine, "blank line without a sentence before it");
            return 1;
        }
        return txp_CuEndSentence(prec, lLine, pstrErr);
    }
    std::string strSet;
    // <s> goes out before the first line of the sentence, even if that is a comment. The reader
    // finishes the previous sentence at <s>, so a <cmt> written ahead of it would land in the
    // wrong sentence.
    if (!prec->fInSent) {
        *pstrOut += "<s>\n";
        prec->fInSent = 1;
    }
    if (strLine[0] == '#') {
        // The markup reader refuses a <cmt> after a word too, so such a comment could not make the
        // way back.
        if (prec->lWord > 0) {
            *pstrErr = txp_Ln(lLine, "comment after the first word of a sentence");
            return 1;
        }
        if (txp_ToSet(prec->pcs, strLine, "comment", lLine, &strSet, pstrErr)) return 1;
        *pstrOut += "<cmt>" + tx_CuEscape(strSet, 0) + "\n";
        return 0;
    }
    std::vector<std::string> rgstr = txp_Split(strLine, '\t');
    if (rgstr.size() != CU_COLS) {
        *pstrErr =
            txp_Ln(lLine, "expected 10 tab-separated columns, found " + std::to_string(rgstr.size()));
        return 1;
    }
    for (int i = 0; i < CU_COLS; i++) {
        // An empty column would break the way back: in <cu> it would become two blanks in a row or
        // be trimmed away at the end. It would also break the non-empty precondition of
        // txp_CheckRaw.
        if (rgstr[i].empty()) {
            *pstrErr = txp_Ln(lLine, std::string("empty column ") + rgpszCol[i] + " (write _ for none)");
            return 1;
        }
    }
    long l1 = 0, l2 = 0;
    int iId = txp_ParseId(rgstr[CU_ID], &l1, &l2);
    std::string strExpect = "expected " + std::to_string(prec->lWord + 1);
    switch (iId) {
        case CU_ID_WORD:
            // Words must count 1, 2, 3 without gaps. The way back relies on this when it renumbers
            // them by position alone.
            if (l1 != prec->lWord + 1) {
                *pstrErr = txp_Ln(lLine, "word ID " + rgstr[CU_ID] + " out of order, " + strExpect);
                return 1;
            }
            break;
        case CU_ID_RANGE:
            // lMwtEnd greater than lWord means that an earlier range still waits for words. After
            // word 2 with 2-3 open, "3-4" fails since 3 > 2; once word 3 has been read, "4-5" is
            // accepted.
            if (l1 != prec->lWord + 1 || l2 <= l1 || prec->lMwtEnd > prec->lWord) {
                *pstrErr = txp_Ln(lLine, "multiword token range " + rgstr[CU_ID] +
                                             " must start at the next word (" + strExpect +
                                             "), span two words or more and not overlap another");
                return 1;
            }
            prec->lMwtEnd = l2;
            prec->lMwtLine = lLine;
            break;
        case CU_ID_EMPTY:
            // An empty node takes the id of the word before it and the next number: after word 2
            // come 2.1 and 2.2, and before the first word 0.1.
            if (l1 != prec->lWord || l2 != prec->lEmpty + 1) {
                *pstrErr =
                    txp_Ln(lLine, "empty node ID " + rgstr[CU_ID] + " out of order, expected " +
                                      std::to_string(prec->lWord) + "." + std::to_string(prec->lEmpty + 1));
                return 1;
            }
            break;
        default:
            *pstrErr = txp_Ln(lLine, "bad ID " + rgstr[CU_ID]);
            return 1;
    }
    // Ranges and empty nodes are no tokens of the markup, so the whole line is kept as one text,
    // its tabs escaped. They leave lWord alone, since the next word still has to follow the last
    // one.
    if (iId != CU_ID_WORD) {
        if (txp_ToSet(prec->pcs, strLine, iId == CU_ID_RANGE ? "multiword token" : "empty node", lLine,
                      &strSet, pstrErr))
            return 1;
        *pstrOut += (iId == CU_ID_RANGE ? "<mwt>" : "<en>") + tx_CuEscape(strSet, 0) + "\n";
        if (iId == CU_ID_EMPTY) prec->lEmpty = l2;
        return 0;
    }
    prec->lWord = l1;
    // Empty nodes are numbered anew after each word.
    prec->lEmpty = 0;
    std::string strForm, strLemma, strTag, strCu;
    if (txp_CheckRaw(rgstr[CU_FORM], "FORM", lLine, pstrErr) ||
        txp_ToSet(prec->pcs, rgstr[CU_FORM], "FORM", lLine, &strForm, pstrErr))
        return 1;
    // The length is taken after conversion, so it counts bytes of the character set and not of
    // UTF-8.
    if (strForm.size() > 199) {
        *pstrErr = txp_Ln(lLine, "FORM longer than 199 bytes");
        return 1;
    }
    *pstrOut += txp_TokenTag(prec->pcs, strForm) + strForm;
    // "_" stands for no lemma. Leaving out <l> loses nothing, as the way back starts every column
    // as "_".
    if (rgstr[CU_LEMMA] != "_") {
        if (txp_CheckRaw(rgstr[CU_LEMMA], "LEMMA", lLine, pstrErr) ||
            txp_ToSet(prec->pcs, rgstr[CU_LEMMA], "LEMMA", lLine, &strLemma, pstrErr))
            return 1;
        *pstrOut += "<l>" + strLemma;
    }
    // <t> serves the tools that read the markup; the column's own value is kept in <cu> as well.
    // The table is searched with the UTF-8 value of the column, before conversion.
    if (prec->iCol >= 0 && rgstr[prec->iCol] != "_") {
        std::string strValue = rgstr[prec->iCol];
        if (prec->ptt != nullptr) {
            auto it = prec->ptt->mapTag.find(strValue);
            if (it == prec->ptt->mapTag.end()) {
                *pstrErr = txp_Ln(
                    lLine, std::string(rgpszCol[prec->iCol]) + " " + strValue + " is not in the tag table");
                return 1;
            }
            strValue = it->second;
        }
        // A value from the table is checked like a column's own, because it too is written after
        // <t> without escapes.
        if (txp_CheckRaw(strValue, "tag", lLine, pstrErr) ||
            txp_ToSet(prec->pcs, strValue, "tag", lLine, &strTag, pstrErr))
            return 1;
        *pstrOut += "<t>" + strTag;
    }
    *pstrOut += "<cu>";
    // The seven columns from UPOS to MISC are joined by single blanks, with blanks inside them
    // escaped, so that splitting at blanks gives exactly seven again.
    for (int i = CU_UPOS; i < CU_COLS; i++) {
        if (txp_ToSet(prec->pcs, rgstr[i], rgpszCol[i], lLine, &strSet, pstrErr)) return 1;
        *pstrOut += tx_CuEscape(strSet, 1) + (i + 1 < CU_COLS ? " " : "\n");
    }
    return 0;
}

int tx_CuToMarkupEnd(cuToMarkupRecType* prec, long lLine, std::string* pstrErr) {
    // Input that ended with a blank line, or held no lines, has no open sentence and needs no
    // check.
    if (!prec->fInSent) return 0;
    return txp_CuEndSentence(prec, lLine, pstrErr);
}

namespace {

// One token of the markup on the way back.
struct cuTokRecType {
    std::string strForm, strL, strT, strMDl, strMDt;
    // Flags tell a missing annotation from one with empty text. They have no initial values of
    // their own, so a token must be reset with cuTokRecType() before it is filled.
    int fL, fT, fMDl, fMDt, fCu, fGlue;
    std::vector<std::string> rgstrCu;                                      // UPOS .. MISC
    std::vector<std::pair<std::string, std::vector<std::string>>> rgcand;  // MMl with its MMt
    long lLine;
};

// A sentence item: a word (token), or a kept multiword-token or empty-node line.
struct cuItemRecType {
    int iKind;  // CU_ID_WORD, CU_ID_RANGE, CU_ID_EMPTY
    // A kept line uses only lLine of its token, for messages.
    cuTokRecType tok;
    std::vector<std::string> rgstrLine;  // the kept line's columns
};

struct cuSentRecType {
    // These lines wait here until a sentence with words is written, so <doc>, <p> and <s> in a row
    // all add to the same sentence.
    std::vector<std::string> rgstrPre;  // comments from <doc> and <p>
    std::vector<std::string> rgstrCmt;  // kept comments
    std::string strId;                  // id of <s>
    std::vector<cuItemRecType> rgitem;
    // Counts only the word items of rgitem, not the kept lines; zero means that there is nothing
    // to write yet.
    int cWord;
};

// Value of attribute pszName in a start tag, empty when it is not there.
std::string txp_Attr(const std::string& strTag, const char* pszName) {
    // The blank before the name keeps "id" from matching the end of a longer name such as "sid".
    // The caller has already turned line breaks and tabs in the tag into blanks, so they separate
    // attributes as well.
    std::string strKey = std::string(" ") + pszName + "=\"";
    size_t i = strTag.find(strKey);
    if (i == std::string::npos) return "";
    i += strKey.size();
    size_t iEnd = strTag.find('"', i);
    return iEnd == std::string::npos ? "" : strTag.substr(i, iEnd - i);
}

struct cuWriterRecType {
    const cuFromMarkupOptRecType* popt;
    std::string* pstrOut;
    std::string* pstrErr;
};

int txp_Utf8(const cuWriterRecType& w, const std::string& str, long lLine, std::string* pstrOut) {
    std::string strErr;
    if (tx_CharsetToUtf8(w.popt->pcs, str, pstrOut, &strErr)) {
        *w.pstrErr = txp_Ln(lLine, strErr);
        return 1;
    }
    return 0;
}

// The CoNLL-U value of a markup tag, through the inverse tag table when there is one.
int txp_TagValue(const cuWriterRecType& w, const std::string& strTag, long lLine, std::string* pstr) {
    if (w.popt->ptt == nullptr) {
        *pstr = strTag;
        return 0;
    }
    auto it = w.popt->ptt->mapInv.find(strTag);
    if (it == w.popt->ptt->mapInv.end()) {
        *w.pstrErr = txp_Ln(lLine, "tag " + strTag + " is not a value of the tag table");
        return 1;
    }
    *pstr = it->second;
    return 0;
}

// Later sources override earlier ones: first the columns kept in <cu>, then the lemma from <MDl>
// or else <l>, then the tag. <MDt> replaces the tag column even when <cu> is there, while <t>
// counts only without <cu>, which already holds the column's value. popt->iCol must be a real
// column index as soon as a tag is written.
int txp_WriteWord(const cuWriterRecType& w, const cuTokRecType& tok, int iWord) {
    std::vector<std::string> rgstr(CU_COLS, "_");
    rgstr[CU_ID] = std::to_string(iWord);
    rgstr[CU_FORM] = tok.strForm;
    if (tok.fCu)
        for (int i = CU_UPOS; i < CU_COLS; i++) rgstr[i] = tok.rgstrCu[i - CU_UPOS];
    if (tok.fMDl)
        rgstr[CU_LEMMA] = tok.strMDl;
    else if (tok.fL)
        rgstr[CU_LEMMA] = tok.strL;
    int iCol = w.popt->iCol;
    if (tok.fMDt) {
        if (txp_TagValue(w, tok.strMDt, tok.lLine, &rgstr[iCol])) return 1;
    } else if (tok.fT && !tok.fCu) {
        if (txp_TagValue(w, tok.strT, tok.lLine, &rgstr[iCol])) return 1;
    }
    std::string& strMisc = rgstr[CU_MISC];
    auto addMisc = [&](const std::string& str) { strMisc = strMisc == "_" ? str : strMisc + "|" + str; };
    // With <cu> the kept MISC is taken as it stands, so a note from <D> is added only to tokens
    // that came without one.
    if (tok.fGlue && !tok.fCu) addMisc("SpaceAfter=No");
    // Candidates are written as lemma, colon and tags, with commas between tags and semicolons
    // between lemmas: "Cand=a:x,y;b:z" for lemma a with tags x and y and lemma b with tag z.
    if (w.popt->fCand && !tok.rgcand.empty()) {
        std::string str = "Cand=";
        for (size_t i = 0; i < tok.rgcand.size(); i++) {
            str += (i ? ";" : "") + tok.rgcand[i].first + ":";
            for (size_t k = 0; k < tok.rgcand[i].second.size(); k++) {
                std::string strTag = tok.rgcand[i].second[k];
                if (w.popt->ptt != nullptr) {
                    auto it = w.popt->ptt->mapInv.find(strTag);
                    // Unlike the chosen tag, a candidate missing from the table is no error and is
                    // written as the markup has it.
                    if (it != w.popt->ptt->mapInv.end()) strTag = it->second;
                }
                str += (k ? "," : "") + strTag;
            }
        }
        addMisc(str);
    }
    for (int i = 0; i < CU_COLS; i++) {
        std::string strUtf8;
        // An annotation without text would leave its column empty, which the forward conversion
        // refuses.
        if (rgstr[i].empty()) rgstr[i] = "_";
        if (txp_Utf8(w, rgstr[i], tok.lLine, &strUtf8)) {
            w.pstrErr->insert(w.pstrErr->find(": ") + 2, std::string(rgpszCol[i]) + ": ");
            return 1;
        }
        *w.pstrOut += strUtf8 + (i + 1 < CU_COLS ? "\t" : "\n");
    }
    return 0;
}

// Writes a sentence with its words renumbered from 1; kept lines get the ids of their place.
int txp_WriteSentence(const cuWriterRecType& w, cuSentRecType* psent) {
    // Returns without clearing psent, so comments and ids gathered so far stay for the sentence
    // whose words are still to come.
    if (psent->cWord == 0) return 0;
    std::vector<std::string> rgstr = psent->rgstrPre;
    int fSentId = 0;
    // A kept sent_id comment takes precedence over the id of <s>, so that the sentence does not
    // get two.
    for (const std::string& str : psent->rgstrCmt)
        if (str.compare(0, 9, "# sent_id") == 0) fSentId = 1;
    if (!fSentId && !psent->strId.empty()) rgstr.push_back("# sent_id = " + psent->strId);
    rgstr.insert(rgstr.end(), psent->rgstrCmt.begin(), psent->rgstrCmt.end());
    std::string strUtf8;
    for (const std::string& str : rgstr) {
        if (txp_Utf8(w, str + "\n", 0, &strUtf8)) return 1;
        *w.pstrOut += strUtf8;
    }
    int iWord = 0, iEmpty = 0;
    for (const cuItemRecType& item : psent->rgitem) {
        if (item.iKind == CU_ID_WORD) {
            iEmpty = 0;
            if (txp_WriteWord(w, item.tok, ++iWord)) return 1;
            continue;
        }
        long l1 = 0, l2 = 0;
        // The result can be ignored, as tx_MarkupToCu accepted the line only with an ID of the
        // right kind. Just the distance l2 - l1 is used for a range.
        txp_ParseId(item.rgstrLine[CU_ID], &l1, &l2);
        std::vector<std::string> rgstrLine = item.rgstrLine;
        if (item.iKind == CU_ID_RANGE) {
            // The range keeps its length but starts at the next word: a kept "3-4" after word 5
            // becomes "6-7", and fails if the sentence has only 6 words.
            if (iWord + 1 + (l2 - l1) > psent->cWord) {
                *w.pstrErr = txp_Ln(item.tok.lLine, "multiword token reaches beyond its sentence");
                return 1;
            }
            rgstrLine[CU_ID] = std::to_string(iWord + 1) + "-" + std::to_string(iWord + 1 + (l2 - l1));
        } else {
            rgstrLine[CU_ID] = std::to_string(iWord) + "." + std::to_string(++iEmpty);
        }
        std::string strLine;
        for (int i = 0; i < CU_COLS; i++) strLine += rgstrLine[i] + (i + 1 < CU_COLS ? "\t" : "\n");
        if (txp_Utf8(w, strLine, item.tok.lLine, &strUtf8)) return 1;
        *w.pstrOut += strUtf8;
    }
    *w.pstrOut += "\n";
    *psent = cuSentRecType();
    psent->cWord = 0;
    return 0;
}

// Elements outside tokens that have no CoNLL-U counterpart and are passed over.
int txp_IsIgnoredOutside(const std::string& strName) {
    static const char* const rgpsz[] = {"/s", "/p",     "/doc",    "wdoc",  "/wdoc", "w",    "/w",
                                        "c",  "/c",     "i",       "/i",    "/f",    "/d",   "h",
                                        "/h", "markup", "/markup", "mauth", "mdate", "mdesc"};
    for (const char* psz : rgpsz)
        if (strName == psz) return 1;
    return 0;
}

// Annotations of a token that CoNLL-U has no column for: roots, endings, pattern names, the
// analyzer's tag list and the further annotations it carries along.
int txp_IsIgnoredInside(const std::string& strName) {
    static const char* const rgpsz[] = {"R", "E", "pn", "Ct", "A", "P", "g", "r", "MDA", "MDg"};
    for (const char* psz : rgpsz)
        if (strName == psz) return 1;
    return 0;
}

}  // namespace

int tx_MarkupToCu(const cuFromMarkupOptRecType* popt, const std::string& strIn, std::string* pstrOut,
                  std::string* pstrErr) {
    cuWriterRecType w = {popt, pstrOut, pstrErr};
    cuSentRecType sent;
    sent.cWord = 0;
    cuTokRecType tok;
    int fTok = 0, cComment = 0;
    long lLine = 1;
    size_t i = 0, n = strIn.size();
    // Moves the open token into the sentence and does nothing when none is open, so it can be
    // called before any element that ends a token.
    auto closeTok = [&]() {
        if (!fTok) return;
        cuItemRecType item;
        item.iKind = CU_ID_WORD;
        item.tok = tok;
        sent.rgitem.push_back(item);
        sent.cWord++;
        fTok = 0;
    };
    // Text before the first element must be white space.
    for (; i < n && strIn[i] != '<'; i++) {
        if (strIn[i] == '\n')
            lLine++;
        else if (strIn[i] != ' ' && strIn[i] != '\t' && strIn[i] != '\r') {
            *pstrErr = txp_Ln(lLine, "text before the first element");
            return 1;
        }
    }
    while (i < n) {
        long lTagLine = lLine;
        size_t iGt = strIn.find('>', i);
        size_t iLt = strIn.find('<', i + 1);
        // A '<' before the closing '>' means that the tag was never finished; without this test
        // the next element would be swallowed into it.
        if (iGt == std::string::npos || (iLt != std::string::npos && iLt < iGt)) {
            *pstrErr = txp_Ln(lLine, "element not closed by '>'");
            return 1;
        }
        std::string strTag = strIn.substr(i, iGt + 1 - i);
        size_t iTextEnd = iLt == std::string::npos ? n : iLt;
        std::string strText;
        // Walks over the tag and its text together, so that line breaks inside a tag are counted
        // too. lTagLine keeps the line where the element began, for the messages.
        for (size_t k = i; k < iTextEnd; k++) {
            char c = strIn[k];
            if (c == '\n') lLine++;
            if (k > iGt) strText += (c == '\n' || c == '\t' || c == '\r') ? ' ' : c;
        }
        for (char& c : strTag)
            if (c == '\n' || c == '\t' || c == '\r') c = ' ';
        i = iTextEnd;
        // Blanks at both ends are layout and are dropped. Those that belong to kept text are
        // written as &#32; and restored after this step.
        size_t iFirst = strText.find_first_not_of(' ');
        strText = iFirst == std::string::npos
                      ? ""
                      : strText.substr(iFirst, strText.find_last_not_of(' ') + 1 - iFirst);
        // The name ends at the first blank or at '>', so both <f> and <f num> give "f".
        std::string strName = strTag.substr(1, strTag.find_first_of(" >") - 1);
        // Comments of the markup are skipped with everything inside, nested ones too.
        if (strTag == "<comment>") {
            // Comment elements are handled before anything closes the token, so a comment between
            // a form and its annotations does not cut them apart.
            cComment++;
            continue;
        }
        if (strTag == "</comment>") {
            if (cComment > 0) cComment--;
            continue;
        }
        if (cComment > 0) continue;
        auto fail = [&](const std::string& str) {
            *pstrErr = txp_Ln(lTagLine, str);
            return 1;
        };
        if (strName == "f" || strName == "d") {
            closeTok();
            if (strText.empty()) return fail("token " + strTag + " without text");
            // The value-initialized record sets all flags to 0 and drops the annotations of the
            // previous token.
            tok = cuTokRecType();
            tok.strForm = strText;
            tok.lLine = lTagLine;
            fTok = 1;
            continue;
        }
        if (fTok && strName != "D" &&
            (strName == "l" || strName == "t" || strName == "MDl" || strName == "MDt" || strName == "MMl" ||
             strName == "MMt" || strName == "cu" || txp_IsIgnoredInside(strName))) {
            // The first of several equal annotations counts and later ones are ignored. <MMl> is
            // different: each one opens a new candidate, and the <MMt> that follow belong to the
            // last one opened.
            if (strName == "l" && !tok.fL)
                tok.strL = strText, tok.fL = 1;
            else if (strName == "t" && !tok.fT)
                tok.strT = strText, tok.fT = 1;
            else if (strName == "MDl" && !tok.fMDl)
                tok.strMDl = strText, tok.fMDl = 1;
            else if (strName == "MDt" && !tok.fMDt)
                tok.strMDt = strText, tok.fMDt = 1;
            else if (strName == "MMl")
                tok.rgcand.push_back({strText, {}});
            else if (strName == "MMt") {
                if (tok.rgcand.empty()) return fail("<MMt> without <MMl> before it");
                tok.rgcand.back().second.push_back(strText);
            } else if (strName == "cu") {
                std::vector<std::string> rgstr = txp_Split(strText, ' ');
                if (rgstr.size() != CU_COLS - CU_UPOS)
                    return fail("<cu> holds " + std::to_string(rgstr.size()) + " columns, not 7");
                // Unescaping must come after the split, or a restored blank inside a column would
                // be taken for a separator.
                for (std::string& str : rgstr) str = tx_CuUnescape(str);
                tok.rgstrCu = rgstr;
                tok.fCu = 1;
            }
            continue;
        }
        // Any other element ends the token. This has to happen before <s>, <p> or <doc> writes the
        // sentence, or its last word would be missing, and before <D> looks for the word to its
        // left.
        closeTok();
        auto noText = [&]() {
            return strText.empty() ? 0 : fail("text after " + strTag + " outside a token");
        };
        if (strName == "s") {
            // A sentence is written when the next <s>, <p> or <doc> begins or the input ends; </s>
            // itself does nothing. The id is stored after the write, since writing clears the
            // record.
            if (noText() || txp_WriteSentence(w, &sent)) return 1;
            sent.strId = txp_Attr(strTag, "id");
        } else if (strName == "p" || strName == "doc") {
            if (noText() || txp_WriteSentence(w, &sent)) return 1;
            std::string strId = txp_Attr(strTag, "id");
            sent.rgstrPre.push_back(std::string(strName == "p" ? "# newpar" : "# newdoc") +
                                    (strId.empty() ? "" : " id = " + strId));
        } else if (strName == "D") {
            if (noText()) return 1;
            // <D> marks the word just before it as joined to the next one. When the last item is a
            // kept line, or there is none, the mark has no effect.
            if (!sent.rgitem.empty() && sent.rgitem.back().iKind == CU_ID_WORD)
                sent.rgitem.back().tok.fGlue = 1;
        } else if (strName == "cmt") {
            if (sent.cWord > 0) return fail("<cmt> after the first word of a sentence");
            sent.rgstrCmt.push_back(tx_CuUnescape(strText));
        } else if (strName == "mwt" || strName == "en") {
            cuItemRecType item;
            item.iKind = strName == "mwt" ? CU_ID_RANGE : CU_ID_EMPTY;
            item.tok.lLine = lTagLine;
            // Here unescaping comes before the split, the reverse of <cu>, because the separating
            // tabs are themselves escaped in the kept line.
            item.rgstrLine = txp_Split(tx_CuUnescape(strText), '\t');
            long l1 = 0, l2 = 0;
            if (item.rgstrLine.size() != CU_COLS ||
                txp_ParseId(item.rgstrLine[CU_ID], &l1, &l2) != item.iKind)
                return fail("<" + strName + "> does not hold a CoNLL-U " +
                            (strName == "mwt" ? "multiword token" : "empty node") + " line");
            sent.rgitem.push_back(item);
        } else if (txp_IsIgnoredOutside(strName)) {
            // Only the names that start with 'm' may have text, which is dropped; text after the
            // other ignored elements is an error, so words are not lost silently.
            if (strName.compare(0, 1, "m") != 0 && noText()) return 1;
        } else {
            // Token annotations end up here too when no token is open, for instance an <l> that
            // follows <D>.
            return fail("element " + strTag + " has no place in CoNLL-U");
        }
    }
    closeTok();
    return txp_WriteSentence(w, &sent);
}

int tx_CuToolOpen(cuToolRecType* ptool, int argc, char** argv, const char* pszPN, const char* pszUsage,
                  const char* pszFlag, int fNone) {
    const char* pszCharSet = "iso-8859-2";
    const char* pszCol = "XPOS";
    const char* pszTable = nullptr;
    ptool->pszFile = nullptr;
    ptool->fFlag = 0;
    for (int i = 1; i < argc; i++) {
        // The tool's own flag is compared first and takes no value. An option letter without a
        // value after it, a lone "-" or a second file name falls through to the usage text, and a
        // repeated option takes its last value.
        if (pszFlag != nullptr && strcmp(argv[i], pszFlag) == 0) {
            ptool->fFlag = 1;
        } else if (argv[i][0] == '-' && argv[i][1] != 0 && strchr("ckt", argv[i][1]) && argv[i][2] == 0 &&
                   i + 1 < argc) {
            (argv[i][1] == 'c' ? pszCharSet : argv[i][1] == 'k' ? pszCol : pszTable) = argv[i + 1];
            i++;
        } else if (argv[i][0] != '-' && ptool->pszFile == nullptr) {
            ptool->pszFile = argv[i];
        } else {
            fputs(pszUsage, stderr);
            return 2;
        }
    }
    std::string strErr;
    if (tx_CharsetOpen(&ptool->cs, pszCharSet, &strErr)) {
        fprintf(stderr, "%s: %s\n", pszPN, strErr.c_str());
        return 2;
    }
    // iCol is -1 both for an allowed "none" and for an unknown column, so the next test has to
    // look at the name again to refuse only the latter.
    ptool->iCol = fNone && strcmp(pszCol, "none") == 0 ? -1 : tx_CuColumnOfName(pszCol);
    if (ptool->iCol < 0 && !(fNone && strcmp(pszCol, "none") == 0)) {
        fputs(pszUsage, stderr);
        return 2;
    }
    ptool->fTable = pszTable != nullptr;
    if (ptool->fTable) {
        // Opened in binary so that the bytes arrive unchanged; tx_CuTagTableLine removes the
        // carriage returns itself.
        std::ifstream isTable(pszTable, std::ios::binary);
        if (!isTable) {
            fprintf(stderr, "%s: cannot open tag table %s\n", pszPN, pszTable);
            return 1;
        }
        std::string strLine;
        for (long lLine = 1; std::getline(isTable, strLine); lLine++) {
            if (tx_CuTagTableLine(&ptool->tt, strLine, &strErr)) {
                fprintf(stderr, "%s: %s: line %ld: %s\n", pszPN, pszTable, lLine, strErr.c_str());
                return 1;
            }
        }
    }
    // pis points either to std::cin or to isFile inside the same record, so the record must stay
    // in place while the input is read.
    ptool->pis = &std::cin;
    if (ptool->pszFile != nullptr) {
        ptool->isFile.open(ptool->pszFile, std::ios::binary);
        if (!ptool->isFile) {
            fprintf(stderr, "%s: cannot open %s\n", pszPN, ptool->pszFile);
            return 1;
        }
        ptool->pis = &ptool->isFile;
    } else {
        ptool->pszFile = "-";
    }
    return 0;
}
