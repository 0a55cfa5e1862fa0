// Checks of what the programs read: CRC-32 checksums of files and the detector of UTF-8 text in 8-bit
// input.
#include "zb_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Entry i is what the register becomes when the byte i is shifted through eight steps, so summing
// a byte costs one lookup. Entry 128, for example, shifts down to 1 in seven steps, and the eighth
// gives 0xEDB88320.
struct zbpCrcTableRecType {
    uint32_t rgu[256];
    zbpCrcTableRecType() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t u = i;
            for (int k = 0; k < 8; k++) u = (u & 1) ? 0xEDB88320u ^ (u >> 1) : u >> 1;
            rgu[i] = u;
        }
    }
};

const zbpCrcTableRecType& zbp_CrcTable() {
    // Built on the first call; the language makes this initialization happen once even when
    // threads race for it.
    static const zbpCrcTableRecType table;
    return table;
}

const char kszZeros[ZB_SUM_WIDTH + 1] = "00000000";

// The value of a checksum field: 1 with *pu for a sum, 0 for none (zeros or not hexadecimal).
int zbp_SumField(const unsigned char* pch, uint32_t* pu) {
    uint32_t u = 0;
    // Eight bytes are read without a length check, so the caller must first make sure that the
    // field lies inside its buffer.
    for (int i = 0; i < ZB_SUM_WIDTH; i++) {
        int c = pch[i], d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return 0;
        u = u * 16 + static_cast<uint32_t>(d);
    }
    *pu = u;
    // A computed zero gives the same answer as a field without a sum.
    return u != 0;
}

// The sum of the bytes [ilStart, ilStart + cb) of a file whose field is at ib.
uint32_t zbp_SumPart(uint32_t crc, const unsigned char* pb, size_t ilStart, size_t cb, size_t ib) {
    // Positions count from the start of the file while pb points at the byte of position ilStart,
    // hence the subtraction when bytes are passed on.
    size_t ilEnd = ilStart + cb;
    if (ilEnd <= ib || ilStart >= ib + ZB_SUM_WIDTH) return zb_Crc32(crc, pb, cb);
    for (size_t il = ilStart; il < ilEnd;) {
        // Field bytes are summed as the character 0 whatever they hold, one at a time, so a part
        // may begin or end inside the field.
        if (il >= ib && il < ib + ZB_SUM_WIDTH) {
            crc = zb_Crc32(crc, kszZeros, 1);
            il++;
            continue;
        }
        // The run stops at the field or at the end of the part. With a part of 20 bytes from 0 and
        // the field at 6, the runs are 0 to 5, eight zeros, then 14 to 19.
        size_t ilStop = il < ib ? (ib < ilEnd ? ib : ilEnd) : ilEnd;
        crc = zb_Crc32(crc, pb + (il - ilStart), ilStop - il);
        il = ilStop;
    }
    return crc;
}

}  // namespace

