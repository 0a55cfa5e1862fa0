// Item and context-term tests at a data position, the word seen with its true tag, the tag of the beam
// path being extended or the tag already chosen. Shared by tag probabilities (ftag_prob) and the beam's
// feature index (ftag_index); inline, as beam tagging runs them for every feature at every word.
#ifndef FTAG_MATCH_H
#define FTAG_MATCH_H

#include <cstring>
#include <string>

#include "ftag_data.h"
#include "ftag_model.h"

// Where the tags left of the current position come from while tagging.
enum { LEFT_TRUE = 0, LEFT_BEAM = 1, LEFT_TAGOUT = 2 };

// Whether an item is tested on a word's tag (a category's value or the whole tag).
inline bool IsTagItem(int iItem) {
    return (iItem >= FT_ITEM_VALUE && iItem < FT_ITEM_AC) || iItem == FT_ITEM_TAG;
}
// Whether a context term reads the tag of a word left of the current one. In beam tagging only such
// terms depend on the path being extended; every other term holds alike on every path.
inline bool ReadsLeftTag(const ctxTermRecType* pctx) {
    if (pctx->iPos == FT_POS_SEARCH_LEFT) return IsTagItem(pctx->iCondItem) || IsTagItem(pctx->iItem);
    return pctx->iPos < 0 && pctx->iPos != FT_POS_OFF && IsTagItem(pctx->iItem);
}

inline const char* TextOf(const char* psz) {
    return psz ? psz : "";
}

// A position that holds a stored word.
inline bool HasWord(const dataRecType* pdt, long il) {
    return il >= 0 && il < pdt->clLines && pdt->rgpszDataLine && pdt->rgdl && pdt->rgpszDataLine[il];
}

// The value of category te in the data line of a position with a word ('\0' when the line is too
// short).
inline int TrueValue(const dataRecType* pdt, long il, int te) {
    const char* psz = pdt->rgpszDataLine[il];
    for (int k = 0; k < te; k++)
        if (!psz[k]) return 0;
    return static_cast<unsigned char>(psz[te]);
}

// The lemma field of a data line (between the third and fourth '|') compared with the text.
inline int LineLemmaEquals(const char* pszLine, const char* pszValue) {
    const char* pch = pszLine;
    for (int n = 0; n < 3; n++) {
        pch = strchr(pch, '|');
        if (!pch) return 0;
        pch++;
    }
    size_t cch = strcspn(pch, "|");
    return strncmp(pch, pszValue, cch) == 0 && pszValue[cch] == '\0';
}

// The field of the data line that holds a word item (IsWordItem); none for other items. WordItemText
// below reads the same fields without the member pointer, which costs on the tagger's hot path.
inline const char* const dlRecType::*WordItemField(int iItem) {
    switch (iItem) {
        case FT_ITEM_FORM:
            return &dlRecType::pszForm;
        case FT_ITEM_SHAPE:
            return &dlRecType::pszShape;
        case FT_ITEM_SUFFIX:
            return &dlRecType::pszSuffix;
        case FT_ITEM_LEXTAG:
            return &dlRecType::pszLexTag;
        case FT_ITEM_SENT:
            return &dlRecType::pszSent;
        case FT_ITEM_CAPS:
            return &dlRecType::pszCaps;
        case FT_ITEM_GUESS:
            return &dlRecType::pszGuess;
        default:
            return nullptr;
    }
}

// The interned text of a word item of the word (its WordItemField); none for other items.
inline const char* WordItemText(const dlRecType* pdl, int iItem) {
    return iItem == FT_ITEM_FORM     ? pdl->pszForm
           : iItem == FT_ITEM_SHAPE  ? pdl->pszShape
           : iItem == FT_ITEM_SUFFIX ? pdl->pszSuffix
           : iItem == FT_ITEM_LEXTAG ? pdl->pszLexTag
           : iItem == FT_ITEM_SENT   ? pdl->pszSent
           : iItem == FT_ITEM_CAPS   ? pdl->pszCaps
           : iItem == FT_ITEM_GUESS  ? pdl->pszGuess
                                     : nullptr;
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
        case FT_ITEM_SHAPE:
        case FT_ITEM_SUFFIX:
        case FT_ITEM_LEXTAG:
        case FT_ITEM_SENT:
        case FT_ITEM_CAPS:
        case FT_ITEM_GUESS: {
            const char* psz = WordItemText(pdl, iItem);
            return psz && psz == pszValue;
        }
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
inline const char* BeamTag(const dataRecType* pdt, long ilCur, long il) {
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
inline int FeatureHolds(const modelRecType* pm, const fdRecType* pfd, const dataRecType* pdt, long ilCur,
                        int iLeft) {
    if (!HasWord(pdt, ilCur)) return 0;
    int cCtx = CtxTermCount(pfd);
    for (int i = 0; i < cCtx; i++)
        if (!TermHolds(pm, &pfd->rgctx[i], pdt, ilCur, iLeft)) return 0;
    return 1;
}

// The key of a whole tag: its characters up to the first NUL, at most cTagElem of them, as the item
// test compares them.
inline std::string TagKey(const modelRecType* pm, const char* psz) {
    psz = TextOf(psz);
    return std::string(psz, strnlen(psz, static_cast<size_t>(pm->cTagElem)));
}

#endif
