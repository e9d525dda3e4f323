#pragma once
// Runs the built program in a fresh temporary folder with given files and piped
// answers, and gives back everything a user could see afterwards.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace cifsplit::testing {

// File name -> bytes. A name ending in "/" stands for an empty folder, and a
// value starting with "-> " for a symbolic link to the rest of the value.
using Folder = std::map<std::string, std::string>;

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    Folder files;  // the whole folder afterwards
};

struct RunOptions {
    // Runs under a file-size limit (bytes); 0 for none.
    long long file_size_limit = 0;
    // Runs in this existing folder, left in place afterwards (say a small file
    // system mounted for the test); empty for a fresh temporary folder.
    std::filesystem::path folder;
    // Sends this signal as soon as the file `signal_once_created` exists in the
    // folder; 0 for none. A run that ends first gets no signal.
    int signal = 0;
    std::string signal_once_created;
};

RunResult run_cifsplit(const Folder& before, std::string_view answers, const RunOptions& options = {});

// The standard output of a run that asked the three questions and `inserted` lines.
std::string dialogue_output(int inserted = 0);

// The answers "multi", first number, no inserted lines.
std::string answers_for(std::string_view base_name = "multi", int first_number = 1);

// Reads the regular files, folders and links below `root`, as Folder does.
Folder read_folder(const std::filesystem::path& root);
void write_folder(const std::filesystem::path& root, const Folder& files);

// The corpus of published files beside the project, or empty when absent.
std::filesystem::path corpus_folder();

}  // namespace cifsplit::testing
