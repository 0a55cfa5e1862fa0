// The tagger's model record: area allocation, the global-class rule, class and value look-ups,
// release of the model and the debug print of a feature.
#include "ftag_model.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "zb_base.h"

// Allocates, searches, prints and releases the record that ties categories, ambiguity classes and
// features together. Categories refer to a run of classes by first index and count, and features
// are chained by index, so -1 has to mean none because 0 is a real record. The category count must
// be set in the record before the category arrays are allocated. Strings are pointers into one
// shared store, so release drops them together with that store instead of freeing them one by one.
modelRecType model;

namespace {

// Bytes of cl records of cb bytes each, or -1 when that does not fit a long.
long AreaBytes(long cl, size_t cb) {
    // Dividing the limit instead of multiplying the count keeps the test itself from overflowing.
    // A count of zero is refused along with negative ones, and testing the sign first makes the
    // cast to unsigned harmless.
    if (cl <= 0 || static_cast<unsigned long>(cl) > static_cast<unsigned long>(LONG_MAX) / cb) return -1;
    return cl * static_cast<long>(cb);
}

const char* TextOrNone(const char* psz) {
    return psz ? psz : "(null)";
}

}  // namespace

void InitAmbClassRec(acRecType* pac) {
    memset(pac, 0, sizeof(*pac));
    // Zeroing alone would leave these indexes at 0, which reads as the first record of an area.
    pac->ilFeatureFirst = -1;
    pac->ilDataFirst = -1;
    pac->ilFeatureSuggFirst = -1;
    pac->ilFeatureSuggLast = -1;
    pac->ilFeatureSuggAct = -1;
}

void InitFeatureRec(fdRecType* pfd) {
    memset(pfd, 0, sizeof(*pfd));
    pfd->ilFeature = -1;
    pfd->ilFeatureNext = -1;
    for (ctxTermRecType& ctx : pfd->rgctx) {
        ctx.iCondItem = -1;
        ctx.iItem = -1;
    }
}

int AllocTagElems(modelRecType* pmodel) {
    // The range is checked before anything is released, so a refused count leaves the earlier
    // arrays in place.
    if (pmodel->cTagElem <= 0 || pmodel->cTagElem > FT_TAGELEM_MAX) return 1;
    zb_Free(pmodel->rgteTagElem);
    zb_Free(pmodel->rgpszTagElemName);
    pmodel->rgteTagElem =
        static_cast<teRecType*>(zb_LongAlloc(AreaBytes(pmodel->cTagElem, sizeof(teRecType))));
    pmodel->rgpszTagElemName =
        static_cast<const char**>(zb_LongAlloc(AreaBytes(pmodel->cTagElem, sizeof(const char*))));
    for (int i = 0; i < pmodel->cTagElem; i++) {
        memset(&pmodel->rgteTagElem[i], 0, sizeof(teRecType));
        pmodel->rgteTagElem[i].iAmbClassFirst = -1;
        pmodel->rgpszTagElemName[i] = nullptr;
    }
    return 0;
}

int AllocAmbClassArea(modelRecType* pmodel, long cl, bool fSetUpEach) {
    long cb = AreaBytes(cl, sizeof(acRecType));
    // Returning here, before the old area is released, keeps the existing classes and their
    // capacity intact when the count is refused.
    if (cb < 0) return 1;
    zb_Free(pmodel->rgacAmbClassArea);
    pmodel->rgacAmbClassArea = static_cast<acRecType*>(zb_LongCalloc(cb));
    // When this is skipped, the index fields hold 0 rather than -1, so a record must go through
    // InitAmbClassRec before its indexes are read.
    if (fSetUpEach)
        for (long il = 0; il < cl; il++) InitAmbClassRec(&pmodel->rgacAmbClassArea[il]);
    pmodel->clAmbClassAreaSize = cl;
    pmodel->cAmbClass = 0;
    return 0;
}

int AllocFeatureArea(modelRecType* pmodel, long cl, bool fSetUpEach) {
    long cb = AreaBytes(cl, sizeof(fdRecType));
    if (cb < 0) return 1;
    zb_Free(pmodel->rgfdFeatureArea);
    pmodel->rgfdFeatureArea = static_cast<fdRecType*>(zb_LongCalloc(cb));
    if (fSetUpEach)
        for (long il = 0; il < cl; il++) InitFeatureRec(&pmodel->rgfdFeatureArea[il]);
    pmodel->clFeatureAreaSize = cl;
    pmodel->cFeature = 0;
    return 0;
}

int IsGlobalACName(const modelRecType* pmodel, const char* pszAmbClass) {
    char ch = pmodel->szACIgnore[0];
    // With ch not NUL, a match of the first character proves the string has a second one.
    return ch != '\0' && pszAmbClass && pszAmbClass[0] == ch && pszAmbClass[1] == ch;
}

// The search relies on the classes of a category lying next to each other in the area. It compares
// text, so the caller's string need not be interned.
acRecType* FindAmbClassRec(const char* pszAmbClass, const teRecType* pte, const modelRecType* pmodel) {
    if (!pszAmbClass || !pte || !pmodel->rgacAmbClassArea || pte->cAmbClass <= 0 || pte->iAmbClassFirst < 0)
        return nullptr;
    // Only records in use are searched, whatever the category record claims.
    long ilEnd = static_cast<long>(pte->iAmbClassFirst) + pte->cAmbClass;
    // With a first index of 10, a count of 5 and 12 classes in use, only records 10 and 11 are
    // looked at.
    if (ilEnd > pmodel->cAmbClass) ilEnd = pmodel->cAmbClass;
    for (long il = pte->iAmbClassFirst; il < ilEnd; il++) {
        acRecType* pac = &pmodel->rgacAmbClassArea[il];
        if (pac->pszAmbClass && strcmp(pac->pszAmbClass, pszAmbClass) == 0) return pac;
    }
    return nullptr;
}

