#pragma once
// The command line: cifsplit [OPTION]... FILE...

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "front/input_list.h"
#include "io/errors.h"
#include "rules/item_choices.h"

namespace cifsplit {

inline constexpr int usage_status = 2;

// A command line that asks for something the program cannot do: the report
// line, then a pointer to --help, and the exit status 2.
class UsageError : public RunError {
public:
    explicit UsageError(const std::string& message) : RunError(message, usage_status) {}
};

// What was typed, as it was typed; front/settings.h makes the run's settings of it.
struct CommandLine {
    enum class Action { split, help, version };
    Action action = Action::split;
    std::vector<std::string> inputs;  // in order; "-" for standard input
    std::vector<InputList> lists;     // --files-from, --files0-from: their inputs come after
    std::optional<std::string> first_number;  // -n
    std::vector<std::string> insert_lines;  // -i, in order
    std::optional<std::string> insert_file;
    std::optional<std::string> directory;
    ItemChoices choices;  // --remove and --keep, each name checked
    std::optional<std::string> removed_file;  // --removed
    std::optional<std::string> manifest_file;  // --manifest
    std::optional<std::string> name_template;  // --name
    std::optional<std::string> tar_file;  // --tar
    bool classic = false;
    bool plain_header = false;
    bool verbose = false;
    bool check = false;
    bool keep_going = false;  // -k
};

// Reads the options with getopt_long; throws UsageError.
CommandLine parse_command_line(int argc, char** argv);

std::string usage_text();
std::string version_text();

}  // namespace cifsplit
