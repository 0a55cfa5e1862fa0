// Model record: area allocation, the global-class rule, class and value look-ups, FreeModel, PrintFeature.
#include "ftag_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ftag_run_fixture.h"
#include "zb_base.h"

namespace {

// A model of two categories; category 0 has the classes "==ab" (global) and "ab", category 1 has "ab".
struct ModelFixture : testing::Test {
    modelRecType m = TestModel();
    const char* pszEmpty = "";

    // Order matters here. AllocTagElems takes its size from cTagElem, and AddClass asks
    // IsGlobalACName, which reads szACIgnore, so both are set before they are used.
    void SetUp() override {
        m.cTagElem = 2;
        m.pszEmpty = pszEmpty;
        strcpy(m.szACIgnore, "=");
        ASSERT_EQ(0, AllocTagElems(&m));
        // Four records for the three classes added below, so that index 3 stays unused and
        // AllocatedAreasStartEmpty can check its initial state.
        ASSERT_EQ(0, AllocAmbClassArea(&m, 4));
        ASSERT_EQ(0, AllocFeatureArea(&m, 3));
        AddClass(0, "==ab");
        AddClass(0, "ab");
        AddClass(1, "ab");
    }
    void TearDown() override { FreeModel(&m); }

    // Takes the next free class record. A category owns a run of neighbouring records (first index
    // and count), so the calls for one category must follow each other. Here category 0 gets
    // records 0 and 1, and category 1 gets record 2.
    acRecType* AddClass(int iTe, const char* psz) {
        teRecType* pte = &m.rgteTagElem[iTe];
        acRecType* pac = &m.rgacAmbClassArea[m.cAmbClass];
        if (pte->cAmbClass == 0) pte->iAmbClassFirst = static_cast<int>(m.cAmbClass);
        pte->cAmbClass++;
        m.cAmbClass++;
        pac->pszAmbClass = psz;
        pac->fGlobalAC = IsGlobalACName(&m, psz);
        return pac;
    }
};

TEST_F(ModelFixture, AllocatedAreasStartEmpty) {
    EXPECT_EQ(3, m.clFeatureAreaSize);
    for (long il = 0; il < 3; il++) {
        // -1 marks the end of a feature chain, because 0 is the index of a real feature.
        EXPECT_EQ(-1, m.rgfdFeatureArea[il].ilFeatureNext);
        EXPECT_EQ(nullptr, m.rgfdFeatureArea[il].rgclCntTagElemGivenFeature[1]);
    }
    EXPECT_EQ(-1, m.rgacAmbClassArea[3].ilFeatureFirst);
    EXPECT_EQ(-1, m.rgacAmbClassArea[3].ilFeatureSuggFirst);
    // A second model takes the refused calls, so that the areas of the fixture's model stay as
    // SetUp made them.
    modelRecType mBad = TestModel();
    mBad.cTagElem = 1;
    ASSERT_EQ(0, AllocTagElems(&mBad));
    EXPECT_EQ(-1, mBad.rgteTagElem[0].iAmbClassFirst);
    EXPECT_EQ(0, mBad.rgteTagElem[0].cAmbClass);
    EXPECT_EQ(nullptr, mBad.rgpszTagElemName[0]);
    FreeModel(&mBad);
    mBad.cTagElem = 0;
    EXPECT_EQ(1, AllocTagElems(&mBad));  // no categories
    mBad.cTagElem = FT_TAGELEM_MAX + 1;
    EXPECT_EQ(1, AllocTagElems(&mBad));
    EXPECT_EQ(1, AllocFeatureArea(&mBad, 0));
    EXPECT_EQ(1, AllocAmbClassArea(&mBad, -5));
    // Multiplied by the record size, this count no longer fits in 64 bits. The request has to be
    // refused, not wrapped round to a small area.
    EXPECT_EQ(1, AllocFeatureArea(&mBad, 0x7fffffffffffffffL));
    EXPECT_EQ(nullptr, mBad.rgfdFeatureArea);
}

// A class is global when its name starts with the first character of szACIgnore twice. The last
// case shows that further characters of szACIgnore do not count: "#x" accepts "##a".
TEST_F(ModelFixture, GlobalClassRule) {
    struct {
        const char* pszIgnore;
        const char* psz;
        int fGlobal;
    } rgCase[] = {
        {"=", "==ab", 1}, {"=", "==", 1},  {"=", "=ab", 0}, {"=", "ab==", 0},
        {"=", "", 0},     {"", "==ab", 0}, {"", "", 0},     {"#x", "##a", 1},
    };
    for (const auto& c : rgCase) {
        strcpy(m.szACIgnore, c.pszIgnore);
        EXPECT_EQ(c.fGlobal, IsGlobalACName(&m, c.psz)) << c.pszIgnore << " " << c.psz;
    }
    EXPECT_EQ(0, IsGlobalACName(&m, nullptr));
}

TEST_F(ModelFixture, FindAmbClassRecByCategoryAndText) {
    char szAb[] = "ab";  // another pointer with the same text
    acRecType* pac0 = FindAmbClassRec(szAb, &m.rgteTagElem[0], &m);
    acRecType* pac1 = FindAmbClassRec(szAb, &m.rgteTagElem[1], &m);
    // Index 1, not 0, because "==ab" took the first record of category 0. The same text in
    // category 1 gives record 2, so the category decides which one is found.
    EXPECT_EQ(&m.rgacAmbClassArea[1], pac0);
    EXPECT_EQ(&m.rgacAmbClassArea[2], pac1);
    EXPECT_EQ(&m.rgacAmbClassArea[0], FindAmbClassRec("==ab", &m.rgteTagElem[0], &m));
    EXPECT_EQ(nullptr, FindAmbClassRec("==ab", &m.rgteTagElem[1], &m));
    EXPECT_EQ(nullptr, FindAmbClassRec("abc", &m.rgteTagElem[0], &m));
    teRecType teNone{};
    teNone.iAmbClassFirst = -1;
    EXPECT_EQ(nullptr, FindAmbClassRec("ab", &teNone, &m));
    // A category record claiming more classes than are in use never reads past them.
    teRecType teWide{};
    // Records 2 to 51 are claimed but three are in use, so the search has to end after record 2.
    teWide.iAmbClassFirst = 2;
    teWide.cAmbClass = 50;
    EXPECT_EQ(nullptr, FindAmbClassRec("zz", &teWide, &m));
}

// The index counts from the start of the class text, prefix included: 'a' in "==abc" is at 2. The
// two prefix characters are not values, so '=' is found in "==a=b" at 3, but at 0 in "=a", which
// has no full prefix.
TEST_F(ModelFixture, TagIndexInAmbClass) {
    fdRecType fd{};
    struct {
        const char* pszAC;
        int ch;
        int iExpected;
    } rgCase[] = {
        {"abc", 'a', 0},    {"abc", 'c', 2},   {"abc", 'x', -1}, {"==abc", 'a', 2}, {"==abc", 'c', 4},
        {"==abc", '=', -1}, {"==a=b", '=', 3}, {"abc", 0, -1},   {"==", 'a', -1},   {"=a", '=', 0},
    };
    for (const auto& c : rgCase) {
        fd.pszACFeature = c.pszAC;
        EXPECT_EQ(c.iExpected, GetTagIndexInAmbClass(&m, c.ch, &fd)) << c.pszAC << " " << c.ch;
    }
    fd.pszACFeature = "\xe1\xe9";  // value characters above 127
    EXPECT_EQ(1, GetTagIndexInAmbClass(&m, 0xe9, &fd));
    // Where char is signed this argument is -23, not 233. Both forms must find the same value.
    EXPECT_EQ(1, GetTagIndexInAmbClass(&m, static_cast<char>(0xe9), &fd));
    fd.pszACFeature = nullptr;
    EXPECT_EQ(-1, GetTagIndexInAmbClass(&m, 'a', &fd));
}

std::string Printed(const modelRecType* pm, const fdRecType* pfd) {
    char* pch = nullptr;
    size_t cb = 0;
    FILE* f = open_memstream(&pch, &cb);
    PrintFeature(f, pm, pfd);
    // The stream sets pch and cb when it is flushed or closed, so the text is taken after fclose.
    // The buffer then belongs to the caller, who frees it.
    fclose(f);
    std::string s(pch, cb);
    free(pch);
    return s;
}

TEST_F(ModelFixture, PrintFeatureLines) {
    fdRecType fd;
    InitFeatureRec(&fd);
    acRecType* pac = &m.rgacAmbClassArea[1];
    fd.iTagElem = 0;
    fd.pacOfFeature = pac;
    fd.pszACFeature = pac->pszAmbClass;
    fd.pszY = m.pszEmpty;
    fd.dLambda = 1.0;
    fd.cValue = 2;
    fd.rgclCnt[1] = 7;
    // The class text before the brackets comes from pszACFeature and the one inside from
    // pacOfFeature. The gap after S=7 is the place of the counts per value, which are absent while
    // their pointer is null.
    EXPECT_EQ("@0/ab(ab),#0,y=*,{1.000000},[2],S=7,,^-1", Printed(&m, &fd));

    // An array on the stack will do, because fd is not in the model's feature area and FreeModel
    // does not reach it.
    long rgcl[2] = {3, 4};
    fd.rgclCntTagElemGivenFeature[1] = rgcl;
    fd.pszY = "b";
    fd.cCtxTerm = 2;
    fd.rgctx[0] = {-1, -1, "", 32, "ab"};
    fd.rgctx[1] = {FT_POS_SEARCH_RIGHT, 0, "N", FT_ITEM_FORM, "dogs"};
    fd.ilFeatureNext = 5;
    fd.dLambda = 0.25;
    EXPECT_EQ("@0/ab(ab),#2,y=b,[0]-1,-1,<>,32,<ab>;[1]127,0,<N>,126,<dogs>;{0.250000},[2],S=7,3/4/,^5",
              Printed(&m, &fd));
    // A value that is empty text but not the interned empty string is printed as it is.
    fd.pszY = "\0";
    fd.cCtxTerm = 0;
    fd.rgclCntTagElemGivenFeature[1] = nullptr;
    fd.pacOfFeature = nullptr;
    EXPECT_EQ("@0/ab((null)),#0,y=,{0.250000},[2],S=7,,^5", Printed(&m, &fd));
}

TEST_F(ModelFixture, FreeModelReleasesAreasAndFeatureCounts) {
    for (int i = 0; i < 2; i++) {
        // Raising cFeature makes the record one in use. Its count array is a separate allocation
        // that the model then owns.
        fdRecType* pfd = &m.rgfdFeatureArea[m.cFeature++];
        pfd->rgclCntTagElemGivenFeature[1] = static_cast<long*>(zb_LongAlloc(2 * sizeof(long)));
    }
    m.phStrArea = zb_HashNew(100, 1000, 100);
    ASSERT_NE(nullptr, m.phStrArea);
    // Both strings are new to the store, which gives -1, and the last argument receives the
    // pointer to the interned text. These pointers lead into the store, so FreeModel has to clear
    // them along with it.
    ASSERT_EQ(-1, zb_HashMemberPtr(m.phStrArea, "", &m.pszEmpty));
    ASSERT_EQ(-1, zb_HashMemberPtr(m.phStrArea, "N", &m.rgszUnamb['N']));
    FreeModel(&m);
    EXPECT_EQ(nullptr, m.pszEmpty);
    EXPECT_EQ(nullptr, m.rgszUnamb['N']);
    EXPECT_EQ(nullptr, m.rgfdFeatureArea);
    EXPECT_EQ(nullptr, m.rgacAmbClassArea);
    EXPECT_EQ(nullptr, m.rgteTagElem);
    EXPECT_EQ(nullptr, m.rgpszTagElemName);
    EXPECT_EQ(nullptr, m.phStrArea);
    EXPECT_EQ(0, m.cFeature);
    EXPECT_EQ(0, m.cAmbClass);
    EXPECT_EQ(nullptr, FindAmbClassRec("ab", nullptr, &m));
    FreeModel(&m);  // a second release finds nothing to release
}

}  // namespace