int GetTagIndexInAmbClass(const modelRecType* pmodel, int chValue, const fdRecType* pfd) {
    const char* psz = pfd->pszACFeature;
    char ch = static_cast<char>(chValue);
    // strchr also finds the terminating NUL, so a NUL value would otherwise get the string's
    // length as its position.
    if (!psz || ch == '\0') return -1;
    // Starting behind the prefix keeps a value equal to the prefix character from matching the
    // prefix itself. The result still counts from the start of the string: if the ignore character
    // is '#', 'b' gives 3 in "##ab" and 1 in "ab".
    const char* pchStart = IsGlobalACName(pmodel, psz) ? psz + 2 : psz;
    const char* pch = strchr(pchStart, ch);
    return pch ? static_cast<int>(pch - psz) : -1;
}

void FreeModel(modelRecType* pmodel) {
    delete pmodel->pmapLexTag;  // its strings live in the store
    pmodel->pmapLexTag = nullptr;
    delete pmodel->pmapGuess;
    pmodel->pmapGuess = nullptr;
    zb_Free(pmodel->rgpszTagElemName);
    pmodel->rgpszTagElemName = nullptr;
    if (pmodel->phStrArea) zb_HashFree(&pmodel->phStrArea);
    pmodel->phStrArea = nullptr;
    // Every interned pointer died with the store.
    pmodel->pszEmpty = nullptr;
    for (const char*& psz : pmodel->rgszUnamb) psz = nullptr;
    if (pmodel->rgfdFeatureArea) {
        // A feature in the area owns its value counts (the model reader and training allocate them
        // per feature); the records beyond cFeature hold none.
        for (long il = 0; il < pmodel->cFeature && il < pmodel->clFeatureAreaSize; il++) {
            fdRecType* pfd = &pmodel->rgfdFeatureArea[il];
            for (long*& rgcl : pfd->rgclCntTagElemGivenFeature) {
                zb_Free(rgcl);
                rgcl = nullptr;
            }
        }
        // The records hold the only pointers used here to reach the value counts, so the area goes
        // after the loop, and cFeature is cleared later still because the loop is bounded by it.
        zb_Free(pmodel->rgfdFeatureArea);
        pmodel->rgfdFeatureArea = nullptr;
    }
    pmodel->clFeatureAreaSize = 0;
    pmodel->cFeature = 0;
    zb_Free(pmodel->rgacAmbClassArea);
    pmodel->rgacAmbClassArea = nullptr;
    pmodel->clAmbClassAreaSize = 0;
    pmodel->cAmbClass = 0;
    pmodel->pacSuggPrev = nullptr;
    zb_Free(pmodel->rgteTagElem);
    pmodel->rgteTagElem = nullptr;
    pmodel->pteSuggPrev = nullptr;
}

void PrintFeature(FILE* f, const modelRecType* pmodel, const fdRecType* pfd) {
    fprintf(f, "@%ld/%s(%s),", pfd->iTagElem, TextOrNone(pfd->pszACFeature),
            TextOrNone(pfd->pacOfFeature ? pfd->pacOfFeature->pszAmbClass : nullptr));
    fprintf(f, "#%d,", pfd->cCtxTerm);
    // This compares pointers, not text: only the interned empty string prints as a star, while an
    // empty string stored elsewhere prints as nothing after the equals sign.
    if (pfd->pszY == pmodel->pszEmpty)
        fprintf(f, "y=*,");
    else
        fprintf(f, "y=%s,", TextOrNone(pfd->pszY));
    // The count was printed above as stored, but the loop stays inside the array: a stored count
    // of 7 shows as #7 followed by five terms.
    int cCtx = pfd->cCtxTerm < 0 ? 0 : (pfd->cCtxTerm > FT_CTX_MAX ? FT_CTX_MAX : pfd->cCtxTerm);
    for (int i = 0; i < cCtx; i++) {
        const ctxTermRecType& ctx = pfd->rgctx[i];
        fprintf(f, "[%d]%d,%d,<%s>,%d,<%s>;", i, ctx.iPos, ctx.iCondItem, TextOrNone(ctx.pszCondValue),
                ctx.iItem, TextOrNone(ctx.pszItemValue));
    }
    fprintf(f, "{%f},[%d],S=%ld,", pfd->dLambda, pfd->cValue, pfd->rgclCnt[1]);
    if (pfd->rgclCntTagElemGivenFeature[1])
        for (int j = 0; j < pfd->cValue; j++) fprintf(f, "%ld/", pfd->rgclCntTagElemGivenFeature[1][j]);
    fprintf(f, ",^%ld", pfd->ilFeatureNext);
    fflush(f);
}

void FtagQuit(int iStatus, const char* pszFormat, ...) {
    if (pszFormat) {
        va_list va;
        va_start(va, pszFormat);
        vfprintf(stderr, pszFormat, va);
        va_end(va);
    }
    fflush(stdout);
    fflush(stderr);
    exit(iStatus);
}

void FtagFatal(const char* pszFormat, ...) {
    char sz[1200];
    va_list va;
    va_start(va, pszFormat);
    // Longer messages are cut to 1199 characters plus the NUL.
    vsnprintf(sz, sizeof(sz), pszFormat, va);
    va_end(va);
    zb_FatalError(ZB_MOD_APP, 32, sz);
}
