// Parameter files: the reader's state machine, the per-file definition lists, the lookup with
// reference expansion and in-use marks, fields of values and the parsing of file names.
#include "zb_arg.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "zb_base.h"

// Table of cargFiles slots, filled from the lowest free one; a free slot is null. A null table
// means that none is set up, and the first open then makes one of the default size.
argFileRecType** rgargFile = nullptr;
// Number of slots, not of open files, so a loop over the table has to skip null entries.
int cargFiles = 0;

enum { ZB_ARG_MSG_PARSE = 25 };

// Stands in for a null file name, and as a file name makes zbp_ArgFill read standard input.
const char zbp_szStdin[] = "stdin";

namespace {

[[noreturn]] void zbp_ArgFatal(int iMsg, const std::string& str) {
    zb_FatalError(ZB_MOD_ARG, iMsg, str.c_str());
}

// ---- definitions ----

// Puts a new definition at the head of the list; name and value share one allocation.
void zbp_ArgAddDef(argAttrRecType** ppargHead, const std::string& strName, const std::string& strValue) {
    argAttrRecType* parg = static_cast<argAttrRecType*>(malloc(sizeof(argAttrRecType)));
    // The 2 extra bytes are the two NULs. For "Log" and "x.log" the block has 3 + 5 + 2 = 10 bytes
    // and the value starts at offset 4.
    char* pch = static_cast<char*>(malloc(strName.size() + strValue.size() + 2));
    if (!parg || !pch) zbp_ArgFatal(24, strName);
    memcpy(pch, strName.c_str(), strName.size() + 1);
    memcpy(pch + strName.size() + 1, strValue.c_str(), strValue.size() + 1);
    parg->pszName = pch;
    parg->pszValue = pch + strName.size() + 1;
    parg->cInUse = 0;
    parg->pNext = *ppargHead;
    *ppargHead = parg;
}

// Frees pszName but not pszValue, because the value lies in the block that starts with the name.
void zbp_ArgFreeList(argAttrRecType* parg) {
    while (parg) {
        argAttrRecType* pargNext = parg->pNext;
        free(parg->pszName);
        free(parg);
        parg = pargNext;
    }
}

// Compares with the name as zb_ArgParseFileName left it, without quotes or argument list. A file
// opened under a null name is therefore found as "stdin", and of two entries with the same name
// the lower slot wins.
argFileRecType* zbp_ArgFindFile(const char* pszFile) {
    if (!pszFile) return nullptr;
    for (int i = 0; i < cargFiles; i++)
        if (rgargFile[i] && strcmp(rgargFile[i]->szFileName, pszFile) == 0) return rgargFile[i];
    return nullptr;
}

}  // namespace

// ---- file table ----

int zb_ArgInit(int n) {
    // The table has a fixed size for its whole life, so a size other than the default must be set
    // before the first open or after zb_ArgClose. A size of 0 or less ends in the fatal error
    // below.
    if (rgargFile) zb_FatalError(ZB_MOD_ARG, 19, "");
    argFileRecType** rg = nullptr;
    if (n > 0) rg = static_cast<argFileRecType**>(calloc(static_cast<size_t>(n), sizeof(*rg)));
    if (!rg) zbp_ArgFatal(20, std::to_string(n));
    rgargFile = rg;
    cargFiles = n;
    return 0;
}

namespace {

argFileRecType* zbp_ArgOpen(const char* pszParFile) {
    if (!rgargFile) zb_ArgInit(ZB_ARG_DEFAULT_FILES);
    int i = 0;
    while (i < cargFiles && rgargFile[i]) i++;
    if (i == cargFiles) zbp_ArgFatal(21, pszParFile ? pszParFile : zbp_szStdin);
    argFileRecType* pfile = static_cast<argFileRecType*>(calloc(1, sizeof(argFileRecType)));
    if (!pfile) zbp_ArgFatal(22, pszParFile ? pszParFile : zbp_szStdin);
    zb_ArgParseFileName(pszParFile, pfile->szFileName, sizeof(pfile->szFileName), nullptr);
    pfile->pargAttrHead = nullptr;
    // The entry goes into the table before the file is read, so zb_ArgClose can free it and the
    // definitions read so far even if a fatal exit inside the reader was caught.
    rgargFile[i] = pfile;
    // A read failure is fatal inside the reader, so there is no result worth passing on.
    zb_ArgFillFromFile(pszParFile, &pfile->pargAttrHead);
    return pfile;
}

}  // namespace

