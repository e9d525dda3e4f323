// The chain leaves out, for each line, the steps whose trigger cannot match
// its first character. Run with every step instead, it must do the same.

#include "chain/splitter.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <stdlib.h>
#include <string>
#include <vector>

#include "chain/block_start.h"
#include "io/errors.h"
#include "io/line_reader.h"
#include "rules/item_suppression.h"
#include "rules/loops.h"
#include "rules/space_group.h"
#include "rules/text_fields.h"
#include "rules/value_filters.h"

namespace cifsplit {
namespace {

// Everything the chain asks of the files, in order.
class Transcript final : public OutputFiles {
public:
    // Each call becomes a line of one text, so a single string comparison shows any difference in
    // content, in order or in where a file begins and ends.
    void create(std::string_view name) override { text += "create " + std::string(name) + "\n"; }
    void write(std::string_view head, std::string_view tail) override
    {
        text += std::string(head) + std::string(tail) + "\n";
    }
    void close() override { text += "close\n"; }

    std::string text;
};

// Returns what was asked of the files, followed by how the run ended. Two runs are equal only if
// they also finish, fail with the same message or overflow after the same output.
std::string run(const std::string& input, ChainPath path)
{
    LineReader reader(std::string_view(input), "test.cif");
    Transcript files;
    ChainSettings settings;
    // An inserted line, so that the comparison covers these lines as well as those of the input.
    settings.insert_lines = {std::string(Line("_inserted").all_columns())};
    // The path is all that differs between two runs on the same input.
    Splitter splitter(reader, files, settings, nullptr, path);
    try {
        splitter.run();
        files.text += "end";
    } catch (const RunError& error) {
        files.text += std::string("error: ") + error.what();
    } catch (const HeaderOverflow&) {
        files.text += "overflow";
    }
    return files.text;
}

// Lines made of the program's own texts, keywords and stray characters, so
// that every step is triggered now and then, at the start of a line and after it.
std::string random_input(std::mt19937& random, std::size_t lines)
{
    // The fixed pieces are joined below by the rules' own tables, so a text added to one of those
    // tables is tried here without a change to this list.
    std::vector<std::string> pieces{"data_x", "loop_", "_atom_site_fract_x", "_atom_site_label", "#", ";", "END",
                                    "?", "'?'", " ", "  ", "x", "1.0", "P21/c", "_atom_site_aniso_U_11",
                                    "_geom_bond_distance", "_geom_angle", "_chemical_formula_sum",
                                    "_cell_angle_alpha", "_exptl_crystal_density_diffrn", "_publ_author_name",
                                    "_publ_author_address", "_diffrn_standards_number", "_atom_type_symbol",
                                    std::string(space_group_item), "calc w", "Flack", "not measured"};
    for (const auto text : suppressed_prefixes)
        pieces.emplace_back(text);
    for (const auto text : text_field_items)
        pieces.emplace_back(text);
    for (const auto text : value_keywords)
        pieces.emplace_back(text);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 3);
    std::string input;
    for (std::size_t i = 0; i < lines; ++i) {
        // One to four pieces a line, with a blank after a piece only about one time in four. Most
        // pieces therefore run together, which puts triggers in the middle of words as well as at
        // the start of a line.
        for (int n = count(random); n >= 0; --n)
            input += pieces[piece(random)] + (count(random) == 0 ? " " : "");
        input += '\n';
    }
    return input;
}

TEST(ChainPath, LeavingOutUntriggeredStepsChangesNothingOnRandomLines)
{
    std::mt19937 random(20261222);
    for (int round = 0; round < 300; ++round) {
        const std::string input = random_input(random, 200);
        // The run with every step is the reference that the shorter path must match.
        const std::string expected = run(input, ChainPath::every_step);
        // Stops at the first difference and prints the input that caused it.
        ASSERT_EQ(run(input, ChainPath::skip_untriggered), expected) << input;
    }
}

TEST(ChainPath, LeavingOutUntriggeredStepsChangesNothingOnTheCorpus)
{
    const std::filesystem::path corpus = CIFSPLIT_CORPUS;
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".cif")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string input{std::istreambuf_iterator<char>(in), {}};
        // Goes on to the next file after a difference; the trace above names the file concerned.
        EXPECT_EQ(run(input, ChainPath::skip_untriggered), run(input, ChainPath::every_step));
    }
}

