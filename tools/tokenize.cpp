// tokenize: plain text (in a character set of the analyzer, or UTF-8) to the corpus markup morfa reads.
// Usage: tokenize [-c CHARSET] [-u] [-a ABBRLIST] [FILE]; the markup goes to standard output.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tx_charset.h"
#include "tx_tokenize.h"
#include "zb_check.h"
#include "zb_help.h"
#include "zb_outfile.h"

namespace {

const char* pszUsage =
    "usage: tokenize [-c cp895|iso-8859-2|windows-1250] [-u] [-a ABBRLIST] [FILE]\n"
    "  -c  character set of the markup written (default iso-8859-2); also of the input without -u\n"
    "  -u  the text is UTF-8, converted to the character set\n"
    "  -a  abbreviation list (UTF-8): one abbreviation with its period per line, \"pre\" after it\n"
    "      when it stands before a name or number and never ends a sentence\n";

// One input line in the markup's character set; prints the message and gives 1 on failure.
int GetLine(std::istream& is, const charsetRecType& cs, int fUtf8, const char* pszFile, long lLine,
            std::string* pstr) {
    std::string strRaw;
    // The end of input gives -1, apart from the 1 of a failed conversion, whose message is already
    // printed, so callers need only stop.
    if (!std::getline(is, strRaw)) return -1;
    if (!fUtf8) {
        *pstr = strRaw;
        return 0;
    }
    std::string strErr;
    if (tx_Utf8ToCharset(&cs, strRaw, pstr, &strErr)) {
        fprintf(stderr, "tokenize: %s: line %ld: %s\n", pszFile, lLine, strErr.c_str());
        return 1;
    }
    return 0;
}

// A carriage return counts as blank, so an empty line of a file with CRLF endings still separates
// paragraphs. An empty string is blank too.
int IsBlankLine(const std::string& str) {
    for (char c : str)
        if (c != ' ' && c != '\t' && c != '\r') return 0;
    return 1;
}

}  // namespace

// Sets up the character set and the tokenizer, adds the abbreviations, then gathers input lines
// into paragraphs and hands each one to tx_TokParagraph. The abbreviations must all be in tok
// before the first paragraph is cut. Paragraphs are written as they are finished, so an error in a
// later one leaves the earlier output in place.
int main(int argc, char** argv) {
    int iHelp = zb_HelpArgs(argc, argv, "tokenize", pszUsage, nullptr, 0);
    if (iHelp >= 0) return iHelp;
    const char* pszCharSet = "iso-8859-2";
    const char* pszAbbr = nullptr;
    const char* pszFile = nullptr;
    int fUtf8 = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-u") == 0) {
            fUtf8 = 1;
        } else if ((strcmp(argv[i], "-c") == 0 || strcmp(argv[i], "-a") == 0) && i + 1 < argc) {
            (argv[i][1] == 'c' ? pszCharSet : pszAbbr) = argv[i + 1];
            // The conditional above names a variable, not a value, so the assignment sets either
            // pszCharSet or pszAbbr. The step here skips the option's value.
            i++;
        } else if (argv[i][0] != '-' && pszFile == nullptr) {
            pszFile = argv[i];
        } else {
            fputs(pszUsage, stderr);
            return 2;
        }
    }
    charsetRecType cs;
    std::string strErr;
    if (tx_CharsetOpen(&cs, pszCharSet, &strErr)) {
        fprintf(stderr, "tokenize: %s\n", strErr.c_str());
        return 2;
    }
    tokRecType tok;
    tx_TokInit(&tok, &cs);
    std::string strLine;
    if (pszAbbr != nullptr) {
        std::ifstream isAbbr(pszAbbr, std::ios::binary);
        if (!isAbbr) {
            fprintf(stderr, "tokenize: cannot open abbreviation list %s\n", pszAbbr);
            return 1;
        }
        for (long lLine = 1;; lLine++) {
            // The list is converted from UTF-8 whether or not -u was given, since that option
            // concerns only the text.
            int iRes = GetLine(isAbbr, cs, 1, pszAbbr, lLine, &strLine);
            if (iRes < 0) break;
            if (iRes > 0) return 1;
            if (tx_TokAddAbbrLine(&tok, strLine, &strErr)) {
                fprintf(stderr, "tokenize: %s: line %ld: %s\n", pszAbbr, lLine, strErr.c_str());
                return 1;
            }
        }
    }
    std::ifstream isFile;
    if (pszFile != nullptr) {
        isFile.open(pszFile, std::ios::binary);
        if (!isFile) {
            fprintf(stderr, "tokenize: cannot open %s\n", pszFile);
            return 1;
        }
    }
    // A reference, as streams cannot be copied; isFile is declared outside the block that opens it
    // so that it lives as long as the reading.
    std::istream& is = pszFile != nullptr ? isFile : std::cin;
    const char* pszName = pszFile != nullptr ? pszFile : "-";
    std::string strPara, strOut;
    // Number of the paragraph's first line, for messages. Lines count from 1, so 0 means that no
    // paragraph is open.
    long lParaLine = 0;
    // Text read without -u is watched for UTF-8: a warning when it plainly is, a hint when refused.
    zb_utf8ScanRecType utf8;
    zb_Utf8ScanInit(&utf8);
    // Paragraphs are separated by lines of white space only.
    auto flush = [&]() {
        // flush clears strOut first, so that only this paragraph's markup is written, and on
        // success leaves strPara and lParaLine empty for the next one.
        strOut.clear();
        if (tx_TokParagraph(&tok, strPara, lParaLine, &strOut, &strErr)) {
            fprintf(stderr, "tokenize: %s: %s\n", pszName, strErr.c_str());
            if (!fUtf8 && zb_Utf8Likely(&utf8))
                fprintf(stderr, "tokenize: %s looks like UTF-8 text: give -u to read it as UTF-8\n",
                        pszName);
            return 1;
        }
        fwrite(strOut.data(), 1, strOut.size(), stdout);
        strPara.clear();
        lParaLine = 0;
        return 0;
    };
    for (long lLine = 1;; lLine++) {
        int iRes = GetLine(is, cs, fUtf8, pszName, lLine, &strLine);
        if (iRes < 0) break;
        if (iRes > 0) return 1;
        if (!fUtf8 && zb_Utf8Scan(&utf8, strLine.data(), strLine.size()))
            fprintf(stderr,
                    "tokenize: Warning: %s looks like UTF-8 text, but is read as %s: give -u to "
                    "convert it\n",
                    pszName, pszCharSet);
        if (IsBlankLine(strLine)) {
            // With no paragraph open nothing is flushed, so several blank lines in a row act as
            // one.
            if (lParaLine != 0 && flush()) return 1;
            continue;
        }
        if (lParaLine == 0)
            lParaLine = lLine;
        else
            strPara += '\n';
        strPara += strLine;
    }
    // The last paragraph has no blank line after it when the text ends right there, so it is
    // flushed here.
    if (lParaLine != 0 && flush()) return 1;
    return zb_StdoutClose("tokenize");
}
