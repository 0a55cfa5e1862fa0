// Unknown-word guessing: the longest prefix/suffix rule of a form, tag lists loaded on demand, and
// the guessed lemma records and placeholder replacements handed to the token analysis.
#include "morfa_unk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zb_base.h"
#include "zb_cpd.h"
#include "zz_cp.h"

namespace {

enum {
    UNK_EXIT_RULEKEY = 239,  // a rule key could not be looked up
    UNK_EXIT_MEMORY = 240,   // a tag list could not be stored
    UNK_EXIT_MISSING = 243,  // a tag list is missing after loading
    UNK_EXIT_INDEX = 244,    // a rule names no valid tag list
    UNK_EXIT_LISTKEY = 245,  // a tag list key could not be looked up
    UNK_CB_KEY = ZB_CPD_KEY_MAX + 16,
};

// Converted by MMt2DictAlt this gives "X_X": one tag, then its first character again after the
// underscore.
const char* const c_szOneLetterMMt = "<MMt>X";

// Looks up a key (plain text) in the rules file; the value, cut to cbValue - 1, in pszValue (empty
// when the key is absent). A failed look-up ends the program with iStatus.
void FindRule(const morfaRunRecType* prun, unkRulesRecType* punk, const char* pszKey, char* pszValue,
              int cbValue, int iStatus) {
    char szKey[UNK_CB_KEY];
    zb_StrCopy(szKey, sizeof szKey, pszKey);
    // The key is coded in place because the look-up takes the coded form; pszKey stays plain so
    // that the message below remains readable.
    zb_CpdCvs(szKey, szKey);
    int n = 0;
    int fNotFound = 1;
    if (zb_CpdFindFirst(punk->pcpd, szKey, pszValue, cbValue, &n, &fNotFound) != 0) {
        fprintf(stderr, "%s: error in zb_CpdFindFirst(%s), key = %s\n", prun->szPN, punk->pcpd->szCpdFile,
                pszKey);
        exit(iStatus);
    }
    // An empty value therefore stands for "no rule", and a key stored with an empty value counts
    // as absent too.
    if (fNotFound) pszValue[0] = '\0';
}

// Decimal value of a rule: the tag list number, 0 when it is not a number.
long RuleNumber(const char* psz) {
    // Only leading digits matter: "12abc" gives 12, while "abc" leaves pszEnd at the start and
    // gives 0, which GetUnkMMt rejects as an index.
    char* pszEnd = nullptr;
    long l = strtol(psz, &pszEnd, 10);
    return pszEnd == psz ? 0 : l;
}

// Returns -1 so that callers can pass the result straight on as their own failure code.
int TooLong(const morfaRunRecType* prun, const char* pszWhat) {
    fprintf(stderr, "%s: too long data in unk rul file (%s)\n", prun->szPN, pszWhat);
    return -1;
}

}  // namespace

void LoadUnkMMt(const morfaRunRecType* prun, unkRulesRecType* punk, int n) {
    // An out-of-range number or a list already present is skipped silently, so repeated calls cost
    // no look-up and pointers to a loaded list stay valid.
    if (n < 1 || n >= punk->cMMt || punk->rgszMMt[n]) return;
    char szKey[32];
    // Tag list 12 is stored under the key "^^12".
    snprintf(szKey, sizeof szKey, "^^%d", n);
    // One byte more than a tag list may have, so that a longer one is seen.
    char szValue[MORFA_CB_UNKVALUE + 2];
    FindRule(prun, punk, szKey, szValue, sizeof szValue, UNK_EXIT_LISTKEY);
    // The slot stays null here; GetUnkMMt notices this after the call and ends the program.
    if (szValue[0] == '\0') return;
    long cb = static_cast<long>(strlen(szValue)) + 2;
    char* psz = static_cast<char*>(malloc(static_cast<size_t>(cb)));
    if (!psz) {
        fprintf(stderr, "%s: cannot get memory for, rgszMMt[%d], %ld chars.\n", prun->szPN, n, cb);
        exit(UNK_EXIT_MEMORY);
    }
    memcpy(psz, szValue, static_cast<size_t>(cb) - 1);
    punk->rgszMMt[n] = psz;
}

