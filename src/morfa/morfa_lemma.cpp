// Token analysis and output: parsing of the annotation text and of the dictionary's result strings,
// deletion levels, merging, matching against the input annotation, and the token's output line with
// the built-in analyses, the no-analysis output and the two caches.
#include "morfa_lemma.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "morfa_out.h"
#include "morfa_unk.h"
#include "zb_hash.h"
#include "zf_modd.h"
#include "zz_cp.h"

// The working area of the token analysis, kept with the run so that a token costs no allocation.
struct lemmaWorkRecType {
    // Backing storage for the analyses. The code reaches the records through rgplex, so putting
    // analyses in order moves pointers and leaves the records where they are.
    lexRecType rglex[MORFA_MAXNO_LEMMAS];
    lexRecType* rgplex[MORFA_MAXNO_LEMMAS];  // records in output order; unused ones behind
    int cplexMoved;  // leading entries of rgplex that the last analysis may have reordered
    // The lemma and tag pointers inside point into its own text store, so they hold until the next
    // annotated token is parsed.
    inputLTRecType in;
    // Holds borrowed tag pointers, either into the analysis records or to the NOMORPH constants,
    // so it must be composed before those records are filled again.
    ambRecType amb;
    std::string sMorph;               // szMorph: the output text of the token
    std::string sAmb;                 // szAmb: the <Ct> element
    // The eight bytes beyond the token's own size cover the three-byte prefix, the two two-byte
    // flags and the terminator.
    char szKey[MORFA_CB_FORMIN + 8];  // cache key: "-F-" + token + "-P" + "-H"
    std::string sResult;              // a result string after the unknown-word replacement
    // Receives the text of a base cache hit. FindCached returns a pointer to it, so the caller
    // must write it out before the next lookup.
    char szCacheValue[MORFA_CB_CACHEVALUE];
};

