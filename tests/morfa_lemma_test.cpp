// Tests of the token analysis pieces: annotation parsing, result-string parsing, sorting, deletion
// levels, merging, matching the input annotation, the writers and the tag conversion.
#include "morfa_lemma.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zb_hash.h"
#include "zz_cp.h"

namespace {

// Fixture holding a run with its settings and a pool of analysis records. A test usually fills
// records with Add, then either calls Output for the whole chain of marking, choosing levels,
// merging and writing, or passes rgplex and clex to one function directly.
struct LemmaTest : ::testing::Test {
    parMainRecType par;
    morfaRunRecType run{};  // the run: program name, log and the settings par
    std::vector<lexRecType> rglex;
    std::vector<lexRecType*> rgplex;
    int clex = 0;

    void SetUp() override {
        // Settings not filled in below stay zero or empty, so no deletion set is active and no
        // root, ending or pattern is written unless a test asks for it.
        memset(&par, 0, sizeof par);
        // Each Out setting lists flags, each led by an underscore: "_a_b" means the flags _a and
        // _b. A flag that is in none of the three lists is dropped when a result is parsed.
        strcpy(par.szSyntOut, "_a_b");
        strcpy(par.szSyntSep, ":");
        strcpy(par.szSemOut, "_s");
        strcpy(par.szSemSep, ";");
        strcpy(par.szStyleOut, "_c");
        strcpy(par.szStyleSep, ",");
        strcpy(par.szDescSep, "=");
        zzSetTabFillInv("iso-8859-2");
        // The run only points to par, so a test can change par at any time and the next call
        // through &run sees the new value.
        run.pparMain = &par;
        run.fLog = stderr;
        strcpy(run.szPN, "morfa");
        // The pool must have its full size before the pointers are taken; a later resize could
        // move the records and leave rgplex dangling.
        rglex.resize(MORFA_MAXNO_LEMMAS);
        for (auto& lex : rglex) rgplex.push_back(&lex);
    }

    // Parses a result string into the next record and sorts it in; the parse result.
    int Add(const char* pszResult, const char* pszForm = "form") {
        // The record is parsed into the first free slot. On failure clex is not raised, so the
        // next Add reuses that slot.
        int iRet = AddToIntStruct(&run, pszResult, pszForm, rgplex[clex]);
        if (iRet == 0) InsertSortLastLex(rgplex.data(), ++clex);
        return iRet;
    }

