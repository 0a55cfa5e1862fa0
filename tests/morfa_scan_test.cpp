// The analyzer's input scanner: token tags, token and annotation texts, glue marks, the header
// block, limits and failures. This file defines its own lemmatize, which writes every field of the
// token the scanner hands over, so it replaces the token analysis of the library at link time.
#include "morfa_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "morfa_lemma.h"
#include "morfa_out.h"

// Writes {text periods|period-follows hyphen-follows abbr num own-period form|annotation}, the
// periods being the token's own ones (as the analysis writes them); the token text "FAIL" returns 77.
int lemmatize(morfaRunRecType* prun) {
    // The size is the sum of the three text constants plus 64 bytes for braces, bars, the six flag
    // digits and the final NUL. TextLimits sends a 9999-byte annotation through here and compares
    // it whole, so a smaller buffer would cut the text and fail the test.
    static char sz[MORFA_CB_FORMIN + MORFA_CB_PHDOT + MORFA_CB_LEMMA + 64];
    const tokenRecType& tok = prun->tok;
    // The six digits follow the order of the arguments. For "<f abbr>etc.. " they are 101011: a
    // period follows, no hyphen, abbr, no num, own periods, a form and not a <d>. szPhDot is
    // printed only under fPhDot, since the text may be meaningless without the flag.
    snprintf(sz, sizeof sz, "{%s%s|%d%d%d%d%d%d|%s}", tok.szFormIn, tok.fPhDot ? tok.szPhDot : "",
             tok.fPeriodFollows, tok.fHyphenFollows, tok.fAbbr, tok.fNum, tok.fPhDot, tok.fForm,
             tok.szLemma);
    // The braces go into the run's own output, where the scanner also writes the markup it copies.
    // Their place in the result therefore shows which white space was written before the analysis
    // and which after it.
    WriteOutputSz(&prun->out, sz);
    // The text is written before the failure is returned, so the expected output of a failing case
    // still contains {FAIL|...}.
    return strcmp(tok.szFormIn, "FAIL") == 0 ? 77 : 0;
}

