// Data tables of the tagger: segment set-up, loading of a data file into the training, held-out
// and test tables, the data-line accessors and the unigram statistics.
#include "ftag_data.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ftag_event.h"
#include "ftag_model.h"
#include "ftag_run.h"
#include "ftag_sgml.h"
#include "ftag_word.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"

enum { ZB_ARG_UNDEFINED = 3, FTAG_MSG = 32, FTAG_LINE_BUF = FTAG_EVENT_BUF + 2 };

// Largest Start or Lines value taken: far beyond any data, and small enough that start + lines and
// the array sizes cannot overflow.
constexpr long FTAG_SEG_MAX = LONG_MAX / 64;

// The table's own storage: small per-token blocks (line copies, tag buffers, beams, parsed arrays)
// come from large zero-filled chunks, and equal data lines share one copy and one parse, so that a
// loaded token costs little beyond its share of the per-position arrays. Tag buffers come from chunks
// of their own: they start empty (zero) and are not touched while loading, so their memory is only
// taken on when tagging writes them. Everything lives until the table is set up again or the program
// ends; data lines and the parsed arrays are read-only for their users. A table set up again for as
// many lines outside training (a file tagged window after window) keeps the chunks that blocks were
// cut from, cleared, for the next window: fresh pages would cost a fault each.
using chunkPtr = std::unique_ptr<char, void (*)(void*)>;
struct chunkStoreRecType {
    std::vector<chunkPtr> rgChunk;  // the chunks of FTAG_CHUNK bytes that blocks are cut from
    std::vector<size_t> rgcbUsed;   // per chunk, the bytes given out (the current one: see cbFree)
    std::vector<chunkPtr> rgOwn;    // blocks of their own
    std::vector<chunkPtr> rgSpare;  // zero-filled chunks for the next ones
    char* pchFree = nullptr;
    size_t cbFree = 0;
};

// One distinct data line: where it is kept, its parse and the occurrences not yet entered into the
// data counts. The line's copy follows the record in the same block, so that the look-up that
// compares a line with it and takes its parse reads one stretch of memory.
struct lineRecType {
    const char* psz;
    size_t cch;
    dlRecType dl;
    long clPending;
};

// The interned values of a field of data lines that many distinct lines share: the classes, or the
// candidate tags.
struct sectionRecType {
    const char** rgpsz;
    long c;
};

struct dataStoreRecType {
    size_t cPositions = 0;  // the length of the table's per-position arrays
    chunkStoreRecType csBlocks;
    chunkStoreRecType csTags;
    chunkStoreRecType csBeam;  // the beam entries and their tag buffers, released apart (ReleaseBeams)
    // Distinct data lines in order of first appearance, found through an open-addressing table whose
    // slots hold the upper half of the line's hash and its number + 1 (0 for an empty slot).
    std::vector<lineRecType*> rgLine;
    std::vector<uint64_t> rgSlot;
    // Distinct lines share their classes and candidates with many others: each class field and
    // candidate field (by its text in the stored lines) is parsed and interned once, and the lines
    // that have it share the array (the parsed arrays are read-only).
    std::unordered_map<std::string_view, sectionRecType> mapClasses;
    std::unordered_map<std::string_view, sectionRecType> mapTags;
};

constexpr size_t FTAG_CHUNK = 1 << 20;

