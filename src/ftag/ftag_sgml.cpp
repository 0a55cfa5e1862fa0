// Markup reading primitives of the tagger: buffered source with push-back, (tag, text) units with
// comments skipped, tag names, src attributes and number checks.
#include "ftag_sgml.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zb_base.h"
#include "zb_hash.h"

namespace {

const char kszCommentStart[] = "<comment>";
const char kszCommentEnd[] = "</comment>";
const int kcchCommentStart = sizeof kszCommentStart - 1;
const int kcchCommentEnd = sizeof kszCommentEnd - 1;

// Program name for messages that carry it: the first command-line word, as the C library keeps it.
const char* ProgName() {
    return program_invocation_name ? program_invocation_name : "ftag";
}

// Loads the tag table as is, or inverted (its values become keys); a failure ends the program.
void LoadTagTable(hashRecType** pph, const char* pszName, int fInverse) {
    if (zb_HashFileIn(pph, pszName, fInverse) == 0 && *pph) return;
    char szMsg[2 * PDF_NAME_SIZE + 60];
    const char* pszFormat =
        fInverse ? "%s: cannot open inv tag table %s\n" : "%s: cannot open tag table %s\n";
    snprintf(szMsg, sizeof szMsg, pszFormat, ProgName(), pszName);
    zb_FatalError(ZB_MOD_APP, 32, szMsg);
}

[[noreturn]] void ReaderFatal(const pdfRecType* pdf, const char* pszWhat) {
    char szMsg[PDF_NAME_SIZE + 120];
    snprintf(szMsg, sizeof szMsg, "%s%s", pszWhat, pdf->szDataFile);
    zb_LnFatalError(ZB_MOD_APP, 32, pdf->lLine, szMsg);
}

// Feeds the bytes just loaded to the UTF-8 detector; warns once when the file is plainly UTF-8.
// A run reads its data file more than once (segments, passes): one warning is enough.
void WatchForUtf8(pdfRecType* pdf, size_t cb) {
    static bool s_fWarned = false;
    if (zb_Utf8Scan(&pdf->utf8, pdf->rgchBuf, cb) && !s_fWarned) {
        s_fWarned = true;
        zb_Utf8Warn(stderr, ProgName(), pdf->szDataFile, nullptr);
    }
}

// Loads the next block of the file into the read buffer; 0 when nothing more could be read.
long LoadBuffer(pdfRecType* pdf) {
    size_t cb = fread(pdf->rgchBuf, 1, PDF_BUF_LOAD, pdf->fpData);
    if (cb == 0 && ferror(pdf->fpData)) ReaderFatal(pdf, "GetPDFChar: cannot read data file ");
    pdf->rgchBuf[cb] = '\0';
    pdf->pchBuf = pdf->rgchBuf;
    pdf->pchBufEnd = pdf->rgchBuf + cb;
    WatchForUtf8(pdf, cb);
    return static_cast<long>(cb);
}

// Blanks of the unit text: a blank (tabs and newlines have become blanks) or a carriage return, so
// that DOS line ends do not stick to forms and tags.
inline bool IsTextBlank(int ch) {
    return ch == ' ' || ch == '\r';
}

// Separators inside a tag.
inline bool IsTagSep(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

}  // namespace

int OpenData(pdfRecType* pdf) {
    pdf->phTagTable = nullptr;
    pdf->phTagTableInv = nullptr;
    pdf->rgTagConv.clear();
    pdf->rgchBuf[0] = '\0';
    pdf->pchBuf = pdf->pchBufEnd = pdf->rgchBuf;
    pdf->rgchPushBack[0] = '\0';
    pdf->pchPushBack = pdf->rgchPushBack;
    pdf->cPushBack = 0;
    pdf->fEOF = 0;
    pdf->fEnd = 0;
    pdf->iState = PDF_STATE_EMPTY;
    pdf->lLine = 1;
    // "-" reads standard input (through a copy of its descriptor, which CloseData closes).
    if (strcmp(pdf->szDataFile, "-") == 0) {
        int fd = dup(0);
        pdf->fpData = fd < 0 ? nullptr : fdopen(fd, "r");
        if (!pdf->fpData && fd >= 0) close(fd);
    } else {
        pdf->fpData = fopen(pdf->szDataFile, "r");
    }
    if (!pdf->fpData) return 1;
    // The reader keeps its own buffer; the stream's would only copy every byte twice.
    setvbuf(pdf->fpData, nullptr, _IONBF, 0);

    // A directory opens but cannot be read: that is a file that cannot be opened, not an empty one.
    size_t cb = fread(pdf->rgchBuf, 1, PDF_BUF_LOAD, pdf->fpData);
    if (cb == 0 && ferror(pdf->fpData)) {
        CloseData(pdf);
        return 1;
    }
    pdf->rgchBuf[cb] = '\0';
    pdf->pchBufEnd = pdf->rgchBuf + cb;
    zb_Utf8ScanInit(&pdf->utf8);
    WatchForUtf8(pdf, cb);
    if (cb == 0) {
        pdf->fEOF = 1;
        CloseData(pdf);
        return 2;
    }
    // Markup may begin with a UTF-8 byte-order mark and blanks or blank lines before its first
    // element; they are passed over. Any other first byte makes plain data lines, read from the
    // file's first byte as before.
    char* pch = pdf->rgchBuf;
    const char* pchEnd = pdf->pchBufEnd;
    if (cb >= 3 && memcmp(pch, "\xEF\xBB\xBF", 3) == 0) pch += 3;
    long cNewline = 0;
    for (; pch < pchEnd && (*pch == ' ' || *pch == '\t' || *pch == '\r' || *pch == '\n'); pch++)
        if (*pch == '\n') cNewline++;
    if (pch < pchEnd && *pch == '<') {
        pdf->iState = PDF_STATE_START;
        pdf->pchBuf = pch;
        pdf->lLine += cNewline;
    } else {
        pdf->iState = PDF_STATE_PLAIN;
    }
    if (pdf->szTagTable[0]) {
        LoadTagTable(&pdf->phTagTable, pdf->szTagTable, 0);
        LoadTagTable(&pdf->phTagTableInv, pdf->szTagTable, 1);
    }
    return 0;
}

int CloseData(pdfRecType* pdf) {
    if (pdf->fpData) fclose(pdf->fpData);
    pdf->fpData = nullptr;
    if (pdf->phTagTable) zb_HashFree(&pdf->phTagTable);
    if (pdf->phTagTableInv) zb_HashFree(&pdf->phTagTableInv);
    pdf->rgTagConv.clear();
    return 0;
}

int GetPDFChar(pdfRecType* pdf) {
    if (pdf->pchPushBack < pdf->rgchPushBack + pdf->cPushBack) return (signed char)*pdf->pchPushBack++;
    for (;;) {
        char ch = *pdf->pchBuf;
        if (ch != '\0') {
            pdf->pchBuf++;
            return (signed char)ch;
        }
        if (pdf->pchBuf < pdf->pchBufEnd) ReaderFatal(pdf, "GetPDFChar: NUL byte in data file ");
        if (pdf->fEOF || !pdf->fpData || LoadBuffer(pdf) == 0) {
            pdf->fEOF = 1;
            return 0;
        }
    }
}

int PutPDFChar(pdfRecType* pdf, char ch) {
    if (pdf->pchPushBack >= pdf->rgchPushBack + pdf->cPushBack) {
        pdf->cPushBack = 0;
        pdf->pchPushBack = pdf->rgchPushBack;
    }
    if (pdf->cPushBack >= PDF_PUSHBACK_MAX) return 1;
    pdf->rgchPushBack[pdf->cPushBack++] = ch;
    pdf->rgchPushBack[pdf->cPushBack] = '\0';
    return 0;
}

int GetSGMLChar(pdfRecType* pdf) {
    int ch = GetPDFChar(pdf);
    switch (ch) {
        case '\t':
            return ' ';
        case '\n':
            pdf->lLine++;
            return ' ';
        case 0:  // only at end of file: GetPDFChar does not return NUL bytes of the data
            return SGML_EOD;
        case SGML_EOD:
            // The DOS end-of-file byte ends the data as the file's last byte; anywhere else the data
            // after it would be lost without a word.
            if (GetPDFChar(pdf) == 0 && pdf->fEOF) return SGML_EOD;
            ReaderFatal(pdf, "GetSGMLChar: byte 0x1A before the end of data file ");
        default:
            return ch;
    }
}

namespace {

// GetSGMLChar for the units: a byte of the read buffer above the DOS end-of-file byte (no tab,
// newline, NUL or 0x1A, which need GetSGMLChar's conversions and checks) is taken in place, once the
// push-back buffer has been read.
inline bool PushBackEmpty(const pdfRecType* pdf) {
    return pdf->pchPushBack >= pdf->rgchPushBack + pdf->cPushBack;
}

inline int NextSGMLChar(pdfRecType* pdf) {
    if (PushBackEmpty(pdf)) {
        unsigned char ch = static_cast<unsigned char>(*pdf->pchBuf);
        if (ch > SGML_EOD) {
            pdf->pchBuf++;
            return (signed char)ch;
        }
    }
    return GetSGMLChar(pdf);
}

}  // namespace

int AddCharToString(char ch, char* psz, int* pcLen, int cMax) {
    if (*pcLen >= cMax - 2) return 1;
    psz[(*pcLen)++] = ch;
    psz[*pcLen] = '\0';
    return 0;
}

int GetSGMLTagText(char* pszTag, int cTagMax, char* pszText, int cTextMax, pdfRecType* pdf) {
    // Characters are kept while a string is shorter than its maximum - 2; both strings are ended
    // once, when the unit is complete or reading stops.
    const int cTagLim = cTagMax - 2, cTextLim = cTextMax - 2;
    int cDepth = 0;
    for (;;) {
        int cTag = 0, cText = 0;
        if (cTagMax > 0) pszTag[0] = '\0';
        if (cTextMax > 0) pszText[0] = '\0';

        int ch = GetSGMLChar(pdf);
        if (ch == SGML_EOD) {
            if (cDepth > 0)
                zb_LnWarning(ZB_MOD_APP, 32, pdf->lLine,
                             "GetSGMLTagText: <comment> not closed at the end of the data");
            return SGML_EOD;
        }
        if (ch != '<') return SGML_NO_TAG;
        long lTagLine = pdf->lLine;
        if (cTag < cTagLim) pszTag[cTag++] = static_cast<char>(ch);
        do {
            // The run of bytes that pass unchanged is copied straight from the read buffer.
            if (PushBackEmpty(pdf)) {
                char* pch = pdf->pchBuf;
                unsigned char uch;
                while ((uch = static_cast<unsigned char>(*pch)) > SGML_EOD && uch != '>') {
                    if (cTag < cTagLim) pszTag[cTag++] = static_cast<char>(uch);
                    pch++;
                }
                pdf->pchBuf = pch;
            }
            ch = NextSGMLChar(pdf);
            if (ch == SGML_EOD) {
                if (cTagMax > 0) pszTag[cTag] = '\0';
                if (cDepth == 0) {
                    char szMsg[PDF_NAME_SIZE + 80];
                    snprintf(szMsg, sizeof szMsg,
                             "GetSGMLTagText: tag not closed at the end of the data: %s", pszTag);
                    zb_LnWarning(ZB_MOD_APP, 32, pdf->lLine, szMsg);
                }
                return SGML_EOD;
            }
            if (cTag < cTagLim) pszTag[cTag++] = static_cast<char>(ch);
        } while (ch != '>');
        if (cTagMax > 0) pszTag[cTag] = '\0';

        do ch = NextSGMLChar(pdf);
        while (IsTextBlank(ch));
        // The text is cut behind its last non-blank; a non-blank that did not fit means a cut text
        // even when the kept part ends in blanks that the trimming removes.
        int cKept = 0, fTextDropped = 0;
        while (ch != '<' && ch != SGML_EOD) {
            if (cText < cTextLim) {
                pszText[cText++] = static_cast<char>(ch);
                if (!IsTextBlank(ch)) cKept = cText;
            } else if (!IsTextBlank(ch)) {
                fTextDropped = 1;
            }
            if (PushBackEmpty(pdf)) {
                char* pch = pdf->pchBuf;
                unsigned char uch;
                while ((uch = static_cast<unsigned char>(*pch)) > SGML_EOD && uch != '<') {
                    if (cText < cTextLim) {
                        pszText[cText++] = static_cast<char>(uch);
                        if (uch != ' ') cKept = cText;
                    } else if (uch != ' ') {
                        fTextDropped = 1;
                    }
                    pch++;
                }
                pdf->pchBuf = pch;
            }
            ch = NextSGMLChar(pdf);
        }
        cText = cKept;
        if (cTextMax > 0) pszText[cText] = '\0';
        if (ch == '<' && PutPDFChar(pdf, '<') != 0) return SGML_PUSH_FULL;

        if (cTag == kcchCommentStart && memcmp(pszTag, kszCommentStart, kcchCommentStart) == 0) {
            cDepth++;
            continue;
        }
        if (cTag == kcchCommentEnd && memcmp(pszTag, kszCommentEnd, kcchCommentEnd) == 0) {
            if (--cDepth < 0) {
                // Named with the line of the end tag, not the line the text after it ran to.
                zb_LnWarning(ZB_MOD_APP, 32, lTagLine, "GetSGMLTagText: extra </comment> ignored");
                cDepth = 0;
            }
            continue;
        }
        if (cDepth > 0) continue;

        int iResult = 0;
        if (cTag >= cTagMax - 2) iResult |= 1;
        if (cText >= cTextMax - 2 || fTextDropped) iResult |= 2;
        return iResult;
    }
}

int GetSGMLTagName(char* pszName, int cMax, const char* pszTag) {
    if (*pszTag == '<') pszTag++;
    int c = 0;
    while (*pszTag && !IsTagSep(*pszTag) && *pszTag != '>') {
        if (c >= cMax - 1) {
            if (cMax > 0) pszName[c] = '\0';
            return 1;
        }
        pszName[c++] = *pszTag++;
    }
    if (cMax > 0) pszName[c] = '\0';
    return 0;
}

int GetSGMLTagSrcAttr(char* pszSrc, int cMax, const char* pszTag) {
    if (cMax > 0) pszSrc[0] = '\0';
    const char* pch = pszTag;
    if (*pch == '<') pch++;
    while (*pch && !IsTagSep(*pch) && *pch != '>') pch++;
    while (IsTagSep(*pch)) pch++;
    while (*pch && *pch != '>' && strlen(pch) >= 5) {
        if (strncmp(pch, "src=", 4) == 0) {
            pch += 4;
            // A quoted value runs to its closing quote, so that an identifier with blanks survives.
            bool fQuoted = *pch == '"';
            if (fQuoted) pch++;
            int c = 0;
            while (*pch && *pch != '"' && *pch != '>' && (fQuoted || !IsTagSep(*pch))) {
                if (c >= cMax - 1) {
                    if (cMax > 0) pszSrc[c] = '\0';
                    return 1;
                }
                pszSrc[c++] = *pch++;
            }
            if (cMax > 0) pszSrc[c] = '\0';
            return 0;
        }
        while (*pch && !IsTagSep(*pch) && *pch != '>') pch++;
        while (IsTagSep(*pch)) pch++;
    }
    return 0;
}

int CheckNumber(const char* psz) {
    auto fSpace = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    while (fSpace(*psz)) psz++;
    if (!*psz) return 2;
    if (*psz == '+' || *psz == '-') psz++;
    int cDigits = 0;
    while (*psz >= '0' && *psz <= '9') psz++, cDigits++;
    if (cDigits == 0) return 3;
    while (fSpace(*psz)) psz++;
    return *psz ? 1 : 0;
}
