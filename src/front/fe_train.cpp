// zmorftag train: from an annotated corpus to a model directory (dictionary, unknown-word rules, tag
// table, parameter files, ftag's model, log and report), analysing the training text in folds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "fe_model.h"

namespace {

const char* const c_szTrainUsage =
    "usage: zmorftag train CORPUS -o MODELDIR [options]\n"
    "  CORPUS is CoNLL-U (UTF-8) or the corpus markup with <l> and <t>.\n"
    "  -o DIR           the model directory (created; files in it are replaced)\n"
    "  --dev FILE       held-out data from FILE (default: every tenth document, or sentence)\n"
    "  --dev none       no held-out data: the whole corpus trains\n"
    "  --dev-every N    hold out every N-th document or sentence (default 10)\n"
    "  --folds N        analyse the training text in N folds (default 10; 1: no folds)\n"
    "  --set NAME=VALUE a morfa or ftag parameter (repeatable; overrides the defaults)\n"
    "  --params FILE    a parameter file whose lines are added to ftag's parameters\n"
    "  --dict FILE      a dictionary source of your own (model character set) merged into the dictionary\n"
    "  --charset NAME   the engine's character set: iso-8859-2, windows-1250 or cp895 (default: the\n"
    "                   one that covers the training text best)\n"
    "  --input-charset NAME  the set of a markup corpus that is not UTF-8 (default iso-8859-2)\n"
    "  --title-mark N:C title words: position N (from 1) of a positional tag gets C where it is '-'\n"
    "  --title-plain N  forms seen at most N times also get their title-marked tags without the mark\n"
    "                   (default 0: none)\n"
    "  --extend N       forms seen at most N times also get their tags' usual companions: the tags\n"
    "                   that at least P% (--extend-share P, default 30) of the forms seen 3 times or more\n"
    "                   with such a tag also have (default 20; 0: none)\n"
    "  --rare N         forms seen at most N times make the unknown-word rules (default 2)\n"
    "  --suffix-max N   longest suffix of a rule (default 4)\n"
    "  --share N        a rule keeps tags with at least 1/N of its distribution (default 20)\n"
    "  --theta N        weight of the shorter suffix in a rule's smoothing (default 10)\n"
    "  --rare-guess N   forms seen at most N times also get the tags the rules guess (default 1; 0: none)\n"
    "  --keep           keep the work files (MODELDIR/work)\n"
    "  -q               no progress messages\n";

// The analyzer's parameters, besides Dictionary, UnknownRules and TagTable.
const char* const c_szMorfaPar =
    "Log = morfa.log\nNF = notfound.txt\nVarDelAlways =\nVarDelIfExtra =\nLexDelAlways =\nLexDelIfExtra =\n"
    "LemmaTagUpdate = no\nForceLemmaUpdate = no\nReportLTU = no\nMDCopy = no\nAllTags = no\nRootOut = no\n"
    "EndOut = no\nPatternsOut = no\nDescOut = no\nDescSep = :\nSyntOut =\nSyntSep = :\nSemOut =\nSemSep = "
    ":\n"
    "StyleOut =\nStyleSep = :\nCacheEntries = 50000\n";

// ftag's training settings: the ones tuned on the Brown corpus.
const char* const c_szFtagPar =
    "TagMode = VTC\nTaggerID = ftag\nBeam = 5\nRawExpWeight = 0.9\nSentForm = #\nSentLemma = #\n"
    "MinThrAddFeature = 2\nMinThrPoolFeature = 5\nMinThrClosestFeature = 50\nCombiThr = 10\nLeftOnly = no\n"
    "FeatureArea = 100000\nFeatureSuggSize = 4000000\nAmbClassArea = 100000\nFeatureMode = Generate\n"
    "MaxFeaturesGenerate = 2000000\nCountMode = Individual\nModels = AC\nSortSuggestions = Entropy\n"
    "CutSuggestions = none\nFeatureTemplates = base+base2+base3\nUseInFeatures = Forms+ACs+Tags\n"
    "AmbClassIgnore = ~\nLambdaIterations = 3\nGenerateAtErrors = yes\nHeavySmoothing = no\n"
    "MultiPass = yes\nTrainingIterationsMax = 1\nLambdaMax = 32.0\nLambdaMin = 0.25\nTrainCat = -1\n"
    "WordItems = Shape+Suffix+LexTag+Sentence+Caps+Guess\n";

// Chooses the parameter file for a --set line: a name in this list goes to morfa.par, another name
// to ftag.par. The comparison is exact, including case, so a new morfa parameter has to be added
// here before --set can reach it.
int fep_IsMorfaName(const std::string& str) {
    static const char* const rgsz[] = {
        "Log",           "NF",           "Dictionary",    "CharSet",        "VarDelAlways",
        "VarDelIfExtra", "LexDelAlways", "LexDelIfExtra", "LemmaTagUpdate", "ForceLemmaUpdate",
        "ReportLTU",     "MDCopy",       "AllTags",       "RootOut",        "EndOut",
        "PatternsOut",   "DescOut",      "DescSep",       "SyntOut",        "SyntSep",
        "SemOut",        "SemSep",       "StyleOut",      "StyleSep",       "CacheEntries",
        "UnknownRules"};
    for (const char* psz : rgsz)
        if (str == psz) return 1;
    return 0;
}

// The unit is what the held-out split and the folds deal out, so the sentences of one document
// stay on the same side of a split.
typedef std::vector<feSentRecType> unitType;  // a document, or one sentence

// State handed from step to step of fe_Train. The order of filling matters: the tag set comes
// first, then the character set, then the sentence tag, and the helpers read these fields without
// checking that they are set.
struct trainRecType {
    int fQuiet = 0;
    // strBin holds the programs that are run. strDir is as typed until step 4 makes it absolute,
    // and strWork is derived from it there.
    std::string strBin, strDir, strWork;
    feCharsRecType ch;
    feTagsetRecType ts;
    feLexOptRecType lex;
    // One character per category, like the engine tags; its first character must differ from that
    // of the training tags.
    std::string strSentTag;
    std::string strCharset;
};

// Messages go to stderr, as errors do, and -q silences these but not the errors.
void fep_Progress(const trainRecType& tr, const std::string& str) {
    if (!tr.fQuiet) fprintf(stderr, "zmorftag: %s\n", str.c_str());
}

// Returns 1 so that a caller can report and leave in one statement; where the command line is to
// blame the caller writes "return fep_Fail(...), 2" to change the status.
int fep_Fail(const std::string& str) {
    fprintf(stderr, "zmorftag: %s\n", str.c_str());
    return 1;
}

// Reads a corpus into units: documents when it marks at least 20, else sentences.
int fep_ReadCorpus(const std::string& strFile, const feCharsRecType* pchIn, std::vector<unitType>* prgunit,
                   long* plTok) {
    // Opened in binary mode so that the reader gets the bytes of the corpus unchanged.
    std::ifstream is(strFile, std::ios::binary);
    if (!is) return fep_Fail("cannot open " + strFile);
    feReaderRecType rd;
    // The format is detected by the reader, which is why it is tested after a sentence has been
    // read and not before.
    fe_ReaderInit(&rd, &is, FE_IN_AUTO, pchIn, strFile);
    rd.pch = pchIn;
    std::vector<feSentRecType> rgsent;
    feSentRecType sent;
    int r;
    long cDoc = 0;
    // The reader's result is positive for a sentence, zero at the end and negative for an error,
    // whose text is in rd.strErr.
    while ((r = fe_ReadSentence(&rd, &sent)) > 0) {
        if (rd.iFormat == FE_IN_TEXT)
            return fep_Fail(strFile + " is no annotated corpus (CoNLL-U or markup)");
        // Adds the flag itself, so cDoc is the number of sentences that open a document.
        cDoc += sent.fNewDoc;
        *plTok += static_cast<long>(sent.rgtok.size());
        // Training writes no CoNLL-U back: the input's lines and columns, which are most of the
        // memory a token takes, are not kept.
        std::vector<std::string>().swap(sent.rgstrLine);
        // Swapping with an empty temporary gives the memory back, while clear() could keep the
        // capacity.
        std::vector<int>().swap(sent.rgiTok);
        for (feTokRecType& t : sent.rgtok) std::vector<std::string>().swap(t.rgstrCol);
        rgsent.push_back(std::move(sent));
    }
    if (r < 0) return fep_Fail(rd.strErr);
    if (rd.iFormat == FE_IN_TEXT && !rgsent.empty()) return fep_Fail(strFile + " is no annotated corpus");
    // The choice between documents and sentences needs the final cDoc, so the sentences are
    // collected first and dealt into units in this second pass.
    for (feSentRecType& s : rgsent) {
        // With 19 document marks each sentence becomes its own unit; with 20 a new unit starts
        // only at a mark. The test for empty gives sentences that stand before the first mark a
        // unit to go into, so back() below is valid.
        if (cDoc < 20 || s.fNewDoc || prgunit->empty()) prgunit->emplace_back();
        prgunit->back().push_back(std::move(s));
    }
    return 0;
}

// The engine's form, lemma and gold tag of every token.
void fep_Prepare(trainRecType* ptr, std::vector<unitType>* prgunit, long* plLost) {
    for (unitType& u : *prgunit)
        for (feSentRecType& s : u)
            for (feTokRecType& t : s.rgtok) {
                // Characters outside the engine's set are added to *plLost, the count shown in the
                // progress message and the report.
                t.strEng = fe_EngineForm(ptr->ch, t.strForm, plLost);
                long lLost = 0;
                // The lemma gets a counter of its own, which keeps its losses out of the caller's
                // count of form characters.
                t.strLemmaEng = t.strLemma.empty() ? "" : fe_ToSet(ptr->ch, t.strLemma, &lLost);
                // A lemma that cannot be written whole in the engine's set is dropped here instead
                // of entering the dictionary altered; strLemma keeps the original for lemmas.txt.
                if (lLost) t.strLemmaEng.clear();
                // The result is not looked at here. Step 5 calls the function again and uses it to
                // find held-out tags that training never saw.
                fe_TagToEngine(ptr->ts, t, &t.strGold);
                // Left empty until step 5, which decides between the gold tag and the substitute.
                t.strTagEng.clear();
            }
}

// The analyzer's input: each token with its gold tag (<t>), which ftag trains and scores on.
std::string fep_Markup(const std::vector<const unitType*>& rgpu) {
    // Reads strEng and strTagEng, so step 5 must have set the tags first. Tokens come out in unit
    // and sentence order, and step 11 relies on that order to match tagged lines with held-out
    // tokens.
    std::string str;
    for (const unitType* pu : rgpu)
        for (const feSentRecType& s : *pu) {
            str += "<s>\n";
            for (const feTokRecType& t : s.rgtok) str += "<f>" + t.strEng + "<t>" + t.strTagEng + "\n";
        }
    return str;
}

// Counts one event for a sentence and one for each of its tokens: sentences of 3 and 5 tokens give
// 4 + 6 = 10. The segment limits given to ftag come from this, so it has to agree with the lines
// that fep_Markup writes.
long fep_Events(const std::vector<const unitType*>& rgpu) {
    long l = 0;
    for (const unitType* pu : rgpu)
        for (const feSentRecType& s : *pu) l += 1 + static_cast<long>(s.rgtok.size());
    return l;
}

// Takes the gold tag and not strTagEng, since the dictionary and rules are to hold what the corpus
// says. The result has one entry per token, so repeated forms keep their frequency.
std::vector<feLexTokRecType> fep_LexToks(const std::vector<const unitType*>& rgpu) {
    std::vector<feLexTokRecType> rg;
    for (const unitType* pu : rgpu)
        for (const feSentRecType& s : *pu)
            for (const feTokRecType& t : s.rgtok) rg.push_back({t.strEng, t.strLemmaEng, t.strGold});
    return rg;
}

int fep_Run(const trainRecType& tr, const std::vector<std::string>& rgstrArgv, const std::string& strIn,
            const std::string& strOut, const std::string& strErrFile) {
    std::string strMsg;
    int iStatus = fe_Run(rgstrArgv, strIn, strOut, strErrFile, tr.strWork, &strMsg);
    // A negative status means that fe_Run itself failed and strMsg says why; a positive one comes
    // from the program, whose own log is then shown.
    if (iStatus < 0) return fep_Fail(strMsg);
    if (iStatus != 0) {
        std::string strLog;
        fe_ReadFile(strErrFile, &strLog);
        // Shows the last 2000 bytes of a longer log, where the message that ended the run is to be
        // expected; the full log's name follows in the failure message.
        if (strLog.size() > 2000) strLog = "..." + strLog.substr(strLog.size() - 2000);
        fprintf(stderr, "%s", strLog.c_str());
        return fep_Fail(rgstrArgv[0] + " failed with status " + std::to_string(iStatus) +
                        " (log: " + strErrFile + ")");
    }
    return 0;
}

// Builds dictionary PREFIX and rules PREFIX.cpd from the given sources.
int fep_BuildLex(const trainRecType& tr, const std::string& strPrefix, const std::string& strDic,
                 const std::string& strRules, const std::string& strUserDict) {
    // Both sources are written before either program runs, and a failure of dictbuild ends the
    // function before cpdbuild starts. The output names follow from the prefix: PREFIX "work/fold"
    // gives fold.dic, fold.rules and fold.cpd.
    std::string strErr;
    if (fe_WriteFile(strPrefix + ".dic", strDic, &strErr) ||
        fe_WriteFile(strPrefix + ".rules", strRules, &strErr))
        return fep_Fail(strErr);
    std::vector<std::string> rgstr = {tr.strBin + "/dictbuild", "-c", tr.strCharset, "-o", strPrefix,
                                      strPrefix + ".dic"};
    // The user's source has to come after the generated one, because fep_UserDict removes from it
    // the lang line and patterns that the generated source defines.
    if (!strUserDict.empty()) rgstr.push_back(strUserDict);
    if (fep_Run(tr, rgstr, "", tr.strWork + "/build.out", tr.strWork + "/build.err")) return 1;
    return fep_Run(tr,
                   {tr.strBin + "/cpdbuild", "-c", tr.strCharset, strPrefix + ".rules", strPrefix + ".cpd"},
                   "", tr.strWork + "/build.out", tr.strWork + "/build.err");
}

// The strict comparison keeps the first of equal counts in the map's key order, so the result does
// not vary between runs: {NN: 3, VB: 3} gives NN. An empty map gives strDefault.
std::string fep_MostFrequent(const std::map<std::string, long>& map, const std::string& strDefault) {
    std::string strBest = strDefault;
    long lBest = 0;
    for (auto& kv : map)
        if (kv.second > lBest) {
            lBest = kv.second;
            strBest = kv.first;
        }
    return strBest;
}

// A user's dictionary source prepared to follow the generated one: its lang line and its first
// three dictionary patterns (std, abbr, hyph, which the generated source defines) are left out, and
// negfirst counts the two endings patterns in front of its own. Its tags (of tag, ending and stem
// lines), with '@' read as A and N and '#' as 1, 2 and 3, go to *psetTags for the tag table.
int fep_UserDict(const std::string& strFile, std::string* pstrOut, std::set<std::string>* psetTags) {
    std::ifstream is(strFile, std::ios::binary);
    if (!is) return fep_Fail("cannot open " + strFile);
    std::string strLine;
    // Number of dictpattern lines met so far; it advances on those lines alone, because of the
    // short-circuit in the test below.
    int cDictPat = 0;
    while (std::getline(is, strLine)) {
        // Splits the line into its first word and the rest. For a blank line i is npos and both
        // parts stay empty, so the line matches no keyword and is copied as it is.
        size_t i = strLine.find_first_not_of(" \t");
        std::string strWord =
            i == std::string::npos ? "" : strLine.substr(i, strLine.find_first_of(" \t", i) - i);
        std::string strArg = i == std::string::npos ? "" : strLine.substr(i + strWord.size());
        // Erasing up to npos empties an argument that consists of blanks only.
        strArg.erase(0, strArg.find_first_not_of(" \t"));
        while (!strArg.empty() && (strArg.back() == ' ' || strArg.back() == '\r')) strArg.pop_back();
        if (strWord == "lang") continue;
        // The first three patterns are dropped and the fourth is the first one copied.
        if (strWord == "dictpattern" && cDictPat++ < 3) continue;
        // The pattern number moves up by the two patterns placed in front: "negfirst 1" is written
        // as "negfirst 3".
        if (strWord == "negfirst") {
            *pstrOut += "negfirst " + std::to_string(atoi(strArg.c_str()) + 2) + "\n";
            continue;
        }
        // Tags stand in tag lines, in ending lines after the ending (not "=N"), and after '+' in a
        // stem record.
        std::vector<std::string> rgstrTag;
        std::istringstream ws(strArg);
        std::string strTok;
        if (strWord == "tag") {
            rgstrTag.push_back(strArg);
        } else if (strWord == "ending") {
            // Reads the ending itself and throws it away, so that the loop starts at the first
            // tag.
            ws >> strTok;
            while (ws >> strTok)
                if (strTok[0] != '=') rgstrTag.push_back(strTok);
        } else if (strWord == "stem" && strArg.find('+') != std::string::npos) {
            // Takes the text after the first '+' up to '_' or a blank, then cuts it at '/':
            // "x+NN/VB_y" gives the tags NN and VB.
            std::string strSet = strArg.substr(strArg.find('+') + 1);
            strSet = strSet.substr(0, strSet.find_first_of("_ \t"));
            std::istringstream ts(strSet);
            while (std::getline(ts, strTok, '/'))
                if (!strTok.empty()) rgstrTag.push_back(strTok);
        }
        for (const std::string& strTag : rgstrTag) {
            // A leading '^' is not part of the tag and is left out of the table entry.
            std::vector<std::string> rgstr = {strTag[0] == '^' ? strTag.substr(1) : strTag};
            // Each pass replaces one wildcard by its possible values, and the second pass works on
            // the results of the first. "N@#" becomes NA# and NN#, then NA1, NA2, NA3, NN1, NN2
            // and NN3. A tag without the wildcard passes through unchanged.
            for (const char* psz : {"@AN", "#123"}) {
                std::vector<std::string> rgstrNext;
                for (const std::string& str : rgstr) {
                    size_t k = str.find(psz[0]);
                    if (k == std::string::npos) {
                        rgstrNext.push_back(str);
                        continue;
                    }
                    for (const char* p = psz + 1; *p; p++)
                        rgstrNext.push_back(str.substr(0, k) + *p + str.substr(k + 1));
                }
                rgstr = rgstrNext;
            }
            // The set removes tags that are repeated here or already known from the corpus. The
            // dictionary line itself is copied with its wildcards.
            for (const std::string& str : rgstr) psetTags->insert(str);
        }
        *pstrOut += strLine + "\n";
    }
    return 0;
}

}  // namespace