    // Analysis form of all records with the levels chosen after the deletion marks.
    std::string Output(int fMerge = 1) {
        // The two levels are chosen by SetOutFlags from the marks, and the same pair must then go
        // to both MergeLex and PrintLex. A non-zero result means that no analysis is left to
        // write.
        int e = -1, t = -1;
        MarkForDeletion(&run, rgplex.data(), clex);
        if (SetOutFlags(rgplex.data(), clex, &e, &t) != 0) return "(none)";
        if (fMerge) {
            // EXPECT is needed here because a gtest ASSERT returns void and cannot be used in a
            // function that returns a string.
            EXPECT_EQ(MergeLex(&run, rgplex.data(), clex, e, t), 0);
        }
        std::string s;
        // The argument 1 selects the form with <MMl> and <MMt> and a source; MatchInputAnnotation
        // passes 0 and gets plain <l> and <t>.
        if (PrintLex(&run, rgplex.data(), clex, 1, e, t, &s) != 0) return "(nothing written)";
        return s;
    }
};

TEST_F(LemmaTest, ResultStringIsParsedIntoItems) {
    ASSERT_EQ(Add("hrad-2|03fa:zena+NNFS1/NNFP1+NNFS1_a_(chess piece)_x_s|00fa:abc+B_c"), 0);
    const lexRecType& lex = *rgplex[0];
    EXPECT_STREQ(lex.pszLemma, "hrad-2");
    ASSERT_EQ(lex.cItem, 2);
    const lexItemRecType& it = lex.rgItem[0];
    // The two digits after '|' are the length of the ending, here 03; the pattern follows them up
    // to the first '+'.
    EXPECT_EQ(it.cEnding, 3);
    EXPECT_STREQ(it.pszPattern, "fa:zena");
    ASSERT_EQ(it.cTag, 2);  // sorted, duplicate dropped
    EXPECT_STREQ(it.rgpszTag[0], "NNFP1");
    EXPECT_STREQ(it.rgpszTag[1], "NNFS1");
    EXPECT_STREQ(it.rgpszTagPattern[1], "fa:zena");
    // The text in parentheses keeps its leading underscore, while _a and _s move to their own
    // fields and the unlisted _x disappears.
    EXPECT_STREQ(it.pszExpl, "_(chess piece)");
    EXPECT_STREQ(it.pszSynt, "_a");
    EXPECT_STREQ(it.pszSem, "_s");
    EXPECT_STREQ(it.pszStyle, "");
    EXPECT_STREQ(lex.rgItem[1].pszStyle, "_c");
}

TEST_F(LemmaTest, ExplanationFlagsAndComments) {
    struct {
        const char* pszExpl;
        const char* pszSynt;
        const char* pszExplOut;
    } rgCase[] = {
        {"_a_b", "_a_b", ""},
        {"_ab_a", "_a", ""},               // _ab is no flag
        {"_(x_a)_b", "_b", "_(x_a)"},      // flags inside parentheses do not count
        {"_a(y)(z(w))", "", "(y)(z(w))"},  // _a followed by '(' is no flag
        {"_", "", ""},
    };
    for (const auto& c : rgCase) {
        std::string s = std::string("l|00p:q+T") + c.pszExpl;
        lexRecType lex;
        ASSERT_EQ(AddToIntStruct(&run, s.c_str(), "f", &lex), 0) << s;
        EXPECT_STREQ(lex.rgItem[0].pszSynt, c.pszSynt) << s;
        EXPECT_STREQ(lex.rgItem[0].pszExpl, c.pszExplOut) << s;
    }
}

TEST_F(LemmaTest, MalformedResultStrings) {
    std::string sManyTags = "l|00p:q";
    // The numbers make all tags different, so dropping duplicates cannot bring the 90 tags back
    // under the limit.
    for (int i = 0; i < 90; i++) sManyTags += "+T" + std::to_string(100 + i);
    sManyTags += "_";
    std::string sManyItems = "l";
    for (int i = 0; i < 28; i++) sManyItems += "|00p:q+T_";
    std::string sLongLemma(1300, 'a');
    std::string sLongTag = "l|00p:q+" + std::string(1250, 'T') + "_";
    // The tag list must open with '+' (else 202) and each item must close it with '_' (else 203),
    // even when another item follows. In the last two rows only one part is too long, the lemma or
    // the tag, and each has its own status.
    struct {
        std::string sResult;
        int iRet;
    } rgCase[] = {
        {"", 289},
        {"lemma", 201},
        {"lemma|", 201},
        {"lemma|00p:q_T", 202},
        {"lemma|00p:q+T", 203},
        {"lemma|00p:q+T|00p:q+U_", 203},
        {sManyTags, 292},
        {sManyItems, 291},
        {sLongLemma + "|00p:q+T_", 19031},
        {sLongTag, 19231},
    };
    for (const auto& c : rgCase) {
        lexRecType lex;
        EXPECT_EQ(AddToIntStruct(&run, c.sResult.c_str(), "f", &lex), c.iRet) << c.sResult.substr(0, 40);
    }
    // 89 tags and 27 items are still accepted.
    std::string s89 = "l|00p:q";
    for (int i = 0; i < 89; i++) s89 += "+T" + std::to_string(100 + i);
    lexRecType lex;
    EXPECT_EQ(AddToIntStruct(&run, (s89 + "_").c_str(), "f", &lex), 0);
    std::string s27 = "l";
    for (int i = 0; i < 27; i++) s27 += "|00p:q+T_";
    EXPECT_EQ(AddToIntStruct(&run, s27.c_str(), "f", &lex), 0);
    // A lemma holding '|' is given apart.
    EXPECT_EQ(AddToIntStructLemma(&run, "|", "|00punct000:punct000+ZIP_", "|", &lex), 0);
    EXPECT_STREQ(lex.pszLemma, "|");
}

TEST_F(LemmaTest, RecordsSortByCollationKeepingArrivalOrder) {
    // In the collation code 'Z' sorts right after 'A', so "Zeta" comes before "b".
    for (const char* psz : {"b|00p:q+T1_", "Zeta|00p:q+T2_", "a|00p:q+T3_", "b|00p:q+T4_"})
        ASSERT_EQ(Add(psz), 0);
    // Joining lemma and tag tells the two records of "b" apart: T1 arrived before T4 and has to
    // stay before it.
    std::vector<std::string> rgs;
    for (int i = 0; i < clex; i++)
        rgs.push_back(std::string(rgplex[i]->pszLemma) + rgplex[i]->rgItem[0].rgpszTag[0]);
    EXPECT_EQ(rgs, (std::vector<std::string>{"aT3", "ZetaT2", "bT1", "bT4"}));
}

TEST_F(LemmaTest, DeletionSetsChooseTheOutputLevels) {
    // The digits match the end of a tag such as N-1, and the letter a matches the flag _a of lemma
    // b. An "if extra" mark removes an analysis only while a better one remains: with "12" always
    // deleting both tags of a, b survives although it is marked itself. When everything is always
    // deleted, nothing is left.
    struct {
        const char* pszVarIfExtra;
        const char* pszVarAlways;
        const char* pszLexIfExtra;
        const char* pszLexAlways;
        const char* pszWant;
    } rgCase[] = {
        {"", "", "", "",
         "<MMl src=\"ad\">a<MMt src=\"ad\">N-1<MMt src=\"ad\">N-2"
         "<MMl src=\"ad\">b_:a<MMt src=\"ad\">V"},
        {"1", "", "", "", "<MMl src=\"ad\">a<MMt src=\"ad\">N-2<MMl src=\"ad\">b_:a<MMt src=\"ad\">V"},
        {"12", "", "a", "", "<MMl src=\"ad\">a<MMt src=\"ad\">N-1<MMt src=\"ad\">N-2"},
        {"12", "", "", "a", "<MMl src=\"ad\">a<MMt src=\"ad\">N-1<MMt src=\"ad\">N-2"},
        {"", "12", "a", "", "<MMl src=\"ad\">b_:a<MMt src=\"ad\">V"},
        {"1", "12", "", "a", "(none)"},
    };
    for (const auto& c : rgCase) {
        // Both records are parsed again for each case, because marking and merging change them.
        clex = 0;
        strcpy(par.szVarDelIfExtra, c.pszVarIfExtra);
        strcpy(par.szVarDelAlways, c.pszVarAlways);
        strcpy(par.szLexDelIfExtra, c.pszLexIfExtra);
        strcpy(par.szLexDelAlways, c.pszLexAlways);
        ASSERT_EQ(Add("a|00p:q+N-1/N-2_"), 0);
        ASSERT_EQ(Add("b|00p:q+V_a"), 0);
        EXPECT_EQ(Output(), c.pszWant)
            << c.pszVarIfExtra << "/" << c.pszVarAlways << "/" << c.pszLexIfExtra << "/" << c.pszLexAlways;
    }
}

TEST_F(LemmaTest, MergeJoinsItemsOfOneLemma) {
    // Ending in -1, T9-1 falls to the deletion set below. The other two items join: T1 appears
    // once, the flags a and b come out sorted, s is added, and of the two explanations the longer
    // one is kept.
    ASSERT_EQ(Add("a|00p:q+T2/T1_b_(x)|01p:r+T3/T1_a_s_(longer)|02p:s+T9-1_a"), 0);
    strcpy(par.szVarDelIfExtra, "1");
    EXPECT_EQ(Output(),
              "<MMl src=\"ad\">a_:a_:b_;s_=(longer)<MMt src=\"ad\">T1<MMt src=\"ad\">T2"
              "<MMt src=\"ad\">T3");
    std::string s;
    // The result is a sorted union: _a occurs in both texts but is written once, and the empty
    // flags from a doubled or final underscore are skipped.
    MergeFlags("_b_a_", "_c__a", &s);
    EXPECT_EQ(s, "_a_b_c");
}

TEST_F(LemmaTest, MergeStopsAtNinetyTags) {
    std::string s = "a|00p:q";
    for (int i = 0; i < 89; i++) s += "+A" + std::to_string(100 + i);
    s += "_|00p:q+B1+B2_";
    ASSERT_EQ(Add(s.c_str()), 0);
    MergeLex(&run, rgplex.data(), clex, 0, 0);
    // 89 tags and two more would make 91, so only one of B1 and B2 finds room. The second item
    // still gets level 2, above the level 0 passed to the merge.
    EXPECT_EQ(rgplex[0]->rgItem[0].cTag, 90);
    EXPECT_EQ(rgplex[0]->rgItem[1].bLevel, 2);
}

TEST_F(LemmaTest, RootEndingPatternsAndSources) {
    par.fRootOut = par.fEndOut = par.fPatternsOut = 1;
    ASSERT_EQ(Add("zena|01fa:zena+N_", "zena"), 0);
    // An ending of length 0 makes the whole form the root and is written as <E>0. The root is cut
    // from the form, so it is zena although the lemma is zeta. The pattern decides the source:
    // unk000 gives au, unk00x gives ax, others ad.
    ASSERT_EQ(Add("zeta|00unk000:unk000+X_X", "zena"), 0);
    ASSERT_EQ(Add("zeus|00unk00x:unk00x+Y_Y", "zena"), 0);
    EXPECT_EQ(Output(),
              "<MMl src=\"ad\">zena<R>zen<E>a<pn>fa:zena<MMt src=\"ad\">N"
              "<MMl src=\"au\">zeta<R>zena<E>0<pn>unk000:unk000<MMt src=\"au\">X"
              "<MMl src=\"ax\">zeus<R>zena<E>0<pn>unk00x:unk00x<MMt src=\"ax\">Y");
}

TEST_F(LemmaTest, ParseAnnotation) {
    inputLTRecType in;
    EXPECT_EQ(ParseLemmaTag(&run, "x<l>a", &in), MORFA_RC_NOTMARKUP);
    ASSERT_EQ(ParseLemmaTag(&run,
                            "<A>1<l>abc_2<R>ab<E>c<t>T1<t>T2<MMl src=\"ad\">q<R>q<MMt>Z"
                            "<MDl src=\"t\">m_1<R>r<MDt src=\"t\">M<g><Ct>X/Y/<t>T3<E>e",
                            &in),
              0);
    // The <MMl> group is skipped with its <R> and <MMt>, so q is not counted as a lemma; the <MDl>
    // group has a list of its own.
    ASSERT_EQ(in.cLemma, 1);
    EXPECT_STREQ(in.rgLemma[0].pszLemma, "abc");
    EXPECT_STREQ(in.rgLemma[0].pszSuffix, "_2");
    EXPECT_STREQ(in.rgLemma[0].pszRoot, "ab");
    EXPECT_STREQ(in.rgLemma[0].pszEnding, "e");  // set again after the groups
    ASSERT_EQ(in.cMDLemma, 1);
    EXPECT_STREQ(in.rgMDLemma[0].pszAttr, "src=\"t\">");
    EXPECT_STREQ(in.rgMDLemma[0].pszLemma, "m");
    EXPECT_STREQ(in.rgMDLemma[0].pszRoot, "r");
    EXPECT_STREQ(in.szExtra, "<A>1<g>");
    // The place of <Ct> is remembered as an index, and its text is left out of szExtra.
    EXPECT_GE(in.ichCt, 0);
    std::string s;
    // The third argument is written right after the lemma and its suffix, before <R>.
    EXPECT_EQ(PrintInputLT(&run, &in, "_(?)", &s), 0);
    EXPECT_EQ(s, "<l>abc_2_(?)<R>ab<E>e<t>T1<t>T2<t>T3");
    s.clear();
    EXPECT_EQ(PrintInputMDLT(&run, &in, &s), 0);
    EXPECT_EQ(s, "<MDl src=\"t\">m_1<R>r<MDt src=\"t\">M");

    // A tag before any lemma gets the lemma "?"; <R> without a lemma is kept as it is.
    ASSERT_EQ(ParseLemmaTag(&run, "<R>r<t>T<MDt>x", &in), 0);
    ASSERT_EQ(in.cLemma, 1);
    EXPECT_STREQ(in.rgLemma[0].pszLemma, "?");
    // An <MDt> with no <MDl> before it also stays in the extra text.
    EXPECT_STREQ(in.szExtra, "<R>r<MDt>x");
}

TEST_F(LemmaTest, AnnotationBeyondCapacity) {
    inputLTRecType in;
    std::string sLemmas, sTags, sMD;
    for (int i = 0; i < 28; i++) sLemmas += "<l>x";
    for (int i = 0; i < 121; i++) sTags += "<t>x";
    for (int i = 0; i < 28; i++) sMD += "<MDl>x";
    // Cutting four characters removes exactly one "<l>x", leaving 27 lemmas, the most that fit.
    // The same cut below leaves 120 tags, which all hang on the one lemma "?".
    EXPECT_EQ(ParseLemmaTag(&run, sLemmas.substr(4).c_str(), &in), 0);
    EXPECT_EQ(ParseLemmaTag(&run, sLemmas.c_str(), &in), MORFA_RC_ANNOTFULL);
    EXPECT_EQ(ParseLemmaTag(&run, sTags.substr(4).c_str(), &in), 0);
    EXPECT_EQ(ParseLemmaTag(&run, sTags.c_str(), &in), MORFA_RC_ANNOTFULL);
    EXPECT_EQ(ParseLemmaTag(&run, sMD.c_str(), &in), MORFA_RC_ANNOTFULL);
}

TEST_F(LemmaTest, MatchInputAnnotation) {
    // 0 means that the single lemma and tag were found, the lemma suffix being ignored; -2 that
    // they were not; -1 that the annotation is not one lemma with one tag. In the -1 rows the
    // selection is every analysis with the first tag: T2 picks a and b, T1 only a.
    struct {
        const char* pszAnnot;
        int iRet;
        const char* pszWant;  // lemma/tag form of the selection
    } rgCase[] = {
        {"<l>b<t>T2", 0, "<l>b<t>T2"},
        {"<l>b_1<t>T2", 0, "<l>b<t>T2"},
        {"<l>c<t>T2", -2, "<l>a<t>T2<l>b<t>T2"},       // by tag alone
        {"<l>b<t>T9", -2, "<l>a<t>T1"},                // nothing: the first analysis
        {"<l>b<t>T2<t>T3", -1, "<l>a<t>T2<l>b<t>T2"},  // not one lemma with one tag
        {"<l>a<t>T1<l>b<t>T2", -1, "<l>a<t>T1"},
    };
    ASSERT_EQ(Add("a|00p:q+T1/T2_"), 0);
    ASSERT_EQ(Add("b|00p:q+T2/T3_"), 0);
    for (const auto& c : rgCase) {
        inputLTRecType in;
        ASSERT_EQ(ParseLemmaTag(&run, c.pszAnnot, &in), 0);
        // The records are shared by all cases, so each call has to replace the selection of the
        // call before it.
        EXPECT_EQ(MarkDisambiguated(&run, rgplex.data(), clex, &in, 0, 0), c.iRet) << c.pszAnnot;
        std::string s;
        EXPECT_EQ(PrintLex(&run, rgplex.data(), clex, 0, 0, 0, &s), 0);
        EXPECT_EQ(s, c.pszWant) << c.pszAnnot;
    }
}

TEST_F(LemmaTest, TagSetAndItsLimit) {
    ASSERT_EQ(Add("b|00p:q+T3/T1_"), 0);
    ASSERT_EQ(Add("a|00p:q+T2/T1_"), 0);
    ambRecType amb;
    ASSERT_EQ(MakeAmbRec(&run, rgplex.data(), clex, 1, 0, 0, &amb), 0);
    // T1 occurs in both records but is counted once, and the tags come out sorted across the
    // records.
    ASSERT_EQ(amb.cTag, 3);
    EXPECT_STREQ(amb.rgpszTag[0], "T1");
    EXPECT_STREQ(amb.rgpszTag[2], "T3");
    clex = 0;
    for (int r = 0; r < 2; r++) {
        std::string s = "l" + std::to_string(r) + "|00p:q";
        // The records hold T0 to T59 and T100 to T159. Each is within the limit for one item, but
        // together the 120 different tags overflow the set.
        for (int i = 0; i < 60; i++) s += "+T" + std::to_string(r * 100 + i);
        ASSERT_EQ(Add((s + "_").c_str()), 0);
    }
    EXPECT_EQ(MakeAmbRec(&run, rgplex.data(), clex, 1, 0, 0, &amb), 1);
}

TEST_F(LemmaTest, ConvertTagThroughTheTable) {
    std::string s;
    // Without a table the result is -1, which callers can tell from 1, a tag that neither table
    // knows.
    EXPECT_EQ(ConvertTag(&run, "NN", &s), -1);
    par.phTag = zb_HashNew(2, 4096, 100);
    par.phTagInv = zb_HashNew(2, 4096, 100);
    // phTag leads from the dictionary form to the output form and phTagInv back, so both need the
    // pair.
    zb_HashAdd(par.phTag, "NN", 0, "N1");
    zb_HashAdd(par.phTagInv, "N1", 0, "NN");
    s.clear();
    EXPECT_EQ(ConvertTag(&run, "NN", &s), 0);
    EXPECT_EQ(ConvertTag(&run, "N1", &s), -2);
    // ConvertTag appends to the string. The second N1 comes from a tag already in output form,
    // which is copied unchanged and reported as -2.
    EXPECT_EQ(s, "N1N1");
    EXPECT_EQ(ConvertTag(&run, "QQ", &s), 1);
    // The input tag is compared in its dictionary form.
    ASSERT_EQ(Add("a|00p:q+NN_"), 0);
    inputLTRecType in;
    ASSERT_EQ(ParseLemmaTag(&run, "<l>a<t>N1", &in), 0);
    EXPECT_EQ(MarkDisambiguated(&run, rgplex.data(), clex, &in, 0, 0), 0);
    // An unknown tag fails the writers.
    ASSERT_EQ(ParseLemmaTag(&run, "<l>a<t>QQ<MDl>m<MDt>QQ", &in), 0);
    s.clear();
    EXPECT_EQ(PrintInputLT(&run, &in, "", &s), 1);
    s.clear();
    // Unlike PrintInputLT, this writer copies the unknown tag as it stands and reports success.
    EXPECT_EQ(PrintInputMDLT(&run, &in, &s), 0);
    EXPECT_EQ(s, "<MDl>m<MDt>QQ");
    // par is a plain record that frees nothing itself, so the test releases the tables it made.
    zb_HashFree(&par.phTag);
    zb_HashFree(&par.phTagInv);
}

}  // namespace
