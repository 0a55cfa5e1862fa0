// CoNLL-U to the corpus markup and back: word lines become <f>/<d> tokens with <l>, <t> and the
// remaining columns in <cu>; comments, multiword tokens and empty nodes are kept for the way back.
#ifndef TX_CONLLU_H
#define TX_CONLLU_H

#include <fstream>
#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

#include "tx_charset.h"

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
int tx_CuColumnOfName(const char* pszName);

// Tag table: CoNLL-U value -> markup tag, and the inverse. Lines as in the analyzer's tag table:
// the key, blanks, the value; the last line of a key wins.
struct cuTagTableRecType {
    std::unordered_map<std::string, std::string> mapTag;
    std::unordered_map<std::string, std::string> mapInv;
};
// 0, or 1 with a message (a line with a key and no value).
int tx_CuTagTableLine(cuTagTableRecType* ptt, const std::string& strLine, std::string* pstrErr);

// Markup escapes of the kept CoNLL-U text: & < tab and the blanks the markup readers would drop.
std::string tx_CuEscape(const std::string& str, int fAllBlanks);
std::string tx_CuUnescape(const std::string& str);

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
void tx_CuToMarkupInit(cuToMarkupRecType* prec, const charsetRecType* pcs, int iCol,
                       const cuTagTableRecType* ptt);
// One line (without its newline) appended to *pstrOut as markup: 0, or 1 with "line N: ..."
int tx_CuToMarkupLine(cuToMarkupRecType* prec, const std::string& strLine, long lLine, std::string* pstrOut,
                      std::string* pstrErr);
// End of the input (after line lLine): closes the last sentence when no blank line did.
int tx_CuToMarkupEnd(cuToMarkupRecType* prec, long lLine, std::string* pstrErr);

// Markup (tokenize, conllu2markup, morfa or ftag output) to CoNLL-U.
struct cuFromMarkupOptRecType {
    const charsetRecType* pcs;
    int iCol;                      // column that receives the chosen tag
    const cuTagTableRecType* ptt;  // null: tags are written as they are
    int fCand;                     // write the analyzer's candidates into MISC
};
// Converts the whole markup text: 0, or 1 with "line N: ..." in *pstrErr.
int tx_MarkupToCu(const cuFromMarkupOptRecType* popt, const std::string& strIn, std::string* pstrOut,
                  std::string* pstrErr);

// The command line of the CoNLL-U tools: -c CHARSET (default iso-8859-2), -k COLUMN (default
// XPOS), -t TAGTABLE, at most one FILE (else standard input), and a flag of the tool's own.
struct cuToolRecType {
    charsetRecType cs;
    int iCol;              // column named by -k, -1 for "none"
    cuTagTableRecType tt;  // the table of -t
    int fTable;            // -t was given
    const char* pszFile;   // the input's name, "-" for standard input
    int fFlag;             // the tool's flag was given
    std::ifstream isFile;
    std::istream* pis;  // the input
};
// Reads the command line of the tool pszPN and opens what it names; pszFlag is the tool's own flag
// (or null) and fNone allows the column "none". 0, or the exit status after the message: 2 with
// the usage text for a wrong command line, 2 for an unknown character set, 1 for a tag table or
// an input that cannot be read.
int tx_CuToolOpen(cuToolRecType* ptool, int argc, char** argv, const char* pszPN, const char* pszUsage,
                  const char* pszFlag, int fNone);

#endif
