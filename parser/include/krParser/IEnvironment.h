// The named variables of a process, kept as properties of a root command (no kind) and of groups
// below it (one child command per kind and subkind). Safe to use from several threads.
#pragma once

#include <krParser/Export.h>

#include <iosfwd>

class ICommand;
class IProperty;

namespace sys {

class KR_PARSER_API IEnvironment {
public:
    virtual ~IEnvironment();
    // The variable (case-insensitive name) at root level when kind is null, else in the group of that
    // kind and subkind; null when there is none. The property stays the environment's: a later
    // setValue from any thread may change its value while the caller reads it, so a caller that
    // shares the environment between threads copies what it needs (clone) before using it.
    virtual IProperty* getValue(const char* name, const char* kind, const char* subkind) = 0;
    virtual bool isOverwriteLocked() const = 0;
    // While set, existing variables keep their values; new ones are still added.
    virtual void setOverwriteLocked(bool locked) = 0;
    // Stores a copy of a scalar variable (double, int32, bool, int64, or a non-empty text). An
    // existing variable of that name takes the new value, which must be of the same data kind.
    virtual bool setValue(IProperty* variable, const char* kind, const char* subkind) = 0;
    virtual void print(std::ostream* out) = 0;
    // Takes the properties of a command whose kind is a twelve-character prefix and a group name:
    // group "SET" (any case) puts them at root level, any other group in that group and subkind.
    virtual bool apply(ICommand* command) = 0;
};

} // namespace sys
