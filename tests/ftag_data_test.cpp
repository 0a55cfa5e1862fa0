// Data tables: segment set-up, line parsing and its codes, data counts, accessors, unigram statistics
// and the loading of a plain data file into the three segments.
#include "ftag_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftag_event.h"
#include "ftag_model.h"
#include "ftag_run_fixture.h"
#include "ftag_word.h"
#include "zb_arg.h"
#include "zb_hash.h"
#include "zt_tempdir.h"

namespace {

std::string TempDir() {
    return TestTempDir("ftag_data_test");
}

std::string WriteFile(const std::string& sName, const std::string& sText) {
    std::string sPath = TempDir() + "/" + sName;
    FILE* f = fopen(sPath.c_str(), "w");
    fputs(sText.c_str(), f);
    fclose(f);
    return sPath;
}

// Opens a parameter file with the given text under a new name; returns its name.
std::string OpenArgs(const std::string& sText) {
    static int i = 0;
    std::string sPath = WriteFile("args" + std::to_string(i++) + ".par", sText);
    zb_ArgOpen(sPath.c_str());
    return sPath;
}

// A fresh model record in the given mode with its categories, beam and a small string store.
void InitModel(modelRecType* pm, int fMode, int cTagElem, int cBeam) {
    *pm = modelRecType();
    UseTestRun(pm);
    pm->fProgMode = fMode;
    pm->cTagElem = cTagElem;
    pm->cBeam = cBeam;
    pm->phStrArea = zb_HashNew(1000, 10000, 4000);
    zb_HashMemberPtr(pm->phStrArea, "", &pm->pszEmpty);
}

// A model of three categories with its string store, in the given mode.
struct DataFixture : testing::Test {
    modelRecType m = TestModel();
    dataRecType* pdt = new dataRecType();

    void SetUp() override { Init(FTAG_MODE_TRAIN); }
    void Init(int fMode) { InitModel(&m, fMode, 3, 2); }
    void TearDown() override { zb_HashFree(&m.phStrArea); }

    // Sets the segment up from Start and Lines in a fresh parameter file.
    int Segment(const char* pszStart, const char* pszLines, const char* pszSeg = "Train") {
        std::string s;
        if (pszStart) s += std::string(pszSeg) + "Start = " + pszStart + "\n";
        if (pszLines) s += std::string(pszSeg) + "Lines = " + pszLines + "\n";
        std::string sArgs = OpenArgs(s + "Dummy = 1\n");
        strcpy(pdt->szDataPrefix, "");
        strcpy(pdt->szSegName, pszSeg);
        return GetSegment(sArgs.c_str(), &m, pdt);
    }

    // A fresh table of the segment pszSeg with one line per form.
    void FormTable(const std::vector<const char*>& rgpszForm, const char* pszSeg = "Train") {
        long cl = static_cast<long>(rgpszForm.size());
        pdt = new dataRecType();
        ASSERT_EQ(0, Segment("0", std::to_string(cl).c_str(), pszSeg));
        for (long il = 0; il < cl; il++) {
            std::string s = std::string("NNP|NV/BN/PZ/|") + rgpszForm[il] + "|=|>NNP/";
            ASSERT_EQ(0, InsertLine(&m, pdt, s.c_str(), il, "", nullptr, 1)) << s;
        }
    }

