// ftag: the tagger's entry point.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argv;
    if (argc != 2) {
        fprintf(stderr, "usage: ftag parameter-file\n");
        return 1;
    }
    return 0;
}
