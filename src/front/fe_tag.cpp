// zmorftag tag and eval: text streamed through morfa and ftag (a writer thread feeds the analyzer, the
// main thread reads the tagger), then written as CoNLL-U or markup, or scored against its gold tags.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "fe_model.h"

namespace {

const char* const c_szTagUsage =
    "usage: zmorftag tag MODELDIR [FILE] [options]\n"
    "  Tags FILE (default: standard input) and writes it to standard output.\n"
    "  --input auto|conllu|markup|text  the input's format (default auto: markup when it starts with '<',\n"
    "                   CoNLL-U when it starts with '#' or a line of 10 columns, else raw UTF-8 text)\n"
    "  --format conllu|markup  the output (default conllu)\n"
    "  --cand           add morfa's candidates to MISC as Cand=lemma:TAG,TAG;lemma:TAG\n"
    "  -a ABBRLIST      abbreviations for raw text (UTF-8, as tokenize -a)\n";

const char* const c_szEvalUsage =
    "usage: zmorftag eval MODELDIR GOLD [--json]\n"
    "  Tags GOLD (CoNLL-U or markup with tags) and prints the accuracy on all tokens, known and unknown\n"
    "  words (known: the form occurs in the training text), per category, and the most frequent\n"
    "  confusions; --json writes the same as JSON.\n";

// Shared by the writer thread and the main thread. While both run, the fields are used under mtx;
// after the join the main thread reads them without it. qsent holds, in input order, the sentences
// whose tagged tokens have not been taken up yet.
struct pipeRecType {
    std::mutex mtx;
    std::condition_variable cv;
    std::deque<feSentRecType> qsent;
    int fDone = 0;
    int fFailed = 0;
    std::string strErr;
    long lLost = 0;
    long lSent = 0;
};

// Returns 1, the exit status for a failure, so that callers can print and return in one statement.
int fep_Fail(const std::string& str) {
    fprintf(stderr, "zmorftag: %s\n", str.c_str());
    return 1;
}

// Reads the input, queues each sentence and writes it to the analyzer as markup.
void fep_Writer(feReaderRecType* prd, const feModelRecType* pmod, int fGold, int fd, pipeRecType* pp) {
    // Takes over fd: closing f below closes it as well.
    FILE* f = fdopen(fd, "w");
    feSentRecType sent;
    int r;
    std::string str;
    long lLost = 0;
    int fWriteFailed = 0;
    while ((r = fe_ReadSentence(prd, &sent)) > 0) {
        str = "<s>\n";
        for (feTokRecType& t : sent.rgtok) {
            t.strEng = fe_EngineForm(pmod->ch, t.strForm, &lLost);
            // The gold tag has to be saved now, because fep_Emit later overwrites the tag fields
            // it is made from.
            if (fGold) fe_TagToEngine(pmod->ts, t, &t.strGold);
            str += "<f>" + t.strEng + "\n";
        }
        {
            // The sentence is queued before its text is written, so the main thread finds it
            // waiting when the first tagged token comes back. str was built beforehand because the
            // move empties sent.
            std::lock_guard<std::mutex> lk(pp->mtx);
            pp->qsent.push_back(std::move(sent));
            // lLost is a running total over the whole input, hence the assignment.
            pp->lLost = lLost;
            pp->lSent++;
        }
        pp->cv.notify_one();
        if (!f || fwrite(str.data(), 1, str.size(), f) != str.size()) {
            fWriteFailed = 1;
            break;
        }
    }
    // Closing the pipe tells the analyzer that its input has ended. Without this the analyzer, the
    // tagger and the main thread would go on waiting.
    if (f)
        fclose(f);
    else
        close(fd);
    std::lock_guard<std::mutex> lk(pp->mtx);
    if (r < 0) {
        pp->fFailed = 1;
        pp->strErr = prd->strErr;
    } else if (fWriteFailed) {
        pp->fFailed = 1;
        pp->strErr = "the analyzer stopped reading";
    }
    // Set on failure too, so that a main thread waiting on an empty queue wakes up and can give
    // up.
    pp->fDone = 1;
    pp->cv.notify_one();
}

// The analyzer's candidates of a token: lemmas as the output writes them, tags as the user reads them
// (UPOS and FEATS joined by '+', since MISC separates its items by '|').
std::string fep_Cand(const feModelRecType& mod, const feTokRecType& tok,
                     const std::vector<std::pair<std::string, std::vector<std::string>>>& rg) {
    std::string str;
    for (auto& c : rg) {
        if (!str.empty()) str += ";";
        // Works on a copy, with the candidate in place of the chosen lemma and tag, so that
        // fe_LemmaOut treats it like a tagged token. The candidate's first tag stands for the rest
        // here.
        feTokRecType t = tok;
        t.strLemmaEng = c.first;
        t.strTagEng = c.second.empty() ? "" : c.second[0];
        str += fe_LemmaOut(mod, t) + ":";
        for (size_t i = 0; i < c.second.size(); i++) {
            std::string strT = fe_TagText(mod.ts, c.second[i]);
            // A tag text NOUN|Number=Sing becomes NOUN+Number=Sing. Lemma and tags are split by
            // ':', tags by ',' and candidates by ';'.
            for (char& ch : strT)
                if (ch == '|') ch = '+';
            str += (i ? "," : "") + strT;
        }
    }
    return str;
}

// How sentences are written, for both commands. fScore takes precedence over fMarkup. fCand also
// makes fep_Pipeline collect the candidates, and fFailed tells it that a write came up short.
struct outRecType {
    int fMarkup = 0;
    int fCand = 0;
    int fScore = 0;
    feScoreRecType sc;
    FILE* fOut = stdout;
    int fFailed = 0;
};

std::string fep_Misc(const std::string& strMisc, const std::string& strAdd) {
    // "_" stands for an empty column and is replaced, not extended: "_" with Cand=x gives Cand=x,
    // while SpaceAfter=No gives SpaceAfter=No|Cand=x.
    if (strAdd.empty()) return strMisc;
    return strMisc.empty() || strMisc == "_" ? strAdd : strMisc + "|" + strAdd;
}

// Turns the engine's lemma and tag into output form, then scores the sentence or writes it. It
// changes the sentence in place, so it must run once per sentence: a second run would take the
// output lemma for the engine's.
void fep_Emit(const feModelRecType& mod, feSentRecType* psent, outRecType* pout) {
    for (feTokRecType& t : psent->rgtok) {
        std::string strLemma = fe_LemmaOut(mod, t);
        t.strLemmaEng = strLemma;  // now the output lemma
        // Decoded into a separate token so that just the fields this tag set covers are replaced;
        // the others keep what the input had.
        feTokRecType tagged;
        fe_TagFromEngine(mod.ts, t.strTagEng, &tagged);
        if (mod.ts.iKind == FE_TS_UPOS_FEATS) {
            t.strUpos = tagged.strUpos;
            t.strFeats = tagged.strFeats;
        } else {
            t.strXpos = tagged.strXpos;
        }
    }
    if (pout->fScore) {
        // A word is known when its exact form is in setKnown. Scoring writes nothing.
        for (const feTokRecType& t : psent->rgtok)
            fe_ScoreAdd(&pout->sc, mod.ts, t, mod.setKnown.count(t.strForm) > 0);
        return;
    }
    std::string str;
    if (pout->fMarkup) {
        str += psent->strId.empty() ? "<s>\n" : "<s id=\"" + psent->strId + "\">\n";
        for (const feTokRecType& t : psent->rgtok)
            str +=
                "<f>" + t.strForm + "<l>" + t.strLemmaEng + "<t>" + fe_TagText(mod.ts, t.strTagEng) + "\n";
    } else if (!psent->rgstrLine.empty()) {
        // For CoNLL-U input the original lines are replayed. Comments, ranges and empty nodes go
        // out as they came, and token lines get new values in their own columns. Counting from 0,
        // these are 2 for the lemma, 3 and 5 or else 4 for the tag, and 9 for MISC.
        for (size_t i = 0; i < psent->rgstrLine.size(); i++) {
            if (psent->rgiTok[i] < 0) {
                str += psent->rgstrLine[i] + "\n";
                continue;
            }
            const feTokRecType& t = psent->rgtok[psent->rgiTok[i]];
            std::vector<std::string> rgstr = t.rgstrCol;
            rgstr[2] = t.strLemmaEng;
            if (mod.ts.iKind == FE_TS_UPOS_FEATS) {
                rgstr[3] = t.strUpos;
                rgstr[5] = t.strFeats;
            } else {
                rgstr[4] = t.strXpos;
            }
            if (pout->fCand) rgstr[9] = fep_Misc(rgstr[9], "Cand=" + t.strCand);
            for (size_t k = 0; k < rgstr.size(); k++) str += (k ? "\t" : "") + rgstr[k];
            str += "\n";
        }
        str += "\n";
    } else {
        // Input from markup or raw text has no lines to replay, so the comments and the ten
        // columns are built here. Words are numbered from 1, and columns without a value get "_".
        if (psent->fNewDoc) str += "# newdoc\n";
        if (psent->fNewPar) str += "# newpar\n";
        if (!psent->strId.empty()) str += "# sent_id = " + psent->strId + "\n";
        for (size_t i = 0; i < psent->rgtok.size(); i++) {
            const feTokRecType& t = psent->rgtok[i];
            std::string strMisc = t.fNoSpace ? "SpaceAfter=No" : "";
            if (pout->fCand) strMisc = fep_Misc(strMisc, "Cand=" + t.strCand);
            int fU = mod.ts.iKind == FE_TS_UPOS_FEATS;
            str += std::to_string(i + 1) + "\t" + t.strForm + "\t" + t.strLemmaEng + "\t" +
                   (fU ? t.strUpos : "_") + "\t" + (fU ? "_" : t.strXpos) + "\t" + (fU ? t.strFeats : "_") +
                   "\t_\t_\t_\t" + (strMisc.empty() ? "_" : strMisc) + "\n";
        }
        str += "\n";
    }
    // A sentence goes out in one call, but stdio may hold it back, so an error can also show up
    // later, at the fflush in fe_Tag.
    if (fwrite(str.data(), 1, str.size(), pout->fOut) != str.size()) pout->fFailed = 1;
}

// Runs the input through morfa and ftag and hands each tagged sentence to fep_Emit. 0, or 1 after a
// message.
int fep_Pipeline(const std::string& strBin, const feModelRecType& mod, feReaderRecType* prd, int fGold,
                 outRecType* pout) {
    // Writing to a pipe whose reader has gone would otherwise kill this process. Ignored, it shows
    // as a failed write in fep_Writer.
    signal(SIGPIPE, SIG_IGN);
    std::error_code ec;
    std::string strTmp = (std::filesystem::temp_directory_path(ec) / "zmorftag.XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable copy with a closing zero.
    std::vector<char> rgch(strTmp.begin(), strTmp.end());
    rgch.push_back(0);
    if (!mkdtemp(rgch.data())) return fep_Fail("cannot create a temporary directory");
    strTmp = rgch.data();
    // The destructor removes the directory with its parameter files and logs on each return below.
    struct cleanRecType {
        std::string str;
        ~cleanRecType() {
            std::error_code e;
            std::filesystem::remove_all(str, e);
        }
    } clean{strTmp};
    std::string strErr;
    // Both programs run inside strTmp, which is why they are given bare file names. strBin must
    // therefore be a path that still holds after the change of directory, such as an absolute one.
    if (fe_WriteFile(strTmp + "/morfa.par", fe_Wrapper(mod.strDir, "morfa.par"), &strErr) ||
        fe_WriteFile(strTmp + "/tag.par", fe_Wrapper(mod.strDir, "ftag.par") + "Mode = Tag\nInData = -\n",
                     &strErr))
        return fep_Fail(strErr);
    // rgfdIn leads from the writer thread to morfa, rgfdMid from morfa to ftag and rgfdOut from
    // ftag back to the main thread. Index 0 is the end to read from. O_CLOEXEC keeps stray copies
    // out of the programs: if ftag held rgfdIn[1], morfa would not see the end of its input.
    int rgfdIn[2], rgfdMid[2], rgfdOut[2];
    if (pipe2(rgfdIn, O_CLOEXEC) || pipe2(rgfdMid, O_CLOEXEC) || pipe2(rgfdOut, O_CLOEXEC))
        return fep_Fail("cannot create pipes");
    long lMorfa = fe_Spawn({strBin + "/morfa", "morfa.par"}, rgfdIn[0], rgfdMid[1], strTmp + "/morfa.err",
                           strTmp, &strErr);
    long lFtag = lMorfa < 0 ? -1
                            : fe_Spawn({strBin + "/ftag", "tag.par"}, rgfdMid[0], rgfdOut[1],
                                       strTmp + "/ftag.err", strTmp, &strErr);
    // The ends now in the programs' hands must be closed here. With rgfdOut[1] still open the loop
    // below would not reach the end of the output, and with rgfdIn[0] open a dead morfa would go
    // unnoticed by the writer.
    close(rgfdIn[0]);
    close(rgfdMid[0]);
    close(rgfdMid[1]);
    close(rgfdOut[1]);
    // Covers a failed start of either program, since lFtag is also -1 when morfa did not start.
    if (lFtag < 0) {
        close(rgfdIn[1]);
        close(rgfdOut[0]);
        return fep_Fail(strErr);
    }
    pipeRecType pp;
    // Writing needs its own thread because pipes hold a limited amount: a single thread could
    // block on a full pipe to morfa while ftag is blocked on output nobody reads. pp and *prd are
    // in use by the thread until the join, so nothing may return before that.
    std::thread th(fep_Writer, prd, &mod, fGold, rgfdIn[1], &pp);
    FILE* fIn = fdopen(rgfdOut[0], "r");
    char* pszLine = nullptr;
    size_t cbLine = 0;
    ssize_t cb;
    feSentRecType sent;
    size_t iTok = 0;
    int fHave = 0, fBad = 0;
    std::string strLemma, strTag;
    std::vector<std::pair<std::string, std::vector<std::string>>> rgcand;
    while ((cb = getline(&pszLine, &cbLine, fIn)) >= 0) {
        std::string strLine(pszLine, static_cast<size_t>(cb));
        if (!strLine.empty() && strLine.back() == '\n') strLine.pop_back();
        if (!fe_ParseTagged(strLine, &strLemma, &strTag, pout->fCand ? &rgcand : nullptr)) continue;
        if (!fHave) {
            std::unique_lock<std::mutex> lk(pp.mtx);
            // Waits for a sentence or the end of the input. Waking to an empty queue means the
            // tagger returned more tokens than it was given.
            pp.cv.wait(lk, [&] { return !pp.qsent.empty() || pp.fDone; });
            if (pp.qsent.empty()) {
                fBad = 1;
                break;
            }
            sent = std::move(pp.qsent.front());
            pp.qsent.pop_front();
            fHave = 1;
            iTok = 0;
        }
        feTokRecType& t = sent.rgtok[iTok++];
        t.strTagEng = strTag;
        t.strLemmaEng = strLemma;
        if (pout->fCand) t.strCand = fep_Cand(mod, t, rgcand);
        // Tokens are matched by count alone: in a sentence of three, the third token line
        // completes it, and the next token line takes the next sentence from the queue.
        if (iTok == sent.rgtok.size()) {
            fep_Emit(mod, &sent, pout);
            fHave = 0;
            if (pout->fFailed) break;
        }
    }
    free(pszLine);
    // Must come before the join. After an early break the tagger may be blocked on a full pipe;
    // closing the reading end makes its writes fail, and the writer thread, blocked further up the
    // chain, can then finish too.
    fclose(fIn);
    th.join();
    std::string strMsg;
    // Both programs are waited for whatever the first result is, so that neither is left behind as
    // an ended process.
    int iMorfa = fe_Wait(lMorfa, "morfa", &strMsg);
    int iFtag = fe_Wait(lFtag, "ftag", &strMsg);
    // The causes are reported before their effects. A failed output ends the loop early and can
    // make the programs fail in turn, so it comes first, followed by an error in the input.
    if (pout->fFailed) return fep_Fail("cannot write the output");
    // That the analyzer stopped reading is a mere symptom; the program's status and log below say
    // more. The text must match the one set in fep_Writer.
    if (pp.fFailed && !pp.strErr.empty() && pp.strErr != "the analyzer stopped reading")
        return fep_Fail(pp.strErr);
    // morfa is blamed first because ftag depends on its output. The last 2000 bytes of its log are
    // shown, and a status of -1 comes with the message from fe_Wait.
    if (iMorfa != 0 || iFtag != 0) {
        std::string strLog;
        fe_ReadFile(strTmp + (iMorfa != 0 ? "/morfa.err" : "/ftag.err"), &strLog);
        if (strLog.size() > 2000) strLog = "..." + strLog.substr(strLog.size() - 2000);
        fprintf(stderr, "%s", strLog.c_str());
        return fep_Fail((iMorfa != 0 ? "morfa" : "ftag") + std::string(" failed (status ") +
                        std::to_string(iMorfa != 0 ? iMorfa : iFtag) + ")" +
                        (strMsg.empty() ? "" : ": " + strMsg));
    }
    // Surplus tokens, a sentence filled in part or sentences left in the queue mean that tags and
    // words may have come apart.
    if (fBad || fHave || !pp.qsent.empty())
        return fep_Fail("the tagger's output does not match the input's tokens");
    if (pp.lLost > 0)
        fprintf(stderr,
                "zmorftag: %ld character%s outside the model's set %s (tagged as stand-ins, written as "
                "they came)\n",
                pp.lLost, pp.lLost == 1 ? " is" : "s are", mod.ch.cs.szName);
    return 0;
}

// The caller owns *pis and must keep it as long as *ppis is read. An empty name or "-" selects
// standard input.
int fep_OpenInput(const std::string& strFile, std::ifstream* pis, std::istream** ppis) {
    if (strFile.empty() || strFile == "-") {
        *ppis = &std::cin;
        return 0;
    }
    pis->open(strFile, std::ios::binary);
    if (!*pis) return fep_Fail("cannot open " + strFile);
    *ppis = pis;
    return 0;
}

}  // namespace

int fe_Tag(int argc, char** argv, const std::string& strBinDir) {
    std::string strModel, strFile, strAbbr;
    int iFormat = FE_IN_AUTO;
    outRecType out;
    int cOperand = 0;
    // argv starts with the first argument after the command's name. An option that lacks its value
    // falls through to the last branch, which prints the usage and returns 2; other failures
    // return 1.
    for (int i = 0; i < argc; i++) {
        std::string str = argv[i];
        if (str == "-h" || str == "--help") {
            fputs(c_szTagUsage, stdout);
            return 0;
        } else if (str == "--input" && i + 1 < argc) {
            std::string s = argv[++i];
            iFormat = s == "auto"     ? FE_IN_AUTO
                      : s == "conllu" ? FE_IN_CONLLU
                      : s == "markup" ? FE_IN_MARKUP
                      : s == "text"   ? FE_IN_TEXT
                                      : -1;
            if (iFormat < 0) return fputs(c_szTagUsage, stderr), 2;
        } else if (str == "--format" && i + 1 < argc) {
            std::string s = argv[++i];
            if (s != "conllu" && s != "markup") return fputs(c_szTagUsage, stderr), 2;
            out.fMarkup = s == "markup";
        } else if (str == "--cand") {
            out.fCand = 1;
        } else if (str == "-a" && i + 1 < argc) {
            strAbbr = argv[++i];
        } else if ((str.empty() || str[0] != '-' || str == "-") && cOperand < 2) {
            (cOperand++ == 0 ? strModel : strFile) = str;
        } else {
            fputs(c_szTagUsage, stderr);
            return 2;
        }
    }
    if (strModel.empty()) return fputs(c_szTagUsage, stderr), 2;
    feModelRecType mod;
    std::string strErr;
    if (fe_ModelLoad(&mod, strModel, &strErr)) return fep_Fail(strErr);
    std::ifstream isFile;
    std::istream* pis;
    if (fep_OpenInput(strFile, &isFile, &pis)) return 1;
    feReaderRecType rd;
    // The reader keeps a pointer to mod.ch, so the model is loaded first and has to outlive it.
    fe_ReaderInit(&rd, pis, iFormat, &mod.ch, strFile.empty() ? "-" : strFile);
    // The abbreviations go in after fe_ReaderInit has set up the tokenizer and before the first
    // sentence is read.
    if (!strAbbr.empty()) {
        std::ifstream isA(strAbbr, std::ios::binary);
        if (!isA) return fep_Fail("cannot open abbreviation list " + strAbbr);
        std::string strLine;
        for (long l = 1; std::getline(isA, strLine); l++)
            if (fe_ReaderAbbrLine(&rd, strLine, &strErr))
                return fep_Fail(strAbbr + ": line " + std::to_string(l) + ": " + strErr);
    }
    if (fep_Pipeline(strBinDir, mod, &rd, 0, &out)) return 1;
    // Output still in the buffer is written here, so a full disk may not show before this point.
    if (fflush(stdout) != 0 || ferror(stdout)) return fep_Fail("cannot write the output");
    return 0;
}

int fe_Eval(int argc, char** argv, const std::string& strBinDir) {
    std::string strModel, strFile;
    int fJson = 0, cOperand = 0;
    for (int i = 0; i < argc; i++) {
        std::string str = argv[i];
        if (str == "-h" || str == "--help") {
            fputs(c_szEvalUsage, stdout);
            return 0;
        } else if (str == "--json") {
            // "-" is not accepted as an operand in this command, and both the model and the gold
            // file are required.
            fJson = 1;
        } else if ((str.empty() || str[0] != '-') && cOperand < 2) {
            (cOperand++ == 0 ? strModel : strFile) = str;
        } else {
            fputs(c_szEvalUsage, stderr);
            return 2;
        }
    }
    if (cOperand != 2) return fputs(c_szEvalUsage, stderr), 2;
    feModelRecType mod;
    std::string strErr;
    if (fe_ModelLoad(&mod, strModel, &strErr)) return fep_Fail(strErr);
    std::ifstream isFile;
    std::istream* pis;
    if (fep_OpenInput(strFile, &isFile, &pis)) return 1;
    feReaderRecType rd;
    fe_ReaderInit(&rd, pis, FE_IN_AUTO, &mod.ch, strFile);
    outRecType out;
    out.fScore = 1;
    // The fourth argument makes the writer save the gold tags, which fScore then has compared with
    // the tagger's.
    if (fep_Pipeline(strBinDir, mod, &rd, 1, &out)) return 1;
    // The format is settled when the first sentence is read, so this can be asked only after the
    // run. Raw text has no gold tags to score against.
    if (rd.iFormat == FE_IN_TEXT) return fep_Fail(strFile + " is no annotated corpus (CoNLL-U or markup)");
    std::string str = fJson ? fe_ScoreJson(out.sc, mod.ts) : fe_ScoreTable(out.sc, mod.ts);
    fwrite(str.data(), 1, str.size(), stdout);
    if (fflush(stdout) != 0 || ferror(stdout)) return fep_Fail("cannot write the output");
    return 0;
}
