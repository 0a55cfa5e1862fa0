// ftag: the feature-based tagger's entry point; the driver does the work.
#include "ftag_driver.h"

int main(int argc, char** argv) {
    return FtagMain(argc, argv);
}
