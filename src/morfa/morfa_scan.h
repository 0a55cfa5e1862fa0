// The analyzer's input scanner: copies the markup from input to output, finds each <f>/<d> token
// with the annotation text that follows it and hands it to lemmatize; writes the header block once.
#ifndef MORFA_SCAN_H
#define MORFA_SCAN_H

#include <cstddef>
#include <ctime>

// Limits of the token text, of the annotation text and of the token's periods (all include the
// terminator).
enum { MORFA_CB_FORMIN = 200, MORFA_CB_LEMMA = 10000, MORFA_CB_PHDOT = 10000 };

// Scan results beyond those of the token analysis.
enum {
    MORFA_SCAN_EMPTYTAG = 10,    // no token text after <f>/<d>
    MORFA_SCAN_FOLLOW = 11,      // unexpected byte after the token text
    MORFA_SCAN_TOOLONG = 12,     // token text or annotation text does not fit its buffer
    MORFA_SCAN_MACHINERY = 2,    // exit status of read errors and over-long matches
};

extern char szFormIn[MORFA_CB_FORMIN];  // text of the current token
extern char szLemma[MORFA_CB_LEMMA];    // annotation text following the current token
extern int fForm;                       // 1: token from <f ...>, 0: from <d ...>
extern int fNum;                        // the <f> tag marks a number
extern int fAbbr;                       // the <f> tag marks an abbreviation
extern int fPhDot;                      // a period follows the token text and belongs to it
// With fPhDot: the token's period and the further periods on its line, with the blanks between
// them, as they stand in the input (written right after the token text); empty stands for ".".
extern char szPhDot[MORFA_CB_PHDOT];
extern int fMarkup;                     // 1 once the header block has been written
extern time_t tTime;                    // time of the header's date line

// Scans standard input to standard output; 0 at end of input, else the failing result.
int yylex();
// The same over the given descriptors (the driver uses 0 and 1).
int ScanInput(int fdIn, int fdOut);

// Output of the scan: everything written to the output while a scan runs goes through these
// (buffered; flushed when the scan ends).
void WriteOutput(const char* pch, size_t cb);
void WriteOutputSz(const char* psz);

#endif
