// Compressed key file reader: look-ups, records, prefix search, saved positions, pattern names and the
// fatal paths of opening. Files are built by the writer from the text sources in the data directory.
#include "zb_cpd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "zb_cpdsrc.h"
#include "zb_cpdwrite.h"
#include "zt_files.h"
#include "zz_cp.h"

namespace {

// Turns text sources into key files under names that carry the process id, opens them with
// zb_CpdOpen and checks what the look-up calls give back. The reader object holds the state that
// links the calls: a look-up loads a block and leaves a position in it, and the next-record calls
// go on from there, so their order within a test matters. Keys are stored in a converted form,
// hence the conversions around the calls. The tests of damage edit the bytes of a good file and
// let a child process meet the fatal exit.
std::string TempPath(const std::string& sName) {
    return std::string(testing::TempDir()) + "zb_cpd_" + std::to_string(getpid()) + "_" + sName;
}

// Builds the file of a source in the data directory (Kamenický, the reader's default) and returns its path.
std::string BuildFixture(const char* pszSource) {
    cpdwSourceRecType src;
    std::string sErr;
    std::string sPath = TempPath(std::string(pszSource) + ".cpd");
    // EXPECT rather than ASSERT, since gtest's fatal assertions cannot stand in a function that
    // returns a value. A failure is recorded and the path still returned, so the opening that
    // follows may fail as well.
    EXPECT_EQ(
        zb_CpdReadSource((std::string(ZT_DATA_DIR) + "/" + pszSource).c_str(), zz_tab_cp895, &src, &sErr),
        0)
        << sErr;
    EXPECT_EQ(zb_CpdWriteFile(src, sPath.c_str(), &sErr), 0) << sErr;
    return sPath;
}

std::string Cvs(const char* psz) {
    std::vector<char> rgch(strlen(psz) + 1);
    zb_CpdCvs(psz, rgch.data());
    return rgch.data();
}

// The key file is built once for the suite, but each test opens its own reader on it, so a
// position or stack entry left by one test cannot reach the next.
class CpdReader : public testing::Test {
   protected:
    static void SetUpTestSuite() { s_sPath = BuildFixture("cpd_reader.txt"); }
    void SetUp() override {
        pcpd = zb_CpdOpen(s_sPath.c_str());
        ASSERT_NE(pcpd, nullptr);
    }
    void TearDown() override { zb_CpdClose(pcpd); }

    // FindFirst of a key given in the character set: the value, or "-" when the key is missing.
    std::string Find(const char* pszKey, int* pn = nullptr, int cbValue = 100) {
        char szValue[100];
        int n = -1, fNotFound = -1;
        EXPECT_EQ(zb_CpdFindFirst(pcpd, Cvs(pszKey).c_str(), szValue, cbValue, &n, &fNotFound), 0);
        if (pn != nullptr) *pn = n;
        if (fNotFound) {
            EXPECT_STREQ(szValue, "");
            // The "-" can stand for a missing key only as long as no record in the fixture has
            // that text.
            return "-";
        }
        return szValue;
    }
    // Takes no key: it continues from where the last look-up or pop left pcpd. At the end of the
    // key's records it gives "-" and the number 0.
    std::string Next(int* pn) {
        char szValue[100];
        int fNotFound = -1;
        zb_CpdGetNext(pcpd, szValue, sizeof szValue, pn, &fNotFound);
        return fNotFound ? "-" : szValue;
    }

