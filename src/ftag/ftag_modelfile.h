// Model file reader and writer (the <tagmodel> file). Placeholders for now: the real reader and
// writer are not there yet.
#ifndef FTAG_MODELFILE_H
#define FTAG_MODELFILE_H

#include "ftag_model.h"

// Not there yet: says so on the error stream and returns 0 without reading anything.
int ReadModel(modelRecType* pm);
// Not there yet: says so on the error stream and returns 0 without writing anything.
int WriteModel(modelRecType* pm);

#endif
