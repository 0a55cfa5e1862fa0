// Plain text to the corpus markup: the token scanner, the abbreviation list, sentence ends and the
// writing of paragraphs, sentences and tokens.
#include "tx_tokenize.h"

#include <cstdio>
#include <vector>

namespace {

// A paragraph passes through three steps. The scanner cuts its bytes into tokens, each with a kind
// and a note of white space before it. A second pass folds words and their periods into
// abbreviation tokens, using the list in tokRecType. tx_TokParagraph then walks the tokens once,
// writes the markup and decides at sentence-final marks and abbreviations whether the sentence
// ends. tx_TokInit comes first, as it sets the character set and empties the list; the sentence
// counter it resets runs on across paragraphs.
enum { TK_WORD, TK_NUM, TK_ABBR, TK_PUNCT };

// str holds raw bytes of the character set, at least one, so later code reads str[0] without a
// test. The scanner leaves iAbbr at 0; txp_FindAbbr sets the other kinds.
struct tokItemRecType {
    std::string str;
    int iKind;
    int fSpaceBefore;  // white space (or the paragraph start) before the token
    int iAbbr;         // TOK_ABBR_* for TK_ABBR
};

int txp_IsDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

int txp_IsAlnum(const charsetRecType* pcs, unsigned char b) {
    return txp_IsDigit(b) || tx_CharsetIsLetter(pcs, b);
}

long txp_Uni(const charsetRecType* pcs, const std::string& str) {
    return str.empty() ? -1 : pcs->rglUni[static_cast<unsigned char>(str[0])];
}

int txp_IsWhite(const charsetRecType* pcs, unsigned char b) {
    return b == ' ' || b == '\t' || b == '\r' || b == '\f' || b == '\v' || pcs->rglUni[b] == 0xA0;
}

// Sentence-final punctuation: period, exclamation and question marks, the ellipsis.
int txp_IsTerminator(const charsetRecType* pcs, const tokItemRecType& t) {
    if (t.iKind != TK_PUNCT) return 0;
    long l = txp_Uni(pcs, t.str);
    return l == '.' || l == '!' || l == '?' || l == 0x2026;
}

// Punctuation that closes a quotation or bracket: it stays with the sentence it follows.
int txp_IsClosing(const charsetRecType* pcs, const tokItemRecType& t) {
    if (t.iKind != TK_PUNCT) return 0;
    // Straight quotes and 0x201C also stand in txp_StartsSentence. White space settles their role:
    // a quote directly after the period closes the old sentence, one after a space opens the next.
    switch (txp_Uni(pcs, t.str)) {
        case '"':
        case '\'':
        case ')':
        case ']':
        case '}':
        case 0x201C:
        case 0x201D:
        case 0x2018:
        case 0x2019:
        case 0x00BB:
        case 0x203A:
            return 1;
        default:
            return 0;
    }
}

// A token that can begin a sentence after a sentence-final mark: an upper-case letter or an
// opening quotation mark or bracket.
int txp_StartsSentence(const charsetRecType* pcs, const tokItemRecType& t) {
    unsigned char b = static_cast<unsigned char>(t.str[0]);
    if (t.iKind != TK_PUNCT) return tx_CharsetIsUpper(pcs, b);
    switch (txp_Uni(pcs, t.str)) {
        case '"':
        case '\'':
        case '(':
        case '[':
        case 0x201E:
        case 0x201A:
        case 0x00AB:
        case 0x2039:
        case 0x201C:
            return 1;
        default:
            return 0;
    }
}

std::string txp_LineMsg(long lLine, const std::string& str) {
    return "line " + std::to_string(lLine) + ": " + str;
}

// Cuts the paragraph into tokens. Words and numbers are runs of letters and digits; a number may
// hold a period or comma between digits, a word an apostrophe between letters. Every other
// character is a token of its own.
int txp_Scan(const charsetRecType* pcs, const std::string& strPara, long lLine,
             std::vector<tokItemRecType>* prgtok, std::string* pstrErr) {
    size_t n = strPara.size();
    int fSpace = 1;
    char szMsg[120];
    for (size_t i = 0; i < n;) {
        unsigned char b = static_cast<unsigned char>(strPara[i]);
        // Must stay ahead of the tests below: txp_IsWhite does not take a newline, which would
        // then be reported as a control character.
        if (b == '\n') {
            lLine++;
            fSpace = 1;
            i++;
            continue;
        }
        if (txp_IsWhite(pcs, b)) {
            fSpace = 1;
            i++;
            continue;
        }
        if (b < 0x20 || b == 0x7F || (pcs->rglUni[b] >= 0x80 && pcs->rglUni[b] < 0xA0)) {
            snprintf(szMsg, sizeof(szMsg), "control character 0x%02X in the text", b);
            *pstrErr = txp_LineMsg(lLine, szMsg);
            return 1;
        }
        if (pcs->rglUni[b] < 0) {
            snprintf(szMsg, sizeof(szMsg), "byte 0x%02X is not a character of %s", b, pcs->szName);
            *pstrErr = txp_LineMsg(lLine, szMsg);
            return 1;
        }
        // This character opens a tag in the output and token text is copied there unescaped, so
        // the paragraph is refused.
        if (b == '<') {
            *pstrErr = txp_LineMsg(lLine, "'<' cannot be written in the corpus markup");
            return 1;
        }
        tokItemRecType tok;
        tok.fSpaceBefore = fSpace;
        tok.iAbbr = 0;
        fSpace = 0;
        size_t j = i + 1;
        if (txp_IsAlnum(pcs, b)) {
            // True while the token is digits with inner marks. "3.14" is one number; in "a1.5" the
            // letter clears the flag, so the period ends the token and the result is "a1", "." and
            // "5".
            int fDigits = txp_IsDigit(b);
            // A period, comma or apostrophe is taken in only after a look at the byte behind it,
            // so a word or number cannot end in one: "5," gives "5" and ",".
            while (j < n) {
                unsigned char c = static_cast<unsigned char>(strPara[j]);
                int fNext = j + 1 < n;
                unsigned char cNext = fNext ? static_cast<unsigned char>(strPara[j + 1]) : 0;
                if (txp_IsAlnum(pcs, c)) {
                    fDigits = fDigits && txp_IsDigit(c);
                } else if ((c == '.' || c == ',') && fDigits && fNext && txp_IsDigit(cNext)) {
                } else if ((c == '\'' || pcs->rglUni[c] == 0x2019) &&
                           tx_CharsetIsLetter(pcs, static_cast<unsigned char>(strPara[j - 1])) && fNext &&
                           tx_CharsetIsLetter(pcs, cNext)) {
                } else {
                    break;
                }
                j++;
            }
            tok.iKind = fDigits ? TK_NUM : TK_WORD;
        } else {
            tok.iKind = TK_PUNCT;
        }
        tok.str = strPara.substr(i, j - i);
        if (tok.str.size() > TOK_MAX_FORM) {
            snprintf(szMsg, sizeof(szMsg), "token longer than %d bytes: %.40s...", TOK_MAX_FORM,
                     tok.str.c_str());
            *pstrErr = txp_LineMsg(lLine, szMsg);
            return 1;
        }
        prgtok->push_back(tok);
        i = j;
    }
    return 0;
}

// Returns 0 for an unlisted text; the list's kinds start at 1. The exact spelling is tried first,
// then the first letter alone is lowered: "Atd." finds "atd.", but "ATD." is looked up as "aTD.".
int txp_AbbrKind(const tokRecType* ptok, const std::string& str) {
    auto it = ptok->mapAbbr.find(str);
    if (it != ptok->mapAbbr.end()) return it->second;
    // A listed abbreviation also stands capitalised at the start of a sentence.
    std::string strLow = str;
    strLow[0] = static_cast<char>(tx_CharsetToLower(ptok->pcs, static_cast<unsigned char>(str[0])));
    it = ptok->mapAbbr.find(strLow);
    return it != ptok->mapAbbr.end() ? it->second : 0;
}

// Joins a word and its period (or words and periods without white between them: "t.j.") into one
// abbreviation token when the list knows the whole, the longest such run winning; an upper-case
// letter with its period is an initial.
void txp_FindAbbr(const tokRecType* ptok, std::vector<tokItemRecType>* prgtok) {
    std::vector<tokItemRecType>& rgtok = *prgtok;
    std::vector<tokItemRecType> rgtokOut;
    size_t n = rgtok.size();
    auto fPeriodAt = [&](size_t k) { return k < n && rgtok[k].str == "." && !rgtok[k].fSpaceBefore; };
    for (size_t k = 0; k < n; k++) {
        const tokItemRecType& tok = rgtok[k];
        if (tok.iKind != TK_WORD || !fPeriodAt(k + 1)) {
            rgtokOut.push_back(tok);
            continue;
        }
        std::string str = tok.str + ".";
        // m is the last period tried, kBest the last one that completed a listed text. For "t.j."
        // with just the whole listed, "t." at m = 1 finds nothing, then m = 3 matches and kBest
        // becomes 3.
        size_t m = k + 1, kBest = 0;
        int iBest = txp_AbbrKind(ptok, str);
        if (iBest) kBest = m;
        // Joins at most six words. A miss in the list does not stop the search, since a longer run
        // may still be listed; white space, a number or a missing period does.
        for (int cPart = 1; cPart < 6; cPart++) {
            if (m + 2 >= n || rgtok[m + 1].iKind != TK_WORD || rgtok[m + 1].fSpaceBefore ||
                !fPeriodAt(m + 2))
                break;
            str += rgtok[m + 1].str + ".";
            m += 2;
            int iKind = txp_AbbrKind(ptok, str);
            if (iKind) {
                iBest = iKind;
                kBest = m;
            }
        }
        // The list goes first: a single capital becomes an initial when no listed run starts with
        // it. As TOK_ABBR_PRE it keeps "J. Novák" in one sentence.
        if (!iBest && tok.str.size() == 1 &&
            tx_CharsetIsUpper(ptok->pcs, static_cast<unsigned char>(tok.str[0]))) {
            iBest = TOK_ABBR_PRE;
            kBest = k + 1;
        }
        if (!iBest) {
            rgtokOut.push_back(tok);
            continue;
        }
        // The copy keeps the first word's fSpaceBefore, so the joined token stands to its left
        // neighbour as that word did.
        tokItemRecType tokAbbr = tok;
        tokAbbr.iKind = TK_ABBR;
        tokAbbr.iAbbr = iBest;
        for (size_t q = k + 1; q <= kBest; q++) tokAbbr.str += rgtok[q].str;
        rgtokOut.push_back(tokAbbr);
        k = kBest;
    }
    rgtok.swap(rgtokOut);
}

}  // namespace

