// A program that the tests start to watch krSystem in a fresh process of its own:
//   ids            prints the first three unique ids of the process.
//   parent PROBE   starts PROBE with "probe sleep=60" in the working directory, writes
//                  "child:<pid>" to the file "parent-report" there, and sleeps.
//   leader-exits   ends its main thread while another thread sleeps on for 30 s.
//   shm-read NAME CAPACITY   opens the shared block and prints its text.
//   shm-hold NAME CAPACITY   opens the shared block, takes its lock, creates the file "held" in the
//                            working directory, and sleeps with the lock held.
//   shm-create NAME CAPACITY creates the shared block, writes a text longer than the capacity into
//                            it, and goes on as shm-hold.
#include <krSystem/ILongAtom.h>
#include <krSystem/IProcess.h>
#include <krSystem/ISharedMem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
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

std::unique_ptr<sys::ipc::ISharedMem> openBlock(const char* name, const char* capacity, bool create = false) {
    std::unique_ptr<sys::ipc::ISharedMem> block(
        krNewSharedMem(name, std::strtoul(capacity, nullptr, 10), sys::ipc::SHARED_MEM_WRITABLE));
    return (create ? block->create() : block->open()) ? std::move(block) : nullptr;
}

int readBlock(const char* name, const char* capacity) {
    auto block = openBlock(name, capacity);
    if (!block)
        return 3;
    std::string text(block->capacity(), '\0');
    text.resize(block->read(text.data(), text.size(), 1000));
    std::printf("%s\n", text.c_str());
    return 0;
}

int holdBlock(const char* name, const char* capacity, bool create) {
    auto block = openBlock(name, capacity, create);
    if (!block || !block->lock(1000))
        return 3;
    if (create) {
        const std::string text(block->capacity() + 1, 'd');
        block->write(text.data(), text.size(), 1000);
    }
    std::fclose(std::fopen("held", "w"));
    sleep(60);
    return 0;
}

int endMainThreadFirst() {
    std::thread([] { sleep(30); }).detach();
    pthread_exit(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "ids") == 0)
        return printIds();
    if (argc >= 3 && std::strcmp(argv[1], "parent") == 0)
        return startChildAndSleep(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "leader-exits") == 0)
        return endMainThreadFirst();
    if (argc >= 4 && std::strcmp(argv[1], "shm-read") == 0)
        return readBlock(argv[2], argv[3]);
    if (argc >= 4 && std::strcmp(argv[1], "shm-hold") == 0)
        return holdBlock(argv[2], argv[3], false);
    if (argc >= 4 && std::strcmp(argv[1], "shm-create") == 0)
        return holdBlock(argv[2], argv[3], true);
    std::fprintf(stderr, "systemHelper: unknown mode\n");
    return 2;
}