    // A fresh table of one line per form ("#" the sentence boundary), given its sentence items.
    void SentenceTable(const std::vector<const char*>& rgpszForm) {
        FormTable(rgpszForm);
        ASSERT_EQ(0, AssignSentItems(&m, pdt, "#"));
    }
};

TEST_F(DataFixture, SegmentParameterErrors) {
    struct {
        const char* pszStart;
        const char* pszLines;
        int iCode;
    } rg[] = {{nullptr, "5", 1}, {"0", nullptr, 2}, {"12a", "5", 3}, {"", "5", 3},
              {"-1", "5", 3},    {"0", "5x", 4},    {"0", "-2", 4},  {"0", "99999999999999999999", 4}};
    for (auto& c : rg)
        EXPECT_EQ(c.iCode, Segment(c.pszStart, c.pszLines)) << c.pszStart << "/" << c.pszLines;
}

TEST_F(DataFixture, SegmentAllocatesAndSkipsTheNoneStart) {
    ASSERT_EQ(0, Segment("10", "4"));
    EXPECT_EQ(10, pdt->ilStart);
    EXPECT_EQ(4, pdt->clLines);
    EXPECT_NE(nullptr, pdt->rgpszDataLine);
    EXPECT_NE(nullptr, pdt->rgrgfErr[2]);
    EXPECT_NE(nullptr, pdt->phDataCounts);  // training mode

    dataRecType* pdtNone = pdt = new dataRecType();
    ASSERT_EQ(0, Segment("2111222111", nullptr, "Test"));
    EXPECT_EQ(nullptr, pdtNone->rgpszDataLine);
    EXPECT_EQ(0, pdtNone->clLines);

    pdt = new dataRecType();
    Init(FTAG_MODE_TEST);
    ASSERT_EQ(0, Segment("0", "4"));
    EXPECT_EQ(nullptr, pdt->phDataCounts);
}

TEST_F(DataFixture, InsertLineParsesAndInterns) {
    ASSERT_EQ(0, Segment("5", "3"));
    const char* pszLine = "NNP|NV/BN/PZ/|dogs|=|>VBZ/NNP/";
    EXPECT_EQ(0, InsertLine(&m, pdt, pszLine, 4, "", nullptr, 1));  // before the segment
    EXPECT_EQ(0, InsertLine(&m, pdt, pszLine, 8, "", nullptr, 1));  // after it
    EXPECT_EQ(0, pdt->clData);
    ASSERT_EQ(0, InsertLine(&m, pdt, pszLine, 5, "<x>y", nullptr, 1));
    ASSERT_EQ(0, InsertLine(&m, pdt, "VBZ|V/B/Z/|runs|run|>VBZ/", 6, "", nullptr, 0));
    ASSERT_EQ(0, InsertLine(&m, pdt, pszLine, 7, "", nullptr, 1));
    EXPECT_EQ(3, pdt->clData);
    EXPECT_EQ(2, pdt->clForms);

    const dlRecType& dl = pdt->rgdl[0];
    EXPECT_STREQ(pszLine, pdt->rgpszDataLine[0]);
    EXPECT_STREQ("NNP", dl.pszTag);
    EXPECT_STREQ("NV", dl.rgpszAC[0]);
    EXPECT_STREQ("PZ", dl.rgpszAC[2]);
    EXPECT_STREQ("dogs", dl.pszForm);
    EXPECT_STREQ("=", dl.pszLemma);
    ASSERT_EQ(2, dl.cTags);
    EXPECT_STREQ("VBZ", dl.rgpszTags[0]);
    EXPECT_STREQ("NNP", dl.rgpszTags[1]);
    EXPECT_STREQ("<x>y", pdt->rgpszRest[0]);
    EXPECT_EQ(nullptr, pdt->rgpszRest[1]);
    // Interned: equal strings are equal pointers, across tokens.
    EXPECT_EQ(dl.pszTag, dl.rgpszTags[1]);
    EXPECT_EQ(pdt->rgdl[1].pszTag, dl.rgpszTags[0]);
    EXPECT_EQ(dl.pszForm, pdt->rgdl[2].pszForm);
    // Every token has an output tag buffer and a beam of cBeam entries with tag buffers.
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(nullptr, pdt->rgpszTagOut[i]);
        ASSERT_NE(nullptr, pdt->rgve[i].rgvei);
        strcpy(pdt->rgve[i].rgvei[1].pszTag, "ABC");
    }
    EXPECT_STREQ("ABC", pdt->rgve[2].rgvei[1].pszTag);  // equal lines do not share beams
}

// Tagging sets the table up again for every window of a file: a table of as many lines keeps its
// arrays and store, and must come out as a fresh one, with nothing of the last window's lines,
// parses, output tags or beams.
TEST_F(DataFixture, TableSetUpAgainStartsEmpty) {
    Init(FTAG_MODE_TAG);
    const char* pszDogs = "NNP|NV/BN/PZ/|dogs|=|>VBZ/NNP/";
    const char* pszRuns = "VBZ|V/B/Z/|runs|run|>VBZ/";
    for (int iWindow = 0; iWindow < 3; iWindow++) {
        SCOPED_TRACE(iWindow);
        ASSERT_EQ(0, Segment("0", "3"));
        EXPECT_EQ(0, pdt->clData);
        for (long il = 0; il < 3; il++) {
            EXPECT_EQ(nullptr, pdt->rgpszDataLine[il]);
            EXPECT_EQ(nullptr, pdt->rgdl[il].pszForm);
            EXPECT_EQ(nullptr, pdt->rgpszRest[il]);
            EXPECT_EQ(nullptr, pdt->rgve[il].rgvei);
        }
        // The windows hold the lines in other orders, so that stale slots or parses would show.
        const char* rgpsz[3] = {iWindow == 1 ? pszRuns : pszDogs, iWindow == 1 ? pszDogs : pszRuns,
                                pszDogs};
        for (long il = 0; il < 3; il++)
            ASSERT_EQ(0, InsertLine(&m, pdt, rgpsz[il], il, il == 2 ? "<x>y" : "", nullptr, 1));
        EXPECT_EQ(3, pdt->clData);
        for (long il = 0; il < 3; il++) {
            EXPECT_STREQ(rgpsz[il], pdt->rgpszDataLine[il]);
            EXPECT_STREQ(rgpsz[il] == pszDogs ? "dogs" : "runs", pdt->rgdl[il].pszForm);
            EXPECT_EQ(rgpsz[il] == pszDogs ? 2 : 1, pdt->rgdl[il].cTags);
            EXPECT_STREQ("", pdt->rgpszTagOut[il]);
            EXPECT_STREQ("", pdt->rgve[il].rgvei[1].pszTag);
            strcpy(pdt->rgpszTagOut[il], "ABC");
            strcpy(pdt->rgve[il].rgvei[1].pszTag, "ABC");
        }
        EXPECT_STREQ("<x>y", pdt->rgpszRest[2]);
        EXPECT_EQ(pdt->rgdl[iWindow == 1 ? 1 : 0].rgpszTags, pdt->rgdl[2].rgpszTags);
    }
}

