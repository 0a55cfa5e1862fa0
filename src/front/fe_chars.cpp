// Character conversion at the engine's boundary: UTF-8 to one byte of the model's set per character,
// stand-in bytes for characters the set lacks, case folding of engine forms, coverage of a set.
#include <cstring>

#include "fe_front.h"

namespace {

// Nearest one-character ASCII form of punctuation a set may lack (the ellipsis becomes one dot, as the
// engine takes one byte per character); 0 when there is none.
char fep_AsciiFallback(long lUni) {
    const char* psz = tx_CharsetAsciiFallback(lUni);
    return psz ? psz[0] : 0;
}

// Characters that are no letters for the stand-in choice: Latin-1 punctuation and symbols, general
// punctuation, arrows and symbol blocks, CJK punctuation.
int fep_IsSymbol(long lUni) {
    return (lUni >= 0xA0 && lUni <= 0xBF) || lUni == 0xD7 || lUni == 0xF7 ||
           (lUni >= 0x2000 && lUni <= 0x2BFF) || (lUni >= 0x3000 && lUni <= 0x303F) ||
           (lUni >= 0xFE30 && lUni <= 0xFE4F) || (lUni >= 0xFF00 && lUni <= 0xFF0F) ||
           (lUni >= 0x1F000 && lUni <= 0x1FAFF);
}

}  // namespace

int fe_CharsOpen(feCharsRecType* pch, const char* pszName, std::string* pstrErr) {
    if (tx_CharsetOpen(&pch->cs, pszName, pstrErr)) return 1;
    for (int b = 0; b < 256; b++) pch->rgbUpper[b] = static_cast<unsigned char>(b);
    for (int b = 0; b < 256; b++) {
        unsigned char bLow = tx_CharsetToLower(&pch->cs, static_cast<unsigned char>(b));
        if (bLow != b && pch->rgbUpper[bLow] == bLow) pch->rgbUpper[bLow] = static_cast<unsigned char>(b);
    }
    pch->bLetter = 0;
    pch->bSymbol = 0;
    return 0;
}

void fe_CharsPickStandIns(feCharsRecType* pch, const std::string& strSample) {
    bool rgfUsed[256] = {};
    pch->bLetter = 0;
    pch->bSymbol = 0;
    std::string strSet = fe_ToSet(*pch, strSample, nullptr);
    for (unsigned char b : strSet) rgfUsed[b] = true;
    // The last free lower-case letter of the upper half, and a free ASCII symbol (the code tables know
    // no other symbols).
    for (int b = 255; b >= 0x80 && !pch->bLetter; b--)
        if (!rgfUsed[b] && tx_CharsetIsLower(&pch->cs, static_cast<unsigned char>(b)))
            pch->bLetter = static_cast<unsigned char>(b);
    for (const char* p = "~|{}@*$"; *p && !pch->bSymbol; p++)
        if (!rgfUsed[static_cast<unsigned char>(*p)]) pch->bSymbol = static_cast<unsigned char>(*p);
    if (!pch->bLetter) pch->bLetter = 'x';
    if (!pch->bSymbol) pch->bSymbol = '*';
}

std::string fe_ToSet(const feCharsRecType& ch, const std::string& str, long* plLost) {
    std::string strOut;
    strOut.reserve(str.size());
    size_t i = 0;
    while (i < str.size()) {
        long lUni;
        if (tx_Utf8Decode(str, &i, &lUni)) {
            i++;
            strOut += static_cast<char>(ch.bSymbol ? ch.bSymbol : '*');
            if (plLost) ++*plLost;
            continue;
        }
        auto it = ch.cs.mapUniToByte.find(lUni);
        // Bytes of the upper half that are no letters have no collation code: the dictionary and
        // rule files cannot hold them.
        if (it != ch.cs.mapUniToByte.end() &&
            (it->second < 0x80 || tx_CharsetIsLetter(&ch.cs, it->second))) {
            strOut += static_cast<char>(it->second);
            continue;
        }
        char c = fep_AsciiFallback(lUni);
        if (c) {
            strOut += c;
            continue;
        }
        if (plLost) ++*plLost;
        if (fep_IsSymbol(lUni))
            strOut += static_cast<char>(ch.bSymbol ? ch.bSymbol : '*');
        else
            strOut += static_cast<char>(ch.bLetter ? ch.bLetter : 'x');
    }
    return strOut;
}

std::string fe_FromSet(const feCharsRecType& ch, const std::string& str) {
    std::string strOut;
    for (unsigned char b : str) tx_Utf8Append(&strOut, ch.cs.rglUni[b] >= 0 ? ch.cs.rglUni[b] : '?');
    return strOut;
}

std::string fe_EngineForm(const feCharsRecType& ch, const std::string& strForm, long* plLost) {
    std::string str = fe_ToSet(ch, strForm, plLost);
    for (char& c : str)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = '_';
        else if (c == '<')
            c = static_cast<char>(ch.bSymbol);
    if (str.size() > TOK_MAX_FORM) str.resize(TOK_MAX_FORM);
    // The analyzer reads a final period as the period after an abbreviation: a token ends in one.
    size_t n = str.size();
    while (n > 1 && str[n - 1] == '.' && str[n - 2] == '.') n--;
    str.resize(n);
    if (str.empty()) str = "_";
    return str;
}

std::string fe_Lower(const feCharsRecType& ch, const std::string& strEng) {
    std::string str = strEng;
    for (char& c : str) c = static_cast<char>(tx_CharsetToLower(&ch.cs, static_cast<unsigned char>(c)));
    return str;
}

long fe_Coverage(const char* pszSet, const std::string& str, long* plAll) {
    charsetRecType cs;
    std::string strErr;
    *plAll = 0;
    if (tx_CharsetOpen(&cs, pszSet, &strErr)) return -1;
    long lIn = 0;
    size_t i = 0;
    while (i < str.size()) {
        long lUni;
        if (tx_Utf8Decode(str, &i, &lUni)) {
            i++;
            ++*plAll;
            continue;
        }
        ++*plAll;
        auto it = cs.mapUniToByte.find(lUni);
        if ((it != cs.mapUniToByte.end() && (it->second < 0x80 || tx_CharsetIsLetter(&cs, it->second))) ||
            fep_AsciiFallback(lUni))
            lIn++;
    }
    return lIn;
}
