// A program that the tests start to watch krSystem in a fresh process of its own:
//   ids            prints the first three unique ids of the process.
//   parent PROBE   starts PROBE with "probe sleep=60" in the working directory, writes
//                  "child:<pid>" to the file "parent-report" there, and sleeps.
#include <krSystem/ILongAtom.h>
#include <krSystem/IProcess.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

int printIds() {
    const int first = krNextUniqueID();
    const int second = krNextUniqueID();
    const int third = krNextUniqueID();
    std::printf("%d %d %d\n", first, second, third);
    return 0;
}

int startChildAndSleep(const char* probe) {
    std::unique_ptr<IProcess> child(krCreateProcess(probe, "probe sleep=60"));
    if (!child->start())
        return 3;
    FILE* report = std::fopen("parent-report.part", "w");
    if (!report)
        return 4;
    std::fprintf(report, "child:%u\n", child->processId());
    std::fclose(report);
    std::rename("parent-report.part", "parent-report");
    sleep(60);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "ids") == 0)
        return printIds();
    if (argc >= 3 && std::strcmp(argv[1], "parent") == 0)
        return startChildAndSleep(argv[2]);
    std::fprintf(stderr, "systemHelper: unknown mode\n");
    return 2;
}
