// The process-wide registry of pre-parser factories (made with the library's first use of it, with
// the flat ASCII and flat binary factories, and emptied when the library is unloaded), newPreParser
// and printCommand.
#include "FlatAsciiPreParser.h"
#include "FlatBinaryPreParser.h"
#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>

#include <map>
#include <memory>
#include <new>

IPreParser::~IPreParser() = default;
IPreParserFactory::~IPreParserFactory() = default;

namespace {

class FlatAsciiPreParserFactory : public virtual IPreParserFactory {
public:
    const char* kind() const override { return "flatAscii"; }
    IPreParser* create(const char* loggerName) override { return new FlatAsciiPreParser(loggerName); }
};

class FlatBinaryPreParserFactory : public virtual IPreParserFactory {
public:
    const char* kind() const override { return "flatBinary"; }
    // The logger name is dropped, as this pre-parser is constructed without one.
    IPreParser* create(const char*) override { return new FlatBinaryPreParser(); }
};

class PreParserRegistry {
public:
    PreParserRegistry() {
        add(std::make_unique<FlatAsciiPreParserFactory>());
        add(std::make_unique<FlatBinaryPreParserFactory>());
    }

    // Read-only once constructed, so it needs no lock.
    IPreParserFactory* find(const char* kind) const {
        // A null kind counts as unknown and never reaches the map, so newPreParser handles both in
        // the same way.
        if (!kind)
            return nullptr;
        auto it = factories_.find(kind);
        return it == factories_.end() ? nullptr : it->second.get();
    }

private:
    void add(std::unique_ptr<IPreParserFactory> factory) {
        // The map keeps this pointer, not a copy of the text, so kind() must return text that
        // outlives the entry; the factories here return literals. It is read before the move
        // because the order in which emplace's arguments are evaluated is not fixed.
        const char* kind = factory->kind();
        factories_.emplace(kind, std::move(factory));
    }

    // Without a comparator of its own the map would order the keys by address, and a caller's own
    // copy of "flatAscii" would not be found.
    std::map<const char*, std::unique_ptr<IPreParserFactory>, sys::NoCaseLessNullFirst> factories_;
};

PreParserRegistry& registry() {
    // The language makes this initialisation happen once even when threads race for the first
    // call. If the constructor throws, the next call tries again.
    static PreParserRegistry instance;
    return instance;
}

} // namespace

extern "C" IPreParser* newPreParser(const char* kind, const char* loggerName) {
    try {
        // The lookup belongs inside the try block, since the first call builds the registry and
        // may run out of memory.
        if (IPreParserFactory* factory = registry().find(kind))
            return factory->create(loggerName);
        // A null kind is reported as an empty text, because %s must not be given a null pointer.
        sendAndDisposeMsg(loggerName,
                          newEventFrm(2,
                                      "Unable to initialise command preparser of kinf '%s'; kind is unknown.",
                                      kind ? kind : ""));
    } catch (const std::exception&) {
    }
    return nullptr;
}

extern "C" void printCommand(std::ostream* out, ICommand* command) {
    try {
        // The writer is made directly, without the registry, and lives only for this call.
        FlatAsciiPreParser writer(nullptr);
        writer.write(out, command);
    } catch (...) {
    }
}
