// Compressed key file writer and source form: chosen cut counts and rewrite table, block packing,
// limits of the format, and the source errors with their line numbers.
#include "zb_cpdwrite.h"

#include <gtest/gtest.h>

#include <string>

#include "zb_check.h"
#include "zb_cpd.h"
#include "zb_cpdsrc.h"
#include "zz_cp.h"

namespace {

// Builds key sources in memory, lays them out with zb_CpdWrite and compares the resulting bytes or
// header fields; other tests parse source text into the same structure. The helpers fill in a
// language, a block size and the rewrite setting, so a case states little more than the part it is
// about. Rejected input is expected to return 1, mostly with a text in sErr that the tests search
// for the reason.
cpdwSourceRecType Source(std::vector<cpdwKeyRecType> rgkey, long cbBlockMax = 512) {
    cpdwSourceRecType src;
    src.rgkey = std::move(rgkey);
    src.sLang = "cz";
    src.cbBlockMax = cbBlockMax;
    src.fRewrite = 1;
    return src;
}

// The structure begins with the cut count while the parameters begin with the text, so the order
// is turned round here.
cpdwRecordRecType Rec(const std::string& s, int n = 0, int cCut = ZB_CPDW_CUT_AUTO) {
    return {cCut, n, s};
}

std::string Write(const cpdwSourceRecType& src) {
    std::string sFile, sErr;
    EXPECT_EQ(zb_CpdWrite(src, &sFile, &sErr), 0) << sErr;
    return sFile;
}

// The rewrite table size R of a laid-out file.
long RewriteSize(const std::string& s) {
    // The size stands behind the index keys and the position fields of 4 digits each. In the file
    // of HeaderIndexAndTrailer that is 42 + 4 + 4 * 2 = 54, where "00" is read.
    long lIndexPos = std::stol(s.substr(0, 8), nullptr, 16);
    long cbIndex = std::stol(s.substr(12, 4), nullptr, 16);
    long cBlockPos = std::stol(s.substr(16, 4), nullptr, 16);
    return std::stol(s.substr(lIndexPos + cbIndex + 4 * cBlockPos, 2), nullptr, 16);
}

TEST(CpdWrite, CutCountTakesTheSharedFrontOfTheKey) {
    // The count is the key length less the shared front: abcd and abxy share 2 of 4, so 2 are cut
    // and xy is stored. 0x1E = 30 means nothing is taken from the key. The last literal is split
    // because a and b are hex digits and would be read as part of the escape.
    struct {
        const char* pszKey;
        const char* pszValue;
        std::string sStored;  // cut count, number 7, own characters
    } rgcase[] = {
        {"abcd", "abxy", std::string("\x02\x07xy", 4)},
        {"abcd", "xy", std::string("\x1E\x07xy", 4)},
        {"abcd", "abcdxy", std::string("\x00\x07xy", 4)},
        {"abcd", "abcd", std::string("\x00\x07", 2)},
        {"abcd", "", std::string("\x1E\x07", 2)},
        // 30 characters to cut or more: the value is stored whole.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "ab",
         std::string("\x1E\x07"
                     "ab",
                     4)},
    };
    for (const auto& c : rgcase) {
        std::string sFile = Write(Source({{c.pszKey, {Rec(c.pszValue, 7)}, 0}}));
        std::string sEntry = std::string(1, '\0') + c.pszKey + c.sStored;
        EXPECT_EQ(sFile.substr(ZB_CPD_HEADER_SIZE, sEntry.size()), sEntry) << c.pszKey << " " << c.pszValue;
    }
}

