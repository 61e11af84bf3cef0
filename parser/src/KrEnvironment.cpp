// The environment and newEnvironmentFromCmd.
#include "KrEnvironment.h"

#include <krSystem/NoCase.h>

#include <krParser/IProperty.h>
#include <krParser/krParser.h>
#include <krSystem/Synchronisation.h>

#include <cstring>
#include <memory>
#include <new>
#include <ostream>

// Keeps variables as properties in a tree of commands: those without a group sit on root_, the
// others on a child command chosen by kind and subkind. setValue() looks a variable up and either
// overwrites it or lets addVariable() store a clone, creating the group if needed. apply() feeds
// each property of a command through setValue(), and newEnvironmentFromCmd does this for each
// child of a source command. Public operations hold the one mutex while they use the tree, and the
// private helpers expect it to be held already.
sys::IEnvironment::~IEnvironment() = default;

namespace {

// Only the first twelve characters of an applied command's kind are a prefix; the rest is the group.
constexpr size_t KIND_PREFIX_LENGTH = 12;

// Accepts a scalar that has a value; an empty string counts as having none.
bool isStorableVariable(const IProperty& variable) {
    if (!isScalarDataKind(variable.getType()) || !variable.value(0))
        return false;
    return variable.getType() != DATA_KIND_STRING || *static_cast<const char*>(variable.value(0)) != 0;
}

void printValue(std::ostream& out, const IProperty& variable) {
    const void* value = variable.value(0);
    switch (variable.getType()) {
    case DATA_KIND_DOUBLE:
        out << *static_cast<const double*>(value);
        break;
    case DATA_KIND_INT32:
        out << *static_cast<const int32_t*>(value);
        break;
    case DATA_KIND_STRING:
        out << static_cast<const char*>(value);
        break;
    case DATA_KIND_BOOL:
        // Written as 1 or 0 whatever bool format the stream is set to.
        out << (*static_cast<const bool*>(value) ? 1 : 0);
        break;
    case DATA_KIND_INT64:
        out << *static_cast<const int64_t*>(value);
        break;
    default:
        out << " Unsupported dataKind (getType=" << variable.getType() << ")";
        break;
    }
    out << '\n';
}

} // namespace

// Holds the environment's mutex for one operation. Waiting without limit takes the suspension guard
// of a registered calling thread, so it is never suspended while it holds the environment.
class KrEnvironment::Lock {
public:
    explicit Lock(void* mutex) : mutex_(mutex), held_(krWaitForMutex(mutex, -1)) {}
    // Releases only what was obtained, so a failed wait leaves the mutex alone.
    ~Lock() {
        if (held_)
            krReleaseMutex(mutex_);
    }
    // A copy would release the mutex a second time.
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool held() const { return held_; }

private:
    void* mutex_;
    bool held_;
};

KrEnvironment::KrEnvironment() : mutex_(krCreateMutex()) {}

KrEnvironment::~KrEnvironment() {
    if (mutex_)
        krCloseMutex(mutex_);
}

ICommand* KrEnvironment::findGroup(const char* kind, const char* subkind) const {
    // Without a subkind the first group of that kind is taken, whatever its subkind is.
    if (!subkind)
        return root_.child(kind, 0, false);
    for (size_t i = 0;; ++i) {
        ICommand* group = root_.child(kind, i, false);
        if (!group)
            return nullptr;
        // A group with a null subkind does not match here, not even for an empty subkind.
        if (group->subkind() && sys::equalsNoCase(group->subkind(), subkind))
            return group;
    }
}

IProperty* KrEnvironment::findVariable(const char* name, const char* kind, const char* subkind) const {
    const ICommand* container = kind ? findGroup(kind, subkind) : &root_;
    return container ? container->property(name, 0, false) : nullptr;
}

IProperty* KrEnvironment::getValue(const char* name, const char* kind, const char* subkind) {
    Lock lock(mutex_);
    if (!lock.held() || !name)
        return nullptr;
    return findVariable(name, kind, subkind);
}

