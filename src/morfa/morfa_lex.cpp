// Lemma records: parsing of the dictionary's result strings ("lemma|entry|entry...") into the
// records of one token, and their order by lemma in collation order.
#include "morfa_lex.h"

#include <cstdio>
#include <string>

#include "zz_cp.h"

// Reports that text of kind iKind does not fit, and returns null so that a caller can return this
// result as its own failure. The error goes out through *piRet, with the kind in the hundreds:
// kind 3 gives MORFA_RC_STORE + 300. The text at pch must be longer than cchFit bytes, because
// pch[cchFit], the first byte that no longer fits, is printed.
const char* StoreOverflow(const morfaRunRecType* prun, const char* pch, size_t cchFree, int iKind,
                          int* piRet) {
    // One free byte is kept back for the terminator; with nothing free the subtraction would wrap
    // around, hence the test.
    size_t cchFit = cchFree > 0 ? cchFree - 1 : 0;
    std::string sSoFar(pch, cchFit);
    fprintf(stderr, "%s: too long output string %s (%d) when adding '%c'\n", prun->szPN, sSoFar.c_str(),
            static_cast<int>(cchFit), pch[cchFit]);
    *piRet = MORFA_RC_STORE + 100 * iKind;
    return nullptr;
}

namespace {

// The bytes that end a tag of a result entry: NUL, '+', '/', '_', '|'.
const struct endsTagRecType {
    bool rgf[256];
    constexpr endsTagRecType() : rgf() {
        // NUL is in the set so that the tag scan, which tests nothing else, stops at the end of
        // the string.
        rgf[0] = rgf[static_cast<unsigned char>('+')] = rgf[static_cast<unsigned char>('/')] = true;
        rgf[static_cast<unsigned char>('_')] = rgf[static_cast<unsigned char>('|')] = true;
    }
    bool operator[](unsigned char ch) const { return rgf[ch]; }
} c_rgfEndsTag;

// 1 when the flag-token list pszList ("_x_yz...") holds the token pch[0..cch).
int ListHasToken(const char* pszList, const char* pch, size_t cch) {
    // Text before the first '_' is ignored, and a list without '_' holds no tokens.
    const char* p = strchr(pszList, '_');
    while (p) {
        const char* pEnd = strchr(p + 1, '_');
        size_t cchTok = pEnd ? static_cast<size_t>(pEnd - p - 1) : strlen(p + 1);
        // The lengths must agree as well, so "y" does not match the token "yz".
        if (cchTok == cch && memcmp(p + 1, pch, cch) == 0) return 1;
        p = pEnd;
    }
    return 0;
}

// Inserts pszTag into the item's sorted tags; 0 added, -1 already there, 1 no room.
int InsertTag(lexItemRecType* pitem, const char* pszTag, const char* pszPattern, int cTagMax) {
    int i = 0;
    while (i < pitem->cTag) {
        int iCmp = strcmp(pitem->rgpszTag[i], pszTag);
        if (iCmp == 0) return -1;
        if (iCmp > 0) break;
        i++;
    }
    // Tested after the search, so a duplicate in a full item still gives -1.
    if (pitem->cTag >= cTagMax) return 1;
    // The four arrays run in parallel by tag index and must shift together, from the end down so
    // that no entry is overwritten before it is moved.
    for (int j = pitem->cTag; j > i; j--) {
        pitem->rgpszTag[j] = pitem->rgpszTag[j - 1];
        pitem->rgpszTagPattern[j] = pitem->rgpszTagPattern[j - 1];
        pitem->rgfTagSelected[j] = pitem->rgfTagSelected[j - 1];
        pitem->rgbTagLevel[j] = pitem->rgbTagLevel[j - 1];
    }
    pitem->rgpszTag[i] = pszTag;
    pitem->rgpszTagPattern[i] = pszPattern;
    pitem->rgfTagSelected[i] = 0;
    pitem->rgbTagLevel[i] = 0;
    pitem->cTag++;
    return 0;
}

// The explanation of one entry (text between the '_' behind the tags and the next '|'): its flags
// "_x_y" and its parenthesised comments.
int ParseExplanation(const morfaRunRecType* prun, const char* pch, size_t cch, std::string* psFlags,
                     std::string* psExpl) {
    // Example: "_x_(abc)_y" gives the flags "_x_y" and the explanation "_(abc)". Flags are one
    // character long; longer tokens such as "_yz" are skipped.
    size_t i = 0;
    while (i < cch) {
        char c = pch[i];
        if (c == '(') {
            // A '_' directly before the bracket belongs to the comment and is copied with it.
            size_t iStart = i > 0 && pch[i - 1] == '_' ? i - 1 : i;
            int cDepth = 0;
            size_t j = i;
            for (; j < cch; j++) {
                // Depth counting keeps nested brackets in one comment; an unclosed one runs to the
                // end of the entry.
                if (pch[j] == '(') cDepth++;
                if (pch[j] == ')' && --cDepth == 0) break;
            }
            size_t iEnd = j < cch ? j + 1 : cch;
            psExpl->append(pch + iStart, iEnd - iStart);
            i = iEnd;
            continue;
        }
        if (c == '_' && i + 1 < cch && pch[i + 1] != '_' && pch[i + 1] != '(' &&
            (i + 2 == cch || pch[i + 2] == '_')) {
            // Each flag takes two bytes, and the total stays below MORFA_CB_FLAGS with a byte to
            // spare.
            if (psFlags->size() + 2 > MORFA_CB_FLAGS - 1) {
                fprintf(stderr, "%s: too long output string %s (%d) when adding '%c'\n", prun->szPN,
                        psFlags->c_str(), static_cast<int>(psFlags->size()), pch[i + 1]);
                return MORFA_RC_STORE + 100 * STORE_FLAGS;
            }
            psFlags->append(pch + i, 2);
            i += 2;
            continue;
        }
        i++;
    }
    return 0;
}

// The flags of sFlags ("_x_y") that the category list pszList names, in their order.
void SelectCategory(const std::string& sFlags, const char* pszList, std::string* psOut) {
    psOut->clear();
    // Steps by two, relying on ParseExplanation to deliver strict pairs of '_' and one character.
    // With flags "_a_b_c" and list "_c_a" the result is "_a_c". A flag named in several lists
    // lands in several categories.
    for (size_t i = 0; i + 1 < sFlags.size(); i += 2) {
        if (ListHasToken(pszList, sFlags.data() + i + 1, 1)) psOut->append(sFlags, i, 2);
    }
}

// Collation-order comparison of two lemmas through the selected code table.
int CompareCollation(const char* psz1, const char* psz2) {
    const unsigned char* pTab = zz_tab;
    const unsigned char* p1 = reinterpret_cast<const unsigned char*>(psz1);
    const unsigned char* p2 = reinterpret_cast<const unsigned char*>(psz2);
    for (;; p1++, p2++) {
        // The end of the string always weighs 0, whatever the table holds; without a table the
        // plain byte values decide.
        unsigned c1 = *p1 ? (pTab ? pTab[*p1] : *p1) : 0;
        unsigned c2 = *p2 ? (pTab ? pTab[*p2] : *p2) : 0;
        if (c1 != c2) return c1 < c2 ? -1 : 1;
        if (c1 == 0) return 0;
    }
}

}  // namespace

