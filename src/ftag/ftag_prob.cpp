// Feature matching and tag probabilities: item and context-term tests at data positions, the feature
// lists of the four modes, and the smoothed exponential distribution over a class's values.
#include "ftag_prob.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "ftag_driver.h"

namespace {

constexpr double D_CNT_SMOOTH = 1e-9;    // added to every feature count
constexpr double D_NOT_FINITE = 5555.0;  // stands for a score that stopped being finite
constexpr double D_PRIOR_SHARE = 0.9;    // share of the class prior within the non-raw weight
constexpr double D_WEIGHT_MIN = 1e-9;    // replaces a negative smoothing weight

// Where the tags left of the current position come from while tagging.
enum { LEFT_TRUE = 0, LEFT_BEAM = 1, LEFT_TAGOUT = 2 };

inline const char* TextOf(const char* psz) {
    return psz ? psz : "";
}

// A position that holds a stored word.
inline bool HasWord(const dataRecType* pdt, long il) {
    return il >= 0 && il < pdt->clLines && pdt->rgpszDataLine && pdt->rgdl && pdt->rgpszDataLine[il];
}

// The lemma field of a data line (between the third and fourth '|') compared with the text.
int LineLemmaEquals(const char* pszLine, const char* pszValue) {
    const char* pch = pszLine;
    for (int n = 0; n < 3; n++) {
        pch = strchr(pch, '|');
        if (!pch) return 0;
        pch++;
    }
    size_t cch = strcspn(pch, "|");
    return strncmp(pch, pszValue, cch) == 0 && pszValue[cch] == '\0';
}

// The item test shared by tagging and training; pszTag is the tag the position is seen with.
inline int ItemHolds(const modelRecType* pm, const char* pszLine, const dlRecType* pdl, int iItem,
                     const char* pszValue, const char* pszTag) {
    pszValue = TextOf(pszValue);
    if (iItem >= FT_ITEM_VALUE && iItem < FT_ITEM_AC) {
        if (iItem >= pm->cTagElem || !pszTag) return 0;
        return pszTag[iItem] == pszValue[0];
    }
    if (iItem >= FT_ITEM_AC && iItem < FT_ITEM_ACMEMBER) {
        int te = iItem - FT_ITEM_AC;
        return te < pm->cTagElem && pdl->rgpszAC && pdl->rgpszAC[te] == pszValue;
    }
    if (iItem >= FT_ITEM_ACMEMBER && iItem < FT_ITEM_ACMEMBER + 32) {
        int te = iItem - FT_ITEM_ACMEMBER;
        if (te >= pm->cTagElem || !pdl->rgpszAC || !pdl->rgpszAC[te] || pszValue[0] == '\0') return 0;
        return strchr(pdl->rgpszAC[te], pszValue[0]) != nullptr;
    }
    switch (iItem) {
        case FT_ITEM_ANY:
            return 1;
        case FT_ITEM_TAG:
            return pszTag && strncmp(pszTag, pszValue, pm->cTagElem) == 0;
        case FT_ITEM_NEVER:
            return 0;
        case FT_ITEM_FORM:
            return pdl->pszForm && pdl->pszForm == pszValue;
        case FT_ITEM_LEMMA:
            // The parsed lemma is the data line's lemma field; the line is read only when it is missing.
            if (pdl->pszLemma) return pdl->pszLemma == pszValue || strcmp(pdl->pszLemma, pszValue) == 0;
            return pszLine ? LineLemmaEquals(pszLine, pszValue) : 0;
        default:
            return 1;
    }
}

// The tag of the beam path being extended at position il, left of ilCur; none when the beam does not
// reach that far (the path's entries are checked against the counts of their positions).
const char* BeamTag(const dataRecType* pdt, long ilCur, long il) {
    if (!pdt->rgve) return nullptr;
    int iEntry = pdt->iBeamPrev;
    for (long ilAt = ilCur - 1; ilAt >= il; ilAt--) {
        const veRecType* pve = &pdt->rgve[ilAt];
        if (!pve->rgvei || iEntry < 0 || iEntry >= pve->cEntry) return nullptr;
        if (ilAt == il) return pve->rgvei[iEntry].pszTag;
        iEntry = pve->rgvei[iEntry].iBack;
    }
    return nullptr;
}

// The tag position il is seen with while the word at ilCur is decided.
inline const char* TagAt(const dataRecType* pdt, long ilCur, long il, int iLeft) {
    if (il >= ilCur || iLeft == LEFT_TRUE) return pdt->rgdl[il].pszTag;
    if (iLeft == LEFT_TAGOUT) return pdt->rgpszTagOut ? pdt->rgpszTagOut[il] : nullptr;
    return BeamTag(pdt, ilCur, il);
}

inline int HoldsAt(const modelRecType* pm, const dataRecType* pdt, long ilCur, long il, int iItem,
                   const char* pszValue, int iLeft) {
    // Only a tag item reads the tag; finding a beam path's tag walks back along the path.
    return ItemHolds(pm, pdt->rgpszDataLine[il], &pdt->rgdl[il], iItem, pszValue,
                     IsTagItem(iItem) ? TagAt(pdt, ilCur, il, iLeft) : nullptr);
}

// Whether one context term holds for the word at ilCur.
inline int TermHolds(const modelRecType* pm, const ctxTermRecType* pctx, const dataRecType* pdt, long ilCur,
                     int iLeft) {
    long ilTarget = -1;
    if (pctx->iPos == FT_POS_OFF) return 1;
    if (pctx->iPos == FT_POS_SEARCH_LEFT || pctx->iPos == FT_POS_SEARCH_RIGHT) {
        int iStep = pctx->iPos == FT_POS_SEARCH_LEFT ? -1 : 1;
        for (int d = 1; d <= FT_SEARCH_DIST; d++) {
            long il = ilCur + iStep * d;
            if (!HasWord(pdt, il)) break;
            if (HoldsAt(pm, pdt, ilCur, il, pctx->iCondItem, pctx->pszCondValue, iLeft)) {
                ilTarget = il;
                break;
            }
        }
        if (ilTarget < 0) return 0;
    } else {
        ilTarget = ilCur + pctx->iPos;
        if (!HasWord(pdt, ilTarget)) return 0;
    }
    return HoldsAt(pm, pdt, ilCur, ilTarget, pctx->iItem, pctx->pszItemValue, iLeft);
}

inline int CtxTermCount(const fdRecType* pfd) {
    return pfd->cCtxTerm < 0 ? 0 : (pfd->cCtxTerm > FT_CTX_MAX ? FT_CTX_MAX : pfd->cCtxTerm);
}

// Every context term of the feature, in term order; the first that fails decides.
int FeatureHolds(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilCur,
                 int iLeft) {
    if (!HasWord(pdt, ilCur)) return 0;
    int cCtx = CtxTermCount(pfd);
    for (int i = 0; i < cCtx; i++)
        if (!TermHolds(pm, &pfd->rgctx[i], pdt, ilCur, iLeft)) return 0;
    return 1;
}

// ---- The index of a table's words by the items they hold with their true tags.

// Item codes whose holding depends on one value that the index can key: the value of a category,
// the class or a class member of a category, the whole tag, the form.
typedef std::unordered_map<uintptr_t, std::vector<long>> postingMapType;

struct trainIndexRecType {
    const dataRecType* pdt;
    const dlRecType* rgdl;
    char* const* rgpszDataLine;
    long clLines;
    long clData;
    int cTagElem;
    std::unordered_map<int, postingMapType> mapItem;    // item code -> key -> ascending positions
    std::unordered_map<std::string, uintptr_t> mapTag;  // whole tags (as far as compared) -> key
};
trainIndexRecType ixTrain;

bool IndexedItem(const modelRecType* pm, int iItem) {
    if (iItem >= FT_ITEM_VALUE && iItem < FT_ITEM_ACMEMBER + 32) return (iItem & 31) < pm->cTagElem;
    return iItem == FT_ITEM_TAG || iItem == FT_ITEM_FORM;
}

// The whole tag as far as the tag test compares it.
inline std::string TagKeyText(const modelRecType* pm, const char* psz) {
    return std::string(psz, strnlen(psz, static_cast<size_t>(pm->cTagElem)));
}

// The positions of every key of one item code: each word lists itself under the keys for which the
// item test holds there (with its true tag).
const postingMapType& ItemPostings(const modelRecType* pm, const dataRecType* pdt, int iItem) {
    auto it = ixTrain.mapItem.find(iItem);
    if (it != ixTrain.mapItem.end()) return it->second;
    postingMapType& map = ixTrain.mapItem[iItem];
    int te = iItem & 31;
    for (long q = 0; q < pdt->clLines; q++) {
        if (!HasWord(pdt, q)) continue;
        const dlRecType* pdl = &pdt->rgdl[q];
        if (iItem < FT_ITEM_AC) {
            if (pdl->pszTag && static_cast<int>(strnlen(pdl->pszTag, te + 1)) > te)
                map[static_cast<unsigned char>(pdl->pszTag[te])].push_back(q);
        } else if (iItem < FT_ITEM_ACMEMBER) {
            if (pdl->rgpszAC && pdl->rgpszAC[te])
                map[reinterpret_cast<uintptr_t>(pdl->rgpszAC[te])].push_back(q);
        } else if (iItem < FT_ITEM_ACMEMBER + 32) {
            const char* pszAC = pdl->rgpszAC ? pdl->rgpszAC[te] : nullptr;
            for (const char* pch = pszAC; pch && *pch; pch++) {
                // A value written twice in the class is listed once.
                if (memchr(pszAC, *pch, static_cast<size_t>(pch - pszAC))) continue;
                map[static_cast<unsigned char>(*pch)].push_back(q);
            }
        } else if (iItem == FT_ITEM_TAG) {
            if (!pdl->pszTag) continue;
            auto itTag = ixTrain.mapTag.emplace(TagKeyText(pm, pdl->pszTag), ixTrain.mapTag.size()).first;
            map[itTag->second].push_back(q);
        } else if (iItem == FT_ITEM_FORM) {
            if (pdl->pszForm) map[reinterpret_cast<uintptr_t>(pdl->pszForm)].push_back(q);
        }
    }
    return map;
}

// The key under which the index lists the words where the item test holds with the value: false when
// the value is not one the index keys (an empty value character); *pfNone when no word holds it.
bool ItemKey(const modelRecType* pm, const dataRecType* pdt, int iItem, const char* pszValue, uintptr_t* puKey,
             bool* pfNone) {
    pszValue = TextOf(pszValue);
    *pfNone = false;
    if (iItem < FT_ITEM_AC || (iItem >= FT_ITEM_ACMEMBER && iItem < FT_ITEM_ACMEMBER + 32)) {
        if (!pszValue[0]) return false;
        *puKey = static_cast<unsigned char>(pszValue[0]);
    } else if (iItem == FT_ITEM_TAG) {
        ItemPostings(pm, pdt, iItem);  // the tag keys are made with the postings
        auto it = ixTrain.mapTag.find(TagKeyText(pm, pszValue));
        if (it == ixTrain.mapTag.end()) {
            *pfNone = true;
            return true;
        }
        *puKey = it->second;
    } else {
        *puKey = reinterpret_cast<uintptr_t>(pszValue);
    }
    return true;
}

// The keys under which ItemPostings lists the word at q for the item (each key once).
template <class Fn>
void ForEachItemKey(const modelRecType* pm, const dlRecType* pdl, int iItem, Fn fn) {
    int te = iItem & 31;
    if (iItem < FT_ITEM_AC) {
        if (pdl->pszTag && static_cast<int>(strnlen(pdl->pszTag, te + 1)) > te)
            fn(static_cast<uintptr_t>(static_cast<unsigned char>(pdl->pszTag[te])));
    } else if (iItem < FT_ITEM_ACMEMBER) {
        if (pdl->rgpszAC && pdl->rgpszAC[te]) fn(reinterpret_cast<uintptr_t>(pdl->rgpszAC[te]));
    } else if (iItem < FT_ITEM_ACMEMBER + 32) {
        const char* pszAC = pdl->rgpszAC ? pdl->rgpszAC[te] : nullptr;
        for (const char* pch = pszAC; pch && *pch; pch++) {
            if (memchr(pszAC, *pch, static_cast<size_t>(pch - pszAC))) continue;
            fn(static_cast<uintptr_t>(static_cast<unsigned char>(*pch)));
        }
    } else if (iItem == FT_ITEM_TAG) {
        if (!pdl->pszTag) return;
        auto it = ixTrain.mapTag.find(TagKeyText(pm, pdl->pszTag));
        if (it != ixTrain.mapTag.end()) fn(it->second);
    } else if (iItem == FT_ITEM_FORM) {
        if (pdl->pszForm) fn(reinterpret_cast<uintptr_t>(pdl->pszForm));
    }
}

// The positions where the item test can hold with the value: none when no word holds it; false when
// the value is not one the index keys (an empty value character), so the term cannot narrow.
bool ItemPositions(const modelRecType* pm, const dataRecType* pdt, int iItem, const char* pszValue,
                   const std::vector<long>** ppv) {
    static const std::vector<long> vNone;
    pszValue = TextOf(pszValue);
    uintptr_t uKey;
    if (iItem < FT_ITEM_AC || (iItem >= FT_ITEM_ACMEMBER && iItem < FT_ITEM_ACMEMBER + 32)) {
        if (!pszValue[0]) return false;
        uKey = static_cast<unsigned char>(pszValue[0]);
    } else if (iItem == FT_ITEM_TAG) {
        ItemPostings(pm, pdt, iItem);  // the tag keys are made with the postings
        auto it = ixTrain.mapTag.find(TagKeyText(pm, pszValue));
        if (it == ixTrain.mapTag.end()) {
            *ppv = &vNone;
            return true;
        }
        uKey = it->second;
    } else {
        uKey = reinterpret_cast<uintptr_t>(pszValue);
    }
    const postingMapType& map = ItemPostings(pm, pdt, iItem);
    auto it = map.find(uKey);
    *ppv = it == map.end() ? &vNone : &it->second;
    return true;
}

// Last successful look-ups of a position's class among a category's classes. An entry is trusted only
// after checking it against the current area, so a changed or re-read model cannot mislead it.
struct acCacheRecType {
    const char* pszAmbClass;
    int iTagElem;
    long ilAmbClass;
};
enum { AC_CACHE_SIZE = 4096 };
acCacheRecType rgacCache[AC_CACHE_SIZE];

// The category's class with the interned string S, searched from its second class on (the first is
// the global class); none when the class is not in the model.
const acRecType* LookupClass(const modelRecType* pm, int te, const char* pszS) {
    const teRecType* pte = &pm->rgteTagElem[te];
    if (!pm->rgacAmbClassArea || pte->iAmbClassFirst < 0 || pte->cAmbClass < 2) return nullptr;
    long ilFirst = static_cast<long>(pte->iAmbClassFirst) + 1;
    long ilEnd = static_cast<long>(pte->iAmbClassFirst) + pte->cAmbClass;
    if (ilEnd > pm->cAmbClass) ilEnd = pm->cAmbClass;
    uintptr_t h = (reinterpret_cast<uintptr_t>(pszS) >> 3) * 31u + static_cast<unsigned>(te);
    acCacheRecType* pce = &rgacCache[h % AC_CACHE_SIZE];
    if (pce->pszAmbClass == pszS && pce->iTagElem == te && pce->ilAmbClass >= ilFirst &&
        pce->ilAmbClass < ilEnd && pm->rgacAmbClassArea[pce->ilAmbClass].pszAmbClass == pszS)
        return &pm->rgacAmbClassArea[pce->ilAmbClass];
    for (long il = ilFirst; il < ilEnd; il++)
        if (pm->rgacAmbClassArea[il].pszAmbClass == pszS) {
            pce->pszAmbClass = pszS;
            pce->iTagElem = te;
            pce->ilAmbClass = il;
            return &pm->rgacAmbClassArea[il];
        }
    return nullptr;
}

// The features one call considers, in order: up to two chains of the feature area (modes 0, 2 and 4:
// the class's chain and the global chain; mode 1: only the candidate, the head of the first), then
// the position's training links that belong to the category and to the class or a global class
// (modes 1 and 3). A step counter keeps a damaged chain from looping.
struct featureWalkRecType {
    const modelRecType* pm;
    int iTagElem;
    const acRecType* pac;
    long rgilList[2];
    int fHeadOnly;
    int iList;
    long il;
    long cSteps;
    const pftRecType* pft;
    int fLinks;
};

void StartWalk(featureWalkRecType* pw, int iMode, const modelRecType* pm, int te, const acRecType* pac,
               long ilFirst, long ilGlobal, const dataRecType* pdt, long ilData) {
    pw->pm = pm;
    pw->iTagElem = te;
    pw->pac = pac;
    bool fChains = iMode == FT_PROB_TRAIN || iMode == FT_PROB_TAG || iMode == FT_PROB_SEPARATE;
    pw->rgilList[0] = fChains || iMode == FT_PROB_CANDIDATE ? ilFirst : -1;
    pw->rgilList[1] = fChains ? ilGlobal : -1;
    pw->fHeadOnly = iMode == FT_PROB_CANDIDATE;
    pw->iList = 0;
    pw->il = pw->rgilList[0];
    pw->cSteps = 0;
    pw->fLinks = iMode == FT_PROB_CANDIDATE || iMode == FT_PROB_LINKED;
    pw->pft = pw->fLinks && pdt->rgpftAll ? pdt->rgpftAll[ilData] : nullptr;
}

const fdRecType* NextFeature(featureWalkRecType* pw) {
    const modelRecType* pm = pw->pm;
    while (pw->iList < 2) {
        if (pw->il >= 0 && pw->il < pm->cFeature && pw->cSteps <= pm->cFeature) {
            const fdRecType* pfd = &pm->rgfdFeatureArea[pw->il];
            pw->cSteps++;
            pw->il = pw->fHeadOnly ? -1 : pfd->ilFeatureNext;
            return pfd;
        }
        pw->iList++;
        pw->cSteps = 0;
        if (pw->iList < 2) pw->il = pw->rgilList[pw->iList];
    }
    while (pw->pft) {
        const fdRecType* pfd = pw->pft->pfd;
        pw->pft = pw->pft->pftNext;
        if (!pfd || pfd->iTagElem != pw->iTagElem) continue;
        if (pfd->pacOfFeature == pw->pac || (pfd->pacOfFeature && pfd->pacOfFeature->fGlobalAC)) return pfd;
    }
    return nullptr;
}

// Beam tagging asks for a position once per predecessor in the beam. The terms of a feature that
// read no tag left of the word give the same result on every path, so their conjunction is
// kept per feature for the position last asked for (valid while the feature's stamp equals the
// current one); only the terms that read the path's tags are tested for each predecessor.
struct holdMemoRecType {
    const modelRecType* pm = nullptr;
    const dataRecType* pdt = nullptr;
    long ilData = -1;
    long iStamp = 0;
    std::vector<long> rgiStamp;
    std::vector<signed char> rgfRightHeld;
};
holdMemoRecType hmTag;

// Makes the memo's stamp the current position's: a new stamp when the position changes.
inline void TouchTagPosition(const modelRecType* pm, const dataRecType* pdt, long ilData) {
    if (hmTag.pm != pm || hmTag.pdt != pdt || hmTag.ilData != ilData) {
        hmTag.pm = pm;
        hmTag.pdt = pdt;
        hmTag.ilData = ilData;
        hmTag.iStamp++;
    }
}

// Whether the terms of a feature that read no tag left of the word hold at ilData (alike on every
// path), and whether those that do hold on the current path.
inline int RightTermsHold(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt,
                          long ilData) {
    const int cCtx = CtxTermCount(pfd);
    for (int i = 0; i < cCtx; i++)
        if (!ReadsLeftTag(&pfd->rgctx[i]) && !TermHolds(pm, &pfd->rgctx[i], pdt, ilData, LEFT_BEAM))
            return 0;
    return 1;
}
inline int LeftTermsHold(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt,
                         long ilData) {
    const int cCtx = CtxTermCount(pfd);
    for (int i = 0; i < cCtx; i++)
        if (ReadsLeftTag(&pfd->rgctx[i]) && !TermHolds(pm, &pfd->rgctx[i], pdt, ilData, LEFT_BEAM))
            return 0;
    return 1;
}

int BeamFeatureHolds(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData) {
    long ilFeature = pfd - pm->rgfdFeatureArea;
    if (ilFeature < 0 || ilFeature >= pm->cFeature) return FeatureHolds(pm, pfd, pdt, ilData, LEFT_BEAM);
    if (!HasWord(pdt, ilData)) return 0;
    TouchTagPosition(pm, pdt, ilData);
    if ((size_t)pm->cFeature > hmTag.rgiStamp.size()) {
        hmTag.rgiStamp.resize((size_t)pm->cFeature, 0);
        hmTag.rgfRightHeld.resize((size_t)pm->cFeature, 0);
    }
    if (hmTag.rgiStamp[(size_t)ilFeature] != hmTag.iStamp) {
        hmTag.rgiStamp[(size_t)ilFeature] = hmTag.iStamp;
        hmTag.rgfRightHeld[(size_t)ilFeature] = (signed char)RightTermsHold(pm, pfd, pdt, ilData);
    }
    if (!hmTag.rgfRightHeld[(size_t)ilFeature]) return 0;
    return LeftTermsHold(pm, pfd, pdt, ilData);
}

// An index of one feature chain for beam tagging, so that a call tests only the features that can
// hold instead of walking the whole chain. Each feature is filed under one of its terms whose item
// names one value (the form, the class or the value of a category) and whose word is found the
// same way on every path (a fixed offset, or a search whose condition reads no tag): the index
// maps (where, item) to the values and, for each value, the ranks in the chain of the features
// filed under it. A call finds the word of each "where" once, looks up the value each (where,
// item) finds there, and tests only those features and the ones filed under no term, in chain
// order, so the scores are multiplied in the same order as along the chain.
// What a word shows for a kind whose item is not a tag left of it is the same on every path, and
// so is whether the terms of its features that read no such tag hold: the features that pass
// there are kept for the word, and each predecessor tests only their terms that read its path.
struct anchorWhereRecType {
    int iPos;       // an offset, or a search direction
    int iCondItem;  // searches: the condition that finds the word
    const char* pszCondValue;
};
struct rankSpanRecType {
    int iStart = 0;
    int cRank = 0;
};
// A kind's keys lie in the index's key pool from iFirst on, each with the span of its ranks at the
// same place in the span pool: a few in a row, more hashed into a power of two of slots (open
// addressing; a free slot has no ranks). The key of a form or class is its interned pointer, of a
// value its character + 1; whole tags have pools of their own.
struct anchorKindRecType {
    int iWhere;
    int iItem;
    bool fPath;    // the item is a tag left of the word: looked up once per predecessor
    bool fHashed;  // the keys are hashed; otherwise they are looked through in a row
    int iFirst;
    int cSlot;
};
struct chainIndexRecType {
    std::vector<const fdRecType*> rgpfd;  // the chain in order; a rank indexes it
    std::vector<int> rgiWhere;            // the "where"s the kinds use, as numbers of the model's
    std::vector<anchorKindRecType> rgkind;
    std::vector<int> rgRankPool;  // the ranks of every kind's keys, one span after the other
    std::vector<uintptr_t> rgKeyPool;
    std::vector<rankSpanRecType> rgSpanPool;
    std::vector<std::string> rgTagKeyPool;
    std::vector<rankSpanRecType> rgTagSpanPool;
    std::vector<int> rgiFree;        // ranks of the features filed under no term
    std::vector<char> rgfReadsLeft;  // by rank: whether the feature has a term that reads the path
    // The features filed under no term or a kind that is not the path's, whose terms that read no
    // tag left of the word hold there, for the word of the memo's stamp iStampHeld.
    long iStampHeld = 0;
    std::vector<int> rgiHeld;
};

// How well a term serves as a feature's key: 0 not at all; a higher number is more selective.
// A search serves when its condition does not read tags, so that it finds the same word on every
// path. Terms that read the path's tags come last, as their key is looked up once per predecessor.
int AnchorRank(const modelRecType* pm, const ctxTermRecType* pctx) {
    if (pctx->iPos == FT_POS_OFF) return 0;
    bool fSearch = pctx->iPos == FT_POS_SEARCH_LEFT || pctx->iPos == FT_POS_SEARCH_RIGHT;
    if (fSearch && IsTagItem(pctx->iCondItem)) return 0;
    bool fLeft = pctx->iPos < 0;
    int iBase = fSearch ? (fLeft ? 0 : 6) : (fLeft ? 2 : 12);
    if (pctx->iItem == FT_ITEM_FORM && pctx->pszItemValue) return iBase + 6;
    if (pctx->iItem >= FT_ITEM_AC && pctx->iItem < FT_ITEM_ACMEMBER && pctx->pszItemValue &&
        pctx->iItem - FT_ITEM_AC < pm->cTagElem)
        return iBase + 4;
    if (pctx->iItem == FT_ITEM_TAG) return iBase + 3;
    if (pctx->iItem >= FT_ITEM_VALUE && pctx->iItem < FT_ITEM_AC && pctx->iItem < pm->cTagElem)
        return iBase + 2;
    return 0;
}

// The key of a whole tag: its characters up to the first NUL, at most cTagElem of them, as the item
// test compares them.
inline std::string TagKey(const modelRecType* pm, const char* psz) {
    psz = TextOf(psz);
    return std::string(psz, strnlen(psz, static_cast<size_t>(pm->cTagElem)));
}

// The key of a term's value as a word shows it: the interned form or class, or the value character.
uintptr_t AnchorKeyOfValue(const ctxTermRecType* pctx) {
    if (pctx->iItem >= FT_ITEM_VALUE && pctx->iItem < FT_ITEM_AC)
        return static_cast<unsigned char>(pctx->pszItemValue ? pctx->pszItemValue[0] : '\0');
    return reinterpret_cast<uintptr_t>(pctx->pszItemValue);
}

// The word a "where" looks at in beam tagging at ilCur, or -1 when there is none.
long AnchorTarget(const modelRecType* pm, const dataRecType* pdt, long ilCur, const anchorWhereRecType& w) {
    if (w.iPos == FT_POS_SEARCH_LEFT || w.iPos == FT_POS_SEARCH_RIGHT) {
        int iStep = w.iPos == FT_POS_SEARCH_LEFT ? -1 : 1;
        // The usual conditions, a class or a form, compared as the item test compares them.
        const bool fAC = w.iCondItem >= FT_ITEM_AC && w.iCondItem < FT_ITEM_ACMEMBER &&
                         w.iCondItem - FT_ITEM_AC < pm->cTagElem;
        if ((fAC || w.iCondItem == FT_ITEM_FORM) && w.pszCondValue) {
            const int te = w.iCondItem - FT_ITEM_AC;
            for (int d = 1; d <= FT_SEARCH_DIST; d++) {
                long ilAt = ilCur + iStep * d;
                if (!HasWord(pdt, ilAt)) break;
                const dlRecType* pdl = &pdt->rgdl[ilAt];
                const char* psz = fAC ? (pdl->rgpszAC ? pdl->rgpszAC[te] : nullptr) : pdl->pszForm;
                if (psz && psz == w.pszCondValue) return ilAt;
            }
            return -1;
        }
        for (int d = 1; d <= FT_SEARCH_DIST; d++) {
            long ilAt = ilCur + iStep * d;
            if (!HasWord(pdt, ilAt)) break;
            if (HoldsAt(pm, pdt, ilCur, ilAt, w.iCondItem, w.pszCondValue, LEFT_BEAM)) return ilAt;
        }
        return -1;
    }
    long il = ilCur + w.iPos;
    return HasWord(pdt, il) ? il : -1;
}

const size_t kcKeyRow = 6;  // the most keys a kind looks through in a row

// The slot a key starts its search at in a table of mask + 1 slots.
inline size_t KeySlot(uintptr_t key, size_t mask) {
    return static_cast<size_t>(static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull >> 32) & mask;
}
inline size_t TagKeySlot(const std::string& s, size_t mask) {
    uint64_t h = 14695981039346656037ull;
    for (char ch : s) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    return static_cast<size_t>(h >> 20) & mask;
}

// The span of a key in a kind's part of a key pool; none when the key is not there.
template <class K, class FnSlot>
const rankSpanRecType* FindKey(const anchorKindRecType& k, const K* pKey, const rankSpanRecType* pSpan,
                               const K& key, FnSlot fnSlot) {
    pKey += k.iFirst;
    pSpan += k.iFirst;
    if (!k.fHashed) {
        for (int i = 0; i < k.cSlot; i++)
            if (pKey[i] == key) return &pSpan[i];
        return nullptr;
    }
    const size_t mask = static_cast<size_t>(k.cSlot) - 1;
    for (size_t i = fnSlot(key, mask);; i = (i + 1) & mask) {
        if (pSpan[i].cRank == 0) return nullptr;
        if (pKey[i] == key) return &pSpan[i];
    }
}

// The ranks filed under the value the word at il shows for the kind's item; none when it shows no
// value (the features filed under the kind cannot hold there).
const rankSpanRecType* RanksAt(const modelRecType* pm, const chainIndexRecType* pix, const dataRecType* pdt,
                               long ilCur, long il, const anchorKindRecType& k) {
    const int iItem = k.iItem;
    const dlRecType* pdl = &pdt->rgdl[il];
    uintptr_t key;
    if (iItem == FT_ITEM_FORM) {
        key = reinterpret_cast<uintptr_t>(pdl->pszForm);
    } else if (iItem >= FT_ITEM_AC && iItem < FT_ITEM_ACMEMBER) {
        if (!pdl->rgpszAC) return nullptr;
        key = reinterpret_cast<uintptr_t>(pdl->rgpszAC[iItem - FT_ITEM_AC]);
    } else if (iItem == FT_ITEM_TAG) {
        const char* pszTag = TagAt(pdt, ilCur, il, LEFT_BEAM);
        if (!pszTag) return nullptr;
        static thread_local std::string sKey;
        sKey.assign(pszTag, strnlen(pszTag, static_cast<size_t>(pm->cTagElem)));
        return FindKey(k, pix->rgTagKeyPool.data(), pix->rgTagSpanPool.data(), sKey, TagKeySlot);
    } else {
        const char* pszTag = TagAt(pdt, ilCur, il, LEFT_BEAM);
        if (!pszTag || iItem >= pm->cTagElem) return nullptr;
        key = static_cast<uintptr_t>(static_cast<unsigned char>(pszTag[iItem])) + 1;
    }
    if (key == 0) return nullptr;
    return FindKey(k, pix->rgKeyPool.data(), pix->rgSpanPool.data(), key, KeySlot);
}

// Lays out the keys of a kind, with the spans of their ranks, at the end of a key pool.
template <class K, class FnSlot, class FnSpan>
void LayOutKeys(anchorKindRecType* pk, const std::unordered_map<K, std::vector<int>>& map,
                std::vector<K>* pvKey, std::vector<rankSpanRecType>* pvSpan, FnSlot fnSlot, FnSpan fnSpan) {
    pk->iFirst = static_cast<int>(pvKey->size());
    pk->fHashed = map.size() > kcKeyRow;
    if (!pk->fHashed) {
        for (const auto& e : map) {
            pvKey->push_back(e.first);
            pvSpan->push_back(fnSpan(e.second));
        }
        pk->cSlot = static_cast<int>(map.size());
        return;
    }
    size_t cSlot = 2;
    while (cSlot < 2 * map.size()) cSlot *= 2;
    pvKey->resize(pvKey->size() + cSlot);
    pvSpan->resize(pvSpan->size() + cSlot);
    K* pKey = pvKey->data() + pk->iFirst;
    rankSpanRecType* pSpan = pvSpan->data() + pk->iFirst;
    for (const auto& e : map) {
        size_t i = fnSlot(e.first, cSlot - 1);
        while (pSpan[i].cRank != 0) i = (i + 1) & (cSlot - 1);
        pKey[i] = e.first;
        pSpan[i] = fnSpan(e.second);
    }
    pk->cSlot = static_cast<int>(cSlot);
}

// The "where"s of all chains of the model, numbered, with the word each finds at the position of
// the memo's stamp: categories and predecessors at one word share them.
struct whereTableRecType {
    std::vector<anchorWhereRecType> rgwhere;
    std::vector<long> rgilTarget;
    std::vector<long> rgiStamp;
};
whereTableRecType wtTag;

int WhereNumber(const anchorWhereRecType& where) {
    for (size_t i = 0; i < wtTag.rgwhere.size(); i++) {
        const anchorWhereRecType& w = wtTag.rgwhere[i];
        if (w.iPos == where.iPos && w.iCondItem == where.iCondItem && w.pszCondValue == where.pszCondValue)
            return static_cast<int>(i);
    }
    wtTag.rgwhere.push_back(where);
    wtTag.rgilTarget.push_back(-1);
    wtTag.rgiStamp.push_back(0);
    return static_cast<int>(wtTag.rgwhere.size() - 1);
}

void BuildChainIndex(const modelRecType* pm, long ilFirst, chainIndexRecType* pix) {
    // The ranks of each kind by key (forms and classes) or by value character, before they are laid
    // out in the pool.
    struct kindRanksRecType {
        std::unordered_map<uintptr_t, std::vector<int>> mapRanks;
        std::unordered_map<std::string, std::vector<int>> mapTagRanks;
    };
    std::vector<kindRanksRecType> vRanks;
    long cSteps = 0;
    for (long il = ilFirst; il >= 0 && il < pm->cFeature && cSteps <= pm->cFeature; cSteps++) {
        const fdRecType* pfd = &pm->rgfdFeatureArea[il];
        int iRank = static_cast<int>(pix->rgpfd.size());
        pix->rgpfd.push_back(pfd);
        il = pfd->ilFeatureNext;
        const ctxTermRecType* pBest = nullptr;
        int iBest = 0;
        char fReadsLeft = 0;
        for (int i = 0; i < CtxTermCount(pfd); i++) {
            if (ReadsLeftTag(&pfd->rgctx[i])) fReadsLeft = 1;
            int r = AnchorRank(pm, &pfd->rgctx[i]);
            if (r > iBest) {
                iBest = r;
                pBest = &pfd->rgctx[i];
            }
        }
        pix->rgfReadsLeft.push_back(fReadsLeft);
        if (!pBest) {
            pix->rgiFree.push_back(iRank);
            continue;
        }
        bool fSearch = pBest->iPos == FT_POS_SEARCH_LEFT || pBest->iPos == FT_POS_SEARCH_RIGHT;
        int iWhere = WhereNumber(anchorWhereRecType{pBest->iPos, fSearch ? pBest->iCondItem : -1,
                                                    fSearch ? pBest->pszCondValue : nullptr});
        if (std::find(pix->rgiWhere.begin(), pix->rgiWhere.end(), iWhere) == pix->rgiWhere.end())
            pix->rgiWhere.push_back(iWhere);
        size_t iKind = 0;
        while (iKind < pix->rgkind.size() &&
               (pix->rgkind[iKind].iWhere != iWhere || pix->rgkind[iKind].iItem != pBest->iItem))
            iKind++;
        const bool fValue = pBest->iItem >= FT_ITEM_VALUE && pBest->iItem < FT_ITEM_AC;
        if (iKind == pix->rgkind.size()) {
            ctxTermRecType ctxKey = *pBest;
            ctxKey.iCondItem = -1;  // the condition of a search key's where reads no tag
            pix->rgkind.push_back(
                anchorKindRecType{iWhere, pBest->iItem, ReadsLeftTag(&ctxKey), false, 0, 0});
            vRanks.emplace_back();
        }
        if (fValue)
            vRanks[iKind].mapRanks[AnchorKeyOfValue(pBest) + 1].push_back(iRank);
        else if (pBest->iItem == FT_ITEM_TAG)
            vRanks[iKind].mapTagRanks[TagKey(pm, pBest->pszItemValue)].push_back(iRank);
        else
            vRanks[iKind].mapRanks[AnchorKeyOfValue(pBest)].push_back(iRank);
    }
    // The pool and the tables.
    auto fnSpan = [pix](const std::vector<int>& v) {
        rankSpanRecType span{static_cast<int>(pix->rgRankPool.size()), static_cast<int>(v.size())};
        pix->rgRankPool.insert(pix->rgRankPool.end(), v.begin(), v.end());
        return span;
    };
    for (size_t iKind = 0; iKind < pix->rgkind.size(); iKind++) {
        anchorKindRecType* pk = &pix->rgkind[iKind];
        if (pk->iItem == FT_ITEM_TAG)
            LayOutKeys(pk, vRanks[iKind].mapTagRanks, &pix->rgTagKeyPool, &pix->rgTagSpanPool, TagKeySlot,
                       fnSpan);
        else
            LayOutKeys(pk, vRanks[iKind].mapRanks, &pix->rgKeyPool, &pix->rgSpanPool, KeySlot, fnSpan);
    }
}

// The chain indexes of the model last tagged with, by the chain's first feature.
struct chainIndexesRecType {
    const modelRecType* pm = nullptr;
    std::vector<std::unique_ptr<chainIndexRecType>> rgpix;
};
chainIndexesRecType ciTag;

chainIndexRecType* ChainIndex(const modelRecType* pm, long ilFirst) {
    if (ciTag.pm != pm) {
        ciTag.rgpix.clear();
        ciTag.pm = pm;
        wtTag = whereTableRecType();
    }
    if ((size_t)pm->cFeature > ciTag.rgpix.size()) ciTag.rgpix.resize((size_t)pm->cFeature);
    std::unique_ptr<chainIndexRecType>& pix = ciTag.rgpix[(size_t)ilFirst];
    if (!pix) {
        pix.reset(new chainIndexRecType());
        BuildChainIndex(pm, ilFirst, pix.get());
    }
    return pix.get();
}

// Appends the ranks that the kinds of the index which look up the path's tags (fPath) or not find
// at ilData; the number of lists appended, each in chain order.
int AppendKindRanks(const modelRecType* pm, const chainIndexRecType* pix, const dataRecType* pdt,
                    long ilData, bool fPath, std::vector<int>* pviRank) {
    int cSources = 0;
    for (const auto& k : pix->rgkind) {
        if (k.fPath != fPath) continue;
        long il = wtTag.rgilTarget[(size_t)k.iWhere];
        if (il < 0) continue;
        const rankSpanRecType* pspan = RanksAt(pm, pix, pdt, ilData, il, k);
        if (!pspan) continue;
        const int* piRank = pix->rgRankPool.data() + pspan->iStart;
        pviRank->insert(pviRank->end(), piRank, piRank + pspan->cRank);
        cSources++;
    }
    return cSources;
}

// The features of the chain from ilFirst that hold at ilData on the current beam path, in chain
// order, appended to *pv.
void ChainHeld(const modelRecType* pm, long ilFirst, const dataRecType* pdt, long ilData,
               std::vector<const fdRecType*>* pv) {
    if (ilFirst < 0 || ilFirst >= pm->cFeature || !HasWord(pdt, ilData)) return;
    chainIndexRecType* pix = ChainIndex(pm, ilFirst);
    TouchTagPosition(pm, pdt, ilData);
    static thread_local std::vector<int> viRank;
    if (pix->iStampHeld != hmTag.iStamp) {
        pix->iStampHeld = hmTag.iStamp;
        for (int iWhere : pix->rgiWhere)
            if (wtTag.rgiStamp[(size_t)iWhere] != hmTag.iStamp) {
                wtTag.rgiStamp[(size_t)iWhere] = hmTag.iStamp;
                wtTag.rgilTarget[(size_t)iWhere] =
                    AnchorTarget(pm, pdt, ilData, wtTag.rgwhere[(size_t)iWhere]);
            }
        viRank.assign(pix->rgiFree.begin(), pix->rgiFree.end());
        int cSources = pix->rgiFree.empty() ? 0 : 1;  // each source is in chain order already
        cSources += AppendKindRanks(pm, pix, pdt, ilData, false, &viRank);
        if (cSources > 1) std::sort(viRank.begin(), viRank.end());
        pix->rgiHeld.clear();
        for (int iRank : viRank)
            if (RightTermsHold(pm, pix->rgpfd[(size_t)iRank], pdt, ilData)) pix->rgiHeld.push_back(iRank);
    }
    // The kinds that look up the path's tags.
    viRank.clear();
    if (AppendKindRanks(pm, pix, pdt, ilData, true, &viRank) > 1) std::sort(viRank.begin(), viRank.end());
    // Both lists in chain order, merged (a feature is filed under one term only).
    auto itHeld = pix->rgiHeld.begin();
    auto itPath = viRank.begin();
    while (itHeld != pix->rgiHeld.end() || itPath != viRank.end()) {
        if (itPath == viRank.end() || (itHeld != pix->rgiHeld.end() && *itHeld < *itPath)) {
            const fdRecType* pfd = pix->rgpfd[(size_t)*itHeld];
            if (!pix->rgfReadsLeft[(size_t)*itHeld] || LeftTermsHold(pm, pfd, pdt, ilData))
                pv->push_back(pfd);
            ++itHeld;
        } else {
            const fdRecType* pfd = pix->rgpfd[(size_t)*itPath];
            if (BeamFeatureHolds(pm, pfd, pdt, ilData)) pv->push_back(pfd);
            ++itPath;
        }
    }
}

// Whether a feature of the mode's list holds: tested in the chain modes, always in the link modes.
inline int ListFeatureHolds(int iMode, const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt,
                            long ilData) {
    switch (iMode) {
        case FT_PROB_TRAIN:
            return FeatureHolds(pm, pfd, pdt, ilData, LEFT_TRUE);
        case FT_PROB_TAG:
            return BeamFeatureHolds(pm, pfd, pdt, ilData);
        case FT_PROB_SEPARATE:
            return FeatureHolds(pm, pfd, pdt, ilData, LEFT_TAGOUT);
        default:
            return 1;
    }
}

// The count of value c among the positions where the feature holds (0 when c is not in its class).
inline long ValueCount(const modelRecType* pm, const fdRecType* pfd, int c) {
    const long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    if (!rgcl) return 0;
    int j = GetTagIndexInAmbClass(pm, c, pfd);
    return j >= 0 && j < pfd->cValue ? rgcl[j] : 0;
}

// The factors a feature multiplies the scores of a class's values with, pow(term / uniform, lambda),
// kept per slot of the feature area: the same feature scores the same class many times (every
// weight of the lambda search walks the same positions). An entry is used only when everything the
// factors are computed from is still the same.
struct factorRecType {
    const fdRecType* pfd;
    double dLambda;
    long clCnt1;
    int n;
    char chIgnore;
    std::string sS;            // the class string scored
    std::string sACFeature;    // the feature's class string
    std::vector<long> vclCnt;  // the feature's value counts
    std::vector<double> vdFactor;
    // The tagging pass in which the factors were last found valid, and for which class string: a
    // pass does not change the model's counts, so within it they are not compared again.
    long iPass = 0;
    const char* pszSChecked = nullptr;
};
std::vector<factorRecType> vfactor;
long iFactorPass = 0;  // the current tagging pass; 0 outside tagging

// The cheap part of the check: the same feature, weight, total and number of values.
inline bool FactorTotalsMatch(const factorRecType& f, const fdRecType* pfd, int n) {
    return f.pfd == pfd && f.dLambda == pfd->dLambda && f.clCnt1 == pfd->rgclCnt[1] && f.n == n;
}

bool FactorsValid(const factorRecType& f, const modelRecType* pm, const fdRecType* pfd, const char* pszS,
                  int n) {
    const long* rgcl = pfd->rgclCntTagElemGivenFeature[1];
    size_t cValue = pfd->cValue > 0 ? static_cast<size_t>(pfd->cValue) : 0;
    return FactorTotalsMatch(f, pfd, n) && f.chIgnore == pm->szACIgnore[0] && pfd->pszACFeature && rgcl &&
           f.vclCnt.size() == cValue && memcmp(f.vclCnt.data(), rgcl, cValue * sizeof(long)) == 0 &&
           f.sS == pszS && f.sACFeature == pfd->pszACFeature;
}

// The factor of every value of pszS (n values) for the feature; computed as the scoring loop always
// has, so a kept factor is the very number it would compute again.
const double* FeatureFactors(const modelRecType* pm, const fdRecType* pfd, const char* pszS, int n,
                             double dUnif, double* rgdOwn, bool fTagPass) {
    const long iPass = fTagPass ? iFactorPass : 0;
    factorRecType* pf = nullptr;
    if (pm->rgfdFeatureArea && pfd >= pm->rgfdFeatureArea &&
        pfd < pm->rgfdFeatureArea + pm->clFeatureAreaSize && pfd->pszACFeature &&
        pfd->rgclCntTagElemGivenFeature[1]) {
        size_t iSlot = static_cast<size_t>(pfd - pm->rgfdFeatureArea);
        if (vfactor.size() <= iSlot) vfactor.resize(iSlot + 1);
        pf = &vfactor[iSlot];
        // Within a pass the class string is checked by its pointer; the weight and totals are cheap.
        if (iPass != 0 && pf->iPass == iPass && pf->pszSChecked == pszS && FactorTotalsMatch(*pf, pfd, n))
            return pf->vdFactor.data();
        if (FactorsValid(*pf, pm, pfd, pszS, n)) {
            pf->iPass = iPass;
            pf->pszSChecked = pszS;
            return pf->vdFactor.data();
        }
    }
    double* rgd = rgdOwn;
    if (pf) {
        pf->vdFactor.resize(static_cast<size_t>(n));
        rgd = pf->vdFactor.data();
    }
    double dDenom = pfd->rgclCnt[1] + n * D_CNT_SMOOTH;
    for (int j = 0; j < n; j++) {
        double dTerm = (ValueCount(pm, pfd, static_cast<unsigned char>(pszS[j])) + D_CNT_SMOOTH) / dDenom;
        rgd[j] = pow(dTerm / dUnif, pfd->dLambda);
    }
    if (pf) {
        size_t cValue = pfd->cValue > 0 ? static_cast<size_t>(pfd->cValue) : 0;
        pf->pfd = pfd;
        pf->dLambda = pfd->dLambda;
        pf->clCnt1 = pfd->rgclCnt[1];
        pf->n = n;
        pf->chIgnore = pm->szACIgnore[0];
        pf->sS.assign(pszS);
        pf->sACFeature.assign(pfd->pszACFeature);
        pf->vclCnt.assign(pfd->rgclCntTagElemGivenFeature[1], pfd->rgclCntTagElemGivenFeature[1] + cValue);
        pf->iPass = iPass;
        pf->pszSChecked = pszS;
    }
    return rgd;
}

// Everything one call works with.
struct probCallRecType {
    int iMode;
    const modelRecType* pm;
    int iTagElem;
    const dataRecType* pdt;
    long ilData;
    const acRecType* pac;
    long ilFirst;
    long ilGlobal;
    const char* pszS;
    int n;
    double dUnif;
    double rgdPrior[FT_PROB_TABLE];
    double rgdScore[FT_PROB_TABLE];
};

// Re-walks the feature list once per value, only to write the per-value traces in value order.
void TraceScores(const probCallRecType* pc) {
    const modelRecType* pm = pc->pm;
    featureWalkRecType w;
    if (fDebug5) {
        const teRecType* pte = &pm->rgteTagElem[pc->iTagElem];
        const char* pszGlobal = pte->cAmbClass > 0 && pte->iAmbClassFirst >= 0 && pm->rgacAmbClassArea
                                    ? pm->rgacAmbClassArea[pte->iAmbClassFirst].pszAmbClass
                                    : nullptr;
        fprintf(stderr, "features count %ld\n", pm->cFeature);
        fprintf(stderr, "allocating rgProbs..., len %d\n", pc->n);
        fprintf(stderr, "allocated. SOVG = %s\n", TextOf(pszGlobal));
        fprintf(stderr, "FC start.\n");
        fprintf(stderr, "pchTagElemValue start.\n");
    }
    if (fDebug6 || fDebug7)
        fprintf(stderr, "ilData %ld, fTr %d, AC: %s, ilPacFeatureFirst: %ld\n", pc->ilData, pc->iMode,
                pc->pszS, pc->ilFirst);
    if (fDebugFull) {
        printf("gettagprobs: getting standard (AC-based) features from %ld, fTraining = %d\n", pc->ilFirst,
               pc->iMode);
        if (pc->ilFirst < 0) printf("First feature and it is NULL??????\n");
        StartWalk(&w, pc->iMode, pm, pc->iTagElem, pc->pac, pc->ilFirst, pc->ilGlobal, pc->pdt, pc->ilData);
        for (const fdRecType* pfd; (pfd = NextFeature(&w));) {
            printf("%ld: ", pfd->ilFeature);
            PrintFeature(stdout, pm, pfd);
            printf("\n");
        }
    }
    for (int j = 0; j < pc->n; j++) {
        int c = static_cast<unsigned char>(pc->pszS[j]);
        bool fListTrace = fDebug7 || (fDebug6 && j == 0);
        if (fDebug5) fprintf(stderr, "tag %c(%18.15f): ", c, pc->rgdPrior[j]);
        if (fDebugFull) printf("tag %c(%18.15f): ", c, pc->rgdPrior[j]);
        if (fListTrace)
            fprintf(stderr,
                    "**init %ld, fTr %d, AC: %s, ilFeature (act) %ld, ilFeatureLoop2First (gen.): %ld\n",
                    pc->ilData, pc->iMode, pc->pszS, pc->ilFirst, pc->ilGlobal);
        double dLambdaSum = 0.0;
        StartWalk(&w, pc->iMode, pm, pc->iTagElem, pc->pac, pc->ilFirst, pc->ilGlobal, pc->pdt, pc->ilData);
        for (const fdRecType* pfd; (pfd = NextFeature(&w));) {
            int fHolds = ListFeatureHolds(pc->iMode, pm, pfd, pc->pdt, pc->ilData);
            if (fListTrace) {
                fprintf(stderr, "== act: %ld: ", pfd->ilFeature);
                PrintFeature(stderr, pm, pfd);
                fprintf(stderr, fHolds ? " OK\n" : " no\n");
            }
            if (!fHolds) continue;
            long clN = ValueCount(pm, pfd, c);
            double dTerm = (clN + D_CNT_SMOOTH) / (pfd->rgclCnt[1] + pc->n * D_CNT_SMOOTH) / pc->dUnif;
            double dExp = pow(dTerm, pfd->dLambda);
            dLambdaSum += pfd->dLambda;
            if (fDebug5)
                fprintf(stderr, "<%c(%d)/%ld:%8.4f/%8.4f> ", c, GetTagIndexInAmbClass(pm, c, pfd),
                        pfd->ilFeature, static_cast<double>(clN), static_cast<double>(pfd->rgclCnt[1]));
            if (fDebugFull)
                printf("<%ld:%8.4f/%8.4f> ", pfd->ilFeature, static_cast<double>(clN),
                       static_cast<double>(pfd->rgclCnt[1]));
            if (fDebug2)
                fprintf(stderr, "dProbTerm=%10.6f, dExp=%10.6f, dLambdaSum=%10.6f\n", dTerm, dExp,
                        dLambdaSum);
        }
        if (fListTrace)
            fprintf(stderr,
                    "**eol %ld, fTr %d, AC: %s, ilFeature (act) %ld, ilFeatureLoop2First (gen.): %ld\n",
                    pc->ilData, pc->iMode, pc->pszS, pc->ilFirst, pc->ilGlobal);
        if (fDebug5) fprintf(stderr, "b=%18.15f\n", pc->rgdScore[j]);
        if (fDebugFull) printf("b=%18.15f\n", pc->rgdScore[j]);
    }
}

// Class prior: the class's joint counts, or without a record the category's value counts.
void SetPrior(probCallRecType* pc, const teRecType* pte) {
    int n = pc->n;
    if (pc->pac) {
        long clCnt = pc->pac->clCnt;
        for (int j = 0; j < n; j++)
            pc->rgdPrior[j] =
                clCnt == 0 ? pc->dUnif
                           : (j <= FT_AC_MAX ? static_cast<double>(pc->pac->rgclCntJoint[j]) : 0.0) / clCnt;
    } else {
        long clSum = 0;
        for (int j = 0; j < n; j++) clSum += pte->rgclCntValue[static_cast<unsigned char>(pc->pszS[j])];
        for (int j = 0; j < n; j++)
            pc->rgdPrior[j] =
                clSum == 0
                    ? pc->dUnif
                    : static_cast<double>(pte->rgclCntValue[static_cast<unsigned char>(pc->pszS[j])]) /
                          clSum;
    }
}

// Multiplies the scores by one feature's factors; a score that stops being finite becomes
// D_NOT_FINITE, with a line on the error stream.
inline void ApplyFactors(probCallRecType* pc, const fdRecType* pfd, const double* rgdFactor) {
    for (int j = 0; j < pc->n; j++) {
        double dScore = pc->rgdScore[j] * rgdFactor[j];
        if (!std::isfinite(dScore)) {
            double dDenom = pfd->rgclCnt[1] + pc->n * D_CNT_SMOOTH;
            double dTerm =
                (ValueCount(pc->pm, pfd, static_cast<unsigned char>(pc->pszS[j])) + D_CNT_SMOOTH) / dDenom;
            dScore = D_NOT_FINITE;
            fprintf(stderr, "%s: dProb ==> %10.8f (not fin) (term %10.8f, lambda %10.8f).\n", szPN, dScore,
                    dTerm / pc->dUnif, pfd->dLambda);
        }
        pc->rgdScore[j] = dScore;
    }
}

// Normalises the scores (dSum their sum), smooths them with the class prior and the uniform
// distribution, fills the table when given and stores the most probable value in *piBest.
void PickBest(probCallRecType* pc, double dSum, bool fHeld, double* rgdProbs, int* piBest) {
    int n = pc->n;
    // When the sum overflowed or every score underflowed to 0, the scores are first scaled by the
    // largest (all 0: uniform), so that the normalised scores stay a distribution.
    if (!(dSum > 0.0) || !std::isfinite(dSum)) {
        double dMax = 0.0;
        for (int j = 0; j < n; j++)
            if (pc->rgdScore[j] > dMax) dMax = pc->rgdScore[j];
        dSum = 0.0;
        for (int j = 0; j < n; j++) {
            pc->rgdScore[j] = dMax > 0.0 ? pc->rgdScore[j] / dMax : 1.0;
            dSum += pc->rgdScore[j];
        }
    }

    // Smoothing with the class prior and the uniform distribution.
    double dWRaw = pc->pm->dRawExpWeight;
    double dWPrior = D_PRIOR_SHARE * (1 - dWRaw);
    if (dWPrior < 0) dWPrior = D_WEIGHT_MIN;
    double dWUnif = (1 - dWRaw) - dWPrior;
    if (dWUnif < 0) dWUnif = D_WEIGHT_MIN;
    double dBest = 0.0;
    for (int j = 0; j < n; j++) {
        int c = static_cast<unsigned char>(pc->pszS[j]);
        double dRaw = pc->rgdScore[j] / dSum;
        double dP = dWUnif * pc->dUnif + dWPrior * pc->rgdPrior[j] + dWRaw * dRaw;
        if (fDebug2 && fHeld) {
            fprintf(stderr, "base prob <%c> = %10.6f\n", c, dRaw);
            fprintf(stderr, "adding smoothing: l = %10.6f\n", dWRaw);
            fprintf(stderr, "adding smoothing: uni prob = %10.6f\n", pc->dUnif);
            fprintf(stderr, "after smoothing: prob = %10.6f\n", dP);
        }
        if (fDebugFull) {
            printf("smoothing[cat %d/%c]: unif %8.5f, unig %8.5f, raw(norm.) %8.5f\n", pc->iTagElem, c,
                   pc->dUnif, pc->rgdPrior[j], dRaw);
            printf("res: %8.5f; w/unif %8.5f, w/unig %8.5f, w/raw %8.5f\n", dP, dWUnif * pc->dUnif,
                   dWPrior * pc->rgdPrior[j], dWRaw * dRaw);
        }
        if (rgdProbs) rgdProbs[c] = dP;
        if (dP > dBest) {
            dBest = dP;
            *piBest = c;
        }
    }
    if (fDebug4 || fDebug5 || fDebug6 || fDebugFull) {
        const char* pszTag = pc->pdt->rgdl[pc->ilData].pszTag;
        char chTrue =
            pszTag && static_cast<int>(strlen(pszTag)) > pc->iTagElem ? pszTag[pc->iTagElem] : '?';
        static const char szBest[] = "best tag: tagelem/AC %d/%s, best = %c(true %c), prob = %18.15f\n";
        if (fDebug4 || fDebug5 || fDebug6)
            fprintf(stderr, szBest, pc->iTagElem, pc->pszS, *piBest, chTrue, dBest);
        if (fDebugFull) printf(szBest, pc->iTagElem, pc->pszS, *piBest, chTrue, dBest);
    }
}

}  // namespace

