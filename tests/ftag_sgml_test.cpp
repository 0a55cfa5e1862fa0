// Markup reading primitives: opening, the buffered source, units with comments, cut tags and texts,
// tag names, src values and number checks.
#include "ftag_sgml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zb_hash.h"

namespace {

// The process id in the name keeps test processes that run side by side apart. Within one process
// the same sName gives the same path, so a later WriteFile replaces the earlier content.
std::string TempPath(const std::string& sName) {
    return std::string(testing::TempDir()) + "ftag_sgml_" + std::to_string(getpid()) + "_" + sName;
}

// Binary mode keeps line ends and control bytes just as the test wrote them. The stream is flushed
// and closed by its destructor on return, so the caller can open the path at once.
std::string WriteFile(const std::string& sName, const std::string& sContent) {
    std::string sPath = TempPath(sName);
    std::ofstream f(sPath, std::ios::binary);
    f << sContent;
    return sPath;
}

// Closes the reader's data on every way out of a test, also when a failed ASSERT returns early.
// The destructor body runs before the record itself is freed. CloseData therefore also meets
// records whose open failed and records a test has closed already.
struct ReaderOwner {
    std::unique_ptr<pdfRecType> pdf{new pdfRecType()};
    ~ReaderOwner() { CloseData(pdf.get()); }
};

// Opens a file holding sContent; the open result goes to *piOpen.
std::unique_ptr<ReaderOwner> OpenContent(const std::string& sContent, int* piOpen,
                                         const std::string& sTagTable = "") {
    auto pOwner = std::make_unique<ReaderOwner>();
    // All contents go to the one file "data", and opening it for writing empties it. A test that
    // holds two owners must be done reading the first before it opens the second.
    std::string sPath = WriteFile("data", sContent);
    snprintf(pOwner->pdf->szDataFile, PDF_NAME_SIZE, "%s", sPath.c_str());
    snprintf(pOwner->pdf->szTagTable, PDF_NAME_SIZE, "%s", sTagTable.c_str());
    *piOpen = OpenData(pOwner->pdf.get());
    return pOwner;
}

// The outcome of one GetSGMLTagText call. The comparison takes in all three fields, so a unit with
// the right strings but the wrong result still fails.
struct Unit {
    int iResult;
    std::string sTag, sText;
    bool operator==(const Unit& u) const {
        return iResult == u.iResult && sTag == u.sTag && sText == u.sText;
    }
};
// gtest finds this operator for its failure messages; without it a unit that differs would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const Unit& u) {
    return os << "{" << u.iResult << ", \"" << u.sTag << "\", \"" << u.sText << "\"}";
}

// Reads units until a result other than 0..3; the last unit holds that result.
std::vector<Unit> ReadUnits(pdfRecType* pdf, int cTagMax = 248, int cTextMax = 3998) {
    std::vector<Unit> rgUnit;
    // The buffers are just as large as the maxima handed to the reader, so a test with small
    // maxima also has small buffers.
    std::vector<char> rgchTag(cTagMax), rgchText(cTextMax);
    for (;;) {
        int iResult = GetSGMLTagText(rgchTag.data(), cTagMax, rgchText.data(), cTextMax, pdf);
        rgUnit.push_back({iResult, rgchTag.data(), rgchText.data()});
        // Results 1, 2 and 3 mean a cut tag, a cut text or both, and reading goes on after them.
        // The loop has no other way out, so it relies on the reader giving a greater result such
        // as SGML_EOD in the end.
        if (iResult > 3) return rgUnit;
    }
}

std::vector<Unit> ReadContent(const std::string& sContent, int cTagMax = 248, int cTextMax = 3998) {
    int iOpen = -1;
    auto pOwner = OpenContent(sContent, &iOpen);
    // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function that
    // returns void.
    EXPECT_EQ(iOpen, 0);
    return ReadUnits(pOwner->pdf.get(), cTagMax, cTextMax);
}