void tx_TokInit(tokRecType* ptok, const charsetRecType* pcs) {
    ptok->pcs = pcs;
    ptok->mapAbbr.clear();
    ptok->lSent = 0;
}

// The checks keep out texts that txp_FindAbbr could not build, such as one with two periods in a
// row, and a failed check stores nothing. Pass the line without its newline, which does not count
// as white space here.
int tx_TokAddAbbrLine(tokRecType* ptok, const std::string& strLine, std::string* pstrErr) {
    size_t i = 0, n = strLine.size();
    auto skipWhite = [&]() {
        while (i < n && txp_IsWhite(ptok->pcs, static_cast<unsigned char>(strLine[i]))) i++;
    };
    auto word = [&]() {
        size_t iStart = i;
        while (i < n && !txp_IsWhite(ptok->pcs, static_cast<unsigned char>(strLine[i]))) i++;
        return strLine.substr(iStart, i - iStart);
    };
    skipWhite();
    if (i == n || strLine[i] == '#') return 0;
    std::string strAbbr = word();
    skipWhite();
    std::string strKind = word();
    skipWhite();
    if (strAbbr.size() < 2 || strAbbr.back() != '.') {
        *pstrErr = "an abbreviation ends with its period: " + strAbbr;
        return 1;
    }
    if (!tx_CharsetIsLetter(ptok->pcs, static_cast<unsigned char>(strAbbr[0]))) {
        *pstrErr = "an abbreviation starts with a letter: " + strAbbr;
        return 1;
    }
    for (unsigned char c : strAbbr) {
        if (c != '.' && !txp_IsAlnum(ptok->pcs, c)) {
            *pstrErr = "an abbreviation holds letters, digits and periods only: " + strAbbr;
            return 1;
        }
    }
    if (strAbbr.find("..") != std::string::npos) {
        *pstrErr = "two periods in a row in an abbreviation: " + strAbbr;
        return 1;
    }
    if ((strKind != "" && strKind != "pre") || i != n) {
        *pstrErr = "after the abbreviation only \"pre\" may follow: " + strLine;
        return 1;
    }
    ptok->mapAbbr[strAbbr] = strKind == "pre" ? TOK_ABBR_PRE : TOK_ABBR_PLAIN;
    return 0;
}

