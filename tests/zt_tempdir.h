// The temporary directory of a test process, removed when the process ends.
#ifndef ZT_TEMPDIR_H
#define ZT_TEMPDIR_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// A new directory whose path is sPattern with its last six characters ("XXXXXX") made unique; empty
// when it cannot be made.
inline std::string MakeTempDir(const std::string& sPattern) {
    std::vector<char> v(sPattern.begin(), sPattern.end());
    v.push_back('\0');
    return mkdtemp(v.data()) ? std::string(v.data()) : std::string();
}

// A directory of this test process under the test's temporary directory, made on first use (its
// name begins with pszName) and removed with all it holds when the process that made it ends; a
// death test's child, which ends too, leaves it to its parent.
inline std::string TestTempDir(const char* pszName) {
    struct dirRecType {
        std::string s;
        pid_t pid = 0;
        ~dirRecType() {
            std::error_code ec;
            if (!s.empty() && getpid() == pid) std::filesystem::remove_all(s, ec);
        }
    };
    static dirRecType dir;
    if (dir.s.empty()) {
        dir.s = MakeTempDir(testing::TempDir() + pszName + "XXXXXX");
        dir.pid = getpid();
    }
    return dir.s;
}

#endif
