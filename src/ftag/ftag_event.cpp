// Data events and gaps: the conversion of markup tokens and plain data lines into data lines, with the
// markup kept around each token (gap list and rest string) for the tagged output.
#include "ftag_event.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "ftag_sgml.h"
#include "zb_hash.h"

char szTaggerID[250];
const char* const szVirtualEnd = "<<virtualend>>";

namespace {

const char* const szPrefix = "GetEvent: ";

// Unit buffers: a tag of 246 or more characters, or a text of 3996 or more, counts as cut.
enum { EV_TAG_MAX = 248, EV_TEXT_MAX = 3998, EV_NAME_MAX = 248, EV_SRC_MAX = 247 };

std::string Fmt(const char* pszFmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* pszFmt, ...) {
    va_list va;
    va_start(va, pszFmt);
    va_list va2;
    va_copy(va2, va);
    int cb = vsnprintf(nullptr, 0, pszFmt, va);
    va_end(va);
    std::string s(cb > 0 ? cb : 0, '\0');
    if (cb > 0) vsnprintf(&s[0], cb + 1, pszFmt, va2);
    va_end(va2);
    return s;
}

[[noreturn]] void EventFatal(const pdfRecType* ppdf, const std::string& s) {
    zb_LnFatalError(ZB_MOD_APP, 32, ppdf->lLine, s.c_str());
}

void EventWarning(const pdfRecType* ppdf, const std::string& s) {
    zb_LnWarning(ZB_MOD_APP, 32, ppdf->lLine, s.c_str());
}

// The first 20 characters of the data line buffer, and "..." when it holds 20 or more. The buffer may
// not have been filled yet, so no more than its first 20 bytes are looked at.
std::string LineStart(const char* pszDataLine, int cbMax) {
    size_t cbLook = cbMax < 20 ? (cbMax > 0 ? static_cast<size_t>(cbMax) : 0) : 20;
    size_t cb = strnlen(pszDataLine, cbLook);
    std::string s(pszDataLine, cb);
    if (cb >= 20) s += "...";
    return s;
}

// Where a candidate tag lies in the event's tag area, and its length.
struct tagRefRecType {
    size_t ich;
    size_t cch;
};

// The state of one GetEvent call in markup. One record serves every call (GetEvent clears it first),
// so that its buffers are allocated once and not again for every token.
struct eventRecType {
    int fComplete;   // the token is complete: emit at the next unit
    int fEndOfData;  // the end of the data was seen
    // Candidate tags in order of first appearance, each ended by a NUL, and where each begins; the
    // data line lists them the other way round, the most recent first.
    std::string sTagArea;
    std::vector<tagRefRecType> rgTag;
    std::string sFirstTag;
    std::string sTag;  // true tag
    std::string sForm;
    std::string sLemma;
    int fHaveTag;    // a t element was taken
    int fHaveLemma;  // an l element was taken
    gapRecType* pgapTail;
    std::string sLine;             // the data line as Emit builds it
    std::vector<char> vchClasses;  // the classes as Emit builds them

