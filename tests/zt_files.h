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

#endif
