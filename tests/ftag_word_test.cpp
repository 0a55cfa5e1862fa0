// Word items of forms: shapes by kinds of characters (UTF-8 letters by case), suffixes by UTF-8
// characters, and the WordItems setting that turns them on.
#include "ftag_word.h"

#include <gtest/gtest.h>

#include "ftag_model.h"
#include "ftag_options.h"

namespace {

TEST(WordItems, ShapesAndSuffixes) {
    struct {
        const char* pszForm;
        const char* pszShape;
        const char* pszSuffix;
    } rg[] = {
        {"Paris", "Aa", "ris"},
        {"dogs", "a", "ogs"},
        {"NATO", "A", "ato"},
        {"U.S.", "A.A.", ".s."},    // four runs at most
        {"U.S.A.", "A.A.", ".a."},  // the runs after the fourth are dropped
        {"1960s", "9a", "60s"},
        {"anti-war", "a-a", "war"},
        {"McDonald", "AaAa", "ald"},
        {",", ".", ","},
        {"to", "a", "to"},  // shorter than a suffix: the whole form
        {"", "", ""},
        {"české", "a", "ské"},  // lower-case UTF-8 letters
        {"Čech", "Aa", "ech"},
        {"Москва", "Aa", "ква"},
        // A byte that begins no UTF-8 sequence is taken as the Latin-1 character of its code.
        {"a\377b", "a", "a\377b"},
        {"\xC3", "A", "\xC3"},
    };
    for (const auto& c : rg) {
        SCOPED_TRACE(c.pszForm);
        EXPECT_EQ(c.pszShape, WordShape(c.pszForm));
        EXPECT_EQ(c.pszSuffix, WordSuffix(c.pszForm));
    }
}

TEST(WordItems, EndingKeys) {
    struct {
        const char* pszForm;
        int cChars;
        const char* pszKey;
    } rg[] = {
        {"darkness", 4, "aness"}, {"darkness", 0, "a"},
        {"Darkness", 4, "Aness"},                  // case as written
        {"dog", 3, "adog"},       {"dog", 4, ""},  // shorter than the ending: no key
        {"1960s", 2, "90s"},      {"-ish", 3, "-ish"},
        {"české", 2, "aké"},  // UTF-8 characters count as one
        {"Čech", 1, "Ah"},        {"", 0, ""},
    };
    for (const auto& c : rg) {
        SCOPED_TRACE(std::string(c.pszForm) + " " + std::to_string(c.cChars));
        EXPECT_EQ(c.pszKey, WordEndingKey(c.pszForm, c.cChars));
    }
}

TEST(WordItems, SettingWords) {
    struct {
        const char* psz;
        int f;
    } rg[] = {
        {"", 0},
        {"none", 0},
        {"Shape", FT_WORD_SHAPE},
        {"Suffix", FT_WORD_SUFFIX},
        {"Shape+Suffix", FT_WORD_SHAPE | FT_WORD_SUFFIX},
        {"Suffix,Shape", FT_WORD_SHAPE | FT_WORD_SUFFIX},
        {"Shape.Shape", FT_WORD_SHAPE},
        {"Shape+", FT_WORD_SHAPE},  // a separator may end the text
        {"shape", -1},
        {"Shape++Suffix", -1},
        {"+Shape", -1},
        {"Forms", -1},
        {"none+Shape", -1},
        {"Guess+LexTag", FT_WORD_GUESS | FT_WORD_LEXTAG},
        {"guess", -1},
    };
    for (const auto& c : rg) EXPECT_EQ(c.f, ParseWordItems(c.psz)) << c.psz;
}

}  // namespace
