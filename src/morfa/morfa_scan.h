// The analyzer's input scanner: copies the markup from input to output, finds each <f>/<d> token
// with the annotation text that follows it and hands it to lemmatize; writes the header block once.
#ifndef MORFA_SCAN_H
#define MORFA_SCAN_H

#include "morfa_run.h"

// Scan results beyond those of the token analysis.
enum {
    MORFA_SCAN_EMPTYTAG = 10,  // no token text after <f>/<d>
    MORFA_SCAN_FOLLOW = 11,    // unexpected byte after the token text
    MORFA_SCAN_TOOLONG = 12,   // token text or annotation text does not fit its buffer
    MORFA_SCAN_MACHINERY = 2,  // exit status of read errors and over-long matches
};

// Scans the descriptor fdIn to fdOut (the driver uses 0 and 1), filling prun->tok with each token
// and handing it to lemmatize; writes the header block once (prun->fMarkup). 0 at end of input,
// else the failing result (also in prun->iRC when the token analysis failed).
int ScanInput(morfaRunRecType* prun, int fdIn, int fdOut);
// The scan of standard input to standard output.
int yylex(morfaRunRecType* prun);

#endif
