// Faults from outside, seen on the built program: size limits and full disks,
// taken output names, bad input names, cut-off console and CIF input, odd bytes,
// header overflow and signals. Each checks the message, the exit status, that
// every file there before is unchanged and that the blocks before the fault are whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

#include "e2e/harness.h"

namespace cifsplit::testing {
namespace {

namespace fs = std::filesystem;

const std::string prompts = dialogue_output();
const std::string end_of_file = "cifsplit: unexpected end of file in 'multi.cif'\n";
const std::string end_of_console = "cifsplit: unexpected end of console input\n";

std::string header(long long number)
{
    char line[16];
    std::snprintf(line, sizeof line, "data_%7lld\n", number);
    return line;
}

// Lines that every rule passes through unchanged, after a chemical first line,
// so no publication header is recorded or carried.
std::string body(std::size_t lines)
{
    std::string text = "_chemical_formula_sum 'C'\n";
    char line[64];
    for (std::size_t i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, "C%07zu 0.1250 0.2500 0.3750\n", i);
        text += line;
    }
    return text;
}

// The input of blocks with these body sizes, and the file each one becomes.
struct Blocks {
    std::string input;
    std::vector<std::string> files;  // files[i] is "<i+1>.cif"
};

Blocks blocks(const std::vector<std::size_t>& body_lines)
{
    Blocks b;
    for (std::size_t i = 0; i < body_lines.size(); ++i) {
        b.input += "data_block" + std::to_string(i) + "\n" + body(body_lines[i]);
        b.files.push_back(header(static_cast<long long>(i + 1)) + body(body_lines[i]));
    }
    return b;
}

RunOptions size_limit(long long bytes)
{
    RunOptions options;
    options.file_size_limit = bytes;
    return options;
}

std::string file_name(std::size_t index) { return std::to_string(index + 1) + ".cif"; }

Folder added_by(const Folder& before, const Folder& after)
{
    Folder added;
    for (const auto& [name, bytes] : after)
        if (!before.contains(name))
            added[name] = bytes;
    return added;
}

// Byte for byte, without printing large files when they differ.
void expect_kept(const Folder& before, const Folder& after)
{
    for (const auto& [name, bytes] : before) {
        const auto found = after.find(name);
        ASSERT_NE(found, after.end()) << name << " is gone";
        EXPECT_TRUE(found->second == bytes) << name << " changed";
    }
}

// ---------------------------------------------------------------------------
// The file-size limit: the program ignores SIGXFSZ, so the write fails.

struct LimitCase {
    const char* name;
    std::vector<std::size_t> body_lines;
    // The limit, from the files the blocks become.
    long long (*limit)(const std::vector<std::string>& files);
    std::size_t failing;  // index of the block whose write fails; past the end for none
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, TheBlocksBeforeStayWholeAndTheFailingFileHoldsWhatFitted)
{
    const LimitCase& c = GetParam();
    const Blocks b = blocks(c.body_lines);
    const long long limit = c.limit(b.files);
    const Folder before{{"multi.cif", b.input}, {"notes.txt", "mine\n"}};
    const RunResult run = run_cifsplit(before, answers_for(), size_limit(limit));

    RunCase e{.name = c.name, .before = before};
    for (std::size_t i = 0; i < b.files.size() && i <= c.failing; ++i)
        e.created[file_name(i)] = i < c.failing ? b.files[i] : b.files[i].substr(0, limit);
    if (c.failing < b.files.size()) {
        e.status = 1;
        e.err = "cifsplit: cannot write '" + file_name(c.failing) + "': File too large; " + file_name(c.failing) +
                " is incomplete\n";
    }
    expect_run(e, run);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FileSizeLimit,
    ::testing::Values(
        LimitCase{"every_file_exactly_at_the_limit", {40, 40, 40},
                  [](const auto& f) { return static_cast<long long>(f[0].size()); }, 99},
        LimitCase{"one_byte_over_at_the_end_of_a_block", {5, 40, 5},
                  [](const auto& f) { return static_cast<long long>(f[1].size()) - 1; }, 1},
        // Above the 130 bytes of prompts, which the same limit cuts in the harness's capture.
        LimitCase{"inside_the_first_block", {40}, [](const auto&) { return 200LL; }, 0},
        // Blocks past the 64 KiB output buffer fail in a flush before the block ends.
        LimitCase{"inside_the_first_buffer_load_of_a_long_block", {5, 6000, 5},
                  [](const auto&) { return 1000LL; }, 1},
        LimitCase{"inside_a_later_buffer_load_of_a_long_block", {5, 12000, 5},
                  [](const auto&) { return 200000LL; }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A full disk: a small file system mounted for the test (root only).

class SmallFileSystem : public ::testing::Test {
protected:
    // Whether the small file system is there; `skip_reason_` says why not.
    bool mount_small(const char* options)
    {
        if (geteuid() != 0) {
            skip_reason_ = "mounting needs root";
            return false;
        }
        std::string pattern = (fs::temp_directory_path() / "cifsplit-full-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        dir_ = pattern;
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options) != 0) {
            skip_reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return false;
        }
        mounted_ = true;
        // The input stays outside, so only the output fills the small one.
        input_dir_ = dir_.string() + ".in";
        fs::create_directory(input_dir_);
        return true;
    }

    void TearDown() override
    {
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ignored;
        if (!dir_.empty())
            fs::remove_all(dir_, ignored);
        if (!input_dir_.empty())
            fs::remove_all(input_dir_, ignored);
    }

    // Splits `input`, named by its absolute path, into the small file system.
    RunResult split(const std::string& input)
    {
        write_folder(input_dir_, {{"multi.cif", input}});
        const std::string base = (input_dir_ / "multi").string();
        EXPECT_LE(base.size() + 4, 40u) << "the name field holds 40 characters";
        RunOptions options;
        options.folder = dir_;
        return run_cifsplit({}, base + "\n1\n0\n", options);
    }

    fs::path dir_;
    fs::path input_dir_;
    bool mounted_ = false;
    std::string skip_reason_;
};

// Whether the files are the first blocks whole, then a start of the next one,
// with the error naming that last one.
void expect_whole_then_cut(const RunResult& run, const Blocks& b, const std::string& reason)
{
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, prompts);
    ASSERT_FALSE(run.files.empty());
    ASSERT_LT(run.files.size(), b.files.size()) << "the disk never filled";
    const std::size_t last = run.files.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        const auto file = run.files.find(file_name(i));
        ASSERT_NE(file, run.files.end()) << file_name(i);
        if (i < last)
            EXPECT_TRUE(file->second == b.files[i]) << file_name(i) << " is not whole";
        else
            EXPECT_TRUE(b.files[i].starts_with(file->second)) << file_name(i) << " is no start";
    }
    EXPECT_EQ(run.err, "cifsplit: cannot " + reason + " '" + file_name(last) + "': No space left on device; " +
                           file_name(last) + " is incomplete\n");
}

TEST_F(SmallFileSystem, FillsUpBetweenSmallBlocks)
{
    // Each file is written whole when it is closed; one page apiece fills 64 KiB soon.
    if (!mount_small("size=64k"))
        GTEST_SKIP() << skip_reason_;
    const Blocks b = blocks(std::vector<std::size_t>(40, 40));
    const RunResult run = split(b.input);
    expect_whole_then_cut(run, b, "write");
}

TEST_F(SmallFileSystem, FillsUpInsideABlockLongerThanTheBuffer)
{
    if (!mount_small("size=64k"))
        GTEST_SKIP() << skip_reason_;
    const Blocks b = blocks({5, 12000, 5});
    const RunResult run = split(b.input);
    expect_whole_then_cut(run, b, "write");
    EXPECT_EQ(run.files.size(), 2u);
}

TEST_F(SmallFileSystem, RunsOutOfFileEntries)
{
    if (!mount_small("size=1m,nr_inodes=4"))
        GTEST_SKIP() << skip_reason_;
    const Blocks b = blocks(std::vector<std::size_t>(10, 1));
    const RunResult run = split(b.input);
    ASSERT_FALSE(run.files.empty());
    const std::size_t refused = run.files.size();
    for (std::size_t i = 0; i < refused; ++i)
        EXPECT_EQ(run.files.at(file_name(i)), b.files[i]);
    EXPECT_EQ(run.err, "cifsplit: cannot create '" + file_name(refused) + "': No space left on device\n");
    EXPECT_EQ(run.status, 1);
}

// ---------------------------------------------------------------------------
// An output name that is taken: never followed, never changed.

const Blocks two = blocks({2, 2});

RunCase taken(const char* name, const std::string& taker, Folder extra = {})
{
    Folder before{{"multi.cif", two.input}, {"2.cif" + std::string(taker.empty() ? "/" : ""), taker}};
    before.insert(extra.begin(), extra.end());
    return {.name = name, .before = before, .created = {{"1.cif", two.files[0]}}, .status = 1,
            .err = "cifsplit: cannot create '2.cif': File exists\n"};
}

INSTANTIATE_TEST_SUITE_P(TakenName, Runs,
                         ::testing::Values(taken("by_a_folder", ""),
                                           taken("by_a_link_to_a_file", "-> target", {{"target", "keep\n"}}),
                                           taken("by_a_link_to_a_folder", "-> sub", {{"sub/", ""}}),
                                           taken("by_a_dangling_link", "-> nowhere")),
                         case_name);

// ---------------------------------------------------------------------------
// A file system that refuses the rename that never replaces: the file is
// linked under its name and its hidden name removed, with the same result.
// Where there are no hard links either, the run ends at the first file.

RunCase refusing_noreplace(RunCase c, bool no_links = false)
{
    c.options.environment = {std::string("LD_PRELOAD=") + CIFSPLIT_REFUSE_NOREPLACE,
                             std::string("CIFSPLIT_REFUSE_LINK=") + (no_links ? "1" : "0")};
    return c;
}

class NoReplaceRefused : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the sanitizers' runtime must be loaded first";
#endif
    }
};

