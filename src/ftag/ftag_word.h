// Word items computed from a word form: its shape (the kinds of its characters) and its suffix (its
// last characters), which features may test besides the items of the data line.
#ifndef FTAG_WORD_H
#define FTAG_WORD_H

#include <string>

enum {
    FT_SHAPE_KINDS = 4,   // a shape keeps the first four runs of character kinds
    FT_SUFFIX_CHARS = 3,  // a suffix is the last three characters
    FT_GUESS_CHARS = 4,   // a guess reads at most the last four characters ...
    FT_GUESS_FORMS = 10,  // ... of as many as it takes for this many lexicon forms to share them,
    FT_GUESS_SEEN = 3,    // ... of the forms seen at most this many times in training
};

// The shape of a form: one letter per run of characters of one kind, for the first FT_SHAPE_KINDS
// runs: "A" upper-case letter, "a" other letter, "9" digit, "-" hyphen, "." anything else. So
// "Paris" is "Aa", "U.S." is "A.A.", "1960s" is "9a", "anti-war" is "a-a". UTF-8 letters of the Latin,
// Greek and Cyrillic blocks are told upper- from lower-case (a byte of no UTF-8 sequence as its
// Latin-1 character); other non-ASCII characters count as letters without case.
std::string WordShape(const char* pszForm);
// The last FT_SUFFIX_CHARS characters of a form (UTF-8 sequences count as one), ASCII letters in lower
// case; a shorter form whole.
std::string WordSuffix(const char* pszForm);
// The ending key of a form for the guessed tag: the kind of its first character (as in WordShape)
// followed by its last cChars characters as written (UTF-8 sequences count as one); empty when the
// form is empty or shorter than cChars characters.
std::string WordEndingKey(const char* pszForm, int cChars);

#endif
