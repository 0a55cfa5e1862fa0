// conllu2markup: CoNLL-U (UTF-8) to the corpus markup, one <f>/<d> token line per word.
// Usage: conllu2markup [-c CHARSET] [-k COLUMN] [-t TAGTABLE] [FILE]; the markup goes to standard output.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "zb_charset.h"
#include "zb_conllu.h"

namespace {

const char* pszUsage =
    "usage: conllu2markup [-c cp895|iso-8859-2|windows-1250] [-k UPOS|XPOS|FEATS|none] [-t TAGTABLE] "
    "[FILE]\n"
    "  -c  character set of the markup (default iso-8859-2)\n"
    "  -k  column written as the tag <t> (default XPOS)\n"
    "  -t  tag table: lines \"VALUE TAG\" that turn the column's values into tags\n";

int LoadTagTable(const char* pszName, cuTagTableRecType* ptt, const char* pszPN) {
    std::ifstream is(pszName, std::ios::binary);
    if (!is) {
        fprintf(stderr, "%s: cannot open tag table %s\n", pszPN, pszName);
        return 1;
    }
    std::string strLine, strErr;
    for (long lLine = 1; std::getline(is, strLine); lLine++) {
        if (zb_CuTagTableLine(ptt, strLine, &strErr)) {
            fprintf(stderr, "%s: %s: line %ld: %s\n", pszPN, pszName, lLine, strErr.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* pszCharSet = "iso-8859-2";
    const char* pszCol = "XPOS";
    const char* pszTable = nullptr;
    const char* pszFile = nullptr;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' && argv[i][1] != 0 && strchr("ckt", argv[i][1]) && argv[i][2] == 0 &&
            i + 1 < argc) {
            (argv[i][1] == 'c' ? pszCharSet : argv[i][1] == 'k' ? pszCol : pszTable) = argv[i + 1];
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
    if (zb_CharsetOpen(&cs, pszCharSet, &strErr)) {
        fprintf(stderr, "conllu2markup: %s\n", strErr.c_str());
        return 2;
    }
    int iCol = strcmp(pszCol, "none") == 0 ? -1 : zb_CuColumnOfName(pszCol);
    if (iCol < 0 && strcmp(pszCol, "none") != 0) {
        fputs(pszUsage, stderr);
        return 2;
    }
    cuTagTableRecType tt;
    if (pszTable != nullptr && LoadTagTable(pszTable, &tt, "conllu2markup")) return 1;
    std::ifstream isFile;
    if (pszFile != nullptr) {
        isFile.open(pszFile, std::ios::binary);
        if (!isFile) {
            fprintf(stderr, "conllu2markup: cannot open %s\n", pszFile);
            return 1;
        }
    }
    std::istream& is = pszFile != nullptr ? isFile : std::cin;
    const char* pszName = pszFile != nullptr ? pszFile : "-";
    cuToMarkupRecType rec;
    zb_CuToMarkupInit(&rec, &cs, iCol, pszTable != nullptr ? &tt : nullptr);
    std::string strLine, strOut;
    long lLine = 0;
    while (std::getline(is, strLine)) {
        lLine++;
        strOut.clear();
        if (zb_CuToMarkupLine(&rec, strLine, lLine, &strOut, &strErr)) {
            fprintf(stderr, "conllu2markup: %s: %s\n", pszName, strErr.c_str());
            return 1;
        }
        fwrite(strOut.data(), 1, strOut.size(), stdout);
    }
    if (zb_CuToMarkupEnd(&rec, lLine, &strErr)) {
        fprintf(stderr, "conllu2markup: %s: %s\n", pszName, strErr.c_str());
        return 1;
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "conllu2markup: cannot write the output\n");
        return 1;
    }
    return 0;
}