// The chain's run with the reader's pass over each chunk (where the processor
// has AVX2) and with the search over each line alone.
std::string run_both_searches(const std::string& input, std::string& scalar)
{
    ::unsetenv("CIFSPLIT_SCALAR_SCAN");
    std::string vector = run(input, ChainPath::skip_untriggered);
    ::setenv("CIFSPLIT_SCALAR_SCAN", "1", 1);
    scalar = run(input, ChainPath::skip_untriggered);
    ::unsetenv("CIFSPLIT_SCALAR_SCAN");
    return vector;
}

// Lines that hold the searched texts, whole, cut short, in other cases and
// at every place: past column 80, at a line's last bytes before CR LF or
// LF, after tabs and indented names, and long enough inputs that the
// memory reader's chunks (16, 32, then 64 KiB) end inside them.
TEST(ChainPath, ThePassOverEachChunkFindsWhatEachLineIsSearchedFor)
{
    std::vector<std::string> texts{"calc w", "Flack", "Fc^*^", "xtal", "XTAL", "SIR97", "MSC/AFC",
                                   "not measured", "Not_measured", "H atoms riding", "international"};
    for (const auto text : value_keywords)
        texts.emplace_back(text);
    std::mt19937 random(20270102);
    std::uniform_int_distribution<std::size_t> text(0, texts.size() - 1);
    std::uniform_int_distribution<int> small(0, 7);
    std::uniform_int_distribution<std::size_t> column(0, 100);
    const auto variant = [&](std::string t) {
        switch (small(random)) {
        case 0:
            return t.substr(0, t.size() - 1);  // cut short
        case 1:
            t[0] = static_cast<char>(t[0] ^ 0x20);  // the other case
            return t;
        case 2:
            t[t.size() / 2] = '\t';
            return t;
        default:
            return t;
        }
    };
    const std::vector<std::string> starts{"", "_x ", "  _atom_site_label ", "\t", "    ", "data_a", "loop_ ", "# ", ";"};
    const std::vector<std::string> ends{"\n", "\r\n", " \n", "\t\r\n"};
    for (int round = 0; round < 12; ++round) {
        std::string input;
        while (input.size() < 150 * 1024) {
            std::string line = starts[static_cast<std::size_t>(small(random)) % starts.size()];
            // A text at a chosen column, often near 80 or at the line's end.
            const std::size_t at = small(random) < 3 ? 74 + static_cast<std::size_t>(small(random)) : column(random);
            line += std::string(at > line.size() ? at - line.size() : 0, small(random) < 2 ? 'x' : ' ');
            line += variant(texts[text(random)]);
            if (small(random) < 4)
                line += " " + variant(texts[text(random)]);
            input += line + ends[static_cast<std::size_t>(small(random)) % ends.size()];
        }
        std::string scalar;
        const std::string vector = run_both_searches(input, scalar);
        ASSERT_EQ(vector, scalar) << "round " << round;
    }
    // Each text across the end of the first chunk, at each byte.
    for (const auto& t : texts)
        for (std::size_t before = 0; before <= t.size(); ++before) {
            std::string input = "data_a\n";
            const std::size_t fill = RecordReader::first_read_size - before - input.size();
            for (std::size_t i = 0; i + 41 < fill; i += 41)
                input += std::string(40, 'y') + "\n";
            input += std::string(fill - (input.size() - 7), 'z') + t + " 1\n" + t + "\n";
            ASSERT_EQ(input.find(t), RecordReader::first_read_size - before);
            std::string scalar;
            const std::string vector = run_both_searches(input, scalar);
            ASSERT_EQ(vector, scalar) << t << " " << before;
        }
    // Random lines as the chain's own test makes them.
    for (int round = 0; round < 100; ++round) {
        const std::string input = random_input(random, 200);
        std::string scalar;
        const std::string vector = run_both_searches(input, scalar);
        ASSERT_EQ(vector, scalar) << input;
    }
}

}  // namespace
}  // namespace cifsplit