    static std::string s_sPath;
    cpdRecType* pcpd = nullptr;
};
std::string CpdReader::s_sPath;

// A value is the key less as many last characters as the cut count says, then the record's own
// text: abcd cut by 2 gives ab, followed by xy. The count 30 takes nothing from the key. A failed
// look-up must also reset the number to 0, so that the 5 of abcd does not linger.
TEST_F(CpdReader, KeysFoundAndMissing) {
    struct {
        const char* pszKey;
        const char* pszValue;
    } rgcase[] = {
        {"abcd", "abxy"},  // cut count 2
        {"abce", "xy"},    // cut count 30
        {"abcdefgh", "abcdefgh"},
        {"q", "after"},
        {"!", "-"},      // below the first key
        {"abcda", "-"},  // between two keys
        {"abc", "-"},    // a proper prefix of stored keys
        {"key", "-"},
        {"key33", "-"},  // a stored key is a proper prefix of it
        {"pc", "-"},
        {"~~", "-"},  // beyond the last block
        {"", "-"},
    };
    for (const auto& c : rgcase) EXPECT_EQ(Find(c.pszKey), c.pszValue) << c.pszKey;
    int n;
    Find("abcd", &n);
    EXPECT_EQ(n, 5);
    Find("abcda", &n);
    EXPECT_EQ(n, 0);
}

TEST_F(CpdReader, KeyEqualToAnIndexKeyIsFoundInItsOwnBlock) {
    ASSERT_GE(pcpd->cBlockPos, 4) << "the fixture should span three blocks or more";
    // With n blocks there are n + 1 positions, the last one only closing the list, so the loop
    // leaves it out. The index keys are already in stored form and go in without Cvs.
    for (unsigned i = 0; i + 1 < pcpd->cBlockPos; i++) {
        const char* pszIndexKey = pcpd->pbIndexKeys + pcpd->rglIndexKeyPos[i];
        char szValue[100];
        int n, fNotFound;
        zb_CpdFindFirst(pcpd, pszIndexKey, szValue, sizeof szValue, &n, &fNotFound);
        EXPECT_EQ(fNotFound, 0) << i;
        EXPECT_EQ(pcpd->iBlock, i);
    }
}

// The middle record of key3 lies in the block only as a reference. The reader must fetch its text
// from the table and then resume in the block, not in the table, to reach "three".
TEST_F(CpdReader, RewriteRecordAndThreeRecordsOfOneKey) {
    EXPECT_GT(pcpd->cbRewrite, 0);
    int n;
    EXPECT_EQ(Find("key3", &n), "one");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Next(&n), "<MMt>NNFS1");  // from the rewrite table
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Next(&n), "three");  // continues behind the reference
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Next(&n), "-");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Next(&n), "-");
    EXPECT_EQ(Find("pk", &n), "pk-last");
    EXPECT_EQ(Next(&n), "-");  // the next entry is another key
}

// The size counts the terminator, so 5 leaves four characters of abcdefgh. The value abxy takes
// its ab from the key: 3 is filled exactly by that part, and 1 has no room for any of it.
TEST_F(CpdReader, ValueCutToTheBuffer) {
    EXPECT_EQ(Find("abcdefgh", nullptr, 5), "abcd");
    EXPECT_EQ(Find("abcd", nullptr, 3), "ab");
    EXPECT_EQ(Find("abcd", nullptr, 1), "");
}

TEST_F(CpdReader, PrefixSearchCrossesBlocksAndStopsBehindThePrefix) {
    char szKey[ZB_CPD_KEY_MAX], szValue[100];
    int n, fNotFound;
    zb_CpdFindFirstLonger(pcpd, Cvs("p").c_str(), szKey, sizeof szKey, szValue, sizeof szValue, &n,
                          &fNotFound);
    std::vector<std::string> rgsKeys;
    // Noted after the first hit. Should the fixture shrink until the keys in p fit in one block,
    // the comparison behind the loop fails instead of leaving the crossing untested.
    unsigned iFirstBlock = pcpd->iBlock;
    while (!fNotFound) {
        // Converts in place, so the next call gets a buffer with altered text: the search must
        // keep its own place and not read it back from szKey.
        zb_CpdInvCvs(szKey, szKey);
        rgsKeys.push_back(std::string(szKey) + "=" + szValue + "/" + std::to_string(n));
        zb_CpdGetNextLonger(pcpd, szKey, sizeof szKey, szValue, sizeof szValue, &n, &fNotFound);
    }
    EXPECT_NE(pcpd->iBlock, iFirstBlock);
    std::vector<std::string> rgsExpected;
    for (const char* psz : {"pa", "pb", "pd", "pe", "pf", "pg", "ph", "pi", "pj"})
        rgsExpected.push_back(std::string(psz) + "=<MMt>NNFS1/2");
    rgsExpected.push_back("pk=pk-last/9");
    EXPECT_EQ(rgsKeys, rgsExpected);
    EXPECT_STREQ(szValue, "");
    zb_CpdGetNextLonger(pcpd, szKey, sizeof szKey, szValue, sizeof szValue, &n, &fNotFound);
    EXPECT_EQ(fNotFound, 1);
}

