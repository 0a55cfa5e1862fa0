// Beam (VTC) tagging: the forward pass over a stretch of a data table with a beam of whole tags, the
// backtracking of the best path, the error counts, the tagged output, and the file tagging pass.
#include "ftag_vtc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ftag_data.h"
#include "ftag_event.h"
#include "ftag_index.h"
#include "ftag_match.h"
#include "ftag_prob.h"
#include "ftag_run.h"
#include "ftag_sgml.h"
#include "zb_arg.h"
#include "zb_base.h"

namespace {

enum {
    VTC_MSG = 32,             // the tagger's own message number (module App)
    VTC_ERR_PROB = 1107,      // a probability call failed
    VTC_ERR_MMl = 394,        // a candidate lemma element without '>'
    VTC_ERR_MMt = 395,        // a candidate tag element without '>'
    VTC_ERR_NO_LEMMA = 88,    // a markup word without a candidate lemma
    VTC_ERR_OPEN = 2401,      // the data cannot be opened (or the window not set up)
    VTC_ERR_STORE = 2402,     // a line cannot be stored
    VTC_ERR_EVENT = 2403,     // a bad event
    VTC_ERR_TAG = 2404,       // tagging a window failed
    VTC_ERR_WRITE = 2405,     // the tagged text cannot be written
    VTC_FMT_PLAIN = 1,        // input format: plain data lines
    VTC_FMT_MARKUP = 3,       // input format: markup
    VTC_LEVEL_ALOFLAG = 2,    // from this output level on wrong markup words carry "ALOFLAG"
    VTC_LEVEL_ERRLIST = 100,  // above this output level the output carries the error list
    VTC_LEVEL_FULL = 9999,    // above this output level every position is traced in full
    VTC_LEVEL_DEBUG = 10001,  // output level of the file tagging pass with debugging
};

// Path probabilities closer than this count as equal: a new path goes behind an equal one.
constexpr double dTie = 1e-12;

[[noreturn]] void VtcFatal(const std::string& s) {
    zb_FatalError(ZB_MOD_APP, VTC_MSG, s.c_str());
}

// The least path probability in a full beam, kept while its entries stay as they are (fValid): a
// candidate that it does not fall behind by more than the tie margin cannot enter, and most
// candidates are turned away so without a look at each entry. Not kept while an entry's
// probability is not a number.
struct beamFloorRecType {
    bool fValid = false;
    double dMin = 0.0;
};

// Whether a full beam's least probability is known, found now when it is not.
bool FloorKnown(const veRecType* pve, int cBeam, beamFloorRecType* pfloor) {
    if (pfloor->fValid) return true;
    if (pve->cEntry < cBeam || pve->cEntry < 1) return false;
    double dMin = pve->rgvei[0].dProb;
    for (int k = 0; k < pve->cEntry; k++) {
        const double d = pve->rgvei[k].dProb;
        if (std::isnan(d)) return false;
        if (d < dMin) dMin = d;
    }
    pfloor->dMin = dMin;
    pfloor->fValid = true;
    return true;
}

// Inserts a candidate into the beam of one position, kept sorted by descending path probability. The
// tag buffers belong to the position's entries; moving entries moves their buffers along, and the
// buffer of the entry that falls off (or of the first unused entry) receives the new tag.
void InsertIntoBeam(const runRecType* prun, veRecType* pve, int cBeam, int cTagElem, const char* pszTag,
                    int iBack, double dProb, beamFloorRecType* pfloor) {
    int k = 0;
    // Every entry is at least the least one: none is behind the candidate by more than the margin.
    if (FloorKnown(pve, cBeam, pfloor) && !(pfloor->dMin < dProb - dTie))
        k = pve->cEntry;
    else
        while (k < pve->cEntry && !(pve->rgvei[k].dProb < dProb - dTie)) k++;
    if (k >= cBeam) {
        if (prun->fDebug10) fprintf(stderr, "worse: %12.9f, at %d\n", dProb, k);
        return;
    }
    int iLast = pve->cEntry < cBeam ? pve->cEntry : cBeam - 1;
    char* pszFree = pve->rgvei[iLast].pszTag;
    for (int j = iLast; j > k; j--) pve->rgvei[j] = pve->rgvei[j - 1];
    veItemRecType* pvei = &pve->rgvei[k];
    pvei->pszTag = pszFree;
    memcpy(pvei->pszTag, pszTag, static_cast<size_t>(cTagElem));
    pvei->pszTag[cTagElem] = 0;
    pvei->iBack = iBack;
    pvei->dProb = dProb;
    if (pve->cEntry < cBeam) pve->cEntry++;
    pfloor->fValid = false;
    if (prun->fDebug10) fprintf(stderr, "sorted into item: %d, prob: %12.9f\n", k, dProb);
}

// Whether a gap string is a sentence start tag: "<s" followed by '>' or white space.
bool IsSentenceTag(const char* psz) {
    return psz[0] == '<' && psz[1] == 's' && psz[2] && strchr("> \t\r\n", psz[2]);
}

// The categories whose values an item tests (one bit per category; every bit for the whole tag).
uint32_t TagItemMask(int iItem) {
    if (iItem == FT_ITEM_TAG) return ~0u;
    if (iItem >= FT_ITEM_VALUE && iItem < FT_ITEM_AC) return 1u << iItem;
    return 0;
}

// How far to the left, and in which categories, features read tags.
struct leftReadRecType {
    int cReach = 0;
    uint32_t mask = 0;
};

// How many positions to the left of the current one a feature reads tags at (0 when it reads none)
// and the categories of those tags. Only these tags come from the beam path being extended;
// everything else is the same for every path.
leftReadRecType LeftRead(const fdRecType* pfd) {
    leftReadRecType lr;
    for (int t = 0; t < pfd->cCtxTerm && t < FT_CTX_MAX; t++) {
        const ctxTermRecType* pctx = &pfd->rgctx[t];
        if (!ReadsLeftTag(pctx)) continue;
        const bool fSearch = pctx->iPos == FT_POS_SEARCH_LEFT;
        lr.cReach = std::max(lr.cReach, fSearch ? static_cast<int>(FT_SEARCH_DIST) : -pctx->iPos);
        lr.mask |= TagItemMask(pctx->iItem) | (fSearch ? TagItemMask(pctx->iCondItem) : 0u);
    }
    return lr;
}

// The left reach and categories of the features in the chain of class ilAC.
leftReadRecType ChainReach(const modelRecType* pm, long ilAC) {
    leftReadRecType lr;
    long il = pm->rgacAmbClassArea[ilAC].ilFeatureFirst;
    for (long cSteps = 0; il >= 0 && il < pm->cFeature && cSteps < pm->cFeature; cSteps++) {
        const fdRecType* pfd = &pm->rgfdFeatureArea[il];
        const leftReadRecType lrFeature = LeftRead(pfd);
        lr.cReach = std::max(lr.cReach, lrFeature.cReach);
        lr.mask |= lrFeature.mask;
        il = pfd->ilFeatureNext;
    }
    return lr;
}

// How the features of each category reach to the left: per category the reach of its global chain
// and, by class string, the reach of its other classes' chains. The probabilities of a category at
// a position depend on the path being extended only through the tags within that reach.
struct reachRecType {
    std::vector<leftReadRecType> vGlobal;
    std::vector<std::unordered_map<std::string_view, leftReadRecType>> vClass;
};

// The reach of a category's class as last found by the class string's interned pointer (an equal
// pointer is an equal string), so that a position does not hash the class strings again: per
// category kcReachMemo slots; a class that has no chain of its own is kept with no reach.
constexpr size_t kcReachMemo = 512;
struct reachMemoRecType {
    const char* pszAC = nullptr;
    leftReadRecType lr;
};

void GetReach(const modelRecType* pm, bool fLinked, reachRecType* pr) {
    const int c = pm->cTagElem;
    pr->vGlobal.assign(static_cast<size_t>(c), leftReadRecType{});
    pr->vClass.assign(static_cast<size_t>(c), {});
    // Linked features are taken as they are: no tag is read.
    if (fLinked || !pm->rgacAmbClassArea || !pm->rgfdFeatureArea) return;
    for (int i = 0; i < c; i++) {
        const teRecType* pte = &pm->rgteTagElem[i];
        if (pte->cAmbClass < 1 || pte->iAmbClassFirst < 0) continue;
        for (long il = pte->iAmbClassFirst;
             il < static_cast<long>(pte->iAmbClassFirst) + pte->cAmbClass && il < pm->cAmbClass; il++) {
            leftReadRecType lr = ChainReach(pm, il);
            const char* psz = pm->rgacAmbClassArea[il].pszAmbClass;
            if (il == pte->iAmbClassFirst)
                pr->vGlobal[i] = lr;
            else if (psz)
                pr->vClass[i].emplace(std::string_view(psz), lr);
        }
    }
}

// The categories of a mask as bytes, so that tags are compared eight categories at a time: 0xFF at
// each category of the mask in the words of the first cTagElem / 8 * 8 categories, the bits of the
// rest.
constexpr int kcMaskWords = (FT_TAGELEM_MAX + 7) / 8;
struct tagMaskRecType {
    uint64_t rgw[kcMaskWords];
    int cWord;
    uint32_t maskRest;
};

tagMaskRecType TagMask(uint32_t mask, int cTagElem) {
    tagMaskRecType tm{};
    tm.cWord = cTagElem / 8;
    for (int i = 0; i < tm.cWord * 8; i++)
        if (mask >> i & 1u) tm.rgw[i / 8] |= uint64_t{0xFF} << (8 * (i % 8));
    tm.maskRest = mask & ~((uint32_t{1} << (8 * tm.cWord)) - 1u);  // cTagElem < 32: at most 3 words
    return tm;
}

// Whether two tags of cTagElem characters have the same values in the categories of the mask.
inline bool SameInMask(const char* psz1, const char* psz2, int cTagElem, const tagMaskRecType& tm) {
    for (int w = 0; w < tm.cWord; w++) {
        uint64_t u1, u2;
        memcpy(&u1, psz1 + 8 * w, 8);
        memcpy(&u2, psz2 + 8 * w, 8);
        if ((u1 ^ u2) & tm.rgw[w]) return false;
    }
    for (int i = tm.cWord * 8; i < cTagElem; i++)
        if ((tm.maskRest >> i & 1u) && psz1[i] != psz2[i]) return false;
    return true;
}

// The number of positions, from il-1 leftwards (not beyond ilFirst), at which the paths through
// entries b1 and b2 of position il-1 carry the same values in the categories of the mask;
// VTC_SAME_PATH when the paths join.
enum { VTC_SAME_PATH = 1 << 20 };
int CommonLeftTags(const dataRecType* pdt, long il, long ilFirst, int b1, int b2, int cTagElem,
                   const tagMaskRecType& tm, int cReach) {
    int cSame = 0;
    for (long ilAt = il - 1; ilAt >= ilFirst && cSame < cReach; ilAt--) {
        if (b1 == b2) return VTC_SAME_PATH;
        const veItemRecType* pv1 = &pdt->rgve[ilAt].rgvei[b1];
        const veItemRecType* pv2 = &pdt->rgve[ilAt].rgvei[b2];
        if (!SameInMask(pv1->pszTag, pv2->pszTag, cTagElem, tm)) return cSame;
        cSame++;
        b1 = pv1->iBack;
        b2 = pv2->iBack;
    }
    return ilFirst >= il - cSame ? VTC_SAME_PATH : cSame;
}

bool StartsWith(const char* psz, const char* pszPrefix) {
    for (; *pszPrefix; psz++, pszPrefix++)
        if (*psz != *pszPrefix) return false;
    return true;
}

// Whether a gap string is the end-of-data mark; its first two bytes tell most strings apart.
inline bool IsVirtualEnd(const char* psz) {
    return psz[0] == szVirtualEnd[0] && psz[1] == szVirtualEnd[1] && !strcmp(psz, szVirtualEnd);
}

// "<NAME src="ID">", the src attribute only when the tagger has a name.
std::string DisambiguationHead(const char* pszName) {
    std::string s = std::string("<") + pszName;
    if (szTaggerID[0]) s = s + " src=\"" + szTaggerID + '"';
    return s + '>';
}

// The heads of the chosen lemma's and tag's elements, made once for a pass from the tagger's name
// as it is then, instead of piece by piece for every word.
struct disambHeadsRecType {
    std::string sLemma;  // "<MDl src="ID">"
    std::string sTag;    // "<MDt src="ID">"
};

disambHeadsRecType DisambiguationHeads() {
    return disambHeadsRecType{DisambiguationHead("MDl"), DisambiguationHead("MDt")};
}

// Builds one markup word in *ps: its gap strings with the chosen lemma and tag (behind the heads)
// inserted in front of the first candidate lemma (or kept disambiguation), its rest, the error mark.
// 0, or 394, 395, 88.
int BuildMarkupWord(std::string* ps, const disambHeadsRecType& heads, const dataRecType* pdt, long il,
                    const char* pszTag, bool fWrong, int iOutLevel) {
    const gapRecType* pgap = pdt->rgpgap ? pdt->rgpgap[il] : nullptr;
    bool fNoMD = false;        // a sentence boundary or the end of the data: no disambiguation
    bool fVirtualEnd = false;  // the end of the data: no line end after it
    bool fAtLineStart = true;  // nothing written for the word yet, or the last string ended the line
    for (; pgap; pgap = pgap->pNext) {
        const char* psz = pgap->pszText;
        if (StartsWith(psz, "<MMl") || StartsWith(psz, "<MDl")) break;
        if (IsVirtualEnd(psz)) {
            fNoMD = fVirtualEnd = true;
            continue;
        }
        fNoMD = IsSentenceTag(psz);
        fVirtualEnd = false;
        const size_t cch = strlen(psz);
        ps->append(psz, cch);
        if (cch) fAtLineStart = psz[cch - 1] == '\n';
    }
    if (!fNoMD) {
        const char* pszLemma = nullptr;
        size_t cchTag = strlen(pszTag);
        bool fFound = false;
        for (const gapRecType* p = pgap; p && !fFound; p = p->pNext) {
            const char* psz = p->pszText;
            bool fMMl = StartsWith(psz, "<MMl");
            if (!fMMl && !StartsWith(psz, "<MMt")) continue;
            const char* pchText = strchr(psz, '>');
            if (!pchText) return fMMl ? VTC_ERR_MMl : VTC_ERR_MMt;
            pchText++;
            if (fMMl)
                pszLemma = pchText;
            else if (!strncmp(pchText, pszTag, cchTag) && !pchText[cchTag])
                fFound = true;
        }
        // The chosen tag not found: the word's latest candidate lemma.
        for (const gapRecType* p = pgap; p && !fFound; p = p->pNext)
            if (StartsWith(p->pszText, "<MMl")) {
                const char* pchText = strchr(p->pszText, '>');
                if (!pchText) return VTC_ERR_MMl;
                pszLemma = pchText + 1;
            }
        if (!pszLemma) {
            fprintf(stderr, "VTC: int error: selected tag not found among MMt??? line: %s\n",
                    pdt->rgpszDataLine[il]);
            return VTC_ERR_NO_LEMMA;
        }
        *ps += heads.sLemma;
        *ps += pszLemma;
        *ps += heads.sTag;
        *ps += pszTag;
        fAtLineStart = false;
    }
    for (; pgap; pgap = pgap->pNext) {
        if (IsVirtualEnd(pgap->pszText)) continue;
        *ps += pgap->pszText;
        fAtLineStart = false;
    }
    if (pdt->rgpszRest && pdt->rgpszRest[il]) {
        *ps += pdt->rgpszRest[il];
        fAtLineStart = false;
    }
    if (iOutLevel >= VTC_LEVEL_ALOFLAG && fWrong) {
        *ps += " ALOFLAG";
        fAtLineStart = false;
    }
    // A word without candidates inside the data also carries the end mark; its line is still ended.
    if (!fVirtualEnd || !fAtLineStart) *ps += '\n';
    return 0;
}

// The markup words being written, collected so that the stream is handed a few pieces of about
// kcbMarkupOut bytes instead of one per word.
constexpr size_t kcbMarkupOut = 1 << 16;
struct markupOutRecType {
    std::string sOut;
    disambHeadsRecType heads;
    void Flush() {
        fwrite(sOut.data(), 1, sOut.size(), stdout);
        sOut.clear();
    }
};

// Adds one markup word to *pmo, written once enough has gathered; what was built before a failure
// is written too.
int WriteMarkupWord(markupOutRecType* pmo, const dataRecType* pdt, long il, const char* pszTag, bool fWrong,
                    int iOutLevel) {
    int r = BuildMarkupWord(&pmo->sOut, pmo->heads, pdt, il, pszTag, fWrong, iOutLevel);
    if (r || pmo->sOut.size() >= kcbMarkupOut) pmo->Flush();
    return r;
}

// One pass of beam tagging over a stretch of a table: the positions, the features, what is written.
struct vtcPassRecType {
    long ilFirst;  // the positions tagged: ilFirst .. ilEnd-1, all of them stored
    long ilEnd;
    int fLinked;      // 0: the model's features with the beam as left context; 1: the linked features
    int iOutLevel;    // 0: nothing is written; see VTC_LEVEL_*
    long ilOutFirst;  // the positions written
    long ilOutLast;
};

// The probability tables of the forward pass, per predecessor and category. A predecessor whose path
// carries the same tags as an earlier one, as far to the left as the category's features look, uses
// that one's table.
struct vtcTablesRecType {
    std::vector<double> vdProbs;
    std::vector<probTableRecType> vTable;  // per (predecessor, category): its part of vdProbs
    std::vector<int> vSlot;                // the predecessor whose table serves (predecessor, category)
    std::vector<char> vfTable;    // whether (predecessor, category) has a table (more than one value)
    std::vector<int> vReach;      // per category at the current position: how far its features read left
    std::vector<uint32_t> vMask;  // ... and the categories of the tags they read
    // The categories whose features read alike (the same reach and categories) share the search for
    // an earlier predecessor: per category its group at the current position, and per group the
    // reach and the categories as a mask.
    int vGroupOf[FT_TAGELEM_MAX];
    int cGroup = 0;
    int vGroupReach[FT_TAGELEM_MAX];
    tagMaskRecType vGroupMask[FT_TAGELEM_MAX];
    reachRecType reach;
    std::vector<reachMemoRecType> vReachMemo;  // kcReachMemo slots per category
    // Per candidate tag the product of its probabilities: with the first predecessor's tables, and
    // with those of the predecessor being extended when they differ.
    std::vector<double> vdTagFirst;
    std::vector<double> vdTagOwn;
};

// The errors of a pass against the data's tags: per category, and the words wrong in an active one.
struct vtcCountRecType {
    std::vector<long> vclError;
    long cWrong = 0;
};

// The left reach of each category's features at position il (the global chain and the word's class).
void SetReachAt(vtcTablesRecType* ptb, const dlRecType* pdl, int c) {
    for (int i = 0; i < c; i++) {
        ptb->vReach[i] = ptb->reach.vGlobal[i].cReach;
        ptb->vMask[i] = ptb->reach.vGlobal[i].mask;
        const char* pszAC = pdl->rgpszAC ? pdl->rgpszAC[i] : nullptr;
        if (!pszAC) continue;
        const size_t iMemo =
            static_cast<size_t>(i) * kcReachMemo +
            (static_cast<size_t>(reinterpret_cast<uintptr_t>(pszAC) >> 3) & (kcReachMemo - 1));
        reachMemoRecType* pmemo = &ptb->vReachMemo[iMemo];
        if (pmemo->pszAC != pszAC) {
            auto& map = ptb->reach.vClass[i];
            auto it = map.find(pszAC);
            pmemo->pszAC = pszAC;
            pmemo->lr = it != map.end() ? it->second : leftReadRecType{};
        }
        // A class without a chain of its own reads no farther, and no other categories, than the global
        // chain.
        ptb->vReach[i] = std::max(ptb->vReach[i], pmemo->lr.cReach);
        ptb->vMask[i] |= pmemo->lr.mask;
    }
    // The groups in the order their first categories come.
    uint32_t rgMask[FT_TAGELEM_MAX];
    ptb->cGroup = 0;
    for (int i = 0; i < c; i++) {
        int k = 0;
        while (k < ptb->cGroup && (ptb->vGroupReach[k] != ptb->vReach[i] || rgMask[k] != ptb->vMask[i]))
            k++;
        if (k == ptb->cGroup) {
            ptb->vGroupReach[k] = ptb->vReach[i];
            rgMask[k] = ptb->vMask[i];
            ptb->vGroupMask[k] = TagMask(ptb->vMask[i], c);
            ptb->cGroup++;
        }
        ptb->vGroupOf[i] = k;
    }
}

// The product of each candidate tag's probabilities in the categories that have a table for
// predecessor b, in category order, into *pvdTag.
void TagProducts(vtcTablesRecType* ptb, const dlRecType* pdl, int c, int b, std::vector<double>* pvdTag) {
    // The tables of the categories that have one, in category order.
    const double* rgpTable[FT_TAGELEM_MAX];
    int rgiTableCat[FT_TAGELEM_MAX];
    int cTable = 0;
    for (int i = 0; i < c; i++) {
        const size_t iSlot = static_cast<size_t>(b) * c + i;
        if (!ptb->vfTable[iSlot]) continue;
        rgpTable[cTable] = &ptb->vdProbs[(static_cast<size_t>(ptb->vSlot[iSlot]) * c + i) * FT_PROB_TABLE];
        rgiTableCat[cTable++] = i;
    }
    if (pvdTag->size() < static_cast<size_t>(pdl->cTags)) pvdTag->resize(static_cast<size_t>(pdl->cTags));
    for (long t = 0; t < pdl->cTags; t++) {
        const char* pszTag = pdl->rgpszTags[t];
        double dTag = 1.0;
        for (int k = 0; k < cTable; k++)
            dTag *= rgpTable[k][static_cast<unsigned char>(pszTag[rgiTableCat[k]])];
        (*pvdTag)[static_cast<size_t>(t)] = dTag;
    }
}

// The tables of every category for predecessor b at position il: computed, or taken from an earlier
// predecessor whose path reads alike. 0, or VTC_ERR_PROB when a probability call fails.
int FillTables(vtcTablesRecType* ptb, const vtcPassRecType* pps, dataRecType* pdt, const modelRecType* pm,
               long il, int b) {
    const int c = pm->cTagElem;
    const int iMode = pps->fLinked ? FT_PROB_LINKED : FT_PROB_TAG;
    // Per group of categories that read alike: the earlier predecessor found (-1 for none), -2 before
    // the search.
    int rgSameRead[FT_TAGELEM_MAX];
    for (int k = 0; k < ptb->cGroup; k++) rgSameRead[k] = -2;
    const bool fWord = HasWord(pdt, il);
    for (int i = 0; i < c; i++) {
        const size_t iSlot = static_cast<size_t>(b) * c + i;
        const int k = ptb->vGroupOf[i];
        // An earlier predecessor whose path carries the same values in the categories that this
        // category's features read, as far as they read, gives the same table.
        if (rgSameRead[k] == -2) {
            const int cReach = ptb->vGroupReach[k];
            int bSame = -1;
            for (int b2 = 0; b2 < b && bSame < 0; b2++)
                if (cReach == 0 ||
                    CommonLeftTags(pdt, il, pps->ilFirst, b, b2, c, ptb->vGroupMask[k], cReach) >= cReach)
                    bSame = b2;
            rgSameRead[k] = bSame;
        }
        const int bSame = rgSameRead[k];
        if (bSame >= 0) {
            ptb->vSlot[iSlot] = ptb->vSlot[static_cast<size_t>(bSame) * c + i];
            ptb->vfTable[iSlot] = ptb->vfTable[static_cast<size_t>(bSame) * c + i];
            continue;
        }
        // A class of one value has that value and no table (GetTagProbs answers so before it looks at
        // anything else of a stored word); the call is left out for the many such categories.
        const char* pszAC = fWord && pdt->rgdl[il].rgpszAC ? pdt->rgdl[il].rgpszAC[i] : nullptr;
        int r = FT_PROB_ONE_VALUE;
        if (!pszAC || !pszAC[0] || pszAC[1]) {
            int iBest = 0;
            r = GetTagProbsKept(iMode, &ptb->vTable[iSlot], &iBest, pm, i, pdt, il);
            if (r > 0) return VTC_ERR_PROB;
        }
        ptb->vSlot[iSlot] = b;
        ptb->vfTable[iSlot] = r != FT_PROB_ONE_VALUE;
    }
    return 0;
}

// Makes the path probabilities of a position's beam sum to 1; a beam whose probabilities all vanished
// keeps its order with equal shares.
void NormaliseBeam(const runRecType* prun, veRecType* pve) {
    double dSum = 0.0;
    for (int k = 0; k < pve->cEntry; k++) dSum += pve->rgvei[k].dProb;
    for (int k = 0; k < pve->cEntry; k++) {
        veItemRecType* pvei = &pve->rgvei[k];
        pvei->dProb = dSum > 0.0 && dSum <= 1e300 ? pvei->dProb / dSum : 1.0 / pve->cEntry;
        if (prun->fDebug10)
            fprintf(stderr, "norm: iBeam %d, tag %s, back %d, prob %12.9f\n", k, pvei->pszTag, pvei->iBack,
                    pvei->dProb);
    }
    if (prun->fDebugFull) {
        printf("Beam state after normalization:\n");
        for (int k = 0; k < pve->cEntry; k++)
            printf("Beam[%d]: tag %s, back %d, prob %18.15f\n", k, pve->rgvei[k].pszTag,
                   pve->rgvei[k].iBack, pve->rgvei[k].dProb);
    }
}

// The forward pass: the beam of every position of the stretch, each candidate tag of the word scored
// after every entry of the previous position's beam. 0, or VTC_ERR_PROB when a probability call fails.
int ForwardPassVTC(const vtcPassRecType* pps, dataRecType* pdt, const modelRecType* pm) {
    const int c = pm->cTagElem;
    const int cBeam = pm->cBeam;
    vtcTablesRecType tb;
    tb.vdProbs.resize(static_cast<size_t>(cBeam) * c * FT_PROB_TABLE);
    tb.vSlot.resize(static_cast<size_t>(cBeam) * c);
    tb.vTable.resize(static_cast<size_t>(cBeam) * c);
    for (size_t iSlot = 0; iSlot < tb.vTable.size(); iSlot++)
        tb.vTable[iSlot].rgd = &tb.vdProbs[iSlot * FT_PROB_TABLE];
    tb.vfTable.resize(static_cast<size_t>(cBeam) * c);
    tb.vReach.resize(static_cast<size_t>(c));
    tb.vMask.resize(static_cast<size_t>(c));
    tb.vReachMemo.resize(static_cast<size_t>(c) * kcReachMemo);
    GetReach(pm, pps->fLinked != 0, &tb.reach);
    // A training run releases the beams between its tagging passes: they are made again here (a
    // position left without one is reported below).
    EnsureBeams(pm, pdt, pps->ilFirst, pps->ilEnd);
    for (long il = pps->ilFirst; il < pps->ilEnd; il++) {
        char* pszLine = pdt->rgpszDataLine[il];
        veRecType* pve = &pdt->rgve[il];
        if (!pszLine || !pve->rgvei || cBeam < 1)
            VtcFatal(std::string("ErrorRateDataVTC: no data or no beam at data line ") +
                     std::to_string(il));
        if (pps->iOutLevel > VTC_LEVEL_FULL) {
            fprintf(stderr, "Setting fDebugFull at data line %ld.\n", il);
            pm->prun->fDebugFull = 1;
        } else {
            pm->prun->fDebugFull = 0;
        }
        if (pm->prun->fDebugFull) {
            printf("true: %s\n", pszLine);
            fprintf(stderr, "true: %s\n", pszLine);
        }
        const dlRecType* pdl = &pdt->rgdl[il];
        // A candidate list that holds no tag would leave the position without a beam entry.
        if (!GetMMtPtr(pszLine) || pdl->cTags < 1) {
            char sz[FTAG_EVENT_BUF + 200];
            snprintf(sz, sizeof(sz), "%s: Set of possible tags missing at data line %ld: %s\n",
                     "ErrorRateDataVTC", il, pszLine);
            VtcFatal(sz);
        }
        const bool fStart = il == pps->ilFirst;
        const int cPred = fStart ? 1 : pdt->rgve[il - 1].cEntry;
        pve->cEntry = 0;
        pve->iChosen = 0;
        beamFloorRecType floor;
        for (int b = 0; b < cPred; b++) {
            pdt->iBeamPrev = b;
            if (pm->prun->fDebug10) {
                fprintf(stderr, "ilData %ld, pdt->iBeamPrev %d, cBeam %d\n", il, b, pve->cEntry);
                if (pm->prun->fDebugFull)
                    printf("ilData %ld, pdt->iBeamPrev %d, cBeam %d\n", il, b, pve->cEntry);
            }
            if (b == 0) SetReachAt(&tb, pdl, c);
            if (FillTables(&tb, pps, pdt, pm, il, b)) return VTC_ERR_PROB;
            if (pm->prun->fDebugFull) printf("Probs set.\n");
            const double dPrev = fStart ? 1.0 : pdt->rgve[il - 1].rgvei[b].dProb;
            // A predecessor that uses the first one's tables in every category gives each tag the
            // first one's product; otherwise the products are made from its own tables.
            bool fSameTables = b > 0;
            for (int i = 0; i < c && fSameTables; i++) {
                const size_t iSlot = static_cast<size_t>(b) * c + i;
                fSameTables = tb.vfTable[iSlot] == tb.vfTable[static_cast<size_t>(i)] &&
                              (!tb.vfTable[iSlot] || tb.vSlot[iSlot] == tb.vSlot[static_cast<size_t>(i)]);
            }
            if (b == 0) TagProducts(&tb, pdl, c, b, &tb.vdTagFirst);
            if (b > 0 && !fSameTables) TagProducts(&tb, pdl, c, b, &tb.vdTagOwn);
            const double* rgdTag = b == 0 || fSameTables ? tb.vdTagFirst.data() : tb.vdTagOwn.data();
            for (long t = 0; t < pdl->cTags; t++) {
                const char* pszTag = pdl->rgpszTags[t];
                if (pm->prun->fDebug10) fprintf(stderr, "Working on tag: %s: ", pszTag);
                if (pm->prun->fDebugFull) printf("computing prob for: %s: ", pszTag);
                const double dTag = rgdTag[t];
                const double dPath = fStart ? dTag : dTag * dPrev;
                if (pm->prun->fDebug10)
                    fprintf(stderr, "dTagProb %12.9f, dTagPathProb %12.9f\n", dTag, dPath);
                if (pm->prun->fDebugFull) printf("%18.15f %18.15f\n", dTag, dPath);
                InsertIntoBeam(pm->prun, pve, cBeam, c, pszTag, b, dPath, &floor);
            }
        }
        NormaliseBeam(pm->prun, pve);
    }
    return 0;
}

// The back-trace: the best entry at the end of the stretch, then at every position the entry its
// successor's chosen entry came from.
void BackTraceVTC(const runRecType* prun, dataRecType* pdt, long ilFirst, long ilEnd) {
    if (prun->fDebug10) fprintf(stderr, "Going backwards...\n");
    for (long il = ilEnd - 1; il >= ilFirst; il--) {
        veRecType* pve = &pdt->rgve[il];
        pve->iChosen = il == ilEnd - 1 ? 0 : pdt->rgve[il + 1].rgvei[pdt->rgve[il + 1].iChosen].iBack;
        if (prun->fDebug10) {
            fprintf(stderr, "best at %ld: %d\n", il, pve->iChosen);
            printf("data %ld, beam %d, tag %s; true: %s\n", il, pve->iChosen,
                   pve->rgvei[pve->iChosen].pszTag, pdt->rgpszDataLine[il]);
        }
    }
}

// The chosen tag of a position.
inline const char* ChosenTag(const dataRecType* pdt, long il) {
    const veRecType* pve = &pdt->rgve[il];
    return pve->rgvei[pve->iChosen].pszTag;
}

// The counting: the chosen tags against the data's tags. Sets the error flags of every position and
// category and of every position, copies the chosen tags into rgpszTagOut, and counts the errors.
void CountErrorsVTC(const vtcPassRecType* pps, dataRecType* pdt, const modelRecType* pm,
                    vtcCountRecType* pcnt) {
    const int c = pm->cTagElem;
    pcnt->vclError.assign(static_cast<size_t>(c), 0);
    pcnt->cWrong = 0;
    for (long il = pps->ilFirst; il < pps->ilEnd; il++) {
        const char* pszTag = ChosenTag(pdt, il);
        const char* pszLine = pdt->rgpszDataLine[il];
        bool fWrong = false;
        pdt->rgfErrLine[il] = 0;
        for (int i = 0; i < c; i++) {
            pdt->rgrgfErr[i][il] = 0;
            if (pszTag[i] == pszLine[i]) continue;
            pdt->rgrgfErr[i][il] = 1;
            pdt->rgfErrLine[il] = 1;
            pcnt->vclError[i]++;
            if (pm->rgteTagElem[i].fActive == 1) fWrong = true;
        }
        if (pdt->rgpszTagOut[il]) {
            memcpy(pdt->rgpszTagOut[il], pszTag, static_cast<size_t>(c));
            pdt->rgpszTagOut[il][c] = 0;
        }
        if (fWrong) pcnt->cWrong++;
    }
}

// The writer: the positions ilOutFirst .. ilOutLast of the stretch with their chosen tags, as data
// lines (with the list of wrong active categories above VTC_LEVEL_ERRLIST) or as markup words. 0, or
// the markup writer's 394, 395 or 88.
int WriteTaggedVTC(const vtcPassRecType* pps, const dataRecType* pdt, const modelRecType* pm) {
    const int c = pm->cTagElem;
    static thread_local markupOutRecType mo;
    mo.sOut.clear();
    mo.heads = DisambiguationHeads();
    for (long il = pps->ilFirst; il < pps->ilEnd; il++) {
        if (il < pps->ilOutFirst || il > pps->ilOutLast) continue;
        const char* pszTag = ChosenTag(pdt, il);
        const char* pszLine = pdt->rgpszDataLine[il];
        bool fWrong = false;
        std::string sErr = "ErrInfo:";
        for (int i = 0; i < c; i++) {
            if (!pdt->rgrgfErr[i][il] || pm->rgteTagElem[i].fActive != 1) continue;
            fWrong = true;
            if (pps->iOutLevel > VTC_LEVEL_ERRLIST) {
                char sz[32];
                snprintf(sz, sizeof(sz), " %d(%c)", i, pszLine[i]);
                sErr += sz;
            }
        }
        if (pdt->iInputFormat == VTC_FMT_PLAIN) {
            fwrite(pszTag, 1, static_cast<size_t>(c), stdout);
            fputs(pszLine + c, stdout);
            if (pps->iOutLevel > VTC_LEVEL_ERRLIST) printf(" %s", sErr.c_str());
            putchar('\n');
        } else {
            int r = WriteMarkupWord(&mo, pdt, il, pszTag, fWrong, pps->iOutLevel);
            if (r) return r;
        }
    }
    mo.Flush();
    return 0;
}

}  // namespace

