// The hash table: hash code, entry layout in pages, searches, counting, interning, the whole-table
// walk, warnings and fatal codes, and the text file reader and writer.
#include "zb_hash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zb_base.h"
#include "zt_files.h"

namespace {

// The process number in the name keeps test runs that share the temporary directory at the same
// time from writing each other's files.
std::string TempPath(const char* pszName) {
    return std::string(testing::TempDir()) + "zb_hash_" + std::to_string(getpid()) + "_" + pszName;
}

// All values of a key, newest first, through the copying search.
std::vector<std::string> Values(hashRecType* ph, const char* pszKey) {
    // zb_HashGetNext takes no key: it goes on from the search that zb_HashFindFirst started. A
    // call of this helper therefore ends any search the caller had under way in the same table.
    // Values longer than 255 bytes come back cut.
    std::vector<std::string> rgs;
    char szValue[256];
    long lData = 0;
    int fFound = 0;
    for (int iRes = zb_HashFindFirst(ph, pszKey, szValue, sizeof szValue, &lData, &fFound); iRes == 0;
         iRes = zb_HashGetNext(ph, szValue, sizeof szValue, &lData, &fFound))
        rgs.push_back(szValue);
    return rgs;
}

// The whole table as "key|data|value" lines, in walk order.
std::vector<std::string> Walk(hashRecType* ph) {
    // The walk returns -1 at its end, but 1 to 3 for an entry whose key or value was cut, so the
    // loop must run while the result is >= 0. A test for 0, as in Values, would stop at the first
    // cut string.
    std::vector<std::string> rgs;
    char szKey[256], szValue[256];
    long lData = 0;
    for (int iRes = zb_HashFirstData(ph, szKey, sizeof szKey, szValue, sizeof szValue, &lData); iRes >= 0;
         iRes = zb_HashNextData(ph, szKey, sizeof szKey, szValue, sizeof szValue, &lData))
        rgs.push_back(std::string(szKey) + "|" + std::to_string(lData) + "|" + szValue);
    return rgs;
}

// The last case also pins that bytes count as unsigned: 255 << 22 = 1069547520 and 210 << 23 =
// 1761607680 add up to 2831155200, which as a 32-bit number is -1463812096, and the final + 1
// gives -1463812095. With signed characters \xff would enter as -1 and the code would differ.
TEST(ZbHashCode, Examples) {
    struct {
        const char* psz;
        int32_t iCode;
    } rgCase[] = {
        {"", 0},
        {"a", 0x61 << 22},
        {"ab", (97 << 22) + (98 << 7)},  // 'b' & 31 = 2 moves the shift to 31, wrapped to 7
        {"\xff\xd2", -1463812095},       // 255 << 22 plus 210 << 23 overflows: negative, then + 1
    };
    for (const auto& c : rgCase) EXPECT_EQ(zbp_HashCode(c.psz), c.iCode) << c.psz;
}

// Slots are rounded up to whole pages of 8192 and data bytes to whole pages of 32768, so one more
// than a full page (8193 slots, 32769 bytes) costs a second page. A size of 2 is the smallest
// accepted here; 1 is fatal.
TEST(ZbHashNew, SizesAndTooSmall) {
    struct {
        long s, cbData;
        long cSlots, cDataPages;
    } rgCase[] = {{2, 0, 8192, 0}, {1000, 1, 8192, 1}, {8192, 32768, 8192, 1}, {8193, 32769, 16384, 2}};
    for (const auto& c : rgCase) {
        hashRecType* ph = zb_HashNew(c.s, c.cbData, 20);
        ASSERT_NE(ph, nullptr);
        EXPECT_EQ(ph->cSlots, c.cSlots);
        EXPECT_EQ(ph->cSlotPages, c.cSlots / 8192);
        EXPECT_EQ(ph->cDataPages, c.cDataPages);
        // The mark lies at 80 percent in whole numbers: 8192 - 8192 / 5 = 8192 - 1638 = 6554.
        EXPECT_EQ(ph->cWarn, c.cSlots - c.cSlots / 5);
        // The first entry goes to position 8, so that position 0 can stand for the end of a chain
        // in the next field of an entry.
        EXPECT_EQ(ph->lPos, 8);
        zb_HashFree(&ph);
        EXPECT_EQ(ph, nullptr);
    }
    // An exit status keeps the low 8 bits of the code, so 17701 arrives as 37. The fatal call runs
    // in a child process, and the test itself goes on.
    EXPECT_EXIT(zb_HashNew(1, 100, 100), testing::ExitedWithCode(17701 % 256),
                "^zb_hash: Fatal\\(17701\\): undefined error/Too small table size in New\n$");
}

TEST(ZbHashLayout, EntriesLittleEndianInPages) {
    hashRecType* ph = zb_HashNew(2, 0, 20);
    ASSERT_EQ(zb_HashAdd(ph, "k", 0x01020304, "vw"), 0);
    ASSERT_EQ(zb_HashAdd(ph, "k", -2, ""), 0);
    // The table was made with no data page; the first entry added brings the first one.
    ASSERT_EQ(ph->cDataPages, 1);
    // An entry is the position of the next entry in the chain (4 bytes), the data number (4
    // bytes), then key and value, each with its closing zero: 10 bytes plus both lengths. The
    // first takes 13 bytes, the second 11, so the next free position is 8 + 24 = 32.
    const unsigned char rgbWant[] = {0,   0, 0, 0, 4,    3,    2,    1,    'k', 0, 'v',
                                     'w', 0,                                            // first entry at 8
                                     8,   0, 0, 0, 0xfe, 0xff, 0xff, 0xff, 'k', 0, 0};  // next = 8
    EXPECT_EQ(memcmp(ph->rgpbData[0] + 8, rgbWant, sizeof rgbWant), 0);
    EXPECT_EQ(ph->lPos, 8 + static_cast<long>(sizeof rgbWant));
    EXPECT_EQ(ph->cRecs, 2);
    // Both entries have the same key and hang in one slot, so there are two records but one slot
    // in use.
    EXPECT_EQ(ph->cFull, 1);
    long lData = 0;
    char szValue[8];
    EXPECT_EQ(zb_HashFindFirst(ph, "k", szValue, sizeof szValue, &lData, nullptr), 0);
    // A new entry becomes the head of its chain and points to the former head, which is why the
    // entry added last is found first.
    EXPECT_EQ(lData, -2);

    // An entry that does not fit into the rest of a page starts the next page at offset 0.
    std::string sBig(32000, 'x'), sMid(1000, 'y');
    // This entry takes 32010 bytes and ends at 32 + 32010 = 32042. The next one needs 1010 bytes,
    // and 33052 is beyond the page end at 32768, so it moves to page 1.
    ASSERT_EQ(zb_HashAdd(ph, sBig.c_str(), 0, ""), 0);
    ASSERT_EQ(zb_HashAdd(ph, sMid.c_str(), 0, ""), 0);
    EXPECT_EQ(ph->cDataPages, 2);
    // A position is the page number times 32768 plus the offset in the page, here page 1 with 1010
    // bytes used.
    EXPECT_EQ(ph->lPos, (1L << 15) + 1010);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ph->rgpbData[1]) + 8), sMid);

    // 11 + key length + value length may reach 32768, not more.
    std::string sMax(32757, 'z');
    EXPECT_EQ(zb_HashAdd(ph, sMax.c_str(), 0, ""), 0);
    EXPECT_EQ(ph->lPos, (2L << 15) + 32767);
    // One byte more, in the key or in the value, makes 32769. The entry is refused with 1 and the
    // table stays as it was: the record count below is still 5.
    EXPECT_EQ(zb_HashAdd(ph, (sMax + "z").c_str(), 0, ""), 1);
    EXPECT_EQ(zb_HashAdd(ph, sMax.c_str(), 0, "v"), 1);
    EXPECT_EQ(ph->cRecs, 5);
    const char* psz = nullptr;
    // Interning has its own code for a string that is too long and leaves the caller's pointer
    // untouched.
    EXPECT_EQ(zb_HashMemberPtr(ph, (sMax + "z").c_str(), &psz), 201);
    EXPECT_EQ(psz, nullptr);
    EXPECT_EQ(Values(ph, sMax.c_str()).size(), 1u);
    zb_HashFree(&ph);
}