namespace {

// Tag for tokens of two or more bytes without an analysis; these also go to the not-found file.
// Shorter tokens get NOMORPH1 and are not recorded there.
const char* const c_szNoMorph = "NOMORPH";
const char* const c_szNoMorph1 = "NOMORPH1";
// Compared with the pattern of an item's first tag: this one gives src="au" in the output, the
// next one src="ax", and any other pattern "ad".
const char* const c_szPatternUnk = "unk000:unk000";
const char* const c_szPatternUnkX = "unk00x:unk00x";
// Put behind an input lemma that is kept although an update was requested and the analysis did not
// confirm it.
const char* const c_szMarkerUnsure = "_(?)";

// Writes psz to the not-found file: 0, or 1 when it cannot be written.
int WriteNotFound(const morfaRunRecType* prun, const char* psz) {
    FILE* fNF = prun->fNF;
    // Having no not-found file counts as success, so callers need not test for one.
    if (!fNF) return 0;
    if (fputs(psz, fNF) < 0 || fputc('\n', fNF) == EOF || ferror(fNF)) return 1;
    return 0;
}

// 1 when the category text carries a flag _x with x in pszChars (a text ending in '_' counts).
int CategoryMatches(morfaRunRecType* prun, const char* pszCat, const char* pszChars) {
    // Only the character right after each underscore counts. With "_ab_c", the list "c" matches at
    // the second underscore, while "b" does not match at all.
    for (const char* p = pszCat; *p; p++) {
        if (*p != '_') continue;
        // This must be tested before strchr, which would also find the terminating zero of
        // pszChars and so match without the message.
        if (p[1] == '\0') {
            fprintf(MorfaLogStream(prun), "%s: Lex ends by %c !?: %s\n", prun->szPN, '_', pszCat);
            return 1;
        }
        if (strchr(pszChars, p[1])) return 1;
    }
    return 0;
}

// Sets a deletion level on two scales: whole items by their category flags (pszLex) and single
// tags by the character after the dash (pszVar). An empty list switches its half off. The level is
// assigned and not raised, so with several calls the last match wins.
void MarkLevel(morfaRunRecType* prun, lexRecType** rgplex, int clex, const char* pszLex, const char* pszVar,
               unsigned char bLevel) {
    for (int i = 0; i < clex; i++) {
        lexRecType* plex = rgplex[i];
        for (int k = 0; k < plex->cItem; k++) {
            lexItemRecType* pitem = &plex->rgItem[k];
            if (pszLex[0] && (CategoryMatches(prun, pitem->pszSynt, pszLex) ||
                              CategoryMatches(prun, pitem->pszSem, pszLex) ||
                              CategoryMatches(prun, pitem->pszStyle, pszLex)))
                pitem->bLevel = bLevel;
            if (!pszVar[0]) continue;
            for (int j = 0; j < pitem->cTag; j++) {
                // The first dash in the tag decides. For a tag "AB-2" and pszVar "23" the
                // character '2' is found and the tag takes bLevel; a tag without a dash keeps its
                // level.
                const char* pchDash = strchr(pitem->rgpszTag[j], '-');
                if (!pchDash) continue;
                if (pchDash[1] == '\0') {
                    fprintf(MorfaLogStream(prun), "%s: tag ends by '-' !?: %s\n", prun->szPN,
                            pitem->rgpszTag[j]);
                    // A tag that ends in its dash takes the level whatever pszVar lists, in the
                    // same way as a category text ending in an underscore.
                    pitem->rgbTagLevel[j] = bLevel;
                } else if (strchr(pszVar, pchDash[1])) {
                    pitem->rgbTagLevel[j] = bLevel;
                }
            }
        }
    }
}

// Writes a category text "_a_b" as "_" + sep + "a" + "_" + sep + "b".
void AppendCategory(const char* pszCat, const char* pszSep, std::string* psOut) {
    // An empty text and a lone underscore both mean that there is no category, so not even the
    // separator is written.
    if (pszCat[0] == '\0' || strcmp(pszCat, "_") == 0) return;
    psOut->push_back('_');
    psOut->append(pszSep);
    // The leading underscore is skipped because it has just been written. A text without one gets
    // it added: "a" with separator ":" gives "_:a".
    for (const char* p = pszCat[0] == '_' ? pszCat + 1 : pszCat; *p; p++) {
        psOut->push_back(*p);
        if (*p == '_') psOut->append(pszSep);
    }
}

// Unlike the categories, a comment gets its separator once, at the start: "_x_y" with separator
// "," becomes "_,x_y".
void AppendComments(const char* pszExpl, const char* pszSep, std::string* psOut) {
    if (pszExpl[0] == '\0' || strcmp(pszExpl, "_") == 0) return;
    psOut->push_back('_');
    psOut->append(pszSep);
    psOut->append(pszExpl[0] == '_' ? pszExpl + 1 : pszExpl);
}

// <R> and <E> of an analysis: the token text split before its last cEnding characters.
void AppendRootEnding(morfaRunRecType* prun, const char* pszForm, int cEnding, std::string* psOut) {
    parMainRecType* ppar = prun->pparMain;
    if (!ppar->fRootOut && !ppar->fEndOut) return;
    size_t cchForm = strlen(pszForm);
    // A negative ending length counts as zero and one longer than the token is cut to the token,
    // so the subtraction below cannot wrap. "abcd" with an ending of 1 gives root "abc" and ending
    // "d".
    size_t cchEnd = cEnding > 0 ? static_cast<size_t>(cEnding) : 0;
    if (cchEnd > cchForm) cchEnd = cchForm;
    if (ppar->fRootOut) {
        psOut->append("<R>");
        psOut->append(pszForm, cchForm - cchEnd);
    }
    if (ppar->fEndOut) {
        psOut->append("<E>");
        // An empty ending is written as '0', so <E> is not left without text.
        if (cchEnd == 0)
            psOut->push_back('0');
        else
            psOut->append(pszForm + cchForm - cchEnd, cchEnd);
    }
}

// The tag table's dictionary form of an input tag (for comparing with the analyses).
const char* DictFormOfTag(morfaRunRecType* prun, const char* pszTag, char* szBuf, long cbBuf) {
    // A tag that is a key of phTag is in dictionary form already and is returned as it is. A key
    // of phTagInv is an output tag, whose value is the dictionary form.
    parMainRecType* ppar = prun->pparMain;
    if (!ppar->phTag) return pszTag;
    int fFound = 0;
    if (zb_HashFindFirst(ppar->phTag, pszTag, szBuf, cbBuf, nullptr, &fFound) == 0) return pszTag;
    // Here the result points into szBuf, so the caller's buffer must live as long as the returned
    // pointer is used.
    if (zb_HashFindFirst(ppar->phTagInv, pszTag, szBuf, cbBuf, nullptr, &fFound) == 0) return szBuf;
    return pszTag;
}

// Converts a tag when the tag table knows it, else appends it unchanged (no message).
void AppendTagQuiet(morfaRunRecType* prun, const char* pszTag, std::string* psOut) {
    parMainRecType* ppar = prun->pparMain;
    char szValue[MORFA_CB_TAGVALUE];
    int fFound = 0;
    if (ppar->phTag &&
        zb_HashFindFirst(ppar->phTag, pszTag, szValue, sizeof szValue, nullptr, &fFound) == 0)
        psOut->append(szValue);
    else
        psOut->append(pszTag);
}

// Appends the <R>/<E> of an input lemma.
void AppendInputRootEnding(const inputLemmaRecType* plem, std::string* psOut) {
    // An empty root or ending means the input gave none, and its element is left out.
    if (plem->pszRoot[0]) {
        psOut->append("<R>");
        psOut->append(plem->pszRoot);
    }
    if (plem->pszEnding[0]) {
        psOut->append("<E>");
        psOut->append(plem->pszEnding);
    }
}

// Element of the annotation text being parsed: [pchStart, pchEnd) from '<' to the next '<'.
struct elemRecType {
    // All pointers refer to the annotation text itself; nothing is copied until StoreInput is
    // called.
    const char* pchStart;
    const char* pchEnd;
    const char* pchName;
    size_t cchName;
    char chSep;           // '>', ' ', '\t' or '\0' (none)
    const char* pchText;  // behind the separator
};

int ElemIs(const elemRecType& el, const char* pszName) {
    // The lengths are compared first, so "MMl" is not taken for a name that merely starts the same
    // way, and memcmp stays inside the element.
    return el.cchName == strlen(pszName) && memcmp(el.pchName, pszName, el.cchName) == 0;
}
int ElemIsOpen(const elemRecType& el, const char* pszName) {  // name followed by '>', blank or tab
    return el.chSep != '\0' && ElemIs(el, pszName);
}
int ElemIsPlain(const elemRecType& el, const char* pszName) {  // exactly <name>
    return el.chSep == '>' && ElemIs(el, pszName);
}

// Stores cch bytes of pch in the annotation store; null when it is full.
const char* StoreInput(inputLTRecType* pin, const char* pch, size_t cch) {
    // The store is filled from front to back, with one byte more for each terminator. Pieces are
    // not freed singly; ParseLemmaTag empties the whole store by setting cchStore to zero.
    if (static_cast<size_t>(pin->cchStore) + cch + 1 > MORFA_CB_INSTORE) return nullptr;
    char* psz = pin->rgchStore + pin->cchStore;
    memcpy(psz, pch, cch);
    psz[cch] = '\0';
    pin->cchStore += static_cast<int>(cch) + 1;
    return psz;
}

// A new input or <MDl> lemma from the text [pch, pchEnd); fAttr splits off an attribute part.
int AddInputLemma(inputLTRecType* pin, inputLemmaRecType* plem, const char* pch, const char* pchEnd,
                  int fAttr) {
    // For <MDl src="a">pes_x the text passed in starts behind the blank, as src="a">pes_x. It is
    // split into the attribute src="a">, the lemma "pes" and the suffix "_x".
    const char* pchLemma = pch;
    plem->pszAttr = "";
    if (fAttr) {
        const char* pchGt = static_cast<const char*>(memchr(pch, '>', static_cast<size_t>(pchEnd - pch)));
        if (pchGt) {
            // The closing '>' stays with the attribute text, because PrintInputMDLT writes the
            // element start without one when there are attributes.
            plem->pszAttr = StoreInput(pin, pch, static_cast<size_t>(pchGt + 1 - pch));
            if (!plem->pszAttr) return 1;
            pchLemma = pchGt + 1;
        }
    }
    // The first underscore ends the lemma proper. MarkDisambiguated compares that part alone, and
    // the suffix keeps its underscore so that lemma plus suffix prints as it was read.
    const char* pchUnder =
        static_cast<const char*>(memchr(pchLemma, '_', static_cast<size_t>(pchEnd - pchLemma)));
    const char* pchLemmaEnd = pchUnder ? pchUnder : pchEnd;
    plem->pszLemma = StoreInput(pin, pchLemma, static_cast<size_t>(pchLemmaEnd - pchLemma));
    plem->pszSuffix = StoreInput(pin, pchLemmaEnd, static_cast<size_t>(pchEnd - pchLemmaEnd));
    plem->pszRoot = plem->pszEnding = "";
    // A full store shows up as a null pointer here, so one test after both copies is enough.
    return plem->pszLemma && plem->pszSuffix ? 0 : 1;
}

// iLemma is an index into rgMDLemma when fMD is set and into rgLemma otherwise, so readers must
// check fMD before they use it.
int AddInputTag(inputLTRecType* pin, const char* pch, const char* pchEnd, int iLemma, int fMD) {
    if (pin->cTag >= MORFA_MAXNO_INTAGS) return 1;
    inputTagRecType* ptag = &pin->rgTag[pin->cTag];
    ptag->pszAttr = "";
    if (fMD) {
        const char* pchGt = static_cast<const char*>(memchr(pch, '>', static_cast<size_t>(pchEnd - pch)));
        if (pchGt) {
            ptag->pszAttr = StoreInput(pin, pch, static_cast<size_t>(pchGt + 1 - pch));
            if (!ptag->pszAttr) return 1;
            pch = pchGt + 1;
        }
    }
    ptag->pszTag = StoreInput(pin, pch, static_cast<size_t>(pchEnd - pch));
    if (!ptag->pszTag) return 1;
    ptag->iLemma = iLemma;
    ptag->fMD = fMD;
    // The count is raised last, so an entry whose text did not fit is not seen as a tag.
    pin->cTag++;
    return 0;
}

// Returns the result code as well as reporting, so that the parser can leave with a single return
// statement.
int AnnotationFull(morfaRunRecType* prun, const char* pszWhat) {
    const char* szFormIn = prun->tok.szFormIn;
    fprintf(stderr, "%s: annotation beyond capacity (%s) at token: %s\n", prun->szPN, pszWhat, szFormIn);
    return MORFA_RC_ANNOTFULL;
}

// Sets the output text of a token without analysis (cases by annotation and update settings).
int ComposeNoAnalysis(morfaRunRecType* prun, int fAnnot, const inputLTRecType* pin, const char* pszTag,
                      std::string* psOut) {
    // The leading <l> part depends on the settings. A forced update uses the token as its own
    // lemma, an unforced one repeats the input with the "_(?)" marker, and without update the
    // input is repeated unmarked. With no annotation the part appears only under a forced update.
    // The <MMl>/<MMt> part follows in every case that succeeds.
    parMainRecType* ppar = prun->pparMain;
    const char* szFormIn = prun->tok.szFormIn;
    int iRet;
    if (!fAnnot) {
        if (ppar->fLemmaTagUpdate && ppar->fForceLemmaUpdate) {
            if (ppar->fReportLTU)
                fprintf(MorfaLogStream(prun),
                        "%s: update requested (forced), no lemma in, no morph out: %s\n", prun->szPN,
                        szFormIn);
            psOut->append("<l>");
            psOut->append(szFormIn);
            psOut->append("<t>");
            // Only a positive result is a failure. ConvertTag's negative results mean that the tag
            // was appended unconverted, which is accepted here.
            if (ConvertTag(prun, pszTag, psOut) > 0) return MORFA_RC_NOMORPHFORCED;
        }
    } else if (ppar->fLemmaTagUpdate) {
        if (ppar->fForceLemmaUpdate) {
            if (ppar->fReportLTU)
                fprintf(MorfaLogStream(prun), "%s: update requested (forced)/ no morph out: %s\n",
                        prun->szPN, szFormIn);
            psOut->append("<l>");
            psOut->append(szFormIn);
            psOut->append("<t>");
            if (ConvertTag(prun, pszTag, psOut) > 0) return MORFA_RC_NOMORPHFORCEDIN;
        } else {
            if (ppar->fReportLTU)
                fprintf(MorfaLogStream(prun), "%s: update requested / no morph out: %s\n", prun->szPN,
                        szFormIn);
            if (PrintInputLT(prun, pin, c_szMarkerUnsure, psOut) != 0) return MORFA_RC_NOMORPHUPDATE;
        }
        if (ppar->fMDCopy && PrintInputMDLT(prun, pin, psOut) != 0) return MORFA_RC_NOMORPHMDCOPY;
    } else {
        if (PrintInputLT(prun, pin, "", psOut) != 0) return MORFA_RC_NOMORPHINPUT;
        if (ppar->fMDCopy && PrintInputMDLT(prun, pin, psOut) != 0) return MORFA_RC_NOMORPHMDCOPY;
    }
    // The token text also stands in as the lemma and, if roots are wanted, as the root with a zero
    // ending.
    psOut->append("<MMl src=\"ad\">");
    psOut->append(szFormIn);
    if (ppar->fRootOut) {
        psOut->append("<R>");
        psOut->append(szFormIn);
    }
    if (ppar->fEndOut) psOut->append("<E>0");
    psOut->append("<MMt src=\"ad\">");
    iRet = ConvertTag(prun, pszTag, psOut);
    return iRet > 0 ? MORFA_RC_NOMORPHTAG : 0;
}

// Sets the output text of a token with printable analyses at the levels (e, t).
int ComposeAnalyses(morfaRunRecType* prun, int fAnnot, const inputLTRecType* pin, lexRecType** rgplex,
                    int clex, int e, int t, ambRecType* pamb, std::string* psOut) {
    parMainRecType* ppar = prun->pparMain;
    const char* szFormIn = prun->tok.szFormIn;
    if (!fAnnot) {
        // Without an annotation there is nothing to select by, so the tag set takes all tags at
        // the printable levels.
        if (ppar->fAllTags && MakeAmbRec(prun, rgplex, clex, 1, e, t, pamb) != 0) return MORFA_RC_AMB;
        // Mode -1 selects the first record and its first tag, and writes them as <l> and <t> in
        // front of the full list from mode 1.
        if (ppar->fForceLemmaUpdate && PrintLex(prun, rgplex, clex, -1, e, t, psOut) != 0)
            return MORFA_RC_FORCEWRITE;
        if (PrintLex(prun, rgplex, clex, 1, e, t, psOut) != 0) return MORFA_RC_WRITE;
        return 0;
    }
    // Zero means that lemma and tag were both found. A negative result still leaves a selection
    // behind, which the forced update below prints.
    int iMatch = MarkDisambiguated(prun, rgplex, clex, pin, e, t);
    if (iMatch > 0) return MORFA_RC_MATCH;
    if (!ppar->fLemmaTagUpdate) {
        // On a mismatch the tag set is built from the levels alone; on a match the selected tags
        // are included as well.
        if (ppar->fAllTags && MakeAmbRec(prun, rgplex, clex, iMatch < 0, e, t, pamb) != 0)
            return MORFA_RC_ANNOTAMB;
        if (PrintInputLT(prun, pin, "", psOut) != 0) return MORFA_RC_ANNOTINPUT;
        if (ppar->fMDCopy && PrintInputMDLT(prun, pin, psOut) != 0) return MORFA_RC_ANNOTMDCOPY;
        if (PrintLex(prun, rgplex, clex, 1, e, t, psOut) != 0) return MORFA_RC_ANNOTWRITE;
        return 0;
    }
    if (ppar->fAllTags && MakeAmbRec(prun, rgplex, clex, iMatch < 0, e, t, pamb) != 0)
        return MORFA_RC_UPDATEAMB;
    // An unconfirmed annotation is kept, with its marker, unless the update is forced. In the
    // other branch the selected analysis replaces it.
    if (iMatch < 0 && !ppar->fForceLemmaUpdate) {
        if (ppar->fReportLTU)
            fprintf(MorfaLogStream(prun), "%s: update requested / lemma mismatch: %s\n", prun->szPN,
                    szFormIn);
        if (PrintInputLT(prun, pin, c_szMarkerUnsure, psOut) != 0) return MORFA_RC_MISMATCHINPUT;
    } else {
        if (iMatch < 0 && ppar->fReportLTU)
            fprintf(MorfaLogStream(prun), "%s: update requested (forced): lemma and/or tag mismatch: %s\n",
                    prun->szPN, szFormIn);
        // Mode 0 prints the selection made by MarkDisambiguated, which after a mismatch is its
        // best substitute and not the input's own lemma and tag.
        if (PrintLex(prun, rgplex, clex, 0, e, t, psOut) != 0) return MORFA_RC_UPDATEWRITE;
    }
    if (ppar->fMDCopy && PrintInputMDLT(prun, pin, psOut) != 0) return MORFA_RC_UPDATEMDCOPY;
    if (PrintLex(prun, rgplex, clex, 1, e, t, psOut) != 0) return MORFA_RC_UPDATELEXWRITE;
    return 0;
}

// Inserts a tag into the sorted tag set; 0, or 1 after the message when the set is full.
int AmbInsert(morfaRunRecType* prun, ambRecType* pamb, const char* pszTag, const char* pszLemma) {
    // The scan stops at the first greater tag, which is the insertion point. A tag already present
    // returns before the capacity test, so duplicates succeed even in a full set.
    int i = 0;
    while (i < pamb->cTag) {
        int iCmp = strcmp(pamb->rgpszTag[i], pszTag);
        if (iCmp == 0) return 0;
        if (iCmp > 0) break;
        i++;
    }
    if (pamb->cTag >= MORFA_MAXNO_AMB) {
        fprintf(stderr, "%s: too many tags in MakeAmbRec (> %d), lemma %s, tag %s\n", prun->szPN,
                MORFA_MAXNO_AMB + 1, pszLemma, pszTag);
        return 1;
    }
    memmove(&pamb->rgpszTag[i + 1], &pamb->rgpszTag[i],
            static_cast<size_t>(pamb->cTag - i) * sizeof(const char*));
    // The pointer is stored and the text is not copied, so the tag text must outlive the set.
    pamb->rgpszTag[i] = pszTag;
    pamb->cTag++;
    return 0;
}

// The <Ct> element of the tag set; 0, or 1 for a tag unknown to the tag table.
int ComposeAmb(morfaRunRecType* prun, const ambRecType* pamb, std::string* psAmb) {
    // Each tag is followed by a slash, the last one too: the tags A and B give "<Ct>A/B/".
    psAmb->assign("<Ct>");
    for (int i = 0; i < pamb->cTag; i++) {
        if (ConvertTag(prun, pamb->rgpszTag[i], psAmb) > 0) return 1;
        psAmb->push_back('/');
    }
    return 0;
}

// Stores the output text in the next free slot of the internal cache.
void CacheOutput(morfaRunRecType* prun, const char* pszKey, const std::string& sOut) {
    parMainRecType* ppar = prun->pparMain;
    // A full cache takes no more entries and replaces none, so the outputs stored first stay for
    // the whole run.
    if (!ppar->phCache || ppar->cCacheUsed >= ppar->cCacheEntries) return;
    char* psz = static_cast<char*>(malloc(sOut.size() + 1));
    if (!psz) {
        fprintf(MorfaLogStream(prun), "%s: cannot add data %s(%s) to cache\n", prun->szPN, sOut.c_str(),
                pszKey);
        return;
    }
    memcpy(psz, sOut.c_str(), sOut.size() + 1);
    // The table stores the slot number and not the text. The slot is filled and counted only after
    // the add succeeds; on failure the copy is freed and the same slot is used next time.
    if (zb_HashAdd(ppar->phCache, pszKey, ppar->cCacheUsed, "") != 0) {
        fprintf(MorfaLogStream(prun), "%s: cannot add string %s to cache\n", prun->szPN, pszKey);
        free(psz);
        return;
    }
    // From here on the cache array owns the allocated text.
    ppar->rgpszCache[ppar->cCacheUsed++] = psz;
}

// Looks the key up in the base cache and then the internal cache; the cached text or null.
const char* FindCached(morfaRunRecType* prun, lemmaWorkRecType* pw) {
    parMainRecType* ppar = prun->pparMain;
    int fCounted = 0;
    int fFound = 0;
    if (ppar->phBaseCache) {
        // A token counts as one query even when both caches are asked; fCounted keeps the second
        // lookup from counting it again.
        ppar->cCacheQueries++;
        fCounted = 1;
        if (zb_HashFindFirst(ppar->phBaseCache, pw->szKey, pw->szCacheValue, sizeof pw->szCacheValue,
                             nullptr, &fFound) == 0) {
            ppar->cBaseCacheHits++;
            // The base cache returns text in the work area, while the internal cache returns its
            // own stored copy. The caller may free neither.
            return pw->szCacheValue;
        }
    }
    if (ppar->phCache && ppar->cCacheEntries > 0) {
        if (!fCounted) ppar->cCacheQueries++;
        // Only the slot number is needed: the pointer search spares copying the (empty) value.
        long lSlot = -1;
        // The slot number is checked against the used part of the array before it serves as an
        // index.
        if (zb_HashFindFirstPtr(ppar->phCache, pw->szKey, nullptr, nullptr, &lSlot, &fFound) == 0 &&
            lSlot >= 0 && lSlot < ppar->cCacheUsed && ppar->rgpszCache[lSlot]) {
            ppar->cCacheHits++;
            return ppar->rgpszCache[lSlot];
        }
    }
    return nullptr;
}

// The analyses of the token: dictionary results, built-in analyses and guesses. 0 or a result.
int CollectAnalyses(morfaRunRecType* prun, lemmaWorkRecType* pw, int* pclex) {
    // Works in three stages, each tried only if the earlier ones gave nothing: the dictionary, a
    // built-in entry for abbreviations, numbers and punctuation, and the unknown-word rules.
    parMainRecType* ppar = prun->pparMain;
    const tokenRecType* ptok = &prun->tok;
    const char* szFormIn = ptok->szFormIn;
    lexRecType** rgplex = pw->rgplex;
    int clex = 0;
    int cResult = 0;
    int iRet;
    // The lookup gives the number of results; the strings are then fetched one at a time until
    // zf_get_res returns null.
    iRet = zf_LemmaRawFlags(szFormIn, ptok->fPeriodFollows, ptok->fHyphenFollows, &cResult);
    if (iRet != 0) {
        fprintf(stderr, "%s: error in zf_LemmaRawFlags (%d)\n", prun->szPN, iRet);
        return MORFA_RC_LOOKUP;
    }
    if (cResult > 0) {
        for (const char* pszRes = zf_get_res(); pszRes; pszRes = zf_get_res()) {
            if (clex >= MORFA_MAXNO_LEMMAS) {
                fprintf(MorfaLogStream(prun), "%s: ZF_MAXNO_LEMMAS exceeded (%d); %s not output!\n",
                        prun->szPN, MORFA_MAXNO_LEMMAS, pszRes);
                // The loop goes on instead of stopping, so the remaining results are still fetched
                // and each one lost is reported.
                continue;
            }
            if (ppar->punkRules) {
                char szOut[MORFA_CB_UNKOUT];
                iRet = ReplaceUnknownX(prun, pszRes, szOut, sizeof szOut, szFormIn);
                if (iRet > 0) return iRet;
                // szOut ends with this block while pszRes is still needed by the parser below, so
                // the text is moved to the work area.
                pw->sResult.assign(szOut);
                pszRes = pw->sResult.c_str();
            }
            iRet = AddToIntStruct(prun, pszRes, szFormIn, rgplex[clex]);
            if (iRet != 0) return iRet;
            // The record is counted only after it was parsed without error, and InsertSortLastLex
            // then receives it as the last of clex records.
            clex++;
            InsertSortLastLex(rgplex, clex);
        }
    }
    if (clex == 0) {
        const char* pszEntry = nullptr;
        // The abbreviation mark is tested before the number mark, so a token carrying both is
        // treated as an abbreviation. It is also the one built-in case that is recorded as not
        // found.
        if (ptok->fAbbr) {
            if (WriteNotFound(prun, szFormIn) != 0) {
                fprintf(stderr, "%s: cannot write to not_found_file\n", prun->szPN);
                return MORFA_RC_ABBRNFWRITE;
            }
            pszEntry = "|00zkrin:zkrin+NFXXA_N_B";
        } else if (ptok->fNum) {
            pszEntry = "|00num000:num000+ZNUM_M";
        } else if (!ptok->fForm) {
            pszEntry = "|00punct000:punct000+ZIP_";
        }
        // An ordinary word form has no built-in entry and goes on to the unknown-word rules with
        // clex still zero.
        if (pszEntry) {
            iRet = AddToIntStructLemma(prun, szFormIn, pszEntry, szFormIn, rgplex[0]);
            // The inner result is added to a base code, so the exit status shows both the stage
            // and the cause.
            if (iRet != 0) return MORFA_RC_BUILTINPARSE + iRet;
            clex = 1;
            iRet = InsertSortLastLex(rgplex, clex);
            if (iRet != 0) return MORFA_RC_BUILTINSORT + iRet;
        }
    }
    // Without unknown-word rules the count stays zero and lemmatize writes the no-analysis output.
    if (clex == 0 && ppar->punkRules) {
        iRet = ProcessUnknown(prun, &cResult, szFormIn, &clex, rgplex);
        if (iRet > 0) return MORFA_RC_UNKBASE + iRet;
    }
    *pclex = clex;
    return 0;
}

}  // namespace

