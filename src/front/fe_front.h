// The front end zmorftag: trains an analyzer and tagger from an annotated corpus in one step, and tags
// and scores text with it, by driving dictbuild, cpdbuild, morfa and ftag. Records and functions here.
#ifndef FE_FRONT_H
#define FE_FRONT_H

#include <deque>
#include <istream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tx_charset.h"
#include "tx_tokenize.h"

// ---- Tokens and sentences as read from CoNLL-U, markup or raw text (all text in UTF-8).

struct feTokRecType {
    std::string strForm;                // exactly as in the input
    std::string strLemma;               // "" when the input gives none
    std::string strXpos;                // "" when none
    std::string strUpos;                // "" when none
    std::string strFeats;               // "" when none ("_" is kept as given)
    std::vector<std::string> rgstrCol;  // CoNLL-U: the ten columns of the word line
    int fNoSpace = 0;                   // raw text: no white space follows the token
    // Filled for the engine and by tagging:
    std::string strEng;     // the form in the model's character set, as the analyzer gets it
    std::string strTagEng;  // the tag in the engine's form (gold, or chosen by the tagger)
    std::string strLemmaEng;
    std::string strCand;  // the analyzer's candidates, "lemma:TAG,TAG;lemma:TAG" (output form)
    std::string strGold;  // the gold tag in the engine's form (scoring)
};

struct feSentRecType {
    std::vector<feTokRecType> rgtok;
    // CoNLL-U: every line of the sentence; rgiTok[i] is the token of line i, -1 for a kept line
    // (comment, multiword token, empty node).
    std::vector<std::string> rgstrLine;
    std::vector<int> rgiTok;
    int fNewDoc = 0;
    int fNewPar = 0;
    std::string strId;
};

// ---- Character conversion at the engine's boundary.

struct feCharsRecType {
    charsetRecType cs;
    unsigned char bLetter = 0;    // stands for a letter the set lacks
    unsigned char bSymbol = 0;    // stands for any other character the set lacks
    unsigned char rgbUpper[256];  // upper-case partner of a lower-case letter, else the byte
};

// Opens the named set and fills the case table: 0, or 1 with a message.
int fe_CharsOpen(feCharsRecType* pch, const char* pszName, std::string* pstrErr);
// Picks two stand-in bytes that the given training text (UTF-8) does not use.
void fe_CharsPickStandIns(feCharsRecType* pch, const std::string& strSample);
// UTF-8 to the set, one byte per character: characters the set lacks become the nearest ASCII form
// of a quote, dash or space, else a stand-in byte; *plLost (if given) counts those stand-ins.
std::string fe_ToSet(const feCharsRecType& ch, const std::string& str, long* plLost);
// Bytes of the set to UTF-8.
std::string fe_FromSet(const feCharsRecType& ch, const std::string& str);
// The form as the analyzer gets it: in the set, blanks and '<' replaced, at most 199 bytes, and a
// run of final periods cut to one.
std::string fe_EngineForm(const feCharsRecType& ch, const std::string& strForm, long* plLost);
std::string fe_Lower(const feCharsRecType& ch, const std::string& strEng);
// Number of characters of the UTF-8 text that the named set holds (and the total in *plAll).
long fe_Coverage(const char* pszSet, const std::string& str, long* plAll);

// ---- Reading CoNLL-U, markup or raw text, one sentence at a time.

enum { FE_IN_AUTO, FE_IN_CONLLU, FE_IN_MARKUP, FE_IN_TEXT };

struct feReaderRecType {
    std::istream* pis = nullptr;
    int iFormat = FE_IN_AUTO;
    const feCharsRecType* pch = nullptr;  // raw text: the tokenizer's set; markup: its 8-bit set
    std::string strName;                  // for messages
    long lLine = 0;
    std::string strLook;  // a line read ahead
    int fLook = 0;
    int fEnd = 0;
    // markup
    feSentRecType sentOpen;  // sentence being filled
    int fOpen = 0;
    int fDocNext = 0;
    // raw text
    tokRecType tok;
    std::deque<feSentRecType> qsent;
    int fParNext = 0;
    std::string strErr;
};

// Sets the reader up on is (format FE_IN_AUTO decides from the first non-blank line).
void fe_ReaderInit(feReaderRecType* prd, std::istream* pis, int iFormat, const feCharsRecType* pch,
                   const std::string& strName);
// Adds an abbreviation list line for raw text (UTF-8): 0, or 1 with a message.
int fe_ReaderAbbrLine(feReaderRecType* prd, const std::string& strLine, std::string* pstrErr);
// 1 with the next sentence, 0 at the end, -1 after an error (message in prd->strErr).
int fe_ReadSentence(feReaderRecType* prd, feSentRecType* psent);

// ---- Tag sets: the tag of a token in the engine's form (one character per category) and back.

