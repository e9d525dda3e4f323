// The loop rules: the loop state, the screening of loops after the atom sites,
// the loop header read, and the "loop_" before an atom-site label.

#include "rules/loops.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "near_miss.h"
#include "io/line_reader.h"
#include "io/errors.h"

namespace cifsplit {
namespace {

// Keeps what a rule writes, in order.
class RecordedLines final : public LineSink {
public:
    // Each call becomes one entry with head and tail joined, so a rule may split a line as it
    // likes. The text is copied, since a view need not stay valid after the call.
    void write(std::string_view head, std::string_view tail) override
    {
        lines.emplace_back(std::string(head) + std::string(tail));
    }

    std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

constexpr LoopState before = LoopState::before_atom_sites;
constexpr LoopState screening = LoopState::screening;
constexpr LoopState rejecting = LoopState::rejecting;

const char* name_of(LoopState state)
{
    switch (state) {
    case LoopState::before_atom_sites: return "before atom sites";
    case LoopState::screening: return "screening";
    case LoopState::rejecting: return "rejecting";
    }
    return "?";
}

// The next record of the reader, or "<end>".
std::string next_text(LineReader& reader)
{
    Line line;
    return reader.read(line) ? std::string(line.text()) : "<end>";
}

// Runs the call and demands a RunError with the exact message; returning normally is a failure
// too. The message holds the file name, so the reader used by the call must have been made as
// 'multi.cif'. An exception of another type is not caught here and goes on to gtest.
template <typename Call>
void expect_end_of_file_error(Call call)
{
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
        EXPECT_STREQ(error.what(), "unexpected end of file in 'multi.cif'");
    }
}

struct StateCase {
    LoopState from;
    const char* line;
    LoopState to;
};

TEST(AtomLoopUpdate, EveryStateTransition)
{
    // A line beginning with _atom_site_fract_x leads to screening from whichever state, and loop_
    // ends a rejection but leaves before_atom_sites as it is. The other lines change nothing:
    // _atom_site_fract_ is a character short, _atom_site_fract_X differs in case and loop lacks
    // its underscore.
    const StateCase cases[] = {
        {before, "_atom_site_fract_x", screening},
        {screening, "_atom_site_fract_x", screening},
        {rejecting, "_atom_site_fract_x", screening},
        {before, "_atom_site_fract_x_extra 1", screening},
        {before, "loop_", before},
        {screening, "loop_", screening},
        {rejecting, "loop_", screening},
        {before, "_atom_site_fract_", before},
        {rejecting, "_atom_site_fract_y", rejecting},
        {rejecting, "_atom_site_fract_X", rejecting},
        {screening, "_cell_length_a 5.0", screening},
        {rejecting, "loop", rejecting},
        {rejecting, "C1 0.1 0.2 0.3", rejecting},
        {before, "data_x", before},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.from)) + ", '" + c.line + "'");
        LoopState state = c.from;
        EXPECT_EQ(atom_loop_update(Line(c.line), state), Outcome::passed_on);
        EXPECT_EQ(state, c.to) << name_of(state);
    }
}