namespace {

// A zero-filled block of cb bytes aligned for pointers and doubles; none when memory runs out.
void* StoreAlloc(chunkStoreRecType* ps, size_t cb) {
    const size_t cbAlign = alignof(double) > alignof(void*) ? alignof(double) : alignof(void*);
    cb = (cb + cbAlign - 1) / cbAlign * cbAlign;
    if (cb == 0) cb = cbAlign;
    if (cb > ps->cbFree) {
        if (cb > FTAG_CHUNK / 4) {
            // A block of its own; the current chunk stays in use.
            chunkPtr p(static_cast<char*>(calloc(cb, 1)), free);
            if (!p) return nullptr;
            char* pch = p.get();
            try {
                ps->rgOwn.push_back(std::move(p));
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            return pch;
        }
        chunkPtr p(nullptr, free);
        if (!ps->rgSpare.empty()) {
            p = std::move(ps->rgSpare.back());
            ps->rgSpare.pop_back();
        } else {
            p.reset(static_cast<char*>(calloc(FTAG_CHUNK, 1)));
            if (!p) return nullptr;
        }
        char* pch = p.get();
        try {
            ps->rgcbUsed.reserve(ps->rgChunk.size() + 1);
            ps->rgChunk.push_back(std::move(p));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        if (!ps->rgcbUsed.empty()) ps->rgcbUsed.back() = FTAG_CHUNK - ps->cbFree;
        ps->rgcbUsed.push_back(0);
        ps->pchFree = pch;
        ps->cbFree = FTAG_CHUNK;
    }
    void* p = ps->pchFree;
    ps->pchFree += cb;
    ps->cbFree -= cb;
    return p;
}

// Gives every block back; the chunks are kept as spares, cleared where blocks were given out (all of
// the chunks are released when there is no room to keep them).
void ReuseChunks(chunkStoreRecType* ps) {
    if (!ps->rgcbUsed.empty()) ps->rgcbUsed.back() = FTAG_CHUNK - ps->cbFree;
    bool fKeep = true;
    try {
        ps->rgSpare.reserve(ps->rgSpare.size() + ps->rgChunk.size());
    } catch (const std::bad_alloc&) {
        fKeep = false;
    }
    for (size_t i = 0; i < ps->rgChunk.size() && fKeep; i++) {
        memset(ps->rgChunk[i].get(), 0, ps->rgcbUsed[i]);
        ps->rgSpare.push_back(std::move(ps->rgChunk[i]));
    }
    ps->rgChunk.clear();
    ps->rgcbUsed.clear();
    ps->rgOwn.clear();
    ps->pchFree = nullptr;
    ps->cbFree = 0;
}

// The beam entries of a position that has none, with their tag buffers (all zero-filled): 0, or 1310
// / 1311 when memory runs out.
int AllocBeam(const modelRecType* pm, dataStoreRecType* ps, veRecType* pve) {
    if (pve->rgvei || pm->cBeam <= 0) return 0;
    const size_t cBeam = static_cast<size_t>(pm->cBeam);
    const size_t c = static_cast<size_t>(pm->cTagElem);
    veItemRecType* rgvei =
        static_cast<veItemRecType*>(StoreAlloc(&ps->csBeam, cBeam * sizeof(veItemRecType)));
    if (!rgvei) return 1310;
    char* pchTag = static_cast<char*>(StoreAlloc(&ps->csBeam, cBeam * (c + 1)));
    if (!pchTag) return 1311;
    for (size_t b = 0; b < cBeam; b++, pchTag += c + 1) rgvei[b].pszTag = pchTag;
    pve->rgvei = rgvei;
    return 0;
}

char* StoreCopy(chunkStoreRecType* ps, const char* psz, size_t cch) {
    char* p = static_cast<char*>(StoreAlloc(ps, cch + 1));
    if (p) memcpy(p, psz, cch);  // the block is zero-filled: the copy ends in a NUL
    return p;
}

// Hash of a data line, eight bytes at a time.
uint64_t LineHash(const char* pch, size_t cch) {
    const uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    uint64_t h = cch * kMul;
    for (; cch >= 8; pch += 8, cch -= 8) {
        uint64_t w;
        memcpy(&w, pch, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 29;
    }
    if (cch) {
        uint64_t w = 0;
        memcpy(&w, pch, cch);
        h = (h ^ w) * kMul;
        h ^= h >> 29;
    }
    h *= kMul;
    return h ^ (h >> 32);
}

// The slot of the line in the table: the one holding it, or the empty slot where it belongs.
uint64_t* FindLineSlot(dataStoreRecType* ps, const char* pch, size_t cch, uint64_t h) {
    const size_t iMask = ps->rgSlot.size() - 1;
    const uint64_t hTop = h & 0xFFFFFFFF00000000ULL;
    for (size_t i = static_cast<size_t>(h) & iMask;; i = (i + 1) & iMask) {
        uint64_t& slot = ps->rgSlot[i];
        if (slot == 0) return &slot;
        if ((slot & 0xFFFFFFFF00000000ULL) != hTop) continue;
        const lineRecType& line = *ps->rgLine[(slot & 0xFFFFFFFFULL) - 1];
        if (line.cch == cch && memcmp(line.psz, pch, cch) == 0) return &slot;
    }
}

// Enters line number iLine (hash h) into the table at its empty slot (none when the table has no
// slots yet), making the table twice as large when it would be more than half full; false when memory
// runs out.
bool AddLineSlot(dataStoreRecType* ps, uint64_t* pSlot, size_t iLine, uint64_t h) {
    const uint64_t hTop = h & 0xFFFFFFFF00000000ULL;
    if (pSlot && 2 * (iLine + 1) <= ps->rgSlot.size()) {
        *pSlot = hTop | (iLine + 1);
        return true;
    }
    std::vector<uint64_t> rgOld;
    try {
        rgOld.swap(ps->rgSlot);
        ps->rgSlot.assign(rgOld.empty() ? 1024 : 2 * rgOld.size(), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t iMask = ps->rgSlot.size() - 1;
    auto enter = [&](uint64_t slot, uint64_t hLine) {
        size_t i = static_cast<size_t>(hLine) & iMask;
        while (ps->rgSlot[i]) i = (i + 1) & iMask;
        ps->rgSlot[i] = slot;
    };
    for (size_t i = 0; i < iLine; i++) {
        const lineRecType& line = *ps->rgLine[i];
        uint64_t hLine = LineHash(line.psz, line.cch);
        enter((hLine & 0xFFFFFFFF00000000ULL) | (i + 1), hLine);
    }
    enter(hTop | (iLine + 1), h);
    return true;
}

// ---- Segment set-up.

// Parses a segment parameter: the whole text a decimal number in 0..FTAG_SEG_MAX.
int ParseSegValue(const char* psz, long* pl) {
    char* pchEnd;
    errno = 0;
    long l = strtol(psz, &pchEnd, 10);
    if (pchEnd == psz || *pchEnd || errno == ERANGE || l < 0 || l > FTAG_SEG_MAX) return 0;
    *pl = l;
    return 1;
}

void FreeTable(dataRecType* pdt, int cTagElem) {
    free(pdt->rgpszDataLine);
    free(pdt->rgdl);
    free(pdt->rgpszTagOut);
    free(pdt->rgve);
    free(pdt->rgpszRest);
    free(pdt->rgpgap);
    free(pdt->rgpftAll);
    free(pdt->rgfErrLine);
    if (pdt->rgrgfErr)
        for (int k = 0; k < cTagElem; k++) free(pdt->rgrgfErr[k]);
    free(pdt->rgrgfErr);
    free(pdt->rgilNextInAC);
    free(pdt->rgilNextFiring);
    if (pdt->phDataCounts) zb_HashFree(&pdt->phDataCounts);
    delete pdt->pStore;
    pdt->rgpszDataLine = nullptr;
    pdt->rgdl = nullptr;
    pdt->rgpszTagOut = nullptr;
    pdt->rgve = nullptr;
    pdt->rgpszRest = nullptr;
    pdt->rgpgap = nullptr;
    pdt->rgpftAll = nullptr;
    pdt->rgfErrLine = nullptr;
    pdt->rgrgfErr = nullptr;
    pdt->rgilNextInAC = nullptr;
    pdt->rgilNextFiring = nullptr;
    pdt->pStore = nullptr;
}

// The table as GetSegment makes it anew for n positions, from the arrays and the store it has for as
// many: every array cleared, the store's lines, parses and blocks given back.
void ClearTableForReuse(dataRecType* pdt, int cTagElem, size_t n) {
    memset(pdt->rgpszDataLine, 0, n * sizeof(char*));
    memset(pdt->rgdl, 0, n * sizeof(dlRecType));
    memset(pdt->rgpszTagOut, 0, n * sizeof(char*));
    memset(pdt->rgve, 0, n * sizeof(veRecType));
    memset(pdt->rgpszRest, 0, n * sizeof(char*));
    memset(pdt->rgpgap, 0, (n + 1) * sizeof(gapRecType*));
    memset(pdt->rgpftAll, 0, n * sizeof(pftRecType*));
    memset(pdt->rgfErrLine, 0, n);
    for (int k = 0; k < cTagElem; k++) memset(pdt->rgrgfErr[k], 0, n);
    free(pdt->rgilNextInAC);
    free(pdt->rgilNextFiring);
    pdt->rgilNextInAC = nullptr;
    pdt->rgilNextFiring = nullptr;
    if (pdt->phDataCounts) zb_HashFree(&pdt->phDataCounts);
    dataStoreRecType* ps = pdt->pStore;
    ReuseChunks(&ps->csBlocks);
    ReuseChunks(&ps->csTags);
    ReuseChunks(&ps->csBeam);
    ps->rgLine.clear();
    std::fill(ps->rgSlot.begin(), ps->rgSlot.end(), 0);
    ps->mapClasses.clear();
    ps->mapTags.clear();
}

int IsTrainingMode(const modelRecType* pm) {
    return pm->fProgMode == FTAG_MODE_TRAIN || pm->fProgMode == FTAG_MODE_TRAINOUT;
}

int CategoryCount(const modelRecType* pm) {
    return pm->cTagElem < 0 ? 0 : pm->cTagElem > FTAG_UNIGRAM_TE ? FTAG_UNIGRAM_TE : pm->cTagElem;
}

// The segment's parameter <prefix><segment><pszWhat>: its text into pszValue (FTAG_DATA_SZ bytes) and
// its number into *pl. 0, or (with a message) iErrMissing when the parameter is not defined and
// iErrNumber when it is not a number of the segment range.
int GetSegValue(const char* pszArgs, const modelRecType* pm, const dataRecType* pdt, const char* pszWhat,
                char* pszValue, long* pl, int iErrMissing, int iErrNumber) {
    char szName[2 * FTAG_DATA_SZ + 8];
    snprintf(szName, sizeof(szName), "%s%s%s", pdt->szDataPrefix, pdt->szSegName, pszWhat);
    if (zb_ArgGetValue(pszArgs, szName, pszValue, FTAG_ARGBUF) == ZB_ARG_UNDEFINED) {
        fprintf(stderr, "%s: GetValue (segments) %s failed\n", pm->prun->szPN, szName);
        return iErrMissing;
    }
    if (!ParseSegValue(pszValue, pl)) {
        fprintf(stderr, "%s: strtol (%s) failed; not a number: %s\n", pm->prun->szPN, szName, pszValue);
        return iErrNumber;
    }
    return 0;
}

}  // namespace

int GetSegment(const char* pszArgs, modelRecType* pm, dataRecType* pdt) {
    const int c = CategoryCount(pm);

    int r = GetSegValue(pszArgs, pm, pdt, "Start", pdt->szStart, &pdt->ilStart, 1, 3);
    if (r != 0) return r;
    pdt->clData = 0;
    pdt->clForms = 0;
    for (int k = 0; k < c; k++)
        for (long& cl : pdt->rgclUnigram[k]) cl = 0;
    if (pdt->ilStart == FTAG_SEG_START_NONE) {
        pdt->szLines[0] = 0;
        pdt->clLines = 0;
        return 0;
    }

    r = GetSegValue(pszArgs, pm, pdt, "Lines", pdt->szLines, &pdt->clLines, 2, 4);
    if (r != 0) return r;

    const size_t n = static_cast<size_t>(pdt->clLines) + 1;
    if (!IsTrainingMode(pm) && pdt->pStore && pdt->pStore->cPositions == n && pdt->rgrgfErr) {
        ClearTableForReuse(pdt, c, n);
        return 0;
    }
    FreeTable(pdt, c);
    pdt->pStore = new (std::nothrow) dataStoreRecType;
    if (!(pdt->rgpszDataLine = static_cast<char**>(calloc(n, sizeof(char*)))) || !pdt->pStore) return 99;
    if (!(pdt->rgdl = static_cast<dlRecType*>(calloc(n, sizeof(dlRecType))))) return 990;
    if (!(pdt->rgpszTagOut = static_cast<char**>(calloc(n, sizeof(char*))))) return 93;
    if (!(pdt->rgve = static_cast<veRecType*>(calloc(n, sizeof(veRecType))))) return 939;
    if (!(pdt->rgpszRest = static_cast<char**>(calloc(n, sizeof(char*))))) return 92;
    if (!(pdt->rgpgap = static_cast<gapRecType**>(calloc(n + 1, sizeof(gapRecType*))))) return 97;
    if (!(pdt->rgpftAll = static_cast<pftRecType**>(calloc(n, sizeof(pftRecType*))))) return 90;
    if (!(pdt->rgfErrLine = static_cast<char*>(calloc(n, 1)))) return 98;
    if (!(pdt->rgrgfErr = static_cast<char**>(calloc(static_cast<size_t>(c) + 1, sizeof(char*)))))
        return 89;
    for (int k = 0; k < c; k++)
        if (!(pdt->rgrgfErr[k] = static_cast<char*>(calloc(n, 1)))) return 88;
    pdt->pStore->cPositions = n;
    // An empty segment still gets the two slots that the hash table needs at least.
    const long clSlots = pdt->clLines + 1 < 2 ? 2 : pdt->clLines + 1;
    if (IsTrainingMode(pm) && !(pdt->phDataCounts = zb_HashNew(clSlots, 10 * (pdt->clLines + 1), 4000)))
        return 96;
    return 0;
}

// ---- Loading one line.

namespace {

// Interns cch characters of pch in the model's string store: 0, or a positive code when refused.
int Intern(modelRecType* pm, const char* pch, size_t cch, std::string& sWork, const char** ppsz) {
    sWork.assign(pch, cch);
    int r = zb_HashMemberPtr(pm->phStrArea, sWork.c_str(), ppsz);
    return r > 0 || !*ppsz;
}

// The text of a field from p up to the next '|' or the end of the line, the '|' included when fBar.
inline std::string_view FieldText(const char* p, bool fBar) {
    const char* q = strchr(p, '|');
    return std::string_view(p, q ? static_cast<size_t>(q - p) + fBar : strlen(p));
}

// Parses a stored data line into *pdl (tag | classes | form | lemma | >tags); 0 or the code of the
// fault. The line stays in the store as long as the parse.
int ParseLine(modelRecType* pm, dataStoreRecType* pds, const char* pszLine, dlRecType* pdl) {
    chunkStoreRecType* ps = &pds->csBlocks;
    const size_t c = static_cast<size_t>(pm->cTagElem);
    std::string sWork;
    const char* p = pszLine;

    const char* q = strchr(p, '|');
    size_t cch = q ? static_cast<size_t>(q - p) : strlen(p);
    if (cch != c) return 134;
    if (Intern(pm, p, cch, sWork, &pdl->pszTag)) return 151;
    if (!q) return 135;
    p = q + 1;

    // The classes with the '|' behind them: a field that ends the line is no field of a stored one.
    const std::string_view svClasses = FieldText(p, true);
    auto itClasses = pds->mapClasses.find(svClasses);
    if (itClasses != pds->mapClasses.end()) {
        pdl->rgpszAC = itClasses->second.rgpsz;
        p += svClasses.size();
    } else {
        if (!(pdl->rgpszAC = static_cast<const char**>(StoreAlloc(ps, (c ? c : 1) * sizeof(char*)))))
            return 136;
        size_t k = 0;
        while (*p && *p != '|') {
            size_t cchClass = strcspn(p, "/|");
            if (p[cchClass] != '/') break;
            if (k >= c) return 135;
            if (Intern(pm, p, cchClass, sWork, &pdl->rgpszAC[k])) return 152;
            k++;
            p += cchClass + 1;
        }
        if (k != c) return 135;
        if (*p != '|') return 137;
        p++;
        try {
            if (svClasses.back() == '|')
                pds->mapClasses.emplace(svClasses, sectionRecType{pdl->rgpszAC, static_cast<long>(c)});
        } catch (const std::bad_alloc&) {
            return 136;
        }
    }

    q = strchr(p, '|');
    if (!q) return 138;
    if (Intern(pm, p, static_cast<size_t>(q - p), sWork, &pdl->pszForm)) return 153;
    p = q + 1;
    pdl->pszShape = pdl->pszSuffix = pdl->pszLexTag = pdl->pszSent = pdl->pszCaps = pdl->pszGuess = nullptr;
    if (pm->fWordItems & FT_WORD_SHAPE) {
        std::string s = WordShape(pdl->pszForm);
        if (Intern(pm, s.data(), s.size(), sWork, &pdl->pszShape)) return 153;
    }
    if (pm->fWordItems & FT_WORD_SUFFIX) {
        std::string s = WordSuffix(pdl->pszForm);
        if (Intern(pm, s.data(), s.size(), sWork, &pdl->pszSuffix)) return 153;
    }
    // Training makes the lexicon after its tables are read (AssignLexTags); tagging and testing have
    // it from the model.
    if (pm->fWordItems & FT_WORD_LEXTAG) pdl->pszLexTag = LexTagOf(pm, pdl->pszForm);
    if (pm->fWordItems & FT_WORD_GUESS) pdl->pszGuess = GuessOf(pm, pdl->pszForm);

    q = strchr(p, '|');
    if (!q) return 139;
    if (Intern(pm, p, static_cast<size_t>(q - p), sWork, &pdl->pszLemma)) return 154;
    p = q + 1;

    pdl->cTags = 0;
    pdl->rgpszTags = nullptr;
    if (*p != '>') return 0;
    p++;
    const std::string_view svTags = FieldText(p, false);
    auto itTags = pds->mapTags.find(svTags);
    if (itTags != pds->mapTags.end()) {
        pdl->rgpszTags = itTags->second.rgpsz;
        pdl->cTags = itTags->second.c;
        return 0;
    }
    long cTags = 0;
    for (const char* r = p; *r && *r != '|'; cTags++) {
        size_t cchTag = strcspn(r, "/|");
        if (cchTag != c || r[cchTag] != '/') return 140;
        r += cchTag + 1;
    }
    if (cTags == 0) return 0;
    if (!(pdl->rgpszTags =
              static_cast<const char**>(StoreAlloc(ps, static_cast<size_t>(cTags) * sizeof(char*)))))
        return 141;
    for (long i = 0; i < cTags; i++, p += c + 1)
        if (Intern(pm, p, c, sWork, &pdl->rgpszTags[i])) return 155;
    pdl->cTags = cTags;
    try {
        pds->mapTags.emplace(svTags, sectionRecType{pdl->rgpszTags, cTags});
    } catch (const std::bad_alloc&) {
        return 141;
    }
    return 0;
}

// Adds cl to the count of the value-less entry of the key, creating it when absent: 0, or 1 on failure.
int AddCount(hashRecType* ph, const std::string& sKey, long cl) {
    long lData = 0;
    int fFound = 0;
    if (zb_HashFindFirst(ph, sKey.c_str(), nullptr, 0, &lData, &fFound) == 0 && fFound)
        return zb_HashReplacePat(ph, lData + cl) != 0;
    return zb_HashAdd(ph, sKey.c_str(), cl, "") != 0;
}

}  // namespace

int FlushDataCounts(const modelRecType* pm, dataRecType* pdt) {
    dataStoreRecType* ps = pdt->pStore;
    if (!ps || !pdt->phDataCounts) return 0;
    // Sum per key first, keys in order of first appearance, so that the table receives its entries
    // in the order that counting token by token would have created them. Classes and forms are
    // interned, so a key is told by its category (c for the form) and the string's address.
    const int c = pm->cTagElem;
    struct keyRecType {
        int k;
        const char* psz;
        long cl;
    };
    std::vector<keyRecType> rgKey;
    // The keys' numbers + 1 (0: empty) in an open-addressing table, never more than half full.
    std::vector<uint32_t> rgiSlot;
    auto slotOf = [&](int k, const char* psz) {
        uint64_t h =
            (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(psz)) ^ (static_cast<uint64_t>(k) << 56)) *
            0x9E3779B97F4A7C15ULL;
        return static_cast<size_t>(h ^ (h >> 32)) & (rgiSlot.size() - 1);
    };
    std::string sKey;
    // The key text: two hexadecimal digits (0x20 + category, "7e" for the form) and the string.
    auto keyText = [&](int k, const char* psz) {
        char szHex[12];
        snprintf(szHex, sizeof(szHex), "%02x", k < c ? 0x20 + k : 0x7e);
        sKey.assign(szHex).append(psz);
    };
    int kAdd = 0;
    const char* pszAdd = "";
    auto add = [&](int k, const char* psz, long cl) {
        kAdd = k;
        pszAdd = psz;
        size_t i = slotOf(k, psz);
        for (; rgiSlot[i]; i = (i + 1) & (rgiSlot.size() - 1)) {
            keyRecType& key = rgKey[rgiSlot[i] - 1];
            if (key.k == k && key.psz == psz) {
                key.cl += cl;
                return;
            }
        }
        rgKey.push_back({k, psz, cl});
        rgiSlot[i] = static_cast<uint32_t>(rgKey.size());
        if (2 * rgKey.size() <= rgiSlot.size()) return;
        rgiSlot.assign(2 * rgiSlot.size(), 0);
        for (size_t iKey = 0; iKey < rgKey.size(); iKey++) {
            size_t j = slotOf(rgKey[iKey].k, rgKey[iKey].psz);
            while (rgiSlot[j]) j = (j + 1) & (rgiSlot.size() - 1);
            rgiSlot[j] = static_cast<uint32_t>(iKey + 1);
        }
    };
    try {
        rgiSlot.assign(1024, 0);
        for (lineRecType* pline : ps->rgLine) {
            lineRecType& line = *pline;
            long cl = line.clPending;
            if (cl == 0) continue;
            for (int k = 0; k < c; k++) add(k, line.dl.rgpszAC[k], cl);
            add(c, line.dl.pszForm, cl);
            line.clPending = 0;
        }
    } catch (const std::bad_alloc&) {
        keyText(kAdd, pszAdd);
        fprintf(stderr, "%s: cannot increase count (form) for: %s\n", pm->prun->szPN, sKey.c_str());
        return 130;
    }
    for (const keyRecType& key : rgKey) {
        keyText(key.k, key.psz);
        if (AddCount(pdt->phDataCounts, sKey, key.cl)) {
            if (key.k == c) {
                fprintf(stderr, "%s: cannot increase count (form) for: %s\n", pm->prun->szPN, sKey.c_str());
                return 130;
            }
            fprintf(stderr, "%s: cannot increase count (te %d) for: %s\n", pm->prun->szPN, key.k,
                    sKey.c_str());
            return 129;
        }
    }
    return 0;
}

int InsertLine(modelRecType* pm, dataRecType* pdt, const char* pszLine, long ilEvent, const char* pszRest,
               gapRecType* pgap, int fForm) {
    if (ilEvent < pdt->ilStart || ilEvent - pdt->ilStart >= pdt->clLines) return 0;
    const long i = ilEvent - pdt->ilStart;
    dataStoreRecType* ps = pdt->pStore;
    const int c = pm->cTagElem;
    if (!ps || c < 1 || c > FTAG_UNIGRAM_TE) return 9;

    // 1. The line (shared with an equal earlier line), the output tag and the beam.
    const size_t cchLine = strlen(pszLine);
    const uint64_t hLine = LineHash(pszLine, cchLine);
    uint64_t* pSlot = nullptr;
    long iLine = -1;
    if (!ps->rgSlot.empty()) {
        pSlot = FindLineSlot(ps, pszLine, cchLine, hLine);
        if (*pSlot) iLine = static_cast<long>(*pSlot & 0xFFFFFFFFULL) - 1;
    }
    lineRecType* pline = iLine >= 0 ? ps->rgLine[iLine] : nullptr;
    if (!pline) {
        // The block is zero-filled: the copy ends in a NUL.
        if (!(pline =
                  static_cast<lineRecType*>(StoreAlloc(&ps->csBlocks, sizeof(lineRecType) + cchLine + 1))))
            return 9;
        char* pszCopy = reinterpret_cast<char*>(pline + 1);
        memcpy(pszCopy, pszLine, cchLine);
        pline->psz = pszCopy;
        pline->cch = cchLine;
    }
    pdt->rgpszDataLine[i] = const_cast<char*>(pline->psz);
    // The buffers come zero-filled: the output tag and the beam entries' tags are empty, and every
    // beam entry has iBack 0 and dProb 0.
    if (!(pdt->rgpszTagOut[i] = static_cast<char*>(StoreAlloc(&ps->csTags, static_cast<size_t>(c) + 1))))
        return 131;
    int rBeam = AllocBeam(pm, ps, &pdt->rgve[i]);
    if (rBeam) return rBeam;

    // 2.-3. Word forms; the parse (done once per distinct line).
    if (fForm) pdt->clForms++;
    dlRecType* pdl = &pdt->rgdl[i];
    if (iLine >= 0) {
        *pdl = pline->dl;
    } else {
        *pdl = dlRecType();
        int r = ParseLine(pm, ps, pdt->rgpszDataLine[i], pdl);
        if (r) return r;
        try {
            pline->dl = *pdl;
            iLine = static_cast<long>(ps->rgLine.size());
            ps->rgLine.push_back(pline);
        } catch (const std::bad_alloc&) {
            return 132;
        }
        if (!AddLineSlot(ps, pSlot, static_cast<size_t>(iLine), hLine)) return 132;
    }

    // 4. Rest and gap. The per-position arrays start out empty: positions without a rest or a gap
    // (all of them in training, where no gaps are made) leave their pages untouched.
    char* pszRestCopy = nullptr;
    if (pszRest && *pszRest && !(pszRestCopy = StoreCopy(&ps->csBlocks, pszRest, strlen(pszRest))))
        return 8;
    if (pszRestCopy || pdt->rgpszRest[i]) pdt->rgpszRest[i] = pszRestCopy;
    if (pgap || pdt->rgpgap[i]) pdt->rgpgap[i] = pgap;

    // 5. Class and form counts for the training set-up: gathered per distinct line, entered into
    // phDataCounts by FlushDataCounts.
    if (IsTrainingMode(pm) && pdt->phDataCounts) pline->clPending++;
    pdt->clData++;
    return 0;
}

// ---- Loading a file.

namespace {

// Steps shared by ReadData and GetDataParams: the data parameters and the opening of the reader.
int OpenDataFile(const char* pszArgs, modelRecType* pm, pdfRecType* ppdf, const char* pszPrefix) {
    char szName[2 * FTAG_DATA_SZ], sz[FTAG_DATA_SZ];
    snprintf(szName, sizeof(szName), "%sInData", pszPrefix);
    if (zb_ArgGetValue(pszArgs, szName, sz, FTAG_ARGBUF) == ZB_ARG_UNDEFINED) {
        fprintf(stderr, "%s: GetValue (segments) %s failed\n", pm->prun->szPN, szName);
        return 31;
    }
    zb_StrCopy(pm->szTrainingData, sizeof(pm->szTrainingData), sz);
    zb_StrCopy(ppdf->szDataFile, sizeof(ppdf->szDataFile), sz);

    struct {
        const char* pszName;
        char* psz;
    } rgSent[] = {
        {"SentTag", ppdf->szSentTag}, {"SentForm", ppdf->szSentForm}, {"SentLemma", ppdf->szSentLemma}};
    for (auto& sent : rgSent)
        if (zb_ArgGetValue(pszArgs, sent.pszName, sent.psz, FTAG_ARGBUF) == ZB_ARG_UNDEFINED) {
            char szMsg[2 * FTAG_DATA_SZ + 40];
            snprintf(szMsg, sizeof(szMsg), "%s: GetValue %s failed\n", pm->prun->szPN, sent.pszName);
            zb_FatalError(ZB_MOD_APP, FTAG_MSG, szMsg);
        }
    if (zb_ArgGetValue(pszArgs, "TagTable", ppdf->szTagTable, FTAG_ARGBUF) == ZB_ARG_UNDEFINED) {
        ppdf->szTagTable[0] = 0;
        zb_Warning(ZB_MOD_APP, FTAG_MSG, "argument TagTable not found; tags not converted");
    }

    // The reader tells an empty file (2) from one that cannot be opened: both stop the run.
    int r = OpenData(ppdf);
    if (r == 2) {
        fprintf(stderr, "%s: Input file %s is empty\n", pm->prun->szPN, ppdf->szDataFile);
        return 32;
    }
    if (r) {
        fprintf(stderr, "%s: Cannot open input file %s\n", pm->prun->szPN, ppdf->szDataFile);
        return 32;
    }
    return 0;
}

}  // namespace

int GetDataParams(const char* pszArgs, modelRecType* pm, pdfRecType* ppdf, const char* pszPrefix) {
    dataRecType* pdt = pm->pdtTest ? pm->pdtTest : &pm->prun->dtS;
    zb_StrCopy(pdt->szDataPrefix, sizeof(pdt->szDataPrefix), pszPrefix);
    zb_StrCopy(pdt->szSegName, sizeof(pdt->szSegName), "Test");
    return OpenDataFile(pszArgs, pm, ppdf, pszPrefix);
}

namespace {

// End of the segment (one behind its last event).
long SegEnd(const dataRecType* pdt) {
    return pdt->ilStart + pdt->clLines;
}

// True when event il lies inside the non-empty segment of pdt.
bool InSeg(long il, const dataRecType* pdt) {
    return il >= pdt->ilStart && il < SegEnd(pdt);
}

}  // namespace

int ReadData(const char* pszArgs, modelRecType* pm, const char* pszPrefix) {
    fprintf(stderr, "Reading data %s\n", pszPrefix);
    std::unique_ptr<pdfRecType> ppdf(new (std::nothrow) pdfRecType());
    if (!ppdf) return 32;
    int r = OpenDataFile(pszArgs, pm, ppdf.get(), pszPrefix);
    if (r) return r;

    dataRecType* pdtT = pm->pdtTrain ? pm->pdtTrain : &pm->prun->dtT;
    dataRecType* pdtH = pm->pdtHeld ? pm->pdtHeld : &pm->prun->dtH;
    dataRecType* pdtS = pm->pdtTest ? pm->pdtTest : &pm->prun->dtS;
    struct {
        dataRecType* pdt;
        const char* pszSeg;
        int iSetupFail;
        int iInsertFail;
    } rgSeg[3] = {{pdtT, "Train", 104, 11}, {pdtH, "Heldout", 102, 12}, {pdtS, "Test", 103, 13}};
    for (auto& seg : rgSeg) {
        zb_StrCopy(seg.pdt->szDataPrefix, sizeof(seg.pdt->szDataPrefix), pszPrefix);
        zb_StrCopy(seg.pdt->szSegName, sizeof(seg.pdt->szSegName), seg.pszSeg);
        if (GetSegment(pszArgs, pm, seg.pdt)) {
            CloseData(ppdf.get());
            return seg.iSetupFail;
        }
    }

    // Overlapping segments; an empty segment overlaps nothing.
    struct {
        const dataRecType* pdtIn;
        const dataRecType* pdt;
        int fEnd;
    } rgOverlap[6] = {{pdtT, pdtH, 0}, {pdtT, pdtH, 1}, {pdtT, pdtS, 0},
                      {pdtT, pdtS, 1}, {pdtH, pdtS, 0}, {pdtH, pdtS, 1}};
    for (int i = 0; i < 6; i++) {
        const dataRecType* pdt = rgOverlap[i].pdt;
        if (pdt->clLines <= 0) continue;
        long il = rgOverlap[i].fEnd ? SegEnd(pdt) - 1 : pdt->ilStart;
        if (InSeg(il, rgOverlap[i].pdtIn)) {
            CloseData(ppdf.get());
            return i + 1;
        }
    }

    std::vector<char> vLine(FTAG_LINE_BUF), vRest(FTAG_LINE_BUF);
    char* pszLine = vLine.data();
    char* pszRest = vRest.data();
    long clEvents = 0;
    while (true) {
        gapRecType* pgap = nullptr;
        r = GetEvent(pszLine, pszRest, FTAG_EVENT_BUF, &pgap, ppdf.get(), pm);
        if (r) break;
        if (pszLine[0] == '|') {
            fprintf(stderr, "null input data (line %ld): %s, rest %s\n", clEvents, pszLine, pszRest);
            FreeGap(&pgap);
            continue;
        }
        if (pm->prun->fInputAC) fprintf(pm->prun->fInputAC, "%09ld %s\n", clEvents, pszLine);
        bool fKept = false;
        for (auto& seg : rgSeg) {
            if (InsertLine(pm, seg.pdt, pszLine, clEvents, pszRest, pgap, ppdf->fForm)) {
                // A failed insertion has not kept the gap (no other segment holds the event).
                if (!fKept) FreeGap(&pgap);
                CloseData(ppdf.get());
                pm->prun->iRC = r;
                return seg.iInsertFail;
            }
            fKept = fKept || InSeg(clEvents, seg.pdt);
        }
        if (!fKept) FreeGap(&pgap);
        clEvents++;
    }
    pm->prun->iRC = r;
    const int iState = ppdf->iState;
    if (pm->fWordItems & (FT_WORD_SENT | FT_WORD_CAPS))
        for (auto& seg : rgSeg)
            if (AssignSentItems(pm, seg.pdt, ppdf->szSentForm)) {
                CloseData(ppdf.get());
                return seg.iInsertFail;
            }
    CloseData(ppdf.get());
    for (auto& seg : rgSeg)
        if (FlushDataCounts(pm, seg.pdt)) return seg.iInsertFail;
    if (r != -1) return 49;

    if (clEvents < SegEnd(pdtT)) return 57;
    if (clEvents < SegEnd(pdtH)) {
        fprintf(stderr, "READ: %ld, less than %ld\n", clEvents, SegEnd(pdtH));
        return 58;
    }
    if (clEvents < SegEnd(pdtS)) {
        char sz[120];
        snprintf(sz, sizeof(sz), "ReadData: shrinking test/tag data size %ld -> %ld\n", pdtS->clLines,
                 clEvents - pdtS->ilStart);
        zb_Warning(ZB_MOD_APP, FTAG_MSG, sz);
        pdtS->clLines = clEvents - pdtS->ilStart;
        if (pdtS->clLines < 0) return 59;
    }

    struct {
        dataRecType* pdt;
        int iFailNextInAC, iFailNextFiring;
    } rgNext[3] = {{pdtT, 21, 121}, {pdtH, 22, 122}, {pdtS, 23, 123}};
    for (auto& next : rgNext) {
        dataRecType* pdt = next.pdt;
        pdt->iInputFormat = iState;
        const size_t n = pdt->clData > 0 ? static_cast<size_t>(pdt->clData) : 1;
        free(pdt->rgilNextInAC);
        free(pdt->rgilNextFiring);
        pdt->rgilNextFiring = nullptr;
        if (!(pdt->rgilNextInAC = static_cast<long*>(calloc(n, sizeof(long))))) return next.iFailNextInAC;
        if (!(pdt->rgilNextFiring = static_cast<long*>(calloc(n, sizeof(long)))))
            return next.iFailNextFiring;
    }
    fprintf(stderr, "Data read in.\n");
    return 0;
}

// ---- Accessors.

namespace {

// Pointer behind the n-th '|' of the line, none when it has fewer.
const char* AfterBar(const char* psz, int n) {
    for (; n > 0; n--) {
        psz = strchr(psz, '|');
        if (!psz) return nullptr;
        psz++;
    }
    return psz;
}

}  // namespace

char* GetFormPtr(char* pszLine) {
    return pszLine ? const_cast<char*>(AfterBar(pszLine, 2)) : nullptr;
}

int GetLemmaStr(char* pszOut, long cbOut, const char* pszLine) {
    if (cbOut > 0) pszOut[0] = 0;
    for (int n = 1; n <= 3; n++)
        if (!pszLine || !AfterBar(pszLine, n)) return n + 1;
    const char* p = AfterBar(pszLine, 3);
    size_t cch = strcspn(p, "|");
    if (cbOut <= 0) return 5;
    size_t cchCopy = cch < static_cast<size_t>(cbOut) ? cch : static_cast<size_t>(cbOut) - 1;
    memcpy(pszOut, p, cchCopy);
    pszOut[cchCopy] = 0;
    return cchCopy < cch ? 5 : 0;
}

char* GetMMtPtr(char* pszLine) {
    char* p = pszLine ? const_cast<char*>(AfterBar(pszLine, 4)) : nullptr;
    if (!p || *p != '>' || !p[1]) return nullptr;
    return p + 1;
}

void MoveDlData(dlRecType* pdlTo, const dlRecType* pdlFrom) {
    pdlTo->pszTag = pdlFrom->pszTag;
    pdlTo->rgpszAC = pdlFrom->rgpszAC;
    pdlTo->pszForm = pdlFrom->pszForm;
    pdlTo->pszLemma = pdlFrom->pszLemma;
    pdlTo->pszShape = pdlFrom->pszShape;
    pdlTo->pszSuffix = pdlFrom->pszSuffix;
    pdlTo->pszLexTag = pdlFrom->pszLexTag;
    pdlTo->pszSent = pdlFrom->pszSent;
    pdlTo->pszCaps = pdlFrom->pszCaps;
    pdlTo->pszGuess = pdlFrom->pszGuess;
    pdlTo->cTags = pdlFrom->cTags;
    pdlTo->rgpszTags = pdlFrom->rgpszTags;
}

void CopyVeItem(const modelRecType* pm, veItemRecType* pveiTo, const veItemRecType* pveiFrom) {
    memcpy(pveiTo->pszTag, pveiFrom->pszTag, static_cast<size_t>(pm->cTagElem) + 1);
    pveiTo->iBack = pveiFrom->iBack;
    pveiTo->dProb = pveiFrom->dProb;
}

// ---- Unigram statistics.

int GetUnigramCounts(const modelRecType* pm, dataRecType* pdt) {
    const int c = CategoryCount(pm);
    for (long il = 0; il < pdt->clData; il++) {
        // The interned tag of a parsed line holds the line's first characters and lies in a small
        // area that stays in the cache; the lines themselves are spread over the store.
        const char* psz = pdt->rgdl && pdt->rgdl[il].pszTag ? pdt->rgdl[il].pszTag
                          : pdt->rgpszDataLine              ? pdt->rgpszDataLine[il]
                                                            : nullptr;
        if (!psz) continue;
        for (int k = 0; k < c && psz[k]; k++) pdt->rgclUnigram[k][static_cast<unsigned char>(psz[k])]++;
    }
    return 0;
}

int GetUnigramEnt(const modelRecType* pm, dataRecType* pdt) {
    const int c = CategoryCount(pm);
    const double dN = static_cast<double>(pdt->clData);
    for (int k = 0; k < c; k++) {
        double dEnt = 0.0;
        for (long cl : pdt->rgclUnigram[k])
            if (cl > 0) {
                double dP = cl / dN;
                dEnt -= dP * log(dP) * 1.4426950408889634;
            }
        pdt->rgdUnigramEnt[k] = dEnt;
    }
    return 0;
}

int EnsureBeams(const modelRecType* pm, dataRecType* pdt, long ilFirst, long ilEnd) {
    if (!pdt->rgve || !pdt->pStore) return 0;
    if (ilFirst < 0) ilFirst = 0;
    if (ilEnd > pdt->clData) ilEnd = pdt->clData;
    for (long il = ilFirst; il < ilEnd; il++) {
        if (!pdt->rgpszDataLine[il]) continue;  // a position never filled gets no beam
        int r = AllocBeam(pm, pdt->pStore, &pdt->rgve[il]);
        if (r) return r;
    }
    return 0;
}

void ReleaseBeams(dataRecType* pdt) {
    if (!pdt || !pdt->rgve || !pdt->pStore) return;
    for (long il = 0; il < pdt->clData; il++) pdt->rgve[il] = veRecType{0, 0, nullptr};
    chunkStoreRecType& cs = pdt->pStore->csBeam;
    std::vector<chunkPtr>().swap(cs.rgChunk);
    std::vector<size_t>().swap(cs.rgcbUsed);
    std::vector<chunkPtr>().swap(cs.rgOwn);
    std::vector<chunkPtr>().swap(cs.rgSpare);
    cs.pchFree = nullptr;
    cs.cbFree = 0;
}

const char* LexTagOf(const modelRecType* pm, const char* pszForm) {
    if (!pm->pmapLexTag) return nullptr;
    auto it = pm->pmapLexTag->find(pszForm);
    return it == pm->pmapLexTag->end() ? nullptr : it->second;
}

const char* GuessOf(const modelRecType* pm, const char* pszForm) {
    if (!pm->pmapGuess || !pszForm || LexTagOf(pm, pszForm)) return nullptr;
    for (int c = FT_GUESS_CHARS; c >= 0; c--) {
        std::string sKey = WordEndingKey(pszForm, c);
        if (sKey.empty()) continue;
        auto it = pm->pmapGuess->find(sKey);
        if (it != pm->pmapGuess->end()) return it->second;
    }
    return nullptr;
}

bool LexTextWritable(const char* psz) {
    size_t cch = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(psz); *p; p++, cch++)
        if (*p <= ' ' || *p == 0x7f || *p == '<' || *p == '>' || cch >= FT_LEX_TEXT_MAX) return false;
    return cch > 0;
}

namespace {

// The true tags of one form in the training table, with their counts, in the order first seen.
struct lexCountRecType {
    const char* pszTag;
    long cl;
};

// The most frequent tag of a form's counts, leaving out one occurrence of pszLeaveOut (none: all):
// of equal counts the tag that sorts first; none when no occurrence is left.
const char* MostFrequentTag(const std::vector<lexCountRecType>& rglc, const char* pszLeaveOut) {
    const char* pszBest = nullptr;
    long clBest = 0;
    for (const lexCountRecType& lc : rglc) {
        long cl = lc.cl - (lc.pszTag == pszLeaveOut ? 1 : 0);
        if (cl <= 0) continue;
        if (cl > clBest || (cl == clBest && strcmp(lc.pszTag, pszBest) < 0)) {
            pszBest = lc.pszTag;
            clBest = cl;
        }
    }
    return pszBest;
}

// One more occurrence of an (interned) tag in a form's counts.
void CountTag(std::vector<lexCountRecType>& rglc, const char* pszTag) {
    auto it = std::find_if(rglc.begin(), rglc.end(),
                           [&](const lexCountRecType& lc) { return lc.pszTag == pszTag; });
    if (it == rglc.end())
        rglc.push_back({pszTag, 1});
    else
        it->cl++;
}

long CountOf(const std::vector<lexCountRecType>& rglc) {
    long cl = 0;
    for (const lexCountRecType& lc : rglc) cl += lc.cl;
    return cl;
}

bool LexWord(const dataRecType* pdt, long il) {
    return pdt->rgpszDataLine && pdt->rgdl && pdt->rgpszDataLine[il] && pdt->rgdl[il].pszForm &&
           pdt->rgdl[il].pszTag;
}

}  // namespace

void AssignLexTags(modelRecType* pm, dataRecType* pdtTrain, dataRecType* const* rgpdtOther, int cOther) {
    std::unordered_map<const char*, std::vector<lexCountRecType>> mapCounts;
    for (long il = 0; il < pdtTrain->clLines; il++) {
        if (!LexWord(pdtTrain, il)) continue;
        const dlRecType* pdl = &pdtTrain->rgdl[il];
        if (!LexTextWritable(pdl->pszForm) || !LexTextWritable(pdl->pszTag)) continue;
        CountTag(mapCounts[pdl->pszForm], pdl->pszTag);
    }
    delete pm->pmapLexTag;
    pm->pmapLexTag = new std::unordered_map<const char*, const char*>();
    for (const auto& kv : mapCounts) (*pm->pmapLexTag)[kv.first] = MostFrequentTag(kv.second, nullptr);
    // The guesses: per ending key, the lexicon tags of the rare lexicon forms with that key (a form
    // training did not see is more like them than like the frequent ones), with counts.
    std::unordered_map<std::string, std::vector<lexCountRecType>> mapEnding;
    const bool fGuess = (pm->fWordItems & FT_WORD_GUESS) != 0;
    if (fGuess) {
        for (const auto& kv : mapCounts) {
            if (CountOf(kv.second) > FT_GUESS_SEEN) continue;
            const char* pszLexTag = (*pm->pmapLexTag)[kv.first];
            for (int c = 0; c <= FT_GUESS_CHARS; c++) {
                std::string sKey = WordEndingKey(kv.first, c);
                if (sKey.empty()) break;
                CountTag(mapEnding[sKey], pszLexTag);
            }
        }
        delete pm->pmapGuess;
        pm->pmapGuess = new std::unordered_map<std::string, const char*>();
        for (const auto& kv : mapEnding)
            if (CountOf(kv.second) >= FT_GUESS_FORMS)
                (*pm->pmapGuess)[kv.first] = MostFrequentTag(kv.second, nullptr);
    }
    for (long il = 0; il < pdtTrain->clLines; il++) {
        if (!LexWord(pdtTrain, il)) continue;
        dlRecType* pdl = &pdtTrain->rgdl[il];
        auto it = mapCounts.find(pdl->pszForm);
        pdl->pszLexTag = it == mapCounts.end() ? nullptr : MostFrequentTag(it->second, pdl->pszTag);
        pdl->pszGuess = nullptr;
        if (!fGuess || pdl->pszLexTag) continue;
        // A form seen once is guessed as a form training did not see: from the other lexicon forms.
        const char* pszOwn = LexTagOf(pm, pdl->pszForm);
        for (int c = FT_GUESS_CHARS; c >= 0 && !pdl->pszGuess; c--) {
            auto itE = mapEnding.find(WordEndingKey(pdl->pszForm, c));
            if (itE == mapEnding.end()) continue;
            if (CountOf(itE->second) - (pszOwn ? 1 : 0) >= FT_GUESS_FORMS)
                pdl->pszGuess = MostFrequentTag(itE->second, pszOwn);
        }
    }
    for (int k = 0; k < cOther; k++) {
        dataRecType* pdt = rgpdtOther[k];
        for (long il = 0; pdt && il < pdt->clLines; il++) {
            if (!pdt->rgpszDataLine || !pdt->rgdl || !pdt->rgpszDataLine[il] || !pdt->rgdl[il].pszForm)
                continue;
            pdt->rgdl[il].pszLexTag = LexTagOf(pm, pdt->rgdl[il].pszForm);
            pdt->rgdl[il].pszGuess = fGuess ? GuessOf(pm, pdt->rgdl[il].pszForm) : nullptr;
        }
    }
}

namespace {

// How a sentence's last word ends it: '.' for ".", "?" or "!", 'p' for other punctuation (no letter
// or digit), 'a' for anything else.
char SentenceEnd(const char* pszForm) {
    if (!strcmp(pszForm, ".") || !strcmp(pszForm, "?") || !strcmp(pszForm, "!")) return '.';
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pszForm); *p; p++)
        if (*p >= 0x80 || isalnum(*p)) return 'a';
    return *pszForm ? 'p' : 'a';
}

// Runs of capitalised words are told apart up to this length; longer ones are "4+".
const long kclCapsRunMax = 4;

// The run-of-capitals item of each word of a sentence, the lines [ilFirst, ilEnd) of pdt: for a word
// with a capital first letter, "S" when the run starts the sentence, the run's length (1, 2, 3, 4+)
// and, in a longer run, the word's place in it ("b" first, "m" inside, "e" last); "x" for another
// word between two capitalised ones; none for the rest. Titles and names are such runs. vfCap is
// the caller's room for the words' capitals.
int AssignCapsItems(modelRecType* pm, dataRecType* pdt, long ilFirst, long ilEnd, std::string& sWork,
                    std::vector<char>& vfCap) {
    // Whether each word has a capital first letter: its shape tells, the one of the data line when
    // the model has shapes.
    vfCap.resize(static_cast<size_t>(ilEnd - ilFirst));
    for (long il = ilFirst; il < ilEnd; il++) {
        const dlRecType* pdl = &pdt->rgdl[il];
        vfCap[static_cast<size_t>(il - ilFirst)] =
            (pdl->pszShape ? pdl->pszShape[0] : WordShape(pdl->pszForm)[0]) == 'A';
    }
    auto fCap = [&](long il) { return vfCap[static_cast<size_t>(il - ilFirst)] != 0; };
    std::string sValue;
    for (long il = ilFirst; il < ilEnd;) {
        if (!fCap(il)) {
            // A small word between two capitalised ones ("of" in a name).
            bool fInside = il > ilFirst && il + 1 < ilEnd && fCap(il - 1) && fCap(il + 1);
            const char* pszValue = nullptr;
            if (fInside && Intern(pm, "x", 1, sWork, &pszValue)) return 153;
            pdt->rgdl[il++].pszCaps = pszValue;
            continue;
        }
        long ilRun = il;
        while (ilRun < ilEnd && fCap(ilRun)) ilRun++;
        long cl = ilRun - il;
        for (long i = il; i < ilRun; i++) {
            sValue = il == ilFirst ? "S" : "";
            sValue += cl >= kclCapsRunMax ? std::to_string(kclCapsRunMax) + "+" : std::to_string(cl);
            if (cl > 1) sValue += i == il ? 'b' : i == ilRun - 1 ? 'e' : 'm';
            if (Intern(pm, sValue.data(), sValue.size(), sWork, &pdt->rgdl[i].pszCaps)) return 153;
        }
        il = ilRun;
    }
    return 0;
}

}  // namespace

int AssignSentItems(modelRecType* pm, dataRecType* pdt, const char* pszSentForm) {
    if (!pdt->rgpszDataLine || !pdt->rgdl) return 0;
    std::string sWork, sValue;
    std::vector<char> vfCap;
    auto fBoundary = [&](long il) {
        const dlRecType* pdl = &pdt->rgdl[il];
        return !pdt->rgpszDataLine[il] || !pdl->pszForm ||
               (pszSentForm[0] && !strcmp(pdl->pszForm, pszSentForm));
    };
    for (long il = 0; il < pdt->clLines;) {
        if (fBoundary(il)) {
            pdt->rgdl[il].pszSent = pdt->rgdl[il].pszCaps = nullptr;
            il++;
            continue;
        }
        long ilEnd = il;
        while (ilEnd < pdt->clLines && !fBoundary(ilEnd)) ilEnd++;
        if ((pm->fWordItems & FT_WORD_CAPS) && AssignCapsItems(pm, pdt, il, ilEnd, sWork, vfCap))
            return 153;
        long cl = ilEnd - il;
        sValue = cl <= 3 ? std::to_string(cl) : cl <= 6 ? "4-6" : cl <= 10 ? "7-10" : "11+";
        if (cl <= 10) sValue += SentenceEnd(pdt->rgdl[ilEnd - 1].pszForm);
        const char* pszValue;
        if (Intern(pm, sValue.data(), sValue.size(), sWork, &pszValue)) return 153;
        for (; il < ilEnd; il++) pdt->rgdl[il].pszSent = pszValue;
    }
    return 0;
}