int FeatureCmpTag(const modelRecType* pm, const dataRecType* pdt, long ilData, int iItem,
                  const char* pszValue, const char* pszTag) {
    if (!HasWord(pdt, ilData)) return 0;
    return ItemHolds(pm, pdt->rgpszDataLine[ilData], &pdt->rgdl[ilData], iItem, pszValue, pszTag);
}

int Feature(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData,
            int fTagOut) {
    return FeatureHolds(pm, pfd, pdt, ilData, fTagOut ? LEFT_TAGOUT : LEFT_BEAM);
}

int FeatureCmpTrain(const modelRecType* pm, const char* pszDataLine, const dlRecType* pdl, int iItem,
                    const char* pszValue) {
    return ItemHolds(pm, pszDataLine, pdl, iItem, pszValue, pdl->pszTag);
}

int FeatureTrain(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData) {
    return FeatureHolds(pm, pfd, pdt, ilData, LEFT_TRUE);
}

bool fKeepTagIndexes = false;

void KeepTagIndexes(bool fKeep) {
    fKeepTagIndexes = fKeep;
}

void ResetTagHoldMemo() {
    if (!fKeepTagIndexes) {
        ciTag.rgpix.clear();
        ciTag.pm = nullptr;
        wtTag = whereTableRecType();
    }
    hmTag.pm = nullptr;
    hmTag.pdt = nullptr;
    hmTag.ilData = -1;
    hmTag.iStamp++;
    iFactorPass++;
}

