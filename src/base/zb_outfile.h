// Output that is checked to the end: files written as a whole go to a temporary file beside their
// name and are renamed into place only when complete; streams (standard output, logs, copies) are
// flushed and closed with their errors reported.
#ifndef ZB_OUTFILE_H
#define ZB_OUTFILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// One file written as a whole. Until zb_OutFileCommit the file's old content (if any) is untouched
// and the new one lies in a temporary file "NAME.tmp-XXXXXX" in the same directory. The owner
// removes the temporary file when the record is given up, and so does the end of the program by
// exit() (a fatal message), so that a failure leaves the old file and nothing else. A name that is
// a device or a pipe is written directly: it holds no file to keep.
struct zb_outFileRecType {
    std::string strName;   // the name as given: what messages show
    std::string strFinal;  // the file that is replaced: the name, or where its symbolic links lead
    std::string strTemp;   // the temporary file; empty when writing directly or when done
    int fd = -1;
    FILE* pf = nullptr;  // the stream of zb_OutFileStream, when one was asked for
    int iErrno = 0;      // the first failure's error number
    int fDone = 0;       // committed (or given up): nothing more is written

    zb_outFileRecType() = default;
    zb_outFileRecType(const zb_outFileRecType&) = delete;
    zb_outFileRecType& operator=(const zb_outFileRecType&) = delete;
    ~zb_outFileRecType();
};

// Mode of a new file before the process mask: that of fopen and of the stream libraries.
enum { ZB_OUT_MODE = 0666 };

// Starts writing pszName. A new file gets the permission bits iMode less the process mask; a file
// that is replaced keeps its own. 0, or 1 when the file cannot be created (the reason in iErrno): a
// directory, a file without write permission, a directory that takes no new file.
int zb_OutFileOpen(zb_outFileRecType* pof, const char* pszName, int iMode = ZB_OUT_MODE);
// Writes cb bytes (through the stream when one was asked for). 0, or 1 after a failure; after the
// first failure nothing more is written.
int zb_OutFileWrite(zb_outFileRecType* pof, const void* pv, size_t cb);
// A buffered stream over the file for writers that format as they go; null when none can be made.
// Its errors are found by zb_OutFileCommit.
FILE* zb_OutFileStream(zb_outFileRecType* pof);
// Flushes, syncs and closes the temporary file, without renaming it yet: a writer of several files
// finishes them all before it renames the first. 0, or 1 after any failure so far.
int zb_OutFileFinish(zb_outFileRecType* pof);
// Finishes the file and renames it into place. 0, or 1 after any failure, which removes the
// temporary file and leaves the old file as it was.
int zb_OutFileCommit(zb_outFileRecType* pof);
// Gives the file up: closes and removes the temporary file.
void zb_OutFileAbandon(zb_outFileRecType* pof);
// "NAME: reason" of the first failure.
std::string zb_OutFileError(const zb_outFileRecType* pof);

// Writes a whole buffer to pszName as above. 0, or 1 with "NAME: reason" in *pstrErr.
int zb_OutFileWriteAll(const char* pszName, const void* pv, size_t cb, std::string* pstrErr);
// Checks, before long work, that pszName could be written as a whole, leaving nothing behind (no
// empty file, no temporary file). 0, or 1 with "NAME: reason" in *pstrErr.
int zb_OutFileCheck(const char* pszName, std::string* pstrErr);

// Flushes a stream the program wrote to (standard output, a log, a copy), checks that every write
// reached it and closes it. Standard output keeps its stream (a late fatal message still flushes
// it) but its descriptor is closed, which reports what the file system kept back until then, and
// then points at the null device; standard error is flushed and checked but stays open for
// messages. 0, or 1 with the reason in *pstrErr ("write error" when no error number is left).
int zb_OutStreamClose(FILE* f, std::string* pstrErr);
// Standard output at the end of a program, closed as above. On failure, with a program name, the
// message "PROGRAM: cannot write standard output: reason" on standard error; the reason also goes to
// *pstrErr when given. 0 or 1.
int zb_StdoutClose(const char* pszPN, std::string* pstrErr = nullptr);

#endif
