// The analyzer's input scanner: a hand-written longest-match matcher with the states INITIAL, FORM
// and FOLLOW over a large input window, with buffered output; see docs/internals/morfa-scanner.md.
#include "morfa_scan.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "morfa_lemma.h"
#include "morfa_out.h"
#include "zb_check.h"

namespace {

// Input window and output buffer sizes. The input window also bounds the look-ahead of one match.
enum { CB_INWINDOW = 1 << 20, CB_OUTBUF = 1 << 20 };

enum scanStateType { SCAN_INITIAL, SCAN_FORM, SCAN_FOLLOW };

// One running scan: the unconsumed input is the run's input window [iPos, iEnd). The window and
// the output buffer stay with the run record from one scan to the next: a driver scans once, but a
// caller that scans many short texts would otherwise allocate and clear 2 MiB for each.
struct scanRecType {
    morfaRunRecType* prun;
    tokenRecType* ptok;
    outRecType* pout;
    int fdIn;
    char* pchIn;  // the input window, cbIn bytes
    size_t cbIn;
    size_t iPos;
    size_t iEnd;
    bool fEOF;
    zb_utf8ScanRecType utf8;  // watches the input for UTF-8 text (a warning, once)
};

const char* ProgramName(const scanRecType* pscan) {
    return MorfaProgramName(pscan->prun);
}

[[noreturn]] void ScanFailure(scanRecType* pscan, const char* pszWhat) {
    OutFlush(pscan->pout);
    fprintf(stderr, "%s: input scanner: %s\n", ProgramName(pscan), pszWhat);
    exit(MORFA_SCAN_MACHINERY);
}

// Makes more input available behind iEnd; false at end of input. Moves the unconsumed bytes to
// the front of the window first. A window that is full of one match's look-ahead is fatal.
bool Refill(scanRecType* pscan) {
    if (pscan->fEOF) return false;
    if (pscan->iPos > 0) {
        size_t cb = pscan->iEnd - pscan->iPos;
        memmove(pscan->pchIn, pscan->pchIn + pscan->iPos, cb);
        pscan->iPos = 0;
        pscan->iEnd = cb;
    }
    if (pscan->iEnd >= pscan->cbIn) {
        char sz[120];
        snprintf(sz, sizeof sz, "a single match (with its look-ahead) exceeds %zu bytes", pscan->cbIn);
        ScanFailure(pscan, sz);
    }
    for (;;) {
        size_t cbFree = pscan->cbIn - pscan->iEnd;
        ssize_t n = read(pscan->fdIn, pscan->pchIn + pscan->iEnd, cbFree);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            char sz[200];
            snprintf(sz, sizeof sz, "read error on the input: %s", strerror(errno));
            ScanFailure(pscan, sz);
        }
        if (n == 0) {
            pscan->fEOF = true;
            return false;
        }
        if (zb_Utf8Scan(&pscan->utf8, pscan->pchIn + pscan->iEnd, static_cast<size_t>(n)))
            zb_Utf8Warn(stderr, ProgramName(pscan), "the input",
                        pscan->prun->pparMain ? pscan->prun->pparMain->szCharSet : nullptr);
        pscan->iEnd += static_cast<size_t>(n);
        return true;
    }
}

// Byte i of the unconsumed input (0 = current position), or -1 at end of input.
inline int Byte(scanRecType* pscan, size_t i) {
    while (pscan->iPos + i >= pscan->iEnd) {
        if (!Refill(pscan)) return -1;
    }
    return static_cast<unsigned char>(pscan->pchIn[pscan->iPos + i]);
}

inline const char* At(scanRecType* pscan, size_t i) {
    return pscan->pchIn + pscan->iPos + i;
}