int zb_ArgOpen(const char* pszParFile) {
    zbp_ArgOpen(pszParFile);
    return 0;
}

namespace {

int zbp_ArgGetValue(argFileRecType* pfile, const char* pszAttr, char* pszOut, int m);

}  // namespace

// Opens the parameter file first, because the log's name is its attribute Log. Without a usable
// Log the default log is opened and 101 returned, but the parameter file stays open and can be
// used.
int zb_ArgOpenWithLog(const char* pszParFile) {
    argFileRecType* pfile = zbp_ArgOpen(pszParFile);
    char szLog[248];
    int iResult = zbp_ArgGetValue(pfile, "Log", szLog, sizeof(szLog));
    zb_OpenLog(iResult == 0 ? szLog : nullptr);
    time_t t = time(nullptr);
    char szTime[32] = "";
    const char* pszTime = ctime(&t);
    // ctime ends its 24 characters with a newline; the precision cuts it off.
    if (pszTime) snprintf(szTime, sizeof(szTime), "%.24s", pszTime);
    FILE* fLog = zb_fLogFile ? zb_fLogFile : stderr;
    fprintf(fLog, "%s Logfile %s opened.\n", szTime, zb_GetLogFileName());
    if (iResult != 0) {
        fprintf(fLog, "%s: GetValue %s failed, this is default logfile (%s).\n", "zb_arg", "Log",
                "stderr.log");
        return 101;
    }
    return 0;
}

// Releases all files and returns to the state before the first open, so that zb_ArgInit or
// zb_ArgOpen may follow. Calling it with nothing open does no harm, as the loop has no slots to
// visit and free takes null.
int zb_ArgClose() {
    for (int i = 0; i < cargFiles; i++) {
        if (!rgargFile[i]) continue;
        zbp_ArgFreeList(rgargFile[i]->pargAttrHead);
        free(rgargFile[i]);
    }
    free(rgargFile);
    rgargFile = nullptr;
    cargFiles = 0;
    return 0;
}

// ---- file names ----

int zb_ArgParseFileName(const char* pszParFile, char* pszOut, int m, const char** ppszRest) {
    if (!pszParFile) {
        if (m > 0) zb_StrCopy(pszOut, static_cast<size_t>(m), zbp_szStdin);
        if (ppszRest) *ppszRest = zbp_szStdin + strlen(zbp_szStdin);
        return 0;
    }
    std::string str;
    char chQuote = 0;
    long cSrc = 0;
    const char* pch = pszParFile;
    for (; *pch; pch++) {
        if (!chQuote && *pch == '(') break;
        // Counts source characters, quotes included, so the result can be shorter than the limit.
        // With m = 10 the ninth character is fatal.
        if (++cSrc > m - 2) zbp_ArgFatal(23, pszParFile);
        if (chQuote) {
            if (*pch == chQuote)
                chQuote = 0;
            else
                str += *pch;
        } else if (*pch == '\'' || *pch == '"') {
            chQuote = *pch;
        } else {
            str += *pch;
        }
    }
    memcpy(pszOut, str.c_str(), str.size() + 1);  // at most m - 2 characters
    if (ppszRest) *ppszRest = pch;
    return 0;
}

// ---- reading a file ----

