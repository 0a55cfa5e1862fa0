// conllu2markup: CoNLL-U (UTF-8) to the corpus markup, one <f>/<d> token line per word.
// Usage: conllu2markup [-c CHARSET] [-k COLUMN] [-t TAGTABLE] [FILE]; the markup goes to standard output.
#include <cstdio>
#include <string>

#include "tx_conllu.h"
#include "zb_help.h"
#include "zb_outfile.h"

namespace {

const char* pszUsage =
    "usage: conllu2markup [-c cp895|iso-8859-2|windows-1250] [-k UPOS|XPOS|FEATS|none] [-t TAGTABLE] "
    "[FILE]\n"
    "  -c  character set of the markup (default iso-8859-2)\n"
    "  -k  column written as the tag <t> (default XPOS)\n"
    "  -t  tag table: lines \"VALUE TAG\" that turn the column's values into tags\n";

}  // namespace

// Converts line by line: rec carries the state from one line to the next, and each result is
// written before the next line is read. When a line fails, the markup of the lines before it has
// therefore already been written.
int main(int argc, char** argv) {
    int iHelp = zb_HelpArgs(argc, argv, "conllu2markup", pszUsage, nullptr, 0);
    if (iHelp >= 0) return iHelp;
    cuToolRecType tool;
    int iStatus = tx_CuToolOpen(&tool, argc, argv, "conllu2markup", pszUsage, nullptr, 1);
    if (iStatus != 0) return iStatus;
    cuToMarkupRecType rec;
    // rec is given pointers into tool, which lives until main returns. A null table means that -t
    // was not given.
    tx_CuToMarkupInit(&rec, &tool.cs, tool.iCol, tool.fTable ? &tool.tt : nullptr);
    std::string strLine, strOut, strErr;
    long lLine = 0;
    while (std::getline(*tool.pis, strLine)) {
        lLine++;
        strOut.clear();
        if (tx_CuToMarkupLine(&rec, strLine, lLine, &strOut, &strErr)) {
            fprintf(stderr, "conllu2markup: %s: %s\n", tool.pszFile, strErr.c_str());
            return 1;
        }
        fwrite(strOut.data(), 1, strOut.size(), stdout);
    }
    // The end of input is a check of its own and can still fail after every line was accepted.
    if (tx_CuToMarkupEnd(&rec, lLine, &strErr)) {
        fprintf(stderr, "conllu2markup: %s: %s\n", tool.pszFile, strErr.c_str());
        return 1;
    }
    // The result of closing standard output becomes the exit status.
    return zb_StdoutClose("conllu2markup");
}
