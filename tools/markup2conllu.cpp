// markup2conllu: corpus markup (tokenize, conllu2markup, morfa or ftag output) to CoNLL-U (UTF-8).
// Usage: markup2conllu [-c CHARSET] [-k COLUMN] [-t TAGTABLE] [-m] [FILE]; CoNLL-U goes to standard output.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "zb_charset.h"
#include "zb_conllu.h"

namespace {

const char* pszUsage =
    "usage: markup2conllu [-c cp895|iso-8859-2|windows-1250] [-k UPOS|XPOS|FEATS] [-t TAGTABLE] [-m] "
    "[FILE]\n"
    "  -c  character set of the markup (default iso-8859-2)\n"
    "  -k  column that receives the chosen tag (default XPOS)\n"
    "  -t  tag table of conllu2markup (\"VALUE TAG\" lines), read backwards to turn tags into values\n"
    "  -m  keep the analyzer's candidates in MISC as Cand=lemma:tag,tag;lemma:tag\n";

}  // namespace

int main(int argc, char** argv) {
    const char* pszCharSet = "iso-8859-2";
    const char* pszCol = "XPOS";
    const char* pszTable = nullptr;
    const char* pszFile = nullptr;
    int fCand = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-m") == 0) {
            fCand = 1;
        } else if (argv[i][0] == '-' && argv[i][1] != 0 && strchr("ckt", argv[i][1]) && argv[i][2] == 0 &&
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
        fprintf(stderr, "markup2conllu: %s\n", strErr.c_str());
        return 2;
    }
    cuFromMarkupOptRecType opt = {&cs, zb_CuColumnOfName(pszCol), nullptr, fCand};
    if (opt.iCol < 0) {
        fputs(pszUsage, stderr);
        return 2;
    }
    cuTagTableRecType tt;
    if (pszTable != nullptr) {
        std::ifstream isTable(pszTable, std::ios::binary);
        if (!isTable) {
            fprintf(stderr, "markup2conllu: cannot open tag table %s\n", pszTable);
            return 1;
        }
        std::string strLine;
        for (long lLine = 1; std::getline(isTable, strLine); lLine++) {
            if (zb_CuTagTableLine(&tt, strLine, &strErr)) {
                fprintf(stderr, "markup2conllu: %s: line %ld: %s\n", pszTable, lLine, strErr.c_str());
                return 1;
            }
        }
        opt.ptt = &tt;
    }
    std::ifstream isFile;
    if (pszFile != nullptr) {
        isFile.open(pszFile, std::ios::binary);
        if (!isFile) {
            fprintf(stderr, "markup2conllu: cannot open %s\n", pszFile);
            return 1;
        }
    }
    std::istream& is = pszFile != nullptr ? isFile : std::cin;
    std::string strIn((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    std::string strOut;
    if (zb_MarkupToCu(&opt, strIn, &strOut, &strErr)) {
        fprintf(stderr, "markup2conllu: %s: %s\n", pszFile != nullptr ? pszFile : "-", strErr.c_str());
        return 1;
    }
    fwrite(strOut.data(), 1, strOut.size(), stdout);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "markup2conllu: cannot write the output\n");
        return 1;
    }
    return 0;
}