TEST_F(CpdReader, PrefixSearchGivesTheLongerKeyAndAllItsRecords) {
    char szKey[ZB_CPD_KEY_MAX], szValue[100];
    int n, fNotFound;
    zb_CpdFindFirstLonger(pcpd, Cvs("ke").c_str(), szKey, sizeof szKey, szValue, sizeof szValue, &n,
                          &fNotFound);
    EXPECT_EQ(fNotFound, 0);
    EXPECT_EQ(szKey, Cvs("key3"));
    EXPECT_STREQ(szValue, "one");
    std::vector<std::string> rgs;
    for (;;) {
        zb_CpdGetNextLonger(pcpd, szKey, sizeof szKey, szValue, sizeof szValue, &n, &fNotFound);
        if (fNotFound) break;
        rgs.push_back(szValue);
    }
    EXPECT_EQ(rgs, (std::vector<std::string>{"<MMt>NNFS1", "three"}));
    // An exact key and a prefix matching nothing.
    zb_CpdFindFirstLonger(pcpd, Cvs("abcd").c_str(), szKey, sizeof szKey, szValue, sizeof szValue, &n,
                          &fNotFound);
    EXPECT_EQ(szKey, Cvs("abcd"));
    EXPECT_STREQ(szValue, "abxy");
    zb_CpdGetNextLonger(pcpd, szKey, sizeof szKey, szValue, sizeof szValue, &n, &fNotFound);
    EXPECT_EQ(szKey, Cvs("abcdefgh"));
    zb_CpdFindFirstLonger(pcpd, Cvs("kez").c_str(), szKey, sizeof szKey, szValue, sizeof szValue, &n,
                          &fNotFound);
    EXPECT_EQ(fNotFound, 1);
    zb_CpdGetNextLonger(pcpd, szKey, sizeof szKey, szValue, sizeof szValue, &n, &fNotFound);
    EXPECT_EQ(fNotFound, 1);
}

TEST_F(CpdReader, PushAndPopRestoreBlockAndPendingRecord) {
    int n;
    EXPECT_EQ(Find("key3", &n), "one");
    unsigned iBlock = pcpd->iBlock;
    // Saved between the first and second record of key3, so the pop has to bring back the pending
    // record as well as the block.
    EXPECT_EQ(zb_CpdPush(pcpd), 0);
    EXPECT_EQ(Find("q"), "after");
    EXPECT_NE(pcpd->iBlock, iBlock);
    EXPECT_EQ(zb_CpdPop(pcpd), 0);
    EXPECT_EQ(pcpd->iBlock, iBlock);
    EXPECT_EQ(Next(&n), "<MMt>NNFS1");
    EXPECT_EQ(zb_CpdPop(pcpd), 1);
    zb_CpdPush(pcpd);  // left on the stack: zb_CpdClose releases it
}

TEST_F(CpdReader, PatternNamesAndLanguage) {
    char sz[8];
    // cchMax leaves out the terminator: 7 fits the 8 bytes of sz, and 1 cuts N1 to N. There are
    // three names, so 2 is the last valid index.
    struct {
        int i, cchMax, iResult;
        const char* psz;
    } rgcase[] = {{0, 7, 0, "N1"}, {2, 7, 0, "N3"}, {1, 1, 0, "N"}, {3, 7, 1, ""}, {-1, 7, 1, ""}};
    for (const auto& c : rgcase) {
        sz[0] = '\0';
        EXPECT_EQ(zb_CpdPatternOfIndex(pcpd, sz, c.cchMax, c.i), c.iResult) << c.i;
        EXPECT_STREQ(sz, c.psz) << c.i;
    }
    EXPECT_STREQ(pcpd->langenv.szLangCode, "CZ");
    EXPECT_EQ(zb_CpdIndexOfPattern(), 0);
}

