// The analyzer's parameters: one table that declares each parameter once (name, field, kind,
// default, statuses, listing and help line) and drives their reading and checking, the parameter
// listing of --parameters and the table of the user documentation.
#ifndef MORFA_OPTIONS_H
#define MORFA_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

#include "morfa_run.h"
#include "zb_help.h"

// When a parameter is read: the start-up step that needs it.
enum morfaOptStepType {
    MORFA_STEP_LOG,       // first, before the parameter record exists
    MORFA_STEP_SETTINGS,  // the settings, in table order, into the parameter record
    MORFA_STEP_RULES,     // when the unknown-word rules are opened
    MORFA_STEP_TAGS,      // when the tag table is loaded, after the log is open
};

// How the value is taken.
enum morfaOptKindType {
    MORFA_OPT_TEXT,     // kept as read
    MORFA_OPT_YESNO,    // decoded by GetYesNo
    MORFA_OPT_INTEGER,  // decoded as a leading decimal integer
    MORFA_OPT_CHARSET,  // kept as read; selects the code table, a name it does not know ends the run
};

// What a missing parameter does.
enum morfaOptMissingType {
    MORFA_MISSING_EXIT,            // "GetValue NAME failed", exit with iStatus
    MORFA_MISSING_DEFAULT,         // the value pszDefault
    MORFA_MISSING_EXIT_IF_UPDATE,  // as MORFA_MISSING_EXIT when LemmaTagUpdate is on, else pszDefault
    MORFA_MISSING_WARN,            // "Warning: GetValue NAME failed", then the value pszDefault
};

// One parameter of the analyzer.
struct morfaOptionRecType {
    const char* pszName;
    morfaOptStepType step;
    morfaOptKindType kind;
    char (morfaRunRecType::*pszRunText)[MORFA_CB_PARTEXT];  // value text in the run record, or null
    char (parMainRecType::*pszParText)[MORFA_CB_PARTEXT];   // value text in the parameter record, or null
    int parMainRecType::*piValue;                           // the decoded value, or null
    morfaOptMissingType missing;
    int iStatus;                 // exit status of a missing value
    const char* pszDefault;      // value of a missing parameter that has one
    int iStatusBad;              // exit status of a value the kind's check refuses
    const char* pszValues;       // values or range, as listed
    const char* pszDefaultText;  // default as listed; "" for a required parameter
    const char* pszHelp;         // what the parameter does, one line
};

extern const morfaOptionRecType rgoptMorfa[];
extern const size_t coptMorfa;

// Yes/no value: 1 for "y", "Y", "yes", "Yes", "YES"; otherwise the leading decimal integer.
int GetYesNo(const char* psz);
// Leading decimal integer: optional blanks and sign, then digits (none give 0); clamped to int.
int LeadingInt(const char* psz);

// Opens the parameter file named by pszArg for the reading below (its parsed name goes to
// prun->szArgFile): 0, or 1 when it cannot be opened (nothing is written then).
int MorfaOpenOptions(morfaRunRecType* prun, const char* pszArg);

// Reads the parameters of one step in table order into the run record and its parameter record
// (which must exist from MORFA_STEP_SETTINGS on), decoding and checking them. A missing or refused
// value ends the run with its message and status, unless the parameter has a default. Returns the
// number of parameters of the step that were missing.
int MorfaReadOptions(morfaRunRecType* prun, morfaOptStepType step);

// The table as the help listing and the unknown-name warning take it: name, values, default.
std::vector<zbParamInfoRecType> MorfaParamInfo();

// The parameter table of the user documentation (Markdown: #, name, meaning, values, missing).
std::string MorfaOptionsMarkdown();

#endif