TEST_P(NoReplaceRefused, LeavesExactlyWhatTheCaseSays) { expect_run(GetParam()); }

// Where the file system has no unnamed files, what passes the memory of -k
// and of --removed goes to a file whose hidden name is removed as it is made:
// the tables come out the same, and nothing is left.
TEST(NoTmpfile, TheJournalGoesUnderAHiddenNameRemovedAtOnce)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded first";
#endif
    std::string input = "data_a\n_chemical_formula_sum C\n";
    for (int i = 0; i < 30'000; ++i)
        input += "_audit_creation_date " + std::to_string(i) + std::string(60, 'x') + "\n";
    input += "data_b\n_chemical_formula_sum C\n";
    for (const char* keep_going : {"-k", "-v"}) {
        SCOPED_TRACE(keep_going);
        RunOptions options;
        options.arguments = {keep_going, "--removed=r.tsv", "--manifest=m.tsv", "multi.cif"};
        const RunResult plain = run_cifsplit({{"multi.cif", input}}, "", options);
        options.environment = {std::string("LD_PRELOAD=") + CIFSPLIT_REFUSE_TMPFILE};
        const RunResult refused = run_cifsplit({{"multi.cif", input}}, "", options);
        EXPECT_EQ(refused.status, 0) << refused.err;
        EXPECT_EQ(refused.err, plain.err);
        EXPECT_TRUE(refused.files == plain.files);
        EXPECT_EQ(refused.files.size(), 5u);
    }
}

const Blocks three = blocks({2, 3, 2});

INSTANTIATE_TEST_SUITE_P(
    Faults, NoReplaceRefused,
    ::testing::Values(
        refusing_noreplace({.name = "links_each_file",
                            .before = {{"multi.cif", three.input}},
                            .created = {{"1.cif", three.files[0]}, {"2.cif", three.files[1]}, {"3.cif", three.files[2]}}}),
        refusing_noreplace({.name = "never_replaces_a_taken_name",
                            .before = {{"multi.cif", three.input}, {"2.cif", "taken"}},
                            .created = {{"1.cif", three.files[0]}},
                            .status = 1,
                            .err = "cifsplit: cannot create '2.cif': File exists\n"}),
        refusing_noreplace({.name = "ends_where_links_fail_too",
                            .before = {{"multi.cif", three.input}},
                            .status = 1,
                            .err = "cifsplit: cannot create '1.cif': Operation not permitted\n"},
                           true)),
    case_name);