    void Clear() {
        fComplete = fEndOfData = fHaveTag = fHaveLemma = 0;
        sTagArea.clear();
        rgTag.clear();
        sFirstTag.clear();
        sTag.clear();
        sForm.clear();
        sLemma.clear();
        pgapTail = nullptr;
    }
};

eventRecType evShared;

// Adds a candidate tag unless it is already in the list.
void PushTag(eventRecType* pev, const char* pszTag) {
    size_t cch = strlen(pszTag);
    for (const tagRefRecType& tr : pev->rgTag)
        if (tr.cch == cch && memcmp(pev->sTagArea.data() + tr.ich, pszTag, cch) == 0) return;
    pev->rgTag.push_back({pev->sTagArea.size(), cch});
    pev->sTagArea.append(pszTag, cch);
}

// True when the NUL-terminated name held in a buffer of at least N bytes equals the literal.
template <size_t N>
inline bool NameIs(const char* pszName, const char (&szLiteral)[N]) {
    return memcmp(pszName, szLiteral, N) == 0;
}

// Adds a gap string unless gaps are switched off (training mode).
void Gap(pdfRecType* ppdf, const modelRecType* pmodel, const char* pszText, gapRecType** ppgap,
         eventRecType* pev, const char* pszSuffix, const char* pszMsg) {
    if (pmodel->fProgMode == 0) return;
    if (AddToGap(ppdf, pszText, ppgap, &pev->pgapTail, pszSuffix) != 0)
        EventFatal(ppdf, Fmt(pszMsg, szPrefix, ppdf->szTag, ppdf->iState));
}

// Reads the next unit into the reader's tag, text and tag name; at the end of the data the token under
// way (or an empty one) is made complete.
void ReadUnit(pdfRecType* ppdf, eventRecType* pev, const char* pszDataLine, int cbMax) {
    int iRes = GetSGMLTagText(ppdf->szTag, EV_TAG_MAX, ppdf->szText, EV_TEXT_MAX, ppdf);
    if (iRes == SGML_EOD) {
        ppdf->iState = PDF_STATE_TOKEN;
        pev->fComplete = 1;
        pev->fEndOfData = 1;
        ppdf->szTagName[0] = '\0';
        return;
    }
    if (iRes != 0)
        EventFatal(ppdf, Fmt("%s%s%d: Tag \"%s\", Text \"%s\": ", szPrefix,
                             "Tag/Text truncated or reading error, state ", ppdf->iState, ppdf->szTag,
                             ppdf->szText) +
                             LineStart(pszDataLine, cbMax));
    if (GetSGMLTagName(ppdf->szTagName, EV_NAME_MAX, ppdf->szTag) != 0)
        EventFatal(ppdf, Fmt("%sTag name (%s) too long", szPrefix, ppdf->szTag));
}

// Elements that close the current token: f, d, s, p, w, c, i, doc and wdoc as start or end tags, and
// the glue mark D (a start tag only).
bool IsTokenEnd(const char* pszName) {
    if (pszName[0] == 'D') return pszName[1] == '\0';
    const char* psz = pszName[0] == '/' ? pszName + 1 : pszName;
    switch (psz[0]) {
        case 'f':
        case 's':
        case 'p':
        case 'c':
        case 'i':
            return psz[1] == '\0';
        case 'd':
            return psz[1] == '\0' || (psz[1] == 'o' && psz[2] == 'c' && psz[3] == '\0');
        case 'w':
            return psz[1] == '\0' || (psz[1] == 'd' && psz[2] == 'o' && psz[3] == 'c' && psz[4] == '\0');
        default:
            return false;
    }
}

// Converts a tag read from an MMt (fMMt) or t element and checks its length; fatal on failure.
std::string CheckedTag(pdfRecType* ppdf, const modelRecType* pmodel, const char* pszTag, int fMMt,
                       const std::string& sForm) {
    char szConv[PDF_TEXT_SIZE];
    int iRes = ConvertTag(ppdf, szConv, sizeof(szConv), pszTag);
    if (iRes == 1) EventFatal(ppdf, Fmt("%sTag %s not found in %s", szPrefix, pszTag, ppdf->szTagTable));
    // A converted tag that did not fit the buffer is far too long for a tag.
    std::string sTag = iRes == 0 || iRes == 3 ? szConv : pszTag;
    if (static_cast<int>(sTag.size()) != pmodel->cTagElem || iRes == 3) {
        if (fMMt)
            EventFatal(ppdf, Fmt("%sToo short/long tag (!= %d): %s, szForm", szPrefix, pmodel->cTagElem,
                                 sTag.c_str()));
        EventFatal(ppdf, Fmt("%sToo short/long tag (!= %d): %s, form %s", szPrefix, pmodel->cTagElem,
                             sTag.c_str(), sForm.c_str()));
    }
    return sTag;
}

// One element inside a token.
void InsideToken(pdfRecType* ppdf, const modelRecType* pmodel, eventRecType* pev, gapRecType** ppgap,
                 char* pszRest, int cbMax) {
    const char* pszName = ppdf->szTagName;
    if (NameIs(pszName, "MMl")) {
        Gap(ppdf, pmodel, nullptr, ppgap, pev, "", "%scannot add lemma <MMl> to gap (tag %s), state %d");
    } else if (NameIs(pszName, "MMt")) {
        const char* pszTag = ppdf->szText;
        if (!*pszTag) {
            EventWarning(
                ppdf, Fmt("%sEmpty %s tag (form %s) replaced by X", szPrefix, "MMt", pev->sForm.c_str()));
            pszTag = "X";
        }
        std::string sTag = CheckedTag(ppdf, pmodel, pszTag, 1, pev->sForm);
        PushTag(pev, sTag.c_str());
        Gap(ppdf, pmodel, sTag.c_str(), ppgap, pev, "", "%scannot add tag <MMt> to gap (tag %s), state %d");
        if (pev->sFirstTag.empty()) pev->sFirstTag = sTag;
    } else if (NameIs(pszName, "Ct")) {
        // The list of all tags of the form is made again by the analyzer when asked for.
    } else if (NameIs(pszName, "MDl") || NameIs(pszName, "MDt")) {
        fprintf(stderr, "DOING MDL/MDt!!! %s, %s\n", ppdf->szTag, ppdf->szText);
        if (GetSGMLTagSrcAttr(ppdf->szSrcAttr, EV_SRC_MAX, ppdf->szTag) != 0)
            EventFatal(ppdf, Fmt("%sProblem parsing src attr (%s) too long (%d)", szPrefix, ppdf->szTag,
                                 ppdf->iState));
        if (strcmp(ppdf->szSrcAttr, szTaggerID) != 0)
            Gap(ppdf, pmodel, nullptr, ppgap, pev, "", "%scannot add MDt/MDl to gap (tag %s), state %d");
    } else if (NameIs(pszName, "l")) {
        // Only the first lemma counts; later ones are kept in the gap for the output.
        if (!pev->fHaveLemma) {
            pev->fHaveLemma = 1;
            if (!ppdf->szText[0]) {
                EventWarning(
                    ppdf, Fmt("%sEmpty lemma (form %s) replaced by %s", szPrefix, pev->sForm.c_str(), "="));
                pev->sLemma = "=";
            } else {
                pev->sLemma = ppdf->szText;
            }
        }
        Gap(ppdf, pmodel, nullptr, ppgap, pev, "", "%scannot add lemma <l> to gap (tag %s), state %d");
    } else if (NameIs(pszName, "t")) {
        std::string sTag;
        if (!ppdf->szText[0]) {
            EventWarning(ppdf, Fmt("%sEmpty tag (form %s) replaced by X", szPrefix, pev->sForm.c_str()));
            sTag = "X";
        } else {
            sTag = CheckedTag(ppdf, pmodel, ppdf->szText, 0, pev->sForm);
        }
        if (!pev->fHaveTag) {
            pev->fHaveTag = 1;
            pev->sTag = sTag;
        }
        Gap(ppdf, pmodel, sTag.c_str(), ppgap, pev, "", "%scannot add tag <t> to gap (tag %s), state %d");
    } else {
        size_t cbTag = strlen(ppdf->szTag), cbText = strlen(ppdf->szText);
        size_t cbRest = strlen(pszRest);
        if (static_cast<long>(cbRest + cbTag + cbText + 2) >= cbMax)
            EventFatal(ppdf, Fmt("%sTag/Text too long (>= %d): %s%s", szPrefix,
                                 static_cast<int>(cbTag + cbText), ppdf->szTag, ppdf->szText));
        memcpy(pszRest + cbRest, ppdf->szTag, cbTag);
        memcpy(pszRest + cbRest + cbTag, ppdf->szText, cbText + 1);
    }
}

// Appends a form or lemma to the data line, each '|' in it written as FT_DATA_BAR.
void AppendField(std::string* psLine, const std::string& sField) {
    size_t ich = psLine->size();
    *psLine += sField;
    while ((ich = psLine->find('|', ich)) != std::string::npos) (*psLine)[ich++] = FT_DATA_BAR;
}

// Builds the data line of the token gathered so far.
void Emit(char* pszDataLine, int cbMax, pdfRecType* ppdf, const modelRecType* pmodel, eventRecType* pev,
          gapRecType** ppgap) {
    if (pev->rgTag.empty()) {
        // No candidates: the end of the data, or a token without MMt, becomes a sentence boundary.
        pev->sForm = ppdf->szSentForm;
        pev->sLemma = ppdf->szSentLemma;
        pev->sTag = ppdf->szSentTag;
        PushTag(pev, ppdf->szSentTag);
        // The current tag stays the reader's: it has not been consumed and opens the next event.
        char szTagSave[PDF_NAME_SIZE];
        memcpy(szTagSave, ppdf->szTag, sizeof(szTagSave));
        zb_StrCopy(ppdf->szTag, sizeof(ppdf->szTag), szVirtualEnd);
        Gap(ppdf, pmodel, "", ppgap, pev, "", "%scannot add EOF indicator to gap (tag %s), state %d");
        memcpy(ppdf->szTag, szTagSave, sizeof(szTagSave));
    }
    if (pev->sLemma.empty()) pev->sLemma = "=";
    if (pev->sTag.empty()) pev->sTag = pev->sFirstTag;

    // The data line: tag | classes | form | lemma | > candidates. A class holds the values that the
    // candidates give its category, in ascending byte order (as CreateACs sorts them) and without
    // repetitions; the candidates come most recent first.
    std::string& sLine = pev->sLine;
    sLine.assign(pev->sTag);
    sLine += '|';
    const size_t cTE = pmodel->cTagElem > 0 ? static_cast<size_t>(pmodel->cTagElem) : 0;
    const size_t cTags = pev->rgTag.size();
    // Room for the longest classes: every byte value once, or every candidate's value.
    const size_t cbClasses = cTE * ((cTags < 255 ? cTags : 255) + 1);
    if (pev->vchClasses.size() < cbClasses) pev->vchClasses.resize(cbClasses);
    char* pchStart = pev->vchClasses.data();
    char* pch = pchStart;
    const char* pchArea = pev->sTagArea.data();
    for (size_t k = 0; k < cTE; k++) {
        char* pchClass = pch;
        for (const tagRefRecType& tr : pev->rgTag) {
            // Characters beyond the categories (a tag longer than cTagElem) belong to no class.
            if (k >= tr.cch) continue;
            const unsigned char uch = static_cast<unsigned char>(pchArea[tr.ich + k]);
            char* pchAt = pchClass;
            while (pchAt < pch && static_cast<unsigned char>(*pchAt) < uch) pchAt++;
            if (pchAt < pch && static_cast<unsigned char>(*pchAt) == uch) continue;
            for (char* pchTo = pch++; pchTo > pchAt; pchTo--) *pchTo = pchTo[-1];
            *pchAt = static_cast<char>(uch);
        }
        *pch++ = '/';
    }
    sLine.append(pchStart, static_cast<size_t>(pch - pchStart));
    sLine += '|';
    AppendField(&sLine, pev->sForm);
    sLine += '|';
    AppendField(&sLine, pev->sLemma);
    sLine += "|>";
    for (size_t i = cTags; i-- > 0;) {
        sLine.append(pchArea + pev->rgTag[i].ich, pev->rgTag[i].cch);
        sLine += '/';
    }

    // What does not fit stays cut in the buffer, for the message.
    size_t cb = sLine.size();
    const bool fFits = cb < static_cast<size_t>(cbMax);
    if (!fFits) cb = static_cast<size_t>(cbMax) - 1;
    memcpy(pszDataLine, sLine.data(), cb);
    pszDataLine[cb] = '\0';
    if (!fFits)
        EventFatal(ppdf, Fmt("%sOutput data line too long (>= %ld): %s", szPrefix, static_cast<long>(cbMax),
                             pszDataLine));
    ppdf->iState = PDF_STATE_BETWEEN;
    if (pev->fEndOfData) ppdf->fEnd = 1;
}

// The next line of a plain data file.
int GetPlainLine(char* pszDataLine, int cbMax, pdfRecType* ppdf) {
    ppdf->fForm = 1;
    int cb = 0;
    int fAny = 0;
    for (;;) {
        int ch = GetPDFChar(ppdf);
        if (ch == 0) break;
        fAny = 1;
        if (ch == '\n') break;
        if (cb >= cbMax - 1) {
            std::string sLine = std::string(pszDataLine, cb) + static_cast<char>(ch);
            EventFatal(ppdf, Fmt("%sData line too long (>= %ld): ", szPrefix, static_cast<long>(cbMax)) +
                                 sLine.substr(0, 20) + (sLine.size() > 19 ? "..." : ""));
        }
        pszDataLine[cb++] = static_cast<char>(ch);
    }
    pszDataLine[cb] = '\0';
    if (!fAny) {
        ppdf->fEnd = 1;
        return -1;
    }
    return 0;
}

}  // namespace

