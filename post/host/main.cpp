// resultHost: loads the result driver plug-in with dlopen, calls its exports and prints what it
// receives. It is the plug-in's test bench and the way to look into a native result file.
#include "ConsoleLogger.h"
#include "HostOptions.h"
#include "PluginLibrary.h"
#include "PrintableText.h"
#include "PrintingSink.h"

#include <krParser/krParser.h>

#include <cstdio>
#include <iostream>
#include <list>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using namespace resultHost;

// The code failed also covers runs that printed results but logged a problem on the way.
enum ExitCode { done = 0, wrongCommandLine = 1, pluginNotLoaded = 2, failed = 3, noSuchResult = 4 };

// Owns the commands that explore appends and frees them on every return path of runOnFile. It is
// passed by reference, because a copy would delete the same commands a second time.
struct Descriptions {
    std::list<ICommand*> list;
    ~Descriptions() {
        for (ICommand* description : list)
            delete description;
    }
};

// Prints a single value bare and a set in brackets, such as [1, 2, 3]. The property hands out
// untyped pointers, so its kind alone decides how each element is read.
void printValue(std::ostream& out, IProperty& property) {
    const auto element = [&](size_t i) {
        const void* value = property.value(i);
        if (!value)
            return;
        switch (property.getType()) {
        case DATA_KIND_DOUBLE:
        case DATA_KIND_DOUBLE_SET:
            out << *static_cast<const double*>(value);
            break;
        case DATA_KIND_INT32:
        case DATA_KIND_INT32_SET:
            out << *static_cast<const int32_t*>(value);
            break;
        case DATA_KIND_INT64:
        case DATA_KIND_INT64_SET:
            out << *static_cast<const int64_t*>(value);
            break;
        case DATA_KIND_BOOL:
        case DATA_KIND_BOOL_SET:
            out << (*static_cast<const unsigned char*>(value) ? "true" : "false");
            break;
        // Every kind not listed above is read as a null-terminated text, so a new kind with
        // another representation needs its own case.
        default:
            out << '"' << printable(static_cast<const char*>(value)) << '"';
            break;
        }
    };
    const int32_t type = property.getType();
    // A new set kind must be added here as well as in the switch; otherwise only its first element
    // is printed.
    const bool set = type == DATA_KIND_DOUBLE_SET || type == DATA_KIND_INT32_SET ||
                     type == DATA_KIND_STRING_SET || type == DATA_KIND_BOOL_SET ||
                     type == DATA_KIND_INT64_SET;
    if (!set)
        return element(0);
    out << '[';
    for (size_t i = 0; i < property.count(); ++i) {
        if (i > 0)
            out << ", ";
        element(i);
    }
    out << ']';
}

// A missing property or one that is not a string gives an empty text. Otherwise the pointer comes
// straight from the property and is not a copy.
const char* textOf(ICommand* command, const char* name) {
    IProperty* property = command->property(name, 0, false);
    return property && property->getType() == DATA_KIND_STRING ? static_cast<const char*>(property->value(0))
                                                               : "";
}

// "N: name", the other properties, and the row columns. The names come from the file.
void printDescription(std::ostream& out, size_t number, ICommand* description) {
    out << number << ": " << printable(textOf(description, "name")) << "\n  ";
    for (size_t i = 0; i < description->propertyCount(); ++i) {
        IProperty* property = description->propertyAt(i);
        if (strcasecmp(property->name(), "name") == 0)
            continue;
        out << ' ' << printable(property->name()) << '=';
        printValue(out, *property);
    }
    out << "\n   columns:";
    // The columns are counted up until child returns null, which ends the list.
    for (size_t i = 0; ICommand* column = description->child("COLUMN", i, false); ++i)
        out << (i > 0 ? ", " : " ") << printable(textOf(column, "NAME")) << ' '
            << printable(textOf(column, "KIND"));
    out << '\n';
}

// The header with the column names made printable, then the rows, which hold only numbers.
void printTable(std::ostream& out, const cae::post::IImmTable& table, char separator) {
    std::vector<size_t> columns;
    for (size_t c = 0; c < table.columnCount(); ++c) {
        out << (c > 0 ? std::string(1, separator) : std::string()) << printable(table.columnName(c));
        columns.push_back(c);
    }
    out << '\n';
    // The table is told not to print its own header, since that would repeat the names, without
    // the escaping done above.
    table.print(out, columns.size(), columns.data(), false, separator, '\n');
}

// The description that RESULT names: its number in the explore list, or its name.
ICommand* findDescription(const Descriptions& descriptions, const std::string& result) {
    size_t number = 0;
    for (ICommand* description : descriptions.list) {
        ++number;
        // The first match in list order wins, so a name that occurs in several steps selects the
        // earliest one. Numbers are compared as text: "2" selects the second description, while
        // "02" can only match a name. Names ignore case.
        if (result == std::to_string(number) || strcasecmp(result.c_str(), textOf(description, "name")) == 0)
            return description;
    }
    return nullptr;
}

