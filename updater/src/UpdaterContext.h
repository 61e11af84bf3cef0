// What every card updater is built from: the writer's logger, the update's database connection,
// the writer's input and output decks, the update it belongs to and the model ids of its deck level.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class ILogger;

namespace plm::drv::abq {

class Database;
class DeckOutput;
class DeckStream;
class UpdateRun;

// Part names and their model ids, read from MODELS for each included deck.
struct ModelTable {
    std::map<std::string, int32_t> ids;
    // True when every card's model context is known: PART and INSTANCE cards are read (the main
    // deck has none). Otherwise a card without a parent may still lie inside a part.
    bool contextTracked = true;
};

struct UpdaterContext {
    ILogger* logger;
    Database& db;
    DeckOutput& out;
    // The deck being read: the comment lines inside a card come from it.
    DeckStream& in;
    UpdateRun& run;
    const ModelTable& models;
};

} // namespace plm::drv::abq
