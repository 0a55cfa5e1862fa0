// Numbered messages, memory and file wrappers, string lists, round buffers, language environment.
#include "zb_base.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The process id keeps test programs that run at the same time from using each other's files.
std::string TempPath(const char* pszName) {
    return std::string(testing::TempDir()) + "zb_base_" + std::to_string(getpid()) + "_" + pszName;
}

// The printed number is 10000 plus 1000 times the module plus the message number: 6 and 25 give
// 16025, 7 and 712 give 17712. The exit status keeps its low 8 bits, so 16025 is seen as 153. A
// number without a text of its own prints "undefined error/" before the argument.
TEST(ZbMessages, FatalLinesAndStatus) {
    EXPECT_EXIT(
        zb_FatalError(6, 25, "3 (before =) of file(par) x.par"), testing::ExitedWithCode(16025 % 256),
        "^zb_arg: Fatal\\(16025\\): Parse error at line 3 \\(before =\\) of file\\(par\\) x.par\n$");
    EXPECT_EXIT(zb_FatalError(7, 712, "abc"), testing::ExitedWithCode(17712 % 256),
                "^zb_hash: Fatal\\(17712\\): undefined error/abc\n$");
    EXPECT_EXIT(zb_LnFatalError(6, 25, 12, "abc"), testing::ExitedWithCode(16025 % 256),
                "Parse error at line \\[ln 12\\] abc\n$");
    // A line number of -1 means that none is known, and the [ln ...] part is left out.
    EXPECT_EXIT(zb_LnFatalError(6, 25, -1, "abc"), testing::ExitedWithCode(16025 % 256),
                "Parse error at line abc\n$");
    // This call takes the program name and the exit status directly instead of a module and
    // message number; 298 reaches the parent as 42.
    EXPECT_EXIT(zb_Error("morfa", "GetValue NF", " failed", 298), testing::ExitedWithCode(298 % 256),
                "^morfa: GetValue NF failed\n$");
}

TEST(ZbMessages, WarningAndLogLines) {
    testing::internal::CaptureStderr();
    zb_Warning(7, 34, "abc");
    zb_Warning(7, 701, "x");
    // A log message with a known number prints neither the number nor a colon after the module
    // name; only the unknown 769 below shows its number.
    zb_Log(3, 10, "f");
    zb_Log(3, 769, "g");
    zb_LnWarning(7, 34, 5, "k");
    // Status 0 makes the call print its line and return, where any other status used here ends the
    // process.
    zb_Error("p", "a", "b", 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zb_hash: Warn(17034): Hash table over 80% full; inserting key abc\n"
              "zb_hash: Warn(17701): undefined code/x\n"
              "zb_base Cannot open input file: f\n"
              "zb_base: Log(13769): undefined code/g\n"
              "zb_hash: Warn(17034): Hash table over 80% full; inserting key [ln 5] k\n"
              "p: ab\n");
}

// zb_Read gives the full count or 0, so a file of 4 bytes asked for 10 gives 0, the same as an
// empty read. zb_ReadMax is the one that reports a partial count.
TEST(ZbFiles, ReadSemantics) {
    std::string sPath = TempPath("four");
    { std::ofstream(sPath) << "abcd"; }
    char rgch[16];
    int fd = zb_Open(sPath.c_str(), "r");
    EXPECT_EQ(zb_Read(fd, rgch, 10), 0);  // end of file met before 10 bytes
    zb_Close(fd);
    // The short read has already moved past the four bytes, so the file is reopened to start from
    // the beginning.
    fd = zb_Open(sPath.c_str(), "r");
    EXPECT_EQ(zb_Read(fd, rgch, 4), 4);
    EXPECT_EQ(zb_Read(fd, rgch, 0), 0);
    // A negative count is handed back unchanged and is not treated as a fatal error.
    EXPECT_EQ(zb_Read(fd, rgch, -3), -3);
    zb_Close(fd);
    fd = zb_Open(sPath.c_str(), "r");
    EXPECT_EQ(zb_ReadMax(fd, rgch, 10), 4);
    zb_Close(fd);
    EXPECT_EXIT(zb_Read(-1, rgch, 10), testing::ExitedWithCode(13014 % 256), "Fatal\\(13014\\)");
    EXPECT_EXIT(zb_Open("/nonexistent/x", "r"), testing::ExitedWithCode(13010 % 256),
                "zb_base: Fatal\\(13010\\): Cannot open input file: /nonexistent/x");
    EXPECT_EXIT(zb_Open("/nonexistent/x", "w"), testing::ExitedWithCode(13011 % 256), "13011");
    EXPECT_EXIT(zb_Close(-1), testing::ExitedWithCode(13013 % 256), "handle: -1");
    unlink(sPath.c_str());
}