void ResetTrainIndex() {
    ixTrain.pdt = nullptr;
    ixTrain.rgdl = nullptr;
    ixTrain.rgpszDataLine = nullptr;
    ixTrain.clLines = ixTrain.clData = -1;
    ixTrain.cTagElem = -1;
    ixTrain.mapItem.clear();
    ixTrain.mapTag.clear();
    ForgetClassIndex();
}

// Makes the index that of the table (an index of another table or of changed areas is dropped).
static void BindTrainIndex(const modelRecType* pm, const dataRecType* pdt) {
    if (ixTrain.pdt != pdt || ixTrain.rgdl != pdt->rgdl || ixTrain.rgpszDataLine != pdt->rgpszDataLine ||
        ixTrain.clLines != pdt->clLines || ixTrain.clData != pdt->clData ||
        ixTrain.cTagElem != pm->cTagElem) {
        ResetTrainIndex();
        ixTrain.pdt = pdt;
        ixTrain.rgdl = pdt->rgdl;
        ixTrain.rgpszDataLine = pdt->rgpszDataLine;
        ixTrain.clLines = pdt->clLines;
        ixTrain.clData = pdt->clData;
        ixTrain.cTagElem = pm->cTagElem;
    }
}

int FeatureTrainCandidates(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt,
                           std::vector<long>* pvil, long clMax) {
    pvil->clear();
    if (!pdt->rgdl || !pdt->rgpszDataLine) return 0;
    BindTrainIndex(pm, pdt);
    // The term whose holding positions, shifted back to the feature's position, are fewest. A plain
    // term reads one position; a search term may reach any of the FT_SEARCH_DIST words beside.
    int cCtx = pfd->cCtxTerm < 0 ? 0 : (pfd->cCtxTerm > FT_CTX_MAX ? FT_CTX_MAX : pfd->cCtxTerm);
    const std::vector<long>* pvBest = nullptr;
    const ctxTermRecType* pctxBest = nullptr;
    long clBest = 0;
    for (int i = 0; i < cCtx; i++) {
        const ctxTermRecType* pctx = &pfd->rgctx[i];
        if (pctx->iPos == FT_POS_OFF || !IndexedItem(pm, pctx->iItem)) continue;
        const std::vector<long>* pv = nullptr;
        if (!ItemPositions(pm, pdt, pctx->iItem, pctx->pszItemValue, &pv)) continue;
        bool fSearch = pctx->iPos == FT_POS_SEARCH_LEFT || pctx->iPos == FT_POS_SEARCH_RIGHT;
        long cl = static_cast<long>(pv->size()) * (fSearch ? FT_SEARCH_DIST : 1);
        if (!pvBest || cl < clBest) {
            pvBest = pv;
            pctxBest = pctx;
            clBest = cl;
        }
    }
    if (!pvBest || clBest >= pdt->clData || (clMax >= 0 && clBest > clMax)) return 0;
    if (pctxBest->iPos == FT_POS_SEARCH_LEFT || pctxBest->iPos == FT_POS_SEARCH_RIGHT) {
        // The positions q - iStep * d for every distance d. Each q gives a run of FT_SEARCH_DIST
        // consecutive positions; the runs start ever higher, so a run adds what lies beyond the last
        // position taken and the list stays ascending.
        long iStep = pctxBest->iPos == FT_POS_SEARCH_LEFT ? -1 : 1;
        pvil->reserve(pvBest->size() * 2);
        long ilLast = -1;
        for (long q : *pvBest) {
            long ilLow = iStep < 0 ? q + 1 : q - FT_SEARCH_DIST;
            if (ilLow >= pdt->clData) break;
            long ilHigh = ilLow + FT_SEARCH_DIST - 1;
            if (ilHigh >= pdt->clData) ilHigh = pdt->clData - 1;
            for (long il = ilLow > ilLast ? ilLow : ilLast + 1; il <= ilHigh; il++)
                if (il >= 0) pvil->push_back(il);
            if (ilHigh > ilLast) ilLast = ilHigh;
        }
    } else {
        pvil->reserve(pvBest->size());
        for (long q : *pvBest) {
            long il = q - pctxBest->iPos;
            if (il >= 0 && il < pdt->clData) pvil->push_back(il);
        }
    }
    return 1;
}

