// Tests of the number coding of the dictionary files: byte forms, decoding, round trips, limits.
#include "zf_codex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Code(long lValue) {
    unsigned char rgb[ZF_CODEX_MAXLEN];
    int cb = zf_CodeXData(rgb, lValue);
    return std::vector<int>(rgb, rgb + cb);
}

// Decodes a whole coding; the length must use every byte.
long RoundTrip(long lValue, int* pcb) {
    unsigned char rgb[ZF_CODEX_MAXLEN + 1];
    int cbCode = zf_CodeXData(rgb, lValue);
    rgb[cbCode] = 7;  // a following separator byte must not be taken for a digit
    long lBack = zf_DecodeXData(rgb, rgb + cbCode + 1, pcb);
    if (*pcb != cbCode) *pcb = -1;
    return lBack;
}

TEST(CodeXData, ByteForms) {
    struct {
        long lValue;
        std::vector<int> rgb;
    } rgCase[] = {
        {0, {32}},
        {214, {246}},
        {215, {249, 32}},
        {429, {249, 246}},
        {430, {250, 32}},
        {644, {250, 246}},
        {645, {251, 32}},
        {859, {251, 246}},
        {860, {252, 32, 36}},
        {46224, {252, 246, 246}},
        {46225, {253, 32, 32, 33}},
        {9938375, {254, 32, 32, 32, 33}},
        {ZF_CODEX_MAXVALUE, {254, 246, 246, 246, 246}},
        {-1, {255}},
        {-77, {255}},
    };
    for (const auto& c : rgCase) EXPECT_EQ(Code(c.lValue), c.rgb) << c.lValue;
}

TEST(CodeXData, TooLargeExits123) {
    unsigned char rgb[ZF_CODEX_MAXLEN];
    EXPECT_EXIT(zf_CodeXData(rgb, ZF_CODEX_MAXVALUE + 1), testing::ExitedWithCode(123), "zfFE");
}

TEST(DecodeXData, SpecialAndMalformedBytes) {
    struct {
        std::vector<unsigned char> rgb;
        long lValue;
        int cb;
    } rgCase[] = {
        {{255}, -1, 1},
        {{247}, 215, 1},
        {{248}, 216, 1},
        {{31}, -2, 0},
        {{0}, -2, 0},
        {{249, 31}, -2, 0},  // digit is a separator
        {{252, 32}, -2, 0},
        {{251}, -2, 0},
        {{253, 32, 247, 32}, -2, 0},
        {{32, 33}, 0, 1},
        {{249, 246, 40}, 429, 2},
    };
    for (const auto& c : rgCase) {
        int cb = 99;
        long l = zf_DecodeXData(c.rgb.data(), c.rgb.data() + c.rgb.size(), &cb);
        EXPECT_EQ(l, c.lValue) << static_cast<int>(c.rgb[0]);
        EXPECT_EQ(cb, c.cb) << static_cast<int>(c.rgb[0]);
    }
    int cb = 99;
    EXPECT_EQ(zf_DecodeXData(nullptr, nullptr, &cb), -2);  // nothing to read
    EXPECT_EQ(cb, 0);
}

// Every value up to three digits round-trips; the four-digit range is walked with a stride that
// hits every digit position, and its first and last values are taken whole.
TEST(CodeXData, RoundTripUpToLargest) {
    const long lThree = 215L * 215L * 215L;
    int cb;
    for (long l = 0; l < lThree; l++) {
        if (RoundTrip(l, &cb) != l || cb < 0) FAIL() << l;
    }
    for (long l = lThree; l <= ZF_CODEX_MAXVALUE; l += 997) {
        if (RoundTrip(l, &cb) != l || cb != 5) FAIL() << l;
    }
    for (long l = ZF_CODEX_MAXVALUE - 100000; l <= ZF_CODEX_MAXVALUE; l++) {
        if (RoundTrip(l, &cb) != l || cb != 5) FAIL() << l;
    }
    EXPECT_EQ(RoundTrip(-1, &cb), -1);
}

}  // namespace