// ---------------------------------------------------------------------------
// A kill at any moment: the files under their own names are whole, and the
// one being written is left under a hidden name, if any.

class Killed : public ::testing::TestWithParam<const char*> {};

TEST_P(Killed, LeavesNoCutFileUnderItsOwnName)
{
    // 50 blocks of about 1 MB, so the run is still going when the kill comes.
    const Blocks b = blocks(std::vector<std::size_t>(50, 35'000));
    const Folder before{{"multi.cif", b.input}};
    RunOptions options;
    options.signal = SIGKILL;
    options.signal_once_created = GetParam();
    const RunResult run = run_cifsplit(before, answers_for(), options);

    EXPECT_EQ(run.status, 128 + SIGKILL);
    Folder added = added_by(before, run.files);
    const auto hidden = std::erase_if(added, [](const auto& file) { return file.first.starts_with(".cifsplit-"); });
    EXPECT_LE(hidden, 1u);
    ASSERT_LT(added.size(), b.files.size()) << "the run ended before the kill";
    for (std::size_t i = 0; i < added.size(); ++i)
        EXPECT_TRUE(added.contains(file_name(i)) && added.at(file_name(i)) == b.files[i])
            << file_name(i) << " is not whole";
}

INSTANTIATE_TEST_SUITE_P(Faults, Killed, ::testing::Values("1.cif", "4.cif", "20.cif"),
                         [](const auto& info) { return "once_" + std::string(info.param).substr(0, std::string(info.param).find('.')) + "_is_there"; });

// ---------------------------------------------------------------------------
// The input name.

INSTANTIATE_TEST_SUITE_P(
    InputName, Runs,
    ::testing::Values(RunCase{.name = "names_a_folder",
                              .before = {{"multi.cif/", ""}},
                              .status = 1,
                              .err = "cifsplit: cannot read 'multi.cif': Is a directory\n"},
                      RunCase{.name = "names_a_dangling_link",
                              .before = {{"multi.cif", "-> gone.cif"}},
                              .status = 1,
                              .err = "cifsplit: cannot open 'multi.cif': No such file or directory\n"},
                      RunCase{.name = "names_a_link_to_itself",
                              .before = {{"multi.cif", "-> multi.cif"}},
                              .status = 1,
                              .err = "cifsplit: cannot open 'multi.cif': Too many levels of symbolic links\n"}),
    case_name);

TEST(InputName, AnUnreadableFileIsReported)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    std::string pattern = (fs::temp_directory_path() / "cifsplit-unread-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path file = fs::path(pattern) / "multi.cif";
    write_folder(pattern, {{"multi.cif", two.input}});
    fs::permissions(file, fs::perms::none);
    const std::string base = (fs::path(pattern) / "multi").string();
    const RunResult run = run_cifsplit({}, base + "\n1\n0\n");
    fs::remove_all(pattern);
    expect_run({.name = "unreadable", .status = 1, .err = "cifsplit: cannot open '" + base + ".cif': Permission denied\n"},
               run);
}

// ---------------------------------------------------------------------------
// The console: its end at each question, and numeric answers.

const std::string one_block = "data_x\n_chemical_formula_sum 'C'\n";
const Folder one_input{{"multi.cif", one_block}};

// The first `questions` prompts of the dialogue.
std::string first_prompts(int questions)
{
    const std::size_t ends[] = {0, 44, 86, prompts.size()};
    return prompts.substr(0, ends[questions]);
}

// What a console answer leaves: the status, standard error, the files, standard output.
struct Answered {
    int status;
    std::string err;
    Folder created;
    std::string out = prompts;
};

RunCase console(const char* name, const std::string& answers, const Answered& e)
{
    return {.name = name, .before = one_input, .answers = answers, .created = e.created, .status = e.status,
            .err = e.err, .out = e.out};
}

std::string not_a_number(const std::string& answer)
{
    return "cifsplit: the answer '" + answer + "' is not a whole number\n";
}

std::string out_of_range(const std::string& answer)
{
    return "cifsplit: the answer '" + answer + "' is out of range\n";
}

INSTANTIATE_TEST_SUITE_P(
    Console, Runs,
    ::testing::Values(
        console("ends_before_the_name", "", {1, end_of_console, {}, first_prompts(1)}),
        console("ends_before_the_first_number", "multi\n", {1, end_of_console, {}, first_prompts(2)}),
        console("ends_before_the_line_count", "multi\n1\n", {1, end_of_console, {}, first_prompts(3)}),
        console("ends_right_after_the_first_of_many_lines", "multi\n1\n2147483647\nA\n",
                {1, end_of_console, {}, dialogue_output(2)}),
        console("last_answer_without_its_line_end", "multi\n1\n0",
                {0, "", {{"1.cif", header(1) + "_chemical_formula_sum 'C'\n"}}}),
        console("last_inserted_line_without_its_line_end", "multi\n1\n1\nLAST",
                {0, "", {{"1.cif", header(1) + "LAST" + std::string(76, ' ') + "\n_chemical_formula_sum 'C'\n"}},
                 dialogue_output(1)}),
        console("windows_line_ends", "multi\r\n3\r\n0\r\n",
                {0, "", {{"3.cif", header(3) + "_chemical_formula_sum 'C'\n"}}}),
        console("plus_sign", "multi\n+5\n0\n", {0, "", {{"5.cif", header(5) + "_chemical_formula_sum 'C'\n"}}}),
        console("minus_sign", "multi\n-5\n0\n", {0, "", {{"-5.cif", header(-5) + "_chemical_formula_sum 'C'\n"}}}),
        console("blank_first_number_is_zero", "multi\n\n0\n",
                {0, "", {{"0.cif", header(0) + "_chemical_formula_sum 'C'\n"}}}),
        console("blanks_as_first_number_are_zero", "multi\n   \n0\n",
                {0, "", {{"0.cif", header(0) + "_chemical_formula_sum 'C'\n"}}}),
        console("blank_line_count_is_zero", "multi\n1\n\n",
                {0, "", {{"1.cif", header(1) + "_chemical_formula_sum 'C'\n"}}}),
        console("negative_line_count_inserts_none", "multi\n1\n-5\n",
                {0, "", {{"1.cif", header(1) + "_chemical_formula_sum 'C'\n"}}}),
        // It would open the file named by the bytes before it.
        console("nul_byte_in_the_name", std::string("multi\0zzz\n1\n0\n", 14),
                {1, "cifsplit: the name holds a NUL byte\n", {}, first_prompts(1)}),
        console("letters", "multi\nabc\n0\n", {1, not_a_number("abc"), {}, first_prompts(2)}),
        console("decimal", "multi\n1.5\n0\n", {1, not_a_number("1.5"), {}, first_prompts(2)}),
        console("hexadecimal", "multi\n0x10\n0\n", {1, not_a_number("0x10"), {}, first_prompts(2)}),
        console("below_32_bits", "multi\n-2147483649\n0\n", {1, out_of_range("-2147483649"), {}, first_prompts(2)}),
        console("beyond_64_bits", "multi\n99999999999999999999\n0\n",
                {1, out_of_range("99999999999999999999"), {}, first_prompts(2)}),
        console("line_count_no_number", "multi\n1\ntwo\n", {1, not_a_number("two"), {}, first_prompts(3)}),
        console("line_count_beyond_32_bits", "multi\n1\n2147483648\n",
                {1, out_of_range("2147483648"), {}, first_prompts(3)})),
    case_name);

// ---------------------------------------------------------------------------
// The CIF input ends inside a rule that reads ahead, after one whole block.

const std::string whole_first = "data_a\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n";
const std::string first_file = header(1) + "_chemical_formula_sum 'C'\n_cell_length_a 5.0\n";
const std::string second_start = "data_b\n_chemical_formula_sum 'D'\n";

// ---------------------------------------------------------------------------
// Bytes that are no text, huge lines and odd line ends: a whole result.

struct BytesCase {
    const char* name;
    std::string input;
    Folder created;
    int status = 0;
    std::string err{};
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class Bytes : public ::testing::TestWithParam<BytesCase> {};

// A run that hangs is ended by the suite's time-out; the cost of a long line is bench/'s.
TEST_P(Bytes, GiveTheWholeResult)
{
    const BytesCase& c = GetParam();
    const Folder before{{"multi.cif", c.input}};
    const RunResult run = run_cifsplit(before, answers_for());
    expect_run({.name = c.name, .before = before, .created = c.created, .status = c.status, .err = c.err}, run);
}

const std::string start = "data_x\n_cell_length_a 5.0\n";
const std::string start_file = header(1) + "_cell_length_a 5.0\n";
const std::string ten_mb(10'000'000, 'x');
constexpr char nul_lines[] = "_journal_name_full 'a\0b'\n\0\n";
const std::string with_nul(nul_lines, sizeof nul_lines - 1);

BytesCase kept(const char* name, const std::string& input, const std::string& file)
{
    return {name, input, {{"1.cif", file}}};
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Bytes,
    ::testing::Values(
        kept("nul_bytes", start + with_nul, start_file + with_nul),
        kept("bytes_above_127", start + "_journal_name_full '\x80\xa9\xfe\xff'\n\xff_x 1\n",
             start_file + "_journal_name_full '\x80\xa9\xfe\xff'\n\xff_x 1\n"),
        kept("invalid_utf8", start + "_journal_name_full '\xc3\x28 \xe2\x82 \xc0\xaf \xed\xa0\x80'\n",
             start_file + "_journal_name_full '\xc3\x28 \xe2\x82 \xc0\xaf \xed\xa0\x80'\n"),
        // Judged on its first 80 columns, written whole.
        kept("ten_megabyte_line_without_line_end", start + ten_mb, start_file + ten_mb + "\n"),
        kept("ten_megabyte_line_then_more", start + ten_mb + "\r\n_cell_length_b 6.0\n",
             start_file + ten_mb + "\n_cell_length_b 6.0\n"),
        // Leading blanks are skipped across the whole line, so the name moves to column 1.
        kept("ten_megabytes_of_blanks_before_a_name", start + std::string(10'000'000, ' ') + "_cell_length_b 6.0\n",
             start_file + "_cell_length_b 6.0\n"),
        kept("a_million_blank_lines", "data_x\n" + std::string(1'000'000, '\n') + "_cell_length_a 5.0\n" +
                                          [] {
                                              std::string s;
                                              for (int i = 0; i < 1'000'000; ++i)
                                                  s += "  \r\n";
                                              return s;
                                          }() + "_cell_length_b 6.0\n",
             start_file + "_cell_length_b 6.0\n"),
        // Only LF ends a line: CR-only ends make one long line of the rest.
        kept("cr_only_line_ends_after_the_first_line", start + "_cell_length_b 6.0\r_cell_length_c 7.0\r",
             start_file + "_cell_length_b 6.0\r_cell_length_c 7.0\r\n"),
        // One line that begins a block and ends the input: nothing to split.
        BytesCase{"cr_only_line_ends_throughout", "data_x\r_cell_length_a 5.0\r_cell_length_b 6.0\r",
                  {}, 1, "cifsplit: no data block to split in 'multi.cif'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Files are written behind the reading: a failure there is still the one
// reported when the input then fails too.

// The whole publication header: 500 lines fit, counting the "loop_" put back
// before an author list; the 501st is written, then the message ends the run.

std::string journal_lines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "_journal_line_" + std::to_string(i) + "\n";
    return lines;
}

const std::string authors = "loop_\n_publ_author_name\n'Doe, J.'\n";

std::string header_block(int plain_lines, bool with_authors)
{
    return "data_h\n" + journal_lines(plain_lines) + (with_authors ? authors : "") + "_chemical_formula_sum 'C'\n";
}

const std::string overflow_out = prompts + " ntm > 500...\n";
const std::string header_file_limit = [] {
    std::string file = header(1) + journal_lines(501);
    return file.substr(0, 1000);
}();

// Files are written behind the reading: a failure there is still the one
// reported when the input, or the header, then fails too.
const std::string broken_second = second_start + "loop_\n";
const Blocks forty = blocks({40});

INSTANTIATE_TEST_SUITE_P(FirstFailure, Runs,
                         ::testing::Values(RunCase{.name = "a_taken_name_before_a_later_end_of_input",
                                                   .before = {{"multi.cif", whole_first + broken_second},
                                                              {"2.cif/", ""}},
                                                   .created = {{"1.cif", first_file}},
                                                   .status = 1,
                                                   .err = "cifsplit: cannot create '2.cif': File exists\n"},
                                           RunCase{.name = "a_full_file_before_a_later_end_of_input",
                                                   .before = {{"multi.cif", forty.input + broken_second}},
                                                   .created = {{"1.cif", forty.files[0].substr(0, 500)}},
                                                   .status = 1,
                                                   .err = "cifsplit: cannot write '1.cif': File too large; 1.cif "
                                                          "is incomplete\n",
                                                   .options = size_limit(500)}),
                         case_name);

INSTANTIATE_TEST_SUITE_P(
    HeaderBuffer, Runs,
    ::testing::Values(
        RunCase{.name = "five_hundred_lines_are_carried",
                .before = {{"multi.cif", header_block(500, false) + second_start}},
                .created = {{"1.cif", header(1) + journal_lines(500) + "_chemical_formula_sum 'C'\n"},
                            {"2.cif", header(2) + journal_lines(500) + "_chemical_formula_sum 'D'\n"}}},
        // The 501st line is written before it is found not to fit; nothing after it is read.
        RunCase{.name = "the_501st_line_ends_the_run_after_the_blocks_before",
                .before = {{"multi.cif", whole_first + header_block(501, false) + second_start}},
                .created = {{"1.cif", first_file}, {"2.cif", header(2) + journal_lines(501)}},
                .status = 1,
                .err = "cifsplit: a publication header of more than 500 lines in 'multi.cif'; 2.cif is incomplete\n",
                .out = overflow_out},
        RunCase{.name = "the_put_back_loop_counts_and_fits",
                .before = {{"multi.cif", header_block(497, true) + second_start}},
                .created = {{"1.cif", header(1) + journal_lines(497) + authors + "_chemical_formula_sum 'C'\n"},
                            {"2.cif", header(2) + journal_lines(497) + authors + "_chemical_formula_sum 'D'\n"}}},
        RunCase{.name = "the_put_back_loop_counts_and_overflows",
                .before = {{"multi.cif", header_block(498, true) + second_start}},
                .created = {{"1.cif", header(1) + journal_lines(498) + authors}},
                .status = 1,
                .err = "cifsplit: a publication header of more than 500 lines in 'multi.cif'; 1.cif is incomplete\n",
                .out = overflow_out},
        RunCase{.name = "a_taken_name_ends_the_run_before_its_block_overflows",
                .before = {{"multi.cif", "data_a\n_chemical_formula_sum C\n" + header_block(501, false)},
                           {"2.cif", "mine\n"}},
                .created = {{"1.cif", header(1) + "_chemical_formula_sum C\n"}},
                .status = 1,
                .err = "cifsplit: cannot create '2.cif': File exists\n"},
        // The file is full long before the 501st line: that is the report.
        RunCase{.name = "a_full_file_is_reported_instead_of_the_overflow",
                .before = {{"multi.cif", header_block(501, false)}},
                .created = {{"1.cif", header_file_limit}},
                .status = 1,
                .err = "cifsplit: cannot write '1.cif': File too large; 1.cif is incomplete\n",
                .options = size_limit(1000)}),
    case_name);

// ---------------------------------------------------------------------------
// Standard output and error closed, or full: a report never lands in a file
// of the run, and a text that cannot be shown is a failure.

const std::string cut_input = "data_a\n_chemical_formula_sum C\n_publ_section_comment\n;\nx\n";
const std::string cut_file = header(1) + "_chemical_formula_sum C\n";
const std::string cannot_show = "cifsplit: cannot write 'standard output': ";

RunCase streams(const char* name, std::vector<std::string> arguments, RunOptions::Stream out,
                RunOptions::Stream err, RunCase c)
{
    c.name = name;
    // The dialogue's forms, which the files below are written in.
    if (!arguments.empty())
        arguments.insert(arguments.begin(), "--classic");
    c.options.arguments = std::move(arguments);
    c.options.out = out;
    c.options.err = err;
    if (!c.options.arguments.empty() && c.answers == answers_for())
        c.answers = "";
    return c;
}

constexpr auto captured = RunOptions::Stream::captured;
constexpr auto closed = RunOptions::Stream::closed;
constexpr auto full = RunOptions::Stream::full;

INSTANTIATE_TEST_SUITE_P(
    StandardStreams, Runs,
    ::testing::Values(
        streams("report_with_standard_error_closed", {"-"}, captured, closed,
                {.answers = cut_input, .created = {{"1.cif", cut_file}}, .status = 1, .out = ""}),
        streams("verbose_lines_with_standard_error_closed", {"-v", "-"}, captured, closed,
                {.answers = two.input, .created = {{"1.cif", two.files[0]}, {"2.cif", two.files[1]}}, .status = 1,
                 .out = ""}),
        streams("dialogue_with_both_closed", {}, closed, closed,
                {.before = {{"multi.cif", cut_input}}, .status = 1, .out = ""}),
        streams("dialogue_with_standard_output_closed", {}, closed, captured,
                {.before = {{"multi.cif", cut_input}}, .status = 1, .err = cannot_show + "Bad file descriptor\n",
                 .out = ""}),
        streams("overflow_message_with_standard_output_closed", {"-"}, closed, captured,
                {.answers = header_block(501, false), .created = {{"1.cif", header(1) + journal_lines(501)}},
                 .status = 1, .err = cannot_show + "Bad file descriptor\n", .out = ""}),
        streams("help_to_a_full_device", {"--help"}, full, captured,
                {.status = 1, .err = cannot_show + "No space left on device\n", .out = ""}),
        streams("version_to_a_full_device", {"--version"}, full, captured,
                {.status = 1, .err = cannot_show + "No space left on device\n", .out = ""}),
        streams("dialogue_to_a_full_device", {}, full, captured,
                {.before = one_input, .status = 1, .err = cannot_show + "No space left on device\n", .out = ""}),
        streams("overflow_message_to_a_full_device", {"multi.cif"}, full, captured,
                {.before = {{"multi.cif", header_block(501, false)}},
                 .created = {{"1.cif", header(1) + journal_lines(501)}}, .status = 1,
                 .err = cannot_show + "No space left on device\n", .out = ""}),
        // Nothing can say so, but the status does.
        streams("verbose_lines_to_a_full_device", {"-v", "multi.cif"}, captured, full,
                {.before = {{"multi.cif", two.input}}, .created = {{"1.cif", two.files[0]}, {"2.cif", two.files[1]}},
                 .status = 1, .out = ""})),
    case_name);

// ---------------------------------------------------------------------------
// Too little memory for a second thread: the files are written without one.

TEST(Limits, NoRoomForTheWriterThread)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    // Enough blocks for the writer to be wanted; 8 MB of address space leaves
    // none for a thread's stack.
    const Blocks b = blocks(std::vector<std::size_t>(3000, 3));
    RunCase c{.name = "no_thread", .before = {{"multi.cif", b.input}}};
    for (std::size_t i = 0; i < b.files.size(); ++i)
        c.created[file_name(i)] = b.files[i];
    c.options.address_space_limit = 8'000'000;
    c.options.arguments = {"--classic", "multi.cif"};
    c.answers = "";
    c.out = "";
    expect_run(c);
}

// Address space so short that the runtime may not get its own memory for
// exceptions: at every limit where the program starts at all, the run is
// whole or ends with the report of its shortage, never with an abort. The
// limits go in small steps from where the system cannot load the program to
// where the run has room.
TEST(Limits, TooLittleAddressSpaceIsReportedAtEveryLimit)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
#endif
    // Enough output for the writer thread to be wanted.
    const Blocks many = blocks(std::vector<std::size_t>(1500, 3));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        Blocks input;
    } runs[] = {{"two_blocks", {"multi.cif"}, two}, {"lists_and_the_writer", {"-v", "--manifest=m.tsv", "multi.cif"}, many}};
    int started = 0;
    for (const auto& run_of : runs) {
        // Finely where the program begins to start (about 3 MB here), then coarsely.
        for (long long kib = 2800; kib <= 8000; kib += kib < 3600 ? 20 : 400) {
            SCOPED_TRACE(std::string(run_of.name) + " at " + std::to_string(kib) + " KiB");
            RunOptions options;
            options.address_space_limit = kib * 1024;
            options.arguments = run_of.arguments;
            options.skip_files = true;
            const RunResult run = run_cifsplit({{"multi.cif", run_of.input.input}}, "", options);
            // The system's loader could not map the program (the program has no status 127).
            if (run.status == 127)
                continue;
            ++started;
            if (run.status == 0)
                continue;
            EXPECT_EQ(run.status, 1) << run.err;
            // After the lines of -v, if any: one line.
            const std::size_t last = run.err.rfind('\n', run.err.size() - 2) + 1;
            const std::string report = run.err.substr(run.err.size() > 1 ? last : 0);
            EXPECT_TRUE(report == "cifsplit: out of memory\n" ||
                        (report.starts_with("cifsplit: out of memory; ") && report.ends_with(".cif is incomplete\n")))
                << run.err.substr(run.err.size() - std::min<std::size_t>(run.err.size(), 300));
        }
    }
    EXPECT_GT(started, 0);
}

// ---------------------------------------------------------------------------
// Out of memory, made to happen on purpose: one report line and status 1 on
// every path, and what was written before stays.

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the sanitizers' allocator must come first";
#endif
    }

    // A run of `input` in which the allocations `which` fail.
    static RunCase failing(const char* name, const std::string& input, const std::string& which)
    {
        RunCase c{.name = name, .before = {{"multi.cif", input}}, .answers = "", .status = 1,
                  .err = "cifsplit: out of memory\n", .out = ""};
        c.options.arguments = {"--classic", "multi.cif"};
        c.options.environment = {std::string("LD_PRELOAD=") + CIFSPLIT_FAIL_ALLOCATIONS,
                                 "CIFSPLIT_FAIL_ALLOCATIONS=" + which};
        return c;
    }
};