int AddToIntStruct(const morfaRunRecType* prun, const char* pszResult, const char* pszForm,
                   lexRecType* plex) {
    if (pszResult[0] == '\0') return MORFA_RC_EMPTYRESULT;
    const char* pchBar = strchr(pszResult, '|');
    if (!pchBar || pchBar[1] == '\0') {
        fprintf(stderr, "%s: end-of-lemma ('%c') not found in: %s\n", prun->szPN, '|', pszResult);
        return MORFA_RC_NOLEMMAEND;
    }
    std::string sLemma(pszResult, static_cast<size_t>(pchBar - pszResult));
    // The entries are passed on with their leading '|', which AddToIntStructLemma requires.
    return AddToIntStructLemma(prun, sLemma.c_str(), pchBar, pszForm, plex);
}

// Fills plex from entries such as "|02ab+T1/T2_x_(n)": ending 2, pattern "ab", tags T1 and T2,
// flag "_x", explanation "_(n)". On an error it returns at once, leaving the record partly filled.
int AddToIntStructLemma(const morfaRunRecType* prun, const char* pszLemma, const char* pszEntries,
                        const char* pszForm, lexRecType* plex) {
    int iRet = 0;
    plex->cchStore = 0;
    plex->cItem = 0;
    plex->fSelected = 0;
    // Only the pointer is kept, so the form's text must stay alive as long as the record is used.
    plex->pszForm = pszForm;
    if (pszEntries[0] != '|' || pszEntries[1] == '\0') {
        fprintf(stderr, "%s: end-of-lemma ('%c') not found in: %s%s\n", prun->szPN, '|', pszLemma,
                pszEntries);
        return MORFA_RC_NOLEMMAEND;
    }
    plex->pszLemma = StoreText(prun, plex, pszLemma, strlen(pszLemma), STORE_LEMMA, &iRet);
    if (!plex->pszLemma) return iRet;
    std::string sFlags, sExpl, sCat;
    const char* p = pszEntries;
    while (*p == '|') {
        p++;
        const char* pchEntry = p;
        if (plex->cItem >= MORFA_MAXNO_ITEMS - 1) {
            fprintf(stderr, "%s: too many info items (> %d) for lemma: %s\n", prun->szPN, MORFA_MAXNO_ITEMS,
                    pszLemma);
            return MORFA_RC_MANYITEMS;
        }
        lexItemRecType* pitem = &plex->rgItem[plex->cItem];
        // Stopping at '|' keeps an entry without '+' from borrowing the tags of the next one.
        const char* pchPlus = pchEntry;
        while (*pchPlus && *pchPlus != '+' && *pchPlus != '|') pchPlus++;
        // Two digits must come first; the pattern after them may be empty, as in "00+T_".
        if (*pchPlus != '+' || pchPlus - pchEntry < 2 || pchEntry[0] < '0' || pchEntry[0] > '9' ||
            pchEntry[1] < '0' || pchEntry[1] > '9') {
            fprintf(stderr, "%s: start-of-tag ('%c') not found in: %s%s\n", prun->szPN, '+', pszLemma,
                    pszEntries);
            return MORFA_RC_NOTAGSTART;
        }
        pitem->cEnding = (pchEntry[0] - '0') * 10 + (pchEntry[1] - '0');
        pitem->pszPattern = StoreText(prun, plex, pchEntry + 2, static_cast<size_t>(pchPlus - pchEntry - 2),
                                      STORE_PATTERN, &iRet);
        if (!pitem->pszPattern) return iRet;
        pitem->cTag = 0;
        pitem->bLevel = 0;
        p = pchPlus;
        while (*p == '+' || *p == '/') {
            const char* pchTag = ++p;
            while (!c_rgfEndsTag[static_cast<unsigned char>(*p)]) p++;
            if (p == pchTag) continue;
            // A tag already present is dropped before it takes room in the store.
            int fDup = 0;
            // The second test compares lengths: new "T1" matches the first two characters of
            // stored "T12", but the '2' that follows shows they differ.
            for (int j = 0; j < pitem->cTag && !fDup; j++)
                fDup = strncmp(pitem->rgpszTag[j], pchTag, static_cast<size_t>(p - pchTag)) == 0 &&
                       pitem->rgpszTag[j][p - pchTag] == '\0';
            if (fDup) continue;
            if (pitem->cTag >= MORFA_MAXNO_TAGS - 1) {
                fprintf(stderr, "%s: too many tags (> %d) for lemma: %s\n", prun->szPN, MORFA_MAXNO_TAGS,
                        pszLemma);
                return MORFA_RC_MANYTAGS;
            }
            const char* pszTag =
                StoreText(prun, plex, pchTag, static_cast<size_t>(p - pchTag), STORE_TAG, &iRet);
            if (!pszTag) return iRet;
            // The result can be ignored, since duplicates and a full item were ruled out above.
            InsertTag(pitem, pszTag, pitem->pszPattern, MORFA_MAXNO_TAGS);
        }
        // The '_' is required even when there are no flags or comments, so "+T_" is accepted and
        // "+T" is not.
        if (*p != '_') {
            fprintf(stderr, "%s: explanation part missing in: %s%s\n", prun->szPN, pszLemma, pszEntries);
            return MORFA_RC_NOEXPL;
        }
        const char* pchExpl = p;
        while (*p && *p != '|') p++;
        sFlags.clear();
        sExpl.clear();
        iRet = ParseExplanation(prun, pchExpl, static_cast<size_t>(p - pchExpl), &sFlags, &sExpl);
        if (iRet != 0) return iRet;
        pitem->pszExpl = StoreText(prun, plex, sExpl.data(), sExpl.size(), STORE_EXPL, &iRet);
        if (!pitem->pszExpl) return iRet;
        const parMainRecType* ppar = prun->pparMain;
        // Both arrays share the index k, so their order must stay the same.
        const char* rgpszList[3] = {ppar->szSyntOut, ppar->szSemOut, ppar->szStyleOut};
        const char** rgppszCat[3] = {&pitem->pszSynt, &pitem->pszSem, &pitem->pszStyle};
        for (int k = 0; k < 3; k++) {
            SelectCategory(sFlags, rgpszList[k], &sCat);
            *rgppszCat[k] = StoreText(prun, plex, sCat.data(), sCat.size(), STORE_CAT, &iRet);
            if (!*rgppszCat[k]) return iRet;
        }
        // The item counts only once all its parts are stored.
        plex->cItem++;
    }
    return 0;
}

// Expects the first clex - 1 records to be in order already, so call it after each record is
// appended. With b, d and new c, d moves up one place and c takes index 1. Only pointers move.
int InsertSortLastLex(lexRecType** rgplex, int clex) {
    if (clex < 2) return 0;
    lexRecType* plexNew = rgplex[clex - 1];
    int i = 0;
    while (i < clex - 1 && CompareCollation(rgplex[i]->pszLemma, plexNew->pszLemma) <= 0) i++;
    // The search passes equal lemmas, so records with the same lemma keep their order of arrival.
    for (int j = clex - 1; j > i; j--) rgplex[j] = rgplex[j - 1];
    rgplex[i] = plexNew;
    return 0;
}