enum { FE_TS_POSITIONS, FE_TS_WHOLE, FE_TS_UPOS_FEATS };

struct feTagsetRecType {
    int iKind = FE_TS_POSITIONS;
    std::vector<std::string> rgstrCat;                  // category names
    std::vector<std::map<std::string, char>> rgmapVal;  // value -> engine character
    std::vector<std::map<char, std::string>> rgmapInv;  // and back
};

// Chooses the kind and maps every value of the training tokens: 0, or 1 with a message.
int fe_TagsetBuild(feTagsetRecType* pts, const std::vector<const feTokRecType*>& rgptok,
                   std::string* pstrErr);
// The engine tag of a token's gold annotation; 0, or 1 when it has none or holds a value never seen
// in training (the tag then holds '?' there and matches no tag of the model).
int fe_TagToEngine(const feTagsetRecType& ts, const feTokRecType& tok, std::string* pstrEng);
// Sets the token's XPOS (or UPOS and FEATS) from an engine tag.
void fe_TagFromEngine(const feTagsetRecType& ts, const std::string& strEng, feTokRecType* ptok);
// The tag in the form a user reads it: XPOS, or UPOS with FEATS after a '|'.
std::string fe_TagText(const feTagsetRecType& ts, const std::string& strEng);
// The value of category i of an engine tag, as in the corpus.
std::string fe_CatValue(const feTagsetRecType& ts, const std::string& strEng, size_t i);
std::string fe_TagsetSave(const feTagsetRecType& ts);
int fe_TagsetLoad(feTagsetRecType* pts, const std::string& strText, std::string* pstrErr);

// ---- Dictionary source and unknown-word rules learned from tagged forms.

struct feLexTokRecType {
    std::string strForm;   // engine form
    std::string strLemma;  // engine lemma ("" for none)
    std::string strTag;    // engine tag
};

struct feLexOptRecType {
    int iTitlePos = -1;         // category that marks title words, -1 for none
    char chTitle = 't';         // its value
    int iRare = 2;              // forms seen at most this often make the rules
    int iRareGuess = 0;         // forms seen at most this often also get the guessed tags (0: none)
    int iExtend = 0;            // forms seen at most this often get their tags' usual companions (0: none)
    int iTitlePlain = 0;        // forms seen at most this often get their title tags unmarked (0: none)
    double dExtendShare = 0.3;  // a companion: the share of the frequent forms with a tag that also have it
    int iSuffMax = 4;           // longest suffix of a rule
    double dShare = 20;         // a rule gives the tags with at least 1/dShare of its distribution
    double dTheta = 10;         // weight of the shorter suffix's distribution
    std::string strOther;       // the tag of the empty patterns
};

// The dictionary source: every form of rgtok (lower case; only those in *psetKeep when given) with
// all its lemmas and tags, and with a capital first letter its title-marked tags.
std::string fe_Lexicon(const feCharsRecType& ch, const std::vector<feLexTokRecType>& rgtok,
                       const std::unordered_map<std::string, int>* psetKeep, const feLexOptRecType& opt);
// The unknown-word rules (source of cpdbuild) from the rare forms of rgtok.
std::string fe_Rules(const feCharsRecType& ch, const std::vector<feLexTokRecType>& rgtok,
                     const feLexOptRecType& opt);

// ---- Running the programs.

// Runs argv (argv[0] a path) with standard input, output and error from the named files ("" keeps
// the front end's own; the output files are created). Returns the exit status, or -1 with a message.
int fe_Run(const std::vector<std::string>& rgstrArgv, const std::string& strIn, const std::string& strOut,
           const std::string& strErr, const std::string& strDir, std::string* pstrMsg);

// Starts argv with the given descriptors as standard input and output and standard error to strErr
// (in directory strDir): the process id, or -1 with a message.
long fe_Spawn(const std::vector<std::string>& rgstrArgv, int fdIn, int fdOut, const std::string& strErr,
              const std::string& strDir, std::string* pstrMsg);
// Waits for a started process: its exit status, or -1 with a message.
int fe_Wait(long lPid, const std::string& strName, std::string* pstrMsg);

// Parses one token line of the tagger's output: the chosen lemma and tag, and the candidates.
// 1 for a token line, 0 for any other line.
int fe_ParseTagged(const std::string& strLine, std::string* pstrLemma, std::string* pstrTag,
                   std::vector<std::pair<std::string, std::vector<std::string>>>* prgcand);

// ---- The subcommands (argv after the subcommand's name); each returns the exit status.

int fe_Train(int argc, char** argv, const std::string& strBinDir);
int fe_Tag(int argc, char** argv, const std::string& strBinDir);
int fe_Eval(int argc, char** argv, const std::string& strBinDir);
int fe_Main(int argc, char** argv, const char* pszSelf);

#endif
