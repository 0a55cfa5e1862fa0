// Number coding of the dictionary files (see zf_codex.h for the byte forms).
#include "zf_codex.h"

#include <cstdio>
#include <cstdlib>

namespace {
enum {
    ZFP_FIRST_BYTE = 32,   // coded bytes start here
    ZFP_LAST_DIGIT = 246,  // largest digit byte (32 + 214)
    ZFP_LEAD_215 = 247,    // never written: decodes as 215
    ZFP_LEAD_216 = 248,    // never written: decodes as 216
    ZFP_LEAD_SHORT = 249,  // 249..251: one digit byte for 215..859
    ZFP_LEAD_LONG = 250,   // 250 + n: n base-215 digits follow (n = 2, 3, 4)
    ZFP_LEAD_NEG = 255,
    ZFP_MAXDIGITS = 4,
};
}  // namespace

// Returns the number of bytes written to pbOut, which must have room for the lead and its digits.
// Every negative value becomes the same single byte and reads back as -1.
int zf_CodeXData(unsigned char* pbOut, long lValue) {
    if (lValue < 0) {
        pbOut[0] = ZFP_LEAD_NEG;
        return 1;
    }
    if (lValue < ZF_CODEX_BASE) {
        pbOut[0] = static_cast<unsigned char>(lValue + ZFP_FIRST_BYTE);
        return 1;
    }
    if (lValue < 4 * ZF_CODEX_BASE) {
        // 215..429 under 249, 430..644 under 250, 645..859 under 251.
        long iRange = lValue / ZF_CODEX_BASE - 1;
        pbOut[0] = static_cast<unsigned char>(ZFP_LEAD_SHORT + iRange);
        // For 500, iRange is 1, so the bytes are 250 and 500 - 430 + 32 = 102.
        pbOut[1] = static_cast<unsigned char>(lValue - (iRange + 1) * ZF_CODEX_BASE + ZFP_FIRST_BYTE);
        return 2;
    }
    if (lValue > ZF_CODEX_MAXVALUE) {
        fprintf(stderr, "zf: error: %s\n", "zfFE");
        exit(ZF_CODEX_EXIT_TOO_BIG);
    }
    // Digits go out lowest first: 1000 = 4 * 215 + 140 gives 252, 172, 36. Values here start at
    // 860, so there are at least two digits and the lead never collides with 249..251.
    int cDigit = 0;
    for (long l = lValue; l > 0; l /= ZF_CODEX_BASE) {
        pbOut[1 + cDigit] = static_cast<unsigned char>(l % ZF_CODEX_BASE + ZFP_FIRST_BYTE);
        cDigit++;
    }
    pbOut[0] = static_cast<unsigned char>(ZFP_LEAD_LONG + cDigit);
    return 1 + cDigit;
}

// Returns -2 with *pcb 0 for malformed or truncated input, which keeps it distinct from a decoded
// -1.
long zf_DecodeXData(const unsigned char* pb, const unsigned char* pbEnd, int* pcb) {
    *pcb = 0;
    if (pb >= pbEnd || pb[0] < ZFP_FIRST_BYTE) return -2;
    int bLead = pb[0];
    if (bLead <= ZFP_LAST_DIGIT) {
        *pcb = 1;
        return bLead - ZFP_FIRST_BYTE;
    }
    if (bLead == ZFP_LEAD_215 || bLead == ZFP_LEAD_216) {
        *pcb = 1;
        return ZF_CODEX_BASE + (bLead - ZFP_LEAD_215);
    }
    if (bLead == ZFP_LEAD_NEG) {
        *pcb = 1;
        return -1;
    }
    int cDigit = bLead < ZFP_LEAD_LONG + 2 ? 1 : bLead - ZFP_LEAD_LONG;
    // Makes sure all digits lie before pbEnd prior to reading them.
    if (cDigit > ZFP_MAXDIGITS || pbEnd - pb < 1 + cDigit) return -2;
    for (int i = 1; i <= cDigit; i++)
        if (pb[i] < ZFP_FIRST_BYTE || pb[i] > ZFP_LAST_DIGIT) return -2;
    long lValue;
    if (cDigit == 1) {
        lValue = (bLead - ZFP_LEAD_SHORT + 1) * static_cast<long>(ZF_CODEX_BASE) + pb[1] - ZFP_FIRST_BYTE;
    } else {
        lValue = 0;
        // Runs backwards because the highest digit is stored last; four digits stay below 215^4 =
        // 2136750625, which fits a 32-bit long.
        for (int i = cDigit; i >= 1; i--) lValue = lValue * ZF_CODEX_BASE + (pb[i] - ZFP_FIRST_BYTE);
    }
    *pcb = 1 + cDigit;
    return lValue;
}
