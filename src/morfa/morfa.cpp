// morfa: the morphological analyzer's entry point.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argv;
    if (argc != 2) {
        fprintf(stderr, "usage: morfa parameter-file\n");
        return 1;
    }
    return 0;
}
