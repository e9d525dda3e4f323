// --remove, --keep and --removed: the items a user chooses, and the record of
// every removed line, as the files show them.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace cifsplit::testing {
namespace {

// Builds runs of cifsplit as data: options, input files, and the exact files, standard error and
// status expected back. listed() makes the runs that write a removal record, usage_error() those
// refused for a bad argument, and unmatched() those judged by what standard error says of unused
// names. Three INSTANTIATE blocks hand these to the parameterised suite Runs, and the TEST bodies
// between them call run_cifsplit themselves to check standard output, an existing record and a
// failing run. Expected text is written out in full, so a change to an input shifts the line
// numbers expected in its rows.
const std::string header_row = "file\tinput\tline\treason\ttext\n";

// One row of the record, for the input multi.cif.
std::string row(const std::string& file, int line, const std::string& reason, const std::string& text)
{
    return file + "\tmulti.cif\t" + std::to_string(line) + "\t" + reason + "\t" + text + "\n";
}

// A run of `input` as multi.cif with these options and --removed=removed.tsv.
RunCase listed(const char* name, std::vector<std::string> options, const std::string& input, Folder created,
               const std::string& rows)
{
    // Both go behind the case's own options, so the input is the last argument and an option with
    // a separate value, such as "-i", "_inserted", keeps its pair together. The name multi.cif
    // must match the one row() writes.
    options.push_back("--removed=removed.tsv");
    options.push_back("multi.cif");
    // The record is expected even when rows is empty: a run that removes nothing still leaves a
    // removed.tsv holding the header alone. A case therefore lists only its .cif files in created
    // and must not add the record itself.
    created["removed.tsv"] = header_row + rows;
    // Status and err are not named here, so they stay at the defaults of RunCase; with_err()
    // replaces the second for a run that also reports something.
    RunCase c{.name = name, .before = {{"multi.cif", input}}, .answers = "", .created = std::move(created), .out = ""};
    // Set apart from the initialiser, since a designated initialiser cannot name a member of a
    // member. This moves the options away, so whatever is to be appended has to be appended before
    // it.
    c.options.arguments = std::move(options);
    return c;
}

RunCase usage_error(const char* name, std::string argument, const std::string& report)
{
    // The input is one that would give a 1.cif if the run got that far, so the status of 2 can
    // come from the argument alone. The report is passed without the program's name and without
    // the closing hint, which are the same for each refusal and are added here.
    RunCase c{.name = name, .before = {{"multi.cif", "data_x\n_chemical_formula_sum C\n"}}, .answers = "",
              .status = 2, .err = "cifsplit: " + report + "\nTry 'cifsplit --help'.\n", .out = ""};
    c.options.arguments = {std::move(argument), "multi.cif"};
    return c;
}

// Takes a finished case by value and changes its err only, so the files, the rows and the status
// set up by listed() still hold. The text must be the whole of standard error, with the program's
// name and the newline.
RunCase with_err(RunCase c, std::string err)
{
    c.err = std::move(err);
    return c;
}

// A reflection file embedded as a text field, 10,000 lines of it.
RunCase embedded_reflections()
{
    std::string field = ";\n";
    std::string rows = row("1.cif", 3, "removed item", "_shelx_hkl_file") +
                       row("1.cif", 4, "value of a removed item", ";");
    for (int i = 0; i < 10000; ++i) {
        // The first number runs from 0 to 19 and starts again, so neighbouring lines differ and a
        // line listed under another's number would show. The leading blanks belong to the text and
        // must come through into the record.
        const std::string line = "   " + std::to_string(i % 20) + "   2   3     100.00      1.00";
        field += line + "\n";
        rows += row("1.cif", 5 + i, "value of a removed item", line);
    }
    field += ";\n";
    rows += row("1.cif", 10005, "value of a removed item", ";");
    // The record is to hold 10,003 rows: the name, two semicolons and 10,000 lines. The
    // _cell_length_b after the field shows that the removal stops at the closing semicolon and
    // does not run on into the next item.
    return listed("an_embedded_reflection_file_goes_whole", {"--remove=_shelx_hkl_file"},
                  "data_x\n_cell_length_a 5.0\n_shelx_hkl_file\n" + field + "_cell_length_b 6.0\n",
                  {{"1.cif", "data_1\n_cell_length_a 5.0\n_cell_length_b 6.0\n"}}, rows);
}

// A data name of `width` characters.
std::string name_of_width(std::size_t width) { return "_" + std::string(width - 1, 'n'); }

const std::string mask_loop = "loop_\n_smtbx_masks_void_nr\n_smtbx_masks_void_volume\n1 120.5\n2 98.0\n";

// A chosen name also covers longer names that begin with it, which is why several can claim one
// line. In the_longest_match_decides, _refine_special_details is covered by _refine alone and
// stays; _refine_ls_R_factor_gt is covered by _refine and the longer _refine_ls, so it goes;
// _refine_ls_wR_factor_ref is covered by its own full name, the longest of three, and stays.
// Expected rows stand in input order, whichever option caused them. Case names become part of test
// names, where gtest takes only letters, digits and underscores and no duplicates within one
// instantiation.
INSTANTIATE_TEST_SUITE_P(
    Choices, Runs,
    ::testing::Values(
        embedded_reflections(),
        listed("a_loop_headed_by_a_removed_name_goes_whole", {"--remove=_smtbx_masks"},
               "data_x\n_cell_length_a 5.0\n" + mask_loop + "_cell_length_b 6.0\n",
               {{"1.cif", "data_1\n_cell_length_a 5.0\n_cell_length_b 6.0\n"}},
               row("1.cif", 3, "loop of a removed item", "loop_") +
                   row("1.cif", 4, "loop of a removed item", "_smtbx_masks_void_nr") +
                   row("1.cif", 5, "loop of a removed item", "_smtbx_masks_void_volume") +
                   row("1.cif", 6, "loop of a removed item", "1 120.5") +
                   row("1.cif", 7, "loop of a removed item", "2 98.0")),
        // A column is never taken out: the rows would pair names with wrong values.
        listed("a_removed_name_among_later_headers_leaves_the_loop_whole", {"--remove=_smtbx_masks_void_volume"},
               "data_x\n_cell_length_a 5.0\n" + mask_loop,
               {{"1.cif", "data_1\n_cell_length_a 5.0\n" + mask_loop}}, ""),
        // The block's first line still tells that it is a structure: it gets the header before it.
        listed("the_first_kept_line_of_a_block_is_removed_with_its_field", {"--remove=_chemical_name_common"},
               "data_a\n_journal_name_full 'J'\n_chemical_formula_sum C\n"
               "data_b\n_chemical_name_common\n;\nsalt\n;\n_chemical_formula_sum D\n",
               {{"1.cif", "data_1\n_journal_name_full 'J'\n_chemical_formula_sum C\n"},
                {"2.cif", "data_2\n_journal_name_full 'J'\n_chemical_formula_sum D\n"}},
               row("2.cif", 5, "removed item", "_chemical_name_common") +
                   row("2.cif", 6, "value of a removed item", ";") + row("2.cif", 7, "value of a removed item", "salt") +
                   row("2.cif", 8, "value of a removed item", ";")),
        listed("a_kept_doi_keeps_its_value_on_the_next_line", {"--keep=_journal_paper_doi"},
               "data_x\n_journal_name_full 'J'\n_journal_paper_doi\n  10.1107/S0108270112345678\n"
               "_journal_paper_code xy1234\n_chemical_formula_sum C\n",
               {{"1.cif", "data_1\n_journal_name_full 'J'\n_journal_paper_doi\n  10.1107/S0108270112345678\n"
                          "_chemical_formula_sum C\n"}},
               row("1.cif", 5, "removed item", "_journal_paper_code xy1234")),
        listed("a_kept_doi_keeps_a_value_holding_a_stock_phrase", {"--keep=_journal_paper_doi"},
               "data_x\n_journal_name_full 'J'\n_journal_paper_doi\n'10.1000/International-2024'\n"
               "'International'\n_chemical_formula_sum C\n",
               {{"1.cif", "data_1\n_journal_name_full 'J'\n_journal_paper_doi\n'10.1000/International-2024'\n"
                          "_chemical_formula_sum C\n"}},
               row("1.cif", 5, "stock phrase", "'International'")),
        // Written after the header, the inserted lines and the replayed header; the next line decides the block's start.
        listed("a_kept_deposition_number_right_after_data",
               {"--keep=_database_code_depnum_ccdc_archive", "-i", "_inserted"},
               "data_a\n_journal_name_full 'J'\n_chemical_formula_sum C\n"
               "data_b\n_database_code_depnum_ccdc_archive 'CCDC 123456'\n_audit_creation_method x\n"
               "_chemical_formula_sum D\n",
               {{"1.cif", "data_1\n_inserted"
                              "\n_journal_name_full 'J'\n_chemical_formula_sum C\n"},
                {"2.cif", "data_2\n_inserted"
                              "\n_journal_name_full 'J'\n_database_code_depnum_ccdc_archive 'CCDC 123456'\n"
                              "_chemical_formula_sum D\n"}},
               row("2.cif", 6, "block start", "_audit_creation_method x")),
        listed("a_kept_text_field_item_keeps_its_field_untouched", {"--keep=_publ_section_comment"},
               "data_x\n_cell_length_a 5.0\n_publ_section_comment\n;\nSolved with SHELXS.\n# not a comment\n;\n"
               "_publ_section_abstract\n;\nAbstract.\n;\n",
               {{"1.cif", "data_1\n_cell_length_a 5.0\n_publ_section_comment\n;\nSolved with SHELXS.\n"
                          "# not a comment\n;\n"}},
               row("1.cif", 8, "text field", "_publ_section_abstract") + row("1.cif", 9, "text field", ";") +
                   row("1.cif", 10, "text field", "Abstract.") + row("1.cif", 11, "text field", ";")),
        // The longest name decides; between two of one length --remove wins.
        // The keep of _cell_length_b loses every line to the removal: it decided none.
        with_err(listed("the_longest_match_decides",
               {"--keep=_refine", "--remove=_refine_ls", "--keep=_refine_ls_wR_factor_ref", "--keep=_cell_length_b",
                "--remove=_cell_length_b"},
               "data_x\n_cell_length_a 5.0\n_cell_length_b 6.0\n_refine_special_details\n;\nRiding H.\n;\n"
               "_refine_ls_R_factor_gt 0.03\n_refine_ls_wR_factor_ref 0.08\n",
               {{"1.cif", "data_1\n_cell_length_a 5.0\n_refine_special_details\n;\nRiding H.\n;\n"
                          "_refine_ls_wR_factor_ref 0.08\n"}},
               row("1.cif", 3, "removed item", "_cell_length_b 6.0") +
                   row("1.cif", 8, "removed item", "_refine_ls_R_factor_gt 0.03")),
                 "cifsplit: --keep=_cell_length_b matched nothing\n"),
        // A loop headed by a kept name stays whole, after the atom sites too.
        listed("a_loop_headed_by_a_kept_name_stays_whole", {"--keep=_atom_type", "--keep=_geom_angle"},
               "data_x\n_cell_length_a 5.0\nloop_\n_atom_type_symbol\n_atom_type_scat_source\nC x\n"
               "loop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.1\n"
               "loop_\n_geom_angle_atom_site_label_1\n_geom_angle\nC1 109.5\n",
               {{"1.cif", "data_1\n_cell_length_a 5.0\nloop_\n_atom_type_symbol\n_atom_type_scat_source\nC x\n"
                          "loop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.1\n"
                          "loop_\n_geom_angle_atom_site_label_1\n_geom_angle\nC1 109.5\n"}},
               ""),
        // Lines that several value rules drop are listed under the first rule of the chain.
        listed("a_line_that_several_rules_drop_is_listed_under_the_first", {},
               "data_x\n_chemical_formula_sum C\n_chemical_melting_point 'not measured' ?\n"
               "_exptl_crystal_density_meas ? 'not measured by SHELX'\n"
               "_exptl_absorpt_process_details 'not measured with SHELX'\n",
               {{"1.cif", "data_1\n_chemical_formula_sum C\n"}},
               row("1.cif", 3, "unknown value", "_chemical_melting_point 'not measured' ?") +
                   row("1.cif", 4, "unknown value", "_exptl_crystal_density_meas ? 'not measured by SHELX'") +
                   row("1.cif", 5, "not measured", "_exptl_absorpt_process_details 'not measured with SHELX'")),
        // Tab, CR and backslash escaped; a line before the first block has no file, nor a block that got none.
        listed("rows_are_escaped_and_name_no_file_where_none_was_made", {},
               "# a\tb\\c\rd\r\nnote\ndata_x\n_chemical_formula_sum C\ndata_y\n_audit_creation_date 2024\n",
               {{"1.cif", "data_1\n_chemical_formula_sum C\n"}},
               row("", 1, "comment", "# a\\tb\\\\c\\rd") + row("", 2, "before the first block", "note") +
                   row("", 5, "block start", "data_y") + row("", 6, "block start", "_audit_creation_date 2024")),
        usage_error("a_removed_name_must_begin_with_an_underscore", "--remove=cell",
                    "option '--remove' needs a data name: 'cell' is none (a data name begins with '_')"),
        usage_error("a_kept_name_holds_no_blank", "--keep=_cell length",
                    "option '--keep' needs a data name: '_cell length' is none (a data name holds no blank)"),
        // A line's 80 columns hold a name of 80 characters, and no longer one.
        listed("a_name_as_wide_as_a_line", {"--remove=" + name_of_width(80)},
               "data_x\n_cell_length_a 5.0\n" + name_of_width(80) + " 1\n_cell_length_b 6.0\n",
               {{"1.cif", "data_1\n_cell_length_a 5.0\n_cell_length_b 6.0\n"}},
               row("1.cif", 3, "removed item", name_of_width(80) + " 1")),
        usage_error("a_removed_name_wider_than_a_line", "--remove=" + name_of_width(81),
                    "option '--remove' needs a data name: '" + name_of_width(81) +
                        "' is none (a name longer than 80 characters matches no line)"),
        usage_error("a_kept_name_wider_than_a_line", "--keep=" + name_of_width(200),
                    "option '--keep' needs a data name: '" + name_of_width(200) +
                        "' is none (a name longer than 80 characters matches no line)"),
        usage_error("an_empty_name", "--keep=", "option '--keep' needs a data name: '' is none (a data name begins with '_')"),
        usage_error("an_empty_file_name", "--removed=", "option '--removed' needs a file name")),
    case_name);

TEST(Removed, GoesToStandardOutputWithDash)
{
    RunOptions options;
    options.arguments = {"--removed=-", "multi.cif"};
    const RunResult run = run_cifsplit({{"multi.cif", "data_x\n_cell_length_a 5.0\n# note\n"}}, "", options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, header_row + row("1.cif", 3, "comment", "# note"));
}

// A record already in the folder is never overwritten. The same folder serves as the input and as
// the expected result, so the run must leave "mine" as it was and also leave no 1.cif behind,
// although multi.cif alone would have given one.
TEST(Removed, IsCreatedNew)
{
    RunOptions options;
    options.arguments = {"--removed=removed.tsv", "multi.cif"};
    const Folder before{{"multi.cif", "data_x\n_cell_length_a 5.0\n"}, {"removed.tsv", "mine\n"}};
    const RunResult run = run_cifsplit(before, "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cifsplit: cannot create 'removed.tsv': File exists\n");
    EXPECT_EQ(run.files, before);
}

// A run that fails lists what it removed up to the failure.
TEST(Removed, ListsWhatWentBeforeAnError)
{
    RunOptions options;
    options.arguments = {"--removed=removed.tsv", "multi.cif"};
    const RunResult run =
        run_cifsplit({{"multi.cif", "data_x\n_cell_length_a 5.0\n# note\n_publ_section_comment\n;\nopen\n"}}, "",
                     options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cifsplit: unexpected end of file in 'multi.cif'; 1.cif is incomplete\n");
    // Lines of the unfinished field are expected too, up to the last one read, so the rows may not
    // wait for the closing semicolon, nor be lost when the run ends with status 1.
    EXPECT_EQ(run.files.at("removed.tsv"), header_row + row("1.cif", 3, "comment", "# note") +
                                               row("1.cif", 4, "text field", "_publ_section_comment") +
                                               row("1.cif", 5, "text field", ";") +
                                               row("1.cif", 6, "text field", "open"));
}

const std::string atom_type_rows = "C 'International Tables Vol C Tables 4.2.6.8 and 6.1.1.4'\n"
                                   "# from the tables\n"
                                   "H 'International Tables Vol C Tables 4.2.6.8 and 6.1.1.4'\n";

// Every block's own kept items stay in its own file, and a kept loop keeps its rows.
INSTANTIATE_TEST_SUITE_P(
    KeptItems, Runs,
    ::testing::Values(
        // Kept while the header is recorded, the number is not replayed into the next block.
        listed("a_kept_number_is_never_another_blocks", {"--keep=_database_code_depnum_ccdc_archive"},
               "data_s1\n_journal_name_full 'J'\n_database_code_depnum_ccdc_archive 'CCDC 111111'\n"
               "_chemical_formula_sum C\ndata_s2\n_chemical_formula_sum D\n",
               {{"1.cif", "data_1\n_journal_name_full 'J'\n_database_code_depnum_ccdc_archive 'CCDC 111111'\n"
                          "_chemical_formula_sum C\n"},
                {"2.cif", "data_2\n_journal_name_full 'J'\n_chemical_formula_sum D\n"}},
               ""),
        // A kept line the lists keep anyway is replayed as before.
        listed("a_kept_line_the_lists_keep_is_replayed", {"--keep=_journal_name"},
               "data_s1\n_journal_name_full 'J'\n_chemical_formula_sum C\ndata_s2\n_chemical_formula_sum D\n",
               {{"1.cif", "data_1\n_journal_name_full 'J'\n_chemical_formula_sum C\n"},
                {"2.cif", "data_2\n_journal_name_full 'J'\n_chemical_formula_sum D\n"}},
               ""),
        // Its rows pass no rule, up to the next item, where the rules take over again.
        listed("a_kept_loop_keeps_its_rows", {"--keep=_atom_type"},
               "data_x\n_chemical_formula_sum C\nloop_\n_atom_type_symbol\n_atom_type_scat_source\n" +
                   atom_type_rows + "_cell_length_a 5.0\n# a note\n",
               {{"1.cif", "data_1\n_chemical_formula_sum C\nloop_\n_atom_type_symbol\n_atom_type_scat_source\n" +
                              atom_type_rows + "_cell_length_a 5.0\n"}},
               row("1.cif", 10, "comment", "# a note")),
        // A second kept loop after the first has ended keeps its rows too.
        listed("a_kept_loop_after_another_keeps_its_rows", {"--keep=_atom_type"},
               "data_x\n_chemical_formula_sum C\nloop_\n_atom_type_symbol\n" + atom_type_rows +
                   "_cell_length_a 5.0\nloop_\n_atom_type_scat_source\n" + atom_type_rows + "_cell_length_b 6.0\n# a note\n",
               {{"1.cif", "data_1\n_chemical_formula_sum C\nloop_\n_atom_type_symbol\n" + atom_type_rows +
                              "_cell_length_a 5.0\nloop_\n_atom_type_scat_source\n" + atom_type_rows +
                              "_cell_length_b 6.0\n"}},
               row("1.cif", 15, "comment", "# a note")),
        listed("a_kept_loop_after_the_atom_sites_keeps_its_rows", {"--keep=_atom_type"},
               "data_x\n_chemical_formula_sum C\nloop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.1\n"
               "loop_\n_atom_type_symbol\n_atom_type_scat_source\n" +
                   atom_type_rows + "loop_\n_geom_angle\n109.5\n",
               {{"1.cif", "data_1\n_chemical_formula_sum C\nloop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.1\n"
                          "loop_\n_atom_type_symbol\n_atom_type_scat_source\n" +
                              atom_type_rows}},
               row("1.cif", 13, "loop after the atom sites", "loop_") +
                   row("1.cif", 14, "loop after the atom sites", "_geom_angle") +
                   row("1.cif", 15, "loop after the atom sites", "109.5")),
        // As a loop the rules drop may, a loop the user removes may end the input.
        listed("a_removed_loop_may_end_the_input", {"--remove=_publ_author"},
               "data_x\n_chemical_formula_sum C\nloop_\n_publ_author_name\n_publ_author_address\n'Doe, J.'\n"
               ";Dept. A\n;\n",
               {{"1.cif", "data_1\n_chemical_formula_sum C\n"}},
               row("1.cif", 3, "loop of a removed item", "loop_") +
                   row("1.cif", 4, "loop of a removed item", "_publ_author_name") +
                   row("1.cif", 5, "loop of a removed item", "_publ_author_address") +
                   row("1.cif", 6, "loop of a removed item", "'Doe, J.'") +
                   row("1.cif", 7, "loop of a removed item", ";Dept. A") +
                   row("1.cif", 8, "loop of a removed item", ";")),
        // Each record of "loop_ _name" is listed on its own, with the line's number.
        listed("a_loop_and_its_name_on_one_line_are_listed_apart", {},
               "data_x\n_chemical_formula_sum C\n  loop_ \t_atom_type_symbol\nC\n_cell_length_a 5.0\n",
               {{"1.cif", "data_1\n_chemical_formula_sum C\n_cell_length_a 5.0\n"}},
               row("1.cif", 3, "atom-type loop", "  loop_") + row("1.cif", 3, "atom-type loop", "_atom_type_symbol") +
                   row("1.cif", 4, "atom-type loop", "C"))),
    case_name);

// A chosen name that decided no line in the whole run is named at its end, in
// the order given; the status stays. A name used by a later input only is used.
RunCase unmatched(const char* name, std::vector<std::string> arguments, Folder before, Folder created, int status,
                  std::string err)
{
    // Unlike listed(), this adds no option, input or record: the caller gives the full argument
    // list and names its own inputs. The status is a parameter because some of these runs are
    // meant to fail.
    RunCase c{.name = name, .before = std::move(before), .answers = "", .created = std::move(created),
              .status = status, .err = std::move(err), .out = ""};
    // The order is part of the test, as the reports on unused names must come in the order of the
    // arguments, with --remove and --keep mixed as given.
    c.options.arguments = std::move(arguments);
    return c;
}

// Each line of it is kept, so only the block's name changes on the way to plain_file. It has a
// _cell_length_a, which makes --keep=_cell_length_a count as used even though that line stays
// without the option as well.
const std::string plain_block = "data_x\n_chemical_formula_sum C\n_cell_length_a 5.0\n";
// Carries the number 1, so it fits only where plain_block is the first block of the run.
const std::string plain_file = "data_1\n_chemical_formula_sum C\n_cell_length_a 5.0\n";
// i runs from 0 to 500, which makes 501 lines, one more than the 500 a publication header may
// have. With 500 the overflow case below would no longer fail.
const std::string journal_501 = [] {
    std::string lines;
    for (int i = 0; i < 501; ++i)
        lines += "_journal_name_full J\n";
    return lines;
}();

// The prefix has to differ from those of the other instantiations of Runs, or the test names would
// clash. In the case with b.cif holding no block, 1.cif is still expected from the input before
// it, and the unused --remove goes unreported, since the run does not reach its normal end.
INSTANTIATE_TEST_SUITE_P(
    Unmatched, Runs,
    ::testing::Values(
        unmatched("each_unused_name_in_the_order_given",
                  {"--remove=_shelx_hkl", "--keep=_cell_length_a", "--keep=_refine_ls", "--remove=_exptl", "a.cif"},
                  {{"a.cif", plain_block}}, {{"1.cif", plain_file}}, 0,
                  "cifsplit: --remove=_shelx_hkl matched nothing\n"
                  "cifsplit: --keep=_refine_ls matched nothing\n"
                  "cifsplit: --remove=_exptl matched nothing\n"),
        unmatched("a_name_used_by_a_later_input_only", {"--remove=_cell_length_b", "a.cif", "b.cif"},
                  {{"a.cif", plain_block}, {"b.cif", "data_y\n_chemical_formula_sum D\n_cell_length_b 6\n"}},
                  {{"1.cif", plain_file}, {"2.cif", "data_2\n_chemical_formula_sum D\n"}}, 0, ""),
        // Before the summary of -v, which ends the run's lines.
        unmatched("before_the_summary", {"-v", "--remove=_shelx_hkl", "a.cif"}, {{"a.cif", plain_block}},
                  {{"1.cif", plain_file}}, 0,
                  "1.cif: line 1 data_x\n"
                  "cifsplit: --remove=_shelx_hkl matched nothing\n"
                  "cifsplit: 1 input, 1 file written, 0 blocks joined\n"),
        // Only at a normal end: after an error the report is the last line.
        unmatched("not_after_an_error", {"--remove=_shelx_hkl", "a.cif", "b.cif"},
                  {{"a.cif", plain_block}, {"b.cif", "no block\n"}}, {{"1.cif", plain_file}}, 1,
                  "cifsplit: no data block to split in 'b.cif'\n"),
        [] {
            // plain_block fills 1.cif, then data_h opens 2.cif with nothing but header lines. All
            // 501 are expected in that file, so the line that breaks the limit is written before
            // the run gives up. A lambda is used because unmatched() sets the expected standard
            // output to empty, and this run needs one more field changed.
            RunCase c = unmatched("not_after_a_header_overflow", {"--remove=_shelx_hkl", "a.cif"},
                                  {{"a.cif", plain_block + "data_h\n" + journal_501}},
                                  {{"1.cif", plain_file}, {"2.cif", "data_2\n" + journal_501}}, 1,
                                  "cifsplit: a publication header of more than 500 lines in 'a.cif'; 2.cif is "
                                  "incomplete\n");
            // The overflow is told twice, by this line on standard output and by the report on
            // standard error, and both are compared.
            c.out = " ntm > 500...\n";
            return c;
        }()),
    case_name);

}  // namespace
}  // namespace cifsplit::testing