namespace {

// The positions of one class (ascending) and, for every plain term kind (offset, item) a feature of
// the class has asked for, the class positions listed under the keys the word at that offset holds.
// Pool records and candidates of one class come one after another, so one class is kept at a time.
struct classIndexRecType {
    const dataRecType* pdt = nullptr;
    const void* pClass = nullptr;
    long ilHead = -1;
    const long* rgilNext = nullptr;
    long clData = -1;
    std::vector<long> vil;
    // (offset, item, search condition item, search condition value) -> key -> class positions
    std::map<std::tuple<int, int, int, const char*>, std::unordered_map<uintptr_t, std::vector<long>>> mapKind;
};
classIndexRecType ixClass;

// The word a term reads for the word at il, as TermHolds finds it with true tags: the word at the
// offset, or the nearest within the search distance that meets the search condition; -1 when none.
long TermTarget(const modelRecType* pm, const ctxTermRecType* pctx, const dataRecType* pdt, long il) {
    if (pctx->iPos == FT_POS_SEARCH_LEFT || pctx->iPos == FT_POS_SEARCH_RIGHT) {
        int iStep = pctx->iPos == FT_POS_SEARCH_LEFT ? -1 : 1;
        for (int d = 1; d <= FT_SEARCH_DIST; d++) {
            long q = il + iStep * d;
            if (!HasWord(pdt, q)) return -1;
            if (HoldsAt(pm, pdt, il, q, pctx->iCondItem, pctx->pszCondValue, LEFT_TRUE)) return q;
        }
        return -1;
    }
    long q = il + pctx->iPos;
    return HasWord(pdt, q) ? q : -1;
}

const std::unordered_map<uintptr_t, std::vector<long>>& ClassKindPostings(const modelRecType* pm,
                                                                           const dataRecType* pdt,
                                                                           const ctxTermRecType* pctx) {
    bool fSearch = pctx->iPos == FT_POS_SEARCH_LEFT || pctx->iPos == FT_POS_SEARCH_RIGHT;
    auto key = std::make_tuple(pctx->iPos, pctx->iItem, fSearch ? pctx->iCondItem : -1,
                               fSearch ? TextOf(pctx->pszCondValue) : nullptr);
    auto it = ixClass.mapKind.find(key);
    if (it != ixClass.mapKind.end()) return it->second;
    if (pctx->iItem == FT_ITEM_TAG) ItemPostings(pm, pdt, pctx->iItem);  // the tag keys
    auto& map = ixClass.mapKind[key];
    for (long il : ixClass.vil) {
        long q = TermTarget(pm, pctx, pdt, il);
        if (q < 0) continue;
        ForEachItemKey(pm, &pdt->rgdl[q], pctx->iItem, [&](uintptr_t uKey) { map[uKey].push_back(il); });
    }
    return map;
}

}  // namespace

