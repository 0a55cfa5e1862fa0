// Data events and gaps: markup tokens and plain data lines turned into data lines, gap lists and rest
// strings, sentence boundaries, the virtual end, tag conversion and the fatal messages.
#include "ftag_event.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ftag_run_fixture.h"
#include "ftag_sgml.h"

namespace {

// The fatal messages print 18032, but a process exit status keeps only its low eight bits, so the
// death tests see 18032 - 70 * 256 = 112.
const int iFatalStatus = (10000 + 1000 * 8 + 32) % 256;

// The process id keeps test runs side by side apart, and the forked child of a death test too.
// Within one process the same name gives the same path.
std::string TempPath(const std::string& sName) {
    return std::string(testing::TempDir()) + "ftag_event_" + std::to_string(getpid()) + "_" + sName;
}

// Binary mode leaves newlines and high bytes as given. The stream is closed on return, so the
// content is on disk before a caller opens the path. A file left there under the same name is
// truncated first.
std::string WriteFile(const std::string& sName, const std::string& sContent) {
    std::string sPath = TempPath(sName);
    std::ofstream f(sPath, std::ios::binary);
    f << sContent;
    return sPath;
}

// Copies of what one GetEvent call delivered, so that they outlive the reader's buffers and the
// freed gap list. iResult is 0 for an event and -1 at the end of the data; sLine and sRest are
// filled only for 0. fForm is 1 for a token or a plain line and 0 for a sentence boundary.
struct Event {
    int iResult;
    std::string sLine, sRest;
    std::vector<std::string> rgsGap;
    int fForm;
};

// A reader on a file of the given content, with a model of cTagElem categories in program mode iMode.
struct Reader {
    std::unique_ptr<pdfRecType> pdf{new pdfRecType()};
    modelRecType m = TestModel();
    std::vector<char> rgchLine, rgchRest;

    // The names of the data file and tag table have to be in pdf before OpenData runs. The line
    // buffer starts full of 'q' without a terminator, so a line that reads back correctly was both
    // written and terminated by GetEvent.
    Reader(const std::string& sContent, int cTagElem = 3, int iMode = 2, const std::string& sTagTable = "",
           int cbMax = FT_EVENT_BUF)
        : rgchLine(cbMax + 1, 'q'), rgchRest(cbMax + 1) {
        m.cTagElem = cTagElem;
        m.fProgMode = iMode;
        // Readers of one process share this path, so making a second reader truncates the file of
        // the first. Finish with the first one before that.
        std::string sPath = WriteFile("data", sContent);
        snprintf(pdf->szDataFile, PDF_NAME_SIZE, "%s", sPath.c_str());
        snprintf(pdf->szTagTable, PDF_NAME_SIZE, "%s", sTagTable.c_str());
        // The tag has three characters to match the default cTagElem of 3. These three strings
        // come back in the boundary line Z#x|Z/#/x/|SENT|sent| followed by the candidate Z#x.
        strcpy(pdf->szSentTag, "Z#x");
        strcpy(pdf->szSentForm, "SENT");
        strcpy(pdf->szSentLemma, "sent");
        EXPECT_EQ(0, OpenData(pdf.get()));
    }
    ~Reader() { CloseData(pdf.get()); }

    Event Next() {
        gapRecType* pgap = reinterpret_cast<gapRecType*>(&rgchRest);  // must be overwritten
        Event ev{};
        // The limit passed is cbMax, one less than the allocated size, so the tests of the length
        // limits can give it exactly.
        ev.iResult = GetEvent(rgchLine.data(), rgchRest.data(), static_cast<int>(rgchLine.size() - 1),
                              &pgap, pdf.get(), &m);
        if (ev.iResult == 0) {
            ev.sLine = rgchLine.data();
            ev.sRest = rgchRest.data();
        }
        // This runs for any result, so GetEvent has to set the list pointer at the end of the data
        // as well; otherwise the loop would walk the rest buffer as if it were a node.
        for (gapRecType* p = pgap; p; p = p->pNext) ev.rgsGap.push_back(p->pszText);
        ev.fForm = pdf->fForm;
        FreeGap(&pgap);
        return ev;
    }

