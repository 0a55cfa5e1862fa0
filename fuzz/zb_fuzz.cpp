// The exit wrapper of the fuzz targets (linked with -Wl,--wrap=exit) and their file helpers.
#include "zb_fuzz.h"

#include <fcntl.h>

int zbf_LeakPass() {
    static int f = -1;
    if (f < 0) {
        const char* psz = getenv("ZB_FUZZ_LEAKS");
        f = psz && *psz == '1';
    }
    return f;
}

namespace {

// Streams opened by the code under test and not yet closed: a fatal exit leaves them open, and the
// reset closes them (the targets link with -Wl,--wrap=fopen,--wrap=fclose).
FILE* zbp_rgfOpen[64];

}  // namespace

extern "C" FILE* __real_fopen(const char* pszName, const char* pszMode);
extern "C" int __real_fclose(FILE* f);

extern "C" FILE* __wrap_fopen(const char* pszName, const char* pszMode) {
    FILE* f = __real_fopen(pszName, pszMode);
    if (f)
        for (FILE*& fSlot : zbp_rgfOpen)
            if (!fSlot) {
                fSlot = f;
                break;
            }
    return f;
}

extern "C" int __wrap_fclose(FILE* f) {
    for (FILE*& fSlot : zbp_rgfOpen)
        if (fSlot == f) fSlot = nullptr;
    return __real_fclose(f);
}

std::string zbf_WriteFile(const char* pszSuffix, const uint8_t* pb, size_t cb) {
    const char* pszDir = getenv("TMPDIR");
    std::string s = std::string(pszDir && *pszDir ? pszDir : "/tmp") + "/zbfuzz_" +
                    std::to_string(getpid()) + "_" + pszSuffix;
    FILE* f = fopen(s.c_str(), "wb");
    if (!f || (cb && fwrite(pb, 1, cb, f) != cb) || fclose(f) != 0) {
        fprintf(stderr, "fuzz: cannot write %s\n", s.c_str());
        abort();
    }
    return s;
}

std::string zbf_FixtureDir() {
    const char* psz = getenv("ZB_FUZZ_DIR");
    return psz && *psz ? psz : ".";
}

void zbf_CloseLeakedFds() {
    for (FILE*& fSlot : zbp_rgfOpen)
        if (fSlot) {
            __real_fclose(fSlot);
            fSlot = nullptr;
        }
    static int fdBase = -1;
    if (fdBase < 0) {
        fdBase = dup(0);
        if (fdBase < 0) fdBase = 3;
        close(fdBase);
        return;
    }
    for (int fd = fdBase, cFree = 0; cFree < 16; fd++) cFree = close(fd) == 0 ? 0 : cFree + 1;
}