namespace {

// A definition goes through ST_NAME up to '=' and ST_VALUE up to the newline. A '#' at the start
// of a name leads to ST_DIRECTIVE and from there to a comment or an include; the two REF states
// cover the stretch between '$' and '{'.
enum {
    ST_NAME,
    ST_VALUE,
    ST_DIRECTIVE,
    ST_INCLUDE_NAME,
    ST_COMMENT,
    ST_INCLUDE_COLLECT,
    ST_NAME_REF,
    ST_VALUE_REF,
};

// State of one file being read. Each included file gets a record of its own, so its line numbers,
// quotes and open references do not mix with those of the file that includes it; the definition
// list is shared through ppargHead.
struct argReaderRecType {
    const char* pszMsgName;                  // the name as the caller wrote it, for messages
    char szFileName[ZB_ARG_FILE_NAME_SIZE];  // parsed name, written into references
    argAttrRecType** ppargHead;
    int iIncludeDepth;
    long lLine;  // physical line of the byte being read
    // Line on which the open quote began; the error at end of file names this line, since the end
    // itself would not help to find the quote.
    long lQuoteLine;
    int iState;
    // The quote character that will close the stretch, 0 outside quotes. The other kind of quote
    // is plain text inside.
    char chQuote;
    int cDepth;  // open references
    std::string strName, strValue, strWord, strInclude;
};

// Closes a descriptor of a file being read when the reader leaves, except standard input.
struct argFdRecType {
    int fd;
    ~argFdRecType() {
        if (fd > 0) zb_Close(fd);
    }
};

int zbp_ArgFill(const char* pszParFile, argAttrRecType** ppargHead, int iIncludeDepth);

[[noreturn]] void zbp_ArgParseFatal(const std::string& str) {
    zbp_ArgFatal(ZB_ARG_MSG_PARSE, str);
}

// Parse error with the place it was found: line number, file, then the reason in parentheses.
[[noreturn]] void zbp_ArgParseFatalAt(const argReaderRecType& rd, long lLine, const std::string& str) {
    zbp_ArgParseFatal(std::to_string(lLine) + " of file(par) " + rd.pszMsgName + " (" + str + ")");
}

// Checks before it appends, so exactly cMax characters are accepted and one more is fatal; nothing
// is cut silently.
void zbp_ArgStore(const argReaderRecType& rd, std::string& str, char ch, size_t cMax, const char* pszWhat) {
    if (str.size() >= cMax)
        zbp_ArgParseFatalAt(rd, rd.lLine,
                            std::string(pszWhat) + " longer than " + std::to_string(cMax) + " characters");
    str += ch;
}

void zbp_ArgStoreName(argReaderRecType& rd, char ch) {
    zbp_ArgStore(rd, rd.strName, ch, ZB_ARG_MAX_NAME, "attribute name");
}
void zbp_ArgStoreValue(argReaderRecType& rd, char ch) {
    zbp_ArgStore(rd, rd.strValue, ch, ZB_ARG_MAX_VALUE, "value");
}

// Handles a quote character or a byte inside a quoted stretch; true when the byte was taken.
bool zbp_ArgQuote(argReaderRecType& rd, std::string& str, char ch) {
    if (rd.chQuote) {
        if (ch == rd.chQuote)
            rd.chQuote = 0;
        else if (&str == &rd.strName)
            zbp_ArgStoreName(rd, ch);
        else
            zbp_ArgStoreValue(rd, ch);
        return true;
    }
    if (ch == '\'' || ch == '"') {
        rd.chQuote = ch;
        rd.lQuoteLine = rd.lLine;
        return true;
    }
    return false;
}

// After '$': blanks and tabs may stand before the '{'; anything else is an error, so that a lone
// '$' never swallows the text that follows it.
void zbp_ArgRef(argReaderRecType& rd, char ch, bool fName) {
    if (ch == ' ' || ch == '\t') return;
    if (ch != '{') zbp_ArgParseFatalAt(rd, rd.lLine, "$ not followed by {");
    // Each reference carries the name of the file it was written in, followed by a mark. The
    // caller has already stored the start mark, so ${Dir} in a.par becomes start mark, a.par, file
    // mark, Dir, end mark; all of it counts towards the length limit.
    for (const char* pch = rd.szFileName; *pch; pch++)
        fName ? zbp_ArgStoreName(rd, *pch) : zbp_ArgStoreValue(rd, *pch);
    fName ? zbp_ArgStoreName(rd, ZB_ARG_REF_FILE) : zbp_ArgStoreValue(rd, ZB_ARG_REF_FILE);
    rd.cDepth++;
    rd.iState = fName ? ST_NAME : ST_VALUE;
}

// Collects an attribute name. Leading blanks are dropped and unquoted runs reduced to one blank,
// so "  My   Attr = x" defines "My Attr".
void zbp_ArgName(argReaderRecType& rd, char ch) {
    std::string& str = rd.strName;
    if (zbp_ArgQuote(rd, str, ch)) return;
    if (ch == '#' && str.empty()) {
        rd.strWord.clear();
        rd.iState = ST_DIRECTIVE;
        return;
    }
    switch (ch) {
        case '$':
            zbp_ArgStoreName(rd, ZB_ARG_REF_START);
            rd.iState = ST_NAME_REF;
            break;
        case '}':
            if (rd.cDepth == 0) zbp_ArgParseFatal("too many variable closing parentheses");
            zbp_ArgStoreName(rd, ZB_ARG_REF_END);
            rd.cDepth--;
            break;
        case '=':
            // A reference in a name has to be closed before the '='; otherwise the rest of the
            // line would be taken for part of the reference.
            if (rd.cDepth > 0) zbp_ArgParseFatal("too few variable closing parentheses");
            if (str.empty())
                zbp_ArgParseFatal(std::to_string(rd.lLine) + " (before =) of file(par) " + rd.pszMsgName);
            if (str.back() == ' ') str.pop_back();
            rd.cDepth = 0;
            rd.strValue.clear();
            rd.iState = ST_VALUE;
            break;
        case ' ':
        case '\t':
            if (!str.empty() && str.back() != ' ') zbp_ArgStoreName(rd, ' ');
            break;
        case '\n': {
            if (str.empty()) break;  // empty line
            size_t cch = str.size();
            // A backslash at the end of the line, with or without a blank after it, continues the
            // name on the next line and counts as a blank: "My\" followed by "Attr = x" defines
            // "My Attr". Any other name without '=' is an error.
            if (str[cch - 1] == '\\')
                str.resize(cch - 1);
            else if (cch >= 2 && str[cch - 1] == ' ' && str[cch - 2] == '\\')
                str.resize(cch - 2);
            else
                zbp_ArgParseFatal(std::to_string(rd.lLine) + " of file(par) " + rd.pszMsgName +
                                  " (no = after attr name " + str + ")");
            if (!str.empty() && str.back() != ' ') zbp_ArgStoreName(rd, ' ');
            break;
        }
        default:
            zbp_ArgStoreName(rd, ch);
    }
}

// Collects a value and turns blanks between words into field separators. '#' and '=' are plain
// characters here, so "a # b" has three fields and no comment.
void zbp_ArgValue(argReaderRecType& rd, char ch) {
    std::string& str = rd.strValue;
    if (zbp_ArgQuote(rd, str, ch)) return;
    switch (ch) {
        case '$':
            zbp_ArgStoreValue(rd, ZB_ARG_REF_START);
            rd.iState = ST_VALUE_REF;
            break;
        case '}':
            if (rd.cDepth == 0) zbp_ArgParseFatal("too many variable closing parentheses (val)");
            zbp_ArgStoreValue(rd, ZB_ARG_REF_END);
            rd.cDepth--;
            break;
        case ' ':
        case '\t':
            // Skips leading blanks and all but the first of a run, so unquoted blanks create no
            // empty fields.
            if (str.empty() || str.back() == ZB_ARG_FIELD_SEP) break;
            // Inside a reference the blank is kept as a blank, because names are stored with
            // blanks: ${My Attr} could not match "My Attr" if it held a separator.
            zbp_ArgStoreValue(rd, rd.cDepth > 0 ? ' ' : static_cast<char>(ZB_ARG_FIELD_SEP));
            break;
        case '\n':
            if (rd.cDepth > 0) zbp_ArgParseFatal("too few variable closing parentheses (val)");
            // The trailing separator must go before the backslash test, so that a backslash
            // followed by blanks still continues the line.
            if (!str.empty() && str.back() == ZB_ARG_FIELD_SEP) str.pop_back();
            if (!str.empty() && str.back() == '\\') {
                str.pop_back();
                // The line break separates fields like a blank: "a b\" followed by "c" gives the
                // three fields a, b and c. After "a b \" the separator is already there and no
                // second one is added.
                if (!str.empty() && str.back() != ZB_ARG_FIELD_SEP) zbp_ArgStoreValue(rd, ZB_ARG_FIELD_SEP);
                break;
            }
            // An empty value is stored as well, so an attribute can be defined and have no fields.
            zbp_ArgAddDef(rd.ppargHead, rd.strName, str);
            rd.strName.clear();
            str.clear();
            rd.iState = ST_NAME;
            break;
        default:
            zbp_ArgStoreValue(rd, ch);
    }
}

void zbp_ArgDirective(argReaderRecType& rd, char ch) {
    if (ch != ' ' && ch != '\t' && ch != '\n') {
        // The word is all text from '#' to the first blank, so its length limit also holds for a
        // comment that starts with a long unbroken run.
        zbp_ArgStore(rd, rd.strWord, ch, ZB_ARG_MAX_WORD, "directive word");
        return;
    }
    // Only the exact word include starts an include; with no file name on the line it is ignored.
    // An empty word, as in "# text", makes a comment.
    if (rd.strWord == "include") {
        rd.strInclude.clear();
        rd.iState = ch == '\n' ? ST_NAME : ST_INCLUDE_NAME;
        return;
    }
    // Files never receive arguments, so a parameter declaration can never be satisfied.
    if (!rd.strWord.empty() && rd.strWord[0] == '$') zbp_ArgFatal(26, rd.szFileName);
    rd.iState = ch == '\n' ? ST_NAME : ST_COMMENT;  // a comment
}

// Feeds one byte to the reader; returns 4 when an included file failed, else 0.
int zbp_ArgStep(argReaderRecType& rd, char ch) {
    switch (rd.iState) {
        case ST_NAME:
            zbp_ArgName(rd, ch);
            break;
        case ST_VALUE:
            zbp_ArgValue(rd, ch);
            break;
        case ST_DIRECTIVE:
            zbp_ArgDirective(rd, ch);
            break;
        case ST_INCLUDE_NAME:
            if (ch == '\n')
                rd.iState = ST_NAME;
            else if (ch != ' ' && ch != '\t') {
                rd.strInclude.assign(1, ch);
                rd.iState = ST_INCLUDE_COLLECT;
            }
            break;
        case ST_COMMENT:
            if (ch == '\n') rd.iState = ST_NAME;
            break;
        case ST_INCLUDE_COLLECT:
            // The rest of the line is the file name, blanks included; references in it are not
            // expanded.
            if (ch != '\n') {
                zbp_ArgStore(rd, rd.strInclude, ch, ZB_ARG_MAX_INCLUDE, "included file name");
                break;
            }
            // The file opened by the caller has depth 0. The limit also ends a file that includes
            // itself, which would otherwise recurse without end.
            if (rd.iIncludeDepth >= ZB_ARG_MAX_INCLUDE_DEPTH)
                zbp_ArgParseFatalAt(rd, rd.lLine,
                                    "includes nested deeper than " +
                                        std::to_string(ZB_ARG_MAX_INCLUDE_DEPTH) +
                                        " levels: " + rd.strInclude);
            // The included file is read completely at this point and adds to the same list. Its
            // definitions are thus newer than those above the include line and older than those
            // below it, which decides which one a lookup finds.
            if (zbp_ArgFill(rd.strInclude.c_str(), rd.ppargHead, rd.iIncludeDepth + 1) != 0) return 4;
            rd.iState = ST_NAME;
            break;
        case ST_NAME_REF:
            zbp_ArgRef(rd, ch, true);
            break;
        case ST_VALUE_REF:
            zbp_ArgRef(rd, ch, false);
            break;
    }
    return 0;
}

int zbp_ArgFill(const char* pszParFile, argAttrRecType** ppargHead, int iIncludeDepth) {
    argReaderRecType rd;
    rd.pszMsgName = pszParFile ? pszParFile : zbp_szStdin;
    zb_ArgParseFileName(pszParFile, rd.szFileName, sizeof(rd.szFileName), nullptr);
    rd.ppargHead = ppargHead;
    rd.iIncludeDepth = iIncludeDepth;
    rd.lLine = 1;
    rd.lQuoteLine = 0;
    rd.iState = ST_NAME;
    rd.chQuote = 0;
    rd.cDepth = 0;

    // Descriptor 0 is standard input, read both for a null name and for the name "stdin"; the
    // destructor leaves it open.
    argFdRecType fdr{0};
    if (strcmp(rd.szFileName, zbp_szStdin) != 0) fdr.fd = zb_Open(rd.szFileName, "r");

    // A read error is fatal in zb_ReadMax: a half-read parameter file never passes for a whole one.
    char rgch[4096];
    long cch;
    while ((cch = zb_ReadMax(fdr.fd, rgch, sizeof(rgch))) > 0) {
        for (long i = 0; i < cch; i++) {
            // Dropped everywhere, even in quotes, so files with CR LF line ends read like those
            // with LF.
            if (rgch[i] == '\r') continue;
            if (zbp_ArgStep(rd, rgch[i]) != 0) return 4;
            // Counted after the step, so that an error raised by the newline itself names the line
            // it ends.
            if (rgch[i] == '\n') rd.lLine++;
        }
    }

    // End of file counts as one final newline; text that it leaves pending is not dropped silently.
    if (rd.chQuote) zbp_ArgParseFatalAt(rd, rd.lQuoteLine, "quote not closed at end of file");
    // This step stores a last definition that has no newline, and also carries out an include on
    // such a last line.
    if (zbp_ArgStep(rd, '\n') != 0) return 4;
    if (rd.iState == ST_VALUE) {
        // the last line ended in a backslash: its definition is complete
        if (!rd.strValue.empty() && rd.strValue.back() == ZB_ARG_FIELD_SEP) rd.strValue.pop_back();
        zbp_ArgAddDef(rd.ppargHead, rd.strName, rd.strValue);
    } else if (rd.iState == ST_NAME && !rd.strName.empty()) {
        zbp_ArgParseFatal(std::to_string(rd.lLine) + " of file(par) " + rd.pszMsgName +
                          " (no = after attr name " + rd.strName + ")");
    }
    return 0;
}

}  // namespace