// A model that uses word items has every data line given the form's shape and suffix, interned;
// other models leave them out.
TEST_F(DataFixture, WordItemsOnlyWhenTheModelUsesThem) {
    ASSERT_EQ(0, Segment("0", "4"));
    ASSERT_EQ(0, InsertLine(&m, pdt, "NNP|NV/BN/PZ/|Dogs-2|=|>NNP/", 0, "", nullptr, 1));
    EXPECT_EQ(nullptr, pdt->rgdl[0].pszShape);
    EXPECT_EQ(nullptr, pdt->rgdl[0].pszSuffix);
    m.fWordItems = FT_WORD_SHAPE | FT_WORD_SUFFIX;
    // (A line equal to an earlier one would take that one's parse.)
    ASSERT_EQ(0, InsertLine(&m, pdt, "NNP|NV/BN/PZ/|Dogs-2|dog|>NNP/", 1, "", nullptr, 1));
    ASSERT_EQ(0, InsertLine(&m, pdt, "NNP|NV/BN/PZ/|Cats-2|=|>NNP/", 2, "", nullptr, 1));
    EXPECT_STREQ("Aa-9", pdt->rgdl[1].pszShape);
    EXPECT_STREQ("s-2", pdt->rgdl[1].pszSuffix);
    EXPECT_EQ(pdt->rgdl[1].pszShape, pdt->rgdl[2].pszShape);
    EXPECT_EQ(pdt->rgdl[1].pszSuffix, pdt->rgdl[2].pszSuffix);
    m.fWordItems = FT_WORD_SUFFIX;
    ASSERT_EQ(0, InsertLine(&m, pdt, "NNP|NV/BN/PZ/|Dogs-2|dogs|>NNP/", 3, "", nullptr, 1));
    EXPECT_EQ(nullptr, pdt->rgdl[3].pszShape);
    EXPECT_EQ(pdt->rgdl[1].pszSuffix, pdt->rgdl[3].pszSuffix);
}

// The lexicon tag of a training word is the most frequent tag of its form's other occurrences (of
// equal counts the one that sorts first; none for a form seen once); the model's lexicon and the
// other tables take all occurrences. A form the model file could not hold stays out of the lexicon.
// Tagging gives each stored line its form's lexicon tag from the model.
TEST_F(DataFixture, LexTagsLeaveTheWordsOwnOccurrenceOut) {
    m.fWordItems = FT_WORD_LEXTAG;
    const char* rgpszTrain[] = {
        "NNP|NV/BN/PZ/|dogs|=|>NNP/", "NNP|NV/BN/PZ/|dogs|=|>NNP/", "VBZ|NV/BN/PZ/|dogs|=|>VBZ/",
        "VBZ|NV/BN/PZ/|runs|=|>VBZ/", "NBP|NV/BN/PZ/|cats|=|>NBP/", "VBZ|NV/BN/PZ/|cats|=|>VBZ/",
        "NNP|NV/BN/PZ/|a<b|=|>NNP/",  "NNP|NV/BN/PZ/|a<b|=|>NNP/",
    };
    ASSERT_EQ(0, Segment("0", "8"));
    for (long il = 0; il < 8; il++)
        ASSERT_EQ(0, InsertLine(&m, pdt, rgpszTrain[il], il, "", nullptr, 1)) << rgpszTrain[il];
    dataRecType* pdtTrain = pdt;
    pdt = new dataRecType();
    ASSERT_EQ(0, Segment("8", "4", "Test"));
    const char* rgpszTest[] = {"VBZ|NV/BN/PZ/|dogs|=|>VBZ/", "NNP|NV/BN/PZ/|runs|=|>NNP/",
                               "NNP|NV/BN/PZ/|birds|=|>NNP/", "NNP|NV/BN/PZ/|a<b|=|>NNP/"};
    for (long il = 0; il < 4; il++)
        ASSERT_EQ(0, InsertLine(&m, pdt, rgpszTest[il], 8 + il, "", nullptr, 1));
    dataRecType* pdtTest = pdt;
    AssignLexTags(&m, pdtTrain, &pdtTest, 1);

    const char* rgpszTrainLex[] = {"NNP", "NNP", "NNP", nullptr, "VBZ", "NBP", nullptr, nullptr};
    for (long il = 0; il < 8; il++) {
        const char* psz = pdtTrain->rgdl[il].pszLexTag;
        EXPECT_STREQ(rgpszTrainLex[il], psz) << il;
    }
    const char* rgpszTestLex[] = {"NNP", "VBZ", nullptr, nullptr};
    for (long il = 0; il < 4; il++) EXPECT_STREQ(rgpszTestLex[il], pdtTest->rgdl[il].pszLexTag) << il;
    ASSERT_NE(nullptr, m.pmapLexTag);
    EXPECT_EQ(3u, m.pmapLexTag->size());
    EXPECT_STREQ("NBP", m.pmapLexTag->at(pdtTrain->rgdl[4].pszForm));

    // A table read after the model has the tags from its lexicon.
    FormTable({"cats", "birds"}, "Test");
    EXPECT_STREQ("NBP", pdt->rgdl[0].pszLexTag);
    EXPECT_EQ(nullptr, pdt->rgdl[1].pszLexTag);
    delete m.pmapLexTag;
    m.pmapLexTag = nullptr;
}

