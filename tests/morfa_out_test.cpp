// The analyzer's output buffer: bytes reach the file in the order written whatever their sizes
// against the buffer, a closed output writes through, and a failed write ends the run.
#include "morfa_out.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& sName) {
    std::string s;
    FILE* f = fopen(sName.c_str(), "rb");
    if (!f) return "(missing)";
    for (int ch; (ch = fgetc(f)) != EOF;) s.push_back(static_cast<char>(ch));
    fclose(f);
    return s;
}

// Writes of sizes below, at and above an 8-byte buffer, and what the file holds at each flush.
TEST(MorfaOut, BytesKeepTheirOrderAcrossTheBuffer) {
    struct outCaseRecType {
        std::vector<std::string> rgsWrite;
        std::string sBeforeClose;  // in the file before the close: what overflowed the buffer
    } rgcase[] = {
        {{"abc", "de"}, ""},
        {{"abcdefgh"}, ""},            // a write that fills the buffer exactly waits in it
        {{"abcdefghi"}, "abcdefghi"},  // a longer one goes straight through
        {{"abcde", "fghi"}, "abcde"},
        {{"ab", "0123456789", "cd"}, "ab0123456789"},
        {{"", "abcdefg", "h", "i"}, "abcdefgh"},
    };
    std::string sName = std::string(testing::TempDir()) + "morfa_out_" + std::to_string(getpid());
    for (const outCaseRecType& c : rgcase) {
        int fd = open(sName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        outRecType out{};
        OutOpen(&out, fd, 8, "morfa");
        std::string sAll;
        for (const std::string& s : c.rgsWrite) {
            WriteOutput(&out, s.data(), s.size());
            sAll += s;
        }
        EXPECT_EQ(ReadFile(sName), c.sBeforeClose) << sAll;
        OutClose(&out);
        EXPECT_EQ(ReadFile(sName), sAll);
        close(fd);
    }
    remove(sName.c_str());
}

// A full device: the buffered bytes cannot be written at the flush, and the run ends with the
// scanner's status for failures of its machinery.
TEST(MorfaOut, FailedWriteEndsTheRun) {
    int fd = open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    outRecType out{};
    OutOpen(&out, fd, 8, "morfa");
    WriteOutputSz(&out, "abc");
    EXPECT_EXIT(OutFlush(&out), testing::ExitedWithCode(MORFA_OUT_FAILURE),
                "morfa: input scanner: cannot write the output: No space left on device");
    close(fd);
}

}  // namespace