// Markup is a file whose first byte other than a UTF-8 byte-order mark and blanks is '<'; reading
// starts there, with the lines passed over counted. Anything else is plain data lines, read from the
// file's first byte.
TEST(FtagSgmlOpen, KindsOfFiles) {
    // The row with the byte-order mark, "\r\n \t\n" and <doc> passes two newlines, so the line
    // count is 3 at the '<'. The plain row with two leading newlines stays at 1, because nothing
    // is passed over and its first byte read is the newline itself.
    struct Case {
        const char* pszContent;
        int iResult, iState;
        long lLine;
        // Bytes above 0x7F come back negative, so the rows cast them: 0xEF is expected as -17, not
        // as 239.
        int chFirst;  // the first byte read
    } rgCase[] = {
        {"<f>x\n", 0, PDF_STATE_START, 1, '<'},
        {"NNP|N/|x|=|>NNP/\n", 0, PDF_STATE_PLAIN, 1, 'N'},
        {" <f>x\n", 0, PDF_STATE_START, 1, '<'},
        {"\xEF\xBB\xBF<f>x\n", 0, PDF_STATE_START, 1, '<'},
        {"\xEF\xBB\xBF\r\n \t\n<doc>\n", 0, PDF_STATE_START, 3, '<'},
        {" NNP|N/|x|=|>NNP/\n", 0, PDF_STATE_PLAIN, 1, ' '},
        {"\n\nNNP|N/|x|=|>NNP/\n", 0, PDF_STATE_PLAIN, 1, '\n'},
        {"\xEF\xBB\xBFNNP|N/|x|=|>NNP/\n", 0, PDF_STATE_PLAIN, 1, static_cast<signed char>('\xEF')},
        {"\xEF\xBB<f>x\n", 0, PDF_STATE_PLAIN, 1, static_cast<signed char>('\xEF')},
        {"\n \n", 0, PDF_STATE_PLAIN, 1, '\n'},
        {"", 2, PDF_STATE_EMPTY, 1, 0},
    };
    for (const Case& c : rgCase) {
        int iOpen = -1;
        auto pOwner = OpenContent(c.pszContent, &iOpen);
        EXPECT_EQ(iOpen, c.iResult) << c.pszContent;
        EXPECT_EQ(pOwner->pdf->iState, c.iState) << c.pszContent;
        EXPECT_EQ(pOwner->pdf->lLine, c.lLine) << c.pszContent;
        // The empty file is not read from, so the chFirst of its row is only a filler.
        if (iOpen == 0) {
            EXPECT_EQ(GetPDFChar(pOwner->pdf.get()), c.chFirst) << c.pszContent;
        }
    }
}

TEST(FtagSgmlOpen, MissingFileAndDirectoryCannotBeOpened) {
    ReaderOwner owner;
    snprintf(owner.pdf->szDataFile, PDF_NAME_SIZE, "%s", TempPath("missing").c_str());
    EXPECT_EQ(OpenData(owner.pdf.get()), 1);
    // On Linux fopen can open a directory for reading and the error comes only with the first
    // read, so a directory is a case of its own beside the missing file.
    std::string sDir = TempPath("dir");
    mkdir(sDir.c_str(), 0700);
    snprintf(owner.pdf->szDataFile, PDF_NAME_SIZE, "%s", sDir.c_str());
    EXPECT_EQ(OpenData(owner.pdf.get()), 1);
    // A refused open must leave no stream behind, since the owner still calls CloseData on this
    // record.
    EXPECT_EQ(owner.pdf->fpData, nullptr);
    rmdir(sDir.c_str());
}

TEST(FtagSgmlOpen, TagTableIsLoadedPlainAndInverted) {
    // Each line holds a key and its value. The plain table leads from NNP to N, the inverted one
    // from N to NNP.
    std::string sTable = WriteFile("tags.tab", "NNP N\nVBZ V\n");
    int iOpen = -1;
    {
        auto pOwner = OpenContent("<f>x\n", &iOpen, sTable);
        pdfRecType* pdf = pOwner->pdf.get();
        ASSERT_EQ(iOpen, 0);
        ASSERT_NE(pdf->phTagTable, nullptr);
        ASSERT_NE(pdf->phTagTableInv, nullptr);
        char szValue[32];
        EXPECT_EQ(zb_HashFindFirst(pdf->phTagTable, "VBZ", szValue, sizeof szValue, nullptr, nullptr), 0);
        EXPECT_STREQ(szValue, "V");
        EXPECT_EQ(zb_HashFindFirst(pdf->phTagTableInv, "N", szValue, sizeof szValue, nullptr, nullptr), 0);
        EXPECT_STREQ(szValue, "NNP");
        // Result 1 is "not found": N is only a value in the plain table, so the two directions are
        // not mixed in one table.
        EXPECT_EQ(zb_HashFindFirst(pdf->phTagTable, "N", szValue, sizeof szValue, nullptr, nullptr), 1);
        // The owner closes the same record again at the end of the block, so the table pointers
        // must be null after this call.
        CloseData(pdf);
        EXPECT_EQ(pdf->phTagTable, nullptr);
        EXPECT_EQ(pdf->phTagTableInv, nullptr);
    }
    // No table is loaded for an empty file.
    auto pOwner = OpenContent("", &iOpen, sTable);
    EXPECT_EQ(iOpen, 2);
    EXPECT_EQ(pOwner->pdf->phTagTable, nullptr);
}

