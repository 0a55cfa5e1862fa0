// Help, version and parameter lists of the programs and tools, and the warning for parameter-file
// names that no program reads, with the closest name it does read.
#ifndef ZB_HELP_H
#define ZB_HELP_H

#include <cstddef>

#define ZB_VERSION "0.1"

// One parameter a program reads: name, values or range, default ("" when required).
struct zbParamInfoRecType {
    const char* pszName;
    const char* pszValues;
    const char* pszDefault;
};

// Answers "-h"/"--help" (pszUsage), "--version" ("PROG (zmorftag) VERSION") and, when rgpi is given,
// "--parameters" (every parameter with its values and default) to standard output when it is the only
// argument: returns 0 then, else -1.
int zb_HelpArgs(int argc, char** argv, const char* pszProg, const char* pszUsage,
                const zbParamInfoRecType* rgpi, size_t cpi);

// The known name closest to pszName (case ignored, at most a third of its letters changed), or null.
const char* zb_ClosestName(const char* pszName, const zbParamInfoRecType* rgpi, size_t cpi);

// True when a program with the table rgpi reads the name: listed, or a listed name followed by a
// number (per-iteration options, SubTag1..).
int zb_ParamKnown(const char* pszName, const zbParamInfoRecType* rgpi, size_t cpi);

// Writes "PROG: warning: parameter NAME is read by no program (did you mean CLOSE?)" to standard error
// for every name defined in the open parameter files that neither table reads and no value refers
// to; returns the number of warnings.
int zb_WarnUnknownParams(const char* pszProg, const zbParamInfoRecType* rgpi, size_t cpi,
                         const zbParamInfoRecType* rgpiOther, size_t cpiOther);

// The parameters of morfa and of ftag.
extern const zbParamInfoRecType zb_rgpiMorfa[];
extern const size_t zb_cpiMorfa;
extern const zbParamInfoRecType zb_rgpiFtag[];
extern const size_t zb_cpiFtag;

#endif
