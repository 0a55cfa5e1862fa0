// Markup reading primitives of the tagger: the open data file record with its buffered source and
// push-back, and the functions that cut corpus markup into (tag, text) units and take tags apart.
#ifndef FTAG_SGML_H
#define FTAG_SGML_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "zb_check.h"

struct hashRecType;

// Sizes of the reader record's buffers; they are limits of the corpus format.
enum {
    PDF_NAME_SIZE = 250,      // file names, sentence-boundary values, tag, tag name, src value
    PDF_BUF_SIZE = 32000,     // read buffer
    PDF_BUF_LOAD = 31998,     // bytes read at most per buffer load
    PDF_PUSHBACK_SIZE = 252,  // push-back buffer
    PDF_PUSHBACK_MAX = 250,   // bytes the push-back buffer can hold
    PDF_TEXT_SIZE = 4000,     // content text of the current tag
};

// Reader states (iState).
enum {
    PDF_STATE_EMPTY = 0,    // empty file
    PDF_STATE_PLAIN = 1,    // plain data lines
    PDF_STATE_START = 2,    // markup not yet started
    PDF_STATE_BETWEEN = 3,  // markup, between tokens
    PDF_STATE_TOKEN = 4,    // markup, inside a token
};

// Results of the reading primitives.
enum {
    SGML_EOD = 26,         // end of data (the DOS end-of-file byte 0x1A)
    SGML_NO_TAG = 101,     // the data does not begin with '<'
    SGML_PUSH_FULL = 102,  // a '<' could not be pushed back
};

// What the tag tables give a tag of 1 to 15 characters (ConvertTag): the table's value when the tag is
// a key of it (fKey), otherwise whether it is a value of it (fValue). The tag is kept as its bytes
// padded with NULs, in two words; a slot whose first word is 0 holds none.
struct tagConvRecType {
    uint64_t rgw[2];
    bool fKey;
    bool fValue;
    const char* pszValue;  // none for an empty value
};

// One open data file being read by the tagger. Zero-initialise it (value-initialisation) before use.
struct pdfRecType {
    char szDataFile[PDF_NAME_SIZE];
    FILE* fpData;
    long lLine;  // current line: 1 after opening, raised at every newline read
    int fForm;   // 1 while the current token was opened by <f>
    char rgchBuf[PDF_BUF_SIZE];
    char* pchBuf;     // next unread byte of rgchBuf
    char* pchBufEnd;  // end of the bytes loaded into rgchBuf
    int fEOF;         // 1 once a read returned nothing
    int fEnd;         // 1 once the last event has been delivered
    char rgchPushBack[PDF_PUSHBACK_SIZE];
    char* pchPushBack;  // next unread byte of rgchPushBack
    int cPushBack;      // bytes stored in rgchPushBack
    int iState;
    char szSentTag[PDF_NAME_SIZE];
    char szSentForm[PDF_NAME_SIZE];
    char szSentLemma[PDF_NAME_SIZE];
    char szTag[PDF_NAME_SIZE];       // current tag as read, with '<' and '>'
    char szTagName[PDF_NAME_SIZE];   // current tag's name
    char szSrcAttr[PDF_NAME_SIZE];   // current tag's src value
    char szText[PDF_TEXT_SIZE];      // current tag's content text
    char szTagTable[PDF_NAME_SIZE];  // tag table file, empty when none
    hashRecType* phTagTable;         // the tag table, none when no table is given
    hashRecType* phTagTableInv;      // the same table inverted (values as keys)
    // The tags last looked up in the tables, by a hash of their bytes (a corpus repeats a few hundred
    // tags throughout), and the tables they were looked up in; emptied when the tables are loaded or
    // released.
    std::vector<tagConvRecType> rgTagConv;
    const hashRecType* phConvTable;
    const hashRecType* phConvTableInv;
    zb_utf8ScanRecType utf8;  // watches the file for UTF-8 text (a warning, once)
};

// Opens pdf->szDataFile and loads the tag tables named by pdf->szTagTable. Returns 0 ready, 1 the
// file cannot be opened or read, 2 the file is empty, 3 the first byte cannot be pushed back.
int OpenData(pdfRecType* pdf);
// Closes the data file and releases the tag tables; safe on a record that is not open.
int CloseData(pdfRecType* pdf);

// Next byte as a signed char; 0 (with fEOF set) at end of file. A NUL byte inside the data or a read
// error ends the program with a message naming the file and line.
int GetPDFChar(pdfRecType* pdf);
// Pushes a byte back; pushed bytes come out first, in the order pushed. 0, or 1 when full.
int PutPDFChar(pdfRecType* pdf, char ch);
// Next character with tab and newline turned into a blank (a newline raises lLine); SGML_EOD at the
// end of the data. A 0x1A byte is the end of the data only as the last byte of the file.
int GetSGMLChar(pdfRecType* pdf);

// Appends ch and a NUL to psz of length *pcLen and maximum cMax: 0, or 1 (nothing appended) when the
// length is already cMax - 2 or more.
int AddCharToString(char ch, char* psz, int* pcLen, int cMax);
// Reads one unit: a tag and its text, with comments skipped. 0 read; 1, 2, 3 read but the tag, the
// text or both cut; SGML_EOD, SGML_NO_TAG or SGML_PUSH_FULL.
int GetSGMLTagText(char* pszTag, int cTagMax, char* pszText, int cTextMax, pdfRecType* pdf);
// Copies the name of a tag (at most cMax - 1 characters): 0, or 1 when it was cut.
int GetSGMLTagName(char* pszName, int cMax, const char* pszTag);
// Copies the value of a tag's src attribute (at most cMax - 1 characters), empty when there is none:
// 0, or 1 when it was cut.
int GetSGMLTagSrcAttr(char* pszSrc, int cMax, const char* pszTag);
// 0 a signed decimal integer, optionally surrounded by white space; 1 such a number followed by other
// characters; 2 empty or white space only; 3 no digit after the optional sign.
int CheckNumber(const char* psz);

#endif
