// Training loop: a placeholder until error-driven feature selection is implemented.
#include "ftag_train.h"

#include <cstdio>

#include "ftag_driver.h"

int TrainModel(dataRecType*, dataRecType*, modelRecType*) {
    fprintf(stderr, "%s: TrainModel is not there yet: no feature added\n", szPN);
    return 0;
}
