// CoNLL-U and the corpus markup: round trips with comments, multiword tokens and empty nodes,
// malformed lines rejected with their number, tagged markup back to CoNLL-U.
#include "tx_conllu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The table is opened on the first call and lives until the program ends, so its address may be
// stored in the records and options of the helpers below. pTab of a static object starts as null,
// which marks it as not opened yet.
const charsetRecType& Iso() {
    static charsetRecType cs;
    if (cs.pTab == nullptr) {
        std::string strErr;
        EXPECT_EQ(0, tx_CharsetOpen(&cs, "iso-8859-2", &strErr)) << strErr;
    }
    return cs;
}

// CoNLL-U text to markup; failures give "ERR " and the message.
std::string ToMarkup(const std::string& strIn, int iCol = CU_XPOS, const cuTagTableRecType* ptt = nullptr) {
    // Feeds the converter as a line reader would: one record for the whole text, lines without
    // their newline, numbers from 1. The record carries the state of the sentence from line to
    // line.
    cuToMarkupRecType rec;
    tx_CuToMarkupInit(&rec, &Iso(), iCol, ptt);
    std::string strOut, strErr;
    long lLine = 0;
    size_t i = 0;
    while (i < strIn.size()) {
        size_t iEnd = strIn.find('\n', i);
        // A last line without a newline is still passed on, while a newline at the end of the text
        // does not produce an extra empty line. That matters because an empty line ends a
        // sentence.
        if (iEnd == std::string::npos) iEnd = strIn.size();
        if (tx_CuToMarkupLine(&rec, strIn.substr(i, iEnd - i), ++lLine, &strOut, &strErr))
            return "ERR " + strErr;
        i = iEnd + 1;
    }
    // A text may stop without the blank line that closes a sentence, so the end has to be reported
    // too, with the last line number for the message.
    if (tx_CuToMarkupEnd(&rec, lLine, &strErr)) return "ERR " + strErr;
    return strOut;
}

std::string ToCu(const std::string& strIn, int fCand = 0, const cuTagTableRecType* ptt = nullptr,
                 int iCol = CU_XPOS) {
    // The values are given by position: character set, tag column, tag table, and whether the
    // analyzer's candidates are added to MISC.
    cuFromMarkupOptRecType opt = {&Iso(), iCol, ptt, fCand};
    std::string strOut, strErr;
    if (tx_MarkupToCu(&opt, strIn, &strOut, &strErr)) return "ERR " + strErr;
    return strOut;
}

// A sentence with every kind of line: comments (one with trailing blank and markup characters),
// a multiword token, an empty node, a form with a blank, letters of ISO 8859-2, and a second
// sentence.
const char* pszCorpus =
    "# newdoc id = d1\n"
    "# sent_id = 1\n"
    "# text = Šel  do <lesa> & zpět \n"
    "1\tŠel\tjít\tVERB\tVpYS---XR-AA---\tGender=Masc|Number=Sing\t0\troot\t_\t_\n"
    "2-3\tdoň\t_\t_\t_\t_\t_\t_\t_\tSpaceAfter=No\n"
    "2\tdo\tdo\tADP\tRR--2----------\tCase=Gen\t1\tobl\t_\t_\n"
    "3\tň\ton\tPRON\tP5ZS2--3-------\tCase=Gen\t2\tfixed\t_\t_\n"
    "3.1\tšel\tjít\tVERB\t_\t_\t_\t_\t1:conj\t_\n"
    "3.2\t_\t_\t_\t_\t_\t_\t_\t1:conj\t_\n"
    "4\t10 000\t10000\tNUM\tC=-------------\t_\t1\tobj\t_\tTranslit=a&b<c|X=&lt;\n"
    "5\t.\t.\tPUNCT\tZ:-------------\t_\t1\tpunct\t_\t_\n"
    "\n"
    "1\tAno\t_\tINTJ\t_\t_\t0\troot\t_\t_\n"
    "\n";

TEST(Conllu, RoundTripKeepsEveryLine) {
    std::string strMarkup = ToMarkup(pszCorpus);
    // Stops on a conversion error, so that its message is shown instead of a confusing difference
    // below.
    ASSERT_EQ(std::string::npos, strMarkup.find("ERR")) << strMarkup;
    // The comparison is byte for byte. The text goes from UTF-8 to ISO 8859-2 and back, so letters
    // added to the corpus must exist in that set.
    EXPECT_EQ(pszCorpus, ToCu(strMarkup));
}

