// The front end's library: tag sets to engine tags and back, engine forms, raw text tokens with their
// original characters, and the unknown-word rules learned from rare forms.
#include "fe_front.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Runs the front end's library on small literal inputs and compares results that can be worked out
// by hand. Tag sets are built, saved, loaded and used in both directions; forms are turned into
// engine bytes; sentences are read from raw text, CoNLL-U and markup; rules and lexicon text are
// made from tagged forms. Latin2 and Tok prepare inputs for several tests, and each test builds
// its own records, so the tests need no order among themselves.
feCharsRecType Latin2() {
    feCharsRecType ch;
    std::string strErr;
    // The function returns a value, so the ASSERT form, which needs a void function, cannot be
    // used; a failure is recorded and the test goes on.
    EXPECT_EQ(fe_CharsOpen(&ch, "iso-8859-2", &strErr), 0) << strErr;
    fe_CharsPickStandIns(&ch, "plain text");
    return ch;
}

feTokRecType Tok(const std::string& strXpos, const std::string& strUpos, const std::string& strFeats) {
    feTokRecType t;
    t.strXpos = strXpos;
    t.strUpos = strUpos;
    t.strFeats = strFeats;
    return t;
}

TEST(FeTagset, EveryKindComesBackAsItWas) {
    // cCat is the expected number of tag categories. The positional tags give 4, their length in
    // characters, with ž counted once; whole tags give 1; the last case gives 5, for UPOS plus
    // Case, Number, PronType and Tense.
    struct {
        const char* pszName;
        std::vector<feTokRecType> rgtok;
        int iKind;
        size_t cCat;
    } rgcase[] = {
        {"positional, with characters the engine's tags cannot hold",
         {Tok("NNS1", "", ""), Tok("V#Pž", "", ""), Tok("A^-1", "", "")},
         FE_TS_POSITIONS,
         4},
        {"whole tags of different lengths",
         {Tok("NN", "", ""), Tok("VBZ", "", ""), Tok("NNS", "", "")},
         FE_TS_WHOLE,
         1},
        {"UPOS and FEATS",
         {Tok("", "NOUN", "Case=Nom|Number=Sing"), Tok("", "VERB", "Tense=Past"), Tok("", "PUNCT", "_"),
          Tok("", "NOUN", "Number=Plur|PronType=Int,Rel")},
         FE_TS_UPOS_FEATS,
         5},
    };
    for (auto& c : rgcase) {
        std::vector<const feTokRecType*> rgptok;
        // The loop variable must be a reference: the stored pointers have to lead into c.rgtok and
        // not to a copy that dies with each round.
        for (auto& t : c.rgtok) rgptok.push_back(&t);
        feTagsetRecType ts;
        std::string strErr;
        ASSERT_EQ(fe_TagsetBuild(&ts, rgptok, &strErr), 0) << c.pszName << ": " << strErr;
        EXPECT_EQ(ts.iKind, c.iKind) << c.pszName;
        EXPECT_EQ(ts.rgstrCat.size(), c.cCat) << c.pszName;
        // Saved and loaded, the tag set converts every tag to one safe character per category and back.
        feTagsetRecType ts2;
        // Conversion goes through the loaded copy ts2, so anything the saved text fails to carry
        // shows up as a wrong tag.
        ASSERT_EQ(fe_TagsetLoad(&ts2, fe_TagsetSave(ts), &strErr), 0) << strErr;
        for (auto& t : c.rgtok) {
            std::string strEng;
            EXPECT_EQ(fe_TagToEngine(ts2, t, &strEng), 0) << c.pszName;
            EXPECT_EQ(strEng.size(), c.cCat) << c.pszName;
            EXPECT_EQ(strEng.find_first_of("#^@/+<> \t"), std::string::npos) << c.pszName << ": " << strEng;
            feTokRecType back;
            fe_TagFromEngine(ts2, strEng, &back);
            if (c.iKind == FE_TS_UPOS_FEATS) {
                EXPECT_EQ(back.strUpos, t.strUpos) << c.pszName;
                EXPECT_EQ(back.strFeats, t.strFeats) << c.pszName;
            } else {
                EXPECT_EQ(back.strXpos, t.strXpos) << c.pszName;
            }
        }
    }
}

