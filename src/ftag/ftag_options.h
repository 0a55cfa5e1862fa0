// Reading and checking of the tagger's options from the run's parameter file: the global options,
// the training and feature-pool options, the per-iteration settings and the template texts.
#ifndef FTAG_OPTIONS_H
#define FTAG_OPTIONS_H

#include "ftag_model.h"
#include "ftag_run.h"

enum { FT_TEMPLATE_SIZE = 250 };  // canonical template and context-usage texts (at most 248 characters)

// Looks an option up in the run's parameter file: 1 when present (value in psz, FTAG_SZ bytes), 0 when
// absent (psz empty).
int GetOption(const runRecType* prun, const char* pszName, char* psz);
// Reads a yes/no value: 1 for y, Y, yes, Yes, YES; 0 for n, N, no, No, NO; otherwise a decimal
// number. Returns 1 when the text is one of these, 0 when it is neither (*pi is then untouched).
int ReadYesNo(const char* psz, int* pi);
// 1 for the texts that switch the suggestion cut off: the "no" words and none, None, NONE.
int IsNoCut(const char* psz);

// The options of every mode: LogFile and InputAC (opened here), Mode, TaggerID, TagMode, TagElemMax,
// Beam, the category names, RawExpWeight. A bad or missing value ends the program.
void ReadStartOptions(runRecType* prun, modelRecType* pm);
// The training options read before the training set-up: thresholds, CombiThr, LeftOnly and the area
// sizes.
void ReadTrainingOptions(runRecType* prun, modelRecType* pm);
// The training options read after the set-up: LambdaIterations to TrainCat.
void ReadTrainingLoopOptions(runRecType* prun, modelRecType* pm);
// The feature-pool options of the training set-up (FeatureMode to AmbClassIgnore): 0, or the
// positive code that the driver reports; some errors end the program with their own status.
int ReadPoolOptions(modelRecType* pm);

// Reads and validates the per-iteration options of iteration i into *pip (exits on a bad value);
// an absent option takes the model's global setting.
void ReadIterationParams(runRecType* prun, const modelRecType* pm, int i, iterParamRecType* pip);
// Writes one per-iteration record to the error stream.
void PrintIterationParams(const iterParamRecType* pip);
// Makes the record's settings the model's current ones; the pool threshold is raised to the
// add threshold when below it.
void InstallIterationParams(modelRecType* pm, const iterParamRecType* pip);

// Turns a FeatureTemplates text (words base, base2, base3, base4 separated by '.', ',' or '+') into
// its canonical form "=base=..." in pszOut (FT_TEMPLATE_SIZE bytes); 0, any other word is fatal.
int ParseFT(char* pszOut, const char* psz);
// The same for UseInFeatures (ACs, Forms, Tags, SetElements).
int ParseUIT(char* pszOut, const char* psz);
// The four flags of a UseInFeatures text, parsed by ParseUIT: each 1 when the text names forms, classes
// (ACs), tags or set elements, else 0.
void UseInFeaturesFlags(const char* psz, int* pfForms, int* pfACs, int* pfTags, int* pfSetElements);

#endif
