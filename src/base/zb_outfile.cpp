// Checked output: whole files through a temporary file renamed into place, and the checked end of
// standard output and of the other streams a program writes.
#include "zb_outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The temporary files not yet renamed or removed. A fatal message ends the program by exit(), which
// runs no destructor of the writers' records: the list is emptied at exit instead. It is allocated
// once and never released, so that it outlives every other static object.
std::vector<std::string>* zbp_pvTemp = nullptr;

void zbp_OutAtExit() {
    if (!zbp_pvTemp) return;
    for (const std::string& str : *zbp_pvTemp) unlink(str.c_str());
    zbp_pvTemp->clear();
}

void zbp_OutRegister(const std::string& str) {
    if (!zbp_pvTemp) {
        zbp_pvTemp = new std::vector<std::string>();
        atexit(zbp_OutAtExit);
    }
    zbp_pvTemp->push_back(str);
}

void zbp_OutUnregister(const std::string& str) {
    if (!zbp_pvTemp) return;
    auto it = std::find(zbp_pvTemp->begin(), zbp_pvTemp->end(), str);
    if (it != zbp_pvTemp->end()) zbp_pvTemp->erase(it);
}

// The file a name stands for: its symbolic links are followed (also one that leads nowhere yet, whose
// target the write creates), so that renaming replaces the file and not the link.
std::string zbp_OutResolve(const char* pszName) {
    std::string str(pszName);
    for (int i = 0; i < 40; i++) {
        struct stat st;
        if (lstat(str.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> v(PATH_MAX + 1);
        ssize_t cch = readlink(str.c_str(), v.data(), v.size() - 1);
        if (cch <= 0) break;
        std::string strLink(v.data(), static_cast<size_t>(cch));
        if (strLink[0] == '/') {
            str = strLink;
        } else {
            size_t iSlash = str.rfind('/');
            str = (iSlash == std::string::npos ? std::string() : str.substr(0, iSlash + 1)) + strLink;
        }
    }
    return str;
}

enum outKindType { OUT_FAIL, OUT_DIRECT, OUT_NEW, OUT_REPLACE };

// What writing strFinal means: a failure (the reason in *piErrno), a device or pipe written directly,
// a new file, or a regular file replaced (its mode in *pmode).
outKindType zbp_OutKind(const std::string& strFinal, int* piErrno, mode_t* pmode) {
    if (strFinal.empty()) {
        *piErrno = ENOENT;
        return OUT_FAIL;
    }
    struct stat st;
    if (stat(strFinal.c_str(), &st) != 0) {
        if (errno == ENOENT) return OUT_NEW;
        *piErrno = errno;
        return OUT_FAIL;
    }
    if (S_ISDIR(st.st_mode)) {
        *piErrno = EISDIR;
        return OUT_FAIL;
    }
    // A file the user may not write is not replaced behind his back, as truncating it would fail.
    if (access(strFinal.c_str(), W_OK) != 0) {
        *piErrno = errno;
        return OUT_FAIL;
    }
    if (!S_ISREG(st.st_mode)) return OUT_DIRECT;
    *pmode = st.st_mode & 07777;
    return OUT_REPLACE;
}

// Creates the temporary file beside strFinal; its descriptor, or -1 with errno set.
int zbp_OutTemp(const std::string& strFinal, std::string* pstrTemp) {
    std::string str = strFinal + ".tmp-XXXXXX";
    int fd = mkstemp(&str[0]);
    if (fd >= 0) *pstrTemp = str;
    return fd;
}

mode_t zbp_OutMask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

int zbp_OutFail(zb_outFileRecType* pof, int iErrno) {
    if (!pof->iErrno) pof->iErrno = iErrno ? iErrno : EIO;
    return 1;
}

}  // namespace

zb_outFileRecType::~zb_outFileRecType() {
    if (!fDone || fd >= 0 || pf) zb_OutFileAbandon(this);
}

int zb_OutFileOpen(zb_outFileRecType* pof, const char* pszName, int iMode) {
    if (pof->fd >= 0 || pof->pf || !pof->strTemp.empty()) zb_OutFileAbandon(pof);
    pof->strName = pszName;
    pof->strFinal = zbp_OutResolve(pszName);
    pof->strTemp.clear();
    pof->iErrno = 0;
    pof->fDone = 0;
    mode_t mode = 0;
    int iErrno = 0;
    switch (zbp_OutKind(pof->strFinal, &iErrno, &mode)) {
        case OUT_FAIL:
            pof->fDone = 1;
            return zbp_OutFail(pof, iErrno);
        case OUT_DIRECT:
            pof->fd = open(pof->strFinal.c_str(), O_WRONLY | O_TRUNC);
            if (pof->fd < 0) {
                pof->fDone = 1;
                return zbp_OutFail(pof, errno);
            }
            return 0;
        case OUT_NEW:
            mode = static_cast<mode_t>(iMode) & ~zbp_OutMask() & 07777;
            break;
        case OUT_REPLACE:
            break;
    }
    pof->fd = zbp_OutTemp(pof->strFinal, &pof->strTemp);
    if (pof->fd < 0) {
        pof->fDone = 1;
        return zbp_OutFail(pof, errno);
    }
    zbp_OutRegister(pof->strTemp);
    if (fchmod(pof->fd, mode) != 0) {
        int iErr = errno;
        zb_OutFileAbandon(pof);
        return zbp_OutFail(pof, iErr);
    }
    return 0;
}

int zb_OutFileWrite(zb_outFileRecType* pof, const void* pv, size_t cb) {
    if (pof->iErrno) return 1;
    if (pof->fDone || pof->fd < 0) return zbp_OutFail(pof, EBADF);
    if (pof->pf) {
        errno = 0;
        if (fwrite(pv, 1, cb, pof->pf) != cb) return zbp_OutFail(pof, errno);
        return 0;
    }
    const char* pch = static_cast<const char*>(pv);
    while (cb > 0) {
        ssize_t n = write(pof->fd, pch, cb);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return zbp_OutFail(pof, n < 0 ? errno : ENOSPC);
        pch += n;
        cb -= static_cast<size_t>(n);
    }
    return 0;
}

FILE* zb_OutFileStream(zb_outFileRecType* pof) {
    if (pof->pf || pof->fDone || pof->fd < 0) return pof->pf;
    pof->pf = fdopen(pof->fd, "wb");
    if (!pof->pf) zbp_OutFail(pof, errno);
    return pof->pf;
}

int zb_OutFileFinish(zb_outFileRecType* pof) {
    if (pof->pf) {
        errno = 0;
        if (fflush(pof->pf) != 0 || ferror(pof->pf)) zbp_OutFail(pof, errno);
    }
    // The data reach the disk before the name does: a crash after the rename cannot leave a cut file.
    if (pof->fd >= 0 && !pof->strTemp.empty() && !pof->iErrno && fsync(pof->fd) != 0)
        zbp_OutFail(pof, errno);
    if (pof->pf) {
        if (fclose(pof->pf) != 0) zbp_OutFail(pof, errno);
    } else if (pof->fd >= 0) {
        if (close(pof->fd) != 0) zbp_OutFail(pof, errno);
    }
    pof->pf = nullptr;
    pof->fd = -1;
    return pof->iErrno ? 1 : 0;
}

int zb_OutFileCommit(zb_outFileRecType* pof) {
    if (pof->fDone) return pof->iErrno ? 1 : zbp_OutFail(pof, EBADF);
    if (zb_OutFileFinish(pof) != 0) {
        zb_OutFileAbandon(pof);
        return 1;
    }
    if (!pof->strTemp.empty()) {
        if (rename(pof->strTemp.c_str(), pof->strFinal.c_str()) != 0) {
            zbp_OutFail(pof, errno);
            zb_OutFileAbandon(pof);
            return 1;
        }
        zbp_OutUnregister(pof->strTemp);
        pof->strTemp.clear();
    }
    pof->fDone = 1;
    return 0;
}

void zb_OutFileAbandon(zb_outFileRecType* pof) {
    if (pof->pf)
        fclose(pof->pf);
    else if (pof->fd >= 0)
        close(pof->fd);
    pof->pf = nullptr;
    pof->fd = -1;
    if (!pof->strTemp.empty()) {
        unlink(pof->strTemp.c_str());
        zbp_OutUnregister(pof->strTemp);
        pof->strTemp.clear();
    }
    pof->fDone = 1;
}

std::string zb_OutFileError(const zb_outFileRecType* pof) {
    return pof->strName + ": " + strerror(pof->iErrno ? pof->iErrno : EIO);
}

int zb_OutFileWriteAll(const char* pszName, const void* pv, size_t cb, std::string* pstrErr) {
    zb_outFileRecType of;
    if (zb_OutFileOpen(&of, pszName) != 0 || zb_OutFileWrite(&of, pv, cb) != 0 ||
        zb_OutFileCommit(&of) != 0) {
        *pstrErr = zb_OutFileError(&of);
        zb_OutFileAbandon(&of);
        return 1;
    }
    return 0;
}

int zb_OutFileCheck(const char* pszName, std::string* pstrErr) {
    std::string strFinal = zbp_OutResolve(pszName);
    mode_t mode = 0;
    int iErrno = 0;
    outKindType kind = zbp_OutKind(strFinal, &iErrno, &mode);
    // A device or a pipe is only checked for permission: opening a pipe would wait for its reader.
    if (kind == OUT_NEW || kind == OUT_REPLACE) {
        std::string strTemp;
        int fd = zbp_OutTemp(strFinal, &strTemp);
        if (fd < 0) {
            kind = OUT_FAIL;
            iErrno = errno;
        } else {
            close(fd);
            unlink(strTemp.c_str());
        }
    }
    if (kind != OUT_FAIL) return 0;
    *pstrErr = std::string(pszName) + ": " + strerror(iErrno ? iErrno : EIO);
    return 1;
}

int zb_OutStreamClose(FILE* f, std::string* pstrErr) {
    errno = 0;
    bool fFail = fflush(f) != 0;
    int iErrno = fFail ? errno : 0;
    if (ferror(f)) fFail = true;
    if (f == stdout) {
        // The stream itself stays usable (a late message may still flush it); its descriptor is
        // closed, which reports what a file system keeps until then, and points at the null device.
        if (close(STDOUT_FILENO) != 0 && errno != EBADF) {
            if (!fFail) iErrno = errno;
            fFail = true;
        }
        int fd = open("/dev/null", O_WRONLY);
        if (fd >= 0 && fd != STDOUT_FILENO) {
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
    } else if (f != stderr) {
        errno = 0;
        if (fclose(f) != 0) {
            if (!fFail) iErrno = errno;
            fFail = true;
        }
    }
    if (!fFail) return 0;
    if (pstrErr) *pstrErr = iErrno ? strerror(iErrno) : "write error";
    return 1;
}

int zb_StdoutClose(const char* pszPN, std::string* pstrErr) {
    std::string strErr;
    if (zb_OutStreamClose(stdout, &strErr) == 0) return 0;
    if (pszPN) fprintf(stderr, "%s: cannot write standard output: %s\n", pszPN, strErr.c_str());
    if (pstrErr) *pstrErr = strErr;
    return 1;
}
