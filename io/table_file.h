#pragma once
// The tab-separated tables the program writes (--removed, --manifest), in the
// text form that databases load.

#include <string>
#include <string_view>

namespace cifsplit {

// A table's file: created new from the working folder, or standard output
// for "-"; its header row first. Rows gather in `rows` until written.
class TableFile {
public:
    // Throws RunError.
    TableFile(const std::string& path, std::string_view header_row);
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    // Closes the file; what is not written by then is lost unreported, since
    // the run has an error of its own.
    ~TableFile();

    std::string rows;
    // Writes out the rows so far; after a failure, nothing more. Throws
    // RunError, or Interrupted.
    void flush();
    // Writes out the rows and closes the file. Throws RunError.
    void close();
    // Removes the file this made, unwritten: the run stopped before it began.
    void discard();

private:
    std::string path_;  // as made; empty for standard output
    std::string shown_;  // the file's name in reports
    int fd_ = -1;
    bool owns_fd_ = false;
    bool failed_ = false;
};

// `text` with tab, CR, LF and backslash written \t, \r, \n and \\.
inline void append_tsv_field(std::string& to, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\t':
            to += "\\t";
            break;
        case '\r':
            to += "\\r";
            break;
        case '\n':
            to += "\\n";
            break;
        case '\\':
            to += "\\\\";
            break;
        default:
            to += c;
        }
    }
}

}  // namespace cifsplit
