// Running the project's programs from the front end (fork and exec with an argument vector, never a
// shell), and reading the token lines the tagger writes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fe_front.h"

int fe_Run(const std::vector<std::string>& rgstrArgv, const std::string& strIn, const std::string& strOut,
           const std::string& strErr, const std::string& strDir, std::string* pstrMsg) {
    // The pointers lead into rgstrArgv's own strings, which therefore must stay unchanged until
    // execv. The null pointer at the end is how execv finds the end of the list.
    std::vector<char*> rgpsz;
    for (const std::string& str : rgstrArgv) rgpsz.push_back(const_cast<char*>(str.c_str()));
    rgpsz.push_back(nullptr);
    // Empties the buffers before the fork, so that the child holds no copy of pending output and
    // earlier messages come out ahead of the program's.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        *pstrMsg = std::string("cannot start ") + rgstrArgv[0] + ": " + strerror(errno);
        return -1;
    }
    if (pid == 0) {
        // An empty name leaves the descriptor as inherited. A failure ends the child with _exit,
        // which skips the parent's exit handlers and buffers, and the parent sees status 127.
        auto redirect = [](const std::string& strFile, int fd, int iFlags) {
            if (strFile.empty()) return;
            int fdNew = open(strFile.c_str(), iFlags, 0644);
            if (fdNew < 0 || dup2(fdNew, fd) < 0) {
                fprintf(stderr, "zmorftag: cannot open %s: %s\n", strFile.c_str(), strerror(errno));
                _exit(127);
            }
            close(fdNew);
        };
        // Comes before the redirections and execv, so relative names of files and of the program
        // are looked up in strDir.
        if (!strDir.empty() && chdir(strDir.c_str()) != 0) {
            fprintf(stderr, "zmorftag: cannot enter %s: %s\n", strDir.c_str(), strerror(errno));
            _exit(127);
        }
        redirect(strIn, 0, O_RDONLY);
        redirect(strOut, 1, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(strErr, 2, O_WRONLY | O_CREAT | O_TRUNC);
        execv(rgpsz[0], rgpsz.data());
        // Reached only if execv fails. The message goes to strErr when that was given, since
        // descriptor 2 already points there.
        fprintf(stderr, "zmorftag: cannot run %s: %s\n", rgpsz[0], strerror(errno));
        _exit(127);
    }
    return fe_Wait(static_cast<long>(pid), rgstrArgv[0], pstrMsg);
}

// Starts the program as fe_Run does but returns its process id at once, or -1 if the fork fails.
// The caller must pass the id to fe_Wait and close its own copies of fdIn and fdOut. Unlike in
// fe_Run, strErr must name a file.
long fe_Spawn(const std::vector<std::string>& rgstrArgv, int fdIn, int fdOut, const std::string& strErr,
              const std::string& strDir, std::string* pstrMsg) {
    std::vector<char*> rgpsz;
    for (const std::string& str : rgstrArgv) rgpsz.push_back(const_cast<char*>(str.c_str()));
    rgpsz.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        *pstrMsg = std::string("cannot start ") + rgstrArgv[0] + ": " + strerror(errno);
        return -1;
    }
    if (pid == 0) {
        if (!strDir.empty() && chdir(strDir.c_str()) != 0) _exit(127);
        // The copies made by dup2 stay open across execv even if the originals are marked
        // close-on-exec, as the pipes of fep_Pipeline are.
        if (dup2(fdIn, 0) < 0 || dup2(fdOut, 1) < 0) _exit(127);
        int fdErr = open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fdErr < 0 || dup2(fdErr, 2) < 0) _exit(127);
        execv(rgpsz[0], rgpsz.data());
        fprintf(stderr, "zmorftag: cannot run %s: %s\n", rgpsz[0], strerror(errno));
        _exit(127);
    }
    return static_cast<long>(pid);
}

// Returns the exit status, or -1 with a message when waiting fails or a signal ended the program.
// After a normal exit *pstrMsg is left as it was, even for a status other than 0.
int fe_Wait(long lPid, const std::string& strName, std::string* pstrMsg) {
    int iStatus = 0;
    // A signal that interrupts the wait is no failure, so the wait is repeated.
    while (waitpid((pid_t)lPid, &iStatus, 0) < 0)
        if (errno != EINTR) {
            *pstrMsg = "waiting for " + strName + ": " + strerror(errno);
            return -1;
        }
    if (WIFEXITED(iStatus)) return WEXITSTATUS(iStatus);
    *pstrMsg = strName + " ended by signal " + std::to_string(WTERMSIG(iStatus));
    return -1;
}

int fe_ParseTagged(const std::string& strLine, std::string* pstrLemma, std::string* pstrTag,
                   std::vector<std::pair<std::string, std::vector<std::string>>>* prgcand) {
    // Accepts <f> and <d>, with or without attributes. Any other line returns 0 before the results
    // are cleared, so they keep their old contents.
    size_t i = strLine.find_first_not_of(" \t");
    if (i == std::string::npos || strLine[i] != '<' || i + 2 >= strLine.size()) return 0;
    if ((strLine[i + 1] != 'f' && strLine[i + 1] != 'd') ||
        (strLine[i + 2] != '>' && strLine[i + 2] != ' '))
        return 0;
    pstrLemma->clear();
    pstrTag->clear();
    if (prgcand) prgcand->clear();
    int fLemma = 0, fTag = 0;
    i = strLine.find('<', i + 1);
    while (i != std::string::npos) {
        size_t iEnd = strLine.find('>', i);
        if (iEnd == std::string::npos) break;
        std::string strIn = strLine.substr(i + 1, iEnd - i - 1);
        std::string strName = strIn.substr(0, strIn.find(' '));
        size_t iNext = strLine.find('<', iEnd + 1);
        std::string strText =
            strLine.substr(iEnd + 1, iNext == std::string::npos ? std::string::npos : iNext - iEnd - 1);
        while (!strText.empty() &&
               (strText.back() == ' ' || strText.back() == '\t' || strText.back() == '\r'))
            strText.pop_back();
        // The first MDl and the first MDt count; later ones are ignored. An MMl opens a candidate
        // and each MMt joins the latest one: "<MMl>see<MMt>A<MMl>saw<MMt>B<MMt>C" gives see with
        // A, and saw with B and C.
        if (strName == "MDl" && !fLemma) {
            *pstrLemma = strText;
            fLemma = 1;
        } else if (strName == "MDt" && !fTag) {
            *pstrTag = strText;
            fTag = 1;
        } else if (prgcand && strName == "MMl") {
            prgcand->push_back({strText, {}});
        } else if (prgcand && strName == "MMt") {
            // A tag that comes before any lemma gets a candidate with an empty lemma to hold it.
            if (prgcand->empty()) prgcand->push_back({"", {}});
            prgcand->back().second.push_back(strText);
        }
        i = iNext;
    }
    return 1;
}
