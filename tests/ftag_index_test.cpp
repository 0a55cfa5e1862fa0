// The beam's feature index: the features it offers for a chain are exactly those of the chain that
// hold on the beam path, in chain order, for every kind of term and on every path; dropping it sees a
// changed model, keeping it between windows does not rebuild it.
#include "ftag_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "ftag_match.h"
#include "ftag_prob_fixture.h"

namespace {

struct IndexTest : ProbFixture {
    // A beam of three entries per position; entry e at position p goes back to entry (e + p) % 3.
    std::vector<std::vector<char>> vvTag;
    std::vector<std::vector<veItemRecType>> vvvei;
    std::vector<veRecType> vve;
    void SetBeam(long clPos) {
        const char* rgszBeam[] = {"ax", "by", "ay"};
        vvTag.clear();
        vvTag.reserve(static_cast<size_t>(3 * clPos));
        vvvei.assign(static_cast<size_t>(clPos), {});
        vve.assign(static_cast<size_t>(clPos + 1), veRecType{0, 0, nullptr});
        for (long p = 0; p < clPos; p++) {
            for (int e = 0; e < 3; e++) {
                const char* psz = rgszBeam[(e + p) % 3];
                vvTag.emplace_back(psz, psz + 3);
                vvvei[p].push_back({vvTag.back().data(), static_cast<int>((e + p) % 3), 0.3});
            }
            vve[p] = {3, 0, vvvei[p].data()};
        }
        pdt->rgve = vve.data();
    }
    void TearDown() override {
        pdt->rgve = nullptr;
        KeepTagIndexes(false);
        ResetBeamIndex();
        ProbFixture::TearDown();
    }
    // The features of the chain from ilFirst that hold on the current path, by a plain walk.
    std::vector<const fdRecType*> Walk(long ilFirst, long il) {
        std::vector<const fdRecType*> v;
        for (long ilF = ilFirst; ilF >= 0; ilF = m.rgfdFeatureArea[ilF].ilFeatureNext)
            if (Feature(&m, &m.rgfdFeatureArea[ilF], pdt.get(), il)) v.push_back(&m.rgfdFeatureArea[ilF]);
        return v;
    }
    std::vector<const fdRecType*> Held(long ilFirst, long il) {
        std::vector<const fdRecType*> v;
        ChainHeld(&m, ilFirst, pdt.get(), il, &v);
        return v;
    }
};

TEST_F(IndexTest, OffersTheChainsHoldingFeaturesInChainOrderOnEveryPath) {
    Init(2, 16, 64);
    acRecType* pacAB = AddClass(0, "ab", 20, {12, 8});
    AddClass(1, "xy", 20, {10, 10});
    const char* rgszForm[] = {"w0", "w1", "w2", "w1", "w0", "w2", "w1"};
    const char* rgszTag[] = {"ax", "by", "ay", "bx", "ax", "by", "ay"};
    for (int i = 0; i < 7; i++) AddLine(rgszTag[i], {"ab", "xy"}, rgszForm[i], i % 2 ? "l1" : "l0");
    Finish();
    // One feature per row: its terms (position, item, value, search condition item and value).
    struct termCase {
        int iPos, iItem;
        const char* pszValue;
        int iCondItem;
        const char* pszCond;
    };
    const std::vector<std::vector<termCase>> vvCase = {
        {{-1, FT_ITEM_FORM, "w1", -1, ""}},                                  // form left
        {{1, FT_ITEM_FORM, "w2", -1, ""}},                                   // form right
        {{0, FT_ITEM_AC + 1, "xy", -1, ""}},                                 // class at the word
        {{-1, FT_ITEM_VALUE, "a", -1, ""}},                                  // the path's value
        {{-2, FT_ITEM_VALUE + 1, "y", -1, ""}},                              // two words back
        {{-1, FT_ITEM_TAG, "by", -1, ""}},                                   // the path's whole tag
        {{1, FT_ITEM_TAG, "ay", -1, ""}},                                    // the data's whole tag
        {{0, FT_ITEM_LEMMA, "l1", -1, ""}},                                  // not indexed
        {{-1, FT_ITEM_ACMEMBER, "b", -1, ""}},                               // not indexed
        {{FT_POS_SEARCH_LEFT, FT_ITEM_VALUE + 1, "x", FT_ITEM_FORM, "w0"}},  // search by form
        {{FT_POS_SEARCH_LEFT, FT_ITEM_FORM, "w2", FT_ITEM_VALUE, "b"}},      // search by the path
        {{FT_POS_SEARCH_RIGHT, FT_ITEM_VALUE, "a", FT_ITEM_FORM, "w1"}},
        {{1, FT_ITEM_FORM, "w1", -1, ""},
         {-1, FT_ITEM_VALUE + 1, "y", -1, ""},
         {FT_POS_OFF, FT_ITEM_NEVER, "", -1, ""}},
        {{-1, FT_ITEM_FORM, "w9", -1, ""}},  // a value no word shows
        {{0, FT_ITEM_SHAPE, "a9", -1, ""}},  // word items
        {{1, FT_ITEM_SUFFIX, "w2", -1, ""}, {-1, FT_ITEM_SHAPE, "a9", -1, ""}},
        {{-1, FT_ITEM_SUFFIX, "w1", -1, ""}, {0, FT_ITEM_AC + 1, "xy", -1, ""}},
        {{FT_POS_SEARCH_LEFT, FT_ITEM_SUFFIX, "w0", FT_ITEM_VALUE, "b"}},
        {{0, FT_ITEM_SHAPE, "Aa", -1, ""}},
        {},  // no terms: holds everywhere
    };
    for (const auto& vCase : vvCase) {
        fdRecType* pfd = AddFeature(pacAB, 0, 1.0, 6, {4, 2});
        for (const termCase& t : vCase) AddTerm(pfd, t.iPos, t.iItem, t.pszValue, t.iCondItem, t.pszCond);
    }
    // Kinds with more keys than are looked through in a row (hashed).
    for (const char* psz : {"w0", "w1", "w2", "v3", "v4", "v5", "v6", "v7"})
        AddTerm(AddFeature(pacAB, 0, 1.0, 6, {4, 2}), -1, FT_ITEM_FORM, psz);
    for (const char* psz : {"ax", "by", "ay", "bx", "a", "zz", "qq", "rr"})
        AddTerm(AddFeature(pacAB, 0, 1.0, 6, {4, 2}), -1, FT_ITEM_TAG, psz);

    SetBeam(7);
    ResetBeamIndex();
    size_t clHeld = 0;
    for (long il = 0; il < 7; il++)
        for (int b = 0; b < 3; b++) {
            pdt->iBeamPrev = b;
            SCOPED_TRACE("position " + std::to_string(il) + ", predecessor " + std::to_string(b));
            std::vector<const fdRecType*> vWalk = Walk(pacAB->ilFeatureFirst, il);
            EXPECT_EQ(vWalk, Held(pacAB->ilFeatureFirst, il));
            clHeld += vWalk.size();
            for (long ilF = pacAB->ilFeatureFirst; ilF >= 0; ilF = m.rgfdFeatureArea[ilF].ilFeatureNext) {
                const fdRecType* pfd = &m.rgfdFeatureArea[ilF];
                EXPECT_EQ(Feature(&m, pfd, pdt.get(), il), BeamFeatureHolds(&m, pfd, pdt.get(), il));
            }
        }
    EXPECT_GT(clHeld, 21u * 3);  // more than the features without a term that narrows
    // No chain, or a position without a word: nothing.
    EXPECT_TRUE(Held(-1, 0).empty());
    EXPECT_TRUE(Held(pacAB->ilFeatureFirst, 7).empty());
}

// The searches of one direction and condition item are found in one walk over the words: each finds
// the nearest word showing its value (the words that show it farther off have other classes), and a
// search filed by a chain indexed after the walk at a position is found there as well.
TEST_F(IndexTest, SearchesFindTheNearestWordShowingTheirValue) {
    Init(2, 16, 128);
    acRecType* pacAB = AddClass(0, "ab", 20, {12, 8});
    acRecType* pacBA = AddClass(0, "ba", 20, {8, 12});
    AddClass(1, "xy", 20, {10, 10});
    const char* rgszForm[] = {"w0", "w1", "w2", "w1", "w0", "w2", "w1", "w3", "w0", "w1"};
    const char* rgszAC[] = {"xy", "x", "y", "xy", "x", "xy", "y", "x", "xy", "y"};
    const long clPos = 10;
    for (long il = 0; il < clPos; il++) AddLine(il % 2 ? "by" : "ax", {"ab", rgszAC[il]}, rgszForm[il]);
    Finish();
    for (int iPos : {FT_POS_SEARCH_LEFT, FT_POS_SEARCH_RIGHT})
        for (const char* pszCond : {"w0", "w1", "w2", "w9", "xy", "x", "y"})
            for (const char* pszAC : {"x", "xy", "y"}) {
                const int iCondItem = pszCond[0] == 'w' ? FT_ITEM_FORM : FT_ITEM_AC + 1;
                AddTerm(AddFeature(pacAB, 0, 1.0, 6, {4, 2}), iPos, FT_ITEM_AC + 1, pszAC, iCondItem,
                        pszCond);
            }
    // The path's value at the word a search finds.
    AddTerm(AddFeature(pacAB, 0, 1.0, 6, {4, 2}), FT_POS_SEARCH_LEFT, FT_ITEM_VALUE + 1, "y", FT_ITEM_FORM,
            "w1");
    // Searches for a value of their own in the groups walked for the first chain.
    for (int iPos : {FT_POS_SEARCH_LEFT, FT_POS_SEARCH_RIGHT})
        for (const char* pszAC : {"x", "y"})
            AddTerm(AddFeature(pacBA, 0, 1.0, 6, {4, 2}), iPos, FT_ITEM_AC + 1, pszAC, FT_ITEM_FORM, "w3");

    SetBeam(clPos);
    ResetBeamIndex();
    size_t clHeld = 0;
    // Position 8 first: the second chain is indexed there after the first one's searches were walked.
    for (long il : {8L, 0L, 1L, 2L, 3L, 4L, 5L, 6L, 7L, 9L})
        for (int b = 0; b < 3; b++) {
            pdt->iBeamPrev = b;
            SCOPED_TRACE("position " + std::to_string(il) + ", predecessor " + std::to_string(b));
            for (const acRecType* pac : {pacAB, pacBA}) {
                std::vector<const fdRecType*> vWalk = Walk(pac->ilFeatureFirst, il);
                EXPECT_EQ(vWalk, Held(pac->ilFeatureFirst, il));
                clHeld += vWalk.size();
            }
        }
    EXPECT_GT(clHeld, clPos * 3 * 4);  // most positions find several of the searches
}

// Each word item is read from its own field of the data line: the most frequent tag, the sentence
// item, the run of capitals and the guess show values that the other fields of the same word never show, so
// a feature keyed by one item is offered exactly where the plain walk finds it.
TEST_F(IndexTest, WordItemsAreReadFromTheirOwnFields) {
    Init(1, 16, 64);
    acRecType* pacAB = AddClass(0, "ab", 20, {12, 8});
    for (const char* pszForm : {"w0", "w1", "w2", "w3"}) AddLine("a", {"ab"}, pszForm);
    Finish();
    const char* rgszLexTag[] = {"L0", "L1", "S1", "L1"};
    const char* rgszSent[] = {"S0", "S1", "L1", "S0"};
    const char* rgszCaps[] = {"L1", "S0", "S1", "L0"};
    const char* rgszGuess[] = {"S1", "L0", "S0", "L1"};
    for (long il = 0; il < 4; il++) {
        vdl[static_cast<size_t>(il)].pszLexTag = I(rgszLexTag[il]);
        vdl[static_cast<size_t>(il)].pszSent = I(rgszSent[il]);
        vdl[static_cast<size_t>(il)].pszCaps = I(rgszCaps[il]);
        vdl[static_cast<size_t>(il)].pszGuess = I(rgszGuess[il]);
    }
    for (int iItem : {FT_ITEM_LEXTAG, FT_ITEM_SENT, FT_ITEM_CAPS, FT_ITEM_GUESS})
        for (int iPos : {-1, 0, 1})
            for (const char* pszValue : {"L0", "L1", "S0", "S1"})
                AddTerm(AddFeature(pacAB, 0, 1.0, 6, {4, 2}), iPos, iItem, pszValue);
    SetBeam(4);
    ResetBeamIndex();
    size_t clHeld = 0;
    for (long il = 0; il < 4; il++) {
        SCOPED_TRACE("position " + std::to_string(il));
        std::vector<const fdRecType*> vWalk = Walk(pacAB->ilFeatureFirst, il);
        EXPECT_EQ(vWalk, Held(pacAB->ilFeatureFirst, il));
        clHeld += vWalk.size();
    }
    EXPECT_EQ(clHeld, 40u);  // each word's four items at the offsets that find a word
}

// The two readings of a word item's field, the index's (WordItemField) and the item test's
// (WordItemText), agree for every item code, and they read exactly the word items.
TEST(WordItemFields, AgreeForEveryItem) {
    dlRecType dl = {};
    const char* rgpsz[] = {"form", "shape", "suffix", "lextag", "sent", "caps", "guess"};
    dl.pszForm = rgpsz[0];
    dl.pszShape = rgpsz[1];
    dl.pszSuffix = rgpsz[2];
    dl.pszLexTag = rgpsz[3];
    dl.pszSent = rgpsz[4];
    dl.pszCaps = rgpsz[5];
    dl.pszGuess = rgpsz[6];
    std::vector<const char*> vSeen;
    for (int iItem = 0; iItem < 128; iItem++) {
        SCOPED_TRACE(iItem);
        const char* const dlRecType::*pmText = WordItemField(iItem);
        EXPECT_EQ(IsWordItem(iItem), pmText != nullptr);
        EXPECT_EQ(pmText ? dl.*pmText : nullptr, WordItemText(&dl, iItem));
        if (pmText) vSeen.push_back(dl.*pmText);
    }
    std::sort(vSeen.begin(), vSeen.end());
    std::vector<const char*> vAll(std::begin(rgpsz), std::end(rgpsz));
    std::sort(vAll.begin(), vAll.end());
    EXPECT_EQ(vAll, vSeen);  // each field read by one item
}

// A changed term is seen once the index is dropped; while the indexes are kept between the windows
// of one file, the index built first still serves (it files the feature under a form the word left
// of position 1 does not have, so the feature is not offered there).
TEST_F(IndexTest, DroppingRebuildsUnlessKept) {
    Init(1, 16, 16);
    acRecType* pacAB = AddClass(0, "ab", 20, {12, 8});
    AddLine("a", {"ab"}, "w0");
    AddLine("b", {"ab"}, "w1");
    Finish();
    fdRecType* pfd = AddFeature(pacAB, 0, 1.0, 6, {4, 2});
    AddTerm(pfd, -1, FT_ITEM_FORM, "w9");
    SetBeam(2);
    for (bool fKeep : {false, true}) {
        SCOPED_TRACE(fKeep ? "kept" : "dropped");
        pfd->rgctx[0].pszItemValue = I("w9");
        KeepTagIndexes(false);
        ResetBeamIndex();
        ASSERT_EQ(0u, Held(pacAB->ilFeatureFirst, 1).size());
        KeepTagIndexes(fKeep);
        pfd->rgctx[0].pszItemValue = I("w0");
        ResetBeamIndex();
        EXPECT_EQ(fKeep ? 0u : 1u, Held(pacAB->ilFeatureFirst, 1).size());
    }
}

}  // namespace
