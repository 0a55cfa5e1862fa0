// Word shapes and suffixes of forms.
#include "ftag_word.h"

#include <cstring>

namespace {

// The code point of the UTF-8 sequence at *pp, advancing past it; a byte that begins no valid
// sequence is taken alone as its own value (its Latin-1 character).
unsigned NextChar(const unsigned char** pp) {
    const unsigned char* p = *pp;
    unsigned c = p[0];
    int cTail = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c < 0x80 || cTail == 0 || c >= 0xF8) {
        *pp = p + 1;
        return c;
    }
    unsigned u = c & (0x3F >> cTail);
    for (int i = 1; i <= cTail; i++) {
        if ((p[i] & 0xC0) != 0x80) {
            *pp = p + 1;
            return c;
        }
        u = (u << 6) | (p[i] & 0x3F);
    }
    *pp = p + 1 + cTail;
    return u;
}

// Whether a letter's code point is upper case, for the Latin, Greek and Cyrillic blocks.
bool IsUpper(unsigned u) {
    if (u < 0x80) return u >= 'A' && u <= 'Z';
    if (u >= 0xC0 && u <= 0xDE) return u != 0xD7;
    if (u >= 0x100 && u <= 0x137) return u % 2 == 0;
    if (u >= 0x139 && u <= 0x148) return u % 2 == 1;
    if (u >= 0x14A && u <= 0x177) return u % 2 == 0;
    if (u == 0x178) return true;
    if (u >= 0x179 && u <= 0x17E) return u % 2 == 1;
    if (u >= 0x386 && u <= 0x3AB) return u != 0x387 && u != 0x390;
    if (u >= 0x400 && u <= 0x42F) return true;
    return false;
}

char CharKind(unsigned u) {
    if (u >= '0' && u <= '9') return '9';
    if (u == '-') return '-';
    if (u < 0x80) return (u | 0x20) >= 'a' && (u | 0x20) <= 'z' ? (IsUpper(u) ? 'A' : 'a') : '.';
    if (u == 0xD7 || u == 0xF7 || (u >= 0x80 && u < 0xC0) || (u >= 0x2000 && u < 0x2070)) return '.';
    return IsUpper(u) ? 'A' : 'a';
}

}  // namespace

std::string WordShape(const char* pszForm) {
    std::string s;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pszForm ? pszForm : "");
    while (*p) {
        char ch = CharKind(NextChar(&p));
        if (!s.empty() && s.back() == ch) continue;
        if (s.size() == FT_SHAPE_KINDS) break;
        s.push_back(ch);
    }
    return s;
}

std::string WordEndingKey(const char* pszForm, int cChars) {
    const char* psz = pszForm ? pszForm : "";
    if (!*psz) return std::string();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(psz);
    std::string s(1, CharKind(NextChar(&p)));
    size_t i = strlen(psz);
    for (int c = 0; c < cChars; c++) {
        if (i == 0) return std::string();
        i--;
        while (i > 0 && (static_cast<unsigned char>(psz[i]) & 0xC0) == 0x80) i--;
    }
    s.append(psz + i);
    return s;
}

std::string WordSuffix(const char* pszForm) {
    const char* psz = pszForm ? pszForm : "";
    size_t i = strlen(psz);
    // Back over FT_SUFFIX_CHARS characters: a UTF-8 continuation byte belongs to the character before.
    for (int c = 0; c < FT_SUFFIX_CHARS && i > 0; c++) {
        i--;
        while (i > 0 && (static_cast<unsigned char>(psz[i]) & 0xC0) == 0x80) i--;
    }
    std::string s(psz + i);
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}
