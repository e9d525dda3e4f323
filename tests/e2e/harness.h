#pragma once
// Runs the built program in a fresh temporary folder with given files and piped
// answers, and gives back everything a user could see afterwards.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace cifsplit::testing {

// File name -> bytes. A name ending in "/" stands for an empty folder, and a
// value starting with "-> " for a symbolic link to the rest of the value.
using Folder = std::map<std::string, std::string>;

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    Folder files;  // the whole folder afterwards
    long max_rss_kb = 0;  // the program's peak resident memory, when measured
};

struct RunOptions {
    // Runs under a file-size limit (bytes); 0 for none.
    long long file_size_limit = 0;
    // Runs under a limit of its address space (bytes); 0 for none.
    long long address_space_limit = 0;
    // Runs in this existing folder, left in place afterwards (say a small file
    // system mounted for the test); empty for a fresh temporary folder.
    std::filesystem::path folder;
    // Sends this signal as soon as the file `signal_once_created` exists in the
    // folder; 0 for none. A run that ends first gets no signal.
    int signal = 0;
    std::string signal_once_created;
    // The command line after the program's name; none runs the dialogue.
    std::vector<std::string> arguments;
    // Standard input from this file instead of the answers (say /dev/zero).
    std::string stdin_path;
    // Leaves the files out of the result, for runs that make very many.
    bool skip_files = false;
    // Measures the program's peak resident memory, through /usr/bin/time: the
    // child of a large test process would count the test's memory as its own.
    bool measure_memory = false;
    // Where standard output and error go: into the RunResult, nowhere (the
    // descriptor closed), or to /dev/full.
    enum class Stream { captured, closed, full };
    Stream out = Stream::captured;
    Stream err = Stream::captured;
    // Added to the program's environment, each "NAME=value".
    std::vector<std::string> environment;
    // Runs this copy of the program instead of the one built.
    std::string program;
};

RunResult run_cifsplit(const Folder& before, std::string_view answers, const RunOptions& options = {});

// The standard output of a run that asked the three questions and `inserted` lines.
std::string dialogue_output(int inserted = 0);

// The answers "multi", first number, no inserted lines.
std::string answers_for(std::string_view base_name = "multi", int first_number = 1);

// A fresh temporary folder, named from `stem`, removed with all it holds
// when it leaves scope: after a failed assertion too.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view stem);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Reads the regular files, folders and links below `root`, as Folder does.
Folder read_folder(const std::filesystem::path& root);
void write_folder(const std::filesystem::path& root, const Folder& files);

// The corpus of published files beside the project, or empty when absent.
std::filesystem::path corpus_folder();

// One run of the program and everything it must leave behind.
struct RunCase {
    std::string name{};
    Folder before{};  // the folder the program runs in
    std::string answers = answers_for();
    Folder created{};  // exactly the files the run adds; every file there before stays as it was
    int status = 0;
    std::string err{};  // the whole of standard error
    std::string out = dialogue_output();
    RunOptions options{};
};

void PrintTo(const RunCase& c, std::ostream* os);
std::string case_name(const ::testing::TestParamInfo<RunCase>& info);

// Runs the case and checks its folder, its output streams and its status.
void expect_run(const RunCase& c);
// The same for a run already made.
void expect_run(const RunCase& c, const RunResult& run);

// The end-to-end tests: INSTANTIATE_TEST_SUITE_P(Name, Runs, ...) with RunCases.
class Runs : public ::testing::TestWithParam<RunCase> {};

// A one-block input "data_x" and `body`, whose first line is not chemical, so
// every line goes through the chain; the file is its header and `kept`.
RunCase one_block(const char* name, const std::string& body, const std::string& kept);

// The input `multi.cif` ends inside a rule: the end-of-file error, with what was written kept.
RunCase cut_short(const char* name, const std::string& input, const Folder& created);

const std::string end_of_file_error = "cifsplit: unexpected end of file in 'multi.cif'\n";

}  // namespace cifsplit::testing
