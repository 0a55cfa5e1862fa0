// The run record of the tagger tests: the modules reach the program name, the parameter file, the
// debug switches and the data tables through the model's prun, as in a run of the program.
#ifndef FTAG_RUN_FIXTURE_H
#define FTAG_RUN_FIXTURE_H

#include "ftag_model.h"
#include "ftag_run.h"

inline runRecType zt_run{};

// Hands the tests' run record to a model (also after the model was reset).
inline void UseTestRun(modelRecType* pm) {
    pm->prun = &zt_run;
}

// A cleared model with the tests' run record.
inline modelRecType TestModel() {
    modelRecType m{};
    UseTestRun(&m);
    return m;
}

// The program's one model starts with it.
inline const bool zt_fModelRun = (UseTestRun(&model), true);

#endif