namespace {

// Bytes asked of operator new, to see what a scan allocates.
size_t s_cbNew = 0;

}  // namespace
// This replaces the allocation of the whole test program, gtest and std::string included. The
// total means nothing by itself; only the difference around a single call is used.
void* operator new(size_t cb) {
    s_cbNew += cb;
    // malloc(0) may return null, which would look like a lack of memory, so an empty request asks
    // for one byte.
    void* p = malloc(cb ? cb : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void* operator new[](size_t cb) {
    // Passing through the scalar form counts the bytes once and keeps malloc and free paired for
    // arrays too.
    return operator new(cb);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}

namespace {

// The run of all scans of this file, as a driver's would be: its buffers are kept between scans.
morfaRunRecType* TestRun() {
    // Created on first use and kept until the program ends. Whatever a test stores in the run is
    // seen by later tests, so a pointer to a local object must be taken out again before that
    // object dies.
    static morfaRunRecType* s_prun = new morfaRunRecType();
    return s_prun;
}

std::string TempPath(const char* pszName) {
    // The process number keeps test programs running at the same time apart. Inside one process
    // the same name gives the same file, so callers that need two files at once must use different
    // names.
    return std::string(testing::TempDir()) + "morfa_scan_" + std::to_string(getpid()) + "_" + pszName;
}

// What one scan gave: the return value of ScanInput, the bytes of the output file, and the
// messages, which stay empty when stderr was not captured.
struct scanResultRecType {
    int iResult;
    std::string sOut;
    std::string sErr;
};

// Runs one scan through real files, since ScanInput takes descriptors, and reads the output back.
// The input is written by its size, so it may hold NUL bytes. Pass fCaptureErr as false inside a
// death test: gtest matches the stderr of the child process, and a capture here would hide the
// message from it.
scanResultRecType Scan(const std::string& sIn, bool fCaptureErr = true) {
    std::string sInName = TempPath("in"), sOutName = TempPath("out");
    FILE* f = fopen(sInName.c_str(), "wb");
    fwrite(sIn.data(), 1, sIn.size(), f);
    fclose(f);
    int fdIn = open(sInName.c_str(), O_RDONLY);
    int fdOut = open(sOutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    scanResultRecType res;
    morfaRunRecType* prun = TestRun();
    // The run outlives the scan, so this is cleared each time; HeaderWrittenOnce scans twice and
    // expects a header block both times.
    prun->fMarkup = 0;
    snprintf(prun->szPN, sizeof prun->szPN, "morfa");
    if (fCaptureErr) testing::internal::CaptureStderr();
    res.iResult = ScanInput(prun, fdIn, fdOut);
    if (fCaptureErr) res.sErr = testing::internal::GetCapturedStderr();
    close(fdIn);
    close(fdOut);
    f = fopen(sOutName.c_str(), "rb");
    char rgch[65536];
    for (size_t n; (n = fread(rgch, 1, sizeof rgch, f)) > 0;) res.sOut.append(rgch, n);
    fclose(f);
    remove(sInName.c_str());
    remove(sOutName.c_str());
    return res;
}

// The input becomes a string that ends at its first NUL, so a case with a NUL byte has to call
// Scan directly.
struct scanCaseRecType {
    const char* pszIn;
    const char* pszOut;
};

// For inputs that must succeed: status 0, the exact output and nothing on stderr. The input is
// added to each message because the loop gives no other hint of the failing row.
void ExpectCases(const scanCaseRecType* rgcase, size_t ccase) {
    for (size_t i = 0; i < ccase; i++) {
        scanResultRecType res = Scan(rgcase[i].pszIn);
        EXPECT_EQ(res.iResult, 0) << rgcase[i].pszIn;
        EXPECT_EQ(res.sOut, rgcase[i].pszOut) << rgcase[i].pszIn;
        EXPECT_EQ(res.sErr, "") << rgcase[i].pszIn;
    }
}

TEST(MorfaScan, TokenTagsNumbersAndAbbreviations) {
    // The keyword counts at the start of the first attribute word or after a period that has
    // something before it: "cap.num" and "..num" match, ".num", "xnum" and "cap num" do not. With
    // "abbr.num" only the num digit is set. Longer words such as "numeral" match by their start.
    // Tags such as <fx> or <D>, and a tag that is not closed, are copied without analysis.
    static const scanCaseRecType rgcase[] = {
        {"<f>word\n", "<f>{word|000001|}\n"},
        {"<d>,\n", "<d>{,|000000|}\n"},
        {"<d x=\"1\">;\n", "<d x=\"1\">{;|000000|}\n"},
        {"<f num>12\n", "<f num>{12|000101|}\n"},
        {"<f numeral>12\n", "<f numeral>{12|000101|}\n"},
        {"<f cap.num>12\n", "<f cap.num>{12|000101|}\n"},
        {"<f ..num>12\n", "<f ..num>{12|000101|}\n"},
        {"<f\tnum x>12\n", "<f\tnum x>{12|000101|}\n"},
        {"<f\nnum>12\n", "<f\nnum>{12|000101|}\n"},
        {"<f .num>12\n", "<f .num>{12|000001|}\n"},
        {"<f xnum>12\n", "<f xnum>{12|000001|}\n"},
        {"<f cap num>12\n", "<f cap num>{12|000001|}\n"},
        {"<f abbr.num>12\n", "<f abbr.num>{12|000101|}\n"},
        {"<f cap.abbr>xyz.\n", "<f cap.abbr>{xyz.|101011|}\n"},
        {"<f abbr>xyz\n", "<f abbr>{xyz|001001|}\n"},
        {"<f x.abbrev>xyz\n", "<f x.abbrev>{xyz|001001|}\n"},
        {"<fx>a\n<fun>b\n<D>c\n<f\n", "<fx>a\n<fun>b\n<D>c\n<f\n"},
        {"<f a=\"x\"", "<f a=\"x\""},
    };
    ExpectCases(rgcase, sizeof rgcase / sizeof rgcase[0]);
}

TEST(MorfaScan, TokenTextAndFollowers) {
    // White space after the tag is copied before the token, white space behind the text after its
    // analyses. A blank inside the text belongs to it. Annotation elements may start on the next
    // line; the line break and blanks between are dropped, so "w\n  <l>a<t>T" hands over
    // "<l>a<t>T". If something else follows, as <p> or <Ctx> does, the white space is kept. A lone
    // "." is the token text itself, not an own period.
    static const scanCaseRecType rgcase[] = {
        {"<f> word\n", "<f> {word|000001|}\n"},
        {"<f>\t word x \n", "<f>\t {word x|000001|} \n"},
        {"<f>a b. \n", "<f>{a b.|100011|} \n"},
        {"<f>.\n", "<f>{.|000001|}\n"},
        {"<d>. .\n", "<d>{..|100010|} \n"},
        {"<f>U.S.A.\n", "<f>{U.S.A.|100011|}\n"},
        {"<f>ab cd<l>ab_cd<t>T1\n", "<f>{ab cd|000001|<l>ab_cd<t>T1}\n"},
        {"<f>w <A>x y\nz", "<f>{w|000001|<A>x y}\nz"},
        {"<f>w\n  <l>a<t>T\n", "<f>{w|000001|<l>a<t>T}\n"},
        {"<f>w<l>a\n<t>T\n", "<f>{w|000001|<l>a<t>T}\n"},
        {"<f>w<MDl src=\"x\">a\n", "<f>{w|000001|<MDl src=\"x\">a}\n"},
        {"<f>w<Ctx>a\n", "<f>{w|000001|}<Ctx>a\n"},
        {"<f cap.abbr>xyz. <l>x<t>T\n<p>", "<f cap.abbr>{xyz.|101011|<l>x<t>T}\n<p>"},
        {"<f>w. \n\n<f>v\n", "<f>{w.|100011|} \n\n<f>{v|000001|}\n"},
        {"<f>w <p>\n", "<f>{w|000001|} <p>\n"},
        {"<f>w\n\n <f>v\n", "<f>{w|000001|}\n\n <f>{v|000001|}\n"},
        {"<f>w\n\n x\n", "<f>{w|000001|}\n\n x\n"},
    };
    ExpectCases(rgcase, sizeof rgcase / sizeof rgcase[0]);
}

// The periods after a token's own period stay with it, before its analyses, with the blanks
// between them; the white before the first and after the last is written after the analyses.
TEST(MorfaScan, PeriodsAfterTheTokenStayWithIt) {
    // In "w \t.\t." the token is w and its periods are ".\t."; the " \t" before them moves behind
    // the closing brace. A line break ends the run, so the "." on the next line is copied as plain
    // text.
    static const scanCaseRecType rgcase[] = {
        {"<f>w..\n", "<f>{w..|100011|}\n"},
        {"<f>wait...\n<f>x\n", "<f>{wait...|100011|}\n<f>{x|000001|}\n"},
        {"<f>ano. . \n", "<f>{ano. .|100011|} \n"},
        {"<f>w \t.\t.\n", "<f>{w.\t.|100011|} \t\n"},
        {"<d>...\n", "<d>{...|100010|}\n"},
        {"<f abbr>etc.. <l>etc<t>T\n", "<f abbr>{etc..|101011|<l>etc<t>T}\n"},
        {"<f>w..\n.\n", "<f>{w..|100011|}\n.\n"},
        {"<f>w..<D><d>.\n", "<f>{w..|100011|}<D><d>{.|000000|}\n"},
        {"<f>w..", "<f>{w..|100011|}"},
    };
    ExpectCases(rgcase, sizeof rgcase / sizeof rgcase[0]);
}

TEST(MorfaScan, GlueMarks) {
    // The scanner looks past <D> to the next <d> without consuming it: "word<D><d>." sets the
    // first digit but leaves the fifth 0, as the period is not the token's own, and the "." is
    // still analysed as a token. White space around <D> does not matter, but <D x> is no glue
    // mark.
    static const scanCaseRecType rgcase[] = {
        {"<f>word<D><d>.\n", "<f>{word|100001|}<D><d>{.|000000|}\n"},
        {"<f>word<D><d>-\n", "<f>{word|010001|}<D><d>{-|000000|}\n"},
        {"<f>word <D>\n<d> .\n", "<f>{word|100001|} <D>\n<d> {.|000000|}\n"},
        {"<f>word<D>\n", "<f>{word|000001|}<D>\n"},
        {"<f>word<D><d>,\n", "<f>{word|000001|}<D><d>{,|000000|}\n"},
        {"<f>word<D x><d>.\n", "<f>{word|000001|}<D x><d>{.|000000|}\n"},
    };
    ExpectCases(rgcase, sizeof rgcase / sizeof rgcase[0]);
}

TEST(MorfaScan, EndOfInput) {
    // A bare "<f>" at the very end is copied and succeeds, while "<f>" followed by a newline fails
    // with 10 in FailuresEndTheScan.
    static const scanCaseRecType rgcase[] = {
        {"", ""},
        // A token on a last line without a newline is analysed, with its annotation, not lost.
        {"<f>end", "<f>{end|000001|}"},
        {"<f>end<l>x", "<f>{end|000001|<l>x}"},
        {"<f>end  ", "<f>{end|000001|}  "},
        {"<f>end\t\t", "<f>{end|000001|}\t\t"},
        {"<f>end.", "<f>{end.|100011|}"},
        {"<f>", "<f>"},
        {"text without tokens", "text without tokens"},
    };
    ExpectCases(rgcase, sizeof rgcase / sizeof rgcase[0]);
}

TEST(MorfaScan, HeaderWrittenOnce) {
    parMainRecType par;
    // Settings not named below must be zero or empty, because the expected header prints some of
    // them too, for example AllTags=0.
    memset(&par, 0, sizeof par);
    par.fRootOut = 1;
    par.fEndOut = 2;
    par.fMDCopy = 1;
    par.fDescOut = 1;
    strcpy(par.szSyntSep, ":");
    strcpy(par.szSyntOut, "_a_b");
    strcpy(par.szSemOut, "_s");
    strcpy(par.szDescSep, "#");
    strcpy(par.szLexDelAlways, "x");
    strcpy(par.szVarDelIfExtra, "1");
    TestRun()->pparMain = &par;
    // The block goes in front of the first </h>. The later <markup> and </h> would each be a place
    // for it as well, and show that it is not repeated.
    scanResultRecType res = Scan("<doc>\n<h>\n</h>\n<markup>\n</h>\n");
    // par is local while the run is kept, so the pointer is removed before an ASSERT can leave the
    // test.
    TestRun()->pparMain = nullptr;
    EXPECT_EQ(res.iResult, 0);
    std::string sBefore = "<doc>\n<h>\n";
    std::string sAfter = "</h>\n<markup>\n</h>\n";
    // Without this guard the size subtractions below could wrap around on a short output.
    ASSERT_GT(res.sOut.size(), sBefore.size() + sAfter.size());
    EXPECT_EQ(res.sOut.substr(0, sBefore.size()), sBefore);
    EXPECT_EQ(res.sOut.substr(res.sOut.size() - sAfter.size()), sAfter);
    std::string sHeader = res.sOut.substr(sBefore.size(), res.sOut.size() - sBefore.size() - sAfter.size());
    // The date differs from run to run, so the header is matched by a pattern, with the day padded
    // by a blank or a digit. The match covers the full text, so an extra line fails.
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        sHeader,
        "<markup>\n<mauth>Orvaldi\n<mdate>[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] "
        "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9][0-9][0-9][0-9]\n"
        "<mdesc>Morphology; parameters: RootOut=1, EndOut=2, AllTags=0, LemmaTagUpdate=0, "
        "ForceLemmaUpdate=0\n"
        "<mdesc>Morphology; parameters, set 2: MDCopy=1\n"
        "<mdesc>MA: syn/sem/sty: :_a_b/_s//\n"
        "<mdesc>MA: output: desc: #Yes, la:x/lc:, va:/vc:1;\n"
        "</markup>\n"))
        << sHeader;

    // Here <markup> comes without a </h> before it and the block is put in front of it. Only the
    // ends are compared: 18 bytes for "<markup>\n<mauth>Or" and 19 for "</markup>\n<markup>\n".
    res = Scan("<markup>\n");
    EXPECT_EQ(res.sOut.substr(0, 18), "<markup>\n<mauth>Or");
    EXPECT_EQ(res.sOut.substr(res.sOut.size() - 19), "</markup>\n<markup>\n");
    EXPECT_EQ(Scan("<doc>\n<h>\n<markupx>\n</hx>\n").sOut, "<doc>\n<h>\n<markupx>\n</hx>\n");
}

TEST(MorfaScan, FailuresEndTheScan) {
    struct failCaseRecType {
        const char* pszIn;
        int iResult;
        const char* pszOut;
        const char* pszErr;
    };
    // Output written before the failure must still reach the file. After 77 nothing more is
    // written, not even the white space behind the token. The look-ahead comes before the
    // analysis, so "FAIL<D><d>." already shows the period digit.
    static const failCaseRecType rgcase[] = {
        {"<f>\nword\n", 10, "<f>", "morfa: empty <f>/<d> tag at end of line\n"},
        {"<d> \t\n", 10, "<d> \t", "morfa: empty <f>/<d> tag at end of line\n"},
        {"<f><l>x\n", 10, "<f>", "morfa: empty <f>/<d> tag starting: '<'\n"},
        {"<f>word \n<f>\n", 10, "<f>{word|000001|} \n<f>", "morfa: empty <f>/<d> tag at end of line\n"},
        {"<f>a\n<f>FAIL\n<f>b\n", 77, "<f>{a|000001|}\n<f>{FAIL|000001|}", ""},
        {"<f>FAIL<D><d>.\n", 77, "<f>{FAIL|100001|}", ""},
        {"<f>FAIL<p>\n", 77, "<f>{FAIL|000001|}", ""},
        {"<f>FAIL. \nx", 77, "<f>{FAIL.|100011|}", ""},
    };
    for (const failCaseRecType& fc : rgcase) {
        scanResultRecType res = Scan(fc.pszIn);
        EXPECT_EQ(res.iResult, fc.iResult) << fc.pszIn;
        EXPECT_EQ(res.sOut, fc.pszOut) << fc.pszIn;
        EXPECT_EQ(res.sErr, fc.pszErr) << fc.pszIn;
    }
    // The length is given because the constructor from a plain literal would stop at the NUL and
    // pass only "<f>a".
    scanResultRecType res = Scan(std::string("<f>a\0b\n", 7));
    EXPECT_EQ(res.iResult, MORFA_SCAN_TOOLONG);
    EXPECT_EQ(res.sErr, "morfa: NUL byte in the token text\n");
}

TEST(MorfaScan, TextLimits) {
    // Token text up to 199 bytes, the token's periods and the annotation text up to 9999 bytes fit
    // (the annotation also when collected from two lines); one byte more is rejected.
    std::string sText199 = std::string(198, 'a') + "b";
    // Two bytes of ". " and MORFA_CB_PHDOT - 3 periods make MORFA_CB_PHDOT - 1 bytes, which leaves
    // one for the final NUL. The blank between the periods counts as well.
    std::string sDots = ". " + std::string(MORFA_CB_PHDOT - 3, '.');
    // 3 + 9996 = 9999 bytes, the longest annotation that fits. Behind "<t>T" on the line before it
    // makes 10003 and is rejected.
    std::string sAnnot = "<l>" + std::string(9996, 'x');
    struct limitCaseRecType {
        std::string sIn;
        int iResult;
        std::string sOut;
        std::string sErr;  // the start of the message
    };
    const limitCaseRecType rgcase[] = {
        {"<f>" + sText199 + "   ..\n", 0, "<f>{" + sText199 + "..|100011|}   \n", ""},
        {"<f>" + sText199 + "c\n", MORFA_SCAN_TOOLONG, "<f>", "morfa: token text longer than 199 bytes"},
        {"<f>w" + sDots + "\n", 0, "<f>{w" + sDots + "|100011|}\n", ""},
        {"<f>w" + sDots + ".\n", MORFA_SCAN_TOOLONG, "<f>",
         "morfa: periods of 10000 bytes or more after token 'w'\n"},
        {"<f>w" + sAnnot + "\n", 0, "<f>{w|000001|" + sAnnot + "}\n", ""},
        {"<f>w" + sAnnot + "y\n", MORFA_SCAN_TOOLONG, "<f>",
         "morfa: annotation text of 10000 bytes or more after token 'w'\n"},
        {"<f>w<t>T\n" + sAnnot + "\n", MORFA_SCAN_TOOLONG, "<f>", "morfa: annotation text of 10000 bytes"},
    };
    for (const limitCaseRecType& c : rgcase) {
        // Some inputs are about 10000 bytes long, so only their start goes into the trace.
        SCOPED_TRACE(c.sIn.substr(0, 12));
        scanResultRecType res = Scan(c.sIn);
        EXPECT_EQ(res.iResult, c.iResult);
        EXPECT_EQ(res.sOut, c.sOut);
        // An expected message is compared by its start, but an empty one demands that stderr is
        // empty.
        EXPECT_EQ(c.sErr.empty() ? res.sErr : res.sErr.substr(0, c.sErr.size()), c.sErr);
    }
}

TEST(MorfaScan, LargeInputCrossesWindowBoundaries) {
    std::string sIn, sOut;
    // The lines add up to more than 2 MB, so the 1 MiB window has to be refilled in the middle of
    // the text. The two remainders mix line kinds and lengths; i = 21, for example, gets both a
    // <p> line and an abbreviation with annotation.
    for (int i = 0; i < 200000; i++) {
        std::string sWord = "w" + std::to_string(i);
        if (i % 3 == 0) {
            sIn += "<p n=\"" + std::to_string(i) + "\">\n";
            sOut += "<p n=\"" + std::to_string(i) + "\">\n";
        }
        if (i % 7 == 0) {
            sIn += "<f abbr>" + sWord + ". <l>" + sWord + "\n";
            sOut += "<f abbr>{" + sWord + ".|101011|<l>" + sWord + "}\n";
        } else {
            sIn += "<f>" + sWord + "\n";
            sOut += "<f>{" + sWord + "|000001|}\n";
        }
    }
    scanResultRecType res = Scan(sIn);
    EXPECT_EQ(res.iResult, 0);
    // A plain comparison keeps gtest from printing megabytes when the texts differ.
    EXPECT_TRUE(res.sOut == sOut);
}

// The input window and the output buffer (1 MiB each) are set up once: a caller that scans many
// short texts, as the fuzz target does, does not allocate and clear them for every text.
TEST(MorfaScan, ScansReuseTheirBuffers) {
    // Makes sure the buffers exist before the measurement, also when this test runs alone.
    EXPECT_EQ(Scan("<f>a\n").sOut, "<f>{a|000001|}\n");
    std::string sInName = TempPath("reuse");
    FILE* f = fopen(sInName.c_str(), "wb");
    fputs("<f>b\n<d>.\n", f);
    fclose(f);
    int fdIn = open(sInName.c_str(), O_RDONLY);
    int fdOut = open("/dev/null", O_WRONLY);
    size_t cbBefore = s_cbNew;
    EXPECT_EQ(ScanInput(TestRun(), fdIn, fdOut), 0);
    // The bound leaves room for small allocations but is far below one 1 MiB buffer.
    EXPECT_LT(s_cbNew - cbBefore, 4096u);
    close(fdIn);
    close(fdOut);
    remove(sInName.c_str());
    // Input and output left behind by a failed scan do not reach the next one.
    EXPECT_EQ(Scan("<f>FAIL\n<f>rest\n").iResult, 77);
    EXPECT_EQ(Scan("<f>c\n").sOut, "<f>{c|000001|}\n");
}

TEST(MorfaScan, OverlongMatchIsFatal) {
    // 3 MiB of attribute text without a closing '>' cannot fit in the 1 MiB window.
    std::string sIn = "<f " + std::string(3 << 20, 'x');
    // The scan ends the process, so it runs in a child whose exit code and stderr are checked.
    EXPECT_EXIT(Scan(sIn, false), testing::ExitedWithCode(MORFA_SCAN_MACHINERY),
                "morfa: input scanner: a single match \\(with its look-ahead\\) exceeds");
}

}  // namespace