TEST(CpdWrite, HeaderIndexAndTrailer) {
    cpdwSourceRecType src = Source({{"b", {Rec("x")}, 0}, {"a", {Rec("y"), Rec("z", 3)}, 0}});
    src.rgsPatterns = {"p1", ""};
    src.sTrailer = "00000000";
    std::string s = Write(src);
    // Blocks: "a" with two records, then "b" sharing nothing. Index: "b", then "b" again closing it.
    std::string sBlock = std::string("\0a\x1E\0y\x01\x1E\x03z\0b\x1E\0x", 14);
    // The index starts at 0x2A = 42, behind 28 bytes of header and 14 of block, with the keys now
    // sorted. One block needs two position fields: its start 001C = 28 and its length 000E = 14.
    // The pattern size 4 covers p1 and an empty name, a tab after each, but not the trailer.
    std::string sExpected =
        "0000002A"
        "0200"
        "0004"
        "0002"
        "00000000" +
        sBlock + std::string("b\0b\0", 4) +
        "001C"
        "000E"
        "00"
        "CZ"
        "00000004"
        "p1\t\t"
        "00000000";
    // The two reserved fields carry the CRC-32 of the file read with them as zeros.
    char szSum[16];
    // The sum is taken while its field holds eight characters "0"; only then do its digits replace
    // them at offset 20.
    snprintf(szSum, sizeof szSum, "%08X",
             static_cast<unsigned>(zb_Crc32(0, sExpected.data(), sExpected.size())));
    EXPECT_EQ(s, sExpected.substr(0, 20) + szSum + sExpected.substr(28));
}

TEST(CpdWrite, RewriteTableHoldsFrequentRecordsWithinItsLimit) {
    // The texts value-0 to value-39 take 10 * 7 + 30 * 8 = 310 bytes, more than the 255 of the
    // table, so the writer has to leave some out.
    std::vector<cpdwKeyRecType> rgkey;
    // 40 different values, each used by five keys: only as many as fit in 255 bytes go to the table.
    for (int v = 0; v < 40; v++)
        for (int k = 0; k < 5; k++)
            rgkey.push_back({"k" + std::to_string(v * 10 + k), {Rec("value-" + std::to_string(v))}, 0});
    std::string s = Write(Source(rgkey, 4096));
    EXPECT_GT(RewriteSize(s), 200);
    EXPECT_LE(RewriteSize(s), 255);
    cpdwSourceRecType src = Source(rgkey, 4096);
    src.fRewrite = 0;
    std::string sPlain = Write(src);
    EXPECT_EQ(RewriteSize(sPlain), 0);
    EXPECT_LT(s.size(), sPlain.size());
}

TEST(CpdWrite, RejectsWhatTheFormatCannotHold) {
    std::string sLong(250, 'a');
    // The entry for abc needs 1 + 3 + 1 + 1 + 10 = 16 bytes (shared count, key, cut count, number,
    // text), above its block size of 10. The 7 is the source line that the message quotes.
    struct {
        const char* pszWhy;
        cpdwSourceRecType src;
        const char* pszErr;
    } rgcase[] = {
        {"empty key", Source({{"", {Rec("x")}, 0}}), "1 to 249 characters"},
        {"long key", Source({{sLong, {Rec("x")}, 0}}), "1 to 249 characters"},
        {"control in key", Source({{"a\tb", {Rec("x")}, 0}}), "control character"},
        {"no record", Source({{"a", {}, 0}}), "without a record"},
        {"records of a long key", Source({{std::string(32, 'a'), {Rec("x"), Rec("y")}, 0}}), "at most 31"},
        {"number", Source({{"a", {Rec("x", 256)}, 0}}), "between 0 and 255"},
        {"cut count", Source({{"a", {Rec("x", 0, 31)}, 0}}), "between 0 and 30"},
        {"control in value", Source({{"a", {Rec("x\ny")}, 7}}), "line 7: a value holds a control"},
        {"twice", Source({{"a", {Rec("x")}, 0}, {"a", {Rec("y")}, 0}}), "given twice"},
        {"block size 0", Source({}, 0), "between 1 and 65535"},
        {"block size", Source({}, 65536), "between 1 and 65535"},
        {"entry above block", Source({{"abc", {Rec("0123456789")}, 0}}, 10), "more than the maximum block"},
    };
    for (const auto& c : rgcase) {
        std::string sFile, sErr;
        EXPECT_EQ(zb_CpdWrite(c.src, &sFile, &sErr), 1) << c.pszWhy;
        EXPECT_NE(sErr.find(c.pszErr), std::string::npos) << c.pszWhy << ": " << sErr;
    }
    cpdwSourceRecType src = Source({});
    src.sLang = "FR";
    std::string sFile, sErr;
    EXPECT_EQ(zb_CpdWrite(src, &sFile, &sErr), 1);
    // Back to an accepted language, so that the pattern alone can be the cause: a tab ends a name
    // in the file and cannot be part of one.
    src.sLang = "pl";
    src.rgsPatterns = {"a\tb"};
    EXPECT_EQ(zb_CpdWrite(src, &sFile, &sErr), 1);
    EXPECT_EQ(zb_CpdWriteFile(Source({}), "/nonexistent-dir/x.cpd", &sErr), 1);
}