// Returns 0 when converted, -1 without a tag table, -2 when the tag is already an output tag, and
// 1 when it is unknown. The tag text is appended in the first three cases, and callers test for a
// positive result to find the failure.
int ConvertTag(morfaRunRecType* prun, const char* pszTag, std::string* psOut) {
    parMainRecType* pparMain = prun->pparMain;
    if (!pparMain->phTag) {
        psOut->append(pszTag);
        return -1;
    }
    char szValue[MORFA_CB_TAGVALUE];
    int fFound = 0;
    if (zb_HashFindFirst(pparMain->phTag, pszTag, szValue, sizeof szValue, nullptr, &fFound) == 0) {
        psOut->append(szValue);
        return 0;
    }
    // Input annotation may carry tags in output form already; these are appended unchanged instead
    // of being reported.
    if (pparMain->phTagInv &&
        zb_HashFindFirst(pparMain->phTagInv, pszTag, szValue, sizeof szValue, nullptr, &fFound) == 0) {
        psOut->append(pszTag);
        return -2;
    }
    // The output composed so far is part of the message, to show where the tag occurred. Nothing
    // is appended for it.
    fprintf(stderr, "%s: tag %s not found at %s\n", prun->szPN, pszTag, psOut->c_str());
    return 1;
}

int ParseLemmaTag(morfaRunRecType* prun, const char* pszText, inputLTRecType* pin) {
    // Resetting the counts is enough to empty the record. Old entries stay in the arrays but lie
    // beyond the counts.
    pin->cLemma = pin->cMDLemma = pin->cTag = 0;
    pin->ichCt = -1;
    pin->cchStore = 0;
    pin->cchExtra = 0;
    pin->szExtra[0] = '\0';
    // Every piece of text must belong to an element, so the annotation has to start with one; the
    // loop relies on p standing at '<'.
    if (pszText[0] != '<') return MORFA_RC_NOTMARKUP;
    int fInMD = 0;  // inside an <MDl> group
    int fInMM = 0;  // inside an <MMl>/<MMt> group
    const char* p = pszText;
    while (*p) {
        elemRecType el;
        el.pchStart = p;
        // The search starts one byte further on, so each pass moves forward by at least one byte,
        // even for a lone '<'.
        const char* pchNext = strchr(p + 1, '<');
        el.pchEnd = pchNext ? pchNext : p + strlen(p);
        el.pchName = p + 1;
        const char* q = el.pchName;
        while (q < el.pchEnd && *q != '>' && *q != ' ' && *q != '\t') q++;
        // For <MDl src="a">pes the name is "MDl", the separator is the blank and the text is
        // src="a">pes. An element with no separator has empty text and fails both name tests.
        el.cchName = static_cast<size_t>(q - el.pchName);
        el.chSep = q < el.pchEnd ? *q : '\0';
        el.pchText = q < el.pchEnd ? q + 1 : el.pchEnd;
        p = el.pchEnd;

        if (ElemIsOpen(el, "l")) {
            // A new lemma closes both groups, so that a following <R> or <E> is attached to this
            // lemma.
            fInMD = fInMM = 0;
            if (pin->cLemma >= MORFA_MAXNO_INLEMMAS) return AnnotationFull(prun, "lemmas");
            if (AddInputLemma(pin, &pin->rgLemma[pin->cLemma], el.pchText, el.pchEnd, 0) != 0)
                return AnnotationFull(prun, "text");
            pin->cLemma++;
        } else if (ElemIsOpen(el, "t")) {
            fInMD = fInMM = 0;
            // A tag ahead of any lemma gets the lemma "?", so that the index cLemma - 1 below is
            // valid.
            if (pin->cLemma == 0) {
                static const char c_szUnknown[] = "?";
                if (AddInputLemma(pin, &pin->rgLemma[0], c_szUnknown, c_szUnknown + 1, 0) != 0)
                    return AnnotationFull(prun, "text");
                pin->cLemma = 1;
            }
            if (AddInputTag(pin, el.pchText, el.pchEnd, pin->cLemma - 1, 0) != 0)
                return AnnotationFull(prun, "tags");
        } else if (fInMM && (ElemIsPlain(el, "R") || ElemIsPlain(el, "E"))) {
            // part of an analysis that is written anew
        } else if ((ElemIsPlain(el, "R") || ElemIsPlain(el, "E")) && (fInMD || pin->cLemma > 0)) {
            // fInMD is set only after an <MDl> was counted, and the other case requires cLemma >
            // 0, so neither index can become negative.
            inputLemmaRecType* plem =
                fInMD ? &pin->rgMDLemma[pin->cMDLemma - 1] : &pin->rgLemma[pin->cLemma - 1];
            const char* psz = StoreInput(pin, el.pchText, static_cast<size_t>(el.pchEnd - el.pchText));
            if (!psz) return AnnotationFull(prun, "text");
            // The branch admits just the names R and E, so the first letter tells them apart. A
            // repeated element replaces the earlier value.
            if (el.pchName[0] == 'R')
                plem->pszRoot = psz;
            else
                plem->pszEnding = psz;
        } else if (ElemIsOpen(el, "MDl")) {
            fInMM = 0;
            if (pin->cMDLemma >= MORFA_MAXNO_INLEMMAS) return AnnotationFull(prun, "MDl lemmas");
            if (AddInputLemma(pin, &pin->rgMDLemma[pin->cMDLemma], el.pchText, el.pchEnd, 1) != 0)
                return AnnotationFull(prun, "text");
            pin->cMDLemma++;
            // Opens the group in which <MDt>, <R> and <E> belong to this lemma. An <MDt> outside
            // such a group is treated as an unknown element and kept in szExtra.
            fInMD = 1;
        } else if (fInMD && ElemIsOpen(el, "MDt")) {
            if (AddInputTag(pin, el.pchText, el.pchEnd, pin->cMDLemma - 1, 1) != 0)
                return AnnotationFull(prun, "tags");
        } else if (ElemIsPlain(el, "Ct")) {
            fInMD = fInMM = 0;
            // Only the position of the text behind <Ct> is noted, as an offset into pszText. The
            // text itself is not stored.
            pin->ichCt = static_cast<int>(el.pchText - pszText);
        } else if (ElemIsOpen(el, "MMl") || ElemIsOpen(el, "MMt")) {
            fInMD = 0;
            // Earlier analyses are dropped because lemmatize writes new ones. The flag makes their
            // <R> and <E> go with them instead of overwriting those of the input lemma.
            fInMM = 1;
        } else {
            // Unknown elements are collected word for word, with their '<', and lemmatize puts
            // them behind the new output. They also end the open group.
            fInMD = fInMM = 0;
            size_t cch = static_cast<size_t>(el.pchEnd - el.pchStart);
            if (static_cast<size_t>(pin->cchExtra) + cch > MORFA_CB_EXTRA)
                return AnnotationFull(prun, "elements");
            memcpy(pin->szExtra + pin->cchExtra, el.pchStart, cch);
            pin->cchExtra += static_cast<int>(cch);
            pin->szExtra[pin->cchExtra] = '\0';
        }
    }
    return 0;
}