// A rule value is either a tag list itself, starting with '<', or the number of a shared list that
// is loaded on first use. Both kinds end up as a pointer owned by punk, so the caller must not
// free it.
int GetUnkMMt(const morfaRunRecType* prun, unkRulesRecType* punk, const char* pszKey,
              const char** ppszMMt) {
    char szValue[MORFA_CB_UNKVALUE + 2];
    FindRule(prun, punk, pszKey, szValue, sizeof szValue, UNK_EXIT_RULEKEY);
    *ppszMMt = nullptr;
    if (szValue[0] == '\0') return 0;
    if (szValue[0] == '<') {
        if (strlen(szValue) > MORFA_CB_UNKVALUE) return TooLong(prun, pszKey);
        // This buffer is shared by all rules that carry their list inline, so the pointer handed
        // out holds only until the next such rule is fetched.
        zb_StrCopy(punk->szMMt, sizeof punk->szMMt, szValue);
        *ppszMMt = punk->szMMt;
        return 1;
    }
    long n = RuleNumber(szValue);
    if (n < 1) {
        fprintf(stderr, "%s: unk handler, %s; should be an index > 0: %s (file %s).\n", prun->szPN, pszKey,
                szValue, punk->pcpd->szCpdFile);
        exit(UNK_EXIT_INDEX);
    }
    // Tested while n is still a long, so the cast to int below cannot cut a huge number down to a
    // valid index.
    if (n >= punk->cMMt) {
        fprintf(stderr, "%s: unk handler, %s; should be an index < %d: %s (file %s).\n", prun->szPN, pszKey,
                punk->cMMt, szValue, punk->pcpd->szCpdFile);
        exit(UNK_EXIT_INDEX);
    }
    LoadUnkMMt(prun, punk, static_cast<int>(n));
    if (!punk->rgszMMt[n]) {
        fprintf(stderr, "%s: fatal error in LoadUnkMMt(%d)/GetUnkMMt: NULL.\n", prun->szPN,
                static_cast<int>(n));
        exit(UNK_EXIT_MISSING);
    }
    // A list one character over the limit still loads, since the look-up buffer has room for it,
    // and is refused here on each use.
    if (strlen(punk->rgszMMt[n]) > MORFA_CB_UNKVALUE) return TooLong(prun, pszKey);
    *ppszMMt = punk->rgszMMt[n];
    return 1;
}

// Tries keys of the form prefix^suffix, where T is the number of form bytes the key covers, from L
// - 1 down to 0; the first key with a rule wins. Within one T the longest suffix comes first. For
// "abcd" with cSuffMax 2 and cPrefMax 1 the order is a^cd, ^cd, a^d, ^d, a^ and ^.
int GetUnkBestMMTS(const morfaRunRecType* prun, unkRulesRecType* punk, const char* pszForm,
                   const char** ppszMMt) {
    int L = static_cast<int>(strlen(pszForm));
    *ppszMMt = nullptr;
    if (L + 1 > MORFA_CB_UNKOUT) return TooLong(prun, pszForm);
    if (L <= 1) {
        *ppszMMt = c_szOneLetterMMt;
        return 1;
    }
    // s0 is the earliest place a suffix may start; it is at least 1, so a suffix never covers the
    // whole form. A negative cSuffMax sets no limit.
    int s0 = L - punk->cSuffMax;
    if (punk->cSuffMax < 0 || s0 < 1) s0 = 1;
    int P = punk->cPrefMax < L - 1 ? punk->cPrefMax : L - 1;
    std::string sKey;
    for (int T = L - 1; T >= 0; T--) {
        int sFirst = L - T > s0 ? L - T : s0;
        // An empty suffix (s == L) is allowed only when the key covers at most one byte, which
        // yields keys such as "a^" and the default "^".
        int sLast = T <= 1 ? L : L - 1;
        for (int s = sFirst; s <= sLast; s++) {
            int p = T - (L - s);
            // The prefix grows along with s, so once it exceeds P no later s can fit either.
            if (p > P) break;
            if (p < 0) continue;
            sKey.assign(pszForm, static_cast<size_t>(p));
            sKey.push_back('^');
            sKey.append(pszForm + s, static_cast<size_t>(L - s));
            int iRet = GetUnkMMt(prun, punk, sKey.c_str(), ppszMMt);
            if (iRet < 0) return -1;
            if (iRet > 0) {
                if (static_cast<size_t>(L) + 1 + strlen(*ppszMMt) > MORFA_CB_UNKOUT)
                    return TooLong(prun, sKey.c_str());
                return 1;
            }
        }
    }
    return 0;
}

// Collects the text between each '>' and the next '<', skipping empty tags: "<MMt><MMt>AB" becomes
// "AB_A". The character after '_' is taken from the last tag found.
int MMt2DictAlt(const morfaRunRecType* prun, const char* pszMMt, size_t cchMax, std::string* psOut) {
    size_t cchStart = psOut->size();
    const char* pchLast = nullptr;
    for (const char* p = strchr(pszMMt, '>'); p; p = strchr(p, '>')) {
        const char* pchTag = ++p;
        while (*p && *p != '<') p++;
        if (p == pchTag) continue;
        if (pchLast) psOut->push_back('/');
        psOut->append(pchTag, static_cast<size_t>(p - pchTag));
        pchLast = pchTag;
    }
    if (!pchLast) {
        psOut->resize(cchStart);
        fprintf(stderr, "%s: no tag in list of tags: %s\n", prun->szPN, pszMMt);
        return 1;
    }
    psOut->push_back('_');
    psOut->push_back(*pchLast);
    // The limit counts what psOut held on entry as well; on failure that earlier text is restored.
    if (psOut->size() > cchMax) {
        psOut->resize(cchStart);
        fprintf(stderr, "%s: too long out list of tags: %s\n", prun->szPN, pszMMt);
        return 1;
    }
    return 0;
}