int GetEvent(char* pszDataLine, char* pszRest, int cbMax, gapRecType** ppgap, pdfRecType* ppdf,
             modelRecType* pmodel) {
    ppdf->fForm = 0;
    *ppgap = nullptr;
    if (cbMax < 2) EventFatal(ppdf, Fmt("%sINTERNAL: data line buffer of %d bytes", szPrefix, cbMax));
    pszRest[0] = '\0';
    if (ppdf->fEnd) return -1;
    if (ppdf->iState == PDF_STATE_PLAIN) return GetPlainLine(pszDataLine, cbMax, ppdf);

    eventRecType& ev = evShared;
    ev.Clear();
    for (;;) {
        switch (ppdf->iState) {
            case PDF_STATE_START:
                ppdf->iState = PDF_STATE_BETWEEN;
                break;
            case PDF_STATE_BETWEEN: {
                const char* pszName = ppdf->szTagName;
                int fForm = NameIs(pszName, "f");
                int fSent = NameIs(pszName, "s");
                int fNonWord = NameIs(pszName, "d");
                if (fForm || fSent || fNonWord) {
                    size_t cb = strlen(ppdf->szText);
                    if (cb > FT_FORM_MAX)
                        EventFatal(ppdf, Fmt("%sForm too long (>= %d): %s", szPrefix, static_cast<int>(cb),
                                             ppdf->szText));
                }
                if (fSent) {
                    Gap(ppdf, pmodel, nullptr, ppgap, &ev, "",
                        "%sMemory: cannot add to gap (tag %s), state %d");
                    ev.sForm = ppdf->szSentForm;
                    ev.sLemma = ppdf->szSentLemma;
                    ev.sTag = ppdf->szSentTag;
                    PushTag(&ev, ppdf->szSentTag);
                    ev.fComplete = 1;
                    ppdf->iState = PDF_STATE_TOKEN;
                } else if (fForm || fNonWord) {
                    if (fForm) ppdf->fForm = 1;
                    ev.sForm = ppdf->szText;
                    ppdf->iState = PDF_STATE_TOKEN;
                    Gap(ppdf, pmodel, nullptr, ppgap, &ev, "",
                        "%sMemory: cannot add form to gap (tag %s), state %d");
                } else {
                    Gap(ppdf, pmodel, nullptr, ppgap, &ev, "\n", "%scannot add to gap (tag %s), state %d");
                }
                break;
            }
            case PDF_STATE_TOKEN:
                if (ev.fComplete || IsTokenEnd(ppdf->szTagName)) {
                    Emit(pszDataLine, cbMax, ppdf, pmodel, &ev, ppgap);
                    return 0;
                }
                InsideToken(ppdf, pmodel, &ev, ppgap, pszRest, cbMax);
                break;
            default:
                EventFatal(ppdf, Fmt("%sINTERNAL: ?? Parsing state (%d) after: ", szPrefix, ppdf->iState) +
                                     LineStart(pszDataLine, cbMax));
        }
        ReadUnit(ppdf, &ev, pszDataLine, cbMax);
    }
}

