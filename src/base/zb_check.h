// Checks of what the programs read: the CRC-32 checksums that dictionary and compressed key files carry
// in a header field, and the detector of UTF-8 text given to a program set for an 8-bit character set.
#ifndef ZB_CHECK_H
#define ZB_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// CRC-32 (the polynomial of zip and PNG) of cb bytes, continuing from crc (0 to start).
uint32_t zb_Crc32(uint32_t crc, const void* pv, size_t cb);

// A checksum field is ZB_SUM_WIDTH hexadecimal characters at a fixed position of a file; the sum is the
// CRC-32 of the whole file with the field read as "00000000". A field of zeros means that the file
// carries no sum (files written before the field held one); the rare file whose sum is 0 is written so.
enum { ZB_SUM_WIDTH = 8 };

// Writes the sum of the file held in *psFile into its field at ib (the field must lie inside the file).
void zb_SumPut(std::string* psFile, size_t ib);
// Checks the bytes of a whole file against its field at ib: 0 when they agree or the file carries no sum
// (zeros, or a field that is not hexadecimal: such a field was never written as a sum), 1 when they
// differ or the file is too short to hold the field.
int zb_SumCheck(const unsigned char* pb, size_t cb, size_t ib);
// The same for an open file, read from its start (the file position is left anywhere): 0, or 1 when
// the sums differ or the file cannot be read.
int zb_SumCheckFd(int fd, size_t ib);

// Detector of UTF-8 text in 8-bit input. Text of an 8-bit set uses bytes 0x80-0xFF for single
// letters, which practically never form well-formed UTF-8 sequences; UTF-8 text is nothing but them.
// The input counts as plainly UTF-8 once ZB_UTF8_MIN well-formed multi-byte sequences have been seen
// and they make at least 9 in 10 of its non-ASCII characters; after that, or once the input is plainly
// 8-bit, the detector stops looking.
enum { ZB_UTF8_MIN = 4 };
struct zb_utf8ScanRecType {
    long cGood;              // well-formed multi-byte sequences
    long cBad;               // bytes 0x80-0xFF outside such a sequence
    int cNeed;               // continuation bytes still expected by the sequence being read
    unsigned char bLo, bHi;  // allowed range of the next continuation byte
    int fDone;               // 1 once decided either way
    int fUtf8;               // 1 once the input counts as UTF-8
};
void zb_Utf8ScanInit(zb_utf8ScanRecType* ps);
// Feeds the next cb bytes of the input: 1 exactly once, when the input has just become plainly UTF-8.
int zb_Utf8Scan(zb_utf8ScanRecType* ps, const void* pv, size_t cb);
// 1 when the input read so far leans to UTF-8: a well-formed sequence seen and at least 9 in 10 of its
// non-ASCII characters in such sequences (for a hint on text that was refused before the detector
// decided).
int zb_Utf8Likely(const zb_utf8ScanRecType* ps);
// The warning: "PROGRAM: Warning: INPUT looks like UTF-8 text, but ..." naming the character set
// (pszCharSet, or null for a program that has no setting of its own) and how to convert the text.
void zb_Utf8Warn(FILE* f, const char* pszProgram, const char* pszInput, const char* pszCharSet);

#endif