TEST(Conllu, MarkupOfWordsCommentsAndKeptLines) {
    std::string strMarkup = ToMarkup(pszCorpus);
    // Position 0 means the markup must begin with this text. Only '<' and '&' are escaped, not
    // '>', and the blank at the end of the comment becomes &#32;. The literal is broken after \xa9
    // because the following "e" would be read as another hex digit. <cu> holds the seven columns
    // from UPOS to MISC; the tag stands both there and in <t>.
    EXPECT_EQ(0u,
              strMarkup.find("<s>\n<cmt># newdoc id = d1\n<cmt># sent_id = 1\n"
                             "<cmt># text = \xa9"
                             "el  do &lt;lesa> &amp; zp\xec"
                             "t&#32;\n"
                             "<f>\xa9"
                             "el<l>j\xedt<t>VpYS---XR-AA---<cu>VERB VpYS---XR-AA--- "
                             "Gender=Masc|Number=Sing 0 root _ _\n"
                             "<mwt>2-3&#9;do\xf2&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_&#9;SpaceAfter=No\n"))
        << strMarkup;
    EXPECT_NE(std::string::npos, strMarkup.find("\n<f>10 000<l>10000<t>C=-------------<cu>NUM "))
        << strMarkup;
    // Punctuation becomes <d> instead of <f>.
    EXPECT_NE(std::string::npos, strMarkup.find("\n<d>.<l>.<t>Z:-------------<cu>")) << strMarkup;
    // The "&lt;" already present in MISC is escaped once more, to "&amp;lt;", or it would come
    // back as '<'.
    EXPECT_NE(std::string::npos, strMarkup.find("Translit=a&amp;b&lt;c|X=&amp;lt;\n")) << strMarkup;
    // A LEMMA or XPOS of "_" gives no <l> or <t> element.
    EXPECT_NE(std::string::npos, strMarkup.find("\n<s>\n<f>Ano<cu>INTJ _ _ 0 root _ _\n")) << strMarkup;
}

TEST(Conllu, TagColumnAndTagTable) {
    cuTagTableRecType tt;
    std::string strErr;
    // The carriage return must not become part of the tag: the markup expected below has
    // <t>VB------- directly followed by <cu>. The next line shows that several blanks may separate
    // key and tag.
    ASSERT_EQ(0, tx_CuTagTableLine(&tt, "VERB VB-------\r", &strErr));
    ASSERT_EQ(0, tx_CuTagTableLine(&tt, "INTJ   II-------", &strErr));
    EXPECT_EQ(1, tx_CuTagTableLine(&tt, "NOUN", &strErr));
    EXPECT_EQ("key NOUN without a tag", strErr);
    // NOUN was refused by the table above, so the second word fails while the first alone
    // converts.
    std::string strIn = "1\tJdi\tjít\tVERB\tX\t_\t0\troot\t_\t_\n2\tNo\tno\tNOUN\t_\t_\t0\troot\t_\t_\n";
    EXPECT_EQ("ERR line 2: UPOS NOUN is not in the tag table", ToMarkup(strIn, CU_UPOS, &tt));
    // The input is cut after its first newline. <t> takes the tag from the table, found by UPOS,
    // while the original XPOS "X" stays in <cu>.
    EXPECT_EQ("<s>\n<f>Jdi<l>j\xedt<t>VB-------<cu>VERB X _ 0 root _ _\n",
              ToMarkup(strIn.substr(0, strIn.find('\n') + 1), CU_UPOS, &tt));
    // Column -1 stands for no tag column: <t> is left out, and no table is needed.
    EXPECT_EQ("<s>\n<f>Jdi<l>j\xedt<cu>VERB X _ 0 root _ _\n",
              ToMarkup("1\tJdi\tjít\tVERB\tX\t_\t0\troot\t_\t_", -1));
}