// The files' own state (DiskFiles, 800 to 1000 bytes) cannot be had, nor any
// other of that size while the run unwinds. Its first buffer, in static room,
// cannot fail.
TEST_F(OutOfMemory, BeforeTheFirstFile)
{
    expect_run(failing("no_files", two.input, "800 1000"));
}

// A long line's tail cannot be kept: the lines before it, gathered but not yet
// handed to the writer, are still written.
TEST_F(OutOfMemory, InTheMiddleOfABlock)
{
    const std::string start = "data_b\n_chemical_formula_sum D\n_cell_length_a 5.0\n";
    RunCase c = failing("no_tail", whole_first + start + "_cell_length_b " + std::string(30'000, 'x') + "\n" +
                                       "_cell_length_c 7.0\n",
                        "20000 60000");
    c.created = {{"1.cif", first_file}, {"2.cif", header(2) + "_chemical_formula_sum D\n_cell_length_a 5.0\n"}};
    c.err = "cifsplit: out of memory; 2.cif is incomplete\n";
    expect_run(c);
}

// The writer thread cannot say why a file cannot be made.
TEST_F(OutOfMemory, InTheWriterThread)
{
    cpu_set_t processors;
    if (sched_getaffinity(0, sizeof processors, &processors) != 0 || CPU_COUNT(&processors) < 2)
        GTEST_SKIP() << "one processor: the files are written without a thread";
    const Blocks b = blocks(std::vector<std::size_t>(3000, 3));
    RunCase c = failing("writer", b.input, "threads");
    c.before["2000.cif/"] = "";
    for (std::size_t i = 0; i + 1 < 2000; ++i)
        c.created[file_name(i)] = b.files[i];
    expect_run(c);
}

// ---------------------------------------------------------------------------
// A close that fails, as a network file system reports there a write it could
// not make: the file is named, and the run ends with status 1.

TEST(FailedClose, IsReportedForAnOutputAndForEachTable)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own close must come first";
#endif
    const Blocks b = blocks({2, 2, 2});
    const std::string manifest_header = "file\tinput\tline\tblock\n";
    const std::string removed_table = "file\tinput\tline\treason\ttext\n";
    std::string rows;
    for (int i = 0; i < 3; ++i)
        rows += file_name(i) + "\tmulti.cif\t" + std::to_string(1 + 4 * i) + "\tblock" + std::to_string(i) + "\n";
    const Folder all = {{"1.cif", b.files[0]}, {"2.cif", b.files[1]}, {"3.cif", b.files[2]},
                        {"m.tsv", manifest_header + rows}, {"r.tsv", removed_table}};
    const auto closing = [&](const char* failing, Folder created, const std::string& err) {
        RunCase c{.name = failing, .before = {{"multi.cif", b.input}}, .answers = "", .created = std::move(created),
                  .status = 1, .err = err, .out = ""};
        c.options.arguments = {"--classic", "--manifest=m.tsv", "--removed=r.tsv", "multi.cif"};
        c.options.environment = {std::string("LD_PRELOAD=") + CIFSPLIT_FAIL_CLOSE,
                                 std::string("CIFSPLIT_FAIL_CLOSE=") + failing};
        return c;
    };
    // The blocks after the file are not split; its manifest row is not written.
    // The second output, closed under its hidden name.
    expect_run(closing("*-2",
                       {{"1.cif", b.files[0]}, {"2.cif", b.files[1]},
                        {"m.tsv", manifest_header + rows.substr(0, rows.find('\n') + 1)}, {"r.tsv", removed_table}},
                       "cifsplit: cannot close '2.cif': Input/output error; 2.cif is incomplete\n"));
    expect_run(closing("m.tsv", all, "cifsplit: cannot close 'm.tsv': Input/output error\n"));
    expect_run(closing("r.tsv", all, "cifsplit: cannot close 'r.tsv': Input/output error\n"));
}