int MarkForDeletion(morfaRunRecType* prun, lexRecType** rgplex, int clex) {
    parMainRecType* pparMain = prun->pparMain;
    // The order matters: level 2 is set last, so whatever both lists name ends at 2. SetOutFlags
    // accepts levels up to 1, so level 2 is not printed.
    MarkLevel(prun, rgplex, clex, pparMain->szLexDelIfExtra, pparMain->szVarDelIfExtra, 1);
    MarkLevel(prun, rgplex, clex, pparMain->szLexDelAlways, pparMain->szVarDelAlways, 2);
    return 0;
}

int SetOutFlags(lexRecType** rgplex, int clex, int* pe, int* pt) {
    // The pairs (item, tag) run from strictest to loosest, and tags are relaxed before items. If
    // one item of level 0 has only a tag of level 1 and another of level 1 has a tag of level 0,
    // the result is (0, 1) and the second item is not printed.
    static const int c_rgLevels[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& lv : c_rgLevels) {
        for (int i = 0; i < clex; i++) {
            const lexRecType* plex = rgplex[i];
            for (int k = 0; k < plex->cItem; k++) {
                const lexItemRecType* pitem = &plex->rgItem[k];
                if (pitem->bLevel > lv[0]) continue;
                for (int j = 0; j < pitem->cTag; j++) {
                    // Though the test is "at most", a pair is reached only after the stricter ones
                    // failed, so the item and tag found have exactly the levels returned. The
                    // equality tests in MergeLex and PrintLex depend on this.
                    if (pitem->rgbTagLevel[j] <= lv[1]) {
                        *pe = lv[0];
                        *pt = lv[1];
                        return 0;
                    }
                }
            }
        }
    }
    // Every analysis is marked for deletion; *pe and *pt are left unset and the caller treats the
    // token as having no analysis.
    return 1;
}