inline bool IsWhite(int ch) {
    return ch == ' ' || ch == '\t' || ch == '\n';
}
inline bool IsBlank(int ch) {
    return ch == ' ' || ch == '\t';
}
inline bool IsLetter(int ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// First ch in pch[0, cb), or null. The distances in markup are mostly short: look at the first
// bytes directly before handing the rest to memchr.
inline const char* FindByte(const char* pch, size_t cb, char ch) {
    size_t cbNear = cb < 16 ? cb : 16;
    for (size_t i = 0; i < cbNear; i++) {
        if (pch[i] == ch) return pch + i;
    }
    return cb > cbNear ? static_cast<const char*>(memchr(pch + cbNear, ch, cb - cbNear)) : nullptr;
}

void Out(scanRecType* pscan, const char* pch, size_t cb) {
    WriteOutput(pscan->pout, pch, cb);
}

// Copies the next cb input bytes to the output and consumes them.
inline void CopyInput(scanRecType* pscan, size_t cb) {
    Out(pscan, At(pscan, 0), cb);
    pscan->iPos += cb;
}

// Index of the first '>' at or after index i, or 0 when the input ends before one.
size_t FindGt(scanRecType* pscan, size_t i) {
    for (;;) {
        if (Byte(pscan, i) < 0) return 0;
        size_t cbAvail = pscan->iEnd - pscan->iPos - i;
        const char* pch = FindByte(At(pscan, i), cbAvail, '>');
        if (pch) return static_cast<size_t>(pch - At(pscan, 0));
        i += cbAvail;
    }
}

// Number of white bytes from index i on; *piLastNl gets the index of the last newline among them
// (or stays untouched when there is none).
size_t WhiteRun(scanRecType* pscan, size_t i, long* piLastNl) {
    size_t iStart = i;
    for (int ch; IsWhite(ch = Byte(pscan, i)); i++) {
        if (ch == '\n' && piLastNl) *piLastNl = static_cast<long>(i);
    }
    return i - iStart;
}

// Does the first attribute token, in attribute text [iFrom, iTo) that starts with white bytes,
// begin with pszWord or carry it after a dot that is not the token's first byte?
bool AttrWordIs(scanRecType* pscan, size_t iFrom, size_t iTo, const char* pszWord) {
    const char* pch = At(pscan, 0);
    size_t i = iFrom;
    while (i < iTo && IsWhite(static_cast<unsigned char>(pch[i]))) i++;
    size_t cchWord = strlen(pszWord);
    size_t iRunEnd = i;
    while (iRunEnd < iTo && (IsLetter(static_cast<unsigned char>(pch[iRunEnd])) || pch[iRunEnd] == '.'))
        iRunEnd++;
    for (size_t j = i; j <= iRunEnd; j++) {
        bool fStart = (j == i) || (j >= i + 2 && pch[j - 1] == '.');
        if (fStart && j + cchWord <= iTo && !memcmp(pch + j, pszWord, cchWord)) return true;
    }
    return false;
}

enum tokenTagType { TAG_NONE, TAG_NUM, TAG_ABBR, TAG_FORM, TAG_OTHER };

// Rules 2-5 at a '<': the kind of token tag and, in *pcb, its length with the blanks after it.
tokenTagType MatchTokenTag(scanRecType* pscan, size_t* pcb) {
    int chName = Byte(pscan, 1);
    if (chName != 'f' && chName != 'd') return TAG_NONE;
    int ch = Byte(pscan, 2);
    size_t iGt;
    if (ch == '>') {
        iGt = 2;
    } else if (IsWhite(ch)) {
        iGt = FindGt(pscan, 3);
        if (iGt == 0) return TAG_NONE;
    } else {
        return TAG_NONE;
    }
    tokenTagType tag = chName == 'd' ? TAG_OTHER : TAG_FORM;
    if (chName == 'f' && iGt > 2) {
        if (AttrWordIs(pscan, 2, iGt, "num")) {
            tag = TAG_NUM;
        } else if (AttrWordIs(pscan, 2, iGt, "abbr")) {
            tag = TAG_ABBR;
        }
    }
    size_t i = iGt + 1;
    while (IsBlank(Byte(pscan, i))) i++;
    *pcb = i;
    return tag;
}

// Length of an annotation element starting at index i, or 0 when there is none. Its name is one
// of A E P R g l r t Ct MDA MDg MDl MDt MMl MMt, followed by '>' or a white byte.
size_t MatchAnnotElement(scanRecType* pscan, size_t i) {
    if (Byte(pscan, i) != '<') return 0;
    size_t cchName = 0;
    switch (Byte(pscan, i + 1)) {
        case 'A':
        case 'E':
        case 'P':
        case 'R':
        case 'g':
        case 'l':
        case 'r':
        case 't':
            cchName = 1;
            break;
        case 'C':
            if (Byte(pscan, i + 2) == 't') cchName = 2;
            break;
        case 'M': {
            int ch2 = Byte(pscan, i + 2), ch3 = Byte(pscan, i + 3);
            if ((ch2 == 'D' && (ch3 == 'A' || ch3 == 'g' || ch3 == 'l' || ch3 == 't')) ||
                (ch2 == 'M' && (ch3 == 'l' || ch3 == 't')))
                cchName = 3;
            break;
        }
        default:
            break;
    }
    if (cchName == 0) return 0;
    size_t iAfter = i + 1 + cchName;
    int chAfter = Byte(pscan, iAfter);
    if (chAfter == '>') return iAfter + 1 - i;
    if (!IsWhite(chAfter)) return 0;
    size_t iGt = FindGt(pscan, iAfter);
    return iGt == 0 ? 0 : iGt + 1 - i;
}

// Rules 14 and 15 at index i: "<D>" followed by white, "<d>", white and '.' (returns '.') or '-'
// (returns '-'); 0 otherwise.
int MatchGlue(scanRecType* pscan, size_t i) {
    if (Byte(pscan, i) != '<' || Byte(pscan, i + 1) != 'D' || Byte(pscan, i + 2) != '>') return 0;
    i += 3;
    i += WhiteRun(pscan, i, nullptr);
    if (Byte(pscan, i) != '<' || Byte(pscan, i + 1) != 'd' || Byte(pscan, i + 2) != '>') return 0;
    i += 3;
    i += WhiteRun(pscan, i, nullptr);
    int ch = Byte(pscan, i);
    return ch == '.' || ch == '-' ? ch : 0;
}

// Appends the annotation text at [i, end of line) to the token's szLemma and consumes the input up to the
// line end. Annotation text collected earlier for the same token is kept. Text that would not fit
// szLemma is rejected.
bool CollectAnnotation(scanRecType* pscan, size_t i) {
    char* szLemma = pscan->ptok->szLemma;
    const char* szFormIn = pscan->ptok->szFormIn;
    size_t cchHave = strlen(szLemma);
    size_t iEol = i;
    for (int ch; (ch = Byte(pscan, iEol)) >= 0 && ch != '\n'; iEol++) {
        if (cchHave + (iEol - i) + 1 >= MORFA_CB_LEMMA) {
            fprintf(stderr, "%s: annotation text of %d bytes or more after token '%s'\n",
                    ProgramName(pscan), MORFA_CB_LEMMA, szFormIn);
            return false;
        }
    }
    if (memchr(At(pscan, i), '\0', iEol - i)) {
        fprintf(stderr, "%s: NUL byte in the annotation text after token '%s'\n", ProgramName(pscan),
                szFormIn);
        return false;
    }
    memcpy(szLemma + cchHave, At(pscan, i), iEol - i);
    szLemma[cchHave + (iEol - i)] = '\0';
    pscan->iPos += iEol;
    return true;
}

void WriteHeader(scanRecType* pscan) {
    static parMainRecType parEmpty;
    morfaRunRecType* prun = pscan->prun;
    const parMainRecType* ppar = prun->pparMain ? prun->pparMain : &parEmpty;
    char szDate[64] = "";
    prun->tTime = time(nullptr);
    if (!ctime_r(&prun->tTime, szDate)) snprintf(szDate, sizeof szDate, "\n");
    char szHeader[6144];
    int cch =
        snprintf(szHeader, sizeof szHeader,
                 "<markup>\n<mauth>Orvaldi\n<mdate>%s"
                 "<mdesc>Morphology; parameters: %s=%d, %s=%d, %s=%d, %s=%d, %s=%d\n"
                 "<mdesc>Morphology; parameters, set 2: %s=%d\n"
                 "<mdesc>MA: syn/sem/sty: %s%s/%s%s/%s%s/"
                 "\n<mdesc>MA: output: desc: %s%s"
                 "la:%s/lc:%s, va:%s/vc:%s;\n</markup>\n",
                 szDate, "RootOut", ppar->fRootOut, "EndOut", ppar->fEndOut, "AllTags", ppar->fAllTags,
                 "LemmaTagUpdate", ppar->fLemmaTagUpdate, "ForceLemmaUpdate", ppar->fForceLemmaUpdate,
                 "MDCopy", ppar->fMDCopy, ppar->szSyntSep, ppar->szSyntOut, ppar->szSemSep, ppar->szSemOut,
                 ppar->szStyleSep, ppar->szStyleOut, ppar->szDescSep, ppar->fDescOut ? "Yes, " : "No, ",
                 ppar->szLexDelAlways, ppar->szLexDelIfExtra, ppar->szVarDelAlways, ppar->szVarDelIfExtra);
    if (cch > 0)
        Out(pscan, szHeader,
            static_cast<size_t>(cch) < sizeof szHeader ? static_cast<size_t>(cch) : sizeof szHeader - 1);
}

// Hands the token to the token analysis; its result is kept in iRC, a positive one ends the scan.
int Analyse(scanRecType* pscan, int fPeriodFollows, int fHyphenFollows) {
    morfaRunRecType* prun = pscan->prun;
    prun->tok.fPeriodFollows = fPeriodFollows;
    prun->tok.fHyphenFollows = fHyphenFollows;
    prun->iRC = lemmatize(prun);
    prun->tok.szPhDot[0] = '\0';
    return prun->iRC > 0 ? prun->iRC : 0;
}

// INITIAL: copy up to the next '<', then rules 1-6 there. Returns false at end of input.
bool ScanInitial(scanRecType* pscan, scanStateType* pstate) {
    for (;;) {
        size_t cbAvail = pscan->iEnd - pscan->iPos;
        if (cbAvail == 0) {
            if (!Refill(pscan)) return false;
            continue;
        }
        const char* pchLt = FindByte(At(pscan, 0), cbAvail, '<');
        if (!pchLt) {
            CopyInput(pscan, cbAvail);
            continue;
        }
        CopyInput(pscan, static_cast<size_t>(pchLt - At(pscan, 0)));
        size_t cb = 0;
        tokenTagType tag = MatchTokenTag(pscan, &cb);
        if (tag != TAG_NONE) {
            CopyInput(pscan, cb);
            tokenRecType* ptok = pscan->ptok;
            ptok->fForm = tag != TAG_OTHER;
            ptok->fNum = tag == TAG_NUM;
            ptok->fAbbr = tag == TAG_ABBR;
            ptok->fPhDot = 0;
            ptok->szPhDot[0] = '\0';
            ptok->szLemma[0] = '\0';
            *pstate = SCAN_FORM;
            return true;
        }
        int ch = Byte(pscan, 1);
        if (ch == '/' && Byte(pscan, 2) == 'h' && Byte(pscan, 3) == '>') {
            cb = 4;
        } else if (ch == 'm' && Byte(pscan, 7) == '>' && !memcmp(At(pscan, 0), "<markup>", 8)) {
            cb = 8;
        }
        if (cb > 0 && !pscan->prun->fMarkup) {
            WriteHeader(pscan);
            pscan->prun->fMarkup = 1;
        }
        CopyInput(pscan, cb > 0 ? cb : 1);
    }
}

// FORM: rule 8 (the token text) or rules 9/10. Returns 0 or the scan result.
int ScanForm(scanRecType* pscan, scanStateType* pstate) {
    int ch0 = Byte(pscan, 0);
    size_t cchText = 0;
    // The bytes already in the window are read directly; Byte refills only at its end (the refill
    // may move the window, so the pointer is taken anew).
    for (size_t i = 0;;) {
        size_t cbAvail = pscan->iEnd - pscan->iPos;
        const unsigned char* pch = reinterpret_cast<const unsigned char*>(At(pscan, 0));
        for (; i < cbAvail; i++) {
            unsigned ch = pch[i];
            if (ch == '\n' || ch == '<') break;
            if (ch != ' ' && ch != '\t' && ch != '.') {
                cchText = i + 1;
                if (cchText >= MORFA_CB_FORMIN) {
                    fprintf(stderr, "%s: token text longer than %d bytes: '%.40s...'\n", ProgramName(pscan),
                            MORFA_CB_FORMIN - 1, At(pscan, 0));
                    return MORFA_SCAN_TOOLONG;
                }
            }
        }
        if (i < cbAvail || Byte(pscan, i) < 0) break;
    }
    if (cchText == 0 && ch0 == '.') cchText = 1;
    if (cchText == 0) {
        if (ch0 == '\n') {
            fprintf(stderr, "%s: empty <f>/<d> tag at end of line\n", ProgramName(pscan));
        } else {
            fprintf(stderr, "%s: empty <f>/<d> tag starting: '%c'\n", ProgramName(pscan), ch0);
        }
        return MORFA_SCAN_EMPTYTAG;
    }
    if (memchr(At(pscan, 0), '\0', cchText)) {
        fprintf(stderr, "%s: NUL byte in the token text\n", ProgramName(pscan));
        return MORFA_SCAN_TOOLONG;
    }
    memcpy(pscan->ptok->szFormIn, At(pscan, 0), cchText);
    pscan->ptok->szFormIn[cchText] = '\0';
    pscan->ptok->szLemma[0] = '\0';
    pscan->iPos += cchText;
    *pstate = SCAN_FOLLOW;
    return 0;
}

// FOLLOW: rules 11-18. Returns 0, or the scan result (-1 at end of input).
int ScanFollow(scanRecType* pscan, scanStateType* pstate) {
    long iLastNl = -1;
    size_t cchWhite = WhiteRun(pscan, 0, &iLastNl);
    int ch = Byte(pscan, cchWhite);
    if (ch < 0) {
        // End of input behind a token (the last line has no newline): the token is analysed as if
        // its line had ended, rather than silently lost; the white behind it is copied.
        *pstate = SCAN_INITIAL;
        if (Analyse(pscan, 0, 0)) return pscan->prun->iRC;
        CopyInput(pscan, cchWhite);
        return -1;
    }
    if (ch == '<') {
        if (MatchAnnotElement(pscan, cchWhite) > 0) {  // rule 11
            return CollectAnnotation(pscan, cchWhite) ? 0 : MORFA_SCAN_TOOLONG;
        }
        int chGlue = MatchGlue(pscan, cchWhite);
        *pstate = SCAN_INITIAL;
        if (chGlue) {  // rules 14 and 15
            if (Analyse(pscan, chGlue == '.', chGlue == '-')) return pscan->prun->iRC;
            CopyInput(pscan, cchWhite + 3);
            return 0;
        }
        return Analyse(pscan, 0, 0) ? pscan->prun->iRC : 0;  // rule 17: the white and '<' are scanned again
    }
    if (ch == '.') {
        // Rules 12 and 13. Further periods on the line (a token text ends before its periods, as
        // in "etc.." or "wait. . .") go with the token's own period, and the token's output
        // carries them before its analyses; only the white around them is written after.
        size_t iRunEnd = cchWhite + 1;
        for (size_t i = iRunEnd;; i++) {
            int chRun = Byte(pscan, i);
            if (chRun == '.') {
                iRunEnd = i + 1;
            } else if (!IsBlank(chRun)) {
                break;
            }
        }
        size_t cchRun = iRunEnd - cchWhite;
        if (cchRun >= MORFA_CB_PHDOT) {
            fprintf(stderr, "%s: periods of %d bytes or more after token '%s'\n", ProgramName(pscan),
                    MORFA_CB_PHDOT, pscan->ptok->szFormIn);
            return MORFA_SCAN_TOOLONG;
        }
        size_t cchWhite2 = WhiteRun(pscan, iRunEnd, nullptr);
        size_t iAfter = iRunEnd + cchWhite2;
        pscan->ptok->fPhDot = 1;
        *pstate = SCAN_INITIAL;
        bool fAnnot = MatchAnnotElement(pscan, iAfter) > 0;
        memcpy(pscan->ptok->szPhDot, At(pscan, cchWhite), cchRun);
        pscan->ptok->szPhDot[cchRun] = '\0';
        if (fAnnot) {  // rule 12
            if (!CollectAnnotation(pscan, iAfter)) return MORFA_SCAN_TOOLONG;
            return Analyse(pscan, 1, 0) ? pscan->prun->iRC : 0;
        }
        if (Analyse(pscan, 1, 0))
            return pscan->prun->iRC;  // rule 13: the white around the periods is written
        Out(pscan, At(pscan, 0), cchWhite);
        Out(pscan, At(pscan, iRunEnd), cchWhite2);
        pscan->iPos += iAfter;
        return 0;
    }
    if (iLastNl >= 0) {  // rule 16
        *pstate = SCAN_INITIAL;
        if (Analyse(pscan, 0, 0)) return pscan->prun->iRC;
        CopyInput(pscan, static_cast<size_t>(iLastNl) + 1);
        return 0;
    }
    fprintf(stderr, "%s: internal error: in <FOLLOW> state.\n", ProgramName(pscan));  // rule 18
    return MORFA_SCAN_FOLLOW;
}

}  // namespace

