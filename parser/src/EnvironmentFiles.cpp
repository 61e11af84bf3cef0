// Environments read from files of flat ASCII command text.
#include "Command.h"

#include <krParser/krParser.h>

#include <fstream>
#include <memory>

namespace {

// The top-level commands of the file under a root without kind, or null when the file cannot be
// opened or no flat ASCII pre-parser can be made.
std::unique_ptr<Command> readTopLevelCommands(const char* path) {
    if (!path)
        return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::unique_ptr<IPreParser> parser(newPreParser("flatAscii", nullptr));
    if (!parser)
        return nullptr;
    auto root = std::make_unique<Command>(nullptr, nullptr);
    parser->parseInto(&in, root.get());
    return root;
}

} // namespace

extern "C" sys::IEnvironment* newEnvironmentFromFile(const char* path) {
    try {
        std::unique_ptr<Command> root = readTopLevelCommands(path);
        return root ? newEnvironmentFromCmd(root.get()) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

extern "C" bool addEnvironmentFromFile(const char* path, sys::IEnvironment* env) {
    try {
        if (!env)
            return false;
        std::unique_ptr<Command> root = readTopLevelCommands(path);
        if (!root)
            return false;
        bool applied = true;
        for (size_t i = 0; i < root->childCount(); ++i)
            if (ICommand* command = root->childAt(i); command->kind())
                applied = env->apply(command) && applied;
        return applied;
    } catch (...) {
        return false;
    }
}