TEST(Conllu, MalformedLinesRejectedWithTheirNumber) {
    static const struct {
        const char* pszIn;
        const char* pszErr;
    } rgcase[] = {
        {"1\ta\ta\tX\t_\t_\t0\troot\t_\n", "line 1: expected 10 tab-separated columns, found 9"},
        {"1\ta\ta\tX\t_\t_\t0\troot\t_\t_\t_\n", "line 1: expected 10 tab-separated columns, found 11"},
        {"1 a a X _ _ 0 root _ _\n", "line 1: expected 10 tab-separated columns, found 1"},
        {"1\ta\t\tX\t_\t_\t0\troot\t_\t_\n", "line 1: empty column LEMMA (write _ for none)"},
        {"1\ta\ta\tX\t_\t_\t0\troot\t_\t_\n3\tb\tb\tX\t_\t_\t1\tdep\t_\t_\n",
         "line 2: word ID 3 out of order, expected 2"},
        {"0\ta\ta\tX\t_\t_\t0\troot\t_\t_\n", "line 1: bad ID 0"},
        {"x\ta\ta\tX\t_\t_\t0\troot\t_\t_\n", "line 1: bad ID x"},
        {"1-1\ta\t_\t_\t_\t_\t_\t_\t_\t_\n",
         "line 1: multiword token range 1-1 must start at the next "
         "word (expected 1), span two words or more and not overlap another"},
        {"1-2\tab\t_\t_\t_\t_\t_\t_\t_\t_\n1\ta\ta\tX\t_\t_\t0\troot\t_\t_\n\n",
         "line 1: multiword token reaches beyond the sentence's last word 1"},
        {"1\ta\ta\tX\t_\t_\t0\troot\t_\t_\n1.2\tb\t_\t_\t_\t_\t_\t_\t_\t_\n",
         "line 2: empty node ID 1.2 out of order, expected 1.1"},
        {"1\ta\ta\tX\t_\t_\t0\troot\t_\t_\n# late\n", "line 2: comment after the first word of a sentence"},
        {"\n", "line 1: blank line without a sentence before it"},
        {"1\ta\ta\tX\t_\t_\t0\troot\t_\t_\n\n\n", "line 3: blank line without a sentence before it"},
        {"# only a comment\n\n", "line 2: sentence without words"},
        {"1\ta<b\ta\tX\t_\t_\t0\troot\t_\t_\n",
         "line 1: FORM a<b: '<' cannot be written in the corpus markup"},
        {"1\tab\t a\tX\t_\t_\t0\troot\t_\t_\n", "line 1: LEMMA  a: blank at the start or end"},
        {"1\tΩ\ta\tX\t_\t_\t0\troot\t_\t_\n",
         "line 1: FORM: character U+03A9 (Ω) at column 1 is not in iso-8859-2"},
        {"1\ta\ta\tX\t_\t_\t0\troot\t_\tA=\xff\n", "line 1: MISC: invalid UTF-8 at column 3 (byte 0xFF)"},
    };
    for (const auto& c : rgcase) EXPECT_EQ(std::string("ERR ") + c.pszErr, ToMarkup(c.pszIn)) << c.pszIn;
}

// What ftag writes: the chosen lemma and tag (MDl/MDt) before the analyzer's candidates.
TEST(Conllu, TaggedMarkupToConllu) {
    // There is no <cu> here, so UPOS and the syntax columns come out as "_". <p> and the id of <s>
    // turn into comment lines, and <D> after a token gives SpaceAfter=No.
    std::string strIn =
        "<p>\n<s id=\"s1\">\n"
        "<f>Psi<MDl src=\"ftag\">pes<MDt src=\"ftag\">NNMP1---A<MMl src=\"ad\">pes<MMt src=\"ad\">NNMP1---A"
        "<MMt src=\"ad\">NNMP5---A\n"
        "<f abbr>atd<MDl src=\"ftag\">atd<MDt src=\"ftag\">NFXXA<MMl src=\"ad\">atd<MMt "
        "src=\"ad\">NFXXA<D>\n"
        "<d>.<MDl src=\"ftag\">.<MDt src=\"ftag\">ZIP<MMl src=\"ad\">.<MMt src=\"ad\">ZIP\n"
        "</p>\n";
    EXPECT_EQ(
        "# newpar\n# sent_id = s1\n"
        "1\tPsi\tpes\t_\tNNMP1---A\t_\t_\t_\t_\t_\n"
        "2\tatd\tatd\t_\tNFXXA\t_\t_\t_\t_\tSpaceAfter=No\n"
        "3\t.\t.\t_\tZIP\t_\t_\t_\t_\t_\n\n",
        ToCu(strIn));
    // With candidates switched on, the tags of one lemma are joined by commas, as in
    // pes:NNMP1---A,NNMP5---A, and the entry follows an existing MISC value after '|'.
    std::string strOut = ToCu(strIn, 1);
    EXPECT_NE(std::string::npos, strOut.find("\tCand=pes:NNMP1---A,NNMP5---A\n")) << strOut;
    EXPECT_NE(std::string::npos, strOut.find("\tSpaceAfter=No|Cand=atd:NFXXA\n")) << strOut;
    cuTagTableRecType tt;
    std::string strErr;
    ASSERT_EQ(0, tx_CuTagTableLine(&tt, "NOUN NNMP1---A", &strErr));
    EXPECT_EQ("ERR line 4: tag NFXXA is not a value of the tag table", ToCu(strIn, 0, &tt, CU_UPOS));
}