TEST(CpdSource, ParsesRecordsAndDirectives) {
    cpdwSourceRecType src;
    std::string sErr;
    std::string sText =
        "# c\n%language sk\r\n%blocksize 100\n%pattern A b\n%pattern\n\n"
        "Ab\tx y \nAb\t\t12\n#k\tv\n";
    ASSERT_EQ(zb_CpdParseSource(sText, zz_tab_iso_8859_2, &src, &sErr), 0) << sErr;
    EXPECT_EQ(src.sLang, "sk");
    EXPECT_EQ(src.cbBlockMax, 100);
    EXPECT_EQ(src.rgsPatterns, (std::vector<std::string>{"A b", ""}));
    ASSERT_EQ(src.rgkey.size(), 2u);
    EXPECT_EQ(src.rgkey[0].sKey, "\x42\x4B");  // in collation code
    EXPECT_EQ(src.rgkey[0].lLine, 7);
    ASSERT_EQ(src.rgkey[0].rgrec.size(), 2u);
    EXPECT_EQ(src.rgkey[0].rgrec[0].sText, "\x79 \x7B ");
    EXPECT_EQ(src.rgkey[0].rgrec[1].n, 12);
    // A leading # does not always make a comment: "# c" was dropped, but "#k" with a tab and a
    // value is a record.
    EXPECT_EQ(src.rgkey[1].sKey, "#\x5B");
}

TEST(CpdSource, ErrorsNameTheLine) {
    struct {
        const char* pszText;
        const char* pszErr;
    } rgcase[] = {
        {"%language cz\na\tb\t256\n", "line 2: the number \"256\""},
        {"%language cz\na\tb\t1\t2\n", "line 2: the number \"1\t2\""},
        {"%language cz\n\tb\n", "line 2: empty key"},
        {"%language cz\na\t\xB0\n", "line 2: byte 0xB0 is not a character"},
        {"%language cz\nabc\n", "line 2: neither a record"},
        {"%language cz\n%size 4\n", "line 2: unknown directive %size"},
        {"%language fr\n", "line 1: language code \"fr\""},
        {"%language cz\n%language cz\n", "line 2: %language given twice"},
        {"%language cz\n%blocksize 0\n", "line 2: block size \"0\""},
        {"a\tb\n", "no %language line"},
        {"%language cz\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\tb\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\tc\n",
         "line 3: a key with several records"},
    };
    for (const auto& c : rgcase) {
        cpdwSourceRecType src;
        std::string sErr;
        EXPECT_EQ(zb_CpdParseSource(c.pszText, zz_tab_cp895, &src, &sErr), 1) << c.pszText;
        EXPECT_EQ(sErr.find(c.pszErr), 0u) << c.pszText << ": " << sErr;
    }
    cpdwSourceRecType src;
    std::string sErr;
    EXPECT_EQ(zb_CpdReadSource("/nonexistent-dir/x.txt", zz_tab_cp895, &src, &sErr), 1);
}

}  // namespace