// The guessed tag: the lexicon tag most frequent among the rare lexicon forms (seen at most
// FT_GUESS_SEEN times) that share the word's longest ending key with at least FT_GUESS_FORMS such
// forms; a training word whose form has no other occurrence is guessed without its own form, as
// tagging guesses a form training did not see. A form the lexicon holds gets no guess, and neither
// does one whose keys no rare lexicon form shares.
TEST_F(DataFixture, GuessesComeFromTheLexiconFormsEndingAlike) {
    m.fWordItems = FT_WORD_GUESS;
    // Eleven forms in -ness (NNP) and ten in -ing (VBZ), each seen once, "dogs" twice and "thing"
    // more often than a rare form.
    std::vector<std::string> rgsTrain;
    for (char c = 'b'; c < 'b' + 11; c++)
        rgsTrain.push_back(std::string("NNP|NV/BN/PZ/|") + c + "ness|=|>NNP/");
    for (char c = 'b'; c < 'b' + 10; c++)
        rgsTrain.push_back(std::string("VBZ|NV/BN/PZ/|") + c + "ing|=|>VBZ/");
    rgsTrain.push_back("VBZ|NV/BN/PZ/|dogs|=|>VBZ/");
    rgsTrain.push_back("VBZ|NV/BN/PZ/|dogs|=|>VBZ/");
    for (int i = 0; i <= FT_GUESS_SEEN; i++) rgsTrain.push_back("NNP|NV/BN/PZ/|thing|=|>NNP/");
    long cl = static_cast<long>(rgsTrain.size());
    ASSERT_EQ(0, Segment("0", std::to_string(cl).c_str()));
    for (long il = 0; il < cl; il++)
        ASSERT_EQ(0, InsertLine(&m, pdt, rgsTrain[il].c_str(), il, "", nullptr, 1));
    dataRecType* pdtTrain = pdt;
    pdt = new dataRecType();
    ASSERT_EQ(0, Segment(std::to_string(cl).c_str(), "5", "Test"));
    const char* rgpszTest[] = {"NNP|NV/BN/PZ/|newness|=|>NNP/", "NNP|NV/BN/PZ/|sing|=|>NNP/",
                               "NNP|NV/BN/PZ/|bness|=|>NNP/", "NNP|NV/BN/PZ/|Darkness|=|>NNP/",
                               "NNP|NV/BN/PZ/|cats|=|>NNP/"};
    for (long il = 0; il < 5; il++)
        ASSERT_EQ(0, InsertLine(&m, pdt, rgpszTest[il], cl + il, "", nullptr, 1));
    dataRecType* pdtTest = pdt;
    AssignLexTags(&m, pdtTrain, &pdtTest, 1);

    // -ness keeps ten other forms; -ing falls to nine ("thing" is not rare), and so do "ng" and "g":
    // the class decides.
    EXPECT_STREQ("NNP", pdtTrain->rgdl[0].pszGuess);
    EXPECT_STREQ("NNP", pdtTrain->rgdl[11].pszGuess);
    EXPECT_EQ(nullptr, pdtTrain->rgdl[21].pszGuess);  // "dogs" has its other occurrence
    const char* rgpszTestGuess[] = {"NNP", "VBZ", nullptr, nullptr, "NNP"};
    for (long il = 0; il < 5; il++) EXPECT_STREQ(rgpszTestGuess[il], pdtTest->rgdl[il].pszGuess) << il;
    ASSERT_NE(nullptr, m.pmapGuess);
    EXPECT_STREQ("VBZ", m.pmapGuess->at("aing"));
    EXPECT_STREQ("NNP", m.pmapGuess->at("a"));
    EXPECT_EQ(0u, m.pmapGuess->count("abing"));

    // A table read after the model has the guesses from its table.
    FormTable({"bring", "bing"}, "Test");
    EXPECT_STREQ("VBZ", pdt->rgdl[0].pszGuess);
    EXPECT_EQ(nullptr, pdt->rgdl[1].pszGuess);
    delete m.pmapLexTag;
    m.pmapLexTag = nullptr;
    delete m.pmapGuess;
    m.pmapGuess = nullptr;
}

// The sentence item: every word of a stretch between boundary tokens (or the table's ends) gets the
// stretch's length class and, up to ten words, how its last word ends it; boundaries get none.
TEST_F(DataFixture, SentenceItemsGiveLengthAndEnd) {
    struct {
        std::vector<const char*> rgpszForm;  // "#" is the boundary
        std::vector<const char*> rgpszSent;  // expected, none for a boundary
    } rg[] = {
        {{"#", "Dogs", "run", "#"}, {nullptr, "2a", "2a", nullptr}},
        {{"Dogs", "run", ".", "#", "Why", "?"}, {"3.", "3.", "3.", nullptr, "2.", "2."}},
        {{"#", "AP", ")", "#", "#", "a", "b", "c", "d", ";"},
         {nullptr, "2p", "2p", nullptr, nullptr, "4-6p", "4-6p", "4-6p", "4-6p", "4-6p"}},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "#", "x-1", "#"},
         {"11+", "11+", "11+", "11+", "11+", "11+", "11+", "11+", "11+", "11+", "11+", nullptr, "1a",
          nullptr}},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "!"},
         {"7-10.", "7-10.", "7-10.", "7-10.", "7-10.", "7-10.", "7-10.", "7-10.", "7-10.", "7-10."}},
    };
    for (auto& c : rg) {
        ASSERT_NO_FATAL_FAILURE(SentenceTable(c.rgpszForm));
        for (long il = 0; il < static_cast<long>(c.rgpszForm.size()); il++)
            EXPECT_STREQ(c.rgpszSent[il], pdt->rgdl[il].pszSent) << c.rgpszForm[0] << " at " << il;
    }
}