    // All events up to the end of the data, with the end checked twice.
    std::vector<Event> All() {
        std::vector<Event> rgev;
        // Any nonzero result stops the loop without being checked; it is the extra call below that
        // must give -1, which also shows that the end is stable.
        for (Event ev = Next(); ev.iResult == 0; ev = Next()) rgev.push_back(ev);
        EXPECT_EQ(-1, Next().iResult);
        return rgev;
    }
};

using Gap = std::vector<std::string>;

TEST(GetEvent, MarkupTokenToDataLine) {
    Reader r("<f>dogs<MMl>dog<MMt>NNP<MMt>VBZ<f>.");
    Event ev = r.Next();
    ASSERT_EQ(0, ev.iResult);
    // Without a t element the first candidate, NNP, fills the first field. NNP and VBZ give one
    // class per position: N and V, N and B, P and Z, each sorted. The candidates are listed last
    // read first, and "=" stands for the missing lemma, since MMl does not supply one.
    EXPECT_EQ("NNP|NV/BN/PZ/|dogs|=|>VBZ/NNP/", ev.sLine);
    EXPECT_EQ(Gap({"<f>dogs", "<MMl>dog", "<MMt>NNP", "<MMt>VBZ"}), ev.rgsGap);
    EXPECT_EQ("", ev.sRest);
    EXPECT_EQ(1, ev.fForm);
    // The second f was left for this call; without candidates it ends the data as a sentence boundary.
    ev = r.Next();
    ASSERT_EQ(0, ev.iResult);
    EXPECT_EQ("Z#x|Z/#/x/|SENT|sent|>Z#x/", ev.sLine);
    EXPECT_EQ(Gap({"<f>.", "<<virtualend>>"}), ev.rgsGap);
    EXPECT_EQ(-1, r.Next().iResult);
    EXPECT_EQ(-1, r.Next().iResult);
}

TEST(GetEvent, TokenCases) {
    struct {
        const char* pszName;
        const char* pszIn;
        const char* pszLine;
        const char* pszRest;
    } rgCase[] = {
        {"true tag from t, first wins", "<f>dogs<t>VBZ<MMt>NNP<MMt>VBZ<t>NNP</f>",
         "VBZ|NV/BN/PZ/|dogs|=|>VBZ/NNP/", ""},
        {"duplicate candidates once", "<d>,<MMt>NNP<MMt>VBZ<MMt>NNP<p>", "NNP|NV/BN/PZ/|,|=|>VBZ/NNP/", ""},
        {"first lemma wins", "<f>a<l>x<l>y<MMt>abc</f>", "abc|a/b/c/|a|x|>abc/", ""},
        {"empty lemma", "<f>a<l><MMt>abc</f>", "abc|a/b/c/|a|=|>abc/", ""},
        {"unknown elements go to the rest", "<f>a<R>ro<MMt>abc<E>0<pn>x</f>", "abc|a/b/c/|a|=|>abc/",
         "<R>ro<E>0<pn>x"},
        {"Ct dropped", "<f>a<Ct>abc/<MMt>abc</f>", "abc|a/b/c/|a|=|>abc/", ""},
        {"classes in byte order",
         "<f>a<MMt>z\xe9"
         "a<MMt>aAb<MMt>zAb</f>",
         "z\xe9"
         "a|az/A\xe9/ab/|a|=|>zAb/aAb/z\xe9"
         "a/",
         ""},
        {"D ends the token", "<f>Dr<MMt>abc<D><d>.<MMt>abc", "abc|a/b/c/|Dr|=|>abc/", ""},
        // A '|' in a form or lemma stands as DEL in the data line, which keeps its five fields.
        {"bar in form and lemma", "<f>a|b<l>|<MMt>abc</f>",
         "abc|a/b/c/|a\x7f"
         "b|\x7f|>abc/",
         ""},
        {"bar as the token", "<d>|<l>||x<MMt>abc<d>.", "abc|a/b/c/|\x7f|\x7f\x7fx|>abc/", ""},
    };
    // Only the first event of each input is looked at; elements after it merely end the token. In
    // the byte order case the second characters are 0xe9, A and A, giving the class "A\xe9": the
    // bytes compare as unsigned, as a signed 0xe9 would sort before A.
    for (const auto& c : rgCase) {
        Reader r(c.pszIn);
        Event ev = r.Next();
        EXPECT_EQ(0, ev.iResult) << c.pszName;
        EXPECT_EQ(c.pszLine, ev.sLine) << c.pszName;
        EXPECT_EQ(c.pszRest, ev.sRest) << c.pszName;
    }
}

TEST(GetEvent, GapsAroundTokens) {
    Reader r("<p>\n<s id=1>\n<f>a<l>x<l>y<MMl src=\"ad\">a<MMt src=\"ad\">abc<R>r\n</s>\n</p>\n");
    std::vector<Event> rgev = r.All();
    ASSERT_EQ(3u, rgev.size());
    EXPECT_EQ("Z#x|Z/#/x/|SENT|sent|>Z#x/", rgev[0].sLine);
    // The p element keeps its newline, but the one after the last element of an event is dropped:
    // neither the s element here nor the R element in the rest below has it.
    EXPECT_EQ(Gap({"<p>\n", "<s id=1>"}), rgev[0].rgsGap);
    EXPECT_EQ(0, rgev[0].fForm);
    EXPECT_EQ("abc|a/b/c/|a|x|>abc/", rgev[1].sLine);
    // The second lemma does not count but stays in the gap for the output.
    EXPECT_EQ(Gap({"<f>a", "<l>x", "<l>y", "<MMl src=\"ad\">a", "<MMt src=\"ad\">abc"}), rgev[1].rgsGap);
    EXPECT_EQ("<R>r", rgev[1].sRest);
    EXPECT_EQ("Z#x|Z/#/x/|SENT|sent|>Z#x/", rgev[2].sLine);
    // Closing elements after the last token have no token to belong to, so they come with a final
    // sentence boundary whose gap ends in the virtual end marker.
    EXPECT_EQ(Gap({"</s>\n", "</p>\n", "<<virtualend>>"}), rgev[2].rgsGap);
}

TEST(GetEvent, TokenWithoutCandidatesKeepsTheClosingTag) {
    Reader r("<f>a</f>\n<f>b<MMt>abc</f>");
    std::vector<Event> rgev = r.All();
    ASSERT_EQ(3u, rgev.size());
    EXPECT_EQ("Z#x|Z/#/x/|SENT|sent|>Z#x/", rgev[0].sLine);
    // A form without candidates cannot become a data line. It turns into a boundary with the form
    // in its gap, and the closing tag opens the gap of the next event.
    EXPECT_EQ(Gap({"<f>a", "<<virtualend>>"}), rgev[0].rgsGap);
    EXPECT_EQ(Gap({"</f>\n", "<f>b", "<MMt>abc"}), rgev[1].rgsGap);
    // The input stops right after the closing tag, yet the entry has a newline.
    EXPECT_EQ(Gap({"</f>\n", "<<virtualend>>"}), rgev[2].rgsGap);
}

TEST(GetEvent, DataEndingInsideAToken) {
    // The token under way is the last event; no sentence boundary follows it.
    Reader r("<f>a<MMt>abc");
    std::vector<Event> rgev = r.All();
    ASSERT_EQ(1u, rgev.size());
    EXPECT_EQ("abc|a/b/c/|a|=|>abc/", rgev[0].sLine);
}

// The gap keeps the markup as read: a '|' of a form or lemma is written back unchanged.
TEST(GetEvent, BarsStayInTheGap) {
    Reader r("<f>a|b<l>x|y<MMt>abc<d>|<MMt>abc");
    Event ev = r.Next();
    EXPECT_EQ(Gap({"<f>a|b", "<l>x|y", "<MMt>abc"}), ev.rgsGap);
    ev = r.Next();
    EXPECT_EQ("abc|a/b/c/|\x7f|=|>abc/", ev.sLine);
    EXPECT_EQ(Gap({"<d>|", "<MMt>abc"}), ev.rgsGap);
}

TEST(GetEvent, OwnDisambiguationDropped) {
    // The identifier is a global, so it is emptied again below, both for later tests and because
    // the second reader here depends on it being empty.
    strcpy(szTaggerID, "me");
    Reader r(
        "<f>a<MDl src=\"me\">a<MDt src=\"me\">abc<MDl src=\"you\">b<MDt x=1 "
        "src=you>abd<MDt>abe<MMt>abc</f>");
    testing::internal::CaptureStderr();
    Event ev = r.Next();
    std::string sErr = testing::internal::GetCapturedStderr();
    szTaggerID[0] = '\0';
    // Elements from another source are no candidates either: abd and abe would have made the third
    // class "cde" instead of "c".
    EXPECT_EQ("abc|a/b/c/|a|=|>abc/", ev.sLine);
    // Own elements vanish from the gap, so they are not written back, while foreign ones stay. The
    // source is recognised with or without quotes and after other attributes.
    EXPECT_EQ(Gap({"<f>a", "<MDl src=\"you\">b", "<MDt x=1 src=you>abd", "<MDt>abe", "<MMt>abc"}),
              ev.rgsGap);
    EXPECT_NE(std::string::npos, sErr.find("DOING MDL/MDt!!! <MDt src=\"me\">, abc\n"));
    // With an empty identifier the elements without a source are the tagger's own.
    Reader r2("<f>a<MDt>abe<MDt src=\"x\">abe<MMt>abc</f>");
    testing::internal::CaptureStderr();
    ev = r2.Next();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Gap({"<f>a", "<MDt src=\"x\">abe", "<MMt>abc"}), ev.rgsGap);
}