TEST(FeTagset, SafeValuesStayAndUnseenValuesMatchNothing) {
    std::vector<feTokRecType> rgtok = {Tok("NNS1", "", ""), Tok("VB-2", "", "")};
    std::vector<const feTokRecType*> rgptok = {&rgtok[0], &rgtok[1]};
    feTagsetRecType ts;
    std::string strErr, strEng;
    ASSERT_EQ(fe_TagsetBuild(&ts, rgptok, &strErr), 0);
    EXPECT_EQ(fe_TagToEngine(ts, rgtok[1], &strEng), 0);
    EXPECT_EQ(strEng, "VB-2");  // a positional tag of safe characters is its own engine tag
    // The fourth position has seen 1 and 2 but not 3, so the call returns 1 and puts "?" there.
    // The tag after it has three characters where the set has four positions.
    EXPECT_EQ(fe_TagToEngine(ts, Tok("NNS3", "", ""), &strEng), 1);
    EXPECT_EQ(strEng, "NNS?");
    EXPECT_EQ(fe_TagToEngine(ts, Tok("NNS", "", ""), &strEng), 1);

    std::vector<feTokRecType> rgu = {Tok("", "NOUN", "Number=Sing")};
    ASSERT_EQ(fe_TagsetBuild(&ts, {&rgu[0]}, &strErr), 0);
    EXPECT_EQ(fe_TagToEngine(ts, Tok("", "NOUN", "Number=Sing|Case=Nom"), &strEng), 1);
    EXPECT_NE(strEng.size(), ts.rgstrCat.size());  // a feature never seen: no model tag equals it
}

TEST(FeChars, EngineForms) {
    feCharsRecType ch = Latin2();
    // A null pszOut leaves the exact form open; the loss count and the absence of '<' are still
    // checked. The bytes for "žena" are split into two literals because the "e" after \xBE is a
    // hex digit and would be read as part of the escape.
    struct {
        const char* pszIn;
        const char* pszOut;
        long lLost;
    } rgcase[] = {
        {"žena",
         "\xBE"
         "ena",
         0},
        {"naïve", nullptr, 1},  // ï is no character of ISO 8859-2: a stand-in letter
        {"U.S.", "U.S.", 0},
        {"...", ".", 0},  // the analyzer reads a final period as an abbreviation's: one is kept
        {"a b", "a_b", 0},
        {"x<y", nullptr, 0},
        {"„quote“", "\"quote\"", 0},
    };
    for (auto& c : rgcase) {
        long lLost = 0;
        std::string str = fe_EngineForm(ch, c.pszIn, &lLost);
        if (c.pszOut) {
            EXPECT_EQ(str, c.pszOut) << c.pszIn;
        }
        EXPECT_EQ(lLost, c.lLost) << c.pszIn;
        EXPECT_EQ(str.find('<'), std::string::npos) << c.pszIn;
    }
    long lLost = 0;
    std::string str = fe_EngineForm(ch, "naïve", &lLost);
    EXPECT_EQ(str[2], static_cast<char>(ch.bLetter));
    EXPECT_TRUE(tx_CharsetIsLetter(&ch.cs, ch.bLetter));
}

