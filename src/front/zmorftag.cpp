// zmorftag: the front end that trains, tags and scores with morfa and ftag in one command each.
#include "fe_front.h"

int main(int argc, char** argv) {
    return fe_Main(argc, argv, argv[0]);
}