// ---------------------------------------------------------------------------
// Memory stays bounded whatever the input: a few megabytes and the lines held
// (the line being read, at most 64 MiB, and the publication header held, at
// most 64 MiB in all). Peak resident memory means nothing under a sanitizer.

constexpr long base_kb = 4 * 1000;
constexpr long line_limit_kb = 64 * 1024;

bool memory_is_measured()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

TEST(Memory, AnEndlessLineEndsTheRun)
{
    if (!memory_is_measured())
        GTEST_SKIP() << "under a sanitizer";
    RunOptions options;
    options.arguments = {"-"};
    options.stdin_path = "/dev/zero";
    options.measure_memory = true;
    const RunResult run = run_cifsplit({}, "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cifsplit: line 1 of 'standard input' is longer than 64 MiB\n");
    EXPECT_TRUE(run.files.empty());
    EXPECT_LE(run.max_rss_kb, base_kb + line_limit_kb);
}

TEST(Memory, ALineTooLongInABlockNamesTheFileLeftIncomplete)
{
    const std::string input = "data_a\n_chemical_formula_sum C\n_journal_x " + std::string((64 << 20) + 1, 'x') + "\n";
    RunCase c{.name = "long_line", .before = {{"multi.cif", input}}, .answers = "", .out = ""};
    c.options.arguments = {"multi.cif"};
    c.created = {{"1.cif", "data_1\n_chemical_formula_sum C\n"}};
    c.status = 1;
    c.err = "cifsplit: line 3 of 'multi.cif' is longer than 64 MiB; 1.cif is incomplete\n";
    c.options.arguments = {"--plain-header", "multi.cif"};
    expect_run(c);
}

