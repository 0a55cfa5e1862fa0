// Readable source form of a compressed key file: parsing it for the writer, and printing an open file
// back in the same form.
#ifndef ZB_CPDSRC_H
#define ZB_CPDSRC_H

#include <cstdio>
#include <string>

#include "zb_cpd.h"
#include "zb_cpdwrite.h"

// Parses source text in the character set of pTab into psrc (keys and values in collation code).
// 0, or 1 with "line N: message" in psErr.
int zb_CpdParseSource(const std::string& sText, const unsigned char* pTab, cpdwSourceRecType* psrc,
                      std::string* psErr);
// zb_CpdParseSource on a file's contents; 1 with a message also when the file cannot be read.
int zb_CpdReadSource(const char* pszFile, const unsigned char* pTab, cpdwSourceRecType* psrc,
                     std::string* psErr);
// Prints an open file in source form; keys and values leave through the reader's inverse table.
int zb_CpdDump(cpdRecType* pcpd, FILE* f);

#endif
