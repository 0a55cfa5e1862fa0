// Feature templates and pool generation: the training set-up of the model (categories, ambiguity
// classes and global classes) and the generation of candidate features as counted suggestion keys in
// the model's suggestion table.
#ifndef FTAG_FGEN_H
#define FTAG_FGEN_H

#include "ftag_data.h"
#include "ftag_model.h"

enum {
    FT_SUGG_KEY_SIZE = 4000,  // suggestion key buffer; a key holds at most 3995 characters
};

// One term of a feature being generated: the context term and the value that it tests. The value,
// when not empty, stands in for ctx.pszItemValue. The value of a class or a form is the interned
// pointer; other values point into the data (a tag, a character of a class or of a tag) and are
// not interned.
struct sgTermRecType {
    ctxTermRecType ctx;
    const char* pszValue;
    int cchValue;  // characters of pszValue that belong to the value (-1: up to its NUL)
};

// Allocates the model's areas, registers the categories, reads the feature-pool options and builds
// every category's ambiguity classes and global class from the training table. 0, or a positive code
// that the driver reports; some option errors end the program with their own status.
int InitModelTraining(dataRecType* pdtT, modelRecType* pm);
// Registers the candidate features of template iTemplate (1..4) over the training table in
// pm->phFeatureSugg: at every position (fAll 1) or at the positions mistagged in a category. 0 or the
// last negative registration result; 887, 41, 641, 741, 541, 410, 412, 414 on failure.
int GenerateFSG5(modelRecType* pm, dataRecType* pdtT, int iTemplate, int iUnused, int fAll);
// Registers one term list for the general model (class text pszGeneral, "--") when fModelGeneral is
// set, then for the class pszAC when fModelAC is set. chY is the true value (companion).
int FGSuggStringModels(int iTagElem, const char* pszAC, const char* pszGeneral, char chY, int cTerm,
                       sgTermRecType* rgterm, modelRecType* pm);
// Template 4: with three terms, adds every accepted fourth term of the position ilPos and registers
// the four-term lists with FGSuggStringModels; 505 on failure. Does nothing for other term counts.
int FGSuggStringModels4(dataRecType* pdtT, long ilPos, int iTagElem, const char* pszAC, char chY, int cTerm,
                        sgTermRecType* rgterm, modelRecType* pm);
// Builds the suggestion key of a term list (repeated terms counted once) and counts it with its
// companion. 0; negative when a term is refused (nothing registered); 26, 29, 30 on failure.
int FGSuggString(int iTagElem, const char* pszAC, char chY, int cTerm, sgTermRecType* rgterm,
                 modelRecType* pm);
// The text of one term in pszOut when it is shorter than cbRoom: 0; -2 when its class value never
// occurs in the training data, -1 when less often than cPoolThr; 601 when it does not fit.
int FXSuggString(const sgTermRecType* pterm, char* pszOut, long cbRoom, const modelRecType* pm);
// Ordering of two terms with their values; 0 means the same term.
int FeatureComponentCmp(const sgTermRecType* pa, const sgTermRecType* pb);

#endif