int zb_ArgFillFromFile(const char* pszParFile, argAttrRecType** ppargHead) {
    return zbp_ArgFill(pszParFile, ppargHead, 0);
}

// ---- lookup and expansion ----

namespace {

// A plain byte needs room for itself, and the NUL, below the limit.
void zbp_ArgPutByte(std::string& strOut, char ch, int m) {
    // With m = 10 a result of 7 characters still takes an eighth; the next byte finds 8 + 3 > 10
    // and is fatal. The longest result is m - 2 characters.
    if (static_cast<long>(strOut.size()) + 3 > m) {
        fflush(stdout);
        fprintf(stderr, "%s %d %d\n", strOut.c_str(), static_cast<int>(strOut.size()), m);
        zb_FatalError(ZB_MOD_ARG, ZB_ARG_ERR_RESULT_LONG, "too long result string");
    }
    strOut += ch;
}

void zbp_ArgPutValue(std::string& strOut, const std::string& strValue, int m) {
    // Same limit as for single bytes: the total may reach m - 2. The value was already held to
    // ZB_ARG_EXPAND_LIMIT while it was expanded; here the caller's buffer counts.
    if (static_cast<long>(strOut.size() + strValue.size()) + 2 > m)
        zb_FatalErrorText(ZB_MOD_ARG, ZB_ARG_ERR_VALUE_LONG,
                          "Value too long for the result: ", strValue.c_str());
    strOut += strValue;
}

int zbp_ArgExpand(const char* pch, const char* pchEnd, argAttrRecType* pargHead, std::string& strOut, int m,
                  int iDepth);

// Searches the list, newest first, for a definition not in use whose expanded name equals the
// reference name, and appends its expanded value. 1 found, 0 none, -1 an inner reference failed
// (the part of the value expanded before it is appended all the same).
int zbp_ArgSearch(const std::string& strRef, argAttrRecType* pargHead, std::string& strOut, int m,
                  int iDepth) {
    for (argAttrRecType* parg = pargHead; parg; parg = parg->pNext) {
        // The list starts with the newest definition, so the last one written wins. With "Path =
        // a" and then "Path = ${Path} b", the newer one is in use while its value is expanded, the
        // inner Path finds the older one, and the result has the fields a and b.
        if (parg->cInUse > 0) continue;
        // Marked before its name is expanded too, so that a reference in the name cannot lead back
        // to the same definition.
        parg->cInUse++;
        std::string strName;
        int iResult = zbp_ArgExpand(parg->pszName, parg->pszName + strlen(parg->pszName), pargHead, strName,
                                    ZB_ARG_EXPAND_LIMIT, iDepth + 1);
        if (iResult != 0 || strName != strRef) {
            parg->cInUse--;
            // A name whose own reference cannot be resolved ends the whole search, even if an
            // older definition would match.
            if (iResult != 0) return -1;
            continue;
        }
        // The definition stays marked while its value is expanded, so that its own name inside
        // the value refers to the next older definition.
        std::string strValue;
        iResult = zbp_ArgExpand(parg->pszValue, parg->pszValue + strlen(parg->pszValue), pargHead, strValue,
                                ZB_ARG_EXPAND_LIMIT, iDepth + 1);
        parg->cInUse--;
        zbp_ArgPutValue(strOut, strValue, m);
        return iResult == 0 ? 1 : -1;
    }
    return 0;
}

// Copies plain bytes and replaces each reference by its value, calling zbp_ArgSearch, which calls
// back here for names and values. Returns 0, or -1 at the first reference that fails, with the
// text before it left in strOut.
int zbp_ArgExpand(const char* pch, const char* pchEnd, argAttrRecType* pargHead, std::string& strOut, int m,
                  int iDepth) {
    if (iDepth > ZB_ARG_MAX_EXPAND_DEPTH)
        zb_FatalErrorText(ZB_MOD_ARG, ZB_ARG_ERR_DEPTH, "References nested too deep: ",
                          ("more than " + std::to_string(ZB_ARG_MAX_EXPAND_DEPTH) + " levels").c_str());
    while (pch < pchEnd) {
        if (*pch != ZB_ARG_REF_START) {
            zbp_ArgPutByte(strOut, *pch++, m);
            continue;
        }
        // The reference name runs to the matching end mark (to the end of the string if none).
        const char* pchName = ++pch;
        // Counts nested marks, so in ${Dir${N}} the end mark after N closes the inner reference (2
        // to 1) and the last one the outer (1 to 0).
        for (int cOpen = 1; pch < pchEnd; pch++) {
            if (*pch == ZB_ARG_REF_START)
                cOpen++;
            else if (*pch == ZB_ARG_REF_END && --cOpen == 0)
                break;
        }
        const char* pchNameEnd = pch;
        if (pch < pchEnd) pch++;
        std::string strRef;
        // The reference name is expanded before the lookup: with N = 1, ${Dir${N}} looks up Dir1.
        if (zbp_ArgExpand(pchName, pchNameEnd, pargHead, strRef, ZB_ARG_EXPAND_LIMIT, iDepth + 1) != 0)
            return -1;
        int iFound = zbp_ArgSearch(strRef, pargHead, strOut, m, iDepth);
        const char* pszPlain;
        // The first search used the name with its file prefix, as the reader stored it. If nothing
        // matches, the part after the first file mark is tried, which is how a plainly named
        // definition is found, whichever file it stands in. A failed inner reference (-1) gets no
        // second try.
        if (iFound == 0 && zb_ArgFileRef(strRef.c_str(), &pszPlain))
            iFound = zbp_ArgSearch(pszPlain, pargHead, strOut, m, iDepth);
        if (iFound != 1) return -1;
    }
    return 0;
}

// The result has at most m - 2 characters when it is not empty, so it always fits a buffer of m.
void zbp_ArgCopyOut(const std::string& strOut, char* pszOut, int m) {
    if (m > 0) memcpy(pszOut, strOut.c_str(), strOut.size() + 1);
}

// Buffer sizes are 16-bit numbers; a larger buffer is used up to that size rather than wrapped.
int zbp_ArgLimit(int m) {
    return m > SHRT_MAX ? SHRT_MAX : m;
}

}  // namespace

