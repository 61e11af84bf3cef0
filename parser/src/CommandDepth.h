// How deep a command tree nests, found without recursion: the readers of both command forms refuse
// commands nested deeper than MAX_PACKED_COMMAND_DEPTH, so the writers do not write them.
#pragma once

#include <krParser/ICommand.h>

#include <utility>
#include <vector>

// True when some command lies more than limit levels deep (the root is level 1).
inline bool nestedDeeperThan(const ICommand* root, int limit) {
    std::vector<std::pair<const ICommand*, int>> pending{{root, 1}};
    while (!pending.empty()) {
        auto [command, depth] = pending.back();
        pending.pop_back();
        if (depth > limit)
            return true;
        for (size_t i = 0; i < command->childCount(); ++i)
            if (const ICommand* child = command->childAt(i))
                pending.emplace_back(child, depth + 1);
    }
    return false;
}