TEST(FeRead, RawTextKeepsTheOriginalCharactersAndSpacing) {
    feCharsRecType ch = Latin2();
    std::istringstream is("Ωmega, pán (ï).\n\nDalší věta");
    feReaderRecType rd;
    fe_ReaderInit(&rd, &is, FE_IN_AUTO, &ch, "t");
    feSentRecType s;
    ASSERT_EQ(fe_ReadSentence(&rd, &s), 1) << rd.strErr;
    std::vector<std::string> rgstrExp = {"Ωmega", ",", "pán", "(", "ï", ")", "."};
    // A 1 means that the next token follows without a space: "Ωmega" before the comma, then "(",
    // "ï" and ")". The last token of the sentence has 0.
    std::vector<int> rgfNoSpace = {1, 0, 0, 1, 1, 1, 0};
    ASSERT_EQ(s.rgtok.size(), rgstrExp.size());
    for (size_t i = 0; i < rgstrExp.size(); i++) {
        EXPECT_EQ(s.rgtok[i].strForm, rgstrExp[i]) << i;
        EXPECT_EQ(s.rgtok[i].fNoSpace, rgfNoSpace[i]) << i;
    }
    EXPECT_EQ(s.fNewPar, 1);
    // The second paragraph has neither a final period nor a newline and still comes back as a
    // sentence; the call after it returns 0 for the end of input.
    ASSERT_EQ(fe_ReadSentence(&rd, &s), 1);
    ASSERT_EQ(s.rgtok.size(), 2u);
    EXPECT_EQ(s.rgtok[1].strForm, "věta");
    EXPECT_EQ(fe_ReadSentence(&rd, &s), 0);
}

TEST(FeRead, ConlluLinesAndMarkupTokens) {
    std::istringstream is(
        "# sent_id = a\n1-2\tdu\t_\t_\t_\t_\t_\t_\t_\t_\n1\tde\tde\tADP\t_\t_\t_\t_\t_\t_\n"
        "2\tle\tle\tDET\t_\tDefinite=Def\t_\t_\t_\t_\n\n");
    feReaderRecType rd;
    fe_ReaderInit(&rd, &is, FE_IN_AUTO, nullptr, "c");
    feSentRecType s;
    ASSERT_EQ(fe_ReadSentence(&rd, &s), 1) << rd.strErr;
    EXPECT_EQ(rd.iFormat, FE_IN_CONLLU);
    EXPECT_EQ(s.rgstrLine.size(), 4u);
    // One entry for each kept line: the comment and the 1-2 range hold no token of their own and
    // give -1, the two word lines give their index in rgtok.
    EXPECT_EQ(s.rgiTok, (std::vector<int>{-1, -1, 0, 1}));
    EXPECT_EQ(s.rgtok[1].strFeats, "Definite=Def");
    EXPECT_EQ(s.strId, "a");
    EXPECT_EQ(fe_ReadSentence(&rd, &s), 0);

    std::istringstream is2("<doc id=\"d\">\n<s>\n<f>Mladá<l>mladý<t>AAFS1\n<d>.<l>.<t>Z\n<s>\n<f>x<t>NN\n");
    feReaderRecType rd2;
    fe_ReaderInit(&rd2, &is2, FE_IN_AUTO, nullptr, "m");
    ASSERT_EQ(fe_ReadSentence(&rd2, &s), 1) << rd2.strErr;
    ASSERT_EQ(s.rgtok.size(), 2u);
    EXPECT_EQ(s.fNewDoc, 1);
    EXPECT_EQ(s.rgtok[0].strForm, "Mladá");
    EXPECT_EQ(s.rgtok[0].strLemma, "mladý");
    EXPECT_EQ(s.rgtok[1].strXpos, "Z");
    ASSERT_EQ(fe_ReadSentence(&rd2, &s), 1);
    // s is reused, so fNewDoc going from 1 to 0 also shows that the reader resets it.
    EXPECT_EQ(s.fNewDoc, 0);
    EXPECT_EQ(s.rgtok[0].strXpos, "NN");
    EXPECT_EQ(fe_ReadSentence(&rd2, &s), 0);
}

