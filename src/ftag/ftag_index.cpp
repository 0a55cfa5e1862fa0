// The beam's feature index: per chain of the model, its features filed under the value that their
// most selective term reads, the words the terms look at found once per word, and the memo of the
// terms that hold alike on every beam path.
#include "ftag_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "ftag_match.h"

namespace {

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
// Term iKnown (none when -1) is known to hold and is not tested again.
inline int RightTermsHold(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData,
                          int iKnown = -1) {
    const int cCtx = CtxTermCount(pfd);
    for (int i = 0; i < cCtx; i++)
        if (i != iKnown && !ReadsLeftTag(&pfd->rgctx[i]) &&
            !TermHolds(pm, &pfd->rgctx[i], pdt, ilData, LEFT_BEAM))
            return 0;
    return 1;
}
inline int LeftTermsHold(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData,
                         int iKnown = -1) {
    const int cCtx = CtxTermCount(pfd);
    for (int i = 0; i < cCtx; i++)
        if (i != iKnown && ReadsLeftTag(&pfd->rgctx[i]) &&
            !TermHolds(pm, &pfd->rgctx[i], pdt, ilData, LEFT_BEAM))
            return 0;
    return 1;
}

// BeamFeatureHolds, with term iKnown (none when -1) known to hold.
int BeamFeatureHoldsKnown(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData,
                          int iKnown) {
    long ilFeature = pfd - pm->rgfdFeatureArea;
    if (ilFeature < 0 || ilFeature >= pm->cFeature) return FeatureHolds(pm, pfd, pdt, ilData, LEFT_BEAM);
    if (!HasWord(pdt, ilData)) return 0;
    TouchTagPosition(pm, pdt, ilData);
    if (static_cast<size_t>(pm->cFeature) > hmTag.rgiStamp.size()) {
        hmTag.rgiStamp.resize(static_cast<size_t>(pm->cFeature), 0);
        hmTag.rgfRightHeld.resize(static_cast<size_t>(pm->cFeature), 0);
    }
    if (hmTag.rgiStamp[static_cast<size_t>(ilFeature)] != hmTag.iStamp) {
        hmTag.rgiStamp[static_cast<size_t>(ilFeature)] = hmTag.iStamp;
        hmTag.rgfRightHeld[static_cast<size_t>(ilFeature)] =
            static_cast<signed char>(RightTermsHold(pm, pfd, pdt, ilData));
    }
    if (!hmTag.rgfRightHeld[static_cast<size_t>(ilFeature)]) return 0;
    return LeftTermsHold(pm, pfd, pdt, ilData, iKnown);
}

}  // namespace

int BeamFeatureHolds(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilData) {
    return BeamFeatureHoldsKnown(pm, pfd, pdt, ilData, -1);
}