TEST(ZbFiles, ReadLnAndWriteRoundTrip) {
    std::string sPath = TempPath("lines");
    int fd = zb_Open(sPath.c_str(), "w");
    EXPECT_EQ(zb_Write(fd, "one\n\nthree-long", 15), 15);
    zb_Close(fd);
    fd = zb_Open(sPath.c_str(), "r");
    // The maximum passed to zb_ReadLn leaves out the closing null, so 5 characters need 6 bytes.
    char sz[6];
    EXPECT_EQ(zb_ReadLn(fd, sz, 5), 3);
    EXPECT_STREQ(sz, "one");
    // An empty line returns 0 and an empty string, exactly like the end of the file below; the
    // result alone cannot tell them apart.
    EXPECT_EQ(zb_ReadLn(fd, sz, 5), 0);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(zb_ReadLn(fd, sz, 5), 5);  // cut at the maximum
    EXPECT_STREQ(sz, "three");
    // What was cut off is not lost: "three-long" comes back as "three" and then "-long".
    EXPECT_EQ(zb_ReadLn(fd, sz, 5), 5);
    EXPECT_EQ(zb_ReadLn(fd, sz, 5), 0);  // end of file
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(zb_Seek(fd, 1, SEEK_SET), 1);
    zb_Close(fd);
    unlink(sPath.c_str());
}