// Leading blanks are part of a line: they count against its limit, and are
// not copied for a line that no row lists.
TEST(Memory, LeadingBlanksCountAgainstTheLineLimit)
{
    const std::string blanks((64 << 20) + 1, ' ');
    RunCase c{.name = "long_blanks",
              .before = {{"multi.cif", "data_a\n_chemical_formula_sum C\n" + blanks + "#x\n"}},
              .answers = "",
              .out = ""};
    c.options.arguments = {"--plain-header", "multi.cif"};
    c.created = {{"1.cif", "data_1\n_chemical_formula_sum C\n"}};
    c.status = 1;
    c.err = "cifsplit: line 3 of 'multi.cif' is longer than 64 MiB; 1.cif is incomplete\n";
    expect_run(c);
}

TEST(Memory, LeadingBlanksOfALineNoRowListsAreNotCopied)
{
    if (!memory_is_measured())
        GTEST_SKIP() << "under a sanitizer";
    RunOptions options;
    options.arguments = {"--removed=removed.tsv", "multi.cif"};
    options.measure_memory = true;
    const RunResult run = run_cifsplit(
        {{"multi.cif", "data_a\n_chemical_formula_sum C\n" + std::string(48 << 20, ' ') + "#x\n_cell_length_a 5\n"}},
        "", options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.files.at("1.cif"), "data_1\n_chemical_formula_sum C\n_cell_length_a 5\n");
    EXPECT_LE(run.max_rss_kb, base_kb + 8 * 1024);
}

