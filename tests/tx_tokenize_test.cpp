// Tokenizer and character sets: numbers, abbreviations, sentence ends, hyphens, quotes, UTF-8 input
// and the failures that name their line.
#include "tx_tokenize.h"

#include <gtest/gtest.h>

#include <string>

#include "tx_charset.h"

namespace {

const charsetRecType& Cs(const char* pszName) {
    static charsetRecType rgcs[3];
    static const char* const rgpsz[3] = {"iso-8859-2", "windows-1250", "cp895"};
    int i = 0;
    while (i < 2 && std::string(pszName) != rgpsz[i]) i++;
    if (rgcs[i].pTab == nullptr) {
        std::string strErr;
        EXPECT_EQ(0, tx_CharsetOpen(&rgcs[i], rgpsz[i], &strErr)) << strErr;
    }
    return rgcs[i];
}

std::string ToSet(const std::string& strUtf8, const char* pszSet = "iso-8859-2") {
    std::string strOut, strErr;
    EXPECT_EQ(0, tx_Utf8ToCharset(&Cs(pszSet), strUtf8, &strOut, &strErr)) << strErr;
    return strOut;
}

std::string ToUtf8(const std::string& str) {
    std::string strOut, strErr;
    EXPECT_EQ(0, tx_CharsetToUtf8(&Cs("iso-8859-2"), str, &strOut, &strErr)) << strErr;
    return strOut;
}

// Tokenizes UTF-8 text as one paragraph starting at line 1 and gives the markup in UTF-8 with its
// lines joined by blanks and the paragraph marks left out; failures give "ERR " and the message.
std::string Tok(const std::string& strUtf8) {
    tokRecType tok;
    tx_TokInit(&tok, &Cs("iso-8859-2"));
    std::string strErr, strOut;
    for (const char* psz : {"atd.", "tj.", "t.j.", "s.r.o.", "Dr. pre", "č. pre"})
        EXPECT_EQ(0, tx_TokAddAbbrLine(&tok, ToSet(psz), &strErr)) << strErr;
    if (tx_TokParagraph(&tok, ToSet(strUtf8), 1, &strOut, &strErr)) return "ERR " + ToUtf8(strErr);
    std::string str = ToUtf8(strOut);
    if (str.empty()) return str;
    EXPECT_EQ(0u, str.find("<p>\n"));
    EXPECT_EQ(str.size() - 5, str.rfind("</p>\n"));
    str = str.substr(4, str.size() - 9);
    for (char& c : str)
        if (c == '\n') c = ' ';
    return str.empty() ? str : str.substr(0, str.size() - 1);
}

struct tokCaseRecType {
    const char* pszIn;
    const char* pszOut;
};

TEST(Tokenize, Cases) {
    static const tokCaseRecType rgcase[] = {
        // Words, numbers with inner periods and commas, a number followed by a word.
        {"Pes 12 psů", "<s id=\"s1\"> <f>Pes <f num>12 <f>psů"},
        {"v 10.30 a 3,5 kg", "<s id=\"s1\"> <f>v <f num>10.30 <f>a <f num>3,5 <f>kg"},
        {"5km 3.", "<s id=\"s1\"> <f>5km <f num>3<D> <d>."},
        {"1,2,", "<s id=\"s1\"> <f num>1,2 <d>,"},
        // Sentence ends: a capital after the mark, not a small letter or a digit.
        {"Ano. Ne! Co? Nic",
         "<s id=\"s1\"> <f>Ano<D> <d>. <s id=\"s2\"> <f>Ne <d>! <s id=\"s3\"> <f>Co <d>?"
         " <s id=\"s4\"> <f>Nic"},
        {"je 5. května", "<s id=\"s1\"> <f>je <f num>5<D> <d>. <f>května"},
        {"Hm. 5 lidí", "<s id=\"s1\"> <f>Hm<D> <d>. <f num>5 <f>lidí"},
        {"Co?! Ty", "<s id=\"s1\"> <f>Co <d>? <d>! <s id=\"s2\"> <f>Ty"},
        // Abbreviations: mid-sentence the period stays in the token; at a sentence end it is glued.
        {"psi, kočky atd. a ryby", "<s id=\"s1\"> <f>psi <d>, <f>kočky <f abbr>atd. <f>a <f>ryby"},
        {"psi atd. Ryby", "<s id=\"s1\"> <f>psi <f abbr>atd<D> <d>. <s id=\"s2\"> <f>Ryby"},
        {"a atd.", "<s id=\"s1\"> <f>a <f abbr>atd<D> <d>."},
        {"Atd. ne", "<s id=\"s1\"> <f abbr>Atd. <f>ne"},
        {"firma s.r.o. Nová", "<s id=\"s1\"> <f>firma <f abbr>s.r.o<D> <d>. <s id=\"s2\"> <f>Nová"},
        {"t.j. ne", "<s id=\"s1\"> <f abbr>t.j. <f>ne"},
        // "pre" abbreviations and initials never end a sentence before more text.
        {"Dr. Novák a č. 5", "<s id=\"s1\"> <f abbr>Dr. <f>Novák <f>a <f abbr>č. <f num>5"},
        {"J. Novák", "<s id=\"s1\"> <f abbr>J. <f>Novák"},
        {"jen Dr.", "<s id=\"s1\"> <f>jen <f abbr>Dr<D> <d>."},
        // An unlisted word with its period is no abbreviation.
        {"xyz. ne", "<s id=\"s1\"> <f>xyz<D> <d>. <f>ne"},
        // Hyphens attached to a word are glued; a free-standing dash is not.
        {"česko-slovenský", "<s id=\"s1\"> <f>česko<D> <d>- <f>slovenský"},
        {"a - b", "<s id=\"s1\"> <f>a <d>- <f>b"},
        {"1990-2000", "<s id=\"s1\"> <f num>1990<D> <d>- <f num>2000"},
        // Quotes: closing quotes stay with the sentence they end; an opening quote starts one.
        {"Řekl: \"Jdi.\" Šel",
         "<s id=\"s1\"> <f>Řekl <d>: <d>\" <f>Jdi<D> <d>. <d>\" <s id=\"s2\"> <f>Šel"},
        {"Konec. \"Nový\"", "<s id=\"s1\"> <f>Konec<D> <d>. <s id=\"s2\"> <d>\" <f>Nový <d>\""},
        {"„Ano,“ řekl (tiše).", "<s id=\"s1\"> <d>\" <f>Ano <d>, <d>\" <f>řekl <d>( <f>tiše <d>) <d>."},
        {"it's", "<s id=\"s1\"> <f>it's"},
        // Dashes, ellipsis and non-breaking spaces outside the set take their ASCII forms.
        {"a – b…", "<s id=\"s1\"> <f>a <d>- <f>b<D> <d>. <d>. <d>."},
        {"10\u00a0000", "<s id=\"s1\"> <f num>10 <f num>000"},
        // Line breaks inside a paragraph are white space.
        {"jedna\ndva. Tři", "<s id=\"s1\"> <f>jedna <f>dva<D> <d>. <s id=\"s2\"> <f>Tři"},
        {"   ", ""},
        // Failures name the line.
        {"a\nb < c", "ERR line 2: '<' cannot be written in the corpus markup"},
        {"a\x01", "ERR line 1: control character 0x01 in the text"},
        {"a\u0085", "ERR line 1: control character 0x85 in the text"},
    };
    for (const tokCaseRecType& c : rgcase) EXPECT_EQ(c.pszOut, Tok(c.pszIn)) << c.pszIn;
}

TEST(Tokenize, SentenceIdsCountOnAcrossParagraphs) {
    tokRecType tok;
    tx_TokInit(&tok, &Cs("iso-8859-2"));
    std::string strOut, strErr;
    ASSERT_EQ(0, tx_TokParagraph(&tok, "Ano. Bez.", 1, &strOut, &strErr));
    ASSERT_EQ(0, tx_TokParagraph(&tok, "C.", 3, &strOut, &strErr));
    EXPECT_NE(std::string::npos, strOut.find("</p>\n<p>\n<s id=\"s3\">\n<f abbr>C<D>\n<d>.\n</p>\n"))
        << strOut;
}

TEST(Tokenize, LongTokenRejected) {
    tokRecType tok;
    tx_TokInit(&tok, &Cs("iso-8859-2"));
    std::string strOut, strErr;
    EXPECT_EQ(0, tx_TokParagraph(&tok, std::string(199, 'a'), 1, &strOut, &strErr));
    EXPECT_EQ(1, tx_TokParagraph(&tok, "x\n" + std::string(200, 'a'), 4, &strOut, &strErr));
    EXPECT_EQ(0u, strErr.find("line 5: token longer than 199 bytes")) << strErr;
}

TEST(Tokenize, AbbreviationListLines) {
    tokRecType tok;
    tx_TokInit(&tok, &Cs("iso-8859-2"));
    std::string strErr;
    static const struct {
        const char* psz;
        int iRes;
        const char* pszErr;
    } rgcase[] = {
        {"# comment", 0, ""},
        {"   ", 0, ""},
        {"atd.", 0, ""},
        {"Dr. pre", 0, ""},
        {"atd", 1, "an abbreviation ends with its period: atd"},
        {".a.", 1, "an abbreviation starts with a letter: .a."},
        {"a..b.", 1, "two periods in a row in an abbreviation: a..b."},
        {"a-b.", 1, "an abbreviation holds letters, digits and periods only: a-b."},
        {"Dr. post", 1, "after the abbreviation only \"pre\" may follow: Dr. post"},
        {"Dr. pre x", 1, "after the abbreviation only \"pre\" may follow: Dr. pre x"},
    };
    for (const auto& c : rgcase) {
        strErr.clear();
        EXPECT_EQ(c.iRes, tx_TokAddAbbrLine(&tok, c.psz, &strErr)) << c.psz;
        EXPECT_EQ(c.pszErr, strErr) << c.psz;
    }
    EXPECT_EQ(2u, tok.mapAbbr.size());
    EXPECT_EQ(TOK_ABBR_PRE, tok.mapAbbr["Dr."]);
}

TEST(Charset, Utf8OutsideTheSetNamesCharacterAndColumn) {
    std::string strOut, strErr;
    EXPECT_EQ(1, tx_Utf8ToCharset(&Cs("iso-8859-2"), "ab\xce\xa9", &strOut, &strErr));
    EXPECT_EQ("character U+03A9 (\xce\xa9) at column 3 is not in iso-8859-2", strErr);
    // ł is Polish: in ISO 8859-2 and Windows-1250, not in Kamenický.
    EXPECT_EQ(0, tx_Utf8ToCharset(&Cs("windows-1250"), "\xc5\x82", &strOut, &strErr));
    EXPECT_EQ("\xb3", strOut);
    EXPECT_EQ(1, tx_Utf8ToCharset(&Cs("cp895"), "x\xc5\x82", &strOut, &strErr));
    EXPECT_EQ("character U+0142 (\xc5\x82) at column 2 is not in cp895", strErr);
    // Curly quotes exist in Windows-1250 and stay; ISO 8859-2 gets the ASCII quote.
    EXPECT_EQ(0, tx_Utf8ToCharset(&Cs("windows-1250"), "\xe2\x80\x9e", &strOut, &strErr));
    EXPECT_EQ("\x84", strOut);
    EXPECT_EQ(0, tx_Utf8ToCharset(&Cs("iso-8859-2"), "\xe2\x80\x9e", &strOut, &strErr));
    EXPECT_EQ("\"", strOut);
}

TEST(Charset, InvalidUtf8) {
    static const char* const rgpsz[] = {"a\x80",   "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                        "\xe2\x82"};
    for (const char* psz : rgpsz) {
        std::string strOut, strErr;
        EXPECT_EQ(1, tx_Utf8ToCharset(&Cs("iso-8859-2"), psz, &strOut, &strErr)) << psz;
        EXPECT_EQ(0u, strErr.find("invalid UTF-8 at column ")) << strErr;
    }
}

TEST(Charset, EveryLetterRoundTripsThroughUtf8) {
    for (const char* pszSet : {"iso-8859-2", "windows-1250", "cp895"}) {
        const charsetRecType& cs = Cs(pszSet);
        for (int b = 0x80; b < 256; b++) {
            if (!tx_CharsetIsLetter(&cs, static_cast<unsigned char>(b))) continue;
            std::string str(1, static_cast<char>(b)), strUtf8, strBack, strErr;
            ASSERT_EQ(0, tx_CharsetToUtf8(&cs, str, &strUtf8, &strErr)) << pszSet << " " << b;
            ASSERT_EQ(0, tx_Utf8ToCharset(&cs, strUtf8, &strBack, &strErr)) << pszSet << " " << b;
            EXPECT_EQ(str, strBack) << pszSet << " " << b;
        }
    }
    // Kamenický 0x87 is č, 0x80 Č; the case pair of the code table.
    const charsetRecType& cs = Cs("cp895");
    std::string strUtf8, strErr;
    ASSERT_EQ(0, tx_CharsetToUtf8(&cs, "\x87\x80", &strUtf8, &strErr));
    EXPECT_EQ("\xc4\x8d\xc4\x8c", strUtf8);
    EXPECT_TRUE(tx_CharsetIsUpper(&cs, 0x80));
    EXPECT_TRUE(tx_CharsetIsLower(&cs, 0x87));
    EXPECT_EQ(0x87, tx_CharsetToLower(&cs, 0x80));
    EXPECT_EQ(1, tx_CharsetToUtf8(&cs, "a\xb0", &strUtf8, &strErr));
    EXPECT_EQ("byte 0xB0 at column 2 is not a character of cp895", strErr);
}

TEST(Charset, UnknownName) {
    charsetRecType cs;
    std::string strErr;
    EXPECT_EQ(1, tx_CharsetOpen(&cs, "latin2", &strErr));
    EXPECT_EQ("unknown character set latin2 (cp895, iso-8859-2 or windows-1250)", strErr);
}

}  // namespace