TEST(ZbLog, OpenAppendsAndClose) {
    char szCwd[4096];
    ASSERT_TRUE(getcwd(szCwd, sizeof(szCwd)));
    // Changing directory and redirecting stderr would disturb the remaining tests, so all of it
    // happens in a child, with a different status for each failed step. An empty and a null name
    // both select stderr.log, and "first" must survive the second opening.
    EXPECT_EXIT(
        {
            if (chdir(testing::TempDir().c_str()) != 0) exit(3);
            unlink("stderr.log");
            zb_OpenLog("");
            if (strcmp(zb_GetLogFileName(), "stderr.log") != 0) exit(4);
            fprintf(stderr, "first\n");
            zb_CloseLog();
            if (zb_GetLogFileName()[0] != '\0') exit(5);
            zb_OpenLog(nullptr);
            fprintf(stderr, "second\n");
            fflush(stderr);
            std::ifstream f("stderr.log");
            std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            unlink("stderr.log");
            exit(s == "first\nsecond\n" ? 0 : 6);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ZbLists, SortInUniqueAndOrders) {
    zb_listsz* pHead = nullptr;
    zb_listsz* pB = zb_listszSortIn(&pHead, "b", ZB_SORT_ASC, 1);
    zb_listszSortIn(&pHead, "a", ZB_SORT_ASC, 1);
    // With the last argument 1 a string already in the list is not added again; the node that
    // holds it is returned.
    EXPECT_EQ(zb_listszSortIn(&pHead, "b", ZB_SORT_ASC, 1), pB);
    zb_listszSortIn(&pHead, "c", ZB_SORT_ASC, 1);
    std::string s;
    for (zb_listsz* p = pHead; p; p = p->pNext) s += p->psz;
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(zb_listszInList(pHead, "c")->psz, std::string("c"));
    EXPECT_EQ(zb_listszInList(pHead, "d"), nullptr);
    // An unknown sort order gives null instead of a node.
    EXPECT_EQ(zb_listszSortIn(&pHead, "x", 7, 0), nullptr);
    zb_listszFreeListCopy(pHead);
    // Released nodes are recycled first.
    zb_listsz* pFree = zb_listszFreeHead;
    ASSERT_NE(pFree, nullptr);
    EXPECT_EQ(zb_listszNew(nullptr), pFree);

    // The old head now points to released nodes, so the second list has to start from null.
    pHead = nullptr;
    // With the last argument 0 duplicates are kept, so both b strings appear in the descending
    // result.
    for (const char* psz : {"b", "c", "a", "b"}) zb_listszSortIn(&pHead, psz, ZB_SORT_DESC, 0);
    s.clear();
    for (zb_listsz* p = pHead; p; p = p->pNext) s += p->psz;
    EXPECT_EQ(s, "cbba");
    std::string sLong(32001, 'x');
    // The copying variants refuse a string of this length with null and do not end the process.
    EXPECT_EQ(zb_listszNewCopy(sLong.c_str()), nullptr);
    EXPECT_EQ(zb_listszSortInCopy(&pHead, sLong.c_str(), ZB_SORT_ASC, 0), nullptr);
}

// The flag goes up with the put that fills the last of the two places and comes down with the
// first get, which returns the oldest value, 7 before 8.
TEST(ZbRound, FullFlag) {
    zb_cbRecType* pcb = nullptr;
    ASSERT_EQ(zb_cbInit(&pcb, 2), 0);
    zb_cbPut(pcb, 7);
    EXPECT_EQ(pcb->fFull, 0);
    zb_cbPut(pcb, 8);
    EXPECT_EQ(pcb->fFull, 1);
    long l = 0;
    zb_cbGet(pcb, &l);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(pcb->fFull, 0);
    zb_cbFree(pcb);
    EXPECT_EXIT(zb_cbInit(&pcb, 8001), testing::ExitedWithCode(13018 % 256),
                "To large round buffer alloc request: 8001");
}

// The code is matched regardless of case and stored in capitals. One record is reused throughout,
// so the flag going from 1 to 0 and the empty prefix for "en" also show that each call replaces
// the values of the language before.
TEST(ZbLang, Table) {
    zb_langEnvRecType env;
    zb_SetLangEnv(&env, "pl");
    EXPECT_STREQ(env.szLangCode, "PL");
    EXPECT_STREQ(env.szNegPrefix, "nie");
    EXPECT_STREQ(env.szSuperlPrefix, "naj");
    EXPECT_EQ(env.fLangFlag, 1);
    zb_SetLangEnv(&env, "Cz");
    EXPECT_STREQ(env.szSuperlPrefix, "nej");
    EXPECT_EQ(env.fLangFlag, 0);
    zb_SetLangEnv(&env, "en");
    EXPECT_STREQ(env.szNegPrefix, "");
    EXPECT_EXIT(zb_SetLangEnv(&env, "FR"), testing::ExitedWithCode(13017 % 256),
                "zb_base: Fatal\\(13017\\): Language/environment wrong abbreviation: FR");
}

TEST(ZbMemory, AllocFailureIsFatal) {
    // The message shows the size as the signed number that was passed, not as a huge unsigned one.
    EXPECT_EXIT(zb_LongAlloc(-5), testing::ExitedWithCode(13012 % 256),
                "Cannot allocate memory; bytes == -5");
    void* p = zb_LongAlloc(100000);
    // The block may move, so the returned pointer replaces the old one. Both sizes are beyond what
    // 16 bits can hold.
    p = zb_LongReAlloc(p, 200000);
    zb_Free(p);
    zb_Free(nullptr);
}

}  // namespace