// Runs the whole training in numbered steps, where later steps read files and fields that earlier
// ones made. argv holds just the arguments of the command, so parsing starts at index 0. Returns 0
// when done or for help, 1 when a step fails and 2 for a bad option or value. strBinDir is the
// directory of dictbuild, cpdbuild, morfa and ftag.
int fe_Train(int argc, char** argv, const std::string& strBinDir) {
    trainRecType tr;
    tr.strBin = strBinDir;
    // The rules' settings tuned on the Brown corpus: rare forms also get the guessed tags and their
    // tags' companions.
    tr.lex.iRareGuess = 1;
    // Set before the options are read, so that --rare-guess and --extend can replace these values.
    tr.lex.iExtend = 20;
    std::string strCorpus, strDev, strParams, strUserDict, strCharset, strInCharset = "iso-8859-2";
    std::vector<std::pair<std::string, std::string>> rgSet;
    int cEvery = 10, cFolds = 10, fKeep = 0;
    for (int i = 0; i < argc; i++) {
        std::string str = argv[i];
        // Fetches an option's value and moves the loop's i past it, which keeps the value from
        // being read as an argument of its own. Returns 0 when the command line ends at the
        // option.
        auto next = [&](std::string* pstr) {
            if (i + 1 >= argc) return 0;
            *pstr = argv[++i];
            return 1;
        };
        // Accepts a whole number from 0 to 1000000 with nothing after it; "10x" and "-1" are
        // refused and leave *pi as it was.
        auto num = [&](int* pi) {
            std::string s;
            if (!next(&s)) return 0;
            char* pEnd;
            long l = strtol(s.c_str(), &pEnd, 10);
            if (*pEnd || l < 0 || l > 1000000) return 0;
            *pi = static_cast<int>(l);
            return 1;
        };
        std::string strVal;
        int iVal = 0;
        if (str == "-h" || str == "--help") {
            fputs(c_szTrainUsage, stdout);
            return 0;
        } else if (str == "-o") {
            if (!next(&tr.strDir)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--dev") {
            if (!next(&strDev)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--dev-every") {
            if (!num(&cEvery)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--folds") {
            if (!num(&cFolds)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--rare") {
            if (!num(&tr.lex.iRare)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--suffix-max") {
            // The limit of 30 is tested after the value is stored, which does no harm because the
            // command ends at once.
            if (!num(&tr.lex.iSuffMax) || tr.lex.iSuffMax > 30) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--rare-guess") {
            if (!num(&tr.lex.iRareGuess)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--share" || str == "--theta") {
            // Both settings are doubles read as whole numbers, and iVal carries the value across.
            if (!num(&iVal)) return fputs(c_szTrainUsage, stderr), 2;
            (str == "--share" ? tr.lex.dShare : tr.lex.dTheta) = iVal;
        } else if (str == "--set") {
            // A newline in the value is refused because the pair is written as one line of a
            // parameter file, and the rest would become a line of its own.
            if (!next(&strVal) || strVal.find('=') == std::string::npos ||
                strVal.find('\n') != std::string::npos)
                return fputs(c_szTrainUsage, stderr), 2;
            // Cuts at the first '=', so the value may contain further ones: "A=b=c" gives the name
            // A and the value "b=c".
            size_t k = strVal.find('=');
            rgSet.push_back({strVal.substr(0, k), strVal.substr(k + 1)});
        } else if (str == "--params") {
            if (!next(&strParams)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--dict") {
            if (!next(&strUserDict)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--charset") {
            if (!next(&strCharset)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--input-charset") {
            if (!next(&strInCharset)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--title-mark") {
            // The shape is digits, ':' and one character. "1:T" gives iTitlePos 0 and chTitle 'T';
            // the position is counted from 0 inside the program.
            if (!next(&strVal) || strVal.size() < 3 || strVal[strVal.size() - 2] != ':')
                return fputs(c_szTrainUsage, stderr), 2;
            tr.lex.iTitlePos = atoi(strVal.c_str()) - 1;
            tr.lex.chTitle = strVal.back();
            // Catches position 0 as well as text that atoi reads as 0, both of which give -1, the
            // value that means no title mark.
            if (tr.lex.iTitlePos < 0) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--title-plain") {
            if (!num(&tr.lex.iTitlePlain)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--extend") {
            if (!num(&tr.lex.iExtend)) return fputs(c_szTrainUsage, stderr), 2;
        } else if (str == "--extend-share") {
            if (!num(&iVal) || iVal < 1 || iVal > 100) return fputs(c_szTrainUsage, stderr), 2;
            // The percentage becomes a fraction: 30 is stored as 0.30.
            tr.lex.dExtendShare = iVal / 100.0;
        } else if (str == "--keep") {
            fKeep = 1;
        } else if (str == "-q") {
            tr.fQuiet = 1;
        } else if (!str.empty() && str[0] != '-' && strCorpus.empty()) {
            // One corpus name is accepted; a second plain argument finds strCorpus filled and ends
            // in the usage message.
            strCorpus = str;
        } else {
            fputs(c_szTrainUsage, stderr);
            return 2;
        }
    }
    if (strCorpus.empty() || tr.strDir.empty()) {
        fputs(c_szTrainUsage, stderr);
        return 2;
    }
    std::string strErr;
    feCharsRecType chIn;
    // The input set is opened before the corpus is read, so a wrong name is reported at once and
    // with the status of a usage error.
    if (fe_CharsOpen(&chIn, strInCharset.c_str(), &strErr)) return fep_Fail(strErr), 2;

    // 1. The corpus and the held-out part.
    std::vector<unitType> rgunit, rgunitDev;
    long lTok = 0, lTokDev = 0;
    if (fep_ReadCorpus(strCorpus, &chIn, &rgunit, &lTok)) return 1;
    if (!strDev.empty() && strDev != "none" && fep_ReadCorpus(strDev, &chIn, &rgunitDev, &lTokDev))
        return 1;
    // These point into rgunit and rgunitDev, so neither vector may grow or shrink from here on.
    std::vector<const unitType*> rgpuTrain, rgpuDev;
    // Affects just the wording of the progress message.
    int fDocs = rgunit.size() > 0 && rgunit[0].size() > 1;
    for (size_t i = 0; i < rgunit.size(); i++) {
        // With the default of 10, units 10, 20, 30 and so on are held out, and --dev-every 0 holds
        // out none. Naming a --dev file, or "none", makes strDev non-empty and leaves the whole
        // corpus to training.
        if (strDev.empty() && cEvery > 0 && (i + 1) % cEvery == 0)
            rgpuDev.push_back(&rgunit[i]);
        else
            rgpuTrain.push_back(&rgunit[i]);
    }
    for (const unitType& u : rgunitDev) rgpuDev.push_back(&u);
    if (rgpuTrain.empty()) return fep_Fail(strCorpus + ": no training data");
    long cSent = 0;
    for (const unitType& u : rgunit) cSent += static_cast<long>(u.size());
    fep_Progress(tr, strCorpus + ": " + std::to_string(lTok) + " tokens, " + std::to_string(cSent) +
                         " sentences" + (fDocs ? ", " + std::to_string(rgunit.size()) + " documents" : "") +
                         "; " + std::to_string(rgpuTrain.size()) + (fDocs ? " documents" : " sentences") +
                         " train, " + std::to_string(rgpuDev.size()) + " held out");

    // 2. The tag set, from the training tokens.
    std::vector<const feTokRecType*> rgptok;
    // Held-out tokens are left out on purpose: the tag set holds what training can know, and step
    // 5 deals with held-out tags it cannot express. The pointers also serve the later steps, which
    // find the engine fields here once fep_Prepare has filled them.
    for (const unitType* pu : rgpuTrain)
        for (const feSentRecType& s : *pu)
            for (const feTokRecType& t : s.rgtok) rgptok.push_back(&t);
    if (fe_TagsetBuild(&tr.ts, rgptok, &strErr)) return fep_Fail(strCorpus + ": " + strErr);
    // The title mark needs a positional tag set with that position in it; otherwise the option is
    // switched off without an error.
    if (tr.lex.iTitlePos >= static_cast<int>(tr.ts.rgstrCat.size()) || tr.ts.iKind != FE_TS_POSITIONS)
        tr.lex.iTitlePos = -1;
    if (tr.lex.iTitlePos >= 0) {
        // Maps the values of this category to the single characters that stand for them in engine
        // tags.
        auto& map = tr.ts.rgmapVal[tr.lex.iTitlePos];
        std::string strV(1, tr.lex.chTitle);
        if (!map.count(strV)) {
            // A value that training never used has to be added, with its own character as the
            // code. If another value already has that code the two could not be told apart, hence
            // the failure.
            for (auto& kv : map)
                if (kv.second == tr.lex.chTitle) return fep_Fail("--title-mark: the value is taken"), 2;
            map[strV] = tr.lex.chTitle;
            // The inverse map is kept in step so that the new code can be turned back into its
            // value.
            tr.ts.rgmapInv[tr.lex.iTitlePos][tr.lex.chTitle] = strV;
        }
        // From here on chTitle is the engine's code for the value, which may differ from the
        // character typed on the command line.
        tr.lex.chTitle = map[strV];
    }
    // Indexed by ts.iKind, so the order has to follow the values of the FE_TS_ constants.
    static const char* const rgszKind[] = {"positional tags", "whole tags", "UPOS and FEATS"};
    fep_Progress(tr, std::string("tag set: ") + rgszKind[tr.ts.iKind] + ", " +
                         std::to_string(tr.ts.rgstrCat.size()) + " categories");

    // 3. The character set that covers the training text best.
    std::string strSample;
    for (const feTokRecType* pt : rgptok) strSample += pt->strForm + pt->strLemma;
    static const char* const rgszSet[] = {"iso-8859-2", "windows-1250", "cp895"};
    if (strCharset.empty()) {
        long lBest = -1, lAll = 0;
        // The strict comparison makes the earlier set win a tie, so plain ASCII text that all
        // three cover equally well gets iso-8859-2. Starting from -1 lets the first set be chosen
        // even at a coverage of 0.
        for (const char* psz : rgszSet) {
            long l = fe_Coverage(psz, strSample, &lAll);
            if (l > lBest) {
                lBest = l;
                strCharset = psz;
            }
        }
    }
    tr.strCharset = strCharset;
    if (fe_CharsOpen(&tr.ch, strCharset.c_str(), &strErr)) return fep_Fail(strErr), 2;
    fe_CharsPickStandIns(&tr.ch, strSample);
    long lLost = 0, lLostDev = 0;
    fep_Prepare(&tr, &rgunit, &lLost);
    fep_Prepare(&tr, &rgunitDev, &lLostDev);
    // Pointers that allow changes, for step 5, which still has to set strTagEng in both parts.
    std::vector<unitType*> rgpuAll;
    for (unitType& u : rgunit) rgpuAll.push_back(&u);
    for (unitType& u : rgunitDev) rgpuAll.push_back(&u);
    fep_Progress(
        tr,
        "character set " + strCharset + "; " + std::to_string(lLost) +
            " characters of the corpus are outside it (the tagger sees stand-ins, the output keeps them)");

    // 4. The model directory and the work directory.
    if (mkdir(tr.strDir.c_str(), 0755) != 0 && errno != EEXIST)
        return fep_Fail("cannot create " + tr.strDir + ": " + strerror(errno));
    // The programs run in the work directory, where a relative model path would no longer lead to
    // the model.
    tr.strDir = fe_AbsPath(tr.strDir);
    tr.strWork = tr.strDir + "/work";
    if (mkdir(tr.strWork.c_str(), 0755) != 0 && errno != EEXIST)
        return fep_Fail("cannot create " + tr.strWork);

    // 5. Tags: the most frequent one stands in the empty patterns; the analyzer's built-in tags become
    // the most frequent tag of their kind of token; the sentence tag gets a first value of its own.
    std::map<std::string, long> mapAll, mapOne, mapNum, mapPunct, mapAbbr;
    // First characters of the training tags, collected to find one that is free for the sentence
    // tag.
    std::set<char> setFirst;
    for (const feTokRecType* pt : rgptok) {
        // The counts overlap: the form "5" counts in mapAll, mapOne and mapNum. Each map answers a
        // separate question about one kind of token.
        mapAll[pt->strGold]++;
        setFirst.insert(pt->strGold[0]);
        const std::string& f = pt->strEng;
        if (f.size() == 1) mapOne[pt->strGold]++;
        if (f.find_first_not_of("0123456789.,") == std::string::npos) mapNum[pt->strGold]++;
        bool fAlnum = false;
        // A form without a letter or digit of the engine's set counts as punctuation; the form is
        // in engine characters, so the test uses the engine's set too.
        for (unsigned char c : f)
            if (isdigit(c) || tx_CharsetIsLetter(&tr.ch.cs, c)) fAlnum = true;
        if (!fAlnum) mapPunct[pt->strGold]++;
        if (f.size() > 1 && f.back() == '.') mapAbbr[pt->strGold]++;
    }
    // Used below wherever a kind of token does not occur in training, and by fe_Lexicon and
    // fe_Rules through tr.lex, so it has to be set before step 8.
    tr.lex.strOther = fep_MostFrequent(mapAll, "");
    tr.strSentTag.clear();
    // A later --set SentTag replaces an earlier one.
    for (auto& kv : rgSet)
        if (kv.first == "SentTag") tr.strSentTag = kv.second;
    if (tr.strSentTag.empty()) {
        char cFirst = 0;
        // Takes the first character of this list that no training tag begins with: if tags begin
        // with N, V and Z, the result is Y.
        for (const char* p = "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvutsrqponmlkjihgfedcba9876543210";
             *p && !cFirst; p++)
            if (!setFirst.count(*p)) cFirst = *p;
        if (!cFirst) return fep_Fail("no value is left for the sentence tag (use --set SentTag=...)");
        // Padded with '-' to one character per category: with five categories Y becomes "Y----".
        tr.strSentTag = std::string(1, cFirst) + std::string(tr.ts.rgstrCat.size() - 1, '-');
    }
    // Held-out tokens whose gold tag holds a value training never saw are given the most frequent tag
    // for the analyzer (the report scores them against their own tag); the others need their tag in
    // the tag table.
    std::set<std::string> setTags;
    for (unitType* pu : rgpuAll)
        for (feSentRecType& s : *pu)
            for (feTokRecType& t : s.rgtok) {
                // A nonzero result means that the tag holds a value outside the tag set. strGold
                // is written again on the way, with the same outcome as in fep_Prepare.
                t.strTagEng = fe_TagToEngine(tr.ts, t, &t.strGold) ? tr.lex.strOther : t.strGold;
                setTags.insert(t.strTagEng);
            }
    for (auto& kv : mapAll) {
        setTags.insert(kv.first);
        // The title mark can turn a corpus tag into one that never occurs in the corpus, and the
        // table needs that one too. With the mark 'T' in the second position, "N-s" also enters
        // "NTs".
        if (tr.lex.iTitlePos >= 0 && kv.first[tr.lex.iTitlePos] == '-') {
            std::string s = kv.first;
            s[tr.lex.iTitlePos] = tr.lex.chTitle;
            setTags.insert(s);
        }
    }
    setTags.insert(tr.strSentTag);
    std::string strUserAbs;
    if (!strUserDict.empty()) {
        std::string strUser;
        // Has to run before the table is written, because it adds the user's tags to setTags.
        if (fep_UserDict(strUserDict, &strUser, &setTags)) return 1;
        strUserAbs = tr.strDir + "/user.dic";
        if (fe_WriteFile(strUserAbs, strUser, &strErr)) return fep_Fail(strErr);
    }
    std::string strTab;
    // Tags of the model map to themselves; the lines that follow map the analyzer's built-in names
    // to tags of this model.
    for (const std::string& s : setTags) strTab += s + " " + s + "\n";
    strTab += "ZNUM " + fep_MostFrequent(mapNum, tr.lex.strOther) + "\n";
    strTab += "ZIP " + fep_MostFrequent(mapPunct, tr.lex.strOther) + "\n";
    strTab += "NOMORPH " + tr.lex.strOther + "\n";
    strTab += "NOMORPH1 " + fep_MostFrequent(mapOne, tr.lex.strOther) + "\n";
    strTab += "X " + fep_MostFrequent(mapOne, tr.lex.strOther) + "\n";
    strTab += "NFXXA " + fep_MostFrequent(mapAbbr, tr.lex.strOther) + "\n";
    if (fe_WriteFile(tr.strDir + "/tags.tab", strTab, &strErr)) return fep_Fail(strErr);

    // 6. Model files of the front end.
    char szFront[256];
    snprintf(szFront, sizeof(szFront), "format 1\ncharset %s\nletter %d\nsymbol %d\n", strCharset.c_str(),
             tr.ch.bLetter, tr.ch.bSymbol);
    std::map<std::string, std::map<std::string, long>> mapLemmaCount;
    std::set<std::string> setKnown;
    for (const feTokRecType* pt : rgptok) {
        setKnown.insert(pt->strForm);
        // Tokens without a lemma add no entry, and the analyzer's lemma is left to serve for them.
        if (!pt->strLemma.empty())
            mapLemmaCount[fe_Lower(tr.ch, pt->strEng) + "\t" + pt->strGold][pt->strLemma]++;
    }
    std::string strLemmas, strKnown;
    // Where a form and tag occur with several lemmas the most frequent is written, and on a tie
    // the first in sort order.
    for (auto& kv : mapLemmaCount) strLemmas += kv.first + "\t" + fep_MostFrequent(kv.second, "") + "\n";
    // Forms as the corpus has them, not the engine's; the scoring in step 11 looks up strForm in
    // the same set.
    for (const std::string& s : setKnown) strKnown += s + "\n";
    if (fe_WriteFile(tr.strDir + "/front.txt", szFront, &strErr) ||
        fe_WriteFile(tr.strDir + "/tagset.txt", fe_TagsetSave(tr.ts), &strErr) ||
        fe_WriteFile(tr.strDir + "/lemmas.txt", strLemmas, &strErr) ||
        fe_WriteFile(tr.strDir + "/known.txt", strKnown, &strErr))
        return fep_Fail(strErr);

    // 7. Parameter files: they name the model's files through ${Model}.
    std::string strMorfa =
        "# morfa's parameters of this model; ${Model} is the model directory.\n" +
        std::string(c_szMorfaPar) + "CharSet = " + strCharset +
        "\nDictionary = ${Model}/dict\nUnknownRules = ${Model}/rules.cpd\nTagTable = ${Model}/tags.tab\n";
    std::string strFtag =
        "# ftag's parameters of this model; ${Model} is the model directory.\n" + std::string(c_szFtagPar);
    // The category count and the SubTag lines come from the tag set, numbered from 1, so ftag
    // splits a tag in the same order as the front end.
    strFtag += "TagElemMax = " + std::to_string(tr.ts.rgstrCat.size()) + "\n";
    for (size_t i = 0; i < tr.ts.rgstrCat.size(); i++)
        strFtag += "SubTag" + std::to_string(i + 1) + " = +" + tr.ts.rgstrCat[i] + "\n";
    strFtag +=
        "SentTag = " + tr.strSentTag + "\nTagTable = ${Model}/tags.tab\nFeatures = ${Model}/model.txt\n";
    if (!strParams.empty()) {
        std::string str;
        if (fe_ReadFile(strParams, &str)) return fep_Fail("cannot read " + strParams);
        // A missing newline at the end of the user's file is added, or the next parameter would
        // run on in its last line.
        strFtag += "# from " + strParams + "\n" + str + (str.empty() || str.back() == '\n' ? "" : "\n");
    }
    // Written after the defaults and the --params lines, since a later line is meant to override
    // an earlier one.
    for (auto& kv : rgSet) {
        // Already written above as part of the SentTag line.
        if (kv.first == "SentTag") continue;
        (fep_IsMorfaName(kv.first) ? strMorfa : strFtag) += kv.first + " = " + kv.second + "\n";
    }
    if (fe_WriteFile(tr.strDir + "/morfa.par", strMorfa, &strErr) ||
        fe_WriteFile(tr.strDir + "/ftag.par", strFtag, &strErr))
        return fep_Fail(strErr);

    // 8. Dictionary and rules of the whole training part.
    std::vector<feLexTokRecType> rglex = fep_LexToks(rgpuTrain);
    fep_Progress(tr, "dictionary and unknown-word rules from " + std::to_string(rglex.size()) + " tokens");
    // The null pointer stands for no restriction on the forms: this is the dictionary the finished
    // model uses.
    if (fep_BuildLex(tr, tr.strDir + "/dict", fe_Lexicon(tr.ch, rglex, nullptr, tr.lex),
                     fe_Rules(tr.ch, rglex, tr.lex), strUserAbs))
        return 1;
    // fep_BuildLex names the rules after the dictionary's prefix, while morfa.par looks for
    // rules.cpd.
    if (rename((tr.strDir + "/dict.cpd").c_str(), (tr.strDir + "/rules.cpd").c_str()) != 0)
        return fep_Fail("cannot rename the rules file");
    // The result is not tested because no parameter file written here names rules.txt.
    rename((tr.strDir + "/dict.rules").c_str(), (tr.strDir + "/rules.txt").c_str());

    // 9. The training text analysed in folds, each with a dictionary of the forms of the other folds
    // and rules from the other folds; the held-out text with the whole dictionary.
    std::string strWrap = fe_Wrapper(tr.strDir, "morfa.par");
    // The model's morfa.par needs ${Model} defined; this wrapper does that and then includes it.
    if (fe_WriteFile(tr.strWork + "/morfa.par", strWrap, &strErr)) return fep_Fail(strErr);
    std::string strData = tr.strWork + "/data.ana";
    // Emptied first because the analyses append to it, and a work directory kept from an earlier
    // run could still hold old data.
    if (fe_WriteFile(strData, "", &strErr)) return fep_Fail(strErr);
    // Analyses the units with the given parameter file and appends the result to data.ana. The
    // order of the calls is therefore the order of the data: training text first, held-out text
    // last.
    auto analyse = [&](const std::vector<const unitType*>& rgpu, const std::string& strPar,
                       const std::string& strName) {
        std::string strIn = tr.strWork + "/" + strName + ".sgml",
                    strOut = tr.strWork + "/" + strName + ".ana";
        if (fe_WriteFile(strIn, fep_Markup(rgpu), &strErr)) return fep_Fail(strErr);
        if (fep_Run(tr, {tr.strBin + "/morfa", strPar}, strIn, strOut, tr.strWork + "/morfa.err")) return 1;
        std::string str;
        if (fe_ReadFile(strOut, &str)) return fep_Fail("cannot read " + strOut);
        std::ofstream os(strData, std::ios::binary | std::ios::app);
        os << str;
        if (!os.good()) return fep_Fail("cannot write " + strData);
        if (!fKeep) remove(strIn.c_str());
        // dev.ana stays because step 11 tags it again on its own.
        if (!fKeep && strName != "dev") remove(strOut.c_str());
        return 0;
    };
    // No more folds than units, so that no fold is empty; 10 folds over 4 units become 4.
    int cF = std::min<int>(cFolds, static_cast<int>(rgpuTrain.size()));
    // Without folds the training text is analysed with a dictionary made from that same text, so
    // its own forms are all known to it.
    if (cF <= 1) {
        fep_Progress(tr, "analysing the training text");
        if (analyse(rgpuTrain, "morfa.par", "train")) return 1;
    } else {
        for (int k = 0; k < cF; k++) {
            fep_Progress(tr, "analysing fold " + std::to_string(k + 1) + " of " + std::to_string(cF));
            std::vector<const unitType*> rgpuIn, rgpuRest;
            // Deals the units out in turn: with 10 folds, units 0, 10 and 20 go to fold 0. Both
            // lists keep the corpus order.
            for (size_t i = 0; i < rgpuTrain.size(); i++)
                (static_cast<int>(i % cF) == k ? rgpuIn : rgpuRest).push_back(rgpuTrain[i]);
            std::unordered_map<std::string, int> setKeep;
            std::vector<feLexTokRecType> rgRest = fep_LexToks(rgpuRest);
            // Forms are compared in lower case, so a form seen elsewhere only with a capital still
            // counts as known.
            for (const feLexTokRecType& t : rgRest) setKeep[fe_Lower(tr.ch, t.strForm)] = 1;
            std::string strPrefix = tr.strWork + "/fold";
            // The dictionary is built from the full token list but limited to the forms in
            // setKeep, while the rules see the other folds' tokens alone. A form that occurs in
            // this fold only is thus analysed as an unknown word, as new text will be, and ftag
            // learns from such cases.
            if (fep_BuildLex(tr, strPrefix, fe_Lexicon(tr.ch, rglex, &setKeep, tr.lex),
                             fe_Rules(tr.ch, rgRest, tr.lex), strUserAbs))
                return 1;
            // The two lines follow the included morfa.par and so replace its Dictionary and
            // UnknownRules. The same prefix serves each fold, and its files are overwritten in
            // turn.
            std::string strFoldPar =
                strWrap + "Dictionary = " + strPrefix + "\nUnknownRules = " + strPrefix + ".cpd\n";
            if (fe_WriteFile(tr.strWork + "/fold.par", strFoldPar, &strErr)) return fep_Fail(strErr);
            if (analyse(rgpuIn, "fold.par", "fold" + std::to_string(k))) return 1;
        }
    }
    // The order of the training text in the data file: fold by fold.
    std::vector<const unitType*> rgpuOrder;
    if (cF <= 1) {
        rgpuOrder = rgpuTrain;
    } else {
        for (int k = 0; k < cF; k++)
            for (size_t i = 0; i < rgpuTrain.size(); i++)
                if (static_cast<int>(i % cF) == k) rgpuOrder.push_back(rgpuTrain[i]);
    }
    // Must come after the training folds, because the held-out segment is taken to start where the
    // training events end.
    if (!rgpuDev.empty()) {
        fep_Progress(tr, "analysing the held-out text");
        if (analyse(rgpuDev, "morfa.par", "dev")) return 1;
    }

    // 10. ftag: training, on segments counted from the data (a sentence and each token are events).
    long lTrain = fep_Events(rgpuTrain), lHeld = rgpuDev.empty() ? 0 : fep_Events(rgpuDev);
    // With 900 training and 100 held-out events the segments are 0 to 899 and 900 to 999 of
    // data.ana. The test segment is empty, as step 11 does the scoring.
    std::string strTrainPar = fe_Wrapper(tr.strDir, "ftag.par") + "Mode = Train\nInData = " + strData +
                              "\nTrainStart = 0\nTrainLines = " + std::to_string(lTrain) +
                              "\nHeldoutStart = " + std::to_string(lTrain) +
                              "\nHeldoutLines = " + std::to_string(lHeld) +
                              "\nTestStart = 0\nTestLines = 0\n";
    if (fe_WriteFile(tr.strWork + "/train.par", strTrainPar, &strErr)) return fep_Fail(strErr);
    fep_Progress(tr, "training ftag on " + std::to_string(lTrain) + " events (held out: " +
                         std::to_string(lHeld) + "); trace in " + tr.strDir + "/train.log");
    // The trace goes to the model directory and not to the work directory, so it outlives the
    // cleanup.
    if (fep_Run(tr, {tr.strBin + "/ftag", "train.par"}, "", tr.strWork + "/train.out",
                tr.strDir + "/train.log"))
        return 1;

    // 11. The report: the held-out text tagged and scored.
    std::string strReport = "corpus: " + strCorpus + "\ntokens: " + std::to_string(lTok) +
                            "\ntag set: " + rgszKind[tr.ts.iKind] + " (" +
                            std::to_string(tr.ts.rgstrCat.size()) +
                            " categories)\ncharacter set: " + strCharset + " (" + std::to_string(lLost) +
                            " characters outside it)\ntraining events: " + std::to_string(lTrain) +
                            "\nheld-out events: " + std::to_string(lHeld) + "\n";
    if (!rgpuDev.empty()) {
        fep_Progress(tr, "tagging the held-out text");
        // dev.ana needs no path because ftag runs in the work directory.
        std::string strTagPar = fe_Wrapper(tr.strDir, "ftag.par") + "Mode = Tag\nInData = dev.ana\n";
        if (fe_WriteFile(tr.strWork + "/devtag.par", strTagPar, &strErr)) return fep_Fail(strErr);
        if (fep_Run(tr, {tr.strBin + "/ftag", "devtag.par"}, "", tr.strWork + "/dev.tagged",
                    tr.strWork + "/devtag.err"))
            return 1;
        std::ifstream is(tr.strWork + "/dev.tagged", std::ios::binary);
        std::string strLine, strLemma, strTag;
        feScoreRecType sc;
        // Position of the next held-out token: unit, sentence in the unit, token in the sentence.
        size_t iU = 0, iS = 0, iT = 0;
        while (std::getline(is, strLine)) {
            // Lines that are not tagged tokens, sentence marks for instance, do not move the
            // position.
            if (!fe_ParseTagged(strLine, &strLemma, &strTag, nullptr)) continue;
            // Steps over finished and empty sentences until a token is left. In a unit with
            // sentences of 2 and 0 tokens, iT = 2 moves to sentence 1, that is empty too, and iS =
            // 2 then leads to the start of the next unit. A loop is needed because several empty
            // ones may follow each other.
            while (iU < rgpuDev.size() &&
                   (iS >= rgpuDev[iU]->size() || iT >= (*rgpuDev[iU])[iS].rgtok.size())) {
                if (iS < rgpuDev[iU]->size()) {
                    iS++;
                    iT = 0;
                }
                if (iS >= rgpuDev[iU]->size()) {
                    iU++;
                    iS = 0;
                    iT = 0;
                }
            }
            // The position is past the last token while ftag still delivers one, so the two texts
            // no longer match and a score would be meaningless.
            if (iU >= rgpuDev.size())
                return fep_Fail("the tagged held-out text has more tokens than the input");
            // A copy, so the chosen tag does not overwrite the one stored for the analyzer; the
            // gold tag and the original form come along for scoring.
            feTokRecType tok = (*rgpuDev[iU])[iS].rgtok[iT++];
            tok.strTagEng = strTag;
            // Known means that the exact form, case included, occurs in the training part.
            fe_ScoreAdd(&sc, tr.ts, tok, setKnown.count(tok.strForm) > 0);
        }
        strReport += "\nheld-out text tagged:\n" + fe_ScoreTable(sc, tr.ts);
        char sz[200];
        // Each percentage is guarded against an empty group, for example held-out text without
        // unknown words, and is then shown as 0.00.
        snprintf(sz, sizeof(sz),
                 "held-out accuracy %.2f%% (%ld tokens; known words %.2f%%, unknown %.2f%%)",
                 sc.lAll ? 100.0 * sc.lOk / sc.lAll : 0.0, sc.lAll,
                 sc.lKnown ? 100.0 * sc.lKnownOk / sc.lKnown : 0.0,
                 sc.lUnknown ? 100.0 * sc.lUnknownOk / sc.lUnknown : 0.0);
        fep_Progress(tr, sz);
    }
    if (fe_WriteFile(tr.strDir + "/report.txt", strReport, &strErr)) return fep_Fail(strErr);
    if (!fKeep) {
        // With an error code the removal does not throw; a work directory that cannot be deleted
        // does not turn a finished model into a failure.
        std::error_code ec;
        std::filesystem::remove_all(tr.strWork, ec);
    }
    fep_Progress(tr, "model written to " + tr.strDir + " (report.txt, train.log)");
    return 0;
}
