// Unknown-word guessing: tags for forms the dictionary does not know, and for dictionary analyses
// that carry only a placeholder tag, from prefix/suffix rules in a compressed key file.
#ifndef MORFA_UNK_H
#define MORFA_UNK_H

#include <string>

#include "morfa_lex.h"
#include "morfa_run.h"

enum {
    MORFA_CB_UNKVALUE = 3998,  // value buffer of a rules file look-up; longer tag lists are refused
    MORFA_CB_UNKOUT = 3998,    // output buffer of ReplaceUnknownX
};

// Results of the guesser.
enum {
    MORFA_UNK_NOTAGSTART = 2202,  // a dictionary entry without '+'
    MORFA_UNK_EMPTY = 2289,       // an empty result string
    MORFA_UNK_SEARCH = 3991,      // the rule search failed
    MORFA_UNK_MANYLEMMAS = 3992,  // no lemma record left
    MORFA_UNK_REPLSEARCH = 3994,  // the rule search failed while replacing placeholder tags
    MORFA_UNK_CONVERT = 3995,     // the tag list could not be converted
};

// Best rule for the form: 1 with the tag list in *ppszMMt (the rules record's buffer or a loaded
// list), 0 when no key matches, -1 when the data does not fit (after the message).
int GetUnkBestMMTS(const morfaRunRecType* prun, unkRulesRecType* punk, const char* pszForm,
                   const char** ppszMMt);
// The rule of one key (plain text): 1 with the tag list in *ppszMMt, 0 when the key has no rule,
// -1 when the tag list is too long (after the message). Broken rules end the program.
int GetUnkMMt(const morfaRunRecType* prun, unkRulesRecType* punk, const char* pszKey, const char** ppszMMt);
// Loads tag list n (1 <= n < cMMt) into rgszMMt on first use.
void LoadUnkMMt(const morfaRunRecType* prun, unkRulesRecType* punk, int n);
// Tag list "<MMt>AB1<MMt>CD2" to the dictionary tag part "AB1/CD2_C", appended to *psOut when the
// whole result stays within cchMax characters: 0, or 1 after the message.
int MMt2DictAlt(const morfaRunRecType* prun, const char* pszMMt, size_t cchMax, std::string* psOut);
// Adds one guessed lemma record rgplex[*pcLex] for the form; *pcResult and *pcLex grow by one.
int ProcessUnknown(const morfaRunRecType* prun, int* pcResult, const char* pszForm, int* pcLex,
                   lexRecType** rgplex);
// Copies the dictionary result string into pszOut (cbOut bytes), replacing the first entry whose
// last tag is a placeholder (X or XX...) by the guessed tags. 0 or a result above.
int ReplaceUnknownX(const morfaRunRecType* prun, const char* pszResult, char* pszOut, size_t cbOut,
                    const char* pszForm);

#endif