TEST(GetEvent, TrainingModeMakesNoGaps) {
    // Mode 0 is training. The boundaries before and after the token are still delivered, only
    // their gap lists are empty.
    Reader r("<p>\n<s>\n<f>a<MMt>abc</p>\n", 3, 0);
    std::vector<Event> rgev = r.All();
    ASSERT_EQ(3u, rgev.size());
    for (const Event& ev : rgev) EXPECT_TRUE(ev.rgsGap.empty()) << ev.sLine;
    EXPECT_EQ("abc|a/b/c/|a|=|>abc/", rgev[1].sLine);
}

TEST(GetEvent, EmptyTagsReplacedByX) {
    // One tag element, so that the replacement X has the required length. The replacement counts
    // as a real tag: it is the true tag, a candidate, a member of the class XY and the text kept
    // in the gap.
    Reader r("<f>a<MMt><MMt>Y<t></f>", 1);
    testing::internal::CaptureStderr();
    Event ev = r.Next();
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ("X|XY/|a|=|>Y/X/", ev.sLine);
    EXPECT_EQ(Gap({"<f>a", "<MMt>X", "<MMt>Y", "<t>X"}), ev.rgsGap);
    EXPECT_NE(std::string::npos, sErr.find("App: Warn(18032): tag: [ln 1] GetEvent: Empty MMt tag (form a) "
                                           "replaced by X\n"));
    EXPECT_NE(std::string::npos, sErr.find("[ln 1] GetEvent: Empty tag (form a) replaced by X\n"));
}

