// Text in one of the three character sets (cp895, iso-8859-2, windows-1250) and in UTF-8: the byte to
// Unicode tables (built once through the C library's iconv), UTF-8 decoding and letter classes.
#ifndef TX_CHARSET_H
#define TX_CHARSET_H

#include <string>
#include <unordered_map>

// One selected character set. rglUni[b] is the Unicode code point of byte b, -1 when the byte is no
// character of the set (Kamenický: only ASCII and the letters of its code table are known).
struct charsetRecType {
    char szName[32];
    const unsigned char* pTab;  // the code table of the set (collation codes)
    long rglUni[256];
    unsigned char rgbInv[256];  // collation code back to the byte of the set
    std::unordered_map<long, unsigned char> mapUniToByte;
};

// 0 after filling pcs for the named set; 1 unknown name; 2 iconv cannot convert the set (message in
// *pstrErr).
int tx_CharsetOpen(charsetRecType* pcs, const char* pszName, std::string* pstrErr);

// Decodes the UTF-8 character at *pi and moves *pi past it: 0, or 1 for an invalid sequence.
int tx_Utf8Decode(const std::string& str, size_t* pi, long* plUni);
void tx_Utf8Append(std::string* pstr, long lUni);

// Nearest ASCII form of a space, quote, dash or ellipsis that a set may lack ("..." for the
// ellipsis); null for any other character.
const char* tx_CharsetAsciiFallback(long lUni);

// UTF-8 to the set. Characters the set lacks are written as their nearest ASCII form when they are
// quotes, dashes, the ellipsis or spaces (so that text typed on a modern keyboard passes); any other
// one fails. 0, or 1 with "invalid UTF-8 at column N" or "character U+XXXX (c) at column N is not
// in CHARSET" in *pstrErr (columns count characters from 1).
int tx_Utf8ToCharset(const charsetRecType* pcs, const std::string& strIn, std::string* pstrOut,
                     std::string* pstrErr);
// The set to UTF-8: 0, or 1 with "byte 0xXX at column N is not a character of CHARSET".
int tx_CharsetToUtf8(const charsetRecType* pcs, const std::string& strIn, std::string* pstrOut,
                     std::string* pstrErr);

// Letter classes of a byte of the set, from its collation code: letters have codes of their own,
// an upper-case letter an even one.
int tx_CharsetIsLetter(const charsetRecType* pcs, unsigned char b);
int tx_CharsetIsUpper(const charsetRecType* pcs, unsigned char b);
int tx_CharsetIsLower(const charsetRecType* pcs, unsigned char b);
// The lower-case partner of an upper-case letter, else the byte itself.
unsigned char tx_CharsetToLower(const charsetRecType* pcs, unsigned char b);

#endif