void ForgetClassIndex() {
    ixClass = classIndexRecType();
}

int FeatureTrainCandidatesInClass(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt,
                                  const void* pClass, long ilHead, const long* rgilNext,
                                  std::vector<long>* pvil) {
    pvil->clear();
    if (!pdt->rgdl || !pdt->rgpszDataLine || !rgilNext) return 0;
    // The tag keys belong to the table's index (binding another table drops the class index too).
    BindTrainIndex(pm, pdt);
    if (ixClass.pdt != pdt || ixClass.pClass != pClass || ixClass.ilHead != ilHead ||
        ixClass.rgilNext != rgilNext || ixClass.clData != pdt->clData) {
        ForgetClassIndex();
        ixClass.pdt = pdt;
        ixClass.pClass = pClass;
        ixClass.ilHead = ilHead;
        ixClass.rgilNext = rgilNext;
        ixClass.clData = pdt->clData;
        for (long il = ilHead, c = 0; il >= 0 && il < pdt->clData && c < pdt->clData; il = rgilNext[il], c++)
            ixClass.vil.push_back(il);
        std::reverse(ixClass.vil.begin(), ixClass.vil.end());
    }
    int cCtx = CtxTermCount(pfd);
    const std::vector<long>* pvBest = nullptr;
    static const std::vector<long> vNone;
    for (int i = 0; i < cCtx; i++) {
        const ctxTermRecType* pctx = &pfd->rgctx[i];
        if (pctx->iPos == FT_POS_OFF || !IndexedItem(pm, pctx->iItem)) continue;
        uintptr_t uKey = 0;
        bool fNone = false;
        if (!ItemKey(pm, pdt, pctx->iItem, pctx->pszItemValue, &uKey, &fNone)) continue;
        const std::vector<long>* pv = &vNone;
        if (!fNone) {
            const auto& map = ClassKindPostings(pm, pdt, pctx);
            auto it = map.find(uKey);
            if (it != map.end()) pv = &it->second;
        }
        if (!pvBest || pv->size() < pvBest->size()) pvBest = pv;
    }
    if (!pvBest) return 0;
    *pvil = *pvBest;
    return 1;
}