// After conllu2markup, morfa and ftag: the chosen lemma and tag replace LEMMA and the tag column,
// everything else comes back from <cu> and the kept lines, wherever the programs put them.
TEST(Conllu, ChosenAnalysisReplacesLemmaAndTag) {
    // Word 1 has RR--X in <cu> but RR--2 in <MDt>, and the latter is written. Word 3 has no chosen
    // analysis and keeps "_" for lemma and tag. The <mwt> stands at the end of the line of word 1,
    // which puts the 2-3 line before word 2.
    std::string strIn =
        "<s>\n<cmt># sent_id = 7\n"
        "<f>do<MDl src=\"ftag\">do<MDt src=\"ftag\">RR--2<l>do<t>RR--2<MMl src=\"ad\">do<MMt "
        "src=\"ad\">RR--2"
        "<cu>ADP RR--X Case=Gen 2 case _ _<mwt>2-3&#9;dom&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_\n"
        "<f>d<MDl src=\"ftag\">d<MDt src=\"ftag\">NN<cu>X _ _ 0 root _ _\n"
        "<f>m<cu>X _ _ 2 dep _ SpaceAfter=No<en>3.1&#9;e&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_\n";
    EXPECT_EQ(
        "# sent_id = 7\n"
        "1\tdo\tdo\tADP\tRR--2\tCase=Gen\t2\tcase\t_\t_\n"
        "2-3\tdom\t_\t_\t_\t_\t_\t_\t_\t_\n"
        "2\td\td\tX\tNN\t_\t0\troot\t_\t_\n"
        "3\tm\t_\tX\t_\t_\t2\tdep\t_\tSpaceAfter=No\n"
        "3.1\te\t_\t_\t_\t_\t_\t_\t_\t_\n\n",
        ToCu(strIn));
}

TEST(Conllu, BadMarkupRejectedWithItsLine) {
    static const struct {
        const char* pszIn;
        const char* pszErr;
    } rgcase[] = {
        {"x<f>a\n", "line 1: text before the first element"},
        {"<s>\n<f>a\n<f\n", "line 3: element not closed by '>'"},
        {"<s>\n<f>\n<f>b", "line 2: token <f> without text"},
        {"<s>\n<f>a\n<zz>b\n", "line 3: element <zz> has no place in CoNLL-U"},
        {"<s>\n<f>a<cu>X _ _\n", "line 2: <cu> holds 3 columns, not 7"},
        {"<s>\n<f>a<MMt>X\n", "line 2: <MMt> without <MMl> before it"},
        {"<s>\n<f>a\n<cmt># x\n", "line 3: <cmt> after the first word of a sentence"},
        {"<s>\n<mwt>1-3&#9;ab&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_&#9;_\n<f>a\n<f>b\n",
         "line 2: multiword token reaches beyond its sentence"},
        {"<s>\n<mwt>1&#9;ab\n", "line 2: <mwt> does not hold a CoNLL-U multiword token line"},
        {"<s>\n<p>x\n", "line 2: text after <p> outside a token"},
    };
    for (const auto& c : rgcase) EXPECT_EQ(std::string("ERR ") + c.pszErr, ToCu(c.pszIn)) << c.pszIn;
}

TEST(Conllu, MarkupByteOutsideTheSet) {
    charsetRecType cs;
    std::string strErr, strOut;
    // The test needs a set in which byte 0xB0 is not a letter, so it opens its own table instead
    // of using Iso(). It must be open before its address goes into the options.
    ASSERT_EQ(0, tx_CharsetOpen(&cs, "cp895", &strErr));
    cuFromMarkupOptRecType opt = {&cs, CU_XPOS, nullptr, 0};
    EXPECT_EQ(1, tx_MarkupToCu(&opt, "<s>\n<f>a\n<f>a\xb0\n", &strOut, &strErr));
    EXPECT_EQ("line 3: FORM: byte 0xB0 at column 2 is not a character of cp895", strErr);
}

TEST(Conllu, MarkupCommentsAndHeaderSkipped) {
    // The <f> inside <comment> must not count as a token, so "a" gets ID 1. A token without <s>
    // before it starts a sentence, and the end of the text closes it with a blank line.
    EXPECT_EQ("1\ta\t_\t_\t_\t_\t_\t_\t_\t_\n\n",
              ToCu("<markup>\n<mauth>x\n<mdate>y\n</markup>\n<comment><f>z</comment>\n<f>a\n"));
}