TEST(ZbHashSearch, NewestFirstCutAndReplace) {
    hashRecType* ph = zb_HashNew(100, 1000, 20);
    zb_HashAdd(ph, "key", 1, "first");
    zb_HashAdd(ph, "key", 2, "second");
    zb_HashAdd(ph, "other", 3, "x");
    EXPECT_EQ(Values(ph, "key"), (std::vector<std::string>{"second", "first"}));
    // Keys are compared whole, so neither a shorter nor a longer key matches.
    EXPECT_TRUE(Values(ph, "ke").empty());
    EXPECT_TRUE(Values(ph, "keyy").empty());

    char szValue[4];
    long lData = 0;
    int fFound = 0;
    EXPECT_EQ(zb_HashFindFirst(ph, "key", szValue, sizeof szValue, &lData, &fFound), 0);
    EXPECT_STREQ(szValue, "sec");  // cut to size - 1
    EXPECT_EQ(lData, 2);
    EXPECT_EQ(fFound, 1);
    EXPECT_EQ(zb_HashGetNext(ph, szValue, sizeof szValue, &lData, &fFound), 0);
    // The call takes no key: it changes the data of the entry that the last search step reached.
    // The new number shows up below, when the second search comes to "first" with 42.
    EXPECT_EQ(zb_HashReplacePat(ph, 42), 0);  // the entry found last: "first"
    EXPECT_EQ(zb_HashGetNext(ph, szValue, sizeof szValue, &lData, &fFound), 1);
    // Once a search has ended, asking again keeps giving 1 and does not start over.
    EXPECT_EQ(zb_HashGetNext(ph, szValue, sizeof szValue, &lData, &fFound), 1);

    const char *pszKey = nullptr, *pszValue = nullptr;
    EXPECT_EQ(zb_HashFindFirstPtr(ph, "key", &pszKey, &pszValue, &lData, &fFound), 0);
    EXPECT_STREQ(pszValue, "second");
    EXPECT_EQ(zb_HashGetNextPtr(ph, &pszKey, &pszValue, &lData, &fFound), 0);
    EXPECT_STREQ(pszKey, "key");
    EXPECT_STREQ(pszValue, "first");
    EXPECT_EQ(lData, 42);
    EXPECT_EQ(zb_HashGetNextPtr(ph, &pszKey, &pszValue, &lData, &fFound), 1);

    // A failed search leaves nothing for ReplacePat to overwrite.
    EXPECT_EQ(zb_HashFindFirst(ph, "none", szValue, sizeof szValue, &lData, &fFound), 1);
    EXPECT_EQ(fFound, 0);
    EXPECT_EQ(zb_HashReplacePat(ph, 7), 1);
    EXPECT_EQ(zb_HashGetNext(ph, szValue, sizeof szValue, &lData, &fFound), 1);
    zb_HashFree(&ph);
}

