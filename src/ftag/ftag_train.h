// The training loop. A placeholder for now: training is not there yet.
#ifndef FTAG_TRAIN_H
#define FTAG_TRAIN_H

#include "ftag_data.h"
#include "ftag_model.h"

// Not there yet: says so and returns 0 without adding any feature.
int TrainModel(dataRecType* pdtT, dataRecType* pdtH, modelRecType* pm);

#endif