int InsertEvent(char* psz, int cbMax, const char* pszTag, const char* pszACs, const char* pszForm,
                const char* pszLemma, const char* pszTags) {
    if (cbMax <= 0) return 2;
    // What does not fit stays cut in the output, for the caller's message.
    const char* rgpszPart[] = {pszTag, "|", pszACs, "|", pszForm, "|", pszLemma, "|>", pszTags};
    size_t cbRoom = static_cast<size_t>(cbMax) - 1, cb = 0;
    int fFits = 1;
    for (const char* pszPart : rgpszPart) {
        size_t cbPart = strlen(pszPart);
        if (cbPart > cbRoom - cb) {
            cbPart = cbRoom - cb;
            fFits = 0;
        }
        memcpy(psz + cb, pszPart, cbPart);
        cb += cbPart;
    }
    psz[cb] = '\0';
    return fFits ? 0 : 2;
}

int CreateACs(zb_llsz** ppllAC, zb_listsz* plTags, const modelRecType* pmodel) {
    if (!*ppllAC) {
        zb_llsz** ppTail = ppllAC;
        for (int i = 0; i < pmodel->cTagElem; i++) {
            *ppTail = zb_llszNew(nullptr);
            if (!*ppTail) return 1;
            ppTail = &(*ppTail)->pNext;
        }
    }
    for (zb_listsz* p = plTags; p; p = p->pNext) {
        // Characters beyond the lists (a tag longer than cTagElem) belong to no category.
        zb_llsz* pll = *ppllAC;
        for (const char* pch = p->psz; *pch && pll; pch++, pll = pll->pNext) {
            char sz[2] = {*pch, '\0'};
            if (!zb_listszSortIn(&pll->pHead, sz, ZB_SORT_ASC, 1)) return 2;
        }
    }
    return 0;
}