TEST(FtagSgmlOpenDeathTest, MissingTagTableStopsTheProgram) {
    std::string sTable = TempPath("missing.tab");
    int iOpen = -1;
    // The statement runs in a child process, so the program's exit does not end the test run. The
    // path serves as a regular expression searched in the child's error output.
    EXPECT_DEATH(OpenContent("<f>x\n", &iOpen, sTable), sTable);
}

TEST(FtagSgmlChars, PlainBytesPushBackAndEnd) {
    int iOpen = -1;
    auto pOwner = OpenContent("ab\n\xe9", &iOpen);
    pdfRecType* pdf = pOwner->pdf.get();
    ASSERT_EQ(iOpen, 0);
    EXPECT_EQ(GetPDFChar(pdf), 'a');
    // Pushed-back bytes come out in the order they went in, x before y, and ahead of the rest of
    // the file. It is a queue, not a stack.
    EXPECT_EQ(PutPDFChar(pdf, 'x'), 0);
    EXPECT_EQ(PutPDFChar(pdf, 'y'), 0);
    EXPECT_EQ(GetPDFChar(pdf), 'x');
    EXPECT_EQ(GetPDFChar(pdf), 'y');
    EXPECT_EQ(GetPDFChar(pdf), 'b');
    EXPECT_EQ(GetPDFChar(pdf), '\n');
    EXPECT_EQ(GetPDFChar(pdf), static_cast<signed char>(0xe9));
    // Reading the last byte does not yet set fEOF; only the read after it does. As that read
    // returns 0, fEOF is what marks the end here, while GetSGMLChar reports it as SGML_EOD.
    EXPECT_EQ(pdf->fEOF, 0);
    EXPECT_EQ(GetPDFChar(pdf), 0);
    EXPECT_EQ(pdf->fEOF, 1);
    EXPECT_EQ(GetPDFChar(pdf), 0);
    EXPECT_EQ(GetSGMLChar(pdf), SGML_EOD);
}

TEST(FtagSgmlChars, PushBackHoldsAtMost250Bytes) {
    int iOpen = -1;
    auto pOwner = OpenContent("z", &iOpen);
    pdfRecType* pdf = pOwner->pdf.get();
    for (int i = 0; i < PDF_PUSHBACK_MAX; i++)
        ASSERT_EQ(PutPDFChar(pdf, static_cast<char>('a' + i % 26)), 0);
    // A full buffer refuses the byte with 1 and keeps what it holds, as the loop below shows by
    // reading the whole pattern back.
    EXPECT_EQ(PutPDFChar(pdf, '!'), 1);
    for (int i = 0; i < PDF_PUSHBACK_MAX; i++) ASSERT_EQ(GetPDFChar(pdf), 'a' + i % 26);
    // Read empty, the buffer starts again.
    EXPECT_EQ(PutPDFChar(pdf, '!'), 0);
    // The file's own 'z' appears only when the pushed-back bytes are used up.
    EXPECT_EQ(GetPDFChar(pdf), '!');
    EXPECT_EQ(GetPDFChar(pdf), 'z');
}

TEST(FtagSgmlChars, SgmlCharTurnsTabAndNewlineIntoBlanksAndCountsLines) {
    int iOpen = -1;
    auto pOwner = OpenContent("<\t\r\n>", &iOpen);
    pdfRecType* pdf = pOwner->pdf.get();
    EXPECT_EQ(GetSGMLChar(pdf), '<');
    EXPECT_EQ(GetSGMLChar(pdf), ' ');
    // The carriage return passes unchanged and counts no line; the newline behind it becomes the
    // blank and raises lLine from 1 to 2.
    EXPECT_EQ(GetSGMLChar(pdf), '\r');
    EXPECT_EQ(pdf->lLine, 1);
    EXPECT_EQ(GetSGMLChar(pdf), ' ');
    EXPECT_EQ(pdf->lLine, 2);
    EXPECT_EQ(GetSGMLChar(pdf), '>');
    EXPECT_EQ(GetSGMLChar(pdf), SGML_EOD);
}