int GetTagProbs(int iMode, const acRecType* pacCand, double* rgdProbs, int* piBest, const modelRecType* pm,
                int iTagElem, const dataRecType* pdt, long ilData) {
    *piBest = 0;
    if (iMode < FT_PROB_TRAIN || iMode > FT_PROB_SEPARATE || !pm->rgteTagElem || iTagElem < 0 ||
        iTagElem >= pm->cTagElem || !HasWord(pdt, ilData) || (iMode == FT_PROB_CANDIDATE && !pacCand)) {
        fprintf(stderr, "%s: GetTagProbs: no such mode, category or data line (mode %d, te %d, line %ld)\n",
                szPN, iMode, iTagElem, ilData);
        return FT_PROB_ERR_ARGS;
    }
    const dlRecType* pdl = &pdt->rgdl[ilData];
    const teRecType* pte = &pm->rgteTagElem[iTagElem];

    // The class string S and its record.
    probCallRecType pc;
    pc.iMode = iMode;
    pc.pm = pm;
    pc.iTagElem = iTagElem;
    pc.pdt = pdt;
    pc.ilData = ilData;
    bool fCandGlobal = iMode == FT_PROB_CANDIDATE && pacCand->fGlobalAC;
    if (iMode == FT_PROB_CANDIDATE && !fCandGlobal) {
        pc.pszS = pacCand->pszAmbClass;
        pc.pac = pacCand;
    } else {
        pc.pszS = pdl->rgpszAC ? pdl->rgpszAC[iTagElem] : nullptr;
        if (pc.pszS && pc.pszS[0] && !pc.pszS[1]) {
            *piBest = static_cast<unsigned char>(pc.pszS[0]);
            return FT_PROB_ONE_VALUE;
        }
        pc.pac = pc.pszS ? LookupClass(pm, iTagElem, pc.pszS) : nullptr;
    }
    if (!pc.pszS) {
        fprintf(stderr, "%s: GetTagProbs: no class of category %d at data line %ld\n", szPN, iTagElem,
                ilData);
        return FT_PROB_ERR_NO_AC;
    }
    size_t cch = strlen(pc.pszS);
    if (cch >= FT_PROB_TABLE) {
        fprintf(stderr, "%s: GetTagProbs: class of category %d at data line %ld has %zu values: %s\n", szPN,
                iTagElem, ilData, cch, pc.pszS);
        return FT_PROB_ERR_AC_LONG;
    }
    pc.n = static_cast<int>(cch);
    if (rgdProbs) memset(rgdProbs, 0, FT_PROB_TABLE * sizeof(double));
    if (pc.n == 0) return FT_PROB_NONE_HELD;  // an empty class has no value to choose

    // The first feature (a global candidate counts even where the position's class has no record)
    // and the global class's chain.
    pc.ilFirst = fCandGlobal ? pacCand->ilFeatureFirst : (pc.pac ? pc.pac->ilFeatureFirst : -1);
    pc.ilGlobal = pte->cAmbClass > 0 && pte->iAmbClassFirst >= 0 && pte->iAmbClassFirst < pm->cAmbClass &&
                          pm->rgacAmbClassArea
                      ? pm->rgacAmbClassArea[pte->iAmbClassFirst].ilFeatureFirst
                      : -1;
    int n = pc.n;
    pc.dUnif = 1.0 / n;
    const char* pszS = pc.pszS;

    SetPrior(&pc, pte);

    // Scores. Whether a feature holds does not depend on the value: it is tested once per call.
    if (fDebug10 && ilData <= 99)
        fprintf(stderr, "data %ld: %s/%s\n", ilData, TextOf(pdl->pszTag), TextOf(pdl->pszForm));
    for (int j = 0; j < n; j++) pc.rgdScore[j] = 1.0;
    bool fHeld = false;
    auto fApply = [&](const fdRecType* pfd) {
        fHeld = true;
        if (fDebug10 && ilData <= 99 && (iMode == FT_PROB_TAG || iMode == FT_PROB_SEPARATE)) {
            fprintf(stderr, "F ok at iBeam (prev) %d: ", pdt->iBeamPrev);
            PrintFeature(stderr, pm, pfd);
            fprintf(stderr, "\n");
        }
        double rgdOwn[FT_PROB_TABLE];
        const double* rgdFactor = FeatureFactors(pm, pfd, pszS, n, pc.dUnif, rgdOwn, iMode == FT_PROB_TAG);
        ApplyFactors(&pc, pfd, rgdFactor);
    };
    if (iMode == FT_PROB_TAG) {
        // The class chain, then the global chain, each through its index.
        static thread_local std::vector<const fdRecType*> vpfd;
        vpfd.clear();
        ChainHeld(pm, pc.ilFirst, pdt, ilData, &vpfd);
        ChainHeld(pm, pc.ilGlobal, pdt, ilData, &vpfd);
        for (const fdRecType* pfd : vpfd) fApply(pfd);
    } else {
        featureWalkRecType w;
        StartWalk(&w, iMode, pm, iTagElem, pc.pac, pc.ilFirst, pc.ilGlobal, pdt, ilData);
        for (const fdRecType* pfd; (pfd = NextFeature(&w));)
            if (ListFeatureHolds(iMode, pm, pfd, pdt, ilData)) fApply(pfd);
    }
    double dSum = 0.0;
    for (int j = 0; j < n; j++) dSum += pc.rgdScore[j];
    if (fDebug5 || fDebug6 || fDebug7 || fDebugFull || (fDebug2 && fHeld)) TraceScores(&pc);

    PickBest(&pc, dSum, fHeld, rgdProbs, piBest);
    return fHeld ? 0 : FT_PROB_NONE_HELD;
}