TEST(ZbHashIncr, CountsPairs) {
    hashRecType* ph = zb_HashNew(2, 0, 20);
    for (int i = 0; i < 3; i++) EXPECT_EQ(zb_HashIncr(ph, "k", 0, "v"), 0);
    EXPECT_EQ(Walk(ph), (std::vector<std::string>{"k|3|v"}));
    zb_HashIncr(ph, "k", 0, "w");
    // A new pair starts at the given number plus one, 5 + 1 = 6. For a pair already there the
    // number is ignored: the next call only takes "v" from 3 to 4.
    zb_HashIncr(ph, "k", 5, "");
    zb_HashIncr(ph, "k", 5, "v");
    EXPECT_EQ(Walk(ph), (std::vector<std::string>{"k|6|", "k|1|w", "k|4|v"}));
    std::string sLong(32758, 'k');
    // Where zb_HashAdd returns 1 for an entry that is too long (11 + 32758 = 32769), counting ends
    // the program.
    EXPECT_EXIT(zb_HashIncr(ph, sLong.c_str(), 0, ""), testing::ExitedWithCode(17713 % 256),
                "^zb_hash: Fatal\\(17713\\): undefined error/kkk");
    zb_HashFree(&ph);
}

TEST(ZbHashMemberPtr, InternedPointersStayValid) {
    hashRecType* ph = zb_HashNew(1000, 100, 20);
    std::string sA = "form";
    const char *psz1 = nullptr, *psz2 = nullptr;
    // The result tells whether the string was new: -1 when it was added just now, 0 when it was
    // there already. Either way the pointer leads to the table's own copy, not to the caller's
    // string.
    EXPECT_EQ(zb_HashMemberPtr(ph, sA.c_str(), &psz1), -1);
    EXPECT_EQ(zb_HashMemberPtr(ph, std::string("form").c_str(), &psz2), 0);
    EXPECT_EQ(psz1, psz2);
    EXPECT_NE(psz1, sA.c_str());
    long lData = 0;
    const char* pszValue = nullptr;
    zb_HashFindFirstPtr(ph, "form", nullptr, &pszValue, &lData, nullptr);
    EXPECT_STREQ(pszValue, "");
    EXPECT_EQ(lData, 1);

    // Many strings over many pages and long chains: every one found again at its first pointer.
    testing::internal::CaptureStderr();
    std::vector<const char*> rgpsz;
    for (int i = 0; i < 50000; i++) {
        const char* psz = nullptr;
        ASSERT_EQ(zb_HashMemberPtr(ph, ("w" + std::to_string(i)).c_str(), &psz), -1);
        rgpsz.push_back(psz);
    }
    testing::internal::GetCapturedStderr();
    // The entries need about 790000 bytes, some 24 pages. Pages are added while earlier pointers
    // are in use, so a page must keep its address when the table grows.
    EXPECT_GT(ph->cDataPages, 10);
    for (int i = 0; i < 50000; i++) {
        const char* psz = nullptr;
        ASSERT_EQ(zb_HashMemberPtr(ph, ("w" + std::to_string(i)).c_str(), &psz), 0);
        ASSERT_EQ(psz, rgpsz[static_cast<size_t>(i)]);
        ASSERT_EQ(std::string(psz), "w" + std::to_string(i));
    }
    EXPECT_EQ(ph->cRecs, 50001);
    EXPECT_STREQ(psz1, "form");
    zb_HashFree(&ph);
}

