// morfa: the morphological analyzer's entry point; the driver does the work.
#include "morfa_driver.h"

int main(int argc, char** argv) { return MorfaMain(argc, argv); }