TEST(FtagSgmlChars, AddCharToStringStopsTwoShortOfTheMaximum) {
    char sz[5] = "";
    int c = 0;
    EXPECT_EQ(AddCharToString('a', sz, &c, 5), 0);
    EXPECT_EQ(AddCharToString('b', sz, &c, 5), 0);
    EXPECT_EQ(AddCharToString('c', sz, &c, 5), 0);
    // With a maximum of 5 the characters go to places 0, 1 and 2. At a count of 3 the call refuses
    // with 1 and leaves string and count alone, so a longest string plus its terminator takes 4 of
    // the 5 bytes.
    EXPECT_EQ(AddCharToString('d', sz, &c, 5), 1);
    EXPECT_STREQ(sz, "abc");
    EXPECT_EQ(c, 3);
}

TEST(FtagSgmlUnits, BlanksLinesAndDosLineEnds) {
    // Blanks around a text are dropped and those inside it stay, as in "a  b". A carriage return
    // is dropped at the end of a text but kept in the middle, so "a\r\nb" reads as "a\r b". A byte
    // 0x1A as the last one of the file ends the data and is not part of the text.
    struct Case {
        const char* pszContent;
        std::vector<Unit> rgUnit;
    } rgCase[] = {
        {"<f>a  b <MMt>X", {{0, "<f>", "a  b"}, {0, "<MMt>", "X"}, {SGML_EOD, "", ""}}},
        {"<f>\t dogs\t\n<MMl src=\"ad\">dog\n",
         {{0, "<f>", "dogs"}, {0, "<MMl src=\"ad\">", "dog"}, {SGML_EOD, "", ""}}},
        {"<MDt\nsrc=\"x\">y\n<s><f>z",
         {{0, "<MDt src=\"x\">", "y"}, {0, "<s>", ""}, {0, "<f>", "z"}, {SGML_EOD, "", ""}}},
        {"<f>dogs\r\n<MMt src=\"ad\">\r\n NNP\r\n",
         {{0, "<f>", "dogs"}, {0, "<MMt src=\"ad\">", "NNP"}, {SGML_EOD, "", ""}}},
        {"<f>a\r\nb\r\n", {{0, "<f>", "a\r b"}, {SGML_EOD, "", ""}}},
        {"<f>x\x1a", {{0, "<f>", "x"}, {SGML_EOD, "", ""}}},
    };
    for (const Case& c : rgCase) EXPECT_EQ(ReadContent(c.pszContent), c.rgUnit) << c.pszContent;
}

TEST(FtagSgmlUnits, TagAcrossLinesCountsTheLine) {
    int iOpen = -1;
    auto pOwner = OpenContent("<f>a\n<MDt\r\nsrc=\"x\">y", &iOpen);
    pdfRecType* pdf = pOwner->pdf.get();
    char szTag[248], szText[3998];
    EXPECT_EQ(GetSGMLTagText(szTag, 248, szText, 3998, pdf), 0);
    // The text of a unit is read up to the next '<', so the newline after "a" is already counted
    // when the first unit is returned.
    EXPECT_EQ(pdf->lLine, 2);
    EXPECT_EQ(GetSGMLTagText(szTag, 248, szText, 3998, pdf), 0);
    EXPECT_STREQ(szTag, "<MDt\r src=\"x\">");
    EXPECT_EQ(pdf->lLine, 3);
    char szSrc[250];
    // The tag still holds the carriage return and the blank made from the newline; both have to
    // pass as space before src.
    EXPECT_EQ(GetSGMLTagSrcAttr(szSrc, sizeof szSrc, szTag), 0);
    EXPECT_STREQ(szSrc, "x");
}

