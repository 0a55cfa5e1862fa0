// Feature templates and pool generation: the training set-up of the model (areas, categories,
// ambiguity classes) and the suggestion keys.
#include "ftag_fgen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "ftag_options.h"
#include "ftag_pool.h"
#include "ftag_prob.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"

namespace {

enum {
    ZB_ARG_UNDEFINED = 3,  // zb_ArgGetValue: no such option
    FT_MSG = 32,           // the tagger's own message number
    FT_ITEM_CAT_END = 32,  // item codes 0..31, 32..63 and 64..95 name a category
    // Items of one context word: values, classes, class members, the whole tag, the form and the
    // six word items made from it.
    FT_ITEMS_MAX = 2 * FT_TAGELEM_MAX + FT_TAGELEM_MAX * FT_AC_MAX + 8,
    FT_KEY_ROOM = 3996,         // a key stays below this many characters
    FT_CODE_CLASS_LONG = 908,   // a class of the training data longer than FT_AC_MAX
    FT_CODE_GLOBAL_LONG = 911,  // a global class name longer than FT_AC_MAX
};

// Builds the classes of category te from the training table: its global class first, then every
// class of two or more values in order of first occurrence, with counts and joint counts.
int BuildCategoryClasses(dataRecType* pdtT, modelRecType* pm, int te) {
    teRecType* pte = &pm->rgteTagElem[te];
    memset(pte->rgclCntValue, 0, sizeof(pte->rgclCntValue));
    if (pm->cAmbClass >= pm->clAmbClassAreaSize) return 1909;
    long ilGlobal = pm->cAmbClass++;
    acRecType* pacGlobal = &pm->rgacAmbClassArea[ilGlobal];
    InitAmbClassRec(pacGlobal);
    pte->iAmbClassFirst = static_cast<int>(ilGlobal);
    pte->cAmbClass = 1;
    pacGlobal->fGlobalAC = 1;
    pacGlobal->clCnt = pdtT->clData;

    // Class texts are interned, so the store's pointer identifies a class of this category.
    std::unordered_map<const char*, long> mapClass;
    char szAC[FT_AC_MAX + 1];
    for (long il = 0; il < pdtT->clData; il++) {
        const char* pszLine = pdtT->rgpszDataLine[il];
        unsigned char chTrue =
            static_cast<unsigned char>(pdtT->rgdl[il].pszTag[te]);  // the line's tag, as loaded
        pte->rgclCntValue[chTrue]++;
        const char* pch = strchr(pszLine, '|');
        if (!pch) return 904;
        pch++;
        int cClass = 0;
        while (*pch && *pch != '|') {
            const char* pchEnd = pch + strcspn(pch, "/|");
            if (*pchEnd != '/') return 907;
            long cch = pchEnd - pch;
            if (cClass == te && cch >= 2) {
                if (cch > FT_AC_MAX) {
                    fprintf(stderr, "%s: class longer than %d values in data line %ld: %s\n",
                            pm->prun->szPN, FT_AC_MAX, il, pszLine);
                    return FT_CODE_CLASS_LONG;
                }
                memcpy(szAC, pch, cch);
                szAC[cch] = 0;
                const char* pchTrue = static_cast<const char*>(memchr(szAC, chTrue, cch));
                int iTrue = chTrue && pchTrue ? static_cast<int>(pchTrue - szAC) : 0;
                const char* pszAC = nullptr;
                if (zb_HashMemberPtr(pm->phStrArea, szAC, &pszAC) > 0 || !pszAC) return 910;
                auto it = mapClass.find(pszAC);
                if (it != mapClass.end()) {
                    acRecType* pac = &pm->rgacAmbClassArea[it->second];
                    pac->clCnt++;
                    pac->rgclCntJoint[iTrue]++;
                } else {
                    if (pm->cAmbClass >= pm->clAmbClassAreaSize) return 909;
                    long ilNew = pm->cAmbClass++;
                    acRecType* pac = &pm->rgacAmbClassArea[ilNew];
                    InitAmbClassRec(pac);
                    pac->clCnt = 1;
                    pac->rgclCntJoint[iTrue] = 1;
                    pac->pszAmbClass = pszAC;
                    pte->cAmbClass++;
                    mapClass.emplace(pszAC, ilNew);
                }
            }
            cClass++;
            pch = pchEnd + 1;
        }
        if (cClass != pm->cTagElem || *pch != '|') return 906;
    }

    char szGlobal[FT_AC_MAX + 2];
    int cch = 0;
    szGlobal[cch++] = pm->szACIgnore[0];
    szGlobal[cch++] = pm->szACIgnore[0];
    for (int ch = 1; ch < 256; ch++) {
        if (pte->rgclCntValue[ch] <= 0) continue;
        if (cch >= FT_AC_MAX) {
            fprintf(stderr, "%s: global class of category %d longer than %d values\n", pm->prun->szPN, te,
                    FT_AC_MAX);
            return FT_CODE_GLOBAL_LONG;
        }
        pacGlobal->rgclCntJoint[cch] = pte->rgclCntValue[ch];
        szGlobal[cch++] = static_cast<char>(ch);
    }
    szGlobal[cch] = 0;
    if (zb_HashMemberPtr(pm->phStrArea, szGlobal, &pacGlobal->pszAmbClass) > 0 || !pacGlobal->pszAmbClass)
        return 27;

    for (int i = 0; i < pte->cAmbClass; i++) {
        const acRecType* pac = &pm->rgacAmbClassArea[pte->iAmbClassFirst + i];
        fprintf(stderr, "elem %d, class: %s, count: %ld\n", te, pac->pszAmbClass, pac->clCnt);
        for (int j = 0; pac->pszAmbClass[j]; j++)
            fprintf(stderr, " %d, %c, cnt %ld;", j, pac->pszAmbClass[j], pac->rgclCntJoint[j]);
        fprintf(stderr, "\n");
    }
    return 0;
}

// ---- Generation.

// Kinds of context position.
enum { CTX_0, CTX_M1, CTX_P1, CTX_SL, CTX_SR, CTX_M2, CTX_P2 };

// One item accepted at a context word: the item code and its value (cch characters at psz).
struct itemRecType {
    int iItem;
    const char* psz;
    int cch;
};

// The search conditions of the current pool: interned text -> rank in the order in which conditions
// are tried (frequent unambiguous category-0 values by character code, then frequent category-0
// classes by index).
typedef std::unordered_map<const char*, int> condOrderType;

void BuildCondOrder(const modelRecType* pm, condOrderType* pmap) {
    pmap->clear();
    for (int ch = 0; ch < 256; ch++)
        if (pm->rgszUnamb[ch] && pm->rgszUnamb[ch] != pm->pszEmpty) pmap->emplace(pm->rgszUnamb[ch], ch);
    const teRecType* pte0 = &pm->rgteTagElem[0];
    for (int i = 0; i < pte0->cAmbClass; i++) {
        const acRecType* pac = &pm->rgacAmbClassArea[pte0->iAmbClassFirst + i];
        if (pac->clCnt >= pm->cClosestThr) pmap->emplace(pac->pszAmbClass, 256 + i);
    }
}

// The targets of a search from position ilPos (iDir -1 left, +1 right): for every condition that
// holds within FT_SEARCH_DIST positions, the nearest position where it holds; in condition order.
struct searchRecType {
    int cTarget;
    const char* rgpszCond[FT_SEARCH_DIST];
    long rgilPos[FT_SEARCH_DIST];
};

void FindSearchTargets(const dataRecType* pdt, long ilPos, int iDir, const condOrderType& mapCond,
                       searchRecType* ps) {
    int rgiRank[FT_SEARCH_DIST];
    ps->cTarget = 0;
    for (int d = 1; d <= FT_SEARCH_DIST; d++) {
        long q = ilPos + iDir * d;
        if (q < 0 || q >= pdt->clData) break;
        const char* pszX = pdt->rgdl[q].rgpszAC[0];
        // The search condition tests the class of category 0 (item 32), an interned pointer: the
        // conditions that hold at q are exactly the one that is q's class, when it is a condition.
        auto it = mapCond.find(pszX);
        if (it == mapCond.end()) continue;
        int k = 0;
        while (k < ps->cTarget && ps->rgpszCond[k] != pszX) k++;
        if (k < ps->cTarget) continue;  // a nearer position already satisfies this condition
        // Insert in rank order.
        int i = ps->cTarget++;
        while (i > 0 && rgiRank[i - 1] > it->second) {
            rgiRank[i] = rgiRank[i - 1];
            ps->rgpszCond[i] = ps->rgpszCond[i - 1];
            ps->rgilPos[i] = ps->rgilPos[i - 1];
            i--;
        }
        rgiRank[i] = it->second;
        ps->rgpszCond[i] = pszX;
        ps->rgilPos[i] = q;
    }
}

bool IsIgnored(const modelRecType* pm, const char* psz, int cch) {
    return static_cast<int>(strlen(pm->szACIgnore)) == cch && !memcmp(pm->szACIgnore, psz, cch);
}

// The items of context word q with their values, in item-code order: values of the categories,
// classes, class members, the whole tag, the form, then the word items the model uses (shape, suffix).
// fTags: whether items 0..31 and 124 are allowed at this context position; fWord: whether the word
// items are (at the words next to the position, not at those a search finds).
int CollectItems(const modelRecType* pm, const dataRecType* pdt, long q, bool fTags, bool fWord,
                 itemRecType* rgitem) {
    const dlRecType* pdl = &pdt->rgdl[q];
    int c = 0;
    if (pm->fUseTags && fTags)
        for (int i = 0; i < pm->cTagElem; i++)
            if (!IsIgnored(pm, pdl->pszTag + i, 1)) rgitem[c++] = {FT_ITEM_VALUE + i, pdl->pszTag + i, 1};
    if (pm->fUseACs)
        for (int i = 0; i < pm->cTagElem; i++) {
            const char* psz = pdl->rgpszAC[i];
            if (!IsIgnored(pm, psz, static_cast<int>(strlen(psz)))) rgitem[c++] = {FT_ITEM_AC + i, psz, -1};
        }
    if (pm->fUseSetElements)
        for (int i = 0; i < pm->cTagElem; i++) {
            const char* psz = pdl->rgpszAC[i];
            for (int j = 0; psz[j] && j < FT_AC_MAX; j++)
                if (!IsIgnored(pm, psz + j, 1)) rgitem[c++] = {FT_ITEM_ACMEMBER + i, psz + j, 1};
        }
    if (pm->fUseTags && fTags) rgitem[c++] = {FT_ITEM_TAG, pdl->pszTag, -1};
    if (pm->fUseForms) rgitem[c++] = {FT_ITEM_FORM, pdl->pszForm, -1};
    if (fWord && (pm->fWordItems & FT_WORD_SHAPE) && pdl->pszShape)
        rgitem[c++] = {FT_ITEM_SHAPE, pdl->pszShape, -1};
    if (fWord && (pm->fWordItems & FT_WORD_SUFFIX) && pdl->pszSuffix)
        rgitem[c++] = {FT_ITEM_SUFFIX, pdl->pszSuffix, -1};
    if (fWord && (pm->fWordItems & FT_WORD_LEXTAG) && pdl->pszLexTag)
        rgitem[c++] = {FT_ITEM_LEXTAG, pdl->pszLexTag, -1};
    if (fWord && (pm->fWordItems & FT_WORD_SENT) && pdl->pszSent)
        rgitem[c++] = {FT_ITEM_SENT, pdl->pszSent, -1};
    if (fWord && (pm->fWordItems & FT_WORD_CAPS) && pdl->pszCaps)
        rgitem[c++] = {FT_ITEM_CAPS, pdl->pszCaps, -1};
    if (fWord && (pm->fWordItems & FT_WORD_GUESS) && pdl->pszGuess)
        rgitem[c++] = {FT_ITEM_GUESS, pdl->pszGuess, -1};
    return c;
}

sgTermRecType MakeTerm(const modelRecType* pm, int iPos, int iCondItem, const char* pszCond, int iItem,
                       const char* psz, int cch) {
    sgTermRecType t;
    t.ctx.iPos = iPos;
    t.ctx.iCondItem = iCondItem;
    t.ctx.pszCondValue = pszCond ? pszCond : pm->pszEmpty;
    t.ctx.iItem = iItem;
    t.ctx.pszItemValue = pm->pszEmpty;
    t.pszValue = psz;
    t.cchValue = cch;
    return t;
}

// Per-position state of the generation.
struct genRecType {
    modelRecType* pm;
    dataRecType* pdt;
    long ilPos;
    int te;
    const char* pszAC;  // class of the category at the position
    char chY;           // true value of the category at the position
    int n;              // terms of a list: the template number, at most 3
    int iTemplate;
    const char* pszP0;              // class of category 0 at the position
    const searchRecType* rgsearch;  // targets of the left [0] and right [1] searches
    int iRes;                       // result of the last registration
};

int FGSuggStringModels4Targets(dataRecType* pdtT, long ilPos, int iTagElem, const char* pszAC, char chY,
                               int cTerm, sgTermRecType* rgterm, modelRecType* pm,
                               const searchRecType* rgsearch);

// One registration: templates 1..3 through FGSuggStringModels, template 4 through the fourth-term
// enumeration. A positive result gives iCode (templates 1..3) or iCode4 (template 4).
int Register(genRecType* pg, sgTermRecType* rgterm, int cTerm, int iCode, int iCode4) {
    int r;
    if (pg->iTemplate == 4) {
        r = FGSuggStringModels4Targets(pg->pdt, pg->ilPos, pg->te, pg->pszAC, pg->chY, cTerm, rgterm,
                                       pg->pm, pg->rgsearch);
        if (r > 0) return iCode4;
    } else {
        r = FGSuggStringModels(pg->te, pg->pszAC, "--", pg->chY, cTerm, rgterm, pg->pm);
        if (r > 0) return iCode;
    }
    pg->iRes = r;
    return 0;
}

// Registers the term lists of every accepted item of context word q.
int RegisterContext(genRecType* pg, int iKind, long q, int iPos, int iCondItem, const char* pszCond) {
    modelRecType* pm = pg->pm;
    const dlRecType* pdlQ = &pg->pdt->rgdl[q];
    itemRecType rgitem[FT_ITEMS_MAX];
    int cItem = CollectItems(pm, pg->pdt, q, iKind == CTX_M1 || iKind == CTX_SL,
                             iKind == CTX_0 || iKind == CTX_M1 || iKind == CTX_P1, rgitem);
    for (int k = 0; k < cItem; k++) {
        const itemRecType& it = rgitem[k];
        // Word items are registered as forms are.
        bool fACOrForm = (it.iItem >= FT_ITEM_AC && it.iItem < FT_ITEM_ACMEMBER) || IsWordItem(it.iItem);
        sgTermRecType rgt[3];
        rgt[0] = MakeTerm(pm, iPos, iCondItem, pszCond, it.iItem, it.psz, it.cch);
        rgt[1] = MakeTerm(pm, iPos, iCondItem, pszCond, FT_ITEM_AC, pdlQ->rgpszAC[0], -1);
        rgt[2] = MakeTerm(pm, 0, -1, nullptr, FT_ITEM_AC, pg->pszP0, -1);
        sgTermRecType termD = MakeTerm(pm, iPos, iCondItem, pszCond, FT_ITEM_VALUE, pdlQ->pszTag, 1);
        int r = 0;
        switch (iKind) {
            case CTX_P1:
                r = Register(pg, rgt, pg->n, 41, 410);
                break;
            case CTX_M1:
                r = Register(pg, rgt, pg->n, 41, 410);
                if (r) return r;
                rgt[1] = termD;
                r = Register(pg, rgt, pg->n, 541, 414);
                break;
            case CTX_0:
                if (fACOrForm) r = Register(pg, rgt, pg->n, 641, 410);
                break;
            case CTX_SR:
            case CTX_SL:
                if (fACOrForm) {
                    sgTermRecType rgtS[2] = {rgt[0], rgt[2]};
                    r = Register(pg, rgtS, pg->n == 3 ? 2 : 1, 741, 412);
                    if (r || iKind == CTX_SR) break;
                    rgtS[1] = termD;
                    r = Register(pg, rgtS, pg->n == 3 ? 2 : 1, 541, 414);
                } else if (iKind == CTX_SL) {
                    rgt[1] = termD;
                    r = Register(pg, rgt, pg->n, 541, 414);
                }
                break;
        }
        if (r) return r;
    }
    return 0;
}

int FGSuggStringModels4Targets(dataRecType* pdtT, long ilPos, int iTagElem, const char* pszAC, char chY,
                               int cTerm, sgTermRecType* rgterm, modelRecType* pm,
                               const searchRecType* rgsearch) {
    if (cTerm != 3) return 0;
    static const int rgiOffset[] = {0, -1, -2, 1, 2};
    sgTermRecType rgt[4] = {rgterm[0], rgterm[1], rgterm[2], rgterm[2]};
    itemRecType rgitem[FT_ITEMS_MAX];
    int iRes = 0;
    // Offsets first, then the left and the right search.
    for (int iCtx = 0; iCtx < 7; iCtx++) {
        int cTarget;
        if (iCtx < 5) {
            if (pm->fLeftOnly && rgiOffset[iCtx] > 0) continue;
            long q = ilPos + rgiOffset[iCtx];
            cTarget = q >= 0 && q < pdtT->clData ? 1 : 0;
        } else {
            if (pm->fLeftOnly && iCtx == 6) continue;
            cTarget = rgsearch[iCtx - 5].cTarget;
        }
        for (int iTarget = 0; iTarget < cTarget; iTarget++) {
            long q;
            int iPos, iCondItem = -1;
            const char* pszCond = nullptr;
            if (iCtx < 5) {
                iPos = rgiOffset[iCtx];
                q = ilPos + iPos;
            } else {
                const searchRecType* ps = &rgsearch[iCtx - 5];
                iPos = iCtx == 5 ? FT_POS_SEARCH_LEFT : FT_POS_SEARCH_RIGHT;
                q = ps->rgilPos[iTarget];
                iCondItem = FT_ITEM_AC;
                pszCond = ps->rgpszCond[iTarget];
            }
            // True values and tags only of words to the left: at the word itself and to its right
            // tagging has no tag but the input's tag field, so a term there would test that.
            bool fTags = iPos == -1 || iPos == -2 || iPos == FT_POS_SEARCH_LEFT;
            int cItem = CollectItems(pm, pdtT, q, fTags, iCtx < 5, rgitem);
            for (int k = 0; k < cItem; k++) {
                rgt[3] =
                    MakeTerm(pm, iPos, iCondItem, pszCond, rgitem[k].iItem, rgitem[k].psz, rgitem[k].cch);
                int r = FGSuggStringModels(iTagElem, pszAC, "--", chY, 4, rgt, pm);
                if (r > 0) return 505;
                iRes = r;
            }
        }
    }
    return iRes;
}

// Value of a term: its own value, or the context term's item value when that is empty.
void TermValue(const sgTermRecType* pt, const char** ppsz, int* pcch) {
    const char* psz = pt->pszValue;
    int cch = pt->cchValue;
    if (!psz || cch == 0 || (cch < 0 && !psz[0])) {
        psz = pt->ctx.pszItemValue ? pt->ctx.pszItemValue : "";
        cch = -1;
    }
    if (cch < 0) cch = static_cast<int>(strlen(psz));
    *ppsz = psz;
    *pcch = cch;
}

// Two lowercase hexadecimal digits of the low byte of i.
void PutHex(char* pch, int i) {
    static const char szDigit[] = "0123456789abcdef";
    pch[0] = szDigit[(i >> 4) & 0xf];
    pch[1] = szDigit[i & 0xf];
}

int CmpInt(int a, int b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Sign of the comparison of two counted texts, byte-wise (a shorter prefix comes first).
int CmpText(const char* pa, int cchA, const char* pb, int cchB) {
    if (pa == pb && cchA == cchB) return 0;
    int r = memcmp(pa, pb, std::min(cchA, cchB));
    if (r) return r < 0 ? -1 : 1;
    return CmpInt(cchA, cchB);
}

}  // namespace

// ---- Set-up of training.

int InitModelTraining(dataRecType* pdtT, modelRecType* pm) {
    // A new set-up may come with a new table at the old table's address.
    ResetTrainIndex();
    ForgetClassChains();
    // Classes and features are set up as training takes them (BuildCategoryClasses, the accepted
    // features copied in whole): the areas' untaken records are never written.
    if (AllocFeatureArea(pm, pm->clFeatureAreaSize, false)) return 902;
    free(pm->rgfdFeatureSugg);
    pm->rgfdFeatureSugg = nullptr;
    if (pm->clFeatureSuggSize > 0)
        pm->rgfdFeatureSugg =
            static_cast<fdRecType*>(calloc(static_cast<size_t>(pm->clFeatureSuggSize), sizeof(fdRecType)));
    if (!pm->rgfdFeatureSugg) {
        fprintf(
            stderr,
            "InitModelTraining: cannot alloc sugg features (%ld * %d); get more memory or decrease %s\n",
            pm->clFeatureSuggSize, static_cast<int>(sizeof(fdRecType)), "FeatureSuggSize");
        return 912;
    }
    if (AllocAmbClassArea(pm, pm->clAmbClassAreaSize, false)) return 903;
    if (AllocTagElems(pm)) return 947;
    if (!pm->rgpszTagElemName) return 948;
    pm->cFeature = 0;
    pm->cFeatureSugg = 0;
    pm->cAmbClass = 0;

    char szName[FTAG_SZ], sz[FTAG_SZ];
    for (int n = 1; n <= pm->cTagElem; n++) {
        snprintf(szName, sizeof(szName), "SubTag%d", n);
        if (!GetOption(pm->prun, szName, sz)) {
            fprintf(stderr, "%s: GetValue %s failed\n", pm->prun->szPN, szName);
            return 949;
        }
        teRecType* pte = &pm->rgteTagElem[n - 1];
        const char* pszName = sz[0] ? sz + 1 : sz;
        if (zb_HashMemberPtr(pm->phStrArea, pszName, &pm->rgpszTagElemName[n - 1]) > 0 ||
            !pm->rgpszTagElemName[n - 1])
            return 950;
        pte->fActive = sz[0] == '+';
        pte->cAmbClass = 0;
        pte->iAmbClassFirst = 0;
    }

    pm->clTrainingSize = pdtT->clData;
    pm->hFeaturePool = -1;
    pm->hModelFile = 0;
    pm->pteSuggPrev = nullptr;
    pm->pacSuggPrev = nullptr;
    int r = ReadPoolOptions(pm);
    if (r) return r;

    for (int te = 0; te < pm->cTagElem; te++) {
        r = BuildCategoryClasses(pdtT, pm, te);
        if (r) return r;
    }
    return 0;
}

// ---- Generation.

int GenerateFSG5(modelRecType* pm, dataRecType* pdtT, int iTemplate, int, int fAll) {
    fprintf(stderr, "Generating feature pool (base%d); all: %d\n", iTemplate, fAll);
    if (!pm->phFeatureSugg || !pm->rgteTagElem || pm->cTagElem <= 0) {
        fprintf(stderr, "%s: no suggestion table or categories to generate into\n", pm->prun->szPN);
        return 29;
    }
    const teRecType* pte0 = &pm->rgteTagElem[0];
    fprintf(stderr, "POS: first: %ld, count: %ld\n", static_cast<long>(pte0->iAmbClassFirst),
            static_cast<long>(pte0->cAmbClass));

    for (int ch = 0; ch < 256; ch++) {
        pm->rgszUnamb[ch] = pm->pszEmpty;
        if (pte0->rgclCntValue[ch] <= 0) continue;
        char sz[2] = {static_cast<char>(ch), 0};
        if (pte0->rgclCntValue[ch] >= pm->cClosestThr &&
            (zb_HashMemberPtr(pm->phStrArea, sz, &pm->rgszUnamb[ch]) > 0 || !pm->rgszUnamb[ch])) {
            pm->rgszUnamb[ch] = pm->pszEmpty;
            return 887;
        }
        fprintf(stderr, "added into pm->rgszUnamb: %s\n", sz);
    }
    condOrderType mapCond;
    BuildCondOrder(pm, &mapCond);

    genRecType g;
    g.pm = pm;
    g.pdt = pdtT;
    g.iTemplate = iTemplate;
    g.n = iTemplate < 3 ? iTemplate : 3;
    g.iRes = 0;
    searchRecType rgsearch[2];
    g.rgsearch = rgsearch;
    for (long p = 0; p < pdtT->clData; p++) {
        if (pm->phFeatureSugg->cRecs > pm->clFeaturesGenerateMax) {
            char sz[100];
            snprintf(sz, sizeof(sz), "Feature Generation ended before data line %ld.", p);
            zb_Warning(ZB_MOD_APP, FT_MSG, sz);
            return g.iRes;
        }
        const dlRecType* pdl = &pdtT->rgdl[p];
        bool fSearched = false;
        for (int te = 0; te < pm->cTagElem; te++) {
            if (pm->iTrainCat != -1 && te != pm->iTrainCat) continue;
            if (!fAll && !pdtT->rgrgfErr[te][p]) continue;
            const char* pszA = pdl->rgpszAC[te];
            if (!pszA[0] || !pszA[1]) continue;
            if (!fSearched) {
                // The search targets do not depend on the category: found once per position.
                FindSearchTargets(pdtT, p, -1, mapCond, &rgsearch[0]);
                FindSearchTargets(pdtT, p, 1, mapCond, &rgsearch[1]);
                fSearched = true;
            }
            g.ilPos = p;
            g.te = te;
            g.pszAC = pszA;
            g.chY = pdl->pszTag[te];
            g.pszP0 = pdl->rgpszAC[0];
            int r = RegisterContext(&g, CTX_0, p, 0, -1, nullptr);
            if (!r && p > 0) r = RegisterContext(&g, CTX_M1, p - 1, -1, -1, nullptr);
            if (!r && !pm->fLeftOnly && p + 1 < pdtT->clData)
                r = RegisterContext(&g, CTX_P1, p + 1, 1, -1, nullptr);
            for (int i = 0; !r && i < rgsearch[0].cTarget; i++)
                r = RegisterContext(&g, CTX_SL, rgsearch[0].rgilPos[i], FT_POS_SEARCH_LEFT, FT_ITEM_AC,
                                    rgsearch[0].rgpszCond[i]);
            for (int i = 0; !r && !pm->fLeftOnly && i < rgsearch[1].cTarget; i++)
                r = RegisterContext(&g, CTX_SR, rgsearch[1].rgilPos[i], FT_POS_SEARCH_RIGHT, FT_ITEM_AC,
                                    rgsearch[1].rgpszCond[i]);
            if (r) return r;
        }
    }
    return g.iRes;
}

int FGSuggStringModels(int iTagElem, const char* pszAC, const char* pszGeneral, char chY, int cTerm,
                       sgTermRecType* rgterm, modelRecType* pm) {
    int r = 0;
    if (pm->fModelGeneral == 1) {
        r = FGSuggString(iTagElem, pszGeneral, chY, cTerm, rgterm, pm);
        if (r > 0) return r;
    }
    if (pm->fModelAC == 1) r = FGSuggString(iTagElem, pszAC, chY, cTerm, rgterm, pm);
    return r;
}

int FGSuggStringModels4(dataRecType* pdtT, long ilPos, int iTagElem, const char* pszAC, char chY, int cTerm,
                        sgTermRecType* rgterm, modelRecType* pm) {
    if (cTerm != 3) return 0;
    condOrderType mapCond;
    BuildCondOrder(pm, &mapCond);
    searchRecType rgsearch[2];
    FindSearchTargets(pdtT, ilPos, -1, mapCond, &rgsearch[0]);
    FindSearchTargets(pdtT, ilPos, 1, mapCond, &rgsearch[1]);
    return FGSuggStringModels4Targets(pdtT, ilPos, iTagElem, pszAC, chY, cTerm, rgterm, pm, rgsearch);
}

int FGSuggString(int iTagElem, const char* pszAC, char chY, int cTerm, sgTermRecType* rgterm,
                 modelRecType* pm) {
    if (cTerm < 0 || cTerm > FT_CTX_MAX) {
        fprintf(stderr, "%s: cannot generate ctx string (26/i:%d/val:%s)\n", pm->prun->szPN, cTerm, "");
        return 26;
    }
    // The key's head "%02x %s 00__" (category, class, count placeholder), put together by hand:
    // this runs for every term set of every training position.
    char szKey[FT_SUGG_KEY_SIZE];
    const char* pszClass = pszAC ? pszAC : "(null)";
    size_t cchClass = strlen(pszClass);
    int cch = cchClass < static_cast<size_t>(FT_KEY_ROOM) ? static_cast<int>(cchClass + 8) : FT_KEY_ROOM;
    if (cch < FT_KEY_ROOM) {
        PutHex(szKey, iTagElem & 0xff);
        szKey[2] = ' ';
        memcpy(szKey + 3, pszClass, cchClass);
        memcpy(szKey + 3 + cchClass, " 00__", 6);
    }
    if (cch < 0 || cch >= FT_KEY_ROOM) {
        fprintf(stderr, "%s: cannot generate ctx string (26/i:%d/val:%s)\n", pm->prun->szPN, 0, pszAC);
        return 26;
    }
    int iCount = cch - 4;  // the two-digit placeholder
    int cKept = cTerm;
    for (int i = 0; i < cTerm; i++) {
        bool fRepeated = false;
        for (int j = 0; j < i && !fRepeated; j++)
            fRepeated = FeatureComponentCmp(&rgterm[i], &rgterm[j]) == 0;
        if (fRepeated) {
            cKept--;
            continue;
        }
        int r = FXSuggString(&rgterm[i], szKey + cch, FT_KEY_ROOM - cch, pm);
        if (r > 0) {
            const char* pszVal;
            int cchVal;
            TermValue(&rgterm[i], &pszVal, &cchVal);
            fprintf(stderr, "%s: cannot generate ctx string (26/i:%d/val:%.*s)\n", pm->prun->szPN, i,
                    cchVal, pszVal);
            return 26;
        }
        if (r < 0) return r;
        cch += static_cast<int>(strlen(szKey + cch));
    }
    if (pm->fCountBatch != 1 && pm->fCountBatch != 2) return 30;
    szKey[iCount] = static_cast<char>('0' + cKept / 10 % 10);
    szKey[iCount + 1] = static_cast<char>('0' + cKept % 10);
    char szY[2] = {pm->fCountBatch == 2 ? chY : '\0', '\0'};
    if (zb_HashIncr(pm->phFeatureSugg, szKey, 0, szY) != 0) {
        fprintf(stderr, "%s: cannot increase count at f x//y: %s//%s\n", pm->prun->szPN, szKey, szY);
        return 29;
    }
    return 0;
}

int FXSuggString(const sgTermRecType* pterm, char* pszOut, long cbRoom, const modelRecType* pm) {
    const ctxTermRecType* pctx = &pterm->ctx;
    const char* pszVal;
    int cchVal;
    TermValue(pterm, &pszVal, &cchVal);
    if (cchVal > 0 && pctx->iItem >= FT_ITEM_AC && pctx->iItem < FT_ITEM_ACMEMBER) {
        // Rare class values of context words are kept out of the keys.
        const hashRecType* ph = pm->pdtTrain ? pm->pdtTrain->phDataCounts : nullptr;
        char szCount[FT_AC_MAX + 8];
        if (!ph || cchVal > FT_AC_MAX) return -2;
        PutHex(szCount, pctx->iItem);
        memcpy(szCount + 2, pszVal, static_cast<size_t>(cchVal));
        szCount[2 + cchVal] = 0;
        const char *pszK, *pszV;
        long lCount = 0;
        int fFound = 0;
        if (zb_HashFindFirstPtr(const_cast<hashRecType*>(ph), szCount, &pszK, &pszV, &lCount, &fFound) !=
                0 ||
            !fFound)
            return -2;
        if (lCount < pm->cPoolThr) return -1;
    }
    const char* pszCond = pctx->iCondItem != -1 && pctx->pszCondValue ? pctx->pszCondValue : "";
    size_t cchCond = strlen(pszCond);
    // Six digits, the condition and the value, three underscores.
    size_t cch = 6 + 1 + cchCond + 1 + static_cast<size_t>(cchVal) + 1;
    if (cbRoom <= 0 || cch >= static_cast<size_t>(cbRoom)) {
        if (cbRoom > 0) pszOut[0] = 0;
        return 601;
    }
    char* pch = pszOut;
    PutHex(pch, pctx->iPos);
    PutHex(pch + 2, pctx->iCondItem);
    PutHex(pch + 4, pctx->iItem);
    pch += 6;
    *pch++ = '_';
    memcpy(pch, pszCond, cchCond);
    pch += cchCond;
    *pch++ = '_';
    memcpy(pch, pszVal, static_cast<size_t>(cchVal));
    pch += cchVal;
    *pch++ = '_';
    *pch = 0;
    return 0;
}

int FeatureComponentCmp(const sgTermRecType* pa, const sgTermRecType* pb) {
    int r = CmpInt(pa->ctx.iPos, pb->ctx.iPos);
    if (!r) r = CmpInt(pa->ctx.iCondItem, pb->ctx.iCondItem);
    if (!r && pa->ctx.iCondItem != -1 && pa->ctx.pszCondValue != pb->ctx.pszCondValue) {
        const char* psa = pa->ctx.pszCondValue ? pa->ctx.pszCondValue : "";
        const char* psb = pb->ctx.pszCondValue ? pb->ctx.pszCondValue : "";
        r = CmpText(psa, static_cast<int>(strlen(psa)), psb, static_cast<int>(strlen(psb)));
    }
    if (!r) r = CmpInt(pa->ctx.iItem, pb->ctx.iItem);
    if (!r) {
        const char *psa, *psb;
        int cchA, cchB;
        TermValue(pa, &psa, &cchA);
        TermValue(pb, &psb, &cchB);
        r = CmpText(psa, cchA, psb, cchB);
    }
    return r;
}