TEST(CpdEmpty, NoBlocksAnswersNotFound) {
    cpdRecType* pcpd = zb_CpdOpen(BuildFixture("cpd_empty.txt").c_str());
    ASSERT_NE(pcpd, nullptr);
    // The list of block positions keeps its closing entry even without blocks: 0 + 1 = 1.
    EXPECT_EQ(pcpd->cBlockPos, 1);
    char szKey[10], szValue[10];
    int n, fNotFound, fFound;
    zb_CpdFindFirst(pcpd, "", szValue, sizeof szValue, &n, &fNotFound);
    EXPECT_EQ(fNotFound, 1);
    zb_CpdFindFirst(pcpd, Cvs("a").c_str(), szValue, sizeof szValue, &n, &fNotFound);
    EXPECT_EQ(fNotFound, 1);
    zb_CpdFindFirstLonger(pcpd, "", szKey, sizeof szKey, szValue, sizeof szValue, &n, &fNotFound);
    EXPECT_EQ(fNotFound, 1);
    zb_CpdGetDataBlock(pcpd, "", &fFound);
    EXPECT_EQ(fFound, 0);
    EXPECT_EQ(zb_CpdReadDataBlock(pcpd, 0), 1);
    EXPECT_EQ(zb_CpdPatternOfIndex(pcpd, szKey, 5, 0), 1);
    zb_CpdClose(pcpd);
}

// Opening damaged files: each damage stops the program with its code and the file name.
TEST(CpdOpen, FatalCodes) {
    // The sum is cleared first. With it in place, the edits below would end in 14924 before the
    // reader came to the part meant to fail.
    std::string sGood = WithoutSum(ReadFile(BuildFixture("cpd_reader.txt")), ZB_CPD_SUM_POS);
    // Finds the language code by the eight hex digits behind it, the size of the pattern names:
    // N1, N2 and N3 with a tab after each make 9 bytes. Other names in the fixture may need
    // another number here.
    size_t ichLang = sGood.rfind("CZ00000009");
    ASSERT_NE(ichLang, std::string::npos);
    long lIndexPos = std::stol(sGood.substr(0, 8), nullptr, 16);
    long cbIndex = std::stol(sGood.substr(12, 4), nullptr, 16);
    // A cut leaves the parts before it whole, so reading fails at the part that was cut: at
    // lIndexPos + 3 the index keys are short, at ichLang + 1 one letter of the language is left.
    // The last row moves the start of the blocks from 001C to 001D, so that their lengths add up
    // to one byte past the start of the index.
    struct {
        const char* pszName;
        std::string sFile;
        int iCode;
        const char* pszText;  // the message's text before the file name
    } rgcase[] = {
        {"lang", sGood.substr(0, ichLang) + "FR" + sGood.substr(ichLang + 2), 13017, nullptr},
        {"header", "0000x07F" + sGood.substr(8), 14924, "Damaged compressed key file: "},
        {"short", sGood.substr(0, 20), 14924, "Damaged compressed key file: "},
        {"index", sGood.substr(0, lIndexPos + 3), 14905,
         "Cannot read the index keys of compressed key file: "},
        {"blockmax", sGood.substr(0, 8) + "0001" + sGood.substr(12), 14924,
         "Damaged compressed key file: "},
        {"blockno", sGood.substr(0, lIndexPos + 12 + 6), 14906,
         "Cannot read a block position of compressed key file: "},
        {"rewrite", sGood.substr(0, ichLang - 4), 14908,
         "Cannot read the rewrite table of compressed key file: "},
        {"nolang", sGood.substr(0, ichLang + 1), 14916,
         "Cannot read the language of compressed key file: "},
        {"patsize", sGood.substr(0, ichLang + 2) + "0000FFFF" + sGood.substr(ichLang + 10), 14917,
         "Pattern names of 65535 bytes or more in compressed key file: "},
        {"patterns", sGood.substr(0, sGood.size() - 1), 14919,
         "Cannot read the pattern names of compressed key file: "},
        {"block overlaps the index",
         sGood.substr(0, lIndexPos + cbIndex) + "001D" + sGood.substr(lIndexPos + cbIndex + 4), 14924,
         "Damaged compressed key file: "},
    };
    for (const auto& c : rgcase) {
        std::string sPath = TempPath(std::string("bad_") + c.pszName);
        WriteFile(sPath, c.sFile);
        std::string sMsg = c.iCode == 13017 ? "^zb_base: Fatal\\(13017\\): Language/environment wrong "
                                              "abbreviation: FR\n$"
                                            : "^zb_cpd: Fatal\\(" + std::to_string(c.iCode) +
                                                  "\\): " + c.pszText + sPath + "\n$";
        // An exit status keeps only the low 8 bits: 14924 is 58 * 256 + 76, so 76 is seen. The
        // full code is checked through the message.
        EXPECT_EXIT(zb_CpdOpen(sPath.c_str()), testing::ExitedWithCode(c.iCode % 256), sMsg) << c.pszName;
    }
    EXPECT_EXIT(zb_CpdOpen(TempPath("missing").c_str()), testing::ExitedWithCode(13010 % 256),
                "Cannot open input file");
}