TEST(Memory, AnEndlessInsertFileIsRefusedBeforeAnythingIsWritten)
{
    RunOptions options;
    options.arguments = {"--insert-file=/dev/zero", "multi.cif"};
    options.measure_memory = memory_is_measured();
    const RunResult run = run_cifsplit({{"multi.cif", "data_a\n_chemical_formula_sum C\n"}}, "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cifsplit: the insert file '/dev/zero' is larger than 1 MiB\n");
    EXPECT_EQ(run.files.size(), 1u);
    if (memory_is_measured()) {
        EXPECT_LE(run.max_rss_kb, base_kb + 2 * 1024);
    }
}

// Twenty header lines of 5 MB: past 64 MiB the header overflows as past 500 lines.
TEST(Memory, AHeaderOfLongLinesOverflows)
{
    std::string input = "data_h\n";
    for (int i = 0; i < 20; ++i)
        input += "_journal_x " + std::string(5'000'000, 'x') + "\n";
    input += "_chemical_formula_sum C\ndata_s\n_chemical_formula_sum D\n";
    RunOptions options;
    options.arguments = {"multi.cif"};
    options.measure_memory = memory_is_measured();
    const RunResult run = run_cifsplit({{"multi.cif", input}}, "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, " ntm > 500...\n");
    EXPECT_EQ(run.err, "cifsplit: a publication header of more than 64 MiB in 'multi.cif'; 1.cif is incomplete\n");
    if (memory_is_measured()) {
        // The header held, and the 5 MB line being read in its doubling storage.
        EXPECT_LE(run.max_rss_kb, base_kb + line_limit_kb + 16 * 1024);
    }
}

// A million blocks that join one file: what is held for its -v line and its
// manifest rows is bounded too, and the run says when it is full.
TEST(Memory, AMillionBlocksInOneFile)
{
    std::string input;
    for (int i = 0; i < 1'000'000; ++i)
        input += "data_x" + std::to_string(i) + "\n_audit_x 1\n";
    input += "data_c\n_chemical_formula_sum C\n";
    RunOptions options;
    options.arguments = {"-v", "--manifest=m.tsv", "multi.cif"};
    options.skip_files = true;
    options.measure_memory = memory_is_measured();
    const RunResult run = run_cifsplit({{"multi.cif", input}}, "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "cifsplit: the blocks of 1.cif pass 32 MiB: too many to hold for the list of blocks; 1.cif is incomplete\n");
    if (memory_is_measured()) {
        EXPECT_LE(run.max_rss_kb, base_kb + line_limit_kb);
    }
}

// The rows of --removed wait for their file's name; those of one large file
// go to a temporary file meanwhile, not into memory, and come out in order.
TEST(Memory, ManyRemovedLinesOfOneFile)
{
    constexpr int lines = 250'000;
    std::string input = "data_a\n_chemical_formula_sum C\n";
    for (int i = 0; i < lines; ++i)
        input += "_audit_creation_date " + std::to_string(i) + std::string(90, 'x') + "\n";
    RunOptions options;
    options.arguments = {"--removed=r.tsv", "multi.cif"};
    options.measure_memory = memory_is_measured();
    const RunResult run = run_cifsplit({{"multi.cif", input}}, "", options);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& rows = run.files.at("r.tsv");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), lines + 1);
    EXPECT_TRUE(rows.ends_with("\t" + std::to_string(lines + 2) + "\tremoved item\t_audit_creation_date " +
                               std::to_string(lines - 1) + std::string(90, 'x') + "\n"));
    if (memory_is_measured()) {
        EXPECT_LE(run.max_rss_kb, base_kb);
    }
}

