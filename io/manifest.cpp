/*
 * Turns each finished block into one tab-separated row added to the table's rows, which the table
 * file writes out later.
 */
#include "io/manifest.h"

#include "core/line.h"
#include "io/table_file.h"

namespace cifsplit {

namespace {

constexpr std::string_view header_row = "file\tinput\tline\tblock\n";

}  // namespace

Manifest::Manifest(const std::string& path) : table_(path, header_row) {}

void Manifest::row(std::string_view file, std::string_view input, std::uint64_t line, std::string_view data_name)
{
    // A name without the keyword is written as it is.
    if (data_name.starts_with(block_keyword))
        data_name.remove_prefix(block_keyword.size());
    TableRows& rows = table_.rows;
    // Text fields are escaped, so the raw tabs and newline added here remain the only separators.
    rows.append_escaped(file);
    rows.append('\t');
    rows.append_escaped(input);
    rows.append('\t');
    rows.append_number(line);
    rows.append('\t');
    rows.append_escaped(data_name);
    rows.append('\n');
}

}  // namespace cifsplit
