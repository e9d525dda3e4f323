// Drives a whole run on in-memory answers and input, checks every line that
// reaches a file, and reads the same input once more through a descriptor
// that delivers it in uneven pieces: both reads must give the same run. Then
// the program's own files write the run to disk, as main does: the same
// outcome and the same bytes in each file.
//
// Input: console answers, one NUL byte, then the CIF bytes. Without a NUL the
// whole input is the CIF and the answers are "multi", 1, no inserted lines.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "chain/block_name.h"
#include "chain/block_start.h"
#include "chain/output_files.h"
#include "chain/splitter.h"
#include "front/dialogue.h"
#include "io/errors.h"
#include "io/line_reader.h"
#include "front/run.h"
#include "rules/item_suppression.h"
#include "rules/item_values.h"
#include "rules/missing_values.h"
#include "rules/text_fields.h"
#include "rules/value_filters.h"

namespace {

using namespace cifsplit;

constexpr std::string_view default_answers = "multi\n1\n0\n";

[[noreturn]] void fail(const char* what, std::string_view detail)
{
    std::fprintf(stderr, "cifsplit fuzz: %s: [%.*s]\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// FNV-1a over every event, so two runs compare without keeping their output.
struct Digest {
    std::uint64_t value = 1469598103934665603ULL;
    void add(std::string_view bytes, char tag)
    {
        for (const char c : bytes)
            value = (value ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        value = (value ^ static_cast<unsigned char>(tag)) * 1099511628211ULL;
    }
};

// A line as the program writes a line it read: whole, when it runs past column 80.
std::string whole_text(const Line& line)
{
    return line.tail().empty() ? std::string(line.text())
                               : std::string(line.all_columns()) + std::string(line.tail());
}

bool begins_with_any(const Line& line, const auto& table)
{
    return std::any_of(table.begin(), table.end(),
                       [&](std::string_view text) { return line.begins_with(text); });
}

// The value lines of removed data names, which must not reach a file: read
// from the input on its own, line by line. A name alone on its line that the
// item lists remove, outside a loop's header and a text field, and not
// dropped by an earlier rule, followed (blank lines apart) by a line that is
// no data name nor keyword nor comment: that value line, or the line that
// opens its text field, goes with the name unless the name itself was
// written. (The field's other lines are not checked: where a field ends
// depends on which rule read its first line, which only the program knows.)
struct RemovedValues {
    struct Value {
        std::uint64_t name_line;
        std::string text;
    };
    std::map<std::uint64_t, std::string> names;  // line number -> as written
    std::map<std::uint64_t, Value> values;       // line number -> its name and text

    explicit RemovedValues(std::string_view cif)
    {
        LineReader reader(cif, "values");
        Line line;
        bool in_field = false;
        bool in_loop_headers = false;
        std::uint64_t name = 0;  // the name whose value comes next, or 0
        while (reader.read(line)) {
            const std::uint64_t at = reader.line_number();
            if (line.blank())
                continue;
            const char first = line.column(1);
            if (name != 0 && first != comment_mark && !begins_with_any(line, non_value_starts))
                values[at] = {name, whole_text(line)};
            name = 0;
            if (first == text_field_delimiter) {
                in_field = !in_field;
            } else if (!in_field && first == '_' && !in_loop_headers &&
                       line.text().find_first_of(" \t") == std::string_view::npos &&
                       (begins_with_any(line, removed_names()) ||
                        begins_with_any(line, text_field_items)) &&
                       chemical_missing_rule(line) == Outcome::passed_on &&
                       density_missing_rule(line) == Outcome::passed_on &&
                       not_measured_rule(line) == Outcome::passed_on &&
                       value_keyword_rule(line) == Outcome::passed_on) {
                name = at;
                names[at] = whole_text(line);
            }
            if (line.begins_with(loop_keyword))
                in_loop_headers = true;
            else if (first != '_' && first != comment_mark)
                in_loop_headers = false;
        }
    }

    static const std::vector<std::string_view>& removed_names()
    {
        static const std::vector<std::string_view> names(suppressed_prefixes.begin() + 1,
                                                         suppressed_prefixes.end());
        return names;
    }
};

// Files in memory: a name is refused once created, as O_EXCL does on disk.
class MemoryFiles final : public OutputFiles {
public:
    MemoryFiles(std::int64_t first_number, const std::vector<std::string>& inserted,
                const LineReader& reader, RemovedValues& removed)
        : first_number_(first_number), inserted_(inserted), reader_(reader), removed_(removed)
    {
    }

    void create(std::string_view name) override
    {
        close();
        if (!names_.emplace(name).second)
            throw io_error("create", name, EEXIST);
        // Blocks are numbered one after another from the first number.
        expected_ = std::make_unique<BlockName>(first_number_ + created_);
        if (name != expected_->file_name())
            fail("file name out of sequence", name);
        ++created_;
        open_ = true;
        lines_in_file_ = 0;
        digest.add(name, 'C');
        current_ = &contents[std::string(name)];
    }

    void write(std::string_view head, std::string_view tail) override
    {
        if (head.size() > line_width)
            fail("more than 80 bytes before the tail", head);
        if (!tail.empty() && (head.size() != line_width || tail.back() == ' '))
            fail("a long line not written whole", std::string(head) + std::string(tail));
        std::string text(head);
        text += tail;
        if (text.find('\n') != std::string::npos)
            fail("line end inside a line", text);
        check_removed_values(text);
        if (!open_)
            return;  // before the first block: discarded
        if (lines_in_file_ == 0) {
            if (text != expected_->header() || text.size() != block_keyword.size() + number_field_width)
                fail("first line is not the block header", text);
        } else if (lines_in_file_ <= inserted_.size()) {
            if (text != inserted_[lines_in_file_ - 1])
                fail("inserted line changed", text);
        } else if (!text.empty() && text.back() == ' ') {
            fail("trailing blank", text);
        }
        ++lines_in_file_;
        digest.add(text, 'W');
        current_->append(text);
        current_->push_back('\n');
    }

    void close() override
    {
        if (open_ && lines_in_file_ < 1 + inserted_.size())
            fail("file closed before its header and inserted lines", expected_->header());
        open_ = false;
    }

    std::int64_t created() const { return created_; }
    // The report's words for the file an error leaves incomplete: the open one.
    std::string incomplete() const { return open_ ? "; " + std::string(expected_->file_name()) + " is incomplete" : ""; }

    Digest digest;
    std::map<std::string, std::string> contents;

private:
    void check_removed_values(const std::string& text)
    {
        const std::uint64_t at = reader_.line_number();
        if (const auto name = removed_.names.find(at); name != removed_.names.end() && name->second == text)
            removed_.names.erase(name);  // written after all: its value may be too
        const auto value = removed_.values.find(at);
        if (value != removed_.values.end() && value->second.text == text &&
            removed_.names.contains(value->second.name_line))
            fail("the value of a removed name was written", text);
    }

    std::int64_t first_number_;
    const std::vector<std::string>& inserted_;
    const LineReader& reader_;
    RemovedValues& removed_;
    std::set<std::string, std::less<>> names_;
    std::unique_ptr<BlockName> expected_;
    std::int64_t created_ = 0;
    bool open_ = false;
    std::size_t lines_in_file_ = 0;
    std::string* current_ = nullptr;
};

struct Run {
    std::string outcome;  // the exit status, what went to the console, what to standard error
    std::uint64_t digest = 0;
    std::map<std::string, std::string> files;

    std::string summary() const { return outcome + " " + std::to_string(digest); }
};

std::string outcome(int status, std::string_view console, std::string_view errors)
{
    return std::to_string(status) + " [" + std::string(console) + "] [" + std::string(errors) + "]";
}

// The whole split of one input into files in memory, ended as a run ends.
Run split(LineReader& reader, const Answers& answers, std::string_view cif)
{
    RemovedValues removed(cif);
    MemoryFiles files(answers.settings.first_number, answers.settings.insert_lines, reader, removed);
    auto splitter = std::make_unique<Splitter>(reader, files, answers.settings);
    Run run;
    try {
        splitter->run();
        run.outcome = files.created() > 0
                          ? outcome(0, "", "")
                          : outcome(1, "", "cifsplit: no data block to split in '" + reader.name() + "'\n");
    } catch (const std::runtime_error& error) {
        // RunError, or a block number too wide for its header line.
        run.outcome = outcome(1, "", "cifsplit: " + std::string(error.what()) + files.incomplete() + "\n");
    } catch (const HeaderOverflow& overflow) {
        const std::string report = "cifsplit: " + std::string(overflow.what()) + " in '" + shown_name(reader.name()) +
                                   "'" + files.incomplete() + "\n";
        files.close();
        run.outcome = outcome(1, overflow_message, report);
    }
    run.digest = files.digest.value;
    run.files = std::move(files.contents);
    return run;
}

// A folder of this process's own for the files on disk, in memory where there is one.
const std::filesystem::path& disk_folder()
{
    // Never destroyed, so the removal at exit still has it.
    static const std::filesystem::path* const folder = [] {
        // fuzz/run.sh names a parent it removes, since processes it ends skip the removal.
        const char* given = std::getenv("CIFSPLIT_FUZZ_FILES");
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path parent = given ? std::filesystem::path(given)
                                             : std::filesystem::is_directory(shm) ? shm
                                                                                 : std::filesystem::temp_directory_path();
        std::string pattern = (parent / "cifsplit-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            fail("mkdtemp", std::strerror(errno));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(disk_folder(), ignored);
        });
        return new std::filesystem::path(pattern);
    }();
    return *folder;
}

// What a file in memory received.
class Captured {
public:
    Captured()
    {
        fd_ = ::memfd_create("captured", MFD_CLOEXEC);
        if (fd_ < 0)
            fail("memfd_create", std::strerror(errno));
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    ~Captured() { ::close(fd_); }
    int stream() { return fd_; }
    std::string text()
    {
        struct stat status {};
        if (::fstat(fd_, &status) != 0)
            fail("fstat", std::strerror(errno));
        std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
        if (::pread(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            fail("pread", std::strerror(errno));
        return bytes;
    }

private:
    int fd_ = -1;
};

// The whole run with the program's own files in the working directory, as the program runs it.
Run split_to_disk(std::string_view cif, const Answers& answers)
{
    const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0 || ::chdir(disk_folder().c_str()) != 0)
        fail("cannot enter the folder for the files", disk_folder().native());
    Run run;
    {
        LineReader reader(cif, "fuzz.cif");
        Captured console, errors;
        const int status = split_into_files(reader, answers.settings, console.stream(), errors.stream());
        run.outcome = outcome(status, console.text(), errors.text());
    }
    if (::fchdir(back) != 0)
        fail("cannot return to the working directory", std::strerror(errno));
    ::close(back);
    for (const auto& entry : std::filesystem::directory_iterator(disk_folder())) {
        std::ifstream in(entry.path(), std::ios::binary);
        run.files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::filesystem::remove(entry.path());
    }
    return run;
}

// Files on disk cost time: runs with more files than this are checked in memory only.
constexpr std::size_t disk_file_limit = 64;

// A small generator seeded from the input, so each input cuts the same way each time.
struct Pieces {
    std::uint64_t state;
    std::size_t next(std::size_t left)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const std::size_t r = static_cast<std::size_t>(state >> 33);
        // Mostly short pieces, so line ends and the 80-column cut fall across them.
        const std::size_t most = (r & 3) == 0 ? 4096 : (r & 3) == 1 ? 100 : 8;
        return std::min(left, 1 + (r >> 2) % most);
    }
};

// Reads `cif` through a socket that keeps each piece a separate read.
Run split_in_pieces(std::string_view cif, std::uint64_t seed, const Answers& answers)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        fail("socketpair", std::strerror(errno));
    std::thread writer([&cif, seed, fd = ends[1]] {
        Pieces pieces{seed};
        for (std::size_t at = 0; at < cif.size();) {
            const std::size_t n = pieces.next(cif.size() - at);
            // A reader that stopped early closes its end: the pieces are no longer wanted.
            if (::send(fd, cif.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                break;
            at += n;
        }
        ::shutdown(fd, SHUT_WR);
    });
    Run result;
    {
        auto reader = std::make_unique<LineReader>(ends[0], "fuzz.cif");
        result = split(*reader, answers, cif);
    }
    ::close(ends[0]);
    writer.join();
    ::close(ends[1]);
    return result;
}

int null_output()
{
    static const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out < 0)
        fail("open", "/dev/null");
    return out;
}

std::optional<Answers> ask(std::string console)
{
    const int in = ::memfd_create("console", MFD_CLOEXEC);
    if (in < 0 || ::pwrite(in, console.data(), console.size(), 0) != static_cast<ssize_t>(console.size()))
        fail("cannot open the console input", console);
    std::optional<Answers> answers;
    try {
        answers = run_dialogue(in, null_output());
    } catch (const RunError&) {
    }
    ::close(in);
    if (answers && answers->input_file_name.size() > name_field_width)
        fail("input name longer than 40", answers->input_file_name);
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.find('\0');
    const std::string_view console = nul == std::string_view::npos ? default_answers : all.substr(0, nul);
    const std::string_view cif = nul == std::string_view::npos ? all : all.substr(nul + 1);

    const std::optional<Answers> answers = ask(std::string(console));
    if (!answers)
        return 0;

    const Run whole = [&] {
        auto reader = std::make_unique<LineReader>(cif, "fuzz.cif");
        return split(*reader, *answers, cif);
    }();

    // The input may end wherever a CIF may: a run that ended normally, or split
    // nothing, ends the same with a removed name alone after it (skipped at a
    // block start, removed anywhere else), unless it would be a loop's header
    // name there, or the value of a name alone before it. Not after a CR at
    // the very end: the LF before the name makes it a CRLF line end, which is
    // no part of the line, where a CR alone is.
    if ((whole.outcome.starts_with("0 ") || whole.outcome.find("no data block to split") != std::string::npos) &&
        !cif.ends_with('\r')) {
        LineReader last_reader(cif, "last");
        Line line, last;
        while (last_reader.read(line))
            if (!line.blank())
                last = line;
        if (!last.blank() && last.column(1) != data_name_mark && last.column(1) != comment_mark &&
            !last.begins_with(loop_keyword)) {
            std::string longer(cif);
            longer += "\n_audit_creation_method\n";
            LineReader reader(longer, "fuzz.cif");
            const Run more = split(reader, *answers, longer);
            if (more.outcome != whole.outcome || more.files != whole.files)
                fail("a removed name at the end changed the run", whole.outcome + " / " + more.outcome);
        }
    }

    Digest seed;
    seed.add(all, 'S');
    const Run pieces = split_in_pieces(cif, seed.value, *answers);
    if (whole.summary() != pieces.summary())
        fail("reading in pieces changed the run", whole.summary() + " / " + pieces.summary());

    if (whole.files.size() <= disk_file_limit) {
        const Run disk = split_to_disk(cif, *answers);
        if (disk.outcome != whole.outcome)
            fail("the files on disk changed the outcome", whole.outcome + " / " + disk.outcome);
        if (disk.files != whole.files)
            fail("the files on disk differ from the lines written", whole.outcome);
    }
    return 0;
}
