// Plain text to the corpus markup: paragraphs and sentences, word forms (<f>, with num and abbr),
// other tokens (<d>) and the glue mark <D>; the abbreviation list of a language.
#ifndef TX_TOKENIZE_H
#define TX_TOKENIZE_H

#include <string>
#include <unordered_map>

#include "tx_charset.h"

// Kinds of abbreviation in the list.
enum {
    TOK_ABBR_PLAIN = 1,  // may end a sentence: "atd."
    TOK_ABBR_PRE = 2,    // stands before a name or number ("Dr.", "č."): never ends a sentence
};

// Longest token text the analyzer takes.
enum { TOK_MAX_FORM = 199 };

struct tokRecType {
    const charsetRecType* pcs;
    std::unordered_map<std::string, int> mapAbbr;  // abbreviation with its periods -> kind
    long lSent;                                    // sentences written so far (the ids count on)
};

void tx_TokInit(tokRecType* ptok, const charsetRecType* pcs);
// Adds one line of an abbreviation list (text in the set): blank lines and lines starting with #
// are skipped; otherwise the abbreviation with its final period, optionally followed by "pre".
// 0, or 1 with a message in *pstrErr.
int tx_TokAddAbbrLine(tokRecType* ptok, const std::string& strLine, std::string* pstrErr);

// Tokenizes one paragraph (its lines joined by newlines, text in the set, first line number
// lLine) and appends its markup, "<p>" to "</p>", to *pstrOut. A paragraph of white space only
// writes nothing. 0, or 1 with "line N: ..." in *pstrErr.
int tx_TokParagraph(tokRecType* ptok, const std::string& strPara, long lLine, std::string* pstrOut,
                    std::string* pstrErr);

#endif