namespace {

// The slots of a reader's kept tag conversions: 2 to the power kcTagConvBits.
const int kcTagConvBits = 10;
const size_t kcTagConv = size_t{1} << kcTagConvBits;

// What the tag tables give the tag, into *pconv (its kept bytes untouched).
void LookUpTag(const pdfRecType* ppdf, const char* pszTag, tagConvRecType* pconv) {
    const char* pszKey = nullptr;
    const char* pszValue = nullptr;
    long lData = 0;
    int fFound = 0;
    pconv->fKey = zb_HashFindFirstPtr(ppdf->phTagTable, pszTag, &pszKey, &pszValue, &lData, &fFound) == 0;
    pconv->pszValue = pconv->fKey ? pszValue : nullptr;
    pconv->fValue =
        !pconv->fKey && ppdf->phTagTableInv &&
        zb_HashFindFirstPtr(ppdf->phTagTableInv, pszTag, &pszKey, &pszValue, &lData, &fFound) == 0;
}

}  // namespace

int ConvertTag(pdfRecType* ppdf, char* pszOut, int cbOut, const char* pszTag) {
    if (!ppdf->phTagTable) return -1;
    // The tables do not change while they are loaded: a short tag is looked up in them once, and
    // what they give it is kept for the tables it came from.
    if (ppdf->phConvTable != ppdf->phTagTable || ppdf->phConvTableInv != ppdf->phTagTableInv) {
        ppdf->rgTagConv.clear();
        ppdf->phConvTable = ppdf->phTagTable;
        ppdf->phConvTableInv = ppdf->phTagTableInv;
    }
    tagConvRecType convOwn{{0, 0}, false, false, nullptr};
    tagConvRecType* pconv = &convOwn;
    const size_t cch = strnlen(pszTag, sizeof(convOwn.rgw));
    if (cch > 0 && cch < sizeof(convOwn.rgw)) {
        uint64_t rgw[2] = {0, 0};
        memcpy(rgw, pszTag, cch);
        if (ppdf->rgTagConv.empty()) ppdf->rgTagConv.assign(kcTagConv, convOwn);
        // The top bits of the products, which every byte of a tag reaches (tags differ mostly late).
        const uint64_t h = (rgw[0] * 0x9E3779B97F4A7C15ull) ^ (rgw[1] * 0xC2B2AE3D27D4EB4Full);
        pconv = &ppdf->rgTagConv[static_cast<size_t>(h >> (64 - kcTagConvBits))];
        if (pconv->rgw[0] != rgw[0] || pconv->rgw[1] != rgw[1]) {
            LookUpTag(ppdf, pszTag, pconv);
            pconv->rgw[0] = rgw[0];
            pconv->rgw[1] = rgw[1];
        }
    } else {
        LookUpTag(ppdf, pszTag, pconv);
    }
    if (pconv->fKey) {
        if (cbOut <= 0) return 3;
        const char* pszValue = pconv->pszValue ? pconv->pszValue : "";
        return zb_StrCopy(pszOut, static_cast<size_t>(cbOut), pszValue) ? 3 : 0;
    }
    return pconv->fValue ? -2 : 1;
}

