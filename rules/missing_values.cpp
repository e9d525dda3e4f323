/*
 * Handles item lines that hold a "?" by their data name: a cell angle is rewritten in place and
 * passed on, a chemical or density line is given up with read_next_line.
 */
#include "rules/missing_values.h"

namespace cifsplit {

namespace {

bool holds_unknown_mark(const Line& line)
{
    return line.text().find(unknown_mark) != std::string_view::npos;
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

}  // namespace

Outcome cell_angle_rule(Line& line)
{
    if (!line.begins_with(cell_angle_item))
        return Outcome::passed_on;
    const std::size_t found = line.text().find(unknown_mark);
    if (found == std::string_view::npos)
        return Outcome::passed_on;
    // Columns count from 1, find() from 0. With a quoted "?" in columns 19 to 21, col is 20 and
    // steps back to 19, so "90." covers both quotes.
    std::size_t col = found + 1;
    if (col > 1 && col < line_width && is_quote(line.column(col - 1)) &&
        line.column(col + 1) == line.column(col - 1))
        --col;
    // Past column 80 the angle is cut: the record keeps its width.
    for (std::size_t i = 0; i < right_angle.size() && col + i <= line_width; ++i)
        line.set_column(col + i, right_angle[i]);
    // An unquoted "?" at the line's end grows by two columns, so the text's end must be found
    // again.
    line.retrim();
    return Outcome::passed_on;
}

Outcome chemical_missing_rule(const Line& line)
{
    return line.begins_with(chemical_items) && holds_unknown_mark(line) ? Outcome::read_next_line
                                                                        : Outcome::passed_on;
}

Outcome density_missing_rule(const Line& line)
{
    return line.begins_with(density_items) && holds_unknown_mark(line) ? Outcome::read_next_line
                                                                       : Outcome::passed_on;
}

}  // namespace cifsplit