void MergeFlags(const char* psz1, const char* psz2, std::string* psOut) {
    // Splits both texts at underscores and gathers the parts in order without duplicates: "_b_a"
    // and "_c_a" give "_a_b_c". Empty parts are skipped, and new parts beyond 64 are dropped.
    std::string rgs[64];
    int c = 0;
    for (const char* psz : {psz1, psz2}) {
        const char* p = psz;
        while (*p) {
            if (*p == '_') {
                p++;
                continue;
            }
            const char* pEnd = strchr(p, '_');
            size_t cch = pEnd ? static_cast<size_t>(pEnd - p) : strlen(p);
            std::string sTok(p, cch);
            p += cch;
            int i = 0;
            while (i < c && rgs[i] < sTok) i++;
            if (i < c && rgs[i] == sTok) continue;
            if (c == 64) continue;
            for (int j = c; j > i; j--) rgs[j] = rgs[j - 1];
            rgs[i] = sTok;
            c++;
        }
    }
    psOut->clear();
    for (int i = 0; i < c; i++) {
        psOut->push_back('_');
        psOut->append(rgs[i]);
    }
}

int MergeLex(morfaRunRecType* prun, lexRecType** rgplex, int clex, int e, int t) {
    std::string sMerged;
    // Folds all printable items of one record into its first printable item and sets the others to
    // level 2, so that the lemma is printed once with all its tags. Different records are not
    // joined.
    for (int i = 0; i < clex; i++) {
        lexRecType* plex = rgplex[i];
        for (int k = 0; k < plex->cItem; k++) {
            lexItemRecType* pitem = &plex->rgItem[k];
            if (pitem->bLevel != e) continue;
            int fHasTag = 0;
            for (int j = 0; j < pitem->cTag && !fHasTag; j++) fHasTag = pitem->rgbTagLevel[j] == t;
            // An item without a tag at level t would print nothing. Taking it out first keeps it
            // from becoming the item that collects the others.
            if (!fHasTag) pitem->bLevel = 2;
        }
        lexItemRecType* pfirst = nullptr;
        for (int k = 0; k < plex->cItem; k++) {
            lexItemRecType* pitem = &plex->rgItem[k];
            if (pitem->bLevel != e) continue;
            if (!pfirst) {
                pfirst = pitem;
                continue;
            }
            for (int j = 0; j < pitem->cTag; j++) {
                if (pitem->rgbTagLevel[j] != t) continue;
                const char* pszTag = pitem->rgpszTag[j];
                int iAt = 0, fDup = 0;
                for (int m = 0; m < pfirst->cTag; m++) {
                    // Only tags at the printed level count as duplicates. An equal tag at another
                    // level would not be printed and so must not suppress this one.
                    if (pfirst->rgbTagLevel[m] != t) continue;
                    int iCmp = strcmp(pfirst->rgpszTag[m], pszTag);
                    if (iCmp == 0) fDup = 1;
                }
                if (fDup) continue;
                while (iAt < pfirst->cTag && strcmp(pfirst->rgpszTag[iAt], pszTag) < 0) iAt++;
                // A full tag list loses this tag with a message, but the rest of the item is still
                // merged.
                if (pfirst->cTag >= MORFA_MAXNO_TAGS) {
                    fprintf(MorfaLogStream(prun), "%s: too many tags (> %d) for lemma: %s (ignored: %s)\n",
                            prun->szPN, MORFA_MAXNO_TAGS, plex->pszLemma, pszTag);
                    continue;
                }
                // The four arrays are parallel and must shift together. Inserting B into A, C
                // gives iAt 1: C moves to place 2 and B takes place 1.
                for (int m = pfirst->cTag; m > iAt; m--) {
                    pfirst->rgpszTag[m] = pfirst->rgpszTag[m - 1];
                    pfirst->rgpszTagPattern[m] = pfirst->rgpszTagPattern[m - 1];
                    pfirst->rgfTagSelected[m] = pfirst->rgfTagSelected[m - 1];
                    pfirst->rgbTagLevel[m] = pfirst->rgbTagLevel[m - 1];
                }
                pfirst->rgpszTag[iAt] = pszTag;
                pfirst->rgpszTagPattern[iAt] = pitem->rgpszTagPattern[j];
                pfirst->rgfTagSelected[iAt] = pitem->rgfTagSelected[j];
                pfirst->rgbTagLevel[iAt] = static_cast<unsigned char>(t);
                pfirst->cTag++;
            }
            // One comment can be kept, and the longer text wins; on equal length the first item's
            // stays.
            if (strlen(pitem->pszExpl) > strlen(pfirst->pszExpl)) pfirst->pszExpl = pitem->pszExpl;
            if (strcmp(pitem->pszSynt, pfirst->pszSynt) || strcmp(pitem->pszSem, pfirst->pszSem) ||
                strcmp(pitem->pszStyle, pfirst->pszStyle)) {
                fprintf(MorfaLogStream(prun),
                        "%s: Lemma <%s> with different flags: %s %s %s vs. %s %s %s\n", prun->szPN,
                        plex->pszLemma, pitem->pszSynt, pitem->pszSem, pitem->pszStyle, pfirst->pszSynt,
                        pfirst->pszSem, pfirst->pszStyle);
                // Pointers to the three fields let one loop replace whichever of them differ.
                const char** rgppszFirst[3] = {&pfirst->pszSynt, &pfirst->pszSem, &pfirst->pszStyle};
                const char* rgpszLater[3] = {pitem->pszSynt, pitem->pszSem, pitem->pszStyle};
                for (int m = 0; m < 3; m++) {
                    if (strcmp(*rgppszFirst[m], rgpszLater[m]) == 0) continue;
                    MergeFlags(*rgppszFirst[m], rgpszLater[m], &sMerged);
                    int iRet = 0;
                    // sMerged is reused for the next field, so the merged text is placed in the
                    // record's store, and the item points there.
                    const char* psz =
                        StoreText(prun, plex, sMerged.data(), sMerged.size(), STORE_CAT, &iRet);
                    if (!psz) return 1;
                    *rgppszFirst[m] = psz;
                }
            }
            // Its content now lives in the first item; level 2 keeps it from being printed a
            // second time.
            pitem->bLevel = 2;
        }
    }
    return 0;
}

