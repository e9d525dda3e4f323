/*
 * Turns the argument vector into a CommandLine and holds the help and version texts. A getopt_long
 * loop stores each option as it is met, and checks that need the whole line, such as two outputs
 * on one stream, wait until the loop has ended. The option table serves both getopt_long and the
 * code that words a refusal, so the two agree on which names exist. The scan relies on getopt's
 * globals: optind for the position, optarg for a value, optopt for a refused letter. What is
 * refused here leaves as a UsageError, which carries exit status 2.
 */
#include "front/command_line.h"

#include <algorithm>
#include <getopt.h>
#include <string_view>

#include "front/run.h"
#include "io/errors.h"
#include "rules/item_choices.h"

namespace cifsplit {

namespace {

// Values from 256 up lie above any single character, so a long-only option cannot be mistaken for
// a letter, nor for the '?' and ':' that getopt_long returns on errors.
enum LongOnly : int {
    insert_file_option = 256,
    plain_header_option,
    classic_option,
    check_option,
    remove_option,
    keep_option,
    removed_option,
    manifest_option,
    files_from_option,
    files0_from_option,
    name_option,
    tar_option,
};

// The leading colon makes getopt_long return ':' for a missing value instead of '?', which is how
// the two reports are told apart. A colon after a letter means it takes a value: n, i and C do.
constexpr char short_options[] = ":n:i:C:kvhV";

// A null third field makes getopt_long return the fourth, so --first and -n reach the same case.
// The entry of nulls ends the table for getopt_long and for the search in refusal(); new options
// go before it.
const option long_options[] = {
    {"first", required_argument, nullptr, 'n'},
    {"insert", required_argument, nullptr, 'i'},
    {"insert-file", required_argument, nullptr, insert_file_option},
    {"directory", required_argument, nullptr, 'C'},
    {"plain-header", no_argument, nullptr, plain_header_option},
    {"classic", no_argument, nullptr, classic_option},
    {"check", no_argument, nullptr, check_option},
    {"remove", required_argument, nullptr, remove_option},
    {"keep", required_argument, nullptr, keep_option},
    {"removed", required_argument, nullptr, removed_option},
    {"manifest", required_argument, nullptr, manifest_option},
    {"files-from", required_argument, nullptr, files_from_option},
    {"files0-from", required_argument, nullptr, files0_from_option},
    {"name", required_argument, nullptr, name_option},
    {"tar", required_argument, nullptr, tar_option},
    {"keep-going", no_argument, nullptr, 'k'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Whether getopt_long takes an element of the command line for options.
bool is_option_element(const char* element) { return element[0] == '-' && element[1] != '\0'; }

// Why getopt_long refused an option of `written`, the element it was scanning,
// in the words of a report.
std::string refusal(std::string_view written, int short_option, bool missing_value)
{
    // A short option may stand inside a group, so the report names the refused letter alone: for
    // -kx it says '-x'. An empty element is handled here too.
    if (!written.starts_with("--")) {
        const char letter = static_cast<char>(short_option);
        const std::string name = "-" + shown_name({&letter, 1});
        return missing_value ? "option '" + name + "' needs a value" : "unknown option '" + name + "'";
    }
    // For --first=5 the '=' is at 7, so five characters are taken: first. Without an '=', npos - 2
    // is still a huge count, which substr cuts to the rest of the element.
    const std::string_view name = written.substr(2, written.find('=') - 2);
    const std::string shown = "--" + shown_name(name);
    if (missing_value)
        return "option '" + shown + "' needs a value";
    // getopt_long accepts a long name cut short as long as it fits one option. The same prefix
    // search is repeated here because its '?' does not say which rule was broken.
    int matches = 0;
    const option* match = nullptr;
    for (const option* o = long_options; o->name; ++o)
        if (std::string_view(o->name).starts_with(name)) {
            ++matches;
            match = o;
            // An exact name beats longer ones that begin with it: --remove also fits --removed but
            // is not ambiguous, while --re fits both and is.
            if (o->name == name) {
                matches = 1;
                break;
            }
        }
    if (matches > 1)
        return "option '" + shown + "' is ambiguous";
    // A single match that was still refused can be a flag given a value. --che=yes is reported as
    // '--check', the table's full name, not the abbreviation typed.
    if (matches == 1 && match->has_arg == no_argument && written.find('=') != std::string_view::npos)
        return "option '--" + std::string(match->name) + "' takes no value";
    return "unknown option '" + shown + "'";
}

// A data name for --remove or --keep.
std::string chosen_name(std::string_view option, const char* name)
{
    // Names are checked while the options are read, so a bad one ends the run before any input is
    // opened.
    if (const std::string_view fault = name_fault(name); !fault.empty())
        throw UsageError("option '--" + std::string(option) + "' needs a data name: '" + shown_name(name) +
                         "' is none (" + std::string(fault) + ")");
    return name;
}

}  // namespace

// The argv pointers may be reordered by getopt_long, but values are copied into strings. When an
// option with a single value is repeated, the last one wins; -i, --remove and --keep accumulate,
// and each list option is refused the second time.
CommandLine parse_command_line(int argc, char** argv)
{
    CommandLine command;
    opterr = 0;  // the reports are ours
    optind = 1;
    for (;;) {
        // The element scanned next: the first from here that holds options,
        // since getopt_long steps over (and later moves) those that do not.
        // Within a group of letters it has not moved on yet.
        int scanned = optind;
        const int found = getopt_long(argc, argv, short_options, long_options, nullptr);
        // At -1 the scan is over, and optind is the index of the first operand.
        if (found == -1)
            break;
        switch (found) {
        case 'n':
            // Stays text: -n abc passes this point, since no number is parsed here.
            command.first_number = optarg;
            break;
        case 'i':
            // It would put a second line, say a data_ line, into every file.
            if (std::string_view(optarg).find_first_of("\n\r") != std::string_view::npos)
                throw UsageError("an inserted line holds a line end");
            command.insert_lines.emplace_back(optarg);
            break;
        case insert_file_option:
            command.insert_file = optarg;
            break;
        case 'C':
            command.directory = optarg;
            break;
        case plain_header_option:
            command.plain_header = true;
            break;
        case classic_option:
            command.classic = true;
            break;
        case check_option:
            command.check = true;
            break;
        case remove_option:
            command.choices.add(chosen_name("remove", optarg), Choice::remove);
            break;
        case keep_option:
            command.choices.add(chosen_name("keep", optarg), Choice::keep);
            break;
        case removed_option:
            // '--removed=' yields an empty string, not a null pointer, because the table says a
            // value is required. That makes reading the first byte valid.
            if (*optarg == '\0')
                throw UsageError("option '--removed' needs a file name");
            command.removed_file = optarg;
            break;
        case manifest_option:
            if (*optarg == '\0')
                throw UsageError("option '--manifest' needs a file name");
            command.manifest_file = optarg;
            break;
        case files_from_option:
        case files0_from_option: {
            // The separator also identifies which of the two options a list came from, so the
            // duplicate check below needs no other mark. One list of each kind may be given
            // together.
            const char separator = found == files0_from_option ? '\0' : '\n';
            const char* const option = list_option(separator);
            if (*optarg == '\0')
                throw UsageError("option '" + std::string(option) + "' needs a file name");
            for (const InputList& list : command.lists)
                if (list.separator == separator)
                    throw UsageError("option '" + std::string(option) + "' may be given once only");
            command.lists.push_back({optarg, separator});
            break;
        }
        case name_option:
            command.name_template = optarg;
            break;
        case tar_option:
            if (*optarg == '\0')
                throw UsageError("option '--tar' needs a file name");
            command.tar_file = optarg;
            break;
        case 'k':
            command.keep_going = true;
            break;
        case 'v':
            command.verbose = true;
            break;
        case 'h':
            // Returning at once leaves the rest of the line unread and skips the checks after the
            // loop: --help needs no input, and a bad option after it is not reported, though one
            // before it is.
            command.action = CommandLine::Action::help;
            return command;
        case 'V':
            command.action = CommandLine::Action::version;
            return command;
        default:
            // Operands ahead of the refused option are stepped over. With 'a.cif --bogus' the scan
            // began at 1, a.cif is passed, and element 2 is the one reported.
            while (scanned < argc && !is_option_element(argv[scanned]))
                ++scanned;
            throw UsageError(refusal(scanned < argc ? argv[scanned] : "", optopt, found == ':'));
        }
    }
    // Lists may supply all the inputs, so no operand is needed when one is given. Whether the
    // lists themselves are empty shows only once they are read, and run_command_line checks that.
    if (optind == argc && command.lists.empty())
        throw UsageError("no input file named");
    command.inputs.assign(argv + optind, argv + argc);
    // Lists read from standard input count along with operands, because the stream can be consumed
    // only once: '- --files-from=-' makes 1 + 1 and is refused.
    const auto standard_lists = std::count_if(command.lists.begin(), command.lists.end(),
                                              [](const InputList& list) { return list.path == standard_input_name; });
    if (std::count(command.inputs.begin(), command.inputs.end(), standard_input_name) + standard_lists > 1)
        throw UsageError("standard input ('-') may be named once only");
    // Two tables in one stream, or in one file, could not be told apart.
    if (command.manifest_file && command.removed_file && *command.manifest_file == *command.removed_file)
        throw UsageError(*command.manifest_file == standard_input_name
                             ? "'--manifest=-' and '--removed=-' both write to standard output"
                             : "'--manifest' and '--removed' name the same file");
    if (command.tar_file) {
        if (command.directory)
            throw UsageError("'--tar' cannot go with '-C'");
        // Standard output holds the archive alone.
        if (*command.tar_file == standard_input_name) {
            // An optional without a value never equals a string, so an option that was not given
            // needs no test of its own.
            if (command.manifest_file == standard_input_name)
                throw UsageError("'--tar=-' and '--manifest=-' both write to standard output");
            if (command.removed_file == standard_input_name)
                throw UsageError("'--tar=-' and '--removed=-' both write to standard output");
        }
    }
    return command;
}

// Nothing derives this text from the option table: a new option needs its table entry, its case in
// the parser and its lines here.
std::string usage_text()
{
    return "Usage: cifsplit [OPTION]... FILE...\n"
           "  or:  cifsplit [OPTION]... --files-from=LIST [FILE]...\n"
           "Splits CIF files of many data blocks into cleaned files of one block each,\n"
           "named 1.cif, 2.cif, ... by their numbers, numbered on from one FILE to the\n"
           "next. FILE - reads standard input. A FILE compressed with gzip, bzip2, xz\n"
           "or zstd is read as its text, and each .cif member of a tar or zip archive\n"
           "as an input of its own. Without arguments, asks for the file and the\n"
           "numbers instead.\n"
           "\n"
           "  -n, --first=N          number the first file N (default 1)\n"
           "  -i, --insert=TEXT      insert TEXT after each file's first line; repeatable\n"
           "      --insert-file=PATH insert the lines of PATH too, after those of -i\n"
           "  -C, --directory=DIR    write the files into DIR, which must exist\n"
           "      --classic          the dialogue's forms: 'data_' and N in 7 columns,\n"
           "                         inserted lines of 80 columns (default: data_N with\n"
           "                         N in full, inserted lines as given)\n"
           "      --plain-header     with --classic, begin each file with data_N, N still\n"
           "                         in 7 columns; alone, it changes nothing\n"
           "      --check            read each file back with a CIF reader (gemmi) and\n"
           "                         report those it refuses\n"
           "      --remove=NAME      remove the items whose data name begins with NAME, as\n"
           "                         the built-in list does, and loops headed by one; repeatable\n"
           "      --keep=NAME        keep the items whose data name begins with NAME as they\n"
           "                         stand, and loops headed by one; repeatable. Where several\n"
           "                         match, the longest NAME decides; --remove wins a tie\n"
           "      --removed=FILE     list every removed line, where it was and why, in FILE\n"
           "                         (tab-separated, created new; - for standard output)\n"
           "      --manifest=FILE    list each input block of each finished file in FILE\n"
           "                         (tab-separated, created new; - for standard output)\n"
           "      --files-from=FILE  read more inputs from FILE, one path a line (- for\n"
           "                         standard input); they come after those named\n"
           "      --files0-from=FILE the same, the paths ended by NUL, as find -print0 writes\n"
           "      --name=TEMPLATE    name the files by TEMPLATE (default {n}.cif): {n} the\n"
           "                         number, {n:W} padded with zeros to W digits, {block}\n"
           "                         the file's last block name, {input} the input's name\n"
           "                         without its folders and extension\n"
           "      --tar=FILE         write the files as the members of one tar archive,\n"
           "                         FILE (created new; - for standard output), not into\n"
           "                         a folder; each file is held until it is whole\n"
           "  -k, --keep-going       after an input that fails, go on with the next: the\n"
           "                         failed input's files are removed, their numbers reused\n"
           "  -v, --verbose          list the input blocks in each file as it is closed\n"
           "  -h, --help             show this help and exit\n"
           "  -V, --version          show the version and exit\n"
           "\n"
           "Files that exist are never overwritten: the run stops at a taken name.\n"
           "Exit status: 0 when the inputs were split, 1 after an error or when an input\n"
           "failed, 2 for a usage error, 3 when --check found a file the reader refuses.\n"
           "The manual page tells what is removed, rewritten and carried over:\n"
           "man cifsplit once installed, man -l man/cifsplit.1 in the source folder.\n";
}

// Starting from a std::string makes each + join text; two plain literals could not be added.
std::string version_text() { return std::string("cifsplit ") + CIFSPLIT_VERSION + "\n"; }

}  // namespace cifsplit