TEST(Conllu, Escapes) {
    // With 0 only the blanks at the ends are escaped and the one between a and b stays; with 1 the
    // inner one is escaped too, as needed where blanks separate columns. Unescaping leaves an
    // unknown "&x;" as it is.
    EXPECT_EQ("&#32;a b&amp;&lt;&#9;&#32;", tx_CuEscape(" a b&<\t ", 0));
    EXPECT_EQ("a&#32;b", tx_CuEscape("a b", 1));
    EXPECT_EQ(" a b&<\t &x;", tx_CuUnescape("&#32;a b&amp;&lt;&#9;&#32;&x;"));
}

// The command line shared by conllu2markup (column "none" allowed) and markup2conllu (flag -m):
// defaults, options, and the status and message of every failure.
TEST(Conllu, ToolCommandLine) {
    std::string strDir = testing::TempDir();
    std::string strTab = strDir + "cu_tool.tab", strBadTab = strDir + "cu_tool_bad.tab";
    std::string strIn = strDir + "cu_tool.in";
    std::ofstream(strTab) << "NOUN N\nVERB V\n";
    std::ofstream(strBadTab) << "NOUN N\nVERB\n";
    std::ofstream(strIn) << "x\n";
    // One row is one command line. strWant has two meanings, chosen by iStatus: after success it
    // is the whole summary, otherwise only the start of the message.
    struct toolCaseRecType {
        std::vector<std::string> rgstrArg;
        int fMarkupTool;  // markup2conllu's flag and columns, else conllu2markup's
        int iStatus;
        std::string strWant;  // start of the message, or "column/flag/file/table entries"
    };
    // Without arguments the column is 4 (XPOS), and "-" stands for no file name. "none" gives -1
    // and is accepted only for conllu2markup, -m only for markup2conllu. Status 2 covers wrong
    // options and an unknown character set, status 1 files that cannot be opened or read as a
    // table.
    const toolCaseRecType rgcase[] = {
        {{}, 0, 0, "4/0/-/0"},
        {{"-k", "none", "-c", "windows-1250", strIn}, 0, 0, "-1/0/" + strIn + "/0"},
        {{"-m", "-k", "UPOS", "-t", strTab}, 1, 0, "3/1/-/2"},
        {{"-k", "none"}, 1, 2, "usage: t"},
        {{"-k", "LEMMA"}, 0, 2, "usage: t"},
        {{"-m"}, 0, 2, "usage: t"},
        {{"-x"}, 0, 2, "usage: t"},
        {{"-c"}, 0, 2, "usage: t"},
        {{strIn, strIn}, 0, 2, "usage: t"},
        {{"-c", "koi8"}, 0, 2, "t: "},
        {{"-t", strDir + "none.tab"}, 0, 1, "t: cannot open tag table "},
        {{"-t", strBadTab}, 1, 1, "t: " + strBadTab + ": line 2: "},
        {{strDir + "none.in"}, 0, 1, "t: cannot open "},
    };
    for (const toolCaseRecType& c : rgcase) {
        // The argument array mimics argv, with the program name first. It only points into the
        // strings of rgcase, which outlive the call.
        std::vector<char*> rgpszArg = {const_cast<char*>("t")};
        for (const std::string& str : c.rgstrArg) rgpszArg.push_back(const_cast<char*>(str.c_str()));
        SCOPED_TRACE(rgpszArg.size() > 1 ? rgpszArg[1] : "no arguments");
        cuToolRecType tool;
        testing::internal::CaptureStderr();
        // The last two arguments tell the tools apart: the name of the allowed flag or null, and
        // whether column "none" is allowed.
        int iStatus = tx_CuToolOpen(&tool, static_cast<int>(rgpszArg.size()), rgpszArg.data(), "t",
                                    "usage: t\n", c.fMarkupTool ? "-m" : nullptr, !c.fMarkupTool);
        std::string strErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(iStatus, c.iStatus);
        if (c.iStatus != 0) {
            EXPECT_EQ(strErr.compare(0, c.strWant.size(), c.strWant), 0) << strErr;
            // After a failure only status and message are checked; the fields of tool are not
            // read.
            continue;
        }
        EXPECT_EQ(strErr, "");
        // Without a table the count is written as 0 and the map is not looked at.
        EXPECT_EQ(std::to_string(tool.iCol) + "/" + std::to_string(tool.fFlag) + "/" + tool.pszFile + "/" +
                      std::to_string(tool.fTable ? tool.tt.mapTag.size() : 0),
                  c.strWant);
        // A successful open must provide an input stream, also when no file is named.
        EXPECT_NE(tool.pis, nullptr);
    }
}

}  // namespace
