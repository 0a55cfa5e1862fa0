// The model file (<tagmodel>): the persistent form of the model record, written at the end of
// training and read before testing and tagging. The format: docs/internals/model-file.md.
#ifndef FTAG_MODELFILE_H
#define FTAG_MODELFILE_H

#include "ftag_model.h"

// Codes returned by ReadModel besides the markup reader's own (1, 2, 3 a tag or text of 246 characters
// or more; 101, 102 malformed markup) and 0 for success.
enum {
    MF_ERR_OPEN = 99,          // the file is missing, empty or unreadable
    MF_ERR_STR_EMPTY = 931,    // the string store refused the empty string
    MF_ERR_STR_CATNAME = 867,  // ... a category name
    MF_ERR_STR_CLASS = 866,    // ... a class string
    MF_ERR_STR_Y = 865,        // ... a predicted value
    MF_ERR_STR_TERM = 58,      // ... a term string: 58..64 by the place it came from
};

// Reads pm->szModelFile into the model. pm->cTagElem must be set; the category definitions
// "SubTag1".."SubTagN" are looked up in the parameter file szArgs. The old content of the model is
// released first. Returns 0 (possibly after warnings) or one of the codes above; every inconsistency
// of the content is a fatal message (module App, message 32) naming the model file's line.
int ReadModel(modelRecType* pm);

// Writes the model to pm->szModelFile (closing pm->hModelFile first when it is open) and returns 0.
// The model goes to a temporary file beside that name and is renamed into place when complete. A
// file that cannot be opened or written, and a term item code without a written form, are fatal;
// they leave an older model of the name as it was.
int WriteModel(modelRecType* pm);

#endif
