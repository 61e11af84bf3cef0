// The environment: variables kept as properties of a root command and of group commands below it,
// guarded by one krSystem mutex (recursive, so apply may call setValue while it holds it).
#pragma once

#include "Command.h"

#include <krParser/IEnvironment.h>

#include <atomic>

class KrEnvironment : public virtual sys::IEnvironment {
public:
    KrEnvironment();
    ~KrEnvironment() override;
    KrEnvironment(const KrEnvironment&) = delete;
    KrEnvironment& operator=(const KrEnvironment&) = delete;

    // False when the mutex could not be created; such an environment must not be handed out.
    bool usable() const { return mutex_ != nullptr; }

    IProperty* getValue(const char* name, const char* kind, const char* subkind) override;
    bool isOverwriteLocked() const override { return overwriteLocked_.load(); }
    void setOverwriteLocked(bool locked) override { overwriteLocked_.store(locked); }
    // Refuses (false) a value of another data kind than the existing variable's: its bytes are never
    // read as a value of the other kind.
    bool setValue(IProperty* variable, const char* kind, const char* subkind) override;
    void print(std::ostream* out) override;
    bool apply(ICommand* command) override;

private:
    class Lock;

    ICommand* findGroup(const char* kind, const char* subkind) const;
    IProperty* findVariable(const char* name, const char* kind, const char* subkind) const;
    bool addVariable(const IProperty& variable, const char* kind, const char* subkind);
    void printVariables(std::ostream& out) const;

    void* mutex_;
    std::atomic<bool> overwriteLocked_{false};
    Command root_{nullptr, nullptr};
};