TEST(ZbHashWarn, FullTableWarnsOnceAt6554) {
    hashRecType* ph = zb_HashNew(1000, 0, 20);
    ASSERT_EQ(ph->cSlots, 8192);
    testing::internal::CaptureStderr();
    // These 6553 records stay one below the mark of 6554, so nothing may be written yet.
    for (int i = 0; i < 6553; i++) zb_HashAdd(ph, ("k" + std::to_string(i)).c_str(), 0, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    long lPos = ph->lPos;  // the statistics are written before the entry

    testing::internal::CaptureStderr();
    zb_HashAdd(ph, "new", 0, "");
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sErr,
              "zb_hash: Warn(17034): Hash table over 80% full; inserting key new\n"
              "zb_hash: Warn(17035): #: tab 8192, full " +
                  std::to_string(ph->cFull) + ", recs 6554, sz " + std::to_string(lPos) + "\n");
    testing::internal::CaptureStderr();
    // The table goes on taking entries past the mark, and the warning is not repeated.
    for (int i = 0; i < 3000; i++) zb_HashAdd(ph, ("m" + std::to_string(i)).c_str(), 0, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ph->cRecs, 9554);
    zb_HashFree(&ph);
}

TEST(ZbHashWalk, WholeTableAndCutStrings) {
    hashRecType* ph = zb_HashNew(2, 0, 20);
    char szKey[8], szValue[8];
    long lData = 0;
    EXPECT_EQ(zb_HashFirstData(ph, szKey, sizeof szKey, szValue, sizeof szValue, &lData), -1);

    // The walk follows the slots, not the order of adding, so the two sides are compared as
    // unordered collections. Each of the 100 keys occurs three times, and all its entries must
    // come out.
    std::multiset<std::string> setWant;
    for (int i = 0; i < 300; i++) {
        std::string sKey = "key" + std::to_string(i % 100), sValue = "v" + std::to_string(i);
        zb_HashAdd(ph, sKey.c_str(), i, sValue.c_str());
        setWant.insert(sKey + "|" + std::to_string(i) + "|" + sValue);
    }
    std::vector<std::string> rgs = Walk(ph);
    EXPECT_EQ(std::multiset<std::string>(rgs.begin(), rgs.end()), setWant);
    EXPECT_EQ(zb_HashNextData(ph, szKey, sizeof szKey, szValue, sizeof szValue, &lData), -1);
    zb_HashFree(&ph);

    ph = zb_HashNew(2, 0, 20);
    zb_HashAdd(ph, "short", 1, "a value that is long");
    zb_HashAdd(ph, "a long key", 2, "ok");
    zb_HashAdd(ph, "a long key", 3, "long value");
    zb_HashAdd(ph, "1234567", 4, "7654321");
    std::map<std::string, int> mapRes;
    for (int iRes = zb_HashFirstData(ph, szKey, sizeof szKey, szValue, sizeof szValue, &lData); iRes >= 0;
         iRes = zb_HashNextData(ph, szKey, sizeof szKey, szValue, sizeof szValue, &lData))
        mapRes[std::string(szKey) + "|" + szValue] = iRes;
    // The result adds 1 for a cut key and 2 for a cut value. Buffers of 8 bytes hold 7 characters,
    // so "1234567" still fits whole and gives 0.
    EXPECT_EQ(
        mapRes,
        (std::map<std::string, int>{
            {"short|a value", 2}, {"a long |ok", 1}, {"a long |long va", 3}, {"1234567|7654321", 0}}));
    zb_HashFree(&ph);
}