TEST(GetEvent, PlainDataLines) {
    struct {
        const char* pszIn;
        std::vector<std::string> rgsLine;
    } rgCase[] = {
        {"A|a/|x|=|>A/\nB|b/|y|=|>B/", {"A|a/|x|=|>A/", "B|b/|y|=|>B/"}},
        {"A|a/|x|=|>A/\nB|b/|y|=|>B/\n", {"A|a/|x|=|>A/", "B|b/|y|=|>B/"}},
        {"A\n\nB\n", {"A", "", "B"}},
    };
    // Plain lines pass through unchanged and unchecked, even "A" with a single field. An empty
    // line is an event of its own, but the newline at the end of the data does not add one.
    for (const auto& c : rgCase) {
        Reader r(c.pszIn);
        std::vector<Event> rgev = r.All();
        ASSERT_EQ(c.rgsLine.size(), rgev.size()) << c.pszIn;
        for (size_t i = 0; i < rgev.size(); i++) {
            EXPECT_EQ(c.rgsLine[i], rgev[i].sLine);
            EXPECT_TRUE(rgev[i].rgsGap.empty());
            EXPECT_EQ("", rgev[i].sRest);
            EXPECT_EQ(1, rgev[i].fForm);
        }
    }
    // Ten characters and the terminator just fill a limit of 11.
    Reader rFit("0123456789", 3, 2, "", 11);
    EXPECT_EQ("0123456789", rFit.Next().sLine);
}