int MarkDisambiguated(morfaRunRecType* prun, lexRecType** rgplex, int clex, const inputLTRecType* pin,
                      int e, int t) {
    // Returns 0 if the annotation is a single lemma with a single tag and both are found, -2 if it
    // is such a pair but was not found, and -1 if it is not such a pair. In the negative cases a
    // substitute is selected: by tag alone, or else the first printable item.
    const char* pszInTag = nullptr;
    int cTagOfFirst = 0;
    for (int i = 0; i < pin->cTag; i++) {
        // Just the tags of the first lemma are considered; <MDt> tags have their own lemma
        // numbering and are skipped.
        if (pin->rgTag[i].fMD || pin->rgTag[i].iLemma != 0) continue;
        if (!pszInTag) pszInTag = pin->rgTag[i].pszTag;
        cTagOfFirst++;
    }
    char szBuf[MORFA_CB_TAGVALUE];
    // Analyses carry dictionary tags while the input may carry output tags. The result may point
    // into szBuf, which is why the buffer stands at function level.
    if (pszInTag) pszInTag = DictFormOfTag(prun, pszInTag, szBuf, sizeof szBuf);

    // Selection marks are stored in the records, so they are wiped before each attempt.
    auto clearAll = [&]() {
        for (int i = 0; i < clex; i++) {
            rgplex[i]->fSelected = 0;
            for (int k = 0; k < rgplex[i]->cItem; k++)
                for (int j = 0; j < rgplex[i]->rgItem[k].cTag; j++)
                    rgplex[i]->rgItem[k].rgfTagSelected[j] = 0;
        }
    };
    // Selects the tags equal to the input tag in the eligible items of plex; 1 when any.
    auto selectTags = [&](lexRecType* plex) {
        int fAny = 0;
        for (int k = 0; k < plex->cItem; k++) {
            lexItemRecType* pitem = &plex->rgItem[k];
            // Items and tags above the printable levels cannot be selected, even when their text
            // matches the input.
            if (pitem->bLevel > e) continue;
            for (int j = 0; j < pitem->cTag; j++) {
                if (pitem->rgbTagLevel[j] <= t && strcmp(pitem->rgpszTag[j], pszInTag) == 0) {
                    pitem->rgfTagSelected[j] = 1;
                    fAny = 1;
                }
            }
        }
        return fAny;
    };

    clearAll();
    int iRet = -1;
    // One tag also means that pszInTag is set, which the strcmp in selectTags requires.
    if (pin->cLemma == 1 && cTagOfFirst == 1) {
        int fAny = 0;
        for (int i = 0; i < clex; i++) {
            if (strcmp(rgplex[i]->pszLemma, pin->rgLemma[0].pszLemma) != 0) continue;
            // Several records may share the lemma, and each that has the tag is selected.
            rgplex[i]->fSelected = selectTags(rgplex[i]);
            fAny |= rgplex[i]->fSelected;
        }
        if (fAny) return 0;
        iRet = -2;
    }
    clearAll();
    int fAny = 0;
    // Second attempt: the tag decides and the lemma is ignored. Without an input tag it is
    // skipped, since there is nothing to compare.
    if (pszInTag) {
        for (int i = 0; i < clex; i++) {
            if (selectTags(rgplex[i])) rgplex[i]->fSelected = fAny = 1;
        }
    }
    if (!fAny) {
        // Last resort: the first item within the item level, with its first tag within the tag
        // level. fAny ends all the loops after one item.
        for (int i = 0; i < clex && !fAny; i++) {
            for (int k = 0; k < rgplex[i]->cItem && !fAny; k++) {
                lexItemRecType* pitem = &rgplex[i]->rgItem[k];
                if (pitem->bLevel > e) continue;
                rgplex[i]->fSelected = fAny = 1;
                for (int j = 0; j < pitem->cTag; j++) {
                    if (pitem->rgbTagLevel[j] <= t) {
                        pitem->rgfTagSelected[j] = 1;
                        break;
                    }
                }
            }
        }
    }
    return iRet;
}