// A block of the gap store: the nodes and strings of AddToGap lie one after the other behind this
// head. The block counts its nodes not yet released; when the last one goes, the block is used again
// from its start. A window's gap lists are released together when the next window is read, but the
// words carried into that window keep theirs, so a block lives on as long as any node in it.
struct gapBlockRecType {
    long clLive;
    size_t cbUsed;  // bytes given out behind the head
};

namespace {

// Gap nodes allocated and not yet released: a statistic of the loaders, which hand the nodes on.
long s_clGapNodes = 0;

constexpr size_t kcbGapBlock = 1 << 16;  // the bytes of a block behind its head
constexpr size_t kcbGapAlign = alignof(gapRecType);
constexpr size_t kcbGapHead = (sizeof(gapBlockRecType) + kcbGapAlign - 1) / kcbGapAlign * kcbGapAlign;

// The gap store: every block, the one nodes are taken from, and the blocks whose nodes have all been
// released. The blocks are released with the store, at the end of the program.
struct gapStoreRecType {
    std::vector<gapBlockRecType*> rgpBlock;
    gapBlockRecType* pCurrent = nullptr;
    std::vector<gapBlockRecType*> rgpFree;
    ~gapStoreRecType() {
        for (gapBlockRecType* p : rgpBlock) zb_Free(p);
    }
};
gapStoreRecType gsGap;

inline char* BlockBytes(gapBlockRecType* pBlock) {
    return reinterpret_cast<char*>(pBlock) + kcbGapHead;
}

// cb bytes (a multiple of kcbGapAlign, at most kcbGapBlock) from the current block, or from a fresh
// one when it is full; *ppBlock is the block. Fatal when out of memory.
void* GapBytes(size_t cb, gapBlockRecType** ppBlock) {
    gapBlockRecType* pBlock = gsGap.pCurrent;
    if (!pBlock || kcbGapBlock - pBlock->cbUsed < cb) {
        if (!gsGap.rgpFree.empty()) {
            pBlock = gsGap.rgpFree.back();
            gsGap.rgpFree.pop_back();
        } else {
            pBlock =
                static_cast<gapBlockRecType*>(zb_LongAlloc(static_cast<long>(kcbGapHead + kcbGapBlock)));
            gsGap.rgpBlock.push_back(pBlock);
        }
        pBlock->clLive = 0;
        pBlock->cbUsed = 0;
        gsGap.pCurrent = pBlock;
    }
    void* p = BlockBytes(pBlock) + pBlock->cbUsed;
    pBlock->cbUsed += cb;
    pBlock->clLive++;
    *ppBlock = pBlock;
    return p;
}

// A node of the block released: the block is used again once it holds none (from its start when it
// is the current one; otherwise it waits among the free blocks).
void ReleaseGapNode(gapBlockRecType* pBlock) {
    if (--pBlock->clLive > 0) return;
    if (pBlock == gsGap.pCurrent)
        pBlock->cbUsed = 0;
    else
        gsGap.rgpFree.push_back(pBlock);
}

}  // namespace

