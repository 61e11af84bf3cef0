// A program that the tests start to watch krSystem in a fresh process of its own:
//   ids               prints the first three unique ids of the process.
#include <krSystem/ILongAtom.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "ids") == 0) {
        const int first = krNextUniqueID();
        const int second = krNextUniqueID();
        const int third = krNextUniqueID();
        std::printf("%d %d %d\n", first, second, third);
        return 0;
    }
    std::fprintf(stderr, "systemHelper: unknown mode\n");
    return 2;
}