int zb_ArgSubstitute(const char* psz, argAttrRecType* pargHead, char* pszOut, int m) {
    m = zbp_ArgLimit(m);
    std::string strOut;
    int iResult = zbp_ArgExpand(psz, psz + strlen(psz), pargHead, strOut, m, 0);
    // Copied out on failure as well, so the caller's buffer then holds the part expanded before
    // the failure.
    zbp_ArgCopyOut(strOut, pszOut, m);
    return iResult == 0 ? 0 : -1;
}

namespace {

// Wraps the name in reference marks, so that a lookup is simply the expansion of one reference.
// Returns 3 when the attribute is undefined or a reference inside it fails.
int zbp_ArgGetValue(argFileRecType* pfile, const char* pszAttr, char* pszOut, int m) {
    std::string strRef(1, static_cast<char>(ZB_ARG_REF_START));
    strRef += pszAttr;
    strRef += static_cast<char>(ZB_ARG_REF_END);
    return zb_ArgSubstitute(strRef.c_str(), pfile->pargAttrHead, pszOut, m) == 0 ? 0 : 3;
}

}  // namespace

// Asking for a file that is not open is fatal, while an undefined attribute is reported as 3 and
// left to the caller.
int zb_ArgGetValue(const char* pszFile, const char* pszAttr, char* pszOut, int m) {
    if (!pszAttr) pszAttr = "";
    argFileRecType* pfile = zbp_ArgFindFile(pszFile);
    if (!pfile) zbp_ArgFatal(28, std::string(pszFile ? pszFile : "") + "/" + pszAttr);
    return zbp_ArgGetValue(pfile, pszAttr, pszOut, m);
}

