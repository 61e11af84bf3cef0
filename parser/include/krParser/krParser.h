// The exported functions of libkrParser. Every object they create belongs to the caller, who deletes
// it through its interface's destructor (or hands a property or command to a command). None of them
// throws; failures are reported as null or false.
#pragma once

#include <krParser/Export.h>
#include <krParser/ICommand.h>
#include <krParser/IEnvironment.h>
#include <krParser/IPreParser.h>
#include <krParser/IProperty.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace sys::ipc {
class IMessage;
}

extern "C" {

// Commands and properties. Texts are copied; a null name gives an empty name, a null text an empty
// text. A set made with null values has count value-initialised elements (0, 0.0, false, null text).
KR_PARSER_API ICommand* newCommand(const char* kind, const char* subkind);
KR_PARSER_API IProperty* newDoubleProperty(const char* name, double value);
KR_PARSER_API IProperty* newInt32Property(const char* name, int32_t value);
KR_PARSER_API IProperty* newStringProperty(const char* name, const char* value);
KR_PARSER_API IProperty* newBoolProperty(const char* name, bool value);
KR_PARSER_API IProperty* newInt64Property(const char* name, int64_t value);
KR_PARSER_API IProperty* newDoubleSetProperty(const char* name, size_t count, const double* values);
KR_PARSER_API IProperty* newInt32SetProperty(const char* name, size_t count, const int32_t* values);
KR_PARSER_API IProperty* newBoolSetProperty(const char* name, size_t count, const bool* values);
KR_PARSER_API IProperty* newInt64SetProperty(const char* name, size_t count, const int64_t* values);
KR_PARSER_API IProperty* newStringSetProperty(const char* name, size_t count, const char* const* values);

// Library identification.
KR_PARSER_API const char* krBuildId();
KR_PARSER_API const char* krLibVersion();
KR_PARSER_API void krExplore();

// Packed commands and properties in the tagged binary encoding. packCommand and packProperty report
// false for a null stream or object (and packProperty for a data kind outside 0..9, or a set or text
// too long for an int32 count); stream errors are left to the caller. unpackCommand returns null only
// when the record's header or counts cannot be read; a record damaged further on gives the command as
// far as it was read. Commands nest at most MAX_PACKED_COMMAND_DEPTH deep; deeper children are not read.
KR_PARSER_API bool packCommand(std::ostream* out, ICommand* command);
KR_PARSER_API ICommand* unpackCommand(std::istream* in);
KR_PARSER_API bool packProperty(std::ostream* out, IProperty* property);
KR_PARSER_API IProperty* unpackProperty(std::istream* in);

// Command messages: type "ICommand", data one packed command.
KR_PARSER_API sys::ipc::IMessage* commandToMessage(ICommand* command);
KR_PARSER_API ICommand* commandFromMessage(sys::ipc::IMessage* message);

// Environments.
KR_PARSER_API sys::IEnvironment* newEnvironmentFromCmd(ICommand* source);
KR_PARSER_API sys::IEnvironment* newEnvironmentFromFile(const char* path);
KR_PARSER_API bool addEnvironmentFromFile(const char* path, sys::IEnvironment* env);

// Pre-parsers ("flatAscii", "flatBinary") and flat ASCII command text.
KR_PARSER_API IPreParser* newPreParser(const char* kind, const char* loggerName);
KR_PARSER_API void printCommand(std::ostream* out, ICommand* command);
}

constexpr int MAX_PACKED_COMMAND_DEPTH = 256;