namespace {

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
// A key with the span of its ranks, side by side, so that a probe reads one place of the pool.
struct keySlotRecType {
    uintptr_t key = 0;
    rankSpanRecType span;
};
// A kind's keys lie in the index's slot pool from iFirst on, each with the span of its ranks: a few
// in a row, more hashed into a power of two of slots (open addressing; a free slot has no ranks).
// The key of a form or class is its interned pointer, of a value its character + 1; whole tags have
// pools of their own, the keys apart from their spans. Most look-ups find no key: a key whose bit
// (KeyBit) is not among the kind's maskKeys is not there, and the pool is not read for it.
struct anchorKindRecType {
    int iWhere;
    int iItem;
    bool fPath;    // the item is a tag left of the word: looked up once per predecessor
    bool fHashed;  // the keys are hashed; otherwise they are looked through in a row
    int iFirst;
    int cSlot;
    uint64_t maskKeys;  // the bits of the keys (forms, classes, values; every bit for whole tags)
    // A word item's field of the data line (WordItemField), read at once; none for other items.
    const char* const dlRecType::*pmText;
};

// The kinds of a chain that look at the word one "where" finds: when the where finds no word, none of
// them is looked up.
struct whereGroupRecType {
    int iWhere;
    int iKindFirst;
    int iKindEnd;
    bool fWalked = false;  // the where is a search that one walk finds for its whole search group
};
struct chainIndexRecType {
    std::vector<const fdRecType*> rgpfd;  // the chain in order; a rank indexes it
    // The kinds whose item is not a tag left of the word (looked up once per word) come first, the
    // cKindWord of them, then those that read the path (looked up once per predecessor); in each
    // part the kinds of one where lie together, as the groups say (the word's groups first, the
    // cGroupWord of them).
    std::vector<anchorKindRecType> rgkind;
    size_t cKindWord = 0;
    std::vector<whereGroupRecType> rggroup;
    size_t cGroupWord = 0;
    // The search groups (of the where table) of the word's wheres that are walked together.
    std::vector<int> rgiSearchWord;
    std::vector<int> rgRankPool;  // the ranks of every kind's keys, one span after the other
    std::vector<keySlotRecType> rgSlotPool;
    std::vector<std::string> rgTagKeyPool;
    std::vector<rankSpanRecType> rgTagSpanPool;
    std::vector<int> rgiFree;        // ranks of the features filed under no term
    std::vector<char> rgfReadsLeft;  // by rank: whether the feature has a term that reads the path
    // By rank: the term the feature is filed under, -1 for none. A feature found under the value that
    // the word of the term's where shows holds that term: the look-up tests it as the term would.
    std::vector<signed char> rgiKeyTerm;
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
    // A suffix is shared by fewer words than a class, a shape by more than a value.
    if (pctx->iItem == FT_ITEM_SUFFIX && pctx->pszItemValue) return iBase + 5;
    if (pctx->iItem == FT_ITEM_SHAPE && pctx->pszItemValue) return iBase + 1;
    if ((pctx->iItem == FT_ITEM_LEXTAG || pctx->iItem == FT_ITEM_GUESS) && pctx->pszItemValue)
        return iBase + 3;
    if ((pctx->iItem == FT_ITEM_SENT || pctx->iItem == FT_ITEM_CAPS) && pctx->pszItemValue)
        return iBase + 1;
    if (pctx->iItem >= FT_ITEM_AC && pctx->iItem < FT_ITEM_ACMEMBER && pctx->pszItemValue &&
        pctx->iItem - FT_ITEM_AC < pm->cTagElem)
        return iBase + 4;
    if (pctx->iItem == FT_ITEM_TAG) return iBase + 3;
    if (pctx->iItem >= FT_ITEM_VALUE && pctx->iItem < FT_ITEM_AC && pctx->iItem < pm->cTagElem)
        return iBase + 2;
    return 0;
}

// The key of a term's value as a word shows it: the interned form or class, or the value character.
uintptr_t AnchorKeyOfValue(const ctxTermRecType* pctx) {
    if (pctx->iItem >= FT_ITEM_VALUE && pctx->iItem < FT_ITEM_AC)
        return static_cast<unsigned char>(pctx->pszItemValue ? pctx->pszItemValue[0] : '\0');
    return reinterpret_cast<uintptr_t>(pctx->pszItemValue);
}

// Whether a search's condition is a class or a form (the usual ones), compared by the interned pointer
// as the item test compares them.
inline bool IsClassItem(const modelRecType* pm, int iItem) {
    return iItem >= FT_ITEM_AC && iItem < FT_ITEM_ACMEMBER && iItem - FT_ITEM_AC < pm->cTagElem;
}
inline bool IsPointerSearch(const modelRecType* pm, const anchorWhereRecType& w) {
    return (w.iPos == FT_POS_SEARCH_LEFT || w.iPos == FT_POS_SEARCH_RIGHT) && w.pszCondValue &&
           (IsClassItem(pm, w.iCondItem) || w.iCondItem == FT_ITEM_FORM);
}

// The interned class or form a search condition item reads at a word; none when the word has none.
inline const char* CondText(const dlRecType* pdl, bool fAC, int te) {
    return fAC ? (pdl->rgpszAC ? pdl->rgpszAC[te] : nullptr) : pdl->pszForm;
}

// The word a "where" looks at in beam tagging at ilCur, or -1 when there is none.
long AnchorTarget(const modelRecType* pm, const dataRecType* pdt, long ilCur, const anchorWhereRecType& w) {
    if (w.iPos == FT_POS_SEARCH_LEFT || w.iPos == FT_POS_SEARCH_RIGHT) {
        int iStep = w.iPos == FT_POS_SEARCH_LEFT ? -1 : 1;
        if (IsPointerSearch(pm, w)) {
            const bool fAC = IsClassItem(pm, w.iCondItem);
            const int te = w.iCondItem - FT_ITEM_AC;
            for (int d = 1; d <= FT_SEARCH_DIST; d++) {
                long ilAt = ilCur + iStep * d;
                if (!HasWord(pdt, ilAt)) break;
                const char* psz = CondText(&pdt->rgdl[ilAt], fAC, te);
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

// The bit of a key in a kind's maskKeys (of other bits than KeySlot's).
inline uint64_t KeyBit(uintptr_t key) {
    return uint64_t{1} << (static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull >> 58);
}

// The span of a key in a kind's part of the slot pool; none when the key is not there.
const rankSpanRecType* FindSlotKey(const anchorKindRecType& k, const keySlotRecType* pSlot, uintptr_t key) {
    if (!(k.maskKeys & KeyBit(key))) return nullptr;
    pSlot += k.iFirst;
    if (!k.fHashed) {
        for (int i = 0; i < k.cSlot; i++)
            if (pSlot[i].key == key) return &pSlot[i].span;
        return nullptr;
    }
    const size_t mask = static_cast<size_t>(k.cSlot) - 1;
    for (size_t i = KeySlot(key, mask);; i = (i + 1) & mask) {
        if (pSlot[i].span.cRank == 0) return nullptr;
        if (pSlot[i].key == key) return &pSlot[i].span;
    }
}

// The span of a whole tag in a kind's part of the tag key pool; none when the tag is not there.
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
    if (k.pmText) {
        key = reinterpret_cast<uintptr_t>(pdl->*k.pmText);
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
    return FindSlotKey(k, pix->rgSlotPool.data(), key);
}

// Lays out the keys of a kind, with the spans of their ranks, at the end of a key pool.
template <class K, class FnSlot, class FnSpan>
void LayOutKeys(anchorKindRecType* pk, const std::unordered_map<K, std::vector<int>>& map,
                std::vector<K>* pvKey, std::vector<rankSpanRecType>* pvSpan, FnSlot fnSlot, FnSpan fnSpan) {
    pk->iFirst = static_cast<int>(pvKey->size());
    pk->fHashed = map.size() > kcKeyRow;
    pk->maskKeys = ~uint64_t{0};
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

// Lays out the keys of a kind, each with the span of its ranks, at the end of the slot pool.
template <class FnSpan>
void LayOutSlots(anchorKindRecType* pk, const std::unordered_map<uintptr_t, std::vector<int>>& map,
                 std::vector<keySlotRecType>* pvSlot, FnSpan fnSpan) {
    pk->iFirst = static_cast<int>(pvSlot->size());
    pk->fHashed = map.size() > kcKeyRow;
    for (const auto& e : map) pk->maskKeys |= KeyBit(e.first);
    if (!pk->fHashed) {
        for (const auto& e : map) pvSlot->push_back(keySlotRecType{e.first, fnSpan(e.second)});
        pk->cSlot = static_cast<int>(map.size());
        return;
    }
    size_t cSlot = 2;
    while (cSlot < 2 * map.size()) cSlot *= 2;
    pvSlot->resize(pvSlot->size() + cSlot);
    keySlotRecType* pSlot = pvSlot->data() + pk->iFirst;
    for (const auto& e : map) {
        size_t i = KeySlot(e.first, cSlot - 1);
        while (pSlot[i].span.cRank != 0) i = (i + 1) & (cSlot - 1);
        pSlot[i] = keySlotRecType{e.first, fnSpan(e.second)};
    }
    pk->cSlot = static_cast<int>(cSlot);
}

// The "where"s of all chains of the model, numbered, with the word each finds at the position of
// the memo's stamp: categories and predecessors at one word share them.
struct whereTargetRecType {
    long iStamp;
    long ilTarget;
};
// The searches in one direction whose condition reads one class or the form, by the interned value
// they look for (open addressing on a power of two of slots, -1 free): one walk over the words in
// that direction finds the word of every one of them. A search of the group has found its word at
// the position of the stamp iStamp when its own stamp is that one; otherwise it finds none.
struct searchGroupRecType {
    int iPos;
    int iCondItem;
    long iStamp = 0;
    std::vector<int> rgiWhere;
    std::vector<int> rgiSlot;
};
struct whereTableRecType {
    std::vector<anchorWhereRecType> rgwhere;
    std::vector<whereTargetRecType> rgtarget;
    std::vector<int> rgiGroup;  // per where: its search group, or -1 (found by AnchorTarget alone)
    std::vector<searchGroupRecType> rggroup;
};
whereTableRecType wtTag;

// The where a search group holds for the interned value, or -1.
inline int GroupWhere(const searchGroupRecType& g, const char* psz) {
    const size_t mask = g.rgiSlot.size() - 1;
    for (size_t i = KeySlot(reinterpret_cast<uintptr_t>(psz), mask);; i = (i + 1) & mask) {
        const int iWhere = g.rgiSlot[i];
        if (iWhere < 0 || wtTag.rgwhere[static_cast<size_t>(iWhere)].pszCondValue == psz) return iWhere;
    }
}

// Files a new search under its group and lays the group's slots out again; the group is walked anew
// at the next look-up, so that the new search is found at the current position too.
void AddToSearchGroup(int iWhere) {
    const anchorWhereRecType& w = wtTag.rgwhere[static_cast<size_t>(iWhere)];
    size_t iGroup = 0;
    while (iGroup < wtTag.rggroup.size() &&
           (wtTag.rggroup[iGroup].iPos != w.iPos || wtTag.rggroup[iGroup].iCondItem != w.iCondItem))
        iGroup++;
    if (iGroup == wtTag.rggroup.size()) {
        wtTag.rggroup.emplace_back();
        wtTag.rggroup.back().iPos = w.iPos;
        wtTag.rggroup.back().iCondItem = w.iCondItem;
    }
    searchGroupRecType* pg = &wtTag.rggroup[iGroup];
    pg->rgiWhere.push_back(iWhere);
    pg->iStamp = 0;
    size_t cSlot = 2;
    while (cSlot < 2 * pg->rgiWhere.size()) cSlot *= 2;
    pg->rgiSlot.assign(cSlot, -1);
    for (int iW : pg->rgiWhere) {
        size_t i = KeySlot(reinterpret_cast<uintptr_t>(wtTag.rgwhere[static_cast<size_t>(iW)].pszCondValue),
                           cSlot - 1);
        while (pg->rgiSlot[i] >= 0) i = (i + 1) & (cSlot - 1);
        pg->rgiSlot[i] = iW;
    }
    wtTag.rgiGroup[static_cast<size_t>(iWhere)] = static_cast<int>(iGroup);
}

int WhereNumber(const modelRecType* pm, const anchorWhereRecType& where) {
    for (size_t i = 0; i < wtTag.rgwhere.size(); i++) {
        const anchorWhereRecType& w = wtTag.rgwhere[i];
        if (w.iPos == where.iPos && w.iCondItem == where.iCondItem && w.pszCondValue == where.pszCondValue)
            return static_cast<int>(i);
    }
    wtTag.rgwhere.push_back(where);
    wtTag.rgtarget.push_back(whereTargetRecType{0, -1});
    wtTag.rgiGroup.push_back(-1);
    const int iWhere = static_cast<int>(wtTag.rgwhere.size() - 1);
    if (IsPointerSearch(pm, where)) AddToSearchGroup(iWhere);
    return iWhere;
}

// Walks the words in a search group's direction from ilCur as AnchorTarget walks them, and gives each
// search of the group the nearest word that shows its value.
void WalkSearchGroup(const modelRecType* pm, const dataRecType* pdt, long ilCur, searchGroupRecType* pg,
                     long iStamp) {
    pg->iStamp = iStamp;
    const int iStep = pg->iPos == FT_POS_SEARCH_LEFT ? -1 : 1;
    const bool fAC = IsClassItem(pm, pg->iCondItem);
    const int te = pg->iCondItem - FT_ITEM_AC;
    for (int d = 1; d <= FT_SEARCH_DIST; d++) {
        const long ilAt = ilCur + iStep * d;
        if (!HasWord(pdt, ilAt)) break;
        const char* psz = CondText(&pdt->rgdl[ilAt], fAC, te);
        if (!psz) continue;
        const int iWhere = GroupWhere(*pg, psz);
        if (iWhere < 0) continue;
        whereTargetRecType* pt = &wtTag.rgtarget[static_cast<size_t>(iWhere)];
        if (pt->iStamp == iStamp) continue;  // a nearer word showed the value
        pt->iStamp = iStamp;
        pt->ilTarget = ilAt;
    }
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
        pix->rgiKeyTerm.push_back(static_cast<signed char>(pBest ? pBest - pfd->rgctx : -1));
        if (!pBest) {
            pix->rgiFree.push_back(iRank);
            continue;
        }
        bool fSearch = pBest->iPos == FT_POS_SEARCH_LEFT || pBest->iPos == FT_POS_SEARCH_RIGHT;
        int iWhere = WhereNumber(pm, anchorWhereRecType{pBest->iPos, fSearch ? pBest->iCondItem : -1,
                                                        fSearch ? pBest->pszCondValue : nullptr});
        size_t iKind = 0;
        while (iKind < pix->rgkind.size() &&
               (pix->rgkind[iKind].iWhere != iWhere || pix->rgkind[iKind].iItem != pBest->iItem))
            iKind++;
        const bool fValue = pBest->iItem >= FT_ITEM_VALUE && pBest->iItem < FT_ITEM_AC;
        if (iKind == pix->rgkind.size()) {
            ctxTermRecType ctxKey = *pBest;
            ctxKey.iCondItem = -1;  // the condition of a search key's where reads no tag
            pix->rgkind.push_back(anchorKindRecType{iWhere, pBest->iItem, ReadsLeftTag(&ctxKey), false, 0,
                                                    0, 0, WordItemField(pBest->iItem)});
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
            LayOutSlots(pk, vRanks[iKind].mapRanks, &pix->rgSlotPool, fnSpan);
    }
    // The kinds of the word first, each group in the order the kinds were met.
    auto itPath = std::stable_partition(pix->rgkind.begin(), pix->rgkind.end(),
                                        [](const anchorKindRecType& k) { return !k.fPath; });
    pix->cKindWord = static_cast<size_t>(itPath - pix->rgkind.begin());
    // Each part's kinds by where, so that a where that finds no word skips its kinds at once. The
    // order of the kinds does not matter: the ranks they find are sorted into chain order.
    auto fnByWhere = [](const anchorKindRecType& k1, const anchorKindRecType& k2) {
        return k1.iWhere < k2.iWhere;
    };
    std::stable_sort(pix->rgkind.begin(), itPath, fnByWhere);
    std::stable_sort(itPath, pix->rgkind.end(), fnByWhere);
    for (size_t iKind = 0; iKind < pix->rgkind.size(); iKind++) {
        const bool fNewPart = iKind == pix->cKindWord;
        if (fNewPart) pix->cGroupWord = pix->rggroup.size();
        if (fNewPart || pix->rggroup.empty() || pix->rggroup.back().iWhere != pix->rgkind[iKind].iWhere)
            pix->rggroup.push_back(whereGroupRecType{pix->rgkind[iKind].iWhere, static_cast<int>(iKind),
                                                     static_cast<int>(iKind)});
        pix->rggroup.back().iKindEnd = static_cast<int>(iKind) + 1;
    }
    if (pix->cKindWord == pix->rgkind.size()) pix->cGroupWord = pix->rggroup.size();
    for (size_t iGroup = 0; iGroup < pix->cGroupWord; iGroup++) {
        whereGroupRecType* pg = &pix->rggroup[iGroup];
        const int iSearch = wtTag.rgiGroup[static_cast<size_t>(pg->iWhere)];
        if (iSearch < 0) continue;
        pg->fWalked = true;
        if (std::find(pix->rgiSearchWord.begin(), pix->rgiSearchWord.end(), iSearch) ==
            pix->rgiSearchWord.end())
            pix->rgiSearchWord.push_back(iSearch);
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
    if (static_cast<size_t>(pm->cFeature) > ciTag.rgpix.size())
        ciTag.rgpix.resize(static_cast<size_t>(pm->cFeature));
    std::unique_ptr<chainIndexRecType>& pix = ciTag.rgpix[static_cast<size_t>(ilFirst)];
    if (!pix) {
        pix.reset(new chainIndexRecType());
        BuildChainIndex(pm, ilFirst, pix.get());
    }
    return pix.get();
}

// The word where iWhere finds at ilData, found once per position for all chains and predecessors.
inline long WhereTarget(const modelRecType* pm, const dataRecType* pdt, long ilData, int iWhere) {
    whereTargetRecType* pt = &wtTag.rgtarget[static_cast<size_t>(iWhere)];
    const int iGroup = wtTag.rgiGroup[static_cast<size_t>(iWhere)];
    if (iGroup >= 0) {
        searchGroupRecType* pg = &wtTag.rggroup[static_cast<size_t>(iGroup)];
        if (pg->iStamp != hmTag.iStamp) WalkSearchGroup(pm, pdt, ilData, pg, hmTag.iStamp);
        return pt->iStamp == hmTag.iStamp ? pt->ilTarget : -1;
    }
    if (pt->iStamp != hmTag.iStamp) {
        pt->iStamp = hmTag.iStamp;
        pt->ilTarget = AnchorTarget(pm, pdt, ilData, wtTag.rgwhere[static_cast<size_t>(iWhere)]);
    }
    return pt->ilTarget;
}

// Appends the ranks that the kinds of the index which look up the path's tags (fPath) or not find
// at ilData; the number of lists appended, each in chain order.
int AppendKindRanks(const modelRecType* pm, const chainIndexRecType* pix, const dataRecType* pdt,
                    long ilData, bool fPath, std::vector<int>* pviRank) {
    int cSources = 0;
    const whereGroupRecType* pgFirst = pix->rggroup.data() + (fPath ? pix->cGroupWord : 0);
    const whereGroupRecType* pgEnd =
        fPath ? pix->rggroup.data() + pix->rggroup.size() : pix->rggroup.data() + pix->cGroupWord;
    if (!fPath) {
        // The word's searches are walked first, one walk for each search group, so that each where of
        // theirs tells by its stamp alone whether it found a word (most find none).
        for (int iSearch : pix->rgiSearchWord) {
            searchGroupRecType* psg = &wtTag.rggroup[static_cast<size_t>(iSearch)];
            if (psg->iStamp != hmTag.iStamp) WalkSearchGroup(pm, pdt, ilData, psg, hmTag.iStamp);
        }
    }
    const whereTargetRecType* rgtarget = wtTag.rgtarget.data();
    for (const whereGroupRecType* pg = pgFirst; pg < pgEnd; pg++) {
        long il;
        if (pg->fWalked) {
            const whereTargetRecType& t = rgtarget[pg->iWhere];
            if (t.iStamp != hmTag.iStamp) continue;
            il = t.ilTarget;
        } else {
            il = WhereTarget(pm, pdt, ilData, pg->iWhere);
            if (il < 0) continue;
        }
        for (int iKind = pg->iKindFirst; iKind < pg->iKindEnd; iKind++) {
            const rankSpanRecType* pspan =
                RanksAt(pm, pix, pdt, ilData, il, pix->rgkind[static_cast<size_t>(iKind)]);
            if (!pspan) continue;
            const int* piRank = pix->rgRankPool.data() + pspan->iStart;
            for (int i = 0; i < pspan->cRank; i++) pviRank->push_back(piRank[i]);  // mostly one or two
            cSources++;
        }
    }
    return cSources;
}

bool fKeepTagIndexes = false;

}  // namespace

void ChainHeld(const modelRecType* pm, long ilFirst, const dataRecType* pdt, long ilData,
               std::vector<const fdRecType*>* pv) {
    if (ilFirst < 0 || ilFirst >= pm->cFeature || !HasWord(pdt, ilData)) return;
    chainIndexRecType* pix = ChainIndex(pm, ilFirst);
    TouchTagPosition(pm, pdt, ilData);
    static thread_local std::vector<int> viRank;
    if (pix->iStampHeld != hmTag.iStamp) {
        pix->iStampHeld = hmTag.iStamp;
        viRank.assign(pix->rgiFree.begin(), pix->rgiFree.end());
        int cSources = pix->rgiFree.empty() ? 0 : 1;  // each source is in chain order already
        cSources += AppendKindRanks(pm, pix, pdt, ilData, false, &viRank);
        if (cSources > 1) std::sort(viRank.begin(), viRank.end());
        pix->rgiHeld.clear();
        for (int iRank : viRank)
            if (RightTermsHold(pm, pix->rgpfd[static_cast<size_t>(iRank)], pdt, ilData,
                               pix->rgiKeyTerm[static_cast<size_t>(iRank)]))
                pix->rgiHeld.push_back(iRank);
    }
    // The kinds that look up the path's tags.
    viRank.clear();
    if (AppendKindRanks(pm, pix, pdt, ilData, true, &viRank) > 1) std::sort(viRank.begin(), viRank.end());
    // Both lists in chain order, merged (a feature is filed under one term only).
    auto itHeld = pix->rgiHeld.begin();
    auto itPath = viRank.begin();
    while (itHeld != pix->rgiHeld.end() || itPath != viRank.end()) {
        if (itPath == viRank.end() || (itHeld != pix->rgiHeld.end() && *itHeld < *itPath)) {
            const fdRecType* pfd = pix->rgpfd[static_cast<size_t>(*itHeld)];
            if (!pix->rgfReadsLeft[static_cast<size_t>(*itHeld)] || LeftTermsHold(pm, pfd, pdt, ilData))
                pv->push_back(pfd);
            ++itHeld;
        } else {
            const fdRecType* pfd = pix->rgpfd[static_cast<size_t>(*itPath)];
            if (BeamFeatureHoldsKnown(pm, pfd, pdt, ilData, pix->rgiKeyTerm[static_cast<size_t>(*itPath)]))
                pv->push_back(pfd);
            ++itPath;
        }
    }
}

void KeepTagIndexes(bool fKeep) {
    fKeepTagIndexes = fKeep;
}

void ResetBeamIndex() {
    if (!fKeepTagIndexes) {
        ciTag.rgpix.clear();
        ciTag.pm = nullptr;
        wtTag = whereTableRecType();
    }
    hmTag.pm = nullptr;
    hmTag.pdt = nullptr;
    hmTag.ilData = -1;
    hmTag.iStamp++;
}