int zb_ArgSetValue(const char* pszFile, const char* pszAttr, const char* pszValue) {
    argFileRecType* pfile = zbp_ArgFindFile(pszFile);
    if (!pfile) zbp_ArgFatal(28, pszFile ? pszFile : "");
    // The new definition hides older ones of the same name but does not remove them; they stay in
    // the list until zb_ArgClose. The text does not pass through the reader, so blanks are not
    // turned into field separators and '$' starts no reference.
    zbp_ArgAddDef(&pfile->pargAttrHead, pszAttr ? pszAttr : "", pszValue ? pszValue : "");
    return 0;
}

// Finds the plain name behind the first file mark. *ppsz points into pszName, so it lives no
// longer than that string, and it is left unset when 0 is returned.
int zb_ArgFileRef(const char* pszName, const char** ppsz) {
    const char* pch = strchr(pszName, ZB_ARG_REF_FILE);
    if (!pch) return 0;
    *ppsz = pch + 1;
    return 1;
}

// ---- fields ----

short zb_ArgCountFields(const char* pszValue) {
    if (!pszValue) return -1;
    if (!*pszValue) return 0;
    long c = 1;
    for (const char* pch = pszValue; *pch; pch++)
        if (*pch == ZB_ARG_FIELD_SEP) c++;
    return static_cast<short>(c > SHRT_MAX ? SHRT_MAX : c);
}