TEST(GetEvent, FatalMessages) {
    // Both strings are meant to exceed what the reader holds of one tag or one text; the state in
    // the message tells which of them was cut.
    std::string sLong(300, 'x');
    std::string sLongText(4000, 'y');
    struct {
        const char* pszName;
        std::string sIn;
        int cbMax;
        const char* pszMsg;
    } rgCase[] = {
        {"tag length", "<f>a\n<MMt>abc\n<MMt>ab</f>", FT_EVENT_BUF,
         "tag: \\[ln 3\\] GetEvent: Too short/long tag \\(!= 3\\): ab, szForm\n"},
        {"true tag length", "<f>a<t>abcd<MMt>abc</f>", FT_EVENT_BUF,
         "GetEvent: Too short/long tag \\(!= 3\\): abcd, form a\n"},
        {"form too long", "<f>" + std::string(248, 'f') + "<MMt>abc", FT_EVENT_BUF,
         "GetEvent: Form too long \\(>= 248\\): fff"},
        {"sentence text too long", "<s>" + std::string(248, 's'), FT_EVENT_BUF, "GetEvent: Form too long"},
        {"tag cut", "<f>a<MMt" + sLong + ">abc", FT_EVENT_BUF,
         "App: Fatal\\(18032\\): tag: \\[ln 1\\] GetEvent: Tag/Text truncated or reading error, state 4: "
         "Tag \"<MMtxxx"},
        {"text cut", "<f>" + sLongText, FT_EVENT_BUF, "Tag/Text truncated or reading error, state 3: "},
        {"rest too long", "<f>a<R>0123456789012345<MMt>abc", 20,
         "GetEvent: Tag/Text too long \\(>= 19\\): <R>0123456789012345\n"},
        {"data line too long", "<f>abcdef<MMt>abc", 20,
         "GetEvent: Output data line too long \\(>= 20\\): abc\\|a/b/c/\\|abcdef\\|=\n"},
        {"plain line too long", "0123456789012345678901234", 20,
         "GetEvent: Data line too long \\(>= 20\\): 01234567890123456789\\.\\.\\.\n"},
        {"plain line too long, 20 shown", std::string(30, '7'), 30,
         "GetEvent: Data line too long \\(>= 30\\): 77777777777777777777\\.\\.\\.\n"},
    };
    // The expected messages are regular expressions, hence the escapes. With a limit of 20, the R
    // element is 3 + 16 = 19 characters and already refused, and the data line is shown cut to its
    // first 19. A plain line of 30 fails at a limit of 30 because the terminator needs a place.
    for (const auto& c : rgCase) {
        // The reader lives in the child process. A second call gives errors of a later event their
        // chance, and exit(0) makes a case without a fatal error fail on the status.
        EXPECT_EXIT(
            {
                Reader r(c.sIn, 3, 2, "", c.cbMax);
                r.Next();
                r.Next();
                exit(0);
            },
            testing::ExitedWithCode(iFatalStatus), c.pszMsg)
            << c.pszName;
    }
}