TEST(ZbHashFileIn, LinesKeysAndInverse) {
    std::string sPath = TempPath("in.txt");
    WriteFile(sPath, "a x y\n\nb\n  c\t 1 2  \r\n \t\nlast no newline");
    hashRecType* ph = nullptr;
    ASSERT_EQ(zb_HashFileIn(&ph, sPath.c_str(), 0), 0);
    ASSERT_NE(ph, nullptr);
    EXPECT_EQ(Values(ph, "a"), (std::vector<std::string>{"x y"}));
    // A key alone on its line gets a number as its value.
    EXPECT_EQ(Values(ph, "b"), (std::vector<std::string>{"2"}));
    // Blanks before the key and between key and value are dropped, those at the end of the value
    // are kept, and the carriage return goes with the line end.
    EXPECT_EQ(Values(ph, "c"), (std::vector<std::string>{"1 2  "}));
    // The last line has no newline and is loaded all the same.
    EXPECT_EQ(Values(ph, "last"), (std::vector<std::string>{"no newline"}));
    EXPECT_EQ(ph->cRecs, 4);
    EXPECT_EQ(Walk(ph).size(), 4u);
    zb_HashFree(&ph);

    // With the last argument 1 the two parts change places: the value becomes the key.
    ASSERT_EQ(zb_HashFileIn(&ph, sPath.c_str(), 1), 0);
    EXPECT_EQ(Values(ph, "x y"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Values(ph, "2"), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Values(ph, "1 2  "), (std::vector<std::string>{"c"}));
    EXPECT_EQ(Values(ph, "no newline"), (std::vector<std::string>{"last"}));
    EXPECT_EQ(ph->cRecs, 4);
    zb_HashFree(&ph);
    unlink(sPath.c_str());
}

TEST(ZbHashFileIn, SizingRules) {
    struct {
        const char* pszName;
        int cLines;
        std::string sLine;
        long cSlots, cbLine;
        long cbData;  // bytes + 10 x lines (+ 9 x lines for single keys)
    } rgCase[] = {
        {"empty", 0, "", 8192, 150, 0},
        {"pairs", 99, "k v", 8192, 150, 99 * 4 + 990},
        {"keys", 100, "key", 8192, 150, 100 * 4 + 1000 + 900},
        {"many", 20000, "key value", 24576, 150, 20000L * 10 + 200000},
        {"wide", 3, std::string(205, 'k') + " v", 8192, 300, 3 * 208 + 30},
    };
    for (const auto& c : rgCase) {
        std::string sPath = TempPath(c.pszName), sText;
        for (int i = 0; i < c.cLines; i++) sText += c.sLine + "\n";
        WriteFile(sPath, sText);
        hashRecType* ph = nullptr;
        ASSERT_EQ(zb_HashFileIn(&ph, sPath.c_str(), 0), 0) << c.pszName;
        EXPECT_EQ(ph->cSlots, c.cSlots) << c.pszName;
        EXPECT_EQ(ph->cbLine, c.cbLine) << c.pszName;
        // The pages reserved from the estimate are enough for the load. For "many" it is 400000
        // bytes, 13 pages, while the entries take 18 bytes each, 360000 in all.
        EXPECT_EQ(ph->cDataPages, (c.cbData + 32767) / 32768) << c.pszName;
        // Equal lines are not merged: 99 times "k v" gives 99 records.
        EXPECT_EQ(ph->cRecs, c.cLines) << c.pszName;
        zb_HashFree(&ph);
        unlink(sPath.c_str());
    }
}

TEST(ZbHashFileIn, Failures) {
    hashRecType* ph = nullptr;
    std::string sMissing = TempPath("missing");
    EXPECT_EXIT(zb_HashFileIn(&ph, sMissing.c_str(), 0), testing::ExitedWithCode(13010 % 256),
                "^zb_base: Fatal\\(13010\\): Cannot open input file: .*missing\n$");
    std::string sPath = TempPath("long.txt");
    WriteFile(sPath, "a b\n" + std::string(40000, 'q') + " v\n");
    EXPECT_EXIT(zb_HashFileIn(&ph, sPath.c_str(), 0), testing::ExitedWithCode(17702 % 256),
                "^zb_hash: Fatal\\(17702\\): Line too long for a table entry; key: qqq");
    unlink(sPath.c_str());
}

TEST(ZbHashFileOut, WritesAndReadsBack) {
    hashRecType* ph = zb_HashNew(2, 0, 4);
    zb_HashAdd(ph, "k", 1, "old value");
    zb_HashAdd(ph, "k", -5, "new");
    std::string sLong(300, 'L');
    zb_HashAdd(ph, "wide", 7, sLong.c_str());  // longer than the work buffer: it grows
    std::string sPath = TempPath("out.txt");
    ASSERT_EQ(zb_HashFileOut(ph, sPath.c_str()), 0);
    std::string sText = ReadFile(sPath);
    std::string sK = "k -5 new\nk 1 old value\n", sWide = "wide 7 " + sLong + "\n";
    // Within a key the newest entry is written first, but which key comes first depends on the
    // slots, so both orders are right.
    EXPECT_TRUE(sText == sK + sWide || sText == sWide + sK) << sText;
    zb_HashFree(&ph);

    ASSERT_EQ(zb_HashFileIn(&ph, sPath.c_str(), 0), 0);
    // Reading back is not an exact inverse. The number becomes part of the value, and since the
    // file lists the newest entry first, the order within a key turns round.
    EXPECT_EQ(Values(ph, "k"), (std::vector<std::string>{"1 old value", "-5 new"}));
    zb_HashFree(&ph);
    unlink(sPath.c_str());

    ph = zb_HashNew(2, 0, 20);
    zb_HashAdd(ph, std::string(32750, 'x').c_str(), 0, "");  // 32750 + 16 = 32766: still written
    ASSERT_EQ(zb_HashFileOut(ph, sPath.c_str()), 0);
    EXPECT_EQ(ReadFile(sPath), std::string(32750, 'x') + " 0 \n");
    // The table accepts this key, as 11 + 32751 = 32762 is within a page, but the writer does not:
    // 32751 + 16 = 32767 is one over its limit.
    zb_HashAdd(ph, std::string(32751, 'y').c_str(), 0, "");
    EXPECT_EXIT(zb_HashFileOut(ph, sPath.c_str()), testing::ExitedWithCode(17036 % 256),
                "zb_hash: Fatal\\(17036\\): Data too long: 32767\n$");
    // The failed write left the file written before as it was.
    EXPECT_EQ(ReadFile(sPath), std::string(32750, 'x') + " 0 \n");
    std::string sNoDir = TempPath("nodir") + "/x";
    // The table still holds the key that is too long, yet the open error is reported: the file is
    // opened before the entries are measured.
    EXPECT_EXIT(zb_HashFileOut(ph, sNoDir.c_str()), testing::ExitedWithCode(13011 % 256),
                "^zb_base: Fatal\\(13011\\): Cannot open output file: ");
    zb_HashFree(&ph);
    unlink(sPath.c_str());
}

TEST(ZbHashStat, Text) {
    hashRecType* ph = zb_HashNew(9000, 0, 20);
    zb_HashAdd(ph, "a", 0, "b");
    char sz[ZB_HASH_STAT_SIZE];
    EXPECT_EQ(zb_HashStat(ph, sz, sizeof sz), 0);
    // The size is the next free position: 8 plus an entry of 10 + 1 + 1 = 12 bytes.
    EXPECT_STREQ(sz, "tab 16384, full 1, recs 1, sz 20");
    char szSmall[8];
    zb_HashStat(ph, szSmall, sizeof szSmall);
    EXPECT_STREQ(szSmall, "tab 163");
    zb_HashFree(&ph);
}

}  // namespace