int ScanInput(morfaRunRecType* prun, int fdIn, int fdOut) {
    // A scan that ended in a fatal exit may have left input and output behind: both start empty.
    if (prun->rgchIn.size() != CB_INWINDOW) prun->rgchIn.resize(CB_INWINDOW);
    scanRecType scan;
    scan.prun = prun;
    scan.ptok = &prun->tok;
    scan.pout = &prun->out;
    scan.fdIn = fdIn;
    scan.pchIn = prun->rgchIn.data();
    scan.cbIn = prun->rgchIn.size();
    scan.iPos = scan.iEnd = 0;
    scan.fEOF = false;
    zb_Utf8ScanInit(&scan.utf8);
    OutOpen(scan.pout, fdOut, CB_OUTBUF, MorfaProgramName(prun));
    scanStateType state = SCAN_INITIAL;
    int iResult = 0;
    for (;;) {
        if (state == SCAN_INITIAL) {
            if (!ScanInitial(&scan, &state)) break;
        } else if (state == SCAN_FORM) {
            if (Byte(&scan, 0) < 0) break;
            iResult = ScanForm(&scan, &state);
            if (iResult) break;
        } else {
            iResult = ScanFollow(&scan, &state);
            if (iResult < 0) {
                iResult = 0;
                break;
            }
            if (iResult) break;
        }
    }
    OutClose(scan.pout);
    return iResult;
}

int yylex(morfaRunRecType* prun) {
    return ScanInput(prun, 0, 1);
}