TEST(GetEvent, InternalStateIsFatal) {
    // State 9 is set by hand to reach the branch for unknown states. The message quotes the first
    // 20 characters of what the line buffer still holds, so the buffer is filled before the call.
    EXPECT_EXIT(
        {
            Reader r("<f>a<MMt>abc");
            r.pdf->iState = 9;
            strcpy(r.rgchLine.data(), "previous|line|is|long");
            r.Next();
        },
        testing::ExitedWithCode(iFatalStatus),
        "GetEvent: INTERNAL: \\?\\? Parsing state \\(9\\) after: previous\\|line\\|is\\|lon\\.\\.\\.\n");
}

TEST(GetEvent, TagTable) {
    // Each table line holds the tag as found in the data, then the tag it is converted to.
    std::string sTable = WriteFile("tags.tab", "NN abc\nVB abd\n");
    Reader r("<f>a<MMt>NN<MMt>abd<t>VB</f>", 3, 2, sTable);
    Event ev = r.Next();
    // NN becomes abc and VB becomes abd, while abd, already a value of the table, is accepted as
    // it stands. The third class is therefore "cd", and the gap below holds the converted tags.
    EXPECT_EQ("abd|a/b/cd/|a|=|>abd/abc/", ev.sLine);
    EXPECT_EQ(Gap({"<f>a", "<MMt>abc", "<MMt>abd", "<t>abd"}), ev.rgsGap);
    EXPECT_EXIT(
        {
            Reader r2("<f>a<MMt>NN\n<MMt>NNX</f>", 3, 2, sTable);
            r2.Next();
        },
        testing::ExitedWithCode(iFatalStatus),
        "tag: \\[ln 2\\] GetEvent: Tag NNX not found in .*tags.tab\n");
    // A true tag is converted under the same rule: xyz is neither a tag nor a value of the table.
    EXPECT_EXIT(
        {
            Reader r2("<f>a<t>xyz<MMt>NN</f>", 3, 2, sTable);
            r2.Next();
        },
        testing::ExitedWithCode(iFatalStatus), "GetEvent: Tag xyz not found in");
}

// Tags are looked up in the tables once and kept: with more tags than the reader keeps slots for,
// in any order and again, each conversion is the table's (also of a tag too long to be kept); a
// reader opened again with other tables converts by those.
TEST(ConvertTag, KeptConversionsAreTheTables) {
    // The values carry the given prefix, t5 becoming v5 or w5, so a conversion kept from the
    // earlier table shows at once.
    auto fnTable = [](const char* pszValue) {
        std::string s;
        for (int i = 0; i < 3000; i++)
            s += "t" + std::to_string(i) + " " + pszValue + std::to_string(i) + "\n";
        return s + "a-tag-of-twenty-chars " + pszValue + "L\n";
    };
    Reader r("<f>a<MMt>t1</f>", 3, 2, WriteFile("conv1.tab", fnTable("v")));
    for (const char* pszValue : {"v", "w"}) {
        SCOPED_TRACE(pszValue);
        // The second pass reuses the same record: it is closed, given the other table's name and
        // opened again, which must discard the conversions kept so far.
        if (pszValue[0] == 'w') {
            CloseData(r.pdf.get());
            snprintf(r.pdf->szTagTable, PDF_NAME_SIZE, "%s", WriteFile("conv2.tab", fnTable("w")).c_str());
            ASSERT_EQ(0, OpenData(r.pdf.get()));
        }
        char sz[16];
        // The first round goes up from t0 to t2999, the second back down, so tags are asked for
        // again both soon and long after their first lookup.
        for (int iRound = 0; iRound < 2; iRound++)
            for (int i = iRound ? 2999 : 0; iRound ? i >= 0 : i < 3000; i += iRound ? -1 : 1) {
                const std::string sTag = "t" + std::to_string(i);
                ASSERT_EQ(0, ConvertTag(r.pdf.get(), sz, sizeof sz, sTag.c_str())) << sTag;
                ASSERT_EQ(pszValue + std::to_string(i), sz) << sTag;
                // A value of the table given as the tag yields -2, which is distinct from 1 for a
                // tag that is in neither column.
                ASSERT_EQ(-2,
                          ConvertTag(r.pdf.get(), sz, sizeof sz, (pszValue + std::to_string(i)).c_str()));
            }
        for (int iRound = 0; iRound < 2; iRound++) {
            EXPECT_EQ(0, ConvertTag(r.pdf.get(), sz, sizeof sz, "a-tag-of-twenty-chars"));
            EXPECT_EQ(std::string(pszValue) + "L", sz);
            EXPECT_EQ(1, ConvertTag(r.pdf.get(), sz, sizeof sz, "x1"));
            EXPECT_EQ(3, ConvertTag(r.pdf.get(), sz, 3, "t1234"));  // the value does not fit
        }
    }
}