// A return of 0 can also mean that no rule matched; only the grown counters show that a record was
// added.
int ProcessUnknown(const morfaRunRecType* prun, int* pcResult, const char* pszForm, int* pcLex,
                   lexRecType** rgplex) {
    unkRulesRecType* punk = prun->pparMain->punkRules;
    const char* pszMMt = nullptr;
    int iRet = GetUnkBestMMTS(prun, punk, pszForm, &pszMMt);
    if (iRet < 0) return MORFA_UNK_SEARCH;
    if (iRet == 0) return 0;  // no rule, not even a default one: no guess
    // Must precede the use of rgplex[*pcLex] below, whose last valid index is MORFA_MAXNO_LEMMAS -
    // 1.
    if (*pcLex >= MORFA_MAXNO_LEMMAS) {
        fprintf(MorfaLogStream(prun), "%s: ZF_MAXNO_LEMMAS exceeded (%d); %s: no output!\n", prun->szPN,
                MORFA_MAXNO_LEMMAS, pszForm);
        return MORFA_UNK_MANYLEMMAS;
    }
    std::string sEntries("|00unk000:unk000+");
    // Leaves room for the form and a terminator. The subtraction cannot wrap, because
    // GetUnkBestMMTS has already refused forms that long.
    if (MMt2DictAlt(prun, pszMMt, MORFA_CB_UNKOUT - 1 - strlen(pszForm), &sEntries) != 0)
        return MORFA_UNK_CONVERT;
    iRet = AddToIntStructLemma(prun, pszForm, sEntries.c_str(), pszForm, rgplex[*pcLex]);
    if (iRet != 0) {
        fprintf(MorfaLogStream(prun), "%s: AddToIntStruct failed: %s%s not output!\n", prun->szPN, pszForm,
                sEntries.c_str());
        return iRet;
    }
    (*pcResult)++;
    (*pcLex)++;
    // Called after the count is raised, so the count passed includes the new record.
    InsertSortLastLex(rgplex, *pcLex);
    return 0;
}

int ReplaceUnknownX(const morfaRunRecType* prun, const char* pszResult, char* pszOut, size_t cbOut,
                    const char* pszForm) {
    if (pszResult[0] == '\0') return MORFA_UNK_EMPTY;
    std::string sOut(pszResult);
    const char* pchBar = strchr(pszResult, '|');
    // Forms of at most one byte and results without '|' skip the search and are copied unchanged.
    if (strlen(pszForm) > 1 && pchBar) {
        const char* p = pchBar;
        while (p && *p == '|') {
            const char* pchEntry = p + 1;
            const char* pchPlus = pchEntry;
            while (*pchPlus && *pchPlus != '+' && *pchPlus != '|') pchPlus++;
            if (*pchPlus != '+') {
                fprintf(stderr, "%s: start-of-tag ('%c') not found in: %s\n", prun->szPN, '+', pszResult);
                return MORFA_UNK_NOTAGSTART;
            }
            const char* pchLastTag = pchPlus + 1;
            const char* q = pchPlus;
            // Steps through tags separated by '+' or '/', remembering the last non-empty one; q
            // ends on '_', '|' or the terminator.
            while (*q == '+' || *q == '/') {
                const char* pchTag = ++q;
                while (*q && *q != '+' && *q != '/' && *q != '_' && *q != '|') q++;
                if (q > pchTag) pchLastTag = pchTag;
            }
            size_t cchLast = static_cast<size_t>(q - pchLastTag);
            // "X" and "XX1" count as placeholders, "XA" does not.
            int fPlaceholder = (cchLast == 1 && pchLastTag[0] == 'X') ||
                               (cchLast >= 2 && pchLastTag[0] == 'X' && pchLastTag[1] == 'X');
            if (pchLastTag >= q) fPlaceholder = 0;
            if (fPlaceholder) {
                const char* pszMMt = nullptr;
                int iRet = GetUnkBestMMTS(prun, prun->pparMain->punkRules, pszForm, &pszMMt);
                if (iRet < 0) return MORFA_UNK_REPLSEARCH;
                // Without a rule the entry stays as it is. The search ends all the same, since the
                // rules depend only on the form and a later entry would fare no better.
                if (iRet > 0) {
                    // Keeps everything up to and including the '|'; the entry's own text before
                    // '+' is replaced along with its tags.
                    sOut.assign(pszResult, static_cast<size_t>(pchEntry - pszResult));
                    sOut.append("00unk00x:unk00x+");
                    if (MMt2DictAlt(prun, pszMMt, cbOut - 1, &sOut) != 0) return MORFA_UNK_CONVERT;
                    sOut.append(q);
                }
                break;  // only the first placeholder entry is replaced
            }
            p = strchr(q, '|');
        }
    }
    // Needed even after MMt2DictAlt's check, as the tail was appended later. pszOut is written
    // only once everything fits.
    if (sOut.size() + 1 > cbOut) {
        fprintf(stderr, "%s: too long out list of tags: %s\n", prun->szPN, pszResult);
        return MORFA_UNK_CONVERT;
    }
    memcpy(pszOut, sOut.c_str(), sOut.size() + 1);
    return 0;
}