int FindBestTag(int iMode, const acRecType* pacCand, int* piBest, const modelRecType* pm, int iTagElem,
                const dataRecType* pdt, long ilData) {
    return GetTagProbs(iMode, pacCand, nullptr, piBest, pm, iTagElem, pdt, ilData);
}

namespace {

// The linked features of one category at a training position, in chain order, as one number: equal
// lists get equal numbers, so positions with the same links are found without walking them again.
// A list is its first feature and the number of the rest (0 is the empty list). A position's number
// is kept with the head of its link chain it was made from; links are only ever pushed at the head,
// so a new head means new links in front of the known ones.
struct linkListRecType {
    const fdRecType* pfd;
    int idRest;
};
struct linkListKeyHash {
    size_t operator()(const std::pair<const fdRecType*, int>& k) const {
        return std::hash<const void*>()(k.first) * 31u + static_cast<size_t>(k.second);
    }
};
struct linkIdsRecType {
    int fAttached;  // kept up to date for the table of a training run (AttachLinkLists)
    const dataRecType* pdt;
    pftRecType* const* rgpftAll;
    long clData;
    int cTagElem;
    std::vector<linkListRecType> vlist;
    std::unordered_map<std::pair<const fdRecType*, int>, int, linkListKeyHash> mapList;
    std::vector<std::vector<int>> vvidAt;                     // per category and position
    std::vector<std::vector<const pftRecType*>> vvpftHeadAt;  // the heads the numbers were made from
};
linkIdsRecType ids;

void ResetLinkIds(const modelRecType* pm, const dataRecType* pdt) {
    ids.fAttached = 0;
    ids.pdt = pdt;
    ids.rgpftAll = pdt ? pdt->rgpftAll : nullptr;
    ids.clData = pdt ? pdt->clData : -1;
    ids.cTagElem = pm ? pm->cTagElem : -1;
    ids.vlist.assign(1, linkListRecType{nullptr, 0});
    ids.mapList.clear();
    ids.vvidAt.assign(static_cast<size_t>(pm && pm->cTagElem > 0 ? pm->cTagElem : 0), std::vector<int>());
    ids.vvpftHeadAt.assign(ids.vvidAt.size(), std::vector<const pftRecType*>());
}

// Makes the numbers usable for the table: those of a training run when it is the attached one,
// otherwise numbers made afresh from the links as they are now.
bool LinkIdsAttached(const modelRecType* pm, const dataRecType* pdt) {
    return ids.fAttached && ids.pdt == pdt && ids.rgpftAll == pdt->rgpftAll && ids.clData == pdt->clData &&
           ids.cTagElem == pm->cTagElem;
}

void UseLinkIds(const modelRecType* pm, const dataRecType* pdt) {
    if (!LinkIdsAttached(pm, pdt)) ResetLinkIds(pm, pdt);
}

int LinkListWith(const fdRecType* pfd, int idRest) {
    auto it = ids.mapList.find(std::make_pair(pfd, idRest));
    if (it != ids.mapList.end()) return it->second;
    int id = static_cast<int>(ids.vlist.size());
    ids.vlist.push_back(linkListRecType{pfd, idRest});
    ids.mapList.emplace(std::make_pair(pfd, idRest), id);
    return id;
}

// The number of the links of category te at position il (0 <= il < clData) of the table UseLinkIds
// was last given.
int LinkListAt(const dataRecType* pdt, int te, long il) {
    std::vector<int>& vid = ids.vvidAt[static_cast<size_t>(te)];
    std::vector<const pftRecType*>& vpft = ids.vvpftHeadAt[static_cast<size_t>(te)];
    if (vid.empty()) {
        vid.assign(static_cast<size_t>(pdt->clData), 0);
        vpft.assign(static_cast<size_t>(pdt->clData), nullptr);
    }
    const pftRecType* pftHead = pdt->rgpftAll ? pdt->rgpftAll[il] : nullptr;
    size_t i = static_cast<size_t>(il);
    if (vpft[i] == pftHead) return vid[i];
    // The links in front of the known head (all of them when it is not found), added from the back.
    static std::vector<const fdRecType*> vpfd;
    vpfd.clear();
    const pftRecType* pft = pftHead;
    for (; pft && pft != vpft[i]; pft = pft->pftNext)
        if (pft->pfd && pft->pfd->iTagElem == te) vpfd.push_back(pft->pfd);
    int id = pft ? vid[i] : 0;
    for (size_t k = vpfd.size(); k-- > 0;) id = LinkListWith(vpfd[k], id);
    vid[i] = id;
    vpft[i] = pftHead;
    return id;
}

// A trace that the plain probability call writes is on: the prepared scoring stands aside.
bool AnyProbTrace() {
    return fDebug2 || fDebug4 || fDebug5 || fDebug6 || fDebug7 || fDebug10 || fDebugFull;
}

// The record of one plain call for a prepared class: what PickBest reads.
void FillCandidateCall(const modelRecType* pm, const dataRecType* pdt, const candScoringRecType* pcs,
                       const candClassRecType* pcls, probCallRecType* pc) {
    pc->iMode = FT_PROB_CANDIDATE;
    pc->pm = pm;
    pc->iTagElem = pcs->iTagElem;
    pc->pdt = pdt;
    pc->ilData = pcls->ilExample;
    pc->pac = pcls->pac;
    pc->ilFirst = pcs->pacCand->ilFeatureFirst;
    pc->ilGlobal = -1;
    pc->pszS = pcls->pszS;
    pc->n = pcls->n;
    pc->dUnif = 1.0 / pc->n;
}

}  // namespace

