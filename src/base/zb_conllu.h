// CoNLL-U to the corpus markup and back: word lines become <f>/<d> tokens with <l>, <t> and the
// remaining columns in <cu>; comments, multiword tokens and empty nodes are kept for the way back.
#ifndef ZB_CONLLU_H
#define ZB_CONLLU_H

#include <string>
#include <unordered_map>
#include <vector>

#include "zb_charset.h"

// The ten columns of a CoNLL-U word line.
enum {
    CU_ID,
    CU_FORM,
    CU_LEMMA,
    CU_UPOS,
    CU_XPOS,
    CU_FEATS,
    CU_HEAD,
    CU_DEPREL,
    CU_DEPS,
    CU_MISC,
    CU_COLS
};

// Index of a column that may carry the tag ("UPOS", "XPOS", "FEATS"), -1 for any other name.
int zb_CuColumnOfName(const char* pszName);

// Tag table: CoNLL-U value -> markup tag, and the inverse. Lines as in the analyzer's tag table:
// the key, blanks, the value; the last line of a key wins.
struct cuTagTableRecType {
    std::unordered_map<std::string, std::string> mapTag;
    std::unordered_map<std::string, std::string> mapInv;
};
// 0, or 1 with a message (a line with a key and no value).
int zb_CuTagTableLine(cuTagTableRecType* ptt, const std::string& strLine, std::string* pstrErr);

// Markup escapes of the kept CoNLL-U text: & < tab and the blanks the markup readers would drop.
std::string zb_CuEscape(const std::string& str, int fAllBlanks);
std::string zb_CuUnescape(const std::string& str);

// CoNLL-U to markup, line by line.
struct cuToMarkupRecType {
    const charsetRecType* pcs;
    int iCol;                      // column written as <t>, -1 for none
    const cuTagTableRecType* ptt;  // null: the column's value is the tag
    int fInSent;                   // a sentence has begun (comment or word seen)
    long lWord;                    // id of the sentence's last word
    long lMwtEnd;                  // last word id of the open multiword token
    long lMwtLine;                 // its line
    long lEmpty;                   // last empty node number after word lWord
};
void zb_CuToMarkupInit(cuToMarkupRecType* prec, const charsetRecType* pcs, int iCol,
                       const cuTagTableRecType* ptt);
// One line (without its newline) appended to *pstrOut as markup: 0, or 1 with "line N: ..."
int zb_CuToMarkupLine(cuToMarkupRecType* prec, const std::string& strLine, long lLine, std::string* pstrOut,
                      std::string* pstrErr);
// End of the input (after line lLine): closes the last sentence when no blank line did.
int zb_CuToMarkupEnd(cuToMarkupRecType* prec, long lLine, std::string* pstrErr);

// Markup (tokenize, conllu2markup, morfa or ftag output) to CoNLL-U.
struct cuFromMarkupOptRecType {
    const charsetRecType* pcs;
    int iCol;                      // column that receives the chosen tag
    const cuTagTableRecType* ptt;  // null: tags are written as they are
    int fCand;                     // write the analyzer's candidates into MISC
};
// Converts the whole markup text: 0, or 1 with "line N: ..." in *pstrErr.
int zb_MarkupToCu(const cuFromMarkupOptRecType* popt, const std::string& strIn, std::string* pstrOut,
                  std::string* pstrErr);

#endif