TEST(FeLexicon, RulesFromRareFormsAreSmoothedWithTheShorterSuffix) {
    feCharsRecType ch = Latin2();
    feLexOptRecType opt;
    opt.iSuffMax = 2;
    // The shorter suffix weighs as much as one extra form. Three rare forms end in "s", so the
    // divisor for "L^s" is 3 + 1 = 4; NNS gets 2/3 and VBZ 1/3, the same as at the root.
    opt.dTheta = 1;
    opt.dShare = 4;
    // "cats" and "dogs" are rare plural nouns, "runs" a rare verb; "the" is frequent and left out.
    std::vector<feLexTokRecType> rg = {{"cats", "", "NNS"}, {"dogs", "", "NNS"}, {"runs", "", "VBZ"},
                                       {"the", "", "DT"},   {"the", "", "DT"},   {"the", "", "DT"}};
    std::string str = fe_Rules(ch, rg, opt);
    // Root "^": NNS 2/3, VBZ 1/3; "L^" the same; "L^s": (2 + 2/3) / 4 and (1 + 1/3) / 4.
    EXPECT_NE(str.find("^^1\t<MMt>NNS<MMt>VBZ\n"), std::string::npos) << str;
    // The root, "c^s" and "ž^s" all refer to tag list 1, as their shares are alike. No form here
    // contains ž, so its line shows that the rules are written out for unseen letters too.
    EXPECT_NE(str.find("\n^\t1\n"), std::string::npos) << str;
    EXPECT_NE(str.find("\nc^s\t1\n"), std::string::npos) << str;
    EXPECT_NE(str.find("\n\xBE^s\t1\n"), std::string::npos) << str;  // every small letter of the set
    EXPECT_EQ(str.find("DT"), std::string::npos) << str;
    // "L^ns" (runs only): VBZ (1 + 1/3) / 2, NNS (0 + 2/3) / 2 from "L^s"; "L^ts": NNS 5/6, VBZ 1/6 < 1/4.
    EXPECT_NE(str.find("\t<MMt>VBZ<MMt>NNS\n"), std::string::npos) << str;
    // For "L^ns" the shares are 2/3 and 1/3, so both tags stay, the larger first. For "L^ts" VBZ
    // falls to 1/6 and drops out, which leaves NNS alone.
    EXPECT_NE(str.find("\t<MMt>NNS\n"), std::string::npos) << str;
    // "the" is the one form ending in "e", and it is too frequent to teach a rule.
    EXPECT_EQ(str.find("^e\t"), std::string::npos) << str;

    std::string strDic = fe_Lexicon(ch, rg, nullptr, opt);
    // With an empty lemma the form itself serves as lemma. "the" is listed here although the rules
    // leave it out.
    EXPECT_NE(strDic.find("\nstem cats std cats+NNS\n"), std::string::npos) << strDic;
    EXPECT_NE(strDic.find("\nstem the std the+DT\n"), std::string::npos) << strDic;
    std::unordered_map<std::string, int> keep = {{"cats", 1}};
    strDic = fe_Lexicon(ch, rg, &keep, opt);
    EXPECT_EQ(strDic.find("stem dogs"), std::string::npos) << strDic;
    // Title words: a capitalised entry with the marked tags.
    opt.iTitlePos = 2;
    opt.chTitle = 't';
    std::vector<feLexTokRecType> rg2 = {{"Dogs", "dog", "NN-"}, {"dogs", "dog", "NNS"}};
    strDic = fe_Lexicon(ch, rg2, nullptr, opt);
    EXPECT_NE(strDic.find("\nstem dogs std dog+NN-/NNS\nstem Dogs std dog+NNt/NNS\n"), std::string::npos)
        << strDic;
}