void PrepareCandidateScoring(const modelRecType* pm, const acRecType* pacCand, int iTagElem,
                             const dataRecType* pdt, long ilFiringFirst, candScoringRecType* pcs) {
    pcs->fReady = 0;
    pcs->fTrialPlain = 0;
    pcs->pacCand = pacCand;
    pcs->iTagElem = iTagElem;
    pcs->ilFiringFirst = ilFiringFirst;
    pcs->pfdFirst = nullptr;
    pcs->vcls.clear();
    pcs->vfac.clear();
    pcs->vdPool.clear();
    pcs->vil.clear();
    pcs->vigroup.clear();
    pcs->viclsOfGroup.clear();
    pcs->viLinkFirst.assign(1, 0);
    pcs->vifacLink.clear();
    pcs->viBestOfGroup.clear();
    pcs->vvtally.clear();
    if (!pacCand || !pm->rgteTagElem || iTagElem < 0 || iTagElem >= pm->cTagElem || AnyProbTrace() ||
        !pdt->rgilNextFiring || !pdt->rgrgfErr || !pdt->rgrgfErr[iTagElem] || !pm->rgfdFeatureArea)
        return;
    const teRecType* pte = &pm->rgteTagElem[iTagElem];
    bool fCandGlobal = pacCand->fGlobalAC != 0;
    // The first feature: the head of the candidate class's chain in both kinds of candidate class.
    long ilFirst = pacCand->ilFeatureFirst;
    if (ilFirst >= 0 && ilFirst < pm->cFeature) pcs->pfdFirst = &pm->rgfdFeatureArea[ilFirst];
    size_t cSlot = pm->cFeature > 0 ? static_cast<size_t>(pm->cFeature) : 0;

    UseLinkIds(pm, pdt);
    std::unordered_map<const char*, int> mapCls;
    const char* pszSLast = nullptr;
    auto itClsLast = mapCls.end();
    std::unordered_map<uint64_t, int> mapGroup;
    long clSeen = 0;
    for (long il = ilFiringFirst; il >= 0; il = pdt->rgilNextFiring[il]) {
        // The checks of the error-rate pass and of the plain call: a position either would report
        // is left to them.
        if (il >= pdt->clData || il >= pdt->clLines || !HasWord(pdt, il) || clSeen >= pdt->clData) return;
        clSeen++;
        const dlRecType* pdl = &pdt->rgdl[il];
        const char* pszS =
            fCandGlobal ? (pdl->rgpszAC ? pdl->rgpszAC[iTagElem] : nullptr) : pacCand->pszAmbClass;
        if (!pszS) return;
        auto itCls = pszS == pszSLast ? itClsLast : mapCls.find(pszS);
        if (itCls == mapCls.end()) {
            size_t cch = strlen(pszS);
            if (cch < 2 || cch >= FT_PROB_TABLE) return;  // one value, none, too many: the plain call
            candClassRecType cls;
            cls.pszS = pszS;
            cls.n = static_cast<int>(cch);
            cls.pac = fCandGlobal ? LookupClass(pm, iTagElem, pszS) : pacCand;
            cls.ilExample = il;
            probCallRecType pc;
            FillCandidateCall(pm, pdt, pcs, &cls, &pc);
            SetPrior(&pc, pte);
            cls.ioPrior = static_cast<long>(pcs->vdPool.size());
            pcs->vdPool.insert(pcs->vdPool.end(), pc.rgdPrior, pc.rgdPrior + cls.n);
            cls.ioCand = static_cast<long>(pcs->vdPool.size());
            pcs->vdPool.resize(pcs->vdPool.size() + static_cast<size_t>(cls.n));
            cls.viFactorOfSlot.assign(cSlot, -1);
            itCls = mapCls.emplace(pszS, static_cast<int>(pcs->vcls.size())).first;
            pcs->vcls.push_back(std::move(cls));
        }
        pszSLast = pszS;
        itClsLast = itCls;
        int icls = itCls->second;
        int idList = LinkListAt(pdt, iTagElem, il);
        uint64_t uKey = (static_cast<uint64_t>(icls) << 32) | static_cast<uint32_t>(idList);
        auto itGroup = mapGroup.find(uKey);
        if (itGroup == mapGroup.end()) {
            // The position's linked features of the class or a global class, in chain order.
            candClassRecType* pcls = &pcs->vcls[static_cast<size_t>(icls)];
            for (int id = idList; id != 0; id = ids.vlist[static_cast<size_t>(id)].idRest) {
                const fdRecType* pfd = ids.vlist[static_cast<size_t>(id)].pfd;
                if (pfd->pacOfFeature != pcls->pac && !(pfd->pacOfFeature && pfd->pacOfFeature->fGlobalAC))
                    continue;
                long iSlot = static_cast<long>(pfd - pm->rgfdFeatureArea);
                // A link to the candidate itself, or to no slot in use, is left to the plain call.
                if (pfd == pcs->pfdFirst || iSlot < 0 || static_cast<size_t>(iSlot) >= cSlot) return;
                int& ifac = pcls->viFactorOfSlot[static_cast<size_t>(iSlot)];
                if (ifac < 0) {
                    double rgdOwn[FT_PROB_TABLE];
                    const double* rgd =
                        FeatureFactors(pm, pfd, pcls->pszS, pcls->n, 1.0 / pcls->n, rgdOwn, false);
                    ifac = static_cast<int>(pcs->vfac.size());
                    pcs->vfac.push_back(candFactorRecType{static_cast<long>(pcs->vdPool.size()), pfd});
                    pcs->vdPool.insert(pcs->vdPool.end(), rgd, rgd + pcls->n);
                }
                pcs->vifacLink.push_back(ifac);
            }
            itGroup = mapGroup.emplace(uKey, static_cast<int>(pcs->viclsOfGroup.size())).first;
            pcs->viclsOfGroup.push_back(icls);
            pcs->viLinkFirst.push_back(static_cast<int>(pcs->vifacLink.size()));
        }
        pcs->vil.push_back(il);
        pcs->vigroup.push_back(itGroup->second);
        // The position in its group's tally.
        if (pcs->vvtally.size() <= static_cast<size_t>(itGroup->second))
            pcs->vvtally.resize(static_cast<size_t>(itGroup->second) + 1);
        std::vector<candTallyRecType>& vtally = pcs->vvtally[static_cast<size_t>(itGroup->second)];
        const char* pszLine = pdt->rgpszDataLine[il];
        int iTrue = 0;
        for (int k = 0; k <= iTagElem && pszLine[k]; k++)
            if (k == iTagElem) iTrue = static_cast<unsigned char>(pszLine[k]);
        char fErr = pdt->rgrgfErr[iTagElem][il];
        size_t t = 0;
        while (t < vtally.size() && (vtally[t].iTrue != iTrue || vtally[t].fErr != fErr)) t++;
        if (t == vtally.size()) vtally.push_back(candTallyRecType{iTrue, fErr, 0});
        vtally[t].cl++;
    }
    pcs->viBestOfGroup.assign(pcs->viclsOfGroup.size(), 0);
    pcs->fReady = 1;
}

void StartCandidateTrial(const modelRecType* pm, const dataRecType* pdt, candScoringRecType* pcs) {
    pcs->fTrialPlain = 0;
    if (!pcs->fReady) return;
    if (AnyProbTrace()) {
        pcs->fTrialPlain = 1;
        return;
    }
    // The candidate's factors for each class, computed as FeatureFactors computes them.
    const fdRecType* pfd = pcs->pfdFirst;
    for (candClassRecType& cls : pcs->vcls) {
        if (!pfd) break;
        double dUnif = 1.0 / cls.n;
        double dDenom = pfd->rgclCnt[1] + cls.n * D_CNT_SMOOTH;
        double* rgd = &pcs->vdPool[static_cast<size_t>(cls.ioCand)];
        for (int j = 0; j < cls.n; j++) {
            double dTerm =
                (ValueCount(pm, pfd, static_cast<unsigned char>(cls.pszS[j])) + D_CNT_SMOOTH) / dDenom;
            rgd[j] = pow(dTerm / dUnif, pfd->dLambda);
        }
    }
    probCallRecType pc;
    for (size_t g = 0; g < pcs->viclsOfGroup.size(); g++) {
        const candClassRecType* pcls = &pcs->vcls[static_cast<size_t>(pcs->viclsOfGroup[g])];
        FillCandidateCall(pm, pdt, pcs, pcls, &pc);
        int n = pc.n;
        const double* rgdPrior = &pcs->vdPool[static_cast<size_t>(pcls->ioPrior)];
        for (int j = 0; j < n; j++) {
            pc.rgdPrior[j] = rgdPrior[j];
            pc.rgdScore[j] = 1.0;
        }
        // The candidate first, then the links in chain order; a score that stops being finite
        // leaves the trial to the plain calls, which write their lines position by position.
        bool fFinite = true;
        auto fApply = [&](const double* rgdFactor) {
            for (int j = 0; j < n; j++) {
                double dScore = pc.rgdScore[j] * rgdFactor[j];
                if (!std::isfinite(dScore)) fFinite = false;
                pc.rgdScore[j] = dScore;
            }
        };
        if (pfd) fApply(&pcs->vdPool[static_cast<size_t>(pcls->ioCand)]);
        for (int i = pcs->viLinkFirst[g]; i < pcs->viLinkFirst[g + 1] && fFinite; i++)
            fApply(&pcs->vdPool[static_cast<size_t>(
                pcs->vfac[static_cast<size_t>(pcs->vifacLink[static_cast<size_t>(i)])].ioPool)]);
        if (!fFinite) {
            pcs->fTrialPlain = 1;
            return;
        }
        double dSum = 0.0;
        for (int j = 0; j < n; j++) dSum += pc.rgdScore[j];
        int iBest = 0;
        bool fHeld = pfd || pcs->viLinkFirst[g + 1] > pcs->viLinkFirst[g];
        PickBest(&pc, dSum, fHeld, nullptr, &iBest);
        pcs->viBestOfGroup[g] = iBest;
    }
}

int CandidateBestTag(const modelRecType* pm, const dataRecType* pdt, const candScoringRecType* pcs,
                     size_t k, int* piBest) {
    if (!pcs->fReady || pcs->fTrialPlain || k >= pcs->vil.size())
        return FindBestTag(FT_PROB_CANDIDATE, pcs->pacCand, piBest, pm, pcs->iTagElem, pdt,
                           k < pcs->vil.size() ? pcs->vil[k] : -1);
    size_t g = static_cast<size_t>(pcs->vigroup[k]);
    *piBest = pcs->viBestOfGroup[g];
    bool fHeld = pcs->pfdFirst || pcs->viLinkFirst[g + 1] > pcs->viLinkFirst[g];
    return fHeld ? 0 : FT_PROB_NONE_HELD;
}

void AttachLinkLists(const modelRecType* pm, const dataRecType* pdt) {
    ResetLinkIds(pm, pdt);
    ids.fAttached = 1;
}

void DetachLinkLists() {
    ResetLinkIds(nullptr, nullptr);
}

namespace {

struct linkedKeyHash {
    size_t operator()(const std::pair<const char*, int>& k) const {
        return std::hash<const void*>()(k.first) * 31u + static_cast<size_t>(k.second);
    }
};
// Results of mode FT_PROB_LINKED by class string and link list number: best value and result.
std::unordered_map<std::pair<const char*, int>, std::pair<int, int>, linkedKeyHash> mapLinked;
const dataRecType* pdtLinked;
int iTagElemLinked = -1;

}  // namespace

void ForgetLinkedResults() {
    mapLinked.clear();
    pdtLinked = nullptr;
    iTagElemLinked = -1;
}

int FindBestTagLinked(const modelRecType* pm, int iTagElem, const dataRecType* pdt, long ilData,
                      int* piBest) {
    // The result in this mode depends on the position only through its class string and its links
    // of the category; anything out of the ordinary goes to the plain call.
    const char* pszS = nullptr;
    if (!AnyProbTrace() && pm->rgteTagElem && iTagElem >= 0 && iTagElem < pm->cTagElem &&
        HasWord(pdt, ilData) && ilData < pdt->clData && pdt->rgdl[ilData].rgpszAC)
        pszS = pdt->rgdl[ilData].rgpszAC[iTagElem];
    if (!pszS || !pszS[0] || !pszS[1] || !LinkIdsAttached(pm, pdt))
        return FindBestTag(FT_PROB_LINKED, nullptr, piBest, pm, iTagElem, pdt, ilData);
    if (pdtLinked != pdt || iTagElemLinked != iTagElem) {
        mapLinked.clear();
        pdtLinked = pdt;
        iTagElemLinked = iTagElem;
    }
    auto key = std::make_pair(pszS, LinkListAt(pdt, iTagElem, ilData));
    auto it = mapLinked.find(key);
    if (it != mapLinked.end()) {
        *piBest = it->second.first;
        return it->second.second;
    }
    int r = FindBestTag(FT_PROB_LINKED, nullptr, piBest, pm, iTagElem, pdt, ilData);
    if (r <= 0) mapLinked.emplace(key, std::make_pair(*piBest, r));
    return r;
}