// The first column that a filter or the aggregator names and the description does not have; a
// misspelt name would otherwise filter out every row without a word.
std::string unknownColumn(ICommand* description, const HostOptions& options) {
    // Compares without regard to case, against the same COLUMN children that the explore list
    // prints.
    const auto known = [description](const std::string& name) {
        for (size_t i = 0; ICommand* column = description->child("COLUMN", i, false); ++i)
            if (strcasecmp(name.c_str(), textOf(column, "NAME")) == 0)
                return true;
        return false;
    };
    for (const auto& tests : options.filters)
        for (const PredicateOption& test : tests)
            if (!known(test.column))
                return test.column;
    for (const std::string& key : options.keys)
        if (!known(key))
            return key;
    // The caller takes an empty text to mean that every named column exists.
    return {};
}

// Needs only the plug-in's exports: no driver is created and no result file is opened.
int runInfo(const PluginLibrary& plugin) {
    std::list<std::string> versions, viewerTypes, fileTypes;
    plugin.listCaeVersions(versions);
    plugin.listCaeViewerTypes(viewerTypes);
    plugin.listCaeFileTypes(fileTypes);
    const auto joined = [](const std::list<std::string>& entries) {
        std::string text;
        for (const std::string& entry : entries)
            text += (text.empty() ? "" : ", ") + entry;
        return text;
    };
    std::cout << "plug-in: " << plugin.path() << "\nversion: " << plugin.krLibVersion()
              << "\nbuild: " << plugin.krBuildId() << "\nversions: " << joined(versions)
              << "\nviewer types: " << joined(viewerTypes) << "\nfile types: " << joined(fileTypes) << '\n';
    return done;
}

int runOnFile(const PluginLibrary& plugin, const HostOptions& options) {
    // The order of these locals matters. They are destroyed in reverse, so the table and the
    // driver go before the request and the logger, and the driver can still log while it is being
    // deleted.
    ConsoleLogger logger;
    const std::unique_ptr<ICommand> request = buildDriverRequest(options);
    const std::unique_ptr<cae::post::ICaeDriver> driver(plugin.newCaeDriver(request.get(), &logger));
    // Nothing is printed here, because newCaeDriver reports the reason to the logger before it
    // returns null.
    if (!driver)
        return failed;
    Descriptions descriptions;
    if (!driver->explore(descriptions.list))
        return failed;
    // The driver reads past a damaged part of a file, and stops early in an incomplete one, and only
    // logs it: what it delivered is printed, but the run has not read the file.
    const auto readWhole = [&logger] { return logger.problemCount() == 0 ? done : failed; };
    if (options.command == "explore") {
        // Counts from 1 in list order, exactly as findDescription does, so a printed number can be
        // given back as RESULT.
        size_t number = 0;
        for (ICommand* description : descriptions.list)
            printDescription(std::cout, ++number, description);
        return readWhole();
    }
    // The list is explored for values and table too, since RESULT can only be resolved against it.
    ICommand* description = findDescription(descriptions, options.result);
    if (!description) {
        std::cerr << "error: " << options.file << " holds no result " << options.result << '\n';
        return noSuchResult;
    }
    if (options.command == "values") {
        PrintingSink sink(std::cout, options.separator);
        // readWhole runs after the load, so problems logged during either explore or loadResult
        // turn the exit code into failed, even though the values are already printed.
        return driver->loadResult(description, &sink) ? readWhole() : failed;
    }
    // Only the table command gets this far; values passes the bare description, without filters or
    // aggregator.
    if (const std::string unknown = unknownColumn(description, options); !unknown.empty()) {
        std::cerr << "error: " << options.result << " has no column " << unknown << '\n';
        return wrongCommandLine;
    }
    const std::unique_ptr<ICommand> tableRequest = buildTableRequest(description, options);
    const std::unique_ptr<cae::post::IImmTable> table(driver->loadTable(tableRequest.get()));
    // loadTable returns null both on failure and when the filters leave no row. The logger tells
    // them apart: any logged problem counts as failure, otherwise the empty outcome is a
    // successful run.
    if (!table) {
        if (logger.problemCount() > 0)
            return failed;
        std::cerr << "no row passed the filters\n";
        return done;
    }
    printTable(std::cout, *table, options.separator);
    return readWhole();
}

} // namespace

int main(int argc, char** argv) {
    // Help is searched for in all arguments before parsing, so it also works beside options that
    // parseOptions would reject, and no plug-in is loaded.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::cout << usageText;
            return done;
        }
    }
    HostOptions options;
    std::string error;
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "resultHost: " << error << "\n\n" << usageText;
        return wrongCommandLine;
    }
    // The precision stays set on the stream for the whole run. With 3 digits, the double 1234.5 is
    // printed as 1.23e+03.
    if (options.digits)
        std::cout.precision(*options.digits);
    // Lives until main returns, so the library is unloaded only after runOnFile has deleted the
    // driver and the table, whose code is inside it.
    PluginLibrary plugin;
    if (!plugin.load(options.plugin.empty() ? defaultPluginPath() : options.plugin)) {
        std::cerr << "resultHost: " << plugin.error() << '\n';
        return pluginNotLoaded;
    }
    // Any command other than info needs the file; runOnFile treats whatever is neither explore nor
    // values as table.
    const int code = options.command == "info" ? runInfo(plugin) : runOnFile(plugin, options);
    std::cout.flush();
    return code;
}
