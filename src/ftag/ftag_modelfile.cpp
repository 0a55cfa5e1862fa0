// Model file reader and writer: placeholders until the model file format is implemented.
#include "ftag_modelfile.h"

#include <cstdio>

#include "ftag_driver.h"

int ReadModel(modelRecType* pm) {
    fprintf(stderr, "%s: ReadModel is not there yet: model file %s not read\n", szPN, pm->szModelFile);
    return 0;
}

int WriteModel(modelRecType* pm) {
    fprintf(stderr, "%s: WriteModel is not there yet: model file %s not written\n", szPN, pm->szModelFile);
    return 0;
}