TEST_F(DataFixture, CapsItemsGiveRunsOfCapitalisedWords) {
    struct {
        std::vector<const char*> rgpszForm;  // "#" is the boundary
        std::vector<const char*> rgpszCaps;  // expected
    } rg[] = {
        // A run that starts the sentence is told apart; "of" stands between two capitals.
        {{"The", "Bank", "of", "New", "York", "#", "Dogs", "run"},
         {"S2b", "S2e", "x", "2b", "2e", nullptr, "S1", nullptr}},
        // Runs of four and more share one length; a small word at an edge is no "x"; UTF-8 capitals.
        {{"a", "A", "B", "C", "D", "E", "of", "#", "of",
          "\xC3\x89"
          "cole",
          "x"},
         {nullptr, "4+b", "4+m", "4+m", "4+m", "4+e", nullptr, nullptr, nullptr, "1", nullptr}},
        {{"I", "saw", "Paris", "and", "Rome", "#", "x", "Y", "z"},
         {"S1", "x", "1", "x", "1", nullptr, nullptr, "1", nullptr}},
    };
    m.fWordItems |= FT_WORD_CAPS;
    for (auto& c : rg) {
        ASSERT_NO_FATAL_FAILURE(SentenceTable(c.rgpszForm));
        for (long il = 0; il < static_cast<long>(c.rgpszForm.size()); il++)
            EXPECT_STREQ(c.rgpszCaps[il], pdt->rgdl[il].pszCaps) << c.rgpszForm[0] << " at " << il;
    }
}

TEST_F(DataFixture, LexTextWritable) {
    EXPECT_TRUE(LexTextWritable("dogs"));
    EXPECT_TRUE(LexTextWritable(std::string(FT_LEX_TEXT_MAX, 'a').c_str()));
    for (const std::string& s :
         {std::string(""), std::string("a b"), std::string("a\tb"), std::string("<s"), std::string("a>"),
          std::string(FT_LEX_TEXT_MAX + 1, 'a')})
        EXPECT_FALSE(LexTextWritable(s.c_str())) << s;
}

TEST_F(DataFixture, InsertLineRejectsMalformedLines) {
    struct {
        const char* pszLine;
        int iCode;
    } rg[] = {
        {"NNPX|NV/BN/PZ/|dogs|=|>VBZ/", 134},  // tag of c + 1 characters
        {"NN|NV/BN/PZ/|dogs|=|>VBZ/", 134},    // too short
        {"NNP", 135},                          // nothing behind the tag
        {"NNP|NV/BN/|dogs|=|>VBZ/", 135},      // two classes
        {"NNP|NV/BN/PZ/Q/|dogs|=|", 135},      // four classes
        {"NNP|NV/BN/PZ|dogs|=|", 135},         // last class not ended by '/'
        {"NNP|NV/BN/PZ/", 137},                // no '|' behind the classes
        {"NNP|NV/BN/PZ/|dogs", 138},           // no '|' behind the form
        {"NNP|NV/BN/PZ/|dogs|=", 139},         // no '|' behind the lemma
        {"NNP|NV/BN/PZ/|dogs|=|>VBZ/NN/", 140},
        {"NNP|NV/BN/PZ/|dogs|=|>VBZ", 140},
    };
    // Each after a good line whose classes and candidates the table has parsed already.
    for (auto& c : rg) {
        ASSERT_EQ(0, Segment("0", "2"));
        ASSERT_EQ(0, InsertLine(&m, pdt, "NNP|NV/BN/PZ/|cats|=|>VBZ/", 0, "", nullptr, 1));
        EXPECT_EQ(c.iCode, InsertLine(&m, pdt, c.pszLine, 1, "", nullptr, 1)) << c.pszLine;
        EXPECT_EQ(1, pdt->clData);
    }
    // No candidates: cTags 0.
    ASSERT_EQ(0, InsertLine(&m, pdt, "NNP|NV/BN/PZ/|dogs|=|", 1, "", nullptr, 1));
    EXPECT_EQ(0, pdt->rgdl[1].cTags);
}