uint32_t zb_Crc32(uint32_t crc, const void* pv, size_t cb) {
    const uint32_t* rgu = zbp_CrcTable().rgu;
    const unsigned char* pb = static_cast<const unsigned char*>(pv);
    // The inversion here undoes the one at the end of the previous call, so summing a file in
    // pieces gives the same result as summing it at once.
    crc = ~crc;
    for (size_t i = 0; i < cb; i++) crc = rgu[(crc ^ pb[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void zb_SumPut(std::string* psFile, size_t ib) {
    if (ib + ZB_SUM_WIDTH > psFile->size()) return;
    // The field must be zeroed before summing, because the checks also sum it as zeros.
    psFile->replace(ib, ZB_SUM_WIDTH, kszZeros);
    uint32_t u = zb_Crc32(0, psFile->data(), psFile->size());
    char sz[ZB_SUM_WIDTH + 1];
    snprintf(sz, sizeof sz, "%08X", static_cast<unsigned>(u));
    psFile->replace(ib, ZB_SUM_WIDTH, sz);
}

int zb_SumCheck(const unsigned char* pb, size_t cb, size_t ib) {
    if (ib + ZB_SUM_WIDTH > cb) return 1;
    uint32_t uWant;
    if (!zbp_SumField(pb + ib, &uWant)) return 0;
    return zbp_SumPart(0, pb, 0, cb, ib) == uWant ? 0 : 1;
}

int zb_SumCheckFd(int fd, size_t ib) {
    std::vector<unsigned char> rgb(1 << 16);
    uint32_t uWant = 0, crc = 0;
    size_t il = 0;
    bool fField = false;
    for (;;) {
        // Reading at an explicit offset leaves the position of the descriptor alone, and an
        // interrupted read is simply repeated at the same offset.
        ssize_t cb = pread(fd, rgb.data(), rgb.size(), static_cast<off_t>(il));
        if (cb < 0 && errno == EINTR) continue;
        if (cb < 0) return 1;
        if (cb == 0) break;
        // The field is read before the sum needs it (it lies in the file's first block).
        if (!fField && il <= ib && ib + ZB_SUM_WIDTH <= il + static_cast<size_t>(cb)) {
            // A file without a sum is accepted here, before the rest of it is read.
            if (!zbp_SumField(rgb.data() + (ib - il), &uWant)) return 0;
            fField = true;
        }
        crc = zbp_SumPart(crc, rgb.data(), il, static_cast<size_t>(cb), ib);
        il += static_cast<size_t>(cb);
    }
    // The input ended before a whole field was seen, so there is nothing to compare with.
    if (!fField) return 1;
    return crc == uWant ? 0 : 1;
}

void zb_Utf8ScanInit(zb_utf8ScanRecType* ps) {
    memset(ps, 0, sizeof *ps);
}

int zb_Utf8Scan(zb_utf8ScanRecType* ps, const void* pv, size_t cb) {
    // After a verdict further input costs nothing, and the 1 that announced UTF-8 is not returned
    // again.
    if (ps->fDone) return 0;
    const unsigned char* pb = static_cast<const unsigned char*>(pv);
    const unsigned char* pbEnd = pb + cb;
    while (pb < pbEnd) {
        if (ps->cNeed == 0) {
            // ASCII is most of any text: pass it eight bytes at a time.
            while (pbEnd - pb >= 8) {
                uint64_t u;
                memcpy(&u, pb, 8);
                // The mask tests the top bit of eight bytes at once; the copy into u avoids an
                // unaligned access.
                if (u & 0x8080808080808080ull) break;
                pb += 8;
            }
            while (pb < pbEnd && *pb < 0x80) pb++;
            if (pb == pbEnd) break;
            unsigned char b = *pb++;
            ps->bLo = 0x80;
            ps->bHi = 0xBF;
            // Bytes 80 to BF cannot start a sequence, and C0 and C1 could start only overlong
            // ones, so they fall through to the bad count.
            if (b >= 0xC2 && b <= 0xDF) {
                ps->cNeed = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                ps->cNeed = 2;
                if (b == 0xE0) ps->bLo = 0xA0;  // no overlong forms
                if (b == 0xED) ps->bHi = 0x9F;  // no surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                ps->cNeed = 3;
                // F0 needs 90 or more to avoid an overlong form, and F4 at most 8F to stay within
                // U+10FFFF.
                if (b == 0xF0) ps->bLo = 0x90;
                if (b == 0xF4) ps->bHi = 0x8F;
            } else {
                ps->cBad++;
            }
        } else {
            unsigned char b = *pb;
            if (b < ps->bLo || b > ps->bHi) {
                // The lead byte stood alone; this byte is looked at afresh.
                ps->cBad++;
                // The position does not move. In C3 41 the C3 counts as bad, then 41 is read again
                // as plain ASCII.
                ps->cNeed = 0;
                continue;
            }
            pb++;
            // The narrowed range holds for the first continuation byte; later ones take the full
            // range.
            ps->bLo = 0x80;
            ps->bHi = 0xBF;
            if (--ps->cNeed == 0) ps->cGood++;
        }
        // Verdicts wait for the end of a sequence. Since cNeed and the range live in the record, a
        // sequence may be split between two calls.
        if (ps->cNeed == 0) {
            // Four good sequences suffice when nothing was bad; with one bad byte nine are needed,
            // with two eighteen.
            if (ps->cGood >= ZB_UTF8_MIN && ps->cGood >= 9 * ps->cBad) {
                ps->fDone = ps->fUtf8 = 1;
                return 1;
            }
            // Plainly 8-bit: many single high bytes and few sequences.
            if (ps->cBad >= 64 && ps->cBad > ps->cGood) {
                ps->fDone = 1;
                return 0;
            }
        }
    }
    return 0;
}

int zb_Utf8Likely(const zb_utf8ScanRecType* ps) {
    // Unlike the scan's own verdict this asks for no minimum, so a single good sequence with no
    // bad byte is enough.
    return ps->fUtf8 || (ps->cGood > 0 && ps->cGood >= 9 * ps->cBad);
}

void zb_Utf8Warn(FILE* f, const char* pszProgram, const char* pszInput, const char* pszCharSet) {
    if (pszCharSet != nullptr) {
        fprintf(f,
                "%s: Warning: %s looks like UTF-8 text, but the character set (CharSet) is %s: its "
                "letters will be misread. Convert it first: raw text with tokenize -u -c %s, other text "
                "with iconv -f UTF-8 -t %s\n",
                pszProgram, pszInput, pszCharSet, pszCharSet, pszCharSet);
    } else {
        fprintf(f,
                "%s: Warning: %s looks like UTF-8 text, but the text must be in the 8-bit character "
                "set of the analyzer (its CharSet): its letters will be misread. Convert it first: raw "
                "text with tokenize -u -c CHARSET, other text with iconv -f UTF-8 -t CHARSET\n",
                pszProgram, pszInput);
    }
}
