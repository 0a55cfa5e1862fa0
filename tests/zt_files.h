// Whole files read and written by the tests, byte for byte.
#ifndef ZT_FILES_H
#define ZT_FILES_H

#include <fstream>
#include <sstream>
#include <string>

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& sPath) {
    std::ifstream f(sPath, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Writes the bytes as the whole file.
inline void WriteFile(const std::string& sPath, const std::string& sText) {
    std::ofstream f(sPath, std::ios::binary);
    f << sText;
}

// The bytes with a checksum field of 8 characters at ib cleared, as in files written before files
// carried a checksum: such files must read as they always did, and their damage shows the checks of
// sizes and structure.
inline std::string WithoutSum(std::string s, size_t ib) {
    if (s.size() >= ib + 8) s.replace(ib, 8, "00000000");
    return s;
}

#endif