// A file written with its checksum: any changed or missing byte stops the opening (the file name is
// the message); the same file with the field cleared, as files were written before, reads as ever.
TEST(CpdOpen, ChecksumCatchesAnyDamage) {
    std::string sGood = ReadFile(BuildFixture("cpd_reader.txt"));
    // A field of zeros means no sum, and the damage below would then go unchecked.
    ASSERT_NE(sGood.substr(ZB_CPD_SUM_POS, 8), "00000000");
    long lIndexPos = std::stol(sGood.substr(0, 8), nullptr, 16);
    struct {
        const char* pszName;
        std::string sFile;
    } rgcase[] = {
        {"key character", sGood.substr(0, 30) + static_cast<char>(sGood[30] ^ 1) + sGood.substr(31)},
        {"index key", sGood.substr(0, lIndexPos) + static_cast<char>(sGood[lIndexPos] ^ 2) +
                          sGood.substr(lIndexPos + 1)},
        {"last byte", sGood.substr(0, sGood.size() - 1) + "x"},
        {"cut", sGood.substr(0, sGood.size() - 1)},
        {"longer", sGood + "0"},
        {"sum itself", sGood.substr(0, ZB_CPD_SUM_POS) + (sGood[ZB_CPD_SUM_POS] == '1' ? "2" : "1") +
                           sGood.substr(ZB_CPD_SUM_POS + 1)},
    };
    for (const auto& c : rgcase) {
        std::string sPath = TempPath(std::string("sum_") + c.pszName);
        WriteFile(sPath, c.sFile);
        EXPECT_EXIT(zb_CpdOpen(sPath.c_str()), testing::ExitedWithCode(14924 % 256),
                    "^zb_cpd: Fatal\\(14924\\): Damaged compressed key file: " + sPath + "\n$")
            << c.pszName;
    }
    for (const std::string& s : {sGood, WithoutSum(sGood, ZB_CPD_SUM_POS)}) {
        std::string sPath = TempPath("sum_good");
        WriteFile(sPath, s);
        cpdRecType* pcpd = zb_CpdOpen(sPath.c_str());
        ASSERT_NE(pcpd, nullptr);
        zb_CpdClose(pcpd);
    }
}

// Damage inside a block is met at look-up time, not at opening.
TEST(CpdOpen, BrokenBlockIsFatalAtLookup) {
    std::string s = WithoutSum(ReadFile(BuildFixture("cpd_reader.txt")), ZB_CPD_SUM_POS);
    long lIndexPos = std::stol(s.substr(0, 8), nullptr, 16);
    // The first key's record bytes: drop the block's tail, so its entries run past the block's end.
    std::string sPath = TempPath("broken_block");
    // The first position field is the start of the blocks; the second, 4 digits on, is the length
    // of the first block.
    long cbFirst =
        std::stol(s.substr(lIndexPos + std::stol(s.substr(12, 4), nullptr, 16) + 4, 4), nullptr, 16);
    std::string sBad = s;
    // The block keeps its length: bytes below 32, among them the counts that end one text and lead
    // to the next, are replaced. Byte 28, the first entry's count of shared key characters, stays
    // as it is.
    for (long i = 28 + 1; i < 28 + cbFirst; i++)
        if (static_cast<unsigned char>(sBad[i]) < 32)
            sBad[i] = static_cast<char>(ZB_CPD_REWRITE_REF) + 1;  // no record ends
    WriteFile(sPath, sBad);
    cpdRecType* pcpd = zb_CpdOpen(sPath.c_str());
    ASSERT_NE(pcpd, nullptr);
    char szValue[20];
    int n, fNotFound;
    // The exit happens in a child process, so here pcpd is still open and has to be closed below.
    EXPECT_EXIT(zb_CpdFindFirst(pcpd, Cvs("abce").c_str(), szValue, sizeof szValue, &n, &fNotFound),
                testing::ExitedWithCode(14924 % 256),
                "^zb_cpd: Fatal\\(14924\\): Damaged compressed key file: ");
    zb_CpdClose(pcpd);
}

}  // namespace
