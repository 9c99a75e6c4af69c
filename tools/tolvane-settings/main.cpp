// tolvane-settings: reads and writes the settings store (HKEY_LOCAL_MACHINE) for
// site staff. A call that fails says why on stderr, exits non-zero and writes
// nothing.
#include "platform/command_line.h"
#include "platform/settings.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::RegistryKey;

// Carries out one command on the settings store per run. Run checks the command, the number of
// operands and the key path, then calls Get, Set, List or Delete, which open the key themselves
// and return the exit status. A missing key or value is an ordinary result with status 1, while a
// store failure travels as an exception to main and becomes status 3. The command functions count
// on the key path having been checked.
enum Exit { kOk = 0, kNotFound = 1, kUsage = 2, kStoreError = 3 };

const char* const kUsageText =
    "usage: tolvane-settings COMMAND KEY [NAME [VALUE]]\n"
    "  tolvane-settings get    KEY NAME        print the value's text\n"
    "  tolvane-settings set    KEY NAME VALUE  store a text value, creating the key\n"
    "  tolvane-settings list   KEY             print the key's value names, one a line\n"
    "  tolvane-settings delete KEY NAME        remove a value\n"
    "  tolvane-settings --help | --version\n"
    "\n"
    "KEY is a path below HKEY_LOCAL_MACHINE, such as 'Software\\Tolvane\\Kavro';\n"
    "quote it so the shell keeps its backslashes. Keys and names are matched\n"
    "without regard to letter case. NAME and VALUE may be '' (empty).\n"
    "\n"
    "The store is $TOLVANE_ROOT/registry.db (/var/lib/tolvane when TOLVANE_ROOT\n"
    "is unset).\n"
    "\n"
    "Exit status: 0 done; 1 no such key or value; 2 wrong arguments;\n"
    "3 the store cannot be read or written (damaged, not a database, or kept\n"
    "busy by another program), or the value is not text.\n";

// Returns the status it is given, so a caller can report and leave in one return statement.
int Fail(int status, const std::string& message) {
    std::cerr << "tolvane-settings: " << message << "\n";
    return status;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

int NoKey(std::string_view key) { return Fail(kNotFound, "no key " + Quoted(key) + " in the settings store"); }

int NoValue(std::string_view key, std::string_view name) {
    return Fail(kNotFound, "the key " + Quoted(key) + " has no value " + Quoted(name));
}

int Get(std::string_view key, std::string_view name) {
    auto opened = RegistryKey::OpenRead(key);
    if (!opened) return NoKey(key);
    std::optional<std::string> text = opened->ReadText(name);
    // A missing value and an empty one differ: an empty text is present, prints a blank line and
    // ends with status 0.
    if (!text) return NoValue(key, name);
    std::cout << *text << "\n";
    return kOk;
}

// A store that cannot be read or written throws platform::RegistryStoreError,
// which names the file and the reason (status 3); the key paths are valid here.

int Set(std::string_view key, std::string_view name, std::string_view value) {
    // Opening for writing creates a missing key, so there is no "no key" answer here as in Get.
    RegistryKey::OpenWrite(key)->WriteText(name, value);
    return kOk;
}

int List(std::string_view key) {
    auto opened = RegistryKey::OpenRead(key);
    if (!opened) return NoKey(key);
    // A key without values prints nothing and still ends with status 0.
    for (const std::string& name : opened->ValueNames()) std::cout << name << "\n";
    return kOk;
}

int Delete(std::string_view key, std::string_view name) {
    // Checked by reading first: opening for writing would create a missing key.
    auto reading = RegistryKey::OpenRead(key);
    if (!reading) return NoKey(key);
    // ReadValue and not ReadText, because what counts here is that the value exists, not that it
    // is text.
    if (!reading->ReadValue(name)) return NoValue(key, name);
    // Lets go of the reading handle before the key is opened again for writing.
    reading.reset();
    // Another program may have removed the value since the check above, so the result of the
    // deletion is tested as well.
    if (!RegistryKey::OpenWrite(key)->DeleteValue(name)) return NoValue(key, name);
    return kOk;
}

int Usage(const std::string& problem) { return platform::RefuseArgument("tolvane-settings", problem, kUsage); }

int Run(int argc, char** argv) {
    // What follows the command is taken as it stands: a name or value may begin
    // with a dash.
    platform::ParsedCommandLine parsed;
    if (auto status = platform::ReadCommandLine(argc, argv, {"tolvane-settings", kUsageText, kUsage}, {}, parsed,
                                                {1, false}))
        return *status;
    std::vector<std::string> args;
    for (const platform::Argument& a : parsed.arguments) args.push_back(a.value);
    if (args.empty()) return Usage("a command is needed");
    const std::string& command = args[0];
    // The bare word works like --help. It is handled before the table is searched, so further
    // operands after it are ignored.
    if (command == "help") {
        std::cout << kUsageText;
        return kOk;
    }
    struct Command {
        const char* name;
        // Counts what follows the command word; shape is the form shown when the count is wrong.
        std::size_t operands;
        const char* shape;
    };
    static const Command commands[] = {
        {"get", 2, "get KEY NAME"},
        {"set", 3, "set KEY NAME VALUE"},
        {"list", 1, "list KEY"},
        {"delete", 2, "delete KEY NAME"},
    };
    const Command* found = nullptr;
    for (const Command& c : commands)
        if (command == c.name) found = &c;
    if (!found) return Usage("unknown command " + Quoted(command));
    // args is not empty here, so the subtraction cannot wrap. The exact match is what makes the
    // indexing below valid: "set" needs three operands, so args[3] exists when Set is called.
    if (args.size() - 1 != found->operands)
        return Usage(std::string("wrong number of arguments; the call is: tolvane-settings ") + found->shape);

    const std::string& key = args[1];
    if (key.empty() || !platform::IsValidKeyPath(key))
        return Usage("not a key path: " + Quoted(key) +
                     " (parts joined by single backslashes, none at the start or end)");

    if (command == "get") return Get(key, args[2]);
    if (command == "set") return Set(key, args[2], args[3]);
    if (command == "list") return List(key);
    // Reached by "delete" alone, as the other names in the table have returned. A command added to
    // the table needs its own branch above, or it would delete a value.
    return Delete(key, args[2]);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {  // platform::RegistryError above all
        // Catches std::exception, so a failure of another kind that gets this far also ends with
        // status 3.
        return Fail(kStoreError, error.what());
    }
}
