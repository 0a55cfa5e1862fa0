// Token analysis and output: the parsed input annotation, deletion levels, merging, matching and
// the writers, and lemmatize, which writes one token's line with all its analyses.
#ifndef MORFA_LEMMA_H
#define MORFA_LEMMA_H

#include <string>

#include "morfa_lex.h"
#include "morfa_run.h"

// One <l> or <MDl> lemma of the input annotation.
struct inputLemmaRecType {
    const char* pszAttr;    // attribute part up to and including '>' (<MDl> only), else ""
    const char* pszLemma;   // the lemma proper
    const char* pszSuffix;  // from the lemma's first '_' on, else ""
    const char* pszRoot;    // <R>, else ""
    const char* pszEnding;  // <E>, else ""
};

// One <t> or <MDt> tag of the input annotation and the lemma it belongs to.
struct inputTagRecType {
    const char* pszAttr;  // attribute part up to and including '>' (<MDt> only), else ""
    const char* pszTag;
    int iLemma;  // index into rgLemma or rgMDLemma
    int fMD;     // 1: an <MDt> of an <MDl> lemma
};

// The annotation text that follows a token, parsed by ParseLemmaTag.
struct inputLTRecType {
    int cLemma;
    inputLemmaRecType rgLemma[MORFA_MAXNO_INLEMMAS];
    int cMDLemma;
    inputLemmaRecType rgMDLemma[MORFA_MAXNO_INLEMMAS];
    int cTag;
    inputTagRecType rgTag[MORFA_MAXNO_INTAGS];
    int ichCt;  // position of the <Ct> text in the annotation text, -1 when none
    int cchStore;
    char rgchStore[MORFA_CB_INSTORE];
    int cchExtra;
    char szExtra[MORFA_CB_EXTRA + 1];
};

// Sorted set of tags (the ambiguity class <Ct>).
struct ambRecType {
    int cTag;
    const char* rgpszTag[MORFA_MAXNO_AMB];
};

// Analyses the run's current token (prun->tok: its text, the annotation text following it, its
// marks) and writes the token with its analyses to the run's output. Returns 0 on success,
// otherwise a result that ends the scan.
int lemmatize(morfaRunRecType* prun);

// Parses the annotation text into *pin. 0, MORFA_RC_NOTMARKUP for a text not starting with '<',
// MORFA_RC_ANNOTFULL (after a message) for one beyond the parser's capacity.
int ParseLemmaTag(morfaRunRecType* prun, const char* pszText, inputLTRecType* pin);

// Deletion levels from the parameters: 0, or 1 when a record is malformed.
int MarkForDeletion(morfaRunRecType* prun, lexRecType** rgplex, int clex);
// Chooses the output levels; 0 with *pe and *pt, or 1 when nothing is printable.
int SetOutFlags(lexRecType** rgplex, int clex, int* pe, int* pt);
// Merges the items of each record with the chosen levels: 0, or 1 when a store overflows.
int MergeLex(morfaRunRecType* prun, lexRecType** rgplex, int clex, int e, int t);
// Union of two flag texts "_x_y", sorted, without duplicates and empty flags, into sOut.
void MergeFlags(const char* psz1, const char* psz2, std::string* psOut);
// Selects the records and tags matching the input annotation: 0 matched, -1 the input was not one
// lemma with one tag, -2 no match.
int MarkDisambiguated(morfaRunRecType* prun, lexRecType** rgplex, int clex, const inputLTRecType* pin,
                      int e, int t);

// Output composition; every writer appends to *psOut.
// Writes the analyses (m = 1), or the selected ones as <l>/<t> (m = 0; m = -1 selects the first
// analysis first). 0, 1 when nothing was written, 868/869 when an item could not be written.
int PrintLex(morfaRunRecType* prun, lexRecType** rgplex, int clex, int m, int e, int t, std::string* psOut);
// One item in analysis form (fLT 0) or lemma/tag form (fLT 1): 0 written, -1 nothing to write,
// 1 a tag unknown to the tag table.
int SprintCesFormat(morfaRunRecType* prun, const lexRecType* plex, const lexItemRecType* pitem, int fLT,
                    int t, std::string* psOut);
// The input <l>/<t> annotation with a marker after each lemma; 0, or 1 for an unknown tag.
int PrintInputLT(morfaRunRecType* prun, const inputLTRecType* pin, const char* pszMarker,
                 std::string* psOut);
// The input <MDl>/<MDt> groups; 0.
int PrintInputMDLT(morfaRunRecType* prun, const inputLTRecType* pin, std::string* psOut);
// Tag set of the analyses (see the flag in the source); 0, or 1 beyond MORFA_MAXNO_AMB tags.
int MakeAmbRec(morfaRunRecType* prun, lexRecType** rgplex, int clex, int fFlag, int e, int t,
               ambRecType* pamb);
// Converts a tag through the tag table and appends it: 0 converted, -2 already in output form,
// -1 no tag table; 1 unknown (after the message, with *psOut as the line so far).
int ConvertTag(morfaRunRecType* prun, const char* pszTag, std::string* psOut);

#endif