TEST(FeLexicon, RareFormsGetAPlaceholderEntryForTheGuessedTags) {
    feCharsRecType ch = Latin2();
    // "dogs" twice, "cats" once, "the" three times, "etc." and "a" once each.
    std::vector<feLexTokRecType> rg = {{"dogs", "", "NNS"}, {"Dogs", "", "NNS"}, {"cats", "", "NNS"},
                                       {"the", "", "DT"},   {"the", "", "DT"},   {"The", "", "DT"},
                                       {"etc.", "", "RB"},  {"a", "", "DT"}};
    // iRareGuess is the highest count that still gets the extra "=+X" entry; 0 turns it off.
    // Counts fold case, so "dogs" and "Dogs" make 2: at 1 just "cats" qualifies among these three
    // words, at 2 "dogs" joins it, at 3 "the".
    struct caseRecType {
        int iRareGuess;
        std::vector<std::string> rgstrWith, rgstrWithout;
    } rgcase[] = {
        {0, {}, {"=+X"}},
        {1, {"\nstem cats std =+X\n"}, {"stem dogs std =+X", "stem the std =+X"}},
        {2, {"\nstem cats std =+X\n", "\nstem dogs std =+X\n"}, {"stem the std =+X", "stem Dogs std =+X"}},
        // Never for abbreviations (no guessing there) nor one-letter forms (kept as they are).
        {3, {"\nstem the std =+X\n"}, {"stem etc std =+X", "stem a std =+X"}},
    };
    for (const caseRecType& c : rgcase) {
        feLexOptRecType opt;
        opt.iRareGuess = c.iRareGuess;
        std::string str = fe_Lexicon(ch, rg, nullptr, opt);
        for (const std::string& s : c.rgstrWith)
            EXPECT_NE(str.find(s), std::string::npos) << c.iRareGuess << str;
        for (const std::string& s : c.rgstrWithout)
            EXPECT_EQ(str.find(s), std::string::npos) << c.iRareGuess << s << "\n" << str;
        // The form's own entry stays as it is.
        EXPECT_NE(str.find("\nstem cats std cats+NNS\n"), std::string::npos) << str;
    }
    // A form whose lemma is already "=" keeps its one entry.
    feLexOptRecType opt;
    opt.iRareGuess = 5;
    // The lemma "a b" comes out as "=". One occurrence is within the limit of 5, yet no "=+X"
    // entry is added.
    std::string str = fe_Lexicon(ch, {{"x-y", "a b", "NN"}}, nullptr, opt);
    EXPECT_NE(str.find("\nstem x-y std =+NN\n"), std::string::npos) << str;
    EXPECT_EQ(str.find("=+X"), std::string::npos) << str;
}

