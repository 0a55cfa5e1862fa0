// Beam tagging: placeholders until the beam search is implemented.
#include "ftag_vtc.h"

#include <cstdio>

#include "ftag_driver.h"

int ErrorRateDataVTC(dataRecType*, modelRecType*, int, int, long, long, long, long) {
    fprintf(stderr, "%s: ErrorRateDataVTC is not there yet: nothing tagged\n", szPN);
    return 0;
}

int TagDataVTC(const char*, modelRecType*, int, const char*) {
    fprintf(stderr, "%s: TagDataVTC is not there yet: nothing tagged\n", szPN);
    return 0;
}