// Distinct lines with the same classes or the same candidates share their parsed arrays; each line
// still gets its own values in the fields that differ.
TEST_F(DataFixture, LinesShareEqualClassesAndCandidates) {
    ASSERT_EQ(0, Segment("0", "5"));
    const char* rgszLine[] = {
        "NNP|NV/BN/PZ/|dogs|=|>VBZ/NNP/",     "VBZ|NV/BN/PZ/|runs|=|>VBZ/",  // the same classes
        "VBZ|NV/BN/P/|runs|=|>VBZ/NNP/",                                     // the first's candidates
        "VBZ|NV/BN/PZQ/|run|=|>VBZ/NNP/QQQ/",                                // longer fields
        "VBZ|NV/BN/PZ/|ran|=|>VBZ/NNP/|x",
    };
    for (long il = 0; il < 5; il++) ASSERT_EQ(0, InsertLine(&m, pdt, rgszLine[il], il, "", nullptr, 1));
    auto fnClasses = [&](long il) {
        return std::string(pdt->rgdl[il].rgpszAC[0]) + "/" + pdt->rgdl[il].rgpszAC[1] + "/" +
               pdt->rgdl[il].rgpszAC[2] + "/";
    };
    auto fnTags = [&](long il) {
        std::string s;
        for (long t = 0; t < pdt->rgdl[il].cTags; t++) s += std::string(pdt->rgdl[il].rgpszTags[t]) + "/";
        return s;
    };
    const char* rgszClasses[] = {"NV/BN/PZ/", "NV/BN/PZ/", "NV/BN/P/", "NV/BN/PZQ/", "NV/BN/PZ/"};
    const char* rgszTags[] = {"VBZ/NNP/", "VBZ/", "VBZ/NNP/", "VBZ/NNP/QQQ/", "VBZ/NNP/"};
    for (long il = 0; il < 5; il++) {
        EXPECT_EQ(rgszClasses[il], fnClasses(il)) << rgszLine[il];
        EXPECT_EQ(rgszTags[il], fnTags(il)) << rgszLine[il];
    }
    EXPECT_EQ(pdt->rgdl[0].rgpszAC, pdt->rgdl[1].rgpszAC);
    EXPECT_EQ(pdt->rgdl[0].rgpszTags, pdt->rgdl[2].rgpszTags);
    EXPECT_EQ(pdt->rgdl[0].rgpszTags, pdt->rgdl[4].rgpszTags);  // the field ends at the '|'
}

TEST_F(DataFixture, DataCountsOfClassesAndForms) {
    ASSERT_EQ(0, Segment("0", "3"));
    ASSERT_EQ(0, InsertLine(&m, pdt, "NNP|NV/BN/PZ/|dogs|=|>VBZ/NNP/", 0, "", nullptr, 1));
    ASSERT_EQ(0, InsertLine(&m, pdt, "VBZ|NV/B/Z/|runs|run|>VBZ/", 1, "", nullptr, 1));
    ASSERT_EQ(0, FlushDataCounts(&m, pdt));
    ASSERT_EQ(0, InsertLine(&m, pdt, "NNP|NV/BN/PZ/|dogs|=|>VBZ/NNP/", 2, "", nullptr, 1));
    ASSERT_EQ(0, FlushDataCounts(&m, pdt));
    ASSERT_EQ(0, FlushDataCounts(&m, pdt));  // nothing left to enter
    struct {
        const char* pszKey;
        long lCount;
    } rg[] = {{"20NV", 3}, {"21BN", 2}, {"21B", 1}, {"22PZ", 2}, {"7edogs", 2}, {"7eruns", 1}};
    for (auto& c : rg) {
        long l = 0;
        int f = 0;
        ASSERT_EQ(0, zb_HashFindFirst(pdt->phDataCounts, c.pszKey, nullptr, 0, &l, &f)) << c.pszKey;
        EXPECT_EQ(c.lCount, l) << c.pszKey;
    }
}

TEST(DataAccessors, FormLemmaAndCandidates) {
    char szLine[] = "NNP|NV/BN/PZ/|dogs|dog|>VBZ/NNP/";
    EXPECT_STREQ("dogs|dog|>VBZ/NNP/", GetFormPtr(szLine));
    EXPECT_STREQ("VBZ/NNP/", GetMMtPtr(szLine));
    char sz[8];
    EXPECT_EQ(0, GetLemmaStr(sz, sizeof(sz), szLine));
    EXPECT_STREQ("dog", sz);
    EXPECT_EQ(5, GetLemmaStr(sz, 3, szLine));  // cut to fit
    EXPECT_STREQ("do", sz);

    struct {
        const char* psz;
        int iLemma;
        bool fForm, fTags;
    } rg[] = {{"NNP", 2, false, false},
              {"NNP|NV/", 3, false, false},
              {"NNP|NV/|dogs", 4, true, false},
              {"NNP|NV/|dogs|dog", 0, true, false},
              {"NNP|NV/|dogs|dog|", 0, true, false},
              {"NNP|NV/|dogs|dog|>", 0, true, false},
              {"NNP|NV/|dogs|dog|x", 0, true, false}};
    for (auto& c : rg) {
        std::string s = c.psz;
        EXPECT_EQ(c.iLemma, GetLemmaStr(sz, sizeof(sz), s.c_str())) << c.psz;
        EXPECT_EQ(c.fForm, GetFormPtr(&s[0]) != nullptr) << c.psz;
        EXPECT_EQ(c.fTags, GetMMtPtr(&s[0]) != nullptr) << c.psz;
    }
}