TEST(RejectedLoopRule, DropsALoopsLinesUpToTheNextItem)
{
    struct Case {
        const char* what;
        bool in_headers;
        bool in_text_field;
        const char* line;
        Outcome outcome;
        LoopState to;
    };
    // What a data name means depends on its place. _geom_angle is dropped as a header name or as
    // text of a field, but _cell_length_a 5, with neither bit set, is a new item: it ends the
    // rejection, puts the state back to screening and is passed on.
    const Case cases[] = {
        {"a row", false, false, "C1 C2 109.5", Outcome::read_next_line, rejecting},
        {"a header name", true, false, "_geom_angle", Outcome::read_next_line, rejecting},
        {"a data name in a text field", false, true, "_geom_angle 1", Outcome::read_next_line, rejecting},
        {"a line of a text field", false, true, "text", Outcome::read_next_line, rejecting},
        {"a data name after the values", false, false, "_cell_length_a 5", Outcome::passed_on, screening},
        {"a field's closing line", false, false, ";", Outcome::read_next_line, rejecting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Line line(c.line);
        // The line is built by hand and not read in context, so the test sets the bits that tell
        // the rule where the line stands.
        line.set_syntax((c.in_headers ? Line::loop_headers_bit : 0) | (c.in_text_field ? Line::text_field_bit : 0));
        LoopState state = rejecting;
        EXPECT_EQ(rejected_loop_rule(line, state), c.outcome);
        EXPECT_EQ(state, c.to) << name_of(state);
    }
    // Outside the rejecting state the same row must be passed on and the state left alone, or rows
    // of kept loops would be lost.
    for (const LoopState other : {before, screening}) {
        LoopState state = other;
        EXPECT_EQ(rejected_loop_rule(Line("C1 C2 109.5"), state), Outcome::passed_on);
        EXPECT_EQ(state, other);
    }
}

// One loop_ met while screening. The line field is compared only on a rerun and stays empty in the
// other rows.
struct ScreenCase {
    const char* what;
    std::string after_loop;  // what the reader holds after "loop_"
    Outcome outcome;
    LoopState state;   // afterwards
    std::string line;  // the line afterwards, on a rerun
    Lines written;
    std::string next;  // what the reader gives next
};

TEST(LoopScreenRule, OnlyBondAndDisplacementLoopsSurvive)
{
    // The first non-blank line after loop_ decides. A name beginning with _geom_bond_ or
    // _atom_site_aniso_ has loop_ and itself written, without indentation; another name sets the
    // state to rejecting with nothing written. A loop keyword or block start found there is no
    // header name: it is handed back, the first loop_ is dropped and screening goes on.
    const ScreenCase cases[] = {
        {"bond loop", "_geom_bond_atom_site_label_1\n_geom_bond_distance\n", Outcome::read_next_line,
         screening, "", {"loop_", "_geom_bond_atom_site_label_1"}, "_geom_bond_distance"},
        {"displacement loop", "\n\n_atom_site_aniso_label\nC1\n", Outcome::read_next_line, screening, "",
         {"loop_", "_atom_site_aniso_label"}, "C1"},
        {"angle loop", "_geom_angle_atom_site_label_1\nC1\n", Outcome::read_next_line, rejecting, "", {},
         "C1"},
        {"second atom-site loop", "_atom_site_label\n", Outcome::read_next_line, rejecting, "", {}, "<end>"},
        {"bond prefix cut", "_geom_bond\n", Outcome::read_next_line, rejecting, "", {}, "<end>"},
        {"bond prefix changed", "_geom_bondXdistance\n", Outcome::read_next_line, rejecting, "", {}, "<end>"},
        {"displacement prefix cut", "_atom_site_aniso\n", Outcome::read_next_line, rejecting, "", {},
         "<end>"},
        {"displacement prefix changed", "_atom_site_anisoXlabel\n", Outcome::read_next_line, rejecting, "",
         {}, "<end>"},
        {"a loop keyword is handed back", "\nloop_\n_geom_bond_distance\n", Outcome::rerun_rules,
         screening, "loop_", {}, "_geom_bond_distance"},
        {"a block start is handed back", "data_b\n_cell_length_a 5\n", Outcome::rerun_rules, screening,
         "data_b", {}, "_cell_length_a 5"},
        {"an indented header", "   _geom_bond_distance\n", Outcome::read_next_line, screening, "",
         {"loop_", "_geom_bond_distance"}, "<end>"},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.what);
        LineReader reader(std::string_view(c.after_loop), "multi.cif");
        RecordedLines out;
        LoopState state = screening;
        Line line("loop_");
        EXPECT_EQ(loop_screen_rule(line, state, reader, out), c.outcome);
        EXPECT_EQ(state, c.state) << name_of(state);
        if (c.outcome == Outcome::rerun_rules) {
            EXPECT_EQ(line.text(), c.line);
        }
        // Compared in every row, so that a rejected loop may not leave a bare loop_ in the output.
        EXPECT_EQ(out.lines, c.written);
        // The rule reads no further than the deciding line: after the bond loop's first name,
        // _geom_bond_distance is still in the reader.
        EXPECT_EQ(next_text(reader), c.next);
    }
}