long GapNodeCount() {
    return s_clGapNodes;
}

int AddToGap(pdfRecType* ppdf, const char* pszText, gapRecType** ppHead, gapRecType** ppTail,
             const char* pszSuffix) {
    if (!pszText) pszText = ppdf->szText;
    if (!pszSuffix) pszSuffix = "";
    size_t cbTag = strlen(ppdf->szTag), cbText = strlen(pszText), cbSuffix = strlen(pszSuffix);
    // The node and its string together: the string follows the node.
    const size_t cb = sizeof(gapRecType) + cbTag + cbText + cbSuffix + 1;
    const size_t cbAligned = (cb + kcbGapAlign - 1) / kcbGapAlign * kcbGapAlign;
    gapRecType* pgap;
    gapBlockRecType* pBlock = nullptr;
    if (cbAligned <= kcbGapBlock)
        pgap = static_cast<gapRecType*>(GapBytes(cbAligned, &pBlock));
    else
        pgap = static_cast<gapRecType*>(zb_LongAlloc(static_cast<long>(cb)));
    pgap->pBlock = pBlock;
    pgap->pszText = reinterpret_cast<char*>(pgap + 1);
    memcpy(pgap->pszText, ppdf->szTag, cbTag);
    memcpy(pgap->pszText + cbTag, pszText, cbText);
    memcpy(pgap->pszText + cbTag + cbText, pszSuffix, cbSuffix + 1);
    pgap->pNext = nullptr;
    s_clGapNodes++;
    gapRecType* pTail = ppTail ? *ppTail : nullptr;
    if (!pTail && *ppHead)
        for (pTail = *ppHead; pTail->pNext; pTail = pTail->pNext) {
        }
    if (pTail)
        pTail->pNext = pgap;
    else
        *ppHead = pgap;
    if (ppTail) *ppTail = pgap;
    return 0;
}

int FreeGap(gapRecType** ppgap) {
    gapRecType* pgap = *ppgap;
    while (pgap) {
        gapRecType* pNext = pgap->pNext;
        // A string that AddToGap placed behind its node goes with the node; others were allocated apart.
        if (pgap->pszText != reinterpret_cast<char*>(pgap + 1)) zb_Free(pgap->pszText);
        if (pgap->pBlock)
            ReleaseGapNode(pgap->pBlock);
        else
            zb_Free(pgap);
        s_clGapNodes--;
        pgap = pNext;
    }
    *ppgap = nullptr;
    return 0;
}

int PrintGap(const gapRecType* pgap) {
    for (; pgap; pgap = pgap->pNext) fprintf(stderr, "    gap: |%s|\n", pgap->pszText);
    return 0;
}
