#include "front/settings.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "chain/block_name.h"
#include "front/number.h"
#include "io/errors.h"
#include "io/whole_file.h"

namespace cifsplit {

namespace {

constexpr std::size_t largest_insert_file = std::size_t{1} << 20;

// The lines of a file, without their line ends.
std::vector<std::string> lines_of_file(const std::string& path)
{
    const int fd = ::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw io_error("open", path, errno);
    std::optional<std::string> read;
    try {
        read = read_whole(fd, path, largest_insert_file);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    // Its lines go into every file: a larger one is no list of lines.
    if (!read)
        throw RunError("the insert file '" + shown_name(path) + "' is larger than 1 MiB");
    const std::string& bytes = *read;
    std::vector<std::string> lines;
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return lines;
}

// A table's file as the system finds it: its folder, by device and inode,
// and its last name. None for standard output, or a folder not there (the
// table's create then reports it).
struct TablePlace {
    dev_t device;
    ino_t inode;
    std::string_view name;
};

std::optional<TablePlace> place_of(const std::optional<std::string>& path)
{
    if (!path || *path == standard_input_name)
        return std::nullopt;
    const std::size_t slash = path->rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path->substr(0, slash);
    struct stat found {};
    if (::fstatat(AT_FDCWD, folder.c_str(), &found, 0) != 0)
        return std::nullopt;
    return TablePlace{found.st_dev, found.st_ino,
                      std::string_view(*path).substr(slash == std::string::npos ? 0 : slash + 1)};
}

bool same_folder(const TablePlace& place, const struct stat& folder)
{
    return place.device == folder.st_dev && place.inode == folder.st_ino;
}

// Whether `name` is that of the file of a block numbered `first` or after.
bool output_name_from(std::string_view name, std::int64_t first)
{
    if (!name.ends_with(cif_extension))
        return false;
    const std::string_view number = name.substr(0, name.size() - cif_extension.size());
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    return error == std::errc() && end == number.data() + number.size() && n >= first &&
           BlockName(n).file_name() == name;  // no leading zero or sign of its own
}

// A table the run would write over a file it made itself: the other table,
// or one of the numbered files. Told before anything is created.
void check_table_places(const CommandLine& command, int directory, std::int64_t first, bool default_names)
{
    const std::optional<TablePlace> manifest = place_of(command.manifest_file);
    const std::optional<TablePlace> removed = place_of(command.removed_file);
    if (manifest && removed && manifest->device == removed->device && manifest->inode == removed->inode &&
        manifest->name == removed->name)
        throw UsageError("'--manifest' and '--removed' name the same file");
    if (!manifest && !removed)
        return;  // no table in a folder: nothing to look up
    struct stat outputs {};
    if (::fstatat(directory, ".", &outputs, 0) != 0)
        return;  // the create of the first file reports it
    const auto check = [&](std::string_view option, const std::optional<TablePlace>& place,
                           const std::optional<std::string>& path) {
        // With a name template the rename, which never replaces, finds a clash.
        if (default_names && place && same_folder(*place, outputs) && output_name_from(place->name, first))
            throw UsageError("'" + std::string(option) + "' names '" + shown_name(*path) +
                             "', a name that the output files may take");
    };
    check("--manifest", manifest, command.manifest_file);
    check("--removed", removed, command.removed_file);
}

}  // namespace

RunSettings::RunSettings(const CommandLine& command)
{
    if (command.first_number) {
        try {
            split_.first_number = parse_number(*command.first_number);
        } catch (const NumberError& error) {
            throw UsageError("-n: " + std::string(error.what()));
        }
    }
    if (command.name_template) {
        try {
            split_.names = NameTemplate(*command.name_template);
        } catch (const NameTemplateError& error) {
            throw UsageError("--name: " + std::string(error.what()));
        }
        // Its rows are written before a file's last block is known.
        if (split_.names.needs_block() && command.removed_file)
            throw UsageError("'--removed' cannot go with {block} in '--name'");
    }
    // By default the forms CIF readers take; --classic the dialogue's.
    if (command.classic)
        split_.header_line = command.plain_header ? HeaderLine::plain : HeaderLine::fixed;
    else
        split_.header_line = HeaderLine::full;

    if (command.directory) {
        // O_PATH: a folder that can be written and searched will do, read or not.
        split_.directory = ::openat(AT_FDCWD, command.directory->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (split_.directory < 0) {
            // Only a folder that is not there, or is no folder, is the user's mistake.
            const int reason = errno;
            const RunError error = io_error("use the folder", *command.directory, reason);
            if (reason != ENOENT && reason != ENOTDIR)
                throw error;
            throw UsageError(error.what());
        }
        split_.shown_directory = *command.directory;
        if (!split_.shown_directory.ends_with('/'))
            split_.shown_directory += '/';
    }
    split_.verbose = command.verbose;
    split_.progress = !command.verbose;
    split_.check = command.check;
    split_.keep_going = command.keep_going;
    split_.choices = command.choices;

    split_.insert_lines = command.insert_lines;
    try {
        // The files of an archive take no name in the folder.
        check_table_places(command, split_.directory, split_.first_number,
                           split_.names.is_default() && !command.tar_file);
        if (command.insert_file)
            for (std::string& line : lines_of_file(*command.insert_file))
                split_.insert_lines.push_back(std::move(line));
    } catch (...) {
        // No destructor runs for a constructor that throws: the folder is closed here.
        if (split_.directory >= 0)
            ::close(split_.directory);
        throw;
    }
    if (command.classic)
        for (std::string& line : split_.insert_lines)
            line = Line(line).all_columns();  // cut or padded to 80 columns
}

RunSettings::~RunSettings()
{
    if (split_.directory >= 0)
        ::close(split_.directory);
}

}  // namespace cifsplit