TEST_F(DataFixture, UnigramCountsAndEntropy) {
    ASSERT_EQ(0, Segment("0", "4"));
    const char* rg[] = {"AXQ|A/X/Q/|a|=|", "AXQ|A/X/Q/|a|=|", "BXQ|B/X/Q/|b|=|", "BXQ|B/X/Q/|b|=|"};
    for (long i = 0; i < 4; i++) ASSERT_EQ(0, InsertLine(&m, pdt, rg[i], i, "", nullptr, 1));
    ASSERT_EQ(0, GetUnigramCounts(&m, pdt));
    ASSERT_EQ(0, GetUnigramEnt(&m, pdt));
    EXPECT_EQ(2, pdt->rgclUnigram[0]['A']);
    EXPECT_EQ(2, pdt->rgclUnigram[0]['B']);
    EXPECT_EQ(4, pdt->rgclUnigram[1]['X']);
    EXPECT_DOUBLE_EQ(1.0, pdt->rgdUnigramEnt[0]);
    EXPECT_DOUBLE_EQ(0.0, pdt->rgdUnigramEnt[1]);
    // The counts add up; setting the segment up again clears them.
    ASSERT_EQ(0, GetUnigramCounts(&m, pdt));
    EXPECT_EQ(4, pdt->rgclUnigram[0]['A']);
    ASSERT_EQ(0, Segment("0", "4"));
    EXPECT_EQ(0, pdt->rgclUnigram[0]['A']);
}

TEST_F(DataFixture, UnigramRoomForEveryCategory) {
    m.cTagElem = 31;
    ASSERT_EQ(0, Segment("0", "1"));
    std::string sTag(31, 'a');
    sTag[30] = '\xe9';  // a byte above 127 is counted under its own code
    std::string sLine = sTag + "|";
    for (int k = 0; k < 31; k++) sLine += "a/";
    sLine += "|x|=|";
    ASSERT_EQ(0, InsertLine(&m, pdt, sLine.c_str(), 0, "", nullptr, 1));
    ASSERT_EQ(0, GetUnigramCounts(&m, pdt));
    EXPECT_EQ(1, pdt->rgclUnigram[30][0xe9]);
    EXPECT_EQ(1, pdt->rgclUnigram[29]['a']);
}

// ---- Loading a file: the plain data-line format, one event per line.

struct ReadFixture : testing::Test {
    void SetUp() override {
        InitModel(&model, FTAG_MODE_TRAIN, 1, 1);
        model.pdtTrain = &zt_run.dtT;
        model.pdtHeld = &zt_run.dtH;
        model.pdtTest = &zt_run.dtS;
        std::string s;
        for (int i = 0; i < 200; i++)
            s += std::string(1, 'A' + i % 3) + "|ABC/|w" + std::to_string(i) + "|=|>A/B/C/\n";
        sData = WriteFile("plain.dat", s);
    }
    void TearDown() override {
        if (zt_run.fInputAC) fclose(zt_run.fInputAC);
        zt_run.fInputAC = nullptr;
        zb_HashFree(&model.phStrArea);
    }
    int Read(long lTrS, long lTrL, long lHeS, long lHeL, long lTeS, const char* pszTeL) {
        char sz[1000];
        snprintf(
            sz, sizeof(sz),
            "InData = %s\nSentTag = S\nSentForm = #\nSentLemma = #\nTrainStart = %ld\nTrainLines = %ld\n"
            "HeldoutStart = %ld\nHeldoutLines = %ld\nTestStart = %ld\n%s%s\n",
            sData.c_str(), lTrS, lTrL, lHeS, lHeL, lTeS, pszTeL ? "TestLines = " : "",
            pszTeL ? pszTeL : "");
        sArgs = OpenArgs(sz);
        return ReadData(sArgs.c_str(), &model, "");
    }
    std::string sData, sArgs;
};

TEST_F(ReadFixture, EveryEventLandsInOneTable) {
    zt_run.fInputAC = fopen((TempDir() + "/inputac.txt").c_str(), "w");
    ASSERT_EQ(0, Read(0, 100, 100, 50, 150, "50"));
    EXPECT_EQ(100, zt_run.dtT.clData);
    EXPECT_EQ(50, zt_run.dtH.clData);
    EXPECT_EQ(50, zt_run.dtS.clData);
    EXPECT_STREQ("B|ABC/|w100|=|>A/B/C/", zt_run.dtH.rgpszDataLine[0]);
    EXPECT_STREQ("B|ABC/|w199|=|>A/B/C/", zt_run.dtS.rgpszDataLine[49]);
    EXPECT_EQ(1, zt_run.dtT.iInputFormat);
    EXPECT_NE(nullptr, zt_run.dtS.rgilNextFiring);
    // In training mode the form counts of a segment sum to its size.
    long clSum = 0, l;
    char szKey[300], szValue[10];
    for (int r = zb_HashFirstData(zt_run.dtT.phDataCounts, szKey, 300, szValue, 10, &l); r >= 0;
         r = zb_HashNextData(zt_run.dtT.phDataCounts, szKey, 300, szValue, 10, &l))
        if (!strncmp(szKey, "7e", 2)) clSum += l;
    EXPECT_EQ(100, clSum);
    fclose(zt_run.fInputAC);
    zt_run.fInputAC = nullptr;
    FILE* f = fopen((TempDir() + "/inputac.txt").c_str(), "r");
    char szLine[100];
    ASSERT_TRUE(fgets(szLine, sizeof(szLine), f));
    EXPECT_STREQ("000000000 A|ABC/|w0|=|>A/B/C/\n", szLine);
    fclose(f);
}