TEST(FtagSgmlUnits, CommentsAreSkippedWithTheirTexts) {
    // The text behind </comment> goes with the comment: y and d are lost. Comments nest, so in the
    // second row the first </comment> closes only the inner one and c is still skipped. The name
    // must match exactly: <Comment> and "<comment >" are ordinary tags.
    struct Case {
        const char* pszContent;
        std::vector<Unit> rgUnit;
    } rgCase[] = {
        {"<comment><f>x</comment>y<f>z", {{0, "<f>", "z"}, {SGML_EOD, "", ""}}},
        {"<f>a<comment><comment>b</comment><f>c</comment>d<f>e",
         {{0, "<f>", "a"}, {0, "<f>", "e"}, {SGML_EOD, "", ""}}},
        {"<Comment>x<comment >y", {{0, "<Comment>", "x"}, {0, "<comment >", "y"}, {SGML_EOD, "", ""}}},
    };
    for (const Case& c : rgCase) EXPECT_EQ(ReadContent(c.pszContent), c.rgUnit) << c.pszContent;
}

TEST(FtagSgmlUnits, SurplusCommentEndIsWarnedAndSkipped) {
    // gtest allows one capture of stderr at a time, so each must be fetched before the next one
    // starts.
    testing::internal::CaptureStderr();
    std::vector<Unit> rgUnit = ReadContent("<f>a\n</comment>x\n<f>y");
    // The line named is that of the tag itself: the warning comes before the newline after x is
    // counted, which would make it 3.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "App: Warn(18032): tag: [ln 2] GetSGMLTagText: extra </comment> ignored\n");
    EXPECT_EQ(rgUnit, (std::vector<Unit>{{0, "<f>", "a"}, {0, "<f>", "y"}, {SGML_EOD, "", ""}}));
}

TEST(FtagSgmlUnits, UnfinishedCommentAndTagAtTheEndAreWarned) {
    // One capture spans both reads, so the two warnings are expected together and in this order.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadContent("<f>a<comment>b<f>c"), (std::vector<Unit>{{0, "<f>", "a"}, {SGML_EOD, "", ""}}));
    // An unfinished tag is handed back along with SGML_EOD, so the last unit is not empty here.
    EXPECT_EQ(ReadContent("<f>a<MMt"), (std::vector<Unit>{{0, "<f>", "a"}, {SGML_EOD, "<MMt", ""}}));
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "App: Warn(18032): tag: [ln 1] GetSGMLTagText: <comment> not closed at the end of the data\n"
        "App: Warn(18032): tag: [ln 1] GetSGMLTagText: tag not closed at the end of the data: <MMt\n");
}

TEST(FtagSgmlUnits, DataNotStartingWithTagIsRefused) {
    EXPECT_EQ(ReadContent("<f>a")[0].iResult, 0);
    int iOpen = -1;
    auto pOwner = OpenContent("NNP|x\n", &iOpen);
    char szTag[248], szText[3998];
    // OpenData accepts such a file with result 0 as plain data lines; it is the unit reader that
    // turns it down.
    EXPECT_EQ(GetSGMLTagText(szTag, 248, szText, 3998, pOwner->pdf.get()), SGML_NO_TAG);
}

TEST(FtagSgmlUnits, CutTagsAndTexts) {
    // With a maximum of 10, 8 characters (maximum - 2) count as cut and 7 do not.
    struct Case {
        // The length alone decides: "<abcdef>" has 8 characters and is stored whole, yet gives 1.
        // Of "1234567 9" the first 8 characters are kept and then lose their final blank, which
        // leaves 7 characters with result 2. Blanks at the end of a text that fits do not count
        // towards its length, so the row after it gives 0.
        const char* pszContent;
        Unit unit;
    } rgCase[] = {
        {"<abcde>1234567", {0, "<abcde>", "1234567"}},
        {"<abcdef>1234567", {1, "<abcdef>", "1234567"}},
        {"<abcdefghij>x", {1, "<abcdefg", "x"}},
        {"<a>12345678", {2, "<a>", "12345678"}},
        {"<a>1234567 9", {2, "<a>", "1234567"}},
        {"<a>1234567    ", {0, "<a>", "1234567"}},
        {"<abcdefghij>1234567890", {3, "<abcdefg", "12345678"}},
    };
    for (const Case& c : rgCase) {
        std::vector<Unit> rgUnit = ReadContent(c.pszContent, 10, 10);
        EXPECT_EQ(rgUnit[0], c.unit) << c.pszContent;
        // One unit and the end: what was cut off is read past and does not come back as a further
        // unit.
        EXPECT_EQ(rgUnit.size(), 2u) << c.pszContent;
    }
    // The reader's own sizes: a tag of 245 characters is whole, one of 246 counts as cut.
    EXPECT_EQ(ReadContent("<" + std::string(243, 'x') + ">a")[0].iResult, 0);
    EXPECT_EQ(ReadContent("<" + std::string(244, 'x') + ">a")[0].iResult, 1);
}