TEST(InsertEvent, JoinsAndLimits) {
    char sz[32];
    EXPECT_EQ(0, InsertEvent(sz, sizeof(sz), "NNP", "NV/BN/PZ/", "dogs", "=", "VBZ/NNP/"));
    EXPECT_STREQ("NNP|NV/BN/PZ/|dogs|=|>VBZ/NNP/", sz);  // 30 characters
    EXPECT_EQ(0, InsertEvent(sz, 31, "NNP", "NV/BN/PZ/", "dogs", "=", "VBZ/NNP/"));
    // The 30 characters need 31 bytes. With 30 the result is 2, and the buffer holds the first 29
    // characters, terminated, so only the last slash is lost.
    EXPECT_EQ(2, InsertEvent(sz, 30, "NNP", "NV/BN/PZ/", "dogs", "=", "VBZ/NNP/"));
    EXPECT_STREQ("NNP|NV/BN/PZ/|dogs|=|>VBZ/NNP", sz);
}

TEST(CreateACs, ClassesPerCategory) {
    modelRecType m = TestModel();
    m.cTagElem = 2;
    zb_listsz* plTags = nullptr;
    // The first characters b, a, b, c, a give the class abc and the second ones a, b, b, a give
    // ab. What follows the second character of cazz is ignored, and the one-character tag adds
    // nothing to the second class.
    for (const char* psz : {"ba", "ab", "bb", "cazz", "a"})
        plTags = zb_listszPush(plTags, zb_listszNewCopy(psz));
    zb_llsz* pllAC = nullptr;
    ASSERT_EQ(0, CreateACs(&pllAC, plTags, &m));
    std::vector<std::string> rgs;
    while (pllAC) {
        std::string s;
        for (zb_listsz* p = pllAC->pHead; p; p = p->pNext) s += p->psz;
        rgs.push_back(s);
        // The strings of a class go first, then its node, whose link must be read before the node
        // is freed.
        zb_listszFreeListCopy(pllAC->pHead);
        zb_llsz* pNext = pllAC->pNext;
        zb_llszFree(pllAC);
        pllAC = pNext;
    }
    EXPECT_EQ(std::vector<std::string>({"abc", "ab"}), rgs);
    zb_listszFreeListCopy(plTags);
}

TEST(Gap, AddPrintFree) {
    pdfRecType* ppdf = new pdfRecType();
    strcpy(ppdf->szTag, "<MMt>");
    strcpy(ppdf->szText, "abc");
    gapRecType* pHead = nullptr;
    gapRecType* pTail = nullptr;
    // A null text means the text in the record; a given one replaces it, even when empty, as the
    // third call shows. The last argument is appended to the entry.
    EXPECT_EQ(0, AddToGap(ppdf, nullptr, &pHead, &pTail, ""));
    EXPECT_EQ(0, AddToGap(ppdf, "xyz", &pHead, &pTail, "\n"));
    EXPECT_EQ(0, AddToGap(ppdf, "", &pHead, nullptr, ""));  // no tail: found by walking
    testing::internal::CaptureStderr();
    PrintGap(pHead);
    EXPECT_EQ("    gap: |<MMt>abc|\n    gap: |<MMt>xyz\n|\n    gap: |<MMt>|\n",
              testing::internal::GetCapturedStderr());
    FreeGap(&pHead);
    EXPECT_EQ(nullptr, pHead);
    // Freeing an already empty list is allowed and succeeds.
    EXPECT_EQ(0, FreeGap(&pHead));
    delete ppdf;
}