int tx_TokParagraph(tokRecType* ptok, const std::string& strPara, long lLine, std::string* pstrOut,
                    std::string* pstrErr) {
    const charsetRecType* pcs = ptok->pcs;
    std::vector<tokItemRecType> rgtok;
    // Scanning finishes before the first write, so a failure leaves *pstrOut and the sentence
    // count as they were.
    if (txp_Scan(pcs, strPara, lLine, &rgtok, pstrErr)) return 1;
    if (rgtok.empty()) return 0;
    txp_FindAbbr(ptok, &rgtok);
    size_t n = rgtok.size();
    std::string& strOut = *pstrOut;
    strOut += "<p>\n";
    // The sentence tag waits for the next token, so a sentence end at the end of the paragraph
    // leaves no empty sentence behind.
    int fNewSent = 1;
    auto fAttached = [&](size_t k) { return k < n && !rgtok[k].fSpaceBefore; };
    // Writes the closing quotes and brackets attached after position k; returns the last one.
    auto closing = [&](size_t k) {
        while (fAttached(k + 1) && txp_IsClosing(pcs, rgtok[k + 1]))
            strOut += "<d>" + rgtok[++k].str + "\n";
        return k;
    };
    for (size_t k = 0; k < n; k++) {
        if (fNewSent) {
            strOut += "<s id=\"s" + std::to_string(++ptok->lSent) + "\">\n";
            fNewSent = 0;
        }
        const tokItemRecType& tok = rgtok[k];
        int fEnd = 0;
        if (tok.iKind == TK_ABBR) {
            // As the last token even a TOK_ABBR_PRE entry ends the sentence. Elsewhere a plain one
            // needs a sentence start after it: "atd. Pak" splits, "atd. a" does not. Testing fLast
            // first also guards the read at k + 1.
            int fLast = k + 1 == n;
            if (fLast || (tok.iAbbr == TOK_ABBR_PLAIN && txp_StartsSentence(pcs, rgtok[k + 1]))) {
                // The period both belongs to the abbreviation and ends the sentence: it becomes a
                // token of its own, glued to the abbreviation.
                strOut += "<f abbr>" + tok.str.substr(0, tok.str.size() - 1) + "<D>\n<d>.\n";
                k = closing(k);
                fEnd = 1;
            } else {
                strOut += "<f abbr>" + tok.str + "\n";
            }
        } else if (tok.iKind == TK_WORD || tok.iKind == TK_NUM) {
            // Glue is marked before an attached period or hyphen, so the word in "pes." gets the
            // mark and the word in "pes," does not.
            int fGlue = fAttached(k + 1) && (rgtok[k + 1].str == "." || rgtok[k + 1].str == "-");
            strOut += (tok.iKind == TK_NUM ? "<f num>" : "<f>") + tok.str + (fGlue ? "<D>" : "") + "\n";
        } else {
            strOut += "<d>" + tok.str + "\n";
            if (txp_IsTerminator(pcs, tok)) {
                // A run such as "?!" or three periods ends the sentence once, after its last mark.
                while (fAttached(k + 1) && txp_IsTerminator(pcs, rgtok[k + 1]))
                    strOut += "<d>" + rgtok[++k].str + "\n";
                k = closing(k);
                // A lower-case word next keeps the sentence open, as in "... a".
                fEnd = k + 1 == n || txp_StartsSentence(pcs, rgtok[k + 1]);
            }
        }
        if (fEnd) fNewSent = 1;
    }
    strOut += "</p>\n";
    return 0;
}
