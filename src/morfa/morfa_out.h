// The analyzer's output: a buffer in front of a file descriptor that the scanner and the token
// analysis write through while a scan runs; it is flushed when the scan ends.
#ifndef MORFA_OUT_H
#define MORFA_OUT_H

#include <cstddef>
#include <cstring>
#include <vector>

struct outRecType {
    int fOpen;  // 0: writes go straight to standard output
    int fd;
    std::vector<char> rgchOut;
    size_t cbOut;
    const char* pszPN;  // program name of the write-failure message
};

// Starts output to fd with an empty buffer of cbBuffer bytes (kept from an earlier start).
void OutOpen(outRecType* pout, int fd, size_t cbBuffer, const char* pszPN);
// Writes the buffered bytes; a failed write ends the program with MORFA_OUT_FAILURE.
void OutFlush(outRecType* pout);
// Flushes and closes the output (the descriptor stays open); later writes go straight to standard
// output.
void OutClose(outRecType* pout);

// Writes what does not fit the buffer (or, without an open output, to standard output).
void OutWriteLong(outRecType* pout, const char* pch, size_t cb);

// Appends bytes to the output; without an open output they go straight to standard output.
inline void WriteOutput(outRecType* pout, const char* pch, size_t cb) {
    if (!pout->fOpen || pout->cbOut + cb > pout->rgchOut.size()) {
        OutWriteLong(pout, pch, cb);
        return;
    }
    memcpy(pout->rgchOut.data() + pout->cbOut, pch, cb);
    pout->cbOut += cb;
}
inline void WriteOutputSz(outRecType* pout, const char* psz) {
    WriteOutput(pout, psz, strlen(psz));
}

// Exit status of a failed write.
enum { MORFA_OUT_FAILURE = 2 };

#endif