TEST(FeLexicon, RareFormsGainTheUsualCompanionsOfTheirTags) {
    feCharsRecType ch = Latin2();
    // Five forms seen three times each have VBD; four of them also VBN (80%), one also NN (20%).
    std::vector<feLexTokRecType> rg;
    for (const char* psz : {"walked", "jumped", "talked", "looked"})
        for (const char* pszTag : {"VBD", "VBN", "VBD"}) rg.push_back({psz, "", pszTag});
    for (const char* pszTag : {"VBD", "NN", "VBD"}) rg.push_back({"played", "", pszTag});
    rg.push_back({"kicked", "", "VBD"});  // rare: seen once, as a past tense
    rg.push_back({"kicked", "kick", "VBD"});
    rg.push_back({"Owed", "", "VBN"});  // VBN is had by four frequent forms only: no companions
    struct caseRecType {
        int iExtend;
        std::vector<std::string> rgstrWith, rgstrWithout;
    } rgcase[] = {
        {0, {"\nstem kicked std kicked+VBD\nstem kicked std kick+VBD\n"}, {"kicked+VBD/VBN"}},
        // The companion goes to the first lemma of the tag only; NN (20%) is no companion; a form
        // seen more often than N times keeps its own tags.
        {2,
         {"\nstem kicked std kicked+VBD/VBN\nstem kicked std kick+VBD\n", "\nstem owed std owed+VBN\n",
          "\nstem played std played+VBD/NN\n"},
         {"NN/", "VBN/VBD"}},
        {3, {"\nstem played std played+VBD/NN/VBN\n"}, {}},
    };
    for (const caseRecType& c : rgcase) {
        feLexOptRecType opt;
        opt.iExtend = c.iExtend;
        std::string str = fe_Lexicon(ch, rg, nullptr, opt);
        for (const std::string& strW : c.rgstrWith)
            EXPECT_NE(str.find(strW), std::string::npos) << c.iExtend << str;
        for (const std::string& strW : c.rgstrWithout)
            EXPECT_EQ(str.find(strW), std::string::npos) << c.iExtend << strW << "\n" << str;
    }
    // Marked tags (a title's here) neither have nor are companions: every frequent form is also
    // seen in a title, yet the rare form gets only the unmarked past participle.
    std::vector<feLexTokRecType> rgM;
    for (const char* psz : {"walked", "jumped", "talked", "looked", "played"})
        for (const char* pszTag : {"VBD-", "VBN-", "VBDt"}) rgM.push_back({psz, "", pszTag});
    rgM.push_back({"kicked", "", "VBD-"});
    rgM.push_back({"owed", "", "VBDt"});
    feLexOptRecType opt;
    opt.iExtend = 1;
    opt.iTitlePos = 3;
    opt.chTitle = 't';
    std::string str = fe_Lexicon(ch, rgM, nullptr, opt);
    EXPECT_NE(str.find("\nstem kicked std kicked+VBD-/VBN-\n"), std::string::npos) << str;
    EXPECT_NE(str.find("\nstem owed std owed+VBDt\n"), std::string::npos) << str;
}

TEST(FeLexicon, FormsSeenInTitlesAlsoGetTheirTagsUnmarked) {
    feCharsRecType ch = Latin2();
    // "Capitol" once and "Senate" twice, only in titles; "Navy" twice in titles and once in running
    // text; "of" in titles and out of them; "Co." an abbreviation seen in a title.
    std::vector<feLexTokRecType> rg = {{"Capitol", "", "NNt"}, {"Senate", "", "NNt"}, {"Senate", "", "NNt"},
                                       {"Navy", "", "NNt"},    {"Navy", "", "NNt"},   {"navy", "", "NN-"},
                                       {"of", "", "INt"},      {"of", "", "IN-"},     {"Co.", "", "NNt"}};
    struct caseRecType {
        int iTitlePlain;
        std::vector<std::string> rgstrWith, rgstrWithout;
    } rgcase[] = {
        {0,
         {"\nstem capitol std capitol+NNt\n", "\nstem navy std navy+NNt/NN-\n"},
         {"NNt/NN-\nstem Capitol"}},
        // The small-letter entry gains the unmarked tag; the capitalised one keeps the title's.
        {1,
         {"\nstem capitol std capitol+NNt/NN-\nstem Capitol std capitol+NNt\n",
          "\nstem of std of+INt/IN-\n", "\nstem co abbr co+NNt\n"},
         {"senate+NNt/NN-", "navy+NNt/NN-/", "co+NNt/"}},
        {3,
         {"\nstem senate std senate+NNt/NN-\n", "\nstem navy std navy+NNt/NN-\nstem Navy std navy+NNt\n"},
         {"NN-/NN-"}},
    };
    for (const caseRecType& c : rgcase) {
        feLexOptRecType opt;
        opt.iTitlePos = 2;
        opt.chTitle = 't';
        opt.iTitlePlain = c.iTitlePlain;
        std::string str = fe_Lexicon(ch, rg, nullptr, opt);
        for (const std::string& strW : c.rgstrWith)
            EXPECT_NE(str.find(strW), std::string::npos) << c.iTitlePlain << strW << "\n" << str;
        for (const std::string& strW : c.rgstrWithout)
            EXPECT_EQ(str.find(strW), std::string::npos) << c.iTitlePlain << strW << "\n" << str;
    }
}

}  // namespace