TEST(LoopScreenRule, ActsOnlyOnLoopKeywordsWhileScreening)
{
    // The first two rows have the keyword but the wrong state, the others the right state but no
    // whole keyword in column one.
    const std::pair<LoopState, const char*> cases[] = {
        {before, "loop_"},   {rejecting, "loop_"}, {screening, "loop"},
        {screening, "_geom_bond_distance"}, {screening, " loop_"},
    };
    for (const auto& [from, text] : cases) {
        SCOPED_TRACE(std::string(name_of(from)) + ", '" + text + "'");
        LineReader reader(std::string_view("_geom_angle\n"), "multi.cif");
        RecordedLines out;
        LoopState state = from;
        Line line(text);
        EXPECT_EQ(loop_screen_rule(line, state, reader, out), Outcome::passed_on);
        EXPECT_EQ(state, from);
        EXPECT_TRUE(out.lines.empty());
        EXPECT_EQ(next_text(reader), "_geom_angle");
    }
}

TEST(LoopScreenRule, EndOfInputIsAnError)
{
    // Blank lines are skipped in the search for a name, so the second input ends the same way as
    // the empty one.
    for (const std::string after_loop : {"", "\n  \n"}) {
        LineReader reader(std::string_view(after_loop), "multi.cif");
        RecordedLines out;
        LoopState state = screening;
        Line line("loop_");
        expect_end_of_file_error([&] { loop_screen_rule(line, state, reader, out); });
    }
}

// One loop_ given to loop_header_rule. There is no outcome field, since each row ends in a rerun
// with the deciding line in place of loop_.
struct HeaderCase {
    const char* what;
    std::string after_loop;  // what the reader holds after "loop_"
    bool keeps_loop;         // "loop_" written and noted as the last kept line
    std::string line;        // the line handed back for a rerun
    std::string next;        // what the reader gives next
};