bool KrEnvironment::setValue(IProperty* variable, const char* kind, const char* subkind) {
    if (!variable || !isStorableVariable(*variable))
        return false;
    Lock lock(mutex_);
    if (!lock.held())
        return false;
    if (IProperty* existing = findVariable(variable->name(), kind, subkind)) {
        // An existing variable keeps its data kind: one stored as INT32 refuses a DOUBLE. The
        // overwrite lock blocks changes to existing variables, while new ones can still be added.
        if (isOverwriteLocked() || existing->getType() != variable->getType())
            return false;
        return existing->setValue(variable->value(0), 0);
    }
    return addVariable(*variable, kind, subkind);
}

bool KrEnvironment::addVariable(const IProperty& variable, const char* kind, const char* subkind) {
    ICommand* container = &root_;
    if (kind) {
        container = findGroup(kind, subkind);
        if (!container) {
            std::unique_ptr<ICommand> group(newCommand(kind, subkind));
            if (!group || !root_.addChild(group.get()))
                return false;
            // root_ owns the group by now, so the unique_ptr lets go and only the plain pointer is
            // used.
            container = group.release();
        }
    }
    // The clone is stored, so the caller's own property stays with the caller.
    std::unique_ptr<IProperty> copy(variable.clone());
    if (!copy || !container->addProperty(copy.get()))
        return false;
    copy.release();
    return true;
}

bool KrEnvironment::apply(ICommand* command) {
    // A kind of exactly 12 characters is refused too, because no group name would be left.
    if (!command || !command->kind() || std::strlen(command->kind()) <= KIND_PREFIX_LENGTH)
        return false;
    const char* group = command->kind() + KIND_PREFIX_LENGTH;
    // A kind of 15 characters ending in SET leaves "SET" after the prefix, and its variables go to
    // the root instead of a group.
    const bool rootLevel = sys::equalsNoCase(group, "SET");
    // Held across the whole loop so that other threads do not see a half-applied command.
    // setValue() locks again on the same thread, so the mutex must let its owner take it more than
    // once.
    Lock lock(mutex_);
    if (!lock.held())
        return false;
    bool applied = true;
    for (size_t i = 0; i < command->propertyCount(); ++i) {
        IProperty* variable = command->propertyAt(i);
        const bool set =
            rootLevel ? setValue(variable, nullptr, nullptr) : setValue(variable, group, command->subkind());
        // One refused variable makes the result false, but the remaining ones are still tried.
        applied = set && applied;
    }
    return applied;
}

void KrEnvironment::print(std::ostream* out) {
    if (!out)
        return;
    try {
        *out << "***\n***\n*** KERNO LOCAL ENVIRONMENT: \n***\n***\n";
        Lock lock(mutex_);
        if (lock.held())
            printVariables(*out);
        out->flush();
    } catch (...) {
        // A stream that throws gets no more lines.
    }
}

// Must be called with the lock held, as print() does, because it walks the tree by index.
void KrEnvironment::printVariables(std::ostream& out) const {
    for (size_t i = 0; i < root_.propertyCount(); ++i) {
        const IProperty* variable = root_.propertyAt(i);
        out << '\t' << variable->name() << "\t\t\t";
        printValue(out, *variable);
    }
    for (size_t g = 0; g < root_.childCount(); ++g) {
        const ICommand* group = root_.childAt(g);
        const char* subkind = group->subkind() && *group->subkind() ? group->subkind() : "(none)";
        for (size_t i = 0; i < group->propertyCount(); ++i) {
            const IProperty* variable = group->propertyAt(i);
            out << '\t' << group->kind() << ' ' << subkind << ' ' << variable->name() << '\t';
            printValue(out, *variable);
        }
    }
}

// A null source gives an empty environment. The results of apply() are not looked at, so a command
// that is refused does not stop the ones after it.
extern "C" sys::IEnvironment* newEnvironmentFromCmd(ICommand* source) {
    try {
        auto environment = std::make_unique<KrEnvironment>();
        if (!environment->usable())
            return nullptr;
        if (source)
            for (size_t i = 0; i < source->childCount(); ++i)
                environment->apply(source->childAt(i));
        return environment.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}