int ErrorRateDataVTC(dataRecType* pdt, modelRecType* pm, int iOutLevel, int fLinked, long ilFirst,
                     long ilEnd, long ilOutFirst, long ilOutLast) {
    const int c = pm->cTagElem;
    if (c < 1 || c > FT_TAGELEM_MAX || !pm->rgteTagElem) {
        fprintf(stderr, "%s: ErrorRateDataVTC: the model has no categories\n", pm->prun->szPN);
        return VTC_ERR_PROB;
    }
    // Only stored positions can be tagged.
    vtcPassRecType pass{ilFirst < 0 ? 0 : ilFirst,
                        ilEnd > pdt->clData ? pdt->clData : ilEnd,
                        fLinked,
                        iOutLevel,
                        ilOutFirst,
                        ilOutLast};
    ResetTagHoldMemo();
    if (ForwardPassVTC(&pass, pdt, pm)) return VTC_ERR_PROB;
    BackTraceVTC(pm->prun, pdt, pass.ilFirst, pass.ilEnd);
    vtcCountRecType cnt;
    CountErrorsVTC(&pass, pdt, pm, &cnt);
    if (iOutLevel != 0) {
        int r = WriteTaggedVTC(&pass, pdt, pm);
        if (r) {
            pm->prun->fDebug10 = 0;
            return r;
        }
    }
    for (int i = 0; i < c; i++) pm->rgteTagElem[i].clError = cnt.vclError[i];
    pm->cError = cnt.cWrong;
    pm->prun->fDebug10 = 0;
    pm->prun->fDebugFull = 0;
    // The probability results -1 and -2 are no failure: the caller's status stays 0.
    return 0;
}