int zb_ArgGetField(const char* pszValue, int i, char* pszOut, int m) {
    // Fields are numbered from 0. A null or empty value has none, so any index is fatal for it;
    // this check also guarantees that the loop below meets i separators before the NUL.
    if (i < 0 || i >= zb_ArgCountFields(pszValue)) {
        std::string str(pszValue ? pszValue : "");
        for (char& ch : str)
            if (ch == ZB_ARG_FIELD_SEP) ch = ' ';
        zbp_ArgFatal(29, str + "[" + std::to_string(i) + "]");
    }
    const char* pch = pszValue;
    for (int iField = 0; iField < i; pch++)
        if (*pch == ZB_ARG_FIELD_SEP) iField++;
    const char* pchEnd = strchr(pch, ZB_ARG_FIELD_SEP);
    size_t cch = pchEnd ? static_cast<size_t>(pchEnd - pch) : strlen(pch);
    if (m <= 0) return 0;
    // A field too long for the buffer is cut to m - 1 characters without an error.
    if (cch > static_cast<size_t>(m - 1)) cch = static_cast<size_t>(m - 1);
    memcpy(pszOut, pch, cch);
    pszOut[cch] = '\0';
    return 0;
}

// ---- argument lists ----

int zb_ArgParseParm(short* pc, const char* psz, char*** prgpsz) {
    enum { MAX_ARG = 3997 };
    const char* pch = psz ? strchr(psz, '(') : nullptr;
    long cComma = 0;
    if (pch)
        for (const char* pchScan = pch + 1; *pchScan && *pchScan != ')'; pchScan++)
            if (*pchScan == ',') cComma++;
    if (cComma + 1 > SHRT_MAX) zbp_ArgFatal(27, psz);
    char** rgpsz = static_cast<char**>(zb_LongAlloc((cComma + 1) * static_cast<long>(sizeof(char*))));
    short c = 0;
    if (pch) {
        std::string strArg;
        for (pch++;; pch++) {
            char ch = *pch;
            if (ch == ' ' || ch == '\t' || ch == '\n') continue;
            if (ch == ',' || ch == ')' || ch == '\0') {
                char* pszArg = static_cast<char*>(zb_LongAlloc(static_cast<long>(strArg.size()) + 1));
                memcpy(pszArg, strArg.c_str(), strArg.size() + 1);
                rgpsz[c++] = pszArg;
                strArg.clear();
                if (ch != ',') break;
                continue;
            }
            // Characters beyond MAX_ARG are dropped without a message, unlike in the reader, where
            // an overlong text is fatal.
            if (strArg.size() < MAX_ARG) strArg += ch;
        }
    } else {
        rgpsz[0] = nullptr;
    }
    *pc = c;
    *prgpsz = rgpsz;
    return 0;
}
