// Every non-blank input line is told once, as written or as removed, in input
// order: shown on the corpus and on random lines, with and without chosen items.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "chain/block_start.h"
#include "chain/splitter.h"
#include "io/errors.h"
#include "io/line_reader.h"

namespace cifsplit {
namespace {

// The lines written, as the files get them.
class WrittenLines final : public OutputFiles {
public:
    // Creating and closing leave no trace here: only the lines themselves matter to the trace.
    void create(std::string_view) override {}
    void write(std::string_view head, std::string_view tail) override
    {
        // Head and tail are the two parts of one line, so each call adds exactly one entry, copied
        // out of the views.
        lines.push_back(std::string(head) + std::string(tail));
    }
    void close() override {}

    // Only ever grows. Trace compares its size with an earlier one to see whether something was
    // written in between.
    std::vector<std::string> lines;
};

// How many records each non-blank line may be read as: two for "loop_" with
// a name after it (one inside a text field), one for any other.
std::map<std::uint64_t, std::size_t> records_by_line(const std::string& input)
{
    LineReader reader(std::string_view(input), "test.cif");
    std::map<std::uint64_t, std::size_t> records;
    for (Line line; reader.read(line);)
        if (!line.blank())
            records[reader.line_number()] = 1;
    std::uint64_t number = 0;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t end = std::min(input.find('\n', at), input.size());
        const std::string_view text = std::string_view(input).substr(at, end - at);
        ++number;
        const std::size_t first = text.find_first_not_of(' ');
        if (first != std::string_view::npos && text.substr(first).starts_with("loop_")) {
            const std::size_t name = text.find_first_not_of(" \t", first + 5);
            if (name != first + 5 && name != std::string_view::npos && text[name] == '_')
                records[number] = 2;
        }
        at = end + 1;
    }
    return records;
}

// What each line number was told, once for each of its records; a line told
// as written must have been written since the one before it.
class Trace final : public LineFates {
public:
    Trace(const LineReader& reader, const WrittenLines& files, std::map<std::uint64_t, std::size_t> records)
        : reader_(reader), files_(files), records_(std::move(records))
    {
    }

    void kept() override
    {
        tell(reader_.line_number(), std::nullopt);
        // A line kept while its block waits for its file is written once the
        // file has its first lines.
        if (!waiting_)
            check_written(reader_.line_number());
    }
    void removed(Reason reason) override { tell(reader_.line_number(), reason); }
    void hold() override
    {
        if (held_)
            faults.push_back("a second line held at " + std::to_string(reader_.line_number()));
        held_ = reader_.line_number();
    }
    void held_kept() override
    {
        const std::uint64_t line = take_held();
        tell(line, std::nullopt);
        check_written(line);
    }
    void held_removed(Reason reason) override { tell(take_held(), reason); }
    void block_start() override
    {
        block_line_ = reader_.line_number();
        waiting_ = true;
    }
    // The "data_" line is written as the file's first line, which the program makes.
    void block_file(std::string_view) override
    {
        waiting_ = false;
        written_ = files_.lines.size();
        tell(block_line_, std::nullopt);
    }
    void no_block_file() override
    {
        waiting_ = false;
        tell(block_line_, Reason::block_start);
    }

    std::map<std::uint64_t, std::optional<Reason>> fates;  // the last told, for each line
    std::vector<std::string> faults;

private:
    void tell(std::uint64_t line, std::optional<Reason> fate)
    {
        if (held_ && line != held_)
            faults.push_back("line " + std::to_string(line) + " told while " + std::to_string(held_) + " is held");
        fates[line] = fate;
        if (++told_[line] > records_[line])
            faults.push_back("line " + std::to_string(line) + " told twice");
        if (line < last_ && line != block_line_)
            faults.push_back("line " + std::to_string(line) + " told after " + std::to_string(last_));
        last_ = std::max(last_, line);
    }
    std::uint64_t take_held()
    {
        const std::uint64_t line = held_;
        held_ = 0;
        return line;
    }
    void check_written(std::uint64_t line)
    {
        if (files_.lines.size() == written_)
            faults.push_back("line " + std::to_string(line) + " told as written, but nothing was");
        written_ = files_.lines.size();
    }