TEST(LoopHeaderRule, ReadsToTheFirstKeptDataNameAndHandsItBack)
{
    // A loop headed by a suppressed name goes whole, header names and values, up to the next data
    // name or keyword: in the fourth row two names and two values vanish and _cell_length_a 5 is
    // handed back. After values, another _atom_type name is still dropped with the loop, while
    // _audit_creation_method is handed back with its value unread. The prefix ends before the
    // underscore, so _atom_typeX is dropped and _atom_typ kept.
    const HeaderCase cases[] = {
        {"an ordinary loop", "_geom_angle_atom_site_label_1\n_geom_angle\n", true,
         "_geom_angle_atom_site_label_1", "_geom_angle"},
        {"blank lines first", "\n  \n_cell_x\n", true, "_cell_x", "<end>"},
        {"an indented header", "    _symmetry_equiv_pos_as_xyz\n'x,y,z'\n", true,
         "_symmetry_equiv_pos_as_xyz", "'x,y,z'"},
        {"a suppressed item heads it", "_audit_author_name\n_audit_author_address\n'Doe, J.'\n'Here'\n"
                                       "_cell_length_a 5\n", false, "_cell_length_a 5", "<end>"},
        {"a bare suppressed name heads it", "_diffrn_source\n'tube'\n_cell_x\n", false, "_cell_x", "<end>"},
        {"atom types", "_atom_type_symbol\n_atom_type_scat_source\nC 'Intl. Tab.'\nH x\n_cell_x\n", false,
         "_cell_x", "<end>"},
        {"atom-type prefix without its underscore", "_atom_typeX\n1\n_cell_x\n", false, "_cell_x", "<end>"},
        {"atom types after a data line", "_atom_type_symbol\nC\n_atom_type_extra\nD\n_cell_x\n", false,
         "_cell_x", "<end>"},
        {"diffraction standards", "_diffrn_standard_refln_index_h\n_diffrn_standard_refln_index_k\n1 2\n"
                                  "_cell_x\n", false, "_cell_x", "<end>"},
        {"a suppressed item after a data line ends the read", "_atom_type_symbol\nC\n_audit_creation_method\n"
                                                              "'by hand'\n", false,
         "_audit_creation_method", "'by hand'"},
        {"a loop keyword ends the read", "loop_\n_cell_x\n", false, "loop_", "_cell_x"},
        {"a block start ends the read", "\ndata_b\n_cell_x\n", false, "data_b", "_cell_x"},
        {"a loop keyword ends a dropped loop", "_audit_author_name\n'Doe, J.'\nloop_\n_geom_angle\n", false,
         "loop_", "_geom_angle"},
        {"near miss of the atom-type prefix", "_atom_typ\n1\n", true, "_atom_typ", "1"},
        {"near miss of the standards prefix", "_diffrn_standarX\n", true, "_diffrn_standarX", "<end>"},
        {"near miss of a suppressed item", "_audit\n", true, "_audit", "<end>"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        LineReader reader(std::string_view(c.after_loop), "multi.cif");
        RecordedLines out;
        Line line("loop_");
        LastKept last_kept;  // as after "_cell_volume 100"
        EXPECT_EQ(loop_header_rule(line, last_kept, reader, out), Outcome::rerun_rules);
        EXPECT_EQ(line.text(), c.line);
        EXPECT_EQ(out.lines, c.keeps_loop ? Lines{"loop_"} : Lines{});
        // The flag must go with the written loop_. atom_site_label_rule writes a loop_ of its own
        // unless the last kept line was a loop keyword or an atom-site name, so a missed note
        // would double the keyword.
        EXPECT_EQ(last_kept.loop_or_atom_site, c.keeps_loop);
        EXPECT_EQ(next_text(reader), c.next);
    }
}

TEST(LoopHeaderRule, PassesOnEveryOtherLine)
{
    // The keyword counts only whole and in column one, so a blank, a tab or an underscore before
    // it is enough to pass the line on.
    for (const char* text : {"loop", " loop_", "_loop_", "_cell_length_a 5.0", "\tloop_"}) {
        SCOPED_TRACE(text);
        LineReader reader(std::string_view("_cell_x\n"), "multi.cif");
        RecordedLines out;
        Line line(text);
        LastKept last_kept;  // as after "_cell_volume 100"
        EXPECT_EQ(loop_header_rule(line, last_kept, reader, out), Outcome::passed_on);
        EXPECT_TRUE(out.lines.empty());
        EXPECT_FALSE(last_kept.loop_or_atom_site);
        EXPECT_EQ(next_text(reader), "_cell_x");
    }
}

TEST(LoopHeaderRule, TheInputMayEndInALoopItDropsButNotBeforeItsNames)
{
    // Three of these inputs must fail: the first two end before a name has come, and the last ends
    // inside the text field opened by its lone semicolon. The third has its name, so its end is no
    // error.
    for (const std::string after_loop : {"", "\n\n", "_symmetry_equiv_pos_as_xyz\n", "_atom_type_symbol\nC\n;\nopen\n"}) {
        SCOPED_TRACE("'" + after_loop + "'");
        LineReader reader(std::string_view(after_loop), "multi.cif");
        RecordedLines out;
        Line line("loop_");
        LastKept last_kept;
        if (after_loop.starts_with("_sym")) {
            // A kept loop's name is handed back: the chain reads on.
            EXPECT_EQ(loop_header_rule(line, last_kept, reader, out), Outcome::rerun_rules);
            continue;
        }
        expect_end_of_file_error([&] { loop_header_rule(line, last_kept, reader, out); });
        // Nothing may be written before the error, as loop_ is held back until a name shows that
        // the loop is kept.
        EXPECT_TRUE(out.lines.empty());
    }
    // Here the end falls after the names of a dropped loop and outside an open field, which is a
    // proper end. There is no line to hand back, so the outcome is read_next_line and not a rerun.
    for (const std::string after_loop : {"_audit_author_name\n", "_atom_type_symbol\nC\nH\n",
                                         "_atom_type_symbol\n;\ncarbon\n;\n\n", "_diffrn_standard_refln_index_h\n1\n"}) {
        SCOPED_TRACE("'" + after_loop + "'");
        LineReader reader(std::string_view(after_loop), "multi.cif");
        RecordedLines out;
        Line line("loop_");
        LastKept last_kept;
        EXPECT_EQ(loop_header_rule(line, last_kept, reader, out), Outcome::read_next_line);
        EXPECT_TRUE(out.lines.empty());
        EXPECT_EQ(next_text(reader), "<end>");
    }
}

TEST(LineDropRules, EndMarkersAndDiffractionStandards)
{
    // The marker is a bare prefix in column one and in capitals, so ENDX is dropped with END.
    for (const char* text : {"END", "END of data", "ENDX"})
        EXPECT_EQ(end_marker_rule(Line(text)), Outcome::read_next_line) << text;
    for (const char* text : {"EN", "ENX", "end", " END", "_END"})
        EXPECT_EQ(end_marker_rule(Line(text)), Outcome::passed_on) << text;
    // The prefix is _diffrn_standard without a following underscore, which takes in the
    // _diffrn_standards_ names as well.
    for (const char* text : {"_diffrn_standard", "_diffrn_standards_number 3", "_diffrn_standards_decay_% 1"})
        EXPECT_EQ(diffrn_standard_rule(Line(text)), Outcome::read_next_line) << text;
    for (const char* text : {"_diffrn_standar 3", "_diffrn_standarX 3", "_diffrn_source 'tube'"})
        EXPECT_EQ(diffrn_standard_rule(Line(text)), Outcome::passed_on) << text;
}

struct LabelCase {
    const char* line;
    const char* saved;  // the last line kept
    bool writes_loop;
};

TEST(AtomSiteLabelRule, WritesALoopKeywordOnlyOutsideALoopHeader)
{
    // A label needs a loop_ before it unless the line kept last shows that a header is already
    // open, by beginning with loop_ or _atom_site_. The underscore at the end matters:
    // _atom_sites_solution_primary belongs to no such header, so loop_ is written after it.
    const LabelCase cases[] = {
        {"_atom_site_label", "_cell_volume 100", true},
        {"_atom_site_label", "", true},
        {"_atom_site_label", "loop_", false},
        {"_atom_site_label", "loop_ _atom_site_label", false},
        {"_atom_site_label", "_atom_site_type_symbol", false},
        {"_atom_site_label", "_atom_site_", false},
        {"_atom_site_label", "_atom_sites_solution_primary direct", true},
        {"_atom_site_label", "_atom_siteXtype", true},
        {"_atom_site_label", "loop", true},
        {"_atom_site_label", "C1 0.1 0.2 0.3", true},
        {"_atom_site_label_x", "_cell_volume 100", true},
        {"_atom_site_labe", "_cell_volume 100", false},
        {"_atom_site_labeX", "_cell_volume 100", false},
        {"_atom_site_fract_x", "_cell_volume 100", false},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " after '" + c.saved + "'");
        RecordedLines out;
        LastKept last_kept;
        // The saved line goes through note, so the test covers how a kept line is judged as well
        // as what the rule does with the answer.
        last_kept.note(Line(c.saved));
        EXPECT_EQ(atom_site_label_rule(Line(c.line), last_kept, out), Outcome::passed_on);
        EXPECT_EQ(out.lines, c.writes_loop ? Lines{"loop_"} : Lines{});
    }
}

}  // namespace
}  // namespace cifsplit
