// Checked output: whole files replaced only when complete (also when a write fails or the program
// ends by a fatal message), symbolic links, devices, the check before work, and checked streams.
#include "zb_outfile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zb_base.h"
#include "zt_tempdir.h"

namespace {

// A new directory within the test process's own.
std::string NewDir() {
    return MakeTempDir(TestTempDir("zb_outfile_test") + "/dXXXXXX");
}

void WriteFile(const std::string& sPath, const std::string& sText) {
    FILE* f = fopen(sPath.c_str(), "wb");
    fwrite(sText.data(), 1, sText.size(), f);
    fclose(f);
}

std::string ReadFile(const std::string& sPath) {
    std::string s;
    FILE* f = fopen(sPath.c_str(), "rb");
    if (!f) return "<none>";
    char rgch[4096];
    size_t cb;
    while ((cb = fread(rgch, 1, sizeof rgch, f)) > 0) s.append(rgch, cb);
    fclose(f);
    return s;
}

// The names in a directory, sorted: what a writer left behind.
std::vector<std::string> Names(const std::string& sDir) {
    std::vector<std::string> v;
    DIR* pdir = opendir(sDir.c_str());
    for (dirent* pde; pdir && (pde = readdir(pdir));)
        if (std::string(pde->d_name) != "." && std::string(pde->d_name) != "..") v.push_back(pde->d_name);
    if (pdir) closedir(pdir);
    std::sort(v.begin(), v.end());
    return v;
}

mode_t Mode(const std::string& sPath) {
    struct stat st;
    return stat(sPath.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(OutFile, ReplacesTheFileOnlyWhenCommitted) {
    std::string sDir = NewDir(), sPath = sDir + "/model.txt";
    WriteFile(sPath, "old");
    chmod(sPath.c_str(), 0640);
    {
        zb_outFileRecType of;
        ASSERT_EQ(zb_OutFileOpen(&of, sPath.c_str()), 0);
        ASSERT_EQ(zb_OutFileWrite(&of, "new ", 4), 0);
        FILE* f = zb_OutFileStream(&of);
        ASSERT_NE(f, nullptr);
        fprintf(f, "text");
        // Until the commit the old file is whole and the new one lies beside it.
        EXPECT_EQ(ReadFile(sPath), "old");
        EXPECT_EQ(Names(sDir).size(), 2u);
        ASSERT_EQ(zb_OutFileCommit(&of), 0);
    }
    EXPECT_EQ(ReadFile(sPath), "new text");
    EXPECT_EQ(Names(sDir), std::vector<std::string>{"model.txt"});
    EXPECT_EQ(Mode(sPath), 0640u);  // a replaced file keeps its permissions

    // Given up, by the owner or by leaving the scope: the old file stays, nothing else is left.
    {
        zb_outFileRecType of;
        ASSERT_EQ(zb_OutFileOpen(&of, sPath.c_str()), 0);
        zb_OutFileWrite(&of, "cut", 3);
    }
    zb_outFileRecType of;
    ASSERT_EQ(zb_OutFileOpen(&of, sPath.c_str()), 0);
    zb_OutFileWrite(&of, "cut", 3);
    zb_OutFileAbandon(&of);
    EXPECT_EQ(zb_OutFileCommit(&of), 1);
    EXPECT_EQ(ReadFile(sPath), "new text");
    EXPECT_EQ(Names(sDir), std::vector<std::string>{"model.txt"});

    // A new file gets the mode asked for, less the process mask.
    mode_t mask = umask(022);
    std::string sErr;
    ASSERT_EQ(zb_OutFileWriteAll((sDir + "/a").c_str(), "a", 1, &sErr), 0) << sErr;
    zb_outFileRecType ofx;
    ASSERT_EQ(zb_OutFileOpen(&ofx, (sDir + "/x").c_str(), 0777), 0);
    ASSERT_EQ(zb_OutFileCommit(&ofx), 0);
    umask(mask);
    EXPECT_EQ(Mode(sDir + "/a"), 0644u);
    EXPECT_EQ(Mode(sDir + "/x"), 0755u);
}

// A write that fails (here beyond the file size limit, the way a full disk fails) makes the commit
// fail; the old file stays and no temporary file is left.
TEST(OutFile, FailedWriteKeepsTheOldFile) {
    std::string sDir = NewDir(), sPath = sDir + "/pool.txt";
    WriteFile(sPath, "old pool");
    std::string sBig(64 * 1024, 'x');
    struct rlimit rlOld;
    getrlimit(RLIMIT_FSIZE, &rlOld);
    struct rlimit rl = rlOld;
    rl.rlim_cur = 16 * 1024;
    void (*pfnOld)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &rl), 0);
    std::string sErr;
    int rAll = zb_OutFileWriteAll(sPath.c_str(), sBig.data(), sBig.size(), &sErr);
    zb_outFileRecType of;
    int rOpen = zb_OutFileOpen(&of, sPath.c_str());
    FILE* f = zb_OutFileStream(&of);
    for (int i = 0; f && i < 1000; i++) fputs("a line of the stream\n", f);
    int rCommit = zb_OutFileCommit(&of);
    setrlimit(RLIMIT_FSIZE, &rlOld);
    signal(SIGXFSZ, pfnOld);
    EXPECT_EQ(rAll, 1);
    EXPECT_EQ(sErr, sPath + ": File too large");
    EXPECT_EQ(rOpen, 0);
    EXPECT_EQ(rCommit, 1);
    EXPECT_EQ(zb_OutFileError(&of), sPath + ": File too large");
    EXPECT_EQ(ReadFile(sPath), "old pool");
    EXPECT_EQ(Names(sDir), std::vector<std::string>{"pool.txt"});
}

// A fatal message ends the program by exit(): the file being written is not left behind.
TEST(OutFile, FatalExitRemovesTheTemporaryFile) {
    std::string sDir = NewDir(), sPath = sDir + "/model.txt";
    WriteFile(sPath, "old");
    EXPECT_EXIT(
        {
            zb_outFileRecType of;
            zb_OutFileOpen(&of, sPath.c_str());
            zb_OutFileWrite(&of, "half", 4);
            zb_FatalError(ZB_MOD_APP, 30, sPath.c_str());
        },
        testing::ExitedWithCode(18030 % 256), "Cannot write features to ");
    EXPECT_EQ(ReadFile(sPath), "old");
    EXPECT_EQ(Names(sDir), std::vector<std::string>{"model.txt"});
}

TEST(OutFile, FollowsLinksAndWritesDevicesDirectly) {
    std::string sDir = NewDir();
    WriteFile(sDir + "/target", "old");
    ASSERT_EQ(symlink("target", (sDir + "/link").c_str()), 0);
    ASSERT_EQ(symlink("new", (sDir + "/dangling").c_str()), 0);
    std::string sErr;
    ASSERT_EQ(zb_OutFileWriteAll((sDir + "/link").c_str(), "via link", 8, &sErr), 0) << sErr;
    ASSERT_EQ(zb_OutFileWriteAll((sDir + "/dangling").c_str(), "made", 4, &sErr), 0) << sErr;
    struct stat st;
    ASSERT_EQ(lstat((sDir + "/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(sDir + "/target"), "via link");
    EXPECT_EQ(ReadFile(sDir + "/new"), "made");
    EXPECT_EQ(Names(sDir), (std::vector<std::string>{"dangling", "link", "new", "target"}));

    EXPECT_EQ(zb_OutFileWriteAll("/dev/null", "x", 1, &sErr), 0) << sErr;
    EXPECT_EQ(zb_OutFileWriteAll("/dev/full", "x", 1, &sErr), 1);
    EXPECT_EQ(sErr, "/dev/full: No space left on device");
}

// What cannot be written is found by the check before the work, and by the opening, alike; the check
// leaves nothing behind.
TEST(OutFile, CheckBeforeTheWork) {
    std::string sDir = NewDir();
    WriteFile(sDir + "/old", "old");
    struct {
        std::string sName;
        const char* pszReason;  // null: can be written
    } rgcase[] = {
        {sDir + "/new", nullptr},
        {sDir + "/old", nullptr},
        {"/dev/null", nullptr},
        {sDir, "Is a directory"},
        {sDir + "/none/x", "No such file or directory"},
        {sDir + "/old/x", "Not a directory"},
        {"", "No such file or directory"},
    };
    for (const auto& c : rgcase) {
        std::string sErr;
        int r = zb_OutFileCheck(c.sName.c_str(), &sErr);
        zb_outFileRecType of;
        int rOpen = zb_OutFileOpen(&of, c.sName.c_str());
        zb_OutFileAbandon(&of);
        EXPECT_EQ(r, c.pszReason ? 1 : 0) << c.sName;
        EXPECT_EQ(rOpen, r) << c.sName;
        if (c.pszReason) {
            EXPECT_EQ(sErr, c.sName + ": " + c.pszReason);
            EXPECT_EQ(zb_OutFileError(&of), sErr);
        }
    }
    EXPECT_EQ(Names(sDir), std::vector<std::string>{"old"});
    EXPECT_EQ(ReadFile(sDir + "/old"), "old");
    // Without write permission (which binds every user but the superuser) nothing is replaced.
    if (geteuid() != 0) {
        chmod((sDir + "/old").c_str(), 0444);
        std::string sErr;
        EXPECT_EQ(zb_OutFileCheck((sDir + "/old").c_str(), &sErr), 1);
        EXPECT_EQ(sErr, sDir + "/old: Permission denied");
        chmod(sDir.c_str(), 0555);
        EXPECT_EQ(zb_OutFileCheck((sDir + "/new").c_str(), &sErr), 1);
        chmod(sDir.c_str(), 0755);
    }
}

TEST(OutStream, CloseReportsFailedWrites) {
    std::string sDir = NewDir();
    std::string sErr;
    FILE* f = fopen((sDir + "/copy").c_str(), "w");
    fputs("line\n", f);
    EXPECT_EQ(zb_OutStreamClose(f, &sErr), 0);
    f = fopen("/dev/full", "w");
    fputs("line\n", f);
    EXPECT_EQ(zb_OutStreamClose(f, &sErr), 1);
    EXPECT_EQ(sErr, "No space left on device");
    // An unbuffered stream has failed before: the failure is still found.
    f = fopen("/dev/full", "w");
    setvbuf(f, nullptr, _IONBF, 0);
    fputs("line\n", f);
    EXPECT_EQ(zb_OutStreamClose(f, &sErr), 1);
}

TEST(OutStream, StandardOutputOnAFullDevice) {
    EXPECT_EXIT(
        {
            freopen("/dev/full", "w", stdout);
            printf("tagged text\n");
            exit(zb_StdoutClose("prog"));
        },
        testing::ExitedWithCode(1), "^prog: cannot write standard output: No space left on device\n$");
    EXPECT_EXIT(
        {
            freopen("/dev/null", "w", stdout);
            printf("tagged text\n");
            int r = zb_StdoutClose("prog");
            // A late message still flushes the stream: that is harmless.
            printf("late\n");
            fflush(stdout);
            exit(r);
        },
        testing::ExitedWithCode(0), "^$");
}

}  // namespace
