// markup2conllu: corpus markup (tokenize, conllu2markup, morfa or ftag output) to CoNLL-U (UTF-8).
// Usage: markup2conllu [-c CHARSET] [-k COLUMN] [-t TAGTABLE] [-m] [FILE]; CoNLL-U goes to standard output.
#include <cstdio>
#include <iterator>
#include <string>

#include "tx_conllu.h"
#include "zb_help.h"
#include "zb_outfile.h"

namespace {

const char* pszUsage =
    "usage: markup2conllu [-c cp895|iso-8859-2|windows-1250] [-k UPOS|XPOS|FEATS] [-t TAGTABLE] [-m] "
    "[FILE]\n"
    "  -c  character set of the markup (default iso-8859-2)\n"
    "  -k  column that receives the chosen tag (default XPOS)\n"
    "  -t  tag table of conllu2markup (\"VALUE TAG\" lines), read backwards to turn tags into values\n"
    "  -m  keep the analyzer's candidates in MISC as Cand=lemma:tag,tag;lemma:tag\n";

}  // namespace

// Unlike conllu2markup, this reads the whole input into memory and converts it in one call. Output
// is written only after the conversion has succeeded, so a failure prints nothing but the message.
int main(int argc, char** argv) {
    int iHelp = zb_HelpArgs(argc, argv, "markup2conllu", pszUsage, nullptr, 0);
    if (iHelp >= 0) return iHelp;
    cuToolRecType tool;
    int iStatus = tx_CuToolOpen(&tool, argc, argv, "markup2conllu", pszUsage, "-m", 0);
    if (iStatus != 0) return iStatus;
    // The options point into tool, so tool must outlive the conversion. Without -t the table
    // pointer is null.
    cuFromMarkupOptRecType opt = {&tool.cs, tool.iCol, tool.fTable ? &tool.tt : nullptr, tool.fFlag};
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The stream buffer iterators take every byte, white space included.
    std::string strIn((std::istreambuf_iterator<char>(*tool.pis)), std::istreambuf_iterator<char>());
    std::string strOut, strErr;
    if (tx_MarkupToCu(&opt, strIn, &strOut, &strErr)) {
        fprintf(stderr, "markup2conllu: %s: %s\n", tool.pszFile, strErr.c_str());
        return 1;
    }
    fwrite(strOut.data(), 1, strOut.size(), stdout);
    return zb_StdoutClose("markup2conllu");
}
