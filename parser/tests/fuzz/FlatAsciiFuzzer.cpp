// Fuzz target of the flat ASCII command text reader: any input is read into a root command, which
// is then written out again. Messages go to a logger without appenders.
#include <krParser/krParser.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<IPreParser> parser(newPreParser("flatAscii", "fuzz_flatascii"));
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<ICommand> root(newCommand(nullptr, nullptr));
    parser->parseInto(&in, root.get());
    std::ostringstream out;
    for (size_t i = 0; i < root->childCount(); ++i)
        printCommand(&out, root->childAt(i));
    return 0;
}
