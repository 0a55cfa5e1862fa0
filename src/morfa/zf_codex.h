// Compact coding of non-negative numbers inside the dictionary files: one byte for small values,
// a lead byte plus base-215 digits for large ones. Every coded byte is 32 or more.
#ifndef ZF_CODEX_H
#define ZF_CODEX_H

enum {
    ZF_CODEX_MAXLEN = 5,         // longest coding: lead byte and four digits
    ZF_CODEX_BASE = 215,         // digit base of the long forms
    ZF_CODEX_EXIT_TOO_BIG = 123  // exit status when a value cannot be coded
};
// Largest value that the coding can hold: four base-215 digits.
const long ZF_CODEX_MAXVALUE = 215L * 215L * 215L * 215L - 1;

// Writes the coding of lValue to pbOut (room for ZF_CODEX_MAXLEN bytes) and returns the number of
// bytes written. A negative value is coded as the single byte 255. A value above ZF_CODEX_MAXVALUE
// writes "zfFE" to standard error and ends the program with status 123.
int zf_CodeXData(unsigned char* pbOut, long lValue);

// Decodes the number at pb; bytes at or behind pbEnd are never read. Returns the value and sets
// *pcb to the number of bytes used. A lead byte below 32 (or a number cut short by pbEnd or by a
// digit byte outside 32..246) is not a number: the result is -2 and *pcb is 0. The lead byte 255
// gives -1; the lead bytes 247 and 248, never written, give 215 and 216.
long zf_DecodeXData(const unsigned char* pb, const unsigned char* pbEnd, int* pcb);

#endif
