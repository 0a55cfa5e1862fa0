// Tests of the file checksums and of the detector of UTF-8 text in 8-bit input.
#include "zb_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "zt_files.h"

namespace {

TEST(Crc32, StandardCheckValueAndContinuation) {
    EXPECT_EQ(zb_Crc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(zb_Crc32(0, "", 0), 0u);
    // Feeding the bytes in two parts gives the sum of the whole.
    EXPECT_EQ(zb_Crc32(zb_Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

// A sum written into its field verifies, from memory and from a file; every single changed byte, a cut
// and an added byte are caught; a field of zeros or of other text than hexadecimal means no sum.
TEST(FileSum, WrittenSumsVerifyAndDamageIsCaught) {
    std::string sFile = std::string("HEADER--00000000--") + std::string(200000, 'a') + "end";
    const size_t ib = 8;
    zb_SumPut(&sFile, ib);
    ASSERT_NE(sFile.substr(ib, 8), "00000000");
    auto fnCheck = [&](const std::string& s) {
        int iMem = zb_SumCheck(reinterpret_cast<const unsigned char*>(s.data()), s.size(), ib);
        std::string sPath = testing::TempDir() + "zb_check_sum";
        WriteFile(sPath, s);
        int fd = open(sPath.c_str(), O_RDONLY);
        int iFd = zb_SumCheckFd(fd, ib);
        close(fd);
        EXPECT_EQ(iMem, iFd) << "memory and file disagree";
        return iMem;
    };
    EXPECT_EQ(fnCheck(sFile), 0);
    for (size_t i : {0ul, 7ul, 8ul, 15ul, 16ul, 70000ul, sFile.size() - 1}) {
        std::string s = sFile;
        s[i] = static_cast<char>(s[i] == '1' ? '2' : '1');
        EXPECT_EQ(fnCheck(s), 1) << "byte " << i;
    }
    EXPECT_EQ(fnCheck(sFile.substr(0, sFile.size() - 1)), 1);
    EXPECT_EQ(fnCheck(sFile + "\n"), 1);
    EXPECT_EQ(fnCheck(sFile.substr(0, 12)), 1);  // too short to hold the field
    EXPECT_EQ(fnCheck(WithoutSum(sFile, ib) + "changed"), 0);
    std::string sBlank = sFile;
    sBlank.replace(ib, 8, "        ");
    EXPECT_EQ(fnCheck(sBlank + "changed"), 0);
}

// Text samples: the input counts as UTF-8 only when it plainly is.
TEST(Utf8Scan, PlainUtf8OnlyAndOnce) {
    // "Příliš žluťoučký kůň úpěl ďábelské ódy" in UTF-8, ISO 8859-2 and Windows-1250.
    const std::string sUtf8 =
        "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 "
        "\xC3\xBAp\xC4\x9Bl \xC4\x8F\xC3\xA1\x62\x65lsk\xC3\xA9 \xC3\xB3\x64y";
    const std::string sIso =
        "P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1\x62\x65lsk\xE9 "
        "\xF3\x64y";
    const std::string sWin =
        "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1\x62\x65lsk\xE9 "
        "\xF3\x64y";
    std::string sIsoLong, sWinLong;
    for (int i = 0; i < 200; i++) sIsoLong += sIso + "\n", sWinLong += sWin + "\n";
    struct {
        const char* pszName;
        std::string sText;
        int fUtf8;
    } rgcase[] = {
        {"utf-8 sentence", sUtf8, 1},
        {"utf-8 after ascii", std::string(100000, 'a') + sUtf8, 1},
        {"utf-8 with a stray 8-bit letter", sUtf8 + " \xE1 " + sUtf8, 1},
        {"byte order mark and three letters", "\xEF\xBB\xBF\xC5\x99\xC3\xAD\xC5\xA1", 1},
        {"ascii", "<f>Prilis\n<f>zlutoucky\n", 0},
        {"iso-8859-2", sIsoLong, 0},
        {"windows-1250", sWinLong, 0},
        {"three utf-8 letters", "\xC5\x99\xC3\xAD\xC5\xA1", 0},
        {"8-bit text with a few valid pairs", sIsoLong + "\xC3\xA1\xC3\xA1\xC3\xA1\xC3\xA1\xC3\xA1", 0},
        {"overlong forms", "\xC0\x80\xC1\xBF\xE0\x80\x80\xC0\x80\xC0\x80", 0},
        {"surrogates", "\xED\xA0\x80\xED\xB0\x80\xED\xA0\x80\xED\xB0\x80", 0},
        {"lead bytes without continuation", "\xC5 \xC5 \xC3 \xC3 \xE1 \xE1", 0},
        {"four-byte forms", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xF4\x8F\xBF\xBF", 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80\xF4\x90\x80\x80\xF4\x90\x80\x80\xF4\x90\x80\x80", 0},
    };
    for (const auto& c : rgcase) {
        // Whole, and byte by byte (sequences split across reads): one report at most, the same answer.
        for (size_t cbChunk : {c.sText.size(), static_cast<size_t>(1), static_cast<size_t>(3)}) {
            zb_utf8ScanRecType scan;
            zb_Utf8ScanInit(&scan);
            int cReports = 0;
            for (size_t i = 0; i < c.sText.size(); i += cbChunk)
                cReports += zb_Utf8Scan(&scan, c.sText.data() + i, std::min(cbChunk, c.sText.size() - i));
            cReports += zb_Utf8Scan(&scan, sUtf8.data(), 0);
            EXPECT_EQ(cReports, c.fUtf8) << c.pszName << ", chunks of " << cbChunk;
            EXPECT_EQ(scan.fUtf8, c.fUtf8) << c.pszName;
        }
    }
    // Once decided, more UTF-8 gives no second report; decided 8-bit text stays 8-bit.
    zb_utf8ScanRecType scan;
    zb_Utf8ScanInit(&scan);
    EXPECT_EQ(zb_Utf8Scan(&scan, sUtf8.data(), sUtf8.size()), 1);
    EXPECT_EQ(zb_Utf8Scan(&scan, sUtf8.data(), sUtf8.size()), 0);
    zb_Utf8ScanInit(&scan);
    EXPECT_EQ(zb_Utf8Scan(&scan, sIsoLong.data(), sIsoLong.size()), 0);
    EXPECT_EQ(zb_Utf8Scan(&scan, sUtf8.data(), sUtf8.size()), 0);
}

TEST(Utf8Scan, WarningNamesTheCharacterSetAndTheRemedy) {
    std::string sPath = testing::TempDir() + "zb_check_warn";
    FILE* f = fopen(sPath.c_str(), "w");
    zb_Utf8Warn(f, "morfa", "the input", "iso-8859-2");
    zb_Utf8Warn(f, "ftag", "data.sgml", nullptr);
    fclose(f);
    std::string s = ReadFile(sPath);
    EXPECT_EQ(s,
              "morfa: Warning: the input looks like UTF-8 text, but the character set (CharSet) is "
              "iso-8859-2: its letters will be misread. Convert it first: raw text with tokenize -u -c "
              "iso-8859-2, other text with iconv -f UTF-8 -t iso-8859-2\n"
              "ftag: Warning: data.sgml looks like UTF-8 text, but the text must be in the 8-bit "
              "character set of the analyzer (its CharSet): its letters will be misread. Convert it "
              "first: raw text with tokenize -u -c CHARSET, other text with iconv -f UTF-8 -t CHARSET\n");
}

}  // namespace
