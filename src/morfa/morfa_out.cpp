// The analyzer's output buffer: every write of a scan goes through it; a write that fails ends the
// program with the scanner's status for failures of its machinery.
#include "morfa_out.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Collects output in memory and hands it to the descriptor when the buffer is full, flushed or
// closed. WriteAll is the one place that calls write: it repeats after partial writes and EINTR
// and exits on failure, so callers get no status to check.
void WriteAll(const outRecType* pout, int fd, const char* pch, size_t cb) {
    while (cb > 0) {
        ssize_t n = write(fd, pch, cb);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fprintf(stderr, "%s: input scanner: cannot write %s: %s\n", pout->pszPN ? pout->pszPN : "morfa",
                    fd == STDOUT_FILENO ? "standard output" : "the output",
                    n < 0 ? strerror(errno) : "nothing written");
            exit(MORFA_OUT_FAILURE);
        }
        pch += n;
        cb -= static_cast<size_t>(n);
    }
}

}  // namespace

void OutOpen(outRecType* pout, int fd, size_t cbBuffer, const char* pszPN) {
    pout->fOpen = 1;
    pout->fd = fd;
    if (pout->rgchOut.size() != cbBuffer) pout->rgchOut.resize(cbBuffer);
    pout->cbOut = 0;
    pout->pszPN = pszPN;
}

void OutFlush(outRecType* pout) {
    if (pout->fOpen && pout->cbOut > 0) {
        WriteAll(pout, pout->fd, pout->rgchOut.data(), pout->cbOut);
        pout->cbOut = 0;
    }
}

void OutClose(outRecType* pout) {
    // Has to come before fOpen is cleared, as OutFlush does nothing on a closed output.
    OutFlush(pout);
    pout->fOpen = 0;
}

void OutWriteLong(outRecType* pout, const char* pch, size_t cb) {
    if (!pout->fOpen) {
        WriteAll(pout, STDOUT_FILENO, pch, cb);
        return;
    }
    // Flushing first keeps the bytes in order. With a 100-byte buffer holding 90, 20 more are
    // buffered after the flush, while 150 go straight to the descriptor.
    if (pout->cbOut + cb > pout->rgchOut.size()) {
        OutFlush(pout);
        if (cb >= pout->rgchOut.size()) {
            WriteAll(pout, pout->fd, pch, cb);
            return;
        }
    }
    memcpy(pout->rgchOut.data() + pout->cbOut, pch, cb);
    pout->cbOut += cb;
}
