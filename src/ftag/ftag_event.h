// Data events and gaps: turns the next token of an open data file into one data line, with the markup
// around it kept as the token's gap list and rest string for reproduction.
#ifndef FTAG_EVENT_H
#define FTAG_EVENT_H

#include "ftag_model.h"
#include "zb_base.h"

struct pdfRecType;  // an open data file (ftag_sgml.h)

struct gapBlockRecType;  // a block of the gap store (ftag_event.cpp)

// One string of a gap list: a full start tag followed by its text (and a newline outside tokens).
struct gapRecType {
    char* pszText;
    gapRecType* pNext;
    gapBlockRecType* pBlock;  // the block of the gap store holding the node; none for one allocated apart
};

// The tagger's own identifier (option "TaggerID"; empty when absent): disambiguation elements whose src
// attribute equals it are dropped on input. The driver sets it.
extern char szTaggerID[250];

enum {
    FT_EVENT_BUF = 7998,  // size of the data line and rest buffers of the data readers
    FT_FORM_MAX = 247,    // longest form of an f, d or s token
    // A '|' inside a form or lemma stands in the data line as this byte (DEL), so that the line keeps
    // its fields; the markup written back keeps the '|' (it comes from the gap).
    FT_DATA_BAR = 0x7f,
};

// The gap string that marks the end of the data.
extern const char* const szVirtualEnd;

// Delivers the next event: the data line and the rest (each in a buffer of cbMax bytes) and a new gap
// list in *ppgap (in training mode always empty). 0 one event, -1 no more data; every error is fatal.
int GetEvent(char* pszDataLine, char* pszRest, int cbMax, gapRecType** ppgap, pdfRecType* ppdf,
             modelRecType* pmodel);

// Joins tag|classes|form|lemma|>tags into psz; 0, or 2 when the line would not fit cbMax bytes.
int InsertEvent(char* psz, int cbMax, const char* pszTag, const char* pszACs, const char* pszForm,
                const char* pszLemma, const char* pszTags);

// Sorts every character of every candidate tag into the class list of its position (ascending, no
// duplicates); creates cTagElem empty class lists first when *ppllAC is none. 0, or 1/2 when out of memory.
int CreateACs(zb_llsz** ppllAC, zb_listsz* plTags, const modelRecType* pmodel);

// Converts a tag through the reader's tag table into pszOut (cbOut bytes): 0 converted; -2 not a key but
// a value of the table (the caller keeps the tag); 1 neither; -1 no tag table; 3 the result does not fit.
int ConvertTag(pdfRecType* ppdf, char* pszOut, int cbOut, const char* pszTag);

// Appends the reader's current tag + (pszText, or the reader's current text when none) + pszSuffix to
// the gap list; 0, fatal when out of memory. The node and its string come from the gap store.
int AddToGap(pdfRecType* ppdf, const char* pszText, gapRecType** ppHead, gapRecType** ppTail,
             const char* pszSuffix);

// Releases every string and node of the list and sets the head to none; 0. A node with no block
// (pBlock none) and a string not placed behind it are released apart.
int FreeGap(gapRecType** ppgap);
// Number of gap nodes AddToGap made that FreeGap has not released yet.
long GapNodeCount();

// Writes "    gap: |%s|\n" to the error stream for every node; 0.
int PrintGap(const gapRecType* pgap);

#endif