int SprintCesFormat(morfaRunRecType* prun, const lexRecType* plex, const lexItemRecType* pitem, int fLT,
                    int t, std::string* psOut) {
    parMainRecType* pparMain = prun->pparMain;
    // The element starts by source ("ad", "au", "ax"), each written with one append.
    static const char* const c_rgszMMl[3] = {"<MMl src=\"ad\">", "<MMl src=\"au\">", "<MMl src=\"ax\">"};
    static const char* const c_rgszMMt[3] = {"<MMt src=\"ad\">", "<MMt src=\"au\">", "<MMt src=\"ax\">"};
    // Length of each string in the two tables above, all of which have the same form; any change
    // to them must keep this number right.
    const size_t cchMM = 14;
    size_t cchStart = psOut->size();
    int iSrc = 0;
    // The first tag's pattern sets the source for the whole item, even when a different tag is
    // printed.
    if (pitem->cTag > 0 && strcmp(pitem->rgpszTagPattern[0], c_szPatternUnk) == 0) iSrc = 1;
    if (pitem->cTag > 0 && strcmp(pitem->rgpszTagPattern[0], c_szPatternUnkX) == 0) iSrc = 2;
    if (fLT)
        psOut->append("<l>", 3);
    else
        psOut->append(c_rgszMMl[iSrc], cchMM);
    psOut->append(plex->pszLemma);
    AppendCategory(pitem->pszSynt, pparMain->szSyntSep, psOut);
    AppendCategory(pitem->pszSem, pparMain->szSemSep, psOut);
    AppendCategory(pitem->pszStyle, pparMain->szStyleSep, psOut);
    AppendComments(pitem->pszExpl, pparMain->szDescSep, psOut);
    AppendRootEnding(prun, plex->pszForm, pitem->cEnding, psOut);
    int cWritten = 0;
    for (int j = 0; j < pitem->cTag; j++) {
        // In <l> form the selection marks decide and the level is ignored; in <MMl> form only the
        // tags exactly at level t are written.
        if (fLT ? !pitem->rgfTagSelected[j] : pitem->rgbTagLevel[j] != t) continue;
        if (pparMain->fPatternsOut) {
            psOut->append("<pn>");
            psOut->append(pitem->rgpszTagPattern[j]);
        }
        if (fLT)
            psOut->append("<t>", 3);
        else
            psOut->append(c_rgszMMt[iSrc], cchMM);
        // An unknown tag leaves a partial element in the output, so the caller has to give up the
        // text.
        if (ConvertTag(prun, pitem->rgpszTag[j], psOut) > 0) return 1;
        cWritten++;
    }
    // The lemma part is written before it is known whether any tag follows. If none did, the text
    // is cut back to its old length and -1 tells PrintLex that nothing was added.
    if (cWritten == 0) {
        psOut->resize(cchStart);
        return -1;
    }
    return 0;
}

int PrintLex(morfaRunRecType* prun, lexRecType** rgplex, int clex, int m, int e, int t,
             std::string* psOut) {
    int fWritten = 0;
    int iRet;
    // Mode 1 prints all records as <MMl>, mode 0 the selected ones as <l>, and mode -1 first
    // selects the first record and its first tag and then works like mode 0.
    if (m == -1 && clex > 0) {
        rgplex[0]->fSelected = 1;
        if (rgplex[0]->cItem > 0 && rgplex[0]->rgItem[0].cTag > 0)
            rgplex[0]->rgItem[0].rgfTagSelected[0] = 1;
    }
    for (int i = 0; i < clex; i++) {
        lexRecType* plex = rgplex[i];
        if (m != 1 && !plex->fSelected) continue;
        for (int k = 0; k < plex->cItem; k++) {
            // The level must be equal to e, so items that MergeLex set to level 2 are passed over.
            if (plex->rgItem[k].bLevel != e) continue;
            iRet = SprintCesFormat(prun, plex, &plex->rgItem[k], m != 1, t, psOut);
            if (iRet > 0) return m == 1 ? 868 : 869;
            if (iRet == 0) fWritten = 1;
        }
        // A selected record may have its selected tag in an item outside level e. While nothing
        // has been written yet, the first item with a selected tag is printed whatever its level.
        if (m != 1 && !fWritten) {
            for (int k = 0; k < plex->cItem; k++) {
                const lexItemRecType* pitem = &plex->rgItem[k];
                int fSel = 0;
                for (int j = 0; j < pitem->cTag && !fSel; j++) fSel = pitem->rgfTagSelected[j];
                if (!fSel) continue;
                iRet = SprintCesFormat(prun, plex, pitem, 1, t, psOut);
                if (iRet > 0) return 869;
                if (iRet == 0) fWritten = 1;
                break;
            }
        }
    }
    // Printing nothing is reported as a failure, because the callers expect at least one element
    // at the levels found.
    return fWritten ? 0 : 1;
}

int PrintInputLT(morfaRunRecType* prun, const inputLTRecType* pin, const char* pszMarker,
                 std::string* psOut) {
    for (int i = 0; i < pin->cLemma; i++) {
        const inputLemmaRecType* plem = &pin->rgLemma[i];
        psOut->append("<l>");
        psOut->append(plem->pszLemma);
        psOut->append(plem->pszSuffix);
        // The marker stands behind the suffix and before <R>: lemma "pes" with suffix "_x" and
        // marker "_(?)" gives "<l>pes_x_(?)".
        psOut->append(pszMarker);
        AppendInputRootEnding(plem, psOut);
        for (int j = 0; j < pin->cTag; j++) {
            if (pin->rgTag[j].fMD || pin->rgTag[j].iLemma != i) continue;
            psOut->append("<t>");
            if (ConvertTag(prun, pin->rgTag[j].pszTag, psOut) > 0) return 1;
        }
    }
    return 0;
}

int PrintInputMDLT(morfaRunRecType* prun, const inputLTRecType* pin, std::string* psOut) {
    for (int i = 0; i < pin->cMDLemma; i++) {
        const inputLemmaRecType* plem = &pin->rgMDLemma[i];
        if (plem->pszAttr[0]) {
            // The stored attribute text brings its own '>', so the start is left open here; the
            // same holds for <MDt> below.
            psOut->append("<MDl ");
            psOut->append(plem->pszAttr);
        } else {
            psOut->append("<MDl>");
        }
        psOut->append(plem->pszLemma);
        psOut->append(plem->pszSuffix);
        AppendInputRootEnding(plem, psOut);
        for (int j = 0; j < pin->cTag; j++) {
            const inputTagRecType* ptag = &pin->rgTag[j];
            if (!ptag->fMD || ptag->iLemma != i) continue;
            if (ptag->pszAttr[0]) {
                psOut->append("<MDt ");
                psOut->append(ptag->pszAttr);
            } else {
                psOut->append("<MDt>");
            }
            // A tag missing from the table is copied as it is, so unlike PrintInputLT this
            // function does not fail on unknown tags.
            AppendTagQuiet(prun, ptag->pszTag, psOut);
        }
    }
    return 0;
}