// A database dump listed with -v: each file's line is written once the file is
// closed, not held to the end. Names that fill the 80 columns make the lines
// of 50,000 blocks, held, some 8 MB: twice the bound, for a twentieth of the
// files a million short names would need.
TEST(Memory, ManyBlocksListedWithVerbose)
{
    if (!memory_is_measured())
        GTEST_SKIP() << "under a sanitizer";
    constexpr int blocks = 50'000;
    const auto name = [](int i) {
        std::string n = "data_b" + std::to_string(i);
        return n + std::string(80 - n.size(), 'x');
    };
    std::string input;
    for (int i = 0; i < blocks; ++i)
        input += name(i) + "\n_chemical_formula_sum C\n";
    RunOptions options;
    options.arguments = {"-v", "multi.cif"};
    options.skip_files = true;
    options.measure_memory = true;
    const RunResult run = run_cifsplit({{"multi.cif", input}}, "", options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), blocks + 1);
    EXPECT_TRUE(run.err.ends_with("50000.cif: line 99999 " + name(blocks - 1) +
                                  "\ncifsplit: 1 input, 50000 files written, 0 blocks joined\n"));
    EXPECT_LE(run.max_rss_kb, base_kb);
}

// ---------------------------------------------------------------------------
// A run stopped by a signal part way through a large input.

class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, KeepsTheFinishedFilesWholeAndRemovesTheOpenOne)
{
    const int signal = GetParam();
    // 50 blocks of about 1 MB, so the run is still going when the signal comes.
    const Blocks b = blocks(std::vector<std::size_t>(50, 35'000));
    const Folder before{{"multi.cif", b.input}};
    ASSERT_GT(b.input.size(), 50'000'000u);
    RunOptions options;
    options.signal = signal;
    options.signal_once_created = "4.cif";
    const RunResult run = run_cifsplit(before, answers_for(), options);

    EXPECT_EQ(run.status, 128 + signal);
    expect_kept(before, run.files);
    const Folder added = added_by(before, run.files);
    ASSERT_GE(added.size(), 3u);
    ASSERT_LT(added.size(), b.files.size()) << "the run ended before the signal";
    for (std::size_t i = 0; i < added.size(); ++i)
        EXPECT_TRUE(added.at(file_name(i)) == b.files[i]) << file_name(i) << " is not whole";
    EXPECT_EQ(run.err, "cifsplit: interrupted; removed the unfinished '" + file_name(added.size()) + "'\n");
    EXPECT_EQ(run.out, prompts);
}

INSTANTIATE_TEST_SUITE_P(Faults, Interrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "sigint" : "sigterm"; });

}  // namespace
}  // namespace cifsplit::testing