    const LineReader& reader_;
    const WrittenLines& files_;
    std::map<std::uint64_t, std::size_t> records_;
    std::map<std::uint64_t, std::size_t> told_;
    std::size_t written_ = 0;
    std::uint64_t held_ = 0;
    std::uint64_t block_line_ = 0;
    bool waiting_ = false;
    std::uint64_t last_ = 0;
};

std::vector<std::uint64_t> non_blank_lines(const std::string& input)
{
    LineReader reader(std::string_view(input), "test.cif");
    std::vector<std::uint64_t> numbers;
    for (Line line; reader.read(line);)
        if (!line.blank() && (numbers.empty() || numbers.back() != reader.line_number()))
            numbers.push_back(reader.line_number());
    return numbers;
}

// Runs the input; a run that ends early (an error) may leave lines untold.
void expect_every_line_told(const std::string& input, const ChainSettings& settings)
{
    LineReader reader(std::string_view(input), "test.cif");
    reader.keep_lines_as_read();
    WrittenLines files;
    Trace trace(reader, files, records_by_line(input));
    reader.tell(&trace);
    Splitter splitter(reader, files, settings);
    try {
        splitter.run();
    } catch (const RunError&) {
        return;
    } catch (const HeaderOverflow&) {
        return;
    }
    EXPECT_EQ(trace.faults, std::vector<std::string>{});
    std::vector<std::uint64_t> told;
    for (const auto& [line, fate] : trace.fates)
        told.push_back(line);
    EXPECT_EQ(told, non_blank_lines(input));
}

// Items to remove and items to keep in one set, so that a single run exercises both choices. Most
// of them are also among the pieces of random_input(), or begin one of them, so the random lines
// meet them too.
ChainSettings chosen()
{
    ChainSettings settings;
    for (const char* name : {"_shelx_res_file", "_shelx_hkl_file", "_shelx_fab_file", "_smtbx_masks", "_geom_angle",
                             "_chemical_formula_moiety"})
        settings.choices.add(name, Choice::remove);
    for (const char* name : {"_journal_paper_doi", "_database_code_depnum_ccdc_archive", "_atom_type",
                             "_publ_section_comment", "_refine_ls_wR_factor"})
        settings.choices.add(name, Choice::keep);
    return settings;
}

TEST(LineFates, EveryLineOfTheCorpusIsWrittenOrListedOnce)
{
    const std::filesystem::path corpus = CIFSPLIT_CORPUS;
    // The corpus is optional: without its folder the test is skipped, not failed. Only files
    // directly in the folder and ending in exactly ".cif" are read.
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    const ChainSettings plain;
    const ChainSettings with_choices = chosen();
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".cif")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Read as raw bytes, so that line ends reach the reader unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string input{std::istreambuf_iterator<char>(in), {}};
        expect_every_line_told(input, plain);
        expect_every_line_told(input, with_choices);
    }
}

// Lines of keywords and names, so that every rule reads and drops lines now and then.
std::string random_input(std::mt19937& random, std::size_t lines)
{
    const std::vector<std::string> pieces{
        "data_x", "loop_", "_atom_site_fract_x", "_atom_site_label", "#", ";", "END", "?", " ", "x", "1.0",
        "_atom_site_aniso_U_11", "_geom_bond_distance", "_geom_angle", "_chemical_formula_sum",
        "_chemical_formula_moiety", "_publ_author_name", "_publ_author_address", "_diffrn_standards_number",
        "_atom_type_symbol", "_audit_creation_method", "_database_code_depnum_ccdc_archive", "_journal_paper_doi",
        "_shelx_hkl_file", "_publ_section_comment", "_refine_ls_wR_factor_ref", "SHELX", "calc w", "not measured",
        "_cell_angle_alpha", "_exptl_crystal_density_diffrn"};
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 2);
    std::string input;
    for (std::size_t i = 0; i < lines; ++i) {
        // Counting down from 0, 1 or 2 to zero gives one to three pieces a line. About one time in
        // three no blank follows a piece, so that keywords also run together, as in "loop_#". A
        // line made only of " " is blank and must not be told.
        for (int n = count(random); n >= 0; --n)
            input += pieces[piece(random)] + (count(random) == 0 ? "" : " ");
        input += '\n';
    }
    return input;
}

TEST(LineFates, EveryRandomLineIsWrittenOrListedOnce)
{
    // A fixed seed, so that a failing round comes back when the same program is run again.
    std::mt19937 random(20260118);
    const ChainSettings plain;
    const ChainSettings with_choices = chosen();
    for (int round = 0; round < 400; ++round) {
        const std::string input = random_input(random, 120);
        SCOPED_TRACE(input);
        expect_every_line_told(input, plain);
        expect_every_line_told(input, with_choices);
        // The checks in the helper do not stop the test, so it stops here after the first bad
        // round; otherwise up to 400 whole inputs could be printed.
        if (HasFailure())
            return;
    }
}

}  // namespace
}  // namespace cifsplit
