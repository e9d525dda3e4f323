#pragma once
// The command line: cifsplit [OPTION]... FILE

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io/run.h"

namespace cifsplit {

// A command line that asks for something the program cannot do: the report
// line, then a pointer to --help, and the exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view standard_input_name = "-";

struct CommandLine {
    enum class Action { split, help, version };
    Action action = Action::split;
    std::string input;  // as given; "-" for standard input
    std::vector<std::string> insert_lines;  // -i, in order
    std::optional<std::string> insert_file;
    std::optional<std::string> directory;
    std::optional<std::string> removed_file;  // --removed
    SplitSettings settings;  // all but the inserted lines and the folder
};

// Reads the options with getopt_long; throws UsageError.
CommandLine parse_command_line(int argc, char** argv);

std::string usage_text();
std::string version_text();

}  // namespace cifsplit