TEST(FtagSgmlUnits, LargeFileCrossesBufferLoads) {
    std::string sContent;
    const int cUnits = 40000;
    // A pair of units takes 14 to 18 bytes, depending on the digits, about 709,000 bytes in all.
    // The ends of the buffer loads thus meet the units at differing places.
    for (int i = 0; i < cUnits; i++) sContent += "<f>w" + std::to_string(i) + "\n<MMt>\tT\n";
    int iOpen = -1;
    auto pOwner = OpenContent(sContent, &iOpen);
    std::vector<Unit> rgUnit = ReadUnits(pOwner->pdf.get());
    // ASSERT, because the loop below indexes the units by this count.
    ASSERT_EQ(rgUnit.size(), 2u * cUnits + 1);
    for (int i = 0; i < cUnits; i++) {
        ASSERT_EQ(rgUnit[2 * i], (Unit{0, "<f>", "w" + std::to_string(i)}));
        ASSERT_EQ(rgUnit[2 * i + 1], (Unit{0, "<MMt>", "T"}));
    }
    EXPECT_EQ(pOwner->pdf->lLine, 2 * cUnits + 1);
}

// UTF-8 text in a data file: one warning for the run, naming the file, after the text has been read
// as it always was (here its UTF-8 starts behind the first buffer load); 8-bit text gives none.
TEST(FtagSgmlUnits, Utf8TextIsWarnedOnceAndReadAsBefore) {
    // A hex escape takes in every hex digit that follows, so a letter from a to f straight after
    // one of these bytes would need the literal to be split.
    std::string sAscii, sUtf8 = "<f>\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD\n<f>k\xC5\xAF\xC5\x88\n";
    for (int i = 0; i < 5000; i++) sAscii += "<f>w" + std::to_string(i) + "\n";
    testing::internal::CaptureStderr();
    // The 8-bit text comes first, while the warning is still to be given. Since a process warns
    // only once, a test reading UTF-8 text before this one would use the warning up and make the
    // search below fail.
    std::vector<Unit> rgUnit = ReadContent("<f>\xBElu\xBBou\xE8k\xFD\n<f>\xE1\n" + sAscii);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    int iOpen = -1;
    auto pOwner = OpenContent(sAscii + sUtf8, &iOpen);
    rgUnit = ReadUnits(pOwner->pdf.get());
    std::string sErr = testing::internal::GetCapturedStderr();
    // 5000 ASCII units, two of UTF-8 and the end.
    ASSERT_EQ(rgUnit.size(), 5003u);
    EXPECT_EQ(rgUnit[5000], (Unit{0, "<f>", "\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD"}));
    EXPECT_NE(sErr.find(std::string(": Warning: ") + pOwner->pdf->szDataFile +
                        " looks like UTF-8 text, but the text must be in the 8-bit character set"),
              std::string::npos)
        << sErr;
    EXPECT_EQ(std::count(sErr.begin(), sErr.end(), '\n'), 1) << sErr;
    // The run reads the file again (another segment or pass): no second warning.
    testing::internal::CaptureStderr();
    rgUnit = ReadContent(sUtf8 + sUtf8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FtagSgmlUnitsDeathTest, NulAndStray1AByteStopTheReader) {
    int iOpen = -1;
    // The length of 11 is given because a plain C string would end at the NUL and lose the c
    // behind it.
    auto pOwner = OpenContent(std::string("<f>a\n<f>b\0c", 11), &iOpen);
    // An exit status keeps only the low 8 bits of the code: 18032 % 256 is 112. The message
    // carries the full number.
    EXPECT_EXIT(ReadUnits(pOwner->pdf.get()), testing::ExitedWithCode(18032 % 256),
                "App: Fatal\\(18032\\): tag: \\[ln 2\\] GetPDFChar: NUL byte in data file .*data\n");
    // Here a newline and another tag follow the 0x1A, so it cannot be the end of the data and the
    // reader stops with an error.
    auto pOwner2 = OpenContent("<f>a\x1a\n<f>b", &iOpen);
    EXPECT_EXIT(
        ReadUnits(pOwner2->pdf.get()), testing::ExitedWithCode(18032 % 256),
        "App: Fatal\\(18032\\): tag: \\[ln 1\\] GetSGMLChar: byte 0x1A before the end of data file ");
}

TEST(FtagSgmlTags, TagNames) {
    struct Case {
        // The name runs to the first blank, tab, carriage return or '>'. A leading '<' is skipped
        // if there is one, and the slash of an end tag stays part of the name.
        const char *pszTag, *pszName;
    } rgCase[] = {
        {"<f>", "f"},
        {"<MDt src=\"x\">", "MDt"},
        {"</comment>", "/comment"},
        {"<MDt\tsrc=x>", "MDt"},
        {"<MDt\r src=x>", "MDt"},
        {"w>", "w"},
        {"<>", ""},
    };
    char szName[250];
    for (const Case& c : rgCase) {
        EXPECT_EQ(GetSGMLTagName(szName, sizeof szName, c.pszTag), 0) << c.pszTag;
        EXPECT_STREQ(szName, c.pszName) << c.pszTag;
    }
    // Unlike AddCharToString these calls use the whole buffer: 4 bytes hold three characters and
    // the terminator. A longer name is cut to fit and reported with 1.
    char szShort[4];
    EXPECT_EQ(GetSGMLTagName(szShort, sizeof szShort, "<abc>"), 0);
    EXPECT_STREQ(szShort, "abc");
    EXPECT_EQ(GetSGMLTagName(szShort, sizeof szShort, "<abcd>"), 1);
    EXPECT_STREQ(szShort, "abc");
}

TEST(FtagSgmlTags, SrcValuesInAllWrittenForms) {
    struct Case {
        // The attribute name must match as a whole, so source and xsrc do not count. Quotes let a
        // value contain blanks; without them it ends at white space or '>'. A missing src and an
        // empty one look the same to the caller: result 0 and an empty string.
        const char *pszTag, *pszSrc;
    } rgCase[] = {
        {"<MDt src=\"v1\">", "v1"},
        {"<MDt x=1 src=v1>", "v1"},
        {"<MDt x=\"1\"  src=\"v1\" y=2>", "v1"},
        {"<MDt\r\nsrc=\"v1\">", "v1"},
        {"<MDt\tsrc=v1\t>", "v1"},
        {"<MDt src=\"my tagger\">", "my tagger"},
        {"<MDt>", ""},
        {"<MDt src=>", ""},
        {"<MDt src=\"\">", ""},
        {"<MDt source=\"v1\">", ""},
        {"<MDt x=1>", ""},
        {"<MDt xsrc=v1>", ""},
        {"<MDt x src>", ""},
    };
    char szSrc[250];
    for (const Case& c : rgCase) {
        // Old content in the buffer shows whether the call clears it for tags without a src value.
        strcpy(szSrc, "junk");
        EXPECT_EQ(GetSGMLTagSrcAttr(szSrc, sizeof szSrc, c.pszTag), 0) << c.pszTag;
        EXPECT_STREQ(szSrc, c.pszSrc) << c.pszTag;
    }
    char szShort[4];
    EXPECT_EQ(GetSGMLTagSrcAttr(szShort, sizeof szShort, "<MDt src=\"abc\">"), 0);
    EXPECT_STREQ(szShort, "abc");
    EXPECT_EQ(GetSGMLTagSrcAttr(szShort, sizeof szShort, "<MDt src=\"abcd\">"), 1);
    EXPECT_STREQ(szShort, "abc");
}

TEST(FtagSgmlNumbers, CheckNumber) {
    struct Case {
        // Result 1 is a number with something else behind it, as in "1 2"; 2 is nothing but white
        // space; 3 is a text that does not begin as a number. A sign needs its digit directly
        // after it, so "- 1" gives 3. White space around the number is allowed.
        const char* psz;
        int iResult;
    } rgCase[] = {
        {" -12 ", 0}, {"\t+7\n", 0}, {"0", 0}, {"12\r\n", 0}, {"12a", 1}, {"1 2", 1}, {"1.5", 1},
        {"", 2},      {" \t\n", 2},  {"+", 3}, {"-", 3},      {"- 1", 3}, {"x1", 3},  {"+-1", 3},
    };
    for (const Case& c : rgCase) EXPECT_EQ(CheckNumber(c.psz), c.iResult) << "\"" << c.psz << "\"";
}

}  // namespace