TEST_F(ReadFixture, OverlapsAndShortData) {
    struct {
        long lTrS, lTrL, lHeS, lHeL, lTeS;
        const char* pszTeL;
        int iCode;
    } rg[] = {
        {0, 100, 50, 100, 300, "1", 1},    // held-out start inside training
        {50, 100, 0, 60, 300, "1", 2},     // held-out end inside training
        {0, 100, 100, 10, 99, "5", 3},     // test start inside training
        {10, 100, 0, 5, 5, "10", 4},       // test end inside training
        {0, 10, 20, 30, 40, "1", 5},       // test start inside held-out
        {0, 10, 30, 30, 20, "11", 6},      // test end inside held-out
        {0, 10, 0, 0, 0, "0", 0},          // empty segments overlap nothing
        {0, 201, 300, 1, 400, "1", 57},    // training beyond the data
        {0, 100, 150, 51, 400, "1", 58},   // held-out beyond the data
        {0, 100, 100, 50, 201, "5", 59},   // test segment starts beyond the data
        {0, 100, 100, 50, 0, nullptr, 0},  // TestStart 0 without TestLines is not special here
    };
    for (auto& c : rg) {
        if (!c.pszTeL) continue;
        EXPECT_EQ(c.iCode, Read(c.lTrS, c.lTrL, c.lHeS, c.lHeL, c.lTeS, c.pszTeL))
            << c.lTrS << " " << c.lHeS;
    }
}

TEST_F(ReadFixture, TestSegmentShrinks) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, Read(0, 100, 100, 50, 150, "100"));
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, sErr.find("ReadData: shrinking test/tag data size 100 -> 50")) << sErr;
    EXPECT_EQ(50, zt_run.dtS.clLines);
    EXPECT_EQ(50, zt_run.dtS.clData);
}

TEST_F(ReadFixture, NoneStartGivesNegativeSize) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(59, Read(0, 0, 0, 0, 2111222111, nullptr));
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, sErr.find("shrinking test/tag data size 0 -> -2111221911")) << sErr;
}

TEST_F(ReadFixture, MissingDataParameters) {
    std::string sArgs1 = OpenArgs("TrainStart = 0\n");
    EXPECT_EQ(31, ReadData(sArgs1.c_str(), &model, ""));
    std::string sArgs2 =
        OpenArgs("InData = " + TempDir() + "/none.dat\nSentTag = S\nSentForm = #\nSentLemma = #\n");
    EXPECT_EQ(32, ReadData(sArgs2.c_str(), &model, ""));
    std::string sArgs3 =
        OpenArgs("InData = " + WriteFile("empty.dat", "") + "\nSentTag = S\nSentForm = #\n");
    EXPECT_EXIT(ReadData(sArgs3.c_str(), &model, ""), testing::ExitedWithCode(18032 % 256),
                "GetValue SentLemma");
}

TEST_F(ReadFixture, EmptyFileIsReportedAsEmpty) {
    struct {
        std::string sData;
        std::string sMessage;
    } rg[] = {
        {WriteFile("empty.dat", ""), "Input file " + TempDir() + "/empty.dat is empty\n"},
        {TempDir() + "/none.dat", "Cannot open input file " + TempDir() + "/none.dat\n"},
        {TempDir(), "Cannot open input file " + TempDir() + "\n"},
    };
    for (auto& c : rg) {
        sData = c.sData;
        testing::internal::CaptureStderr();
        EXPECT_EQ(32, Read(0, 1, 1, 0, 1, "0"));
        std::string sErr = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, sErr.find(c.sMessage)) << sErr;
    }
}

// A line that cannot be stored ends the loading; the markup before its token (a gap, kept only in
// the test and tagging modes) is released with it.
TEST_F(ReadFixture, BadLineReleasesItsGap) {
    model.fProgMode = FTAG_MODE_TEST;
    model.cTagElem = 2;
    sData = WriteFile("gap.sgml",
                      "<doc>\n<f>a<MMl src=\"ad\">a<MMt src=\"ad\">AA\n<p>\n"
                      "<d>b<MMl src=\"ad\">b<MMt src=\"ad\">A|\n</doc>\n");
    long clBefore = GapNodeCount();
    testing::internal::CaptureStderr();
    int r = Read(0, 0, 0, 0, 0, "10");
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(13, r) << sErr;
    // Every node still allocated is held by the test table, at the positions stored before.
    long clHeld = 0;
    for (long il = 0; zt_run.dtS.rgpgap && il <= zt_run.dtS.clLines; il++)
        for (const gapRecType* pgap = zt_run.dtS.rgpgap[il]; pgap; pgap = pgap->pNext) clHeld++;
    EXPECT_GT(clHeld, 0);
    EXPECT_EQ(clBefore + clHeld, GapNodeCount());
}

TEST_F(ReadFixture, BadLineGivesTheTableCode) {
    sData = WriteFile("bad.dat", "A|ABC/|a|=|\nA|ABC/|b|=|\nAB|ABC/|c|=|\n");
    EXPECT_EQ(11, Read(0, 3, 3, 0, 3, "0"));
    EXPECT_EQ(12, Read(0, 1, 1, 2, 3, "0"));
    EXPECT_EQ(13, Read(0, 1, 1, 1, 2, "1"));
}

}  // namespace
