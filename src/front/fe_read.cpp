// Reading the front end's input one sentence at a time: CoNLL-U (its lines kept for the way back), the
// corpus markup (<s>, <doc>, <f>/<d> tokens with <l> and <t>) and raw UTF-8 text through the tokenizer.
#include <algorithm>
#include <cstring>

#include "fe_front.h"

namespace {

// Keeps empty pieces, so the result has one more piece than str has separators: "a\t\tb" gives
// "a", "" and "b", and an empty string gives one empty piece. The column count in fep_ReadConllu
// depends on this.
std::vector<std::string> fep_Split(const std::string& str, char ch) {
    std::vector<std::string> rgstr;
    size_t i = 0;
    for (;;) {
        size_t j = str.find(ch, i);
        rgstr.push_back(str.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return rgstr;
}

// Hands back the line put aside by fep_Unget before reading on. That line was counted when it was
// first read, so lLine stays as it is. Returns 0 at the end of the input.
int fep_GetLine(feReaderRecType* prd, std::string* pstr) {
    if (prd->fLook) {
        prd->fLook = 0;
        *pstr = prd->strLook;
        return 1;
    }
    if (!std::getline(*prd->pis, *pstr)) return 0;
    prd->lLine++;
    if (!pstr->empty() && pstr->back() == '\r') pstr->pop_back();
    return 1;
}

// There is room for one line: a second call before the next fep_GetLine would overwrite the first.
void fep_Unget(feReaderRecType* prd, const std::string& str) {
    prd->strLook = str;
    prd->fLook = 1;
}

// An empty string counts as blank, so a result of 0 also tells the caller that str[0] exists.
int fep_IsBlank(const std::string& str) {
    for (char c : str)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') return 0;
    return 1;
}

int fep_IsUtf8(const std::string& str) {
    size_t i = 0;
    long l;
    while (i < str.size())
        if (tx_Utf8Decode(str, &i, &l)) return 0;
    return 1;
}

// Returns -1 so that a reader can leave with its message in one statement.
int fep_Fail(feReaderRecType* prd, const std::string& strMsg) {
    prd->strErr = prd->strName + ": line " + std::to_string(prd->lLine) + ": " + strMsg;
    return -1;
}

// The value of attribute pszName in an element's attribute text, "" when absent.
std::string fep_Attr(const std::string& strAttrs, const char* pszName) {
    // With pszName "id", the text id="a1" gives a1. When the closing quote is missing, the rest of
    // the text is the value.
    std::string strKey = std::string(pszName) + "=\"";
    size_t i = strAttrs.find(strKey);
    if (i == std::string::npos) return "";
    i += strKey.size();
    size_t j = strAttrs.find('"', i);
    return strAttrs.substr(i, j == std::string::npos ? std::string::npos : j - i);
}

// ---- CoNLL-U

int fep_ReadConllu(feReaderRecType* prd, feSentRecType* psent) {
    // rgstrLine and rgiTok grow in step, one entry for each line kept: rgiTok holds the token's
    // index, or -1 for a line without a token. fep_Emit relies on this to put the input back
    // together.
    std::string str;
    int fAny = 0;
    while (fep_GetLine(prd, &str)) {
        if (fep_IsBlank(str)) {
            if (fAny) return 1;
            continue;
        }
        if (str[0] == '#') {
            if (!psent->rgtok.empty()) return fep_Fail(prd, "comment after the first word of a sentence");
            // These are prefix tests, so "# newdoc id = d1" sets the flag too. The sentence id
            // starts at offset 12, right after "# sent_id = ".
            if (str.compare(0, 8, "# newdoc") == 0) psent->fNewDoc = 1;
            if (str.compare(0, 8, "# newpar") == 0) psent->fNewPar = 1;
            if (str.compare(0, 12, "# sent_id = ") == 0) psent->strId = str.substr(12);
            psent->rgstrLine.push_back(str);
            psent->rgiTok.push_back(-1);
            fAny = 1;
            continue;
        }
        std::vector<std::string> rgstr = fep_Split(str, '\t');
        if (rgstr.size() != 10) return fep_Fail(prd, "a word line needs 10 tab-separated columns");
        fAny = 1;
        psent->rgstrLine.push_back(str);
        // An id such as 3-4 (a range of words) or 5.1 (an empty node) is kept as a line but makes
        // no token, so the analyzer does not get it.
        if (rgstr[0].find_first_of("-.") != std::string::npos) {
            psent->rgiTok.push_back(-1);
            continue;
        }
        if (rgstr[1].empty()) return fep_Fail(prd, "empty FORM");
        feTokRecType tok;
        tok.strForm = rgstr[1];
        // Turns the placeholder "_" into an empty value for the lemma and the two tags. The form
        // is exempt, since an underscore can be a word, and FEATS is stored as it came.
        auto val = [](const std::string& s) { return s == "_" ? std::string() : s; };
        tok.strLemma = val(rgstr[2]);
        tok.strUpos = val(rgstr[3]);
        tok.strXpos = val(rgstr[4]);
        tok.strFeats = rgstr[5];
        // fep_Emit replaces the lemma and the tags in this copy and writes the other columns
        // unchanged.
        tok.rgstrCol = rgstr;
        psent->rgiTok.push_back(static_cast<int>(psent->rgtok.size()));
        psent->rgtok.push_back(tok);
    }
    // The input ended without a closing blank line: words gathered so far still make a last
    // sentence.
    if (!fAny) return 0;
    if (psent->rgtok.empty()) return fep_Fail(prd, "a sentence without words");
    return 1;
}

// ---- Markup

// Handles the elements of one line; stops before an element that starts the next sentence when the
// open one has tokens (the rest of the line is read again). 1 when a sentence is complete.
int fep_MarkupLine(feReaderRecType* prd, const std::string& strLineIn, feSentRecType* psent) {
    std::string strLine = strLineIn;
    // A line that is not valid UTF-8 is taken to be in the model's character set. What fep_Unget
    // puts back below is already converted, so it passes this test when it is read again.
    if (!fep_IsUtf8(strLine) && prd->pch) strLine = fe_FromSet(*prd->pch, strLine);
    size_t i = 0;
    while (i < strLine.size()) {
        if (strLine[i] != '<') {
            i++;
            continue;
        }
        size_t iEnd = strLine.find('>', i);
        if (iEnd == std::string::npos) break;
        std::string strIn = strLine.substr(i + 1, iEnd - i - 1);
        // For <s id="a1"> the name is s and the rest holds the attribute. A closing tag such as
        // </s> has the name "/s", which matches no branch below and is skipped.
        size_t iSp = strIn.find_first_of(" \t");
        std::string strName = strIn.substr(0, iSp);
        std::string strAttrs = iSp == std::string::npos ? "" : strIn.substr(iSp);
        // An element's text runs up to the next '<' or the end of the line: "<f>dogs<l>dog<t>NNS"
        // has three elements with the texts dogs, dog and NNS.
        size_t iNext = strLine.find('<', iEnd + 1);
        std::string strText =
            strLine.substr(iEnd + 1, iNext == std::string::npos ? std::string::npos : iNext - iEnd - 1);
        while (!strText.empty() && (strText.back() == ' ' || strText.back() == '\t')) strText.pop_back();
        int fStarts = strName == "s" || strName == "doc";
        // fOpen is cleared before the rest of the line goes back, so the same element, read again,
        // finds no open sentence and is handled as a start, not as another end.
        if (fStarts && prd->fOpen && !prd->sentOpen.rgtok.empty()) {
            *psent = prd->sentOpen;
            prd->sentOpen = feSentRecType();
            prd->fOpen = 0;
            fep_Unget(prd, strLine.substr(i));
            return 1;
        }
        if (strName == "doc") {
            // Remembered until the next sentence opens, since <doc> opens none itself.
            prd->fDocNext = 1;
        } else if (strName == "s") {
            prd->sentOpen = feSentRecType();
            prd->sentOpen.strId = fep_Attr(strAttrs, "id");
            prd->sentOpen.fNewDoc = prd->fDocNext;
            prd->fDocNext = 0;
            prd->fOpen = 1;
        } else if (strName == "f" || strName == "d") {
            // A token outside any <s> opens a sentence that has no id.
            if (!prd->fOpen) {
                prd->sentOpen = feSentRecType();
                prd->sentOpen.fNewDoc = prd->fDocNext;
                prd->fDocNext = 0;
                prd->fOpen = 1;
            }
            if (strText.empty()) return fep_Fail(prd, "an empty token");
            feTokRecType tok;
            tok.strForm = strText;
            prd->sentOpen.rgtok.push_back(tok);
        } else if ((strName == "l" || strName == "t") && prd->fOpen && !prd->sentOpen.rgtok.empty()) {
            (strName == "l" ? prd->sentOpen.rgtok.back().strLemma : prd->sentOpen.rgtok.back().strXpos) =
                strText;
        }
        i = iNext == std::string::npos ? strLine.size() : iNext;
    }
    return 0;
}

int fep_ReadMarkup(feReaderRecType* prd, feSentRecType* psent) {
    std::string str;
    while (fep_GetLine(prd, &str)) {
        int r = fep_MarkupLine(prd, str, psent);
        if (r) return r;
    }
    // No further element completes the last sentence, so the end of the input does. Clearing fOpen
    // makes the next call return 0.
    if (prd->fOpen && !prd->sentOpen.rgtok.empty()) {
        *psent = prd->sentOpen;
        prd->sentOpen = feSentRecType();
        prd->fOpen = 0;
        return 1;
    }
    return 0;
}

// ---- Raw text

// Tokenizes one paragraph and queues its sentences, each token with its original text.
int fep_Paragraph(feReaderRecType* prd, const std::string& strPara, long lLine) {
    // One byte per character, and the byte offset in strPara of every character.
    std::vector<size_t> rgiChar;
    size_t i = 0;
    while (i < strPara.size()) {
        rgiChar.push_back(i);
        long l;
        if (tx_Utf8Decode(strPara, &i, &l)) i++;
    }
    // The extra entry is the end of the text, so that a token reaching the last character has a
    // stop offset too: "é b" gives 0, 2, 3 and 4.
    rgiChar.push_back(strPara.size());
    std::string strSet = fe_ToSet(*prd->pch, strPara, nullptr);
    // Positions in strSet are used as indexes into rgiChar, so the conversion must give exactly
    // one byte per character.
    if (strSet.size() + 1 != rgiChar.size()) return fep_Fail(prd, "internal: conversion length");
    // Each change swaps one byte for one byte, which keeps the positions valid. A '<' in the text
    // must not look like markup in the tokenizer's output; a token found in strSet gets it back,
    // as its form is cut from strPara. Zero bytes become spaces as well: strchr below would match
    // them as its terminator.
    for (char& c : strSet) {
        unsigned char b = static_cast<unsigned char>(c);
        if (c == '<')
            c = static_cast<char>(prd->pch->bSymbol);
        else if ((b < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || b == 0x7F ||
                 (prd->pch->cs.rglUni[b] >= 0x80 && prd->pch->cs.rglUni[b] < 0xA0))
            c = ' ';
    }
    std::string strOut, strErr;
    if (tx_TokParagraph(&prd->tok, strSet, lLine, &strOut, &strErr)) {
        prd->strErr = prd->strName + ": " + strErr;
        return -1;
    }
    size_t iPos = 0;
    feSentRecType sent;
    int fHave = 0, fPar = 1;
    for (const std::string& strLine : fep_Split(strOut, '\n')) {
        if (strLine.empty() || strLine[0] != '<') continue;
        size_t iEnd = strLine.find('>');
        if (iEnd == std::string::npos) continue;
        std::string strName = strLine.substr(1, strLine.find_first_of(" >") - 1);
        if (strName == "s") {
            // A sentence is queued when the next one opens; the last one is queued after the loop.
            if (fHave && !sent.rgtok.empty()) prd->qsent.push_back(sent);
            sent = feSentRecType();
            sent.strId = fep_Attr(strLine.substr(0, iEnd), "id");
            sent.fNewPar = fPar;
            fPar = 0;
            fHave = 1;
            continue;
        }
        if (strName != "f" && strName != "d") continue;
        std::string strText = strLine.substr(iEnd + 1);
        size_t iLt = strText.find('<');
        if (iLt != std::string::npos) strText.resize(iLt);
        while (iPos < strSet.size() && strchr(" \t\n\r\f\v", strSet[iPos])) iPos++;
        // Tries the current position first and searches further on if that fails, passing over any
        // text in between.
        size_t iAt = strSet.compare(iPos, strText.size(), strText) == 0 ? iPos : strSet.find(strText, iPos);
        feTokRecType tok;
        // The token's text does not occur in the rest of the paragraph: its form is converted back
        // instead, and iPos stays put for the next token.
        if (iAt == std::string::npos) {
            tok.strForm = fe_FromSet(*prd->pch, strText);
        } else {
            size_t iStop = iAt + strText.size();
            tok.strForm = strPara.substr(rgiChar[iAt], rgiChar[iStop] - rgiChar[iAt]);
            // In "é," the first token has iAt 0 and iStop 1, takes the first two bytes of strPara
            // and is marked, as a comma follows. A token that ends the paragraph is not marked.
            tok.fNoSpace = iStop < strSet.size() && !strchr(" \t\n\r\f\v", strSet[iStop]);
            iPos = iStop;
        }
        if (!fHave) {
            sent = feSentRecType();
            sent.fNewPar = fPar;
            fPar = 0;
            fHave = 1;
        }
        sent.rgtok.push_back(tok);
    }
    if (fHave && !sent.rgtok.empty()) prd->qsent.push_back(sent);
    return 0;
}

int fep_ReadText(feReaderRecType* prd, feSentRecType* psent) {
    std::string str, strPara;
    // Both the number of the paragraph's first line and the sign that one is open: 0 means none.
    long lParaLine = 0;
    // A paragraph can yield several sentences or none. Extra ones wait in the queue for later
    // calls, and reading goes on while it is empty.
    while (prd->qsent.empty()) {
        if (prd->fEnd) return 0;
        if (!fep_GetLine(prd, &str)) {
            prd->fEnd = 1;
            if (lParaLine && fep_Paragraph(prd, strPara, lParaLine)) return -1;
            break;
        }
        if (fep_IsBlank(str)) {
            if (lParaLine && fep_Paragraph(prd, strPara, lParaLine)) return -1;
            strPara.clear();
            lParaLine = 0;
            continue;
        }
        if (lParaLine)
            strPara += '\n';
        else
            lParaLine = prd->lLine;
        strPara += str;
    }
    if (prd->qsent.empty()) return 0;
    *psent = prd->qsent.front();
    prd->qsent.pop_front();
    return 1;
}

}  // namespace

void fe_ReaderInit(feReaderRecType* prd, std::istream* pis, int iFormat, const feCharsRecType* pch,
                   const std::string& strName) {
    // The pointers are kept, so the stream and the character set must outlive the reader. Call
    // this before fe_ReaderAbbrLine, which adds to the tokenizer set up here. Without pch, raw
    // text is refused.
    prd->pis = pis;
    prd->iFormat = iFormat;
    prd->pch = pch;
    prd->strName = strName;
    if (pch) tx_TokInit(&prd->tok, &pch->cs);
}

int fe_ReaderAbbrLine(feReaderRecType* prd, const std::string& strLine, std::string* pstrErr) {
    std::string str = strLine;
    if (!str.empty() && str.back() == '\r') str.pop_back();
    // The list is converted to the set the tokenizer works in, so that its entries are in the same
    // bytes as the text. This needs a reader with pch.
    return tx_TokAddAbbrLine(&prd->tok, fe_ToSet(*prd->pch, str, nullptr), pstrErr);
}

int fe_ReadSentence(feReaderRecType* prd, feSentRecType* psent) {
    *psent = feSentRecType();
    // The first line that is not blank decides and is then put back for the chosen reader. "<s>"
    // means markup and "1\tDogs" CoNLL-U, while "1 dog" stays text because it has no tab. The
    // choice replaces FE_IN_AUTO, so this runs once and fe_Eval can look at the result afterwards.
    // Empty input counts as text.
    if (prd->iFormat == FE_IN_AUTO) {
        std::string str;
        prd->iFormat = FE_IN_TEXT;
        while (fep_GetLine(prd, &str)) {
            if (fep_IsBlank(str)) continue;
            size_t i = str.find_first_not_of(" \t");
            if (str[i] == '<')
                prd->iFormat = FE_IN_MARKUP;
            else if (str[0] == '#' ||
                     (isdigit(static_cast<unsigned char>(str[0])) && str.find('\t') != std::string::npos))
                prd->iFormat = FE_IN_CONLLU;
            fep_Unget(prd, str);
            break;
        }
    }
    switch (prd->iFormat) {
        case FE_IN_CONLLU:
            return fep_ReadConllu(prd, psent);
        case FE_IN_MARKUP:
            return fep_ReadMarkup(prd, psent);
        default:
            if (!prd->pch) return fep_Fail(prd, "plain text is no annotated corpus");
            return fep_ReadText(prd, psent);
    }
}