// Gap nodes come from blocks that are used again once all their nodes are released. As between two
// windows of file tagging, the lists of one window are released while those of its last words are
// kept for the next, whose lists then take the released memory: the kept lists keep their strings,
// and a string too long for a block gets a node of its own.
TEST(Gap, KeptListsSurviveTheReuseOfReleasedBlocks) {
    std::unique_ptr<pdfRecType> ppdf(new pdfRecType());
    strcpy(ppdf->szTag, "<f>");
    // Nodes may be alive before this test, so counts are compared with this starting value.
    const long clStart = GapNodeCount();
    const int cList = 3000;  // three nodes a list: several blocks a window
    // Window, list and node number make every string unique, so a kept string overwritten by a
    // later window cannot go unnoticed.
    auto fnText = [](int iWindow, int iList, int iNode) {
        return std::to_string(iWindow) + "/" + std::to_string(iList) + "/" + std::to_string(iNode);
    };
    // An ASSERT that fails in here leaves only the lambda, not the test. List heads start as null,
    // and each list has a tail of its own.
    auto fnFill = [&](int iWindow, std::vector<gapRecType*>* pv) {
        pv->assign(cList, nullptr);
        for (int iList = 0; iList < cList; iList++) {
            gapRecType* pTail = nullptr;
            for (int iNode = 0; iNode < 3; iNode++)
                ASSERT_EQ(0, AddToGap(ppdf.get(), fnText(iWindow, iList, iNode).c_str(), &(*pv)[iList],
                                      &pTail, ""));
        }
    };
    auto fnTexts = [](const gapRecType* pgap) {
        std::vector<std::string> v;
        for (; pgap; pgap = pgap->pNext) v.push_back(pgap->pszText);
        return v;
    };
    std::vector<gapRecType*> vKept;
    for (int iWindow = 0; iWindow < 3; iWindow++) {
        SCOPED_TRACE("window " + std::to_string(iWindow));
        std::vector<gapRecType*> v;
        fnFill(iWindow, &v);
        // This check has to come after the fill, which is what takes over the released memory, and
        // before the kept lists are freed. They are lists 2998 and 2999 of the previous window; in
        // window 0 there are none.
        for (int iKept = 0; iKept < static_cast<int>(vKept.size()); iKept++)
            EXPECT_EQ(std::vector<std::string>({"<f>" + fnText(iWindow - 1, cList - 2 + iKept, 0),
                                                "<f>" + fnText(iWindow - 1, cList - 2 + iKept, 1),
                                                "<f>" + fnText(iWindow - 1, cList - 2 + iKept, 2)}),
                      fnTexts(vKept[iKept]));
        for (gapRecType*& pgap : vKept) FreeGap(&pgap);
        // The last two lists are carried on; the others go.
        vKept.assign(v.end() - 2, v.end());
        // The last two lists now belong to vKept and must not be freed here. Two lists of three
        // nodes remain, hence the 6 below.
        for (int iList = 0; iList < cList - 2; iList++) FreeGap(&v[iList]);
        EXPECT_EQ(clStart + 6, GapNodeCount());
    }
    const std::string sLong(70000, 'x');
    // The tail is the third node of the kept list, so the long string becomes its fourth.
    gapRecType* pTail = vKept[1]->pNext->pNext;
    ASSERT_EQ(0, AddToGap(ppdf.get(), sLong.c_str(), &vKept[1], &pTail, "\n"));
    EXPECT_EQ("<f>" + sLong + "\n", fnTexts(vKept[1]).back());
    for (gapRecType*& pgap : vKept) FreeGap(&pgap);
    // Back at the starting count, the node of the long string included.
    EXPECT_EQ(clStart, GapNodeCount());
}

}  // namespace