namespace {

// A word carried from one window into the next: what the loader needs to store it again.
struct vtcCarryRecType {
    std::string sLine;
    std::string sRest;
    gapRecType* pgap;
    int fForm;
};

// Releases the gap lists of positions ilFrom .. ilTo-1 of the window.
void FreeWindowGaps(dataRecType* pdt, long ilFrom, long ilTo) {
    if (!pdt->rgpgap) return;
    for (long il = ilFrom; il < ilTo; il++) FreeGap(&pdt->rgpgap[il]);
}

}  // namespace

int TagDataVTC(const char* pszArgs, modelRecType* pm, int fDebug, const char* pszPrefix) {
    int iOutLevel = 1;
    if (fDebug) {
        iOutLevel = VTC_LEVEL_DEBUG;
        fprintf(stderr, "setting fOut to OUTDEBUGINFO in TagDataVTC...\n");
    }
    dataRecType* pdt = pm->pdtTest ? pm->pdtTest : &pm->prun->dtS;
    std::unique_ptr<pdfRecType> ppdf(new pdfRecType());
    if (GetDataParams(pszArgs, pm, ppdf.get(), pszPrefix)) return VTC_ERR_OPEN;
    // The output repeats the input's form: data lines for plain input, markup otherwise.
    const int iInputFormat = ppdf->iState == PDF_STATE_PLAIN ? VTC_FMT_PLAIN : VTC_FMT_MARKUP;

    // The window is the test segment: events 0 .. VTC_WINDOW-1 of the window.
    char szName[2 * FTAG_DATA_SZ + 16], szValue[32];
    snprintf(szName, sizeof(szName), "%sTestStart", pszPrefix);
    zb_ArgSetValue(pszArgs, szName, "0");
    snprintf(szName, sizeof(szName), "%sTestLines", pszPrefix);
    snprintf(szValue, sizeof(szValue), "%d", static_cast<int>(VTC_WINDOW));
    zb_ArgSetValue(pszArgs, szName, szValue);

    std::vector<char> vLine(FTAG_EVENT_BUF + 2), vRest(FTAG_EVENT_BUF + 2);
    std::vector<char> vfForm(VTC_WINDOW);
    std::vector<vtcCarryRecType> vCarry;
    bool fFirst = true, fEnd = false;
    long clFilled = 0;
    // The first window builds the beam's chain indexes afresh; the later ones keep them.
    KeepTagIndexes(false);
    auto fnQuit = [&](int r) {
        KeepTagIndexes(false);
        for (auto& carry : vCarry) FreeGap(&carry.pgap);
        FreeWindowGaps(pdt, 0, clFilled);
        CloseData(ppdf.get());
        return r;
    };
    while (!fEnd) {
        // 1. A fresh window holding the carried words first.
        FreeWindowGaps(pdt, 0, clFilled);
        clFilled = 0;
        if (GetSegment(pszArgs, pm, pdt)) return fnQuit(VTC_ERR_OPEN);
        pdt->iInputFormat = iInputFormat;
        for (auto& carry : vCarry) {
            if (InsertLine(pm, pdt, carry.sLine.c_str(), clFilled, carry.sRest.c_str(), carry.pgap,
                           carry.fForm))
                return fnQuit(VTC_ERR_STORE);
            carry.pgap = nullptr;
            vfForm[clFilled++] = static_cast<char>(carry.fForm);
        }
        vCarry.clear();
        const long ilOutFirst = fFirst ? 0 : VTC_OUT_FIRST;

        // 2. Events up to the end of the window or of the data. A line without a tag is kept back: at
        // the end of the data it is dropped, before another line it cannot be stored.
        bool fNoTag = false;
        while (clFilled < VTC_WINDOW) {
            gapRecType* pgap = nullptr;
            int r = GetEvent(vLine.data(), vRest.data(), FTAG_EVENT_BUF, &pgap, ppdf.get(), pm);
            if (r == -1) {
                fEnd = true;
                break;
            }
            if (r != 0) {
                FreeGap(&pgap);
                return fnQuit(VTC_ERR_EVENT);
            }
            if (fNoTag) {
                FreeGap(&pgap);
                return fnQuit(VTC_ERR_STORE);
            }
            if (vLine[0] == '|') {
                fNoTag = true;
                FreeGap(&pgap);
                continue;
            }
            if (InsertLine(pm, pdt, vLine.data(), clFilled, vRest.data(), pgap, ppdf->fForm)) {
                FreeGap(&pgap);
                return fnQuit(VTC_ERR_STORE);
            }
            vfForm[clFilled++] = static_cast<char>(ppdf->fForm);
        }
        if (fNoTag && !fEnd) return fnQuit(VTC_ERR_STORE);

        // 3.-4. Tag the window; write up to the middle of the overlap unless the data has ended.
        pdt->clLines = clFilled;
        if ((pm->fWordItems & (FT_WORD_SENT | FT_WORD_CAPS)) && AssignSentItems(pm, pdt, ppdf->szSentForm))
            return fnQuit(VTC_ERR_STORE);
        const long ilOutLast = fEnd ? clFilled - 1 : VTC_WINDOW - VTC_OUT_FIRST - 1;
        int r = ErrorRateDataVTC(pdt, pm, iOutLevel, 0, 0, clFilled, ilOutFirst, ilOutLast);
        if (r > 0) return fnQuit(VTC_ERR_TAG);
        // Output that cannot be written stops the run here, not after the last window.
        if (ferror(stdout)) return fnQuit(VTC_ERR_WRITE);
        fFirst = false;
        KeepTagIndexes(true);

        // 5. The last positions of a full window open the next one.
        if (!fEnd)
            for (long il = clFilled - VTC_CARRY; il < clFilled; il++) {
                const char* pszRest = pdt->rgpszRest[il];
                vCarry.push_back(
                    {pdt->rgpszDataLine[il], pszRest ? pszRest : "", pdt->rgpgap[il], vfForm[il]});
                pdt->rgpgap[il] = nullptr;
            }
    }
    fflush(stdout);
    return fnQuit(0);
}