int MakeAmbRec(morfaRunRecType* prun, lexRecType** rgplex, int clex, int fFlag, int e, int t,
               ambRecType* pamb) {
    pamb->cTag = 0;
    for (int i = 0; i < clex; i++) {
        const lexRecType* plex = rgplex[i];
        // With fFlag set, the level of each item decides. Without it a record is taken if it is
        // selected or has an item at level e, and then all its items are searched.
        if (!fFlag) {
            int fTake = plex->fSelected;
            for (int k = 0; k < plex->cItem && !fTake; k++) fTake = plex->rgItem[k].bLevel == e;
            if (!fTake) continue;
        }
        for (int k = 0; k < plex->cItem; k++) {
            const lexItemRecType* pitem = &plex->rgItem[k];
            if (fFlag && pitem->bLevel != e) continue;
            for (int j = 0; j < pitem->cTag; j++) {
                // A tag at another level gets in only when selection counts (fFlag is zero) and
                // the tag is selected.
                if (pitem->rgbTagLevel[j] != t && (fFlag || !pitem->rgfTagSelected[j])) continue;
                if (AmbInsert(prun, pamb, pitem->rgpszTag[j], plex->pszLemma) != 0) return 1;
            }
        }
    }
    return 0;
}

int lemmatize(morfaRunRecType* prun) {
    parMainRecType* pparMain = prun->pparMain;
    const tokenRecType* ptok = &prun->tok;
    const char* szFormIn = ptok->szFormIn;
    const char* pszLemma = ptok->szLemma;
    outRecType* pout = &prun->out;
    // The work area is made at the first token and then kept in the run record. Each pointer
    // starts at the record of the same index.
    if (!prun->pwork) {
        lemmaWorkRecType* pwNew = new (std::nothrow) lemmaWorkRecType;
        if (!pwNew) return MORFA_RC_ALLOC;
        for (int i = 0; i < MORFA_MAXNO_LEMMAS; i++) pwNew->rgplex[i] = &pwNew->rglex[i];
        pwNew->cplexMoved = 0;
        pwNew->sMorph.reserve(MORFA_CB_MORPH);
        prun->pwork = pwNew;
    }
    lemmaWorkRecType* pw = prun->pwork;
    parMainRecType* ppar = pparMain;
    int fAnnot = pszLemma && pszLemma[0] != '\0';
    int iRet;
    if (fAnnot) {
        // The annotation is parsed before anything is written, so a malformed one produces no
        // partial output for this token.
        iRet = ParseLemmaTag(prun, pszLemma, &pw->in);
        if (iRet != 0) return iRet;
    }
    // The token and its following dot text go out before the cache lookup, because cached texts
    // contain only what comes after them.
    WriteOutputSz(pout, szFormIn);
    if (ptok->fPhDot) WriteOutputSz(pout, ptok->szPhDot[0] ? ptok->szPhDot : ".");

    // Tokens marked as numbers or abbreviations are analysed apart from the caches: their key does
    // not tell them from the same text without the mark.
    int fCacheable = !fAnnot && !ptok->fNum && !ptok->fAbbr;
    if (fCacheable) {
        // The key is only needed by the caches; the token text always fits szFormIn.
        char* pch = pw->szKey;
        size_t cchForm = strlen(szFormIn);
        // The key holds the flags used in the analysis besides the text. A word form "dom"
        // followed by a hyphen but no period gives "-1-dom-0-1".
        memcpy(pch, ptok->fForm ? "-1-" : "-0-", 3);
        memcpy(pch + 3, szFormIn, cchForm);
        pch += 3 + cchForm;
        memcpy(pch, ptok->fPeriodFollows ? "-1" : "-0", 2);
        memcpy(pch + 2, ptok->fHyphenFollows ? "-1" : "-0", 2);
        pch[4] = '\0';
        // A hit ends the work here, so a token without analysis that comes from a cache is not
        // written to the not-found file again.
        const char* pszCached = FindCached(prun, pw);
        if (pszCached) {
            WriteOutputSz(pout, pszCached);
            return 0;
        }
    }
    if (!fAnnot && ppar->fLemmaTagUpdate && ppar->fReportLTU)
        fprintf(MorfaLogStream(prun), "%s: update requested, but no lemma in input: %s\n", prun->szPN,
                szFormIn);

    // The last analysis sorted only its own records, the first ones; they go back in place.
    for (int i = 0; i < pw->cplexMoved; i++) pw->rgplex[i] = &pw->rglex[i];
    // Set to the full number before the analysis, so that after an early error return the next
    // call puts all pointers back. Once the real count is known it is narrowed to that.
    pw->cplexMoved = MORFA_MAXNO_LEMMAS;
    int clex = 0;
    iRet = CollectAnalyses(prun, pw, &clex);
    if (iRet != 0) return iRet;
    pw->cplexMoved = clex;

    // The string is reused and keeps its capacity from token to token.
    std::string& sMorph = pw->sMorph;
    sMorph.clear();
    pw->amb.cTag = 0;
    int fAnalysed = 0;
    if (clex > 0) {
        int e = 0, t = 0;
        if (MarkForDeletion(prun, pw->rgplex, clex) != 0) return MORFA_RC_DELETION;
        // When every analysis is marked for deletion, the token falls through to the no-analysis
        // output below.
        if (SetOutFlags(pw->rgplex, clex, &e, &t) == 0) {
            if (MergeLex(prun, pw->rgplex, clex, e, t) != 0) return MORFA_RC_MERGE;
            iRet = ComposeAnalyses(prun, fAnnot, &pw->in, pw->rgplex, clex, e, t, &pw->amb, &sMorph);
            if (iRet != 0) return iRet;
            fAnalysed = 1;
        }
    }
    if (!fAnalysed) {
        const char* pszTag = c_szNoMorph1;
        if (strlen(szFormIn) >= 2) {
            pszTag = c_szNoMorph;
            if (WriteNotFound(prun, szFormIn) != 0) {
                fprintf(stderr, "%s: cannot write to not_found_file\n", prun->szPN);
                return MORFA_RC_NFWRITE;
            }
        }
        // The placeholder tag forms a set of one, so the <Ct> element is composed in the same way
        // as for analysed tokens.
        pw->amb.cTag = 1;
        pw->amb.rgpszTag[0] = pszTag;
        sMorph.clear();
        iRet = ComposeNoAnalysis(prun, fAnnot, &pw->in, pszTag, &sMorph);
        if (iRet != 0) return iRet;
    }
    if (ppar->fAllTags) {
        // The tag set is complete only after the analyses were composed, so <Ct> is built last and
        // then inserted at the front.
        if (ComposeAmb(prun, &pw->amb, &pw->sAmb) != 0) return MORFA_RC_CTTAG;
        sMorph.insert(0, pw->sAmb);
    }
    // The length is tested before the text is cached, so a text that is too long does not enter
    // the cache. Extra elements are added later and are not counted.
    if (sMorph.size() > MORFA_MAXLEN_MORPH) {
        fprintf(stderr, "oops... length szMorph\n");
        return MORFA_RC_TOOLONG;
    }
    if (fCacheable) CacheOutput(prun, pw->szKey, sMorph);
    // Extra elements belong to annotated tokens, which are not cached, so they cannot end up in a
    // cached text.
    if (fAnnot && pw->in.cchExtra > 0) sMorph.append(pw->in.szExtra, static_cast<size_t>(pw->in.cchExtra));
    WriteOutput(pout, sMorph.data(), sMorph.size());
    return 0;
}
