// The item rules seen from outside: where the order of the chain, the loop
// state and the rules that read for themselves show in the written files.

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "text.h"

namespace cifsplit::testing {
namespace {



// An atom-site loop: after its coordinates, loops are screened.
const std::string atom_sites = "loop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.1\n";

// The cases fix which rule sees a line first. A value rule that matches drops only the line with
// the name, so the text field below stays; a bare name takes the field along. The space group
// rewrite runs before the value filters: 'P21/c' # SHELX comes out as 'P 21/c' without its remark,
// so the keyword no longer drops the line. The other order would lose it. In the padded gamma
// line, 17 name characters and 61 blanks put the question mark in column 79, so 90 fills columns
// 79 and 80 and the full stop of the other angles falls away.
INSTANTIATE_TEST_SUITE_P(
    ChainOrder, Runs,
    ::testing::Values(
        one_block("unknown_chemical_value_goes_before_the_text_field",
                  "_cell_length_a 5.0\n_chemical_name_systematic ?\n;\nbenzene\n;\n_cell_length_b 6.0\n",
                  "_cell_length_a 5.0\n;\nbenzene\n;\n_cell_length_b 6.0\n"),
        one_block("text_field_goes_with_its_item",
                  "_cell_length_a 5.0\n_chemical_name_systematic\n;\nbenzene\n;\n"
                  "_publ_section_comment 'none'\n_cell_length_b 6.0\n",
                  "_cell_length_a 5.0\n_cell_length_b 6.0\n"),
        one_block("value_keyword_goes_before_the_text_field",
                  "_cell_length_a 5.0\n_refine_special_details 'SHELX'\n;\nnotes\n;\n",
                  "_cell_length_a 5.0\n;\nnotes\n;\n"),
        one_block("not_measured_goes_before_the_text_field",
                  "_cell_length_a 5.0\n_exptl_special_details 'not measured'\n;\nnotes\n;\n",
                  "_cell_length_a 5.0\n;\nnotes\n;\n"),
        one_block("space_group_is_rewritten_and_rerun_before_the_value_filters",
                  "_symmetry_space_group_name_H-M 'P 1 21/n 1'\n"
                  "_symmetry_space_group_name_H-M 'P21/c' # SHELX\n"
                  "_symmetry_space_group_name_H-M 'P -1'\n",
                  "_symmetry_space_group_name_H-M  'P 21/n'\n"
                  "_symmetry_space_group_name_H-M  'P 21/c'\n"
                  "_symmetry_space_group_name_H-M 'P -1'\n"),
        one_block("unknown_cell_angles_go_on_with_their_new_length",
                  "_cell_angle_alpha ?\n_cell_angle_beta '?'\n_cell_angle_gamma \"?\"\n"
                  "_cell_angle_gamma" +
                      blanks(61) + "?\n",
                  "_cell_angle_alpha 90.\n_cell_angle_beta 90.\n_cell_angle_gamma 90.\n"
                  "_cell_angle_gamma" +
                      blanks(61) + "90\n"),
        one_block("comment_lines_are_dropped",
                  "_cell_length_a 5.0\n#=== comment\n# calc w\n  # indented note\n_cell_length_b 6.0\n",
                  "_cell_length_a 5.0\n  # indented note\n_cell_length_b 6.0\n"),
        one_block("value_lines_of_suppressed_items",
                  "_cell_length_a 5.0\n"
                  "_refine_ls_weighting_details\n 'calc w=1/[\\s^2^(Fo^2^)+(0.05P)^2^]'\n"
                  "_refine_ls_abs_structure_details\n 'Flack H D (1983)'\n"
                  "_refine_ls_extinction_expression\n Fc^*^=kFc[1+0.001xFc^2^\\l^3^/sin(2\\q)]^-1/4^\n"
                  "            calc w kept\n_cell_length_b 6.0\n",
                  "_cell_length_a 5.0\n            calc w kept\n_cell_length_b 6.0\n"),
        one_block("standards_and_end_markers_are_dropped",
                  "_cell_length_a 5.0\n_diffrn_standards_number 3\n_diffrn_standards_interval_count 100\n"
                  "END\n_cell_length_b 6.0\n",
                  "_cell_length_a 5.0\n_cell_length_b 6.0\n"),
        RunCase{.name = "author_name_gets_its_loop_keyword_recorded",
                .before = {{"multi.cif", "data_a\n_publ_author_name\n'Doe, J.'\n_chemical_formula_sum C\n"
                                         "data_b\n_chemical_formula_sum D\n"}},
                .created = {{"1.cif", "data_      1\n_publ_author_name\n'Doe, J.'\n_chemical_formula_sum C\n"},
                            {"2.cif", "data_      2\nloop_\n_publ_author_name\n'Doe, J.'\n_chemical_formula_sum D\n"}}},
        RunCase{.name = "author_name_with_its_value_records_no_loop_keyword",
                .before = {{"multi.cif", "data_a\n_publ_author_name 'Doe, J.'\n_chemical_formula_sum C\n"
                                         "data_b\n_chemical_formula_sum D\n"}},
                .created = {{"1.cif", "data_      1\n_publ_author_name 'Doe, J.'\n_chemical_formula_sum C\n"},
                            {"2.cif", "data_      2\n_publ_author_name 'Doe, J.'\n_chemical_formula_sum D\n"}}}),
    case_name);

// Once the atom sites are written, a loop is judged by its header: displacement and bond loops
// stay, while angle, torsion and a second label loop go with their rows, such as 109.5 and C2. The
// rejection must end at a new block, or data_b would lose its own angle loop; _geom_extra_item and
// a coordinate name end it too. A rule that reads on past loop_ and meets data_ or another loop_
// has to hand that line back, or the new block or loop would be lost. Indented headers are written
// without their blanks, rows keep theirs, and a tab is no blank.
INSTANTIATE_TEST_SUITE_P(
    Loops, Runs,
    ::testing::Values(
        one_block("only_bond_and_displacement_loops_survive_the_atom_sites",
                  "_cell_length_a 5.0\n"
                  "loop_\n_atom_type_symbol\n_atom_type_scat_source\nC x\nH x\n" +
                      atom_sites +
                      "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\nC1 0.01\n"
                      "loop_\n_geom_angle_atom_site_label_1\n_geom_angle\nC1 109.5\n_geom_extra_item x\n"
                      "loop_\n_geom_bond_atom_site_label_1\n_geom_bond_distance\nC1 1.5\n"
                      "loop_\n_atom_site_label\nC2\n"
                      "loop_\n_geom_torsion\n1 2\n",
                  "_cell_length_a 5.0\n" + atom_sites +
                      "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\nC1 0.01\n"
                      "_geom_extra_item x\n"
                      "loop_\n_geom_bond_atom_site_label_1\n_geom_bond_distance\nC1 1.5\n"),
        one_block("atom_site_coordinates_end_a_rejected_loop",
                  "_cell_length_a 5.0\n" + atom_sites + "loop_\n_geom_angle\n109.5\n_atom_site_fract_x\nC2 0.2\n",
                  "_cell_length_a 5.0\n" + atom_sites + "_atom_site_fract_x\nC2 0.2\n"),
        RunCase{.name = "a_block_start_resets_a_rejecting_state",
                .before = {{"multi.cif", "data_a\n_journal_name_full 'J'\n_chemical_formula_sum C\n" + atom_sites +
                                             "loop_\n_geom_angle\n1\n"
                                             "data_b\n_cell_length_a 6.0\nloop_\n_geom_angle\n2\n"}},
                .created = {{"1.cif", "data_      1\n_journal_name_full 'J'\n_chemical_formula_sum C\n" + atom_sites},
                            {"2.cif", "data_      2\n_cell_length_a 6.0\nloop_\n_geom_angle\n2\n"}}},
        RunCase{
            .name = "a_chemical_block_start_resets_a_screening_state",
            .before = {{"multi.cif", "data_a\n_journal_name_full 'J'\n_chemical_formula_sum C\n" + atom_sites +
                                         "data_b\n_chemical_formula_sum D\nloop_\n_geom_angle\n2\n"}},
            .created = {{"1.cif", "data_      1\n_journal_name_full 'J'\n_chemical_formula_sum C\n" + atom_sites},
                        {"2.cif",
                         "data_      2\n_journal_name_full 'J'\n_chemical_formula_sum D\nloop_\n_geom_angle\n2\n"}}},
        RunCase{.name = "loop_header_read_hands_back_a_block_start",
                .before = {{"multi.cif", "data_a\n_chemical_formula_sum C\nloop_\n\ndata_b\n_cell_length_b 6.0\n"}},
                .created = {{"1.cif", "data_      1\n_chemical_formula_sum C\n"},
                            {"2.cif", "data_      2\n_cell_length_b 6.0\n"}}},
        one_block("loop_header_read_hands_back_a_loop_keyword",
                  "_cell_length_a 5.0\nloop_\n_audit_author_name\n'Doe, J.'\nloop_\n_geom_angle\n1\n",
                  "_cell_length_a 5.0\nloop_\n_geom_angle\n1\n"),
        RunCase{.name = "loop_screen_hands_back_a_block_start",
                .before = {{"multi.cif",
                            "data_a\n_chemical_formula_sum C\n" + atom_sites + "loop_\ndata_b\n_cell_length_b 6.0\n"}},
                .created = {{"1.cif", "data_      1\n_chemical_formula_sum C\n" + atom_sites},
                            {"2.cif", "data_      2\n_cell_length_b 6.0\n"}}},
        one_block("loop_screen_hands_back_a_loop_keyword",
                  "_cell_length_a 5.0\n" + atom_sites + "loop_\n\nloop_\n_geom_bond_distance\n1.5\n",
                  "_cell_length_a 5.0\n" + atom_sites + "loop_\n_geom_bond_distance\n1.5\n"),
        one_block("loops_of_removed_items_are_dropped_whole",
                  "_cell_length_a 5.0\n"
                  "loop_\n_audit_author_name\n_audit_author_address\n'Doe, J.'\n'Here'\n"
                  "loop_\n_diffrn_standard_refln_index_h\n_diffrn_standard_refln_index_k\n1 2\n"
                  "loop_\n_atom_type_symbol\nC\n"
                  "_cell_length_b 6.0\n",
                  "_cell_length_a 5.0\n_cell_length_b 6.0\n"),
        one_block("a_suppressed_item_after_a_data_line_ends_the_loop_read",
                  "_cell_length_a 5.0\nloop_\n_atom_type_symbol\nC\n_audit_creation_method\n'by hand'\n"
                  "_cell_length_b 6.0\n",
                  "_cell_length_a 5.0\n_cell_length_b 6.0\n"), // the name takes its value along
        one_block("atom_site_label_outside_a_loop_gets_a_loop_keyword",
                  "_cell_length_a 5.0\n_atom_site_label\n_atom_site_fract_x\nC1 0.1\n",
                  "_cell_length_a 5.0\nloop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.1\n"),
        one_block("atom_site_label_inside_its_loop_gets_none",
                  "_cell_length_a 5.0\nloop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n"
                  "C C1 0.1\n",
                  "_cell_length_a 5.0\nloop_\n_atom_site_type_symbol\n_atom_site_label\n_atom_site_fract_x\n"
                  "C C1 0.1\n"),
        one_block("indented_loop_headers_are_recognised",
                  "_cell_length_a 5.0\n  loop_\n    _atom_type_symbol\n    C\n  _cell_length_b 6.0\n"
                  "  loop_\n    _geom_angle\n    1\n",
                  "_cell_length_a 5.0\n_cell_length_b 6.0\nloop_\n_geom_angle\n    1\n"),
        one_block("a_tab_before_the_loop_keyword_is_text", "_cell_length_a 5.0\n\tloop_\n_geom_angle\n1\n",
                  "_cell_length_a 5.0\n\tloop_\n_geom_angle\n1\n")),
    case_name);

// A removed name alone on its line takes its value with it, in each of the three
// rules that remove names; what is no value is handed back.
INSTANTIATE_TEST_SUITE_P(
    RemovedValues, Runs,
    ::testing::Values(
        one_block("value_forms_after_a_removed_name",
                  "_computing_structure_solution\n'program X'\n_diffrn_measurement_device_type\n\n# c\n"
                  "Bare-value\n_exptl_absorpt_process_details\n;\nmulti-scan\n_x inside\n;\n"
                  "_cell_length_a 5.0\n",
                  "_cell_length_a 5.0\n"),
        one_block("keywords_after_a_removed_name_are_handed_back",
                  "_computing_a\nsave_frame\n_computing_b\nglobal_\n_computing_c\nstop_\n_computing_d\n"
                  "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n",
                  "save_frame\nglobal_\nstop_\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"),
        one_block("a_name_with_its_value_goes_alone", "_computing_a 'X'\n'orphan'\n_publ_section_comment 'Y'\n'orphan'\n",
                  "'orphan'\n'orphan'\n"),
        one_block("a_value_search_takes_nothing_along", " 'calc w=1/[s^2^]'\n'next'\n", "'next'\n"),
        // Header names of a kept loop go alone, so its rows stay (a text field too);
        // after a row, a name is no header name.
        one_block("loop_header_names_keep_the_rows",
                  "loop_\n_symmetry_equiv_pos_as_xyz\n# c\n_refine_ls_matrix_type\n'x, y, z'\n"
                  "_refine_ls_matrix_type\nfull\nloop_\n_a\n_computing_x\n;\ntext\n;\n_computing_y\n1\n"
                  "_cell_length_a 5.0\n",
                  "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\nloop_\n_a\n;\ntext\n;\n_cell_length_a 5.0\n"),
        // Lines that a rule read and dropped count too: the dropped loop's rows end its headers.
        one_block("dropped_rows_end_the_header_names",
                  "loop_\n_atom_type_symbol\nC\n_refine_ls_matrix_type\nfull\n_cell_length_a 5.0\n",
                  "_cell_length_a 5.0\n"),
        one_block("indented_header_names_count_as_names",
                  "loop_\n  _symmetry_equiv_pos_as_xyz\n  _computing_x\n'x, y, z'\n",
                  "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n"),
        // At a block start a comment ends the search: the block starts with it.
        RunCase{.name = "a_comment_ends_the_search_at_a_block_start", .before = {{"multi.cif", "data_x\n_audit_creation_method\n# c\n'by hand'\n_chemical_formula_sum C\n"}}, .created = {{"1.cif", "data_      1\n'by hand'\n_chemical_formula_sum C\n"}}},
        RunCase{.name = "bookkeeping_names_and_values_at_a_block_start", .before = {{"multi.cif", "data_x\n_audit_creation_method\n'by hand'\n_database_code_CSD\n\nABCDEF\n_audit_update_record\n"
             ";\n2001\n;\n_chemical_formula_sum C\n"}}, .created = {{"1.cif", "data_      1\n_chemical_formula_sum C\n"}}}),
    case_name);

// Lines past column 80 are judged on their first 80 columns and written whole by
// every rule that writes a line as it read it; replacements and keywords are not.
const std::string long_title = "'A title " + std::string(80, 'x') + " end'";
// The six characters of "C1 0.1" and 74 blanks fill exactly 80 columns, so the remark begins in
// column 81. It lies wholly outside the part that is judged, yet the row has to be written with
// it. With fewer blanks the remark would reach into the judged columns, and the row would no
// longer show that what lies past them is kept. When the text before the blanks changes, the 74
// must change with it.
const std::string long_row = "C1 0.1" + blanks(74) + "# past eighty";

// The lines carry a mark past column 80, so a rule that writes back only the judged part shows at
// once. The title has 9 + 80 + 5 = 94 characters and must be whole in its own block and where the
// header is repeated in the next; the blanks and carriage return after it still go. The new space
// group line is built afresh and loses the remark from column 97. The new angle puts 90. over the
// question mark and two blanks, so the tail stays in column 82. SHELXL begins in column 89 and so
// does not drop its line.
INSTANTIATE_TEST_SUITE_P(
    LongLines, Runs,
    ::testing::Values(
        RunCase{
            .name = "kept_recorded_replayed_and_first_lines",
            .before = {{"multi.cif", "data_a\n_publ_section_title " + long_title +
                                         "  \r\n_chemical_formula_sum C\ndata_b\n"
                                         "_chemical_name_common " +
                                         long_title + "\n"}},
            .created = {{"1.cif", "data_      1\n_publ_section_title " + long_title + "\n_chemical_formula_sum C\n"},
                        {"2.cif", "data_      2\n_publ_section_title " + long_title + "\n_chemical_name_common " +
                                      long_title + "\n"}}},
        // Only a loop of the names and then the addresses is cleaned line by line.
        one_block("an_author_loop_of_addresses_alone_stays_whole",
                  "loop_\n_publ_author_address\n;\nDept.\n;\n_cell_length_a 5.0\n",
                  "loop_\n_publ_author_address\n;\nDept.\n;\n_cell_length_a 5.0\n"),
        one_block("author_names_and_loop_rows",
                  "loop_\n_publ_author_name\n_publ_author_address\n'Name" + std::string(90, 'n') +
                      "'\n;Dept.\n;\n_cell_length_a 5.0\n" + atom_sites + "loop_\n_atom_site_aniso_label" + blanks(70) +
                      "tail\n" + long_row + "\n",
                  "loop_\n_publ_author_name\n'Name" + std::string(90, 'n') + "'\n_cell_length_a 5.0\n" + atom_sites +
                      "loop_\n_atom_site_aniso_label" + blanks(70) + "tail\n" + long_row + "\n"),
        one_block("rewritten_lines",
                  "_symmetry_space_group_name_H-M P21/c" + blanks(60) + "# remark\n_cell_angle_alpha ?" + blanks(62) +
                      "tail\n",
                  "_symmetry_space_group_name_H-M  'P 21/c'\n_cell_angle_alpha 90." + blanks(60) + "tail\n"),
        // Only the 80 columns decide: a keyword past them does not drop the line,
        // and a line of 80 blanks is a blank line whatever follows.
        one_block("judged_on_eighty_columns", "_cell_length_a 5.0" + blanks(70) + "SHELXL\n" + blanks(85) + "stray\n",
                  "_cell_length_a 5.0" + blanks(70) + "SHELXL\n")),
    case_name);

// What is left when the input breaks off inside a construct that follows the cell length. That
// line is already written by then and stays, while nothing of the unfinished part gets in, neither
// the item name nor the loop keyword. The block number is set right-aligned in seven columns, so 1
// comes after six blanks. The cases that use this folder must therefore have the cell length as
// the one kept line before the break; the loop screen case keeps the atom sites as well and spells
// out its own folder.
const Folder only_first_line{{"1.cif", "data_      1\n_cell_length_a 5.0\n"}};
// Goes with status 1 and no created file, for inputs in which no block keeps a line. It is a
// matter of the whole run and not of the last block: when an earlier block has been written, as in
// at_a_second_block_start, an empty last block brings neither this message nor the status. The
// text holds the input's name, so it fits only runs that read multi.cif.
const std::string no_block = "cifsplit: no data block to split in 'multi.cif'\n";

// Where the input stops decides between a normal end and a cut. An open text field is a cut even
// when its item or loop is being dropped, and so is a loop_ with no header name after it. A bare
// name, or a dropped loop whose row has been read, may end the input. A block gets its file only
// once a line of it is kept: a field left open right at the block start leaves no file, while one
// after the cell length leaves 1.cif. In the same way data_b, with its database line alone, never
// becomes 2.cif.
INSTANTIATE_TEST_SUITE_P(
    EndOfInput, Runs,
    ::testing::Values(
        cut_short("inside_a_text_field",
                  "data_x\n_cell_length_a 5.0\n_publ_section_comment\n;\nsome text\n", only_first_line),
        // Before a field opens, and in a loop that is dropped, the input may end as a CIF may.
        one_block("after_a_text_field_item", "_cell_length_a 5.0\n_publ_section_comment\n\n", "_cell_length_a 5.0\n"),
        cut_short("inside_a_loop_header", "data_x\n_cell_length_a 5.0\nloop_\n", only_first_line),
        one_block("inside_a_dropped_loop", "_cell_length_a 5.0\nloop_\n_audit_author_name\n'Doe, J.'\n",
                  "_cell_length_a 5.0\n"),
        cut_short("inside_a_text_field_of_a_dropped_loop",
                  "data_x\n_cell_length_a 5.0\nloop_\n_atom_type_symbol\n;\nC\n", only_first_line),
        cut_short("inside_a_loop_screen", "data_x\n_cell_length_a 5.0\n" + atom_sites + "loop_\n\n",
                  {{"1.cif", "data_      1\n_cell_length_a 5.0\n" + atom_sites}}),
        // Outside a field the author list may end with the input.
        one_block("after_a_name_in_the_author_list", "_cell_length_a 5.0\n_publ_author_address\n'Doe, J.'\n",
                  "_cell_length_a 5.0\n'Doe, J.'\n"),
        one_block("after_the_address_header_of_an_author_loop",
                  "_cell_length_a 5.0\nloop_\n_publ_author_name\n_publ_author_address\n",
                  "_cell_length_a 5.0\nloop_\n_publ_author_name\n"),
        cut_short("inside_an_author_address_field",
                  "data_x\n_cell_length_a 5.0\n_publ_author_address\n;Dept. A\n", only_first_line),
        // A block of bookkeeping alone may end the input: it gets no file, and
        // with no other block the run split nothing.
        RunCase{.name = "at_a_block_start", .before = {{"multi.cif", "data_x\n"}}, .status = 1, .err = no_block},
        RunCase{.name = "after_bookkeeping_at_a_block_start",
                .before = {{"multi.cif", "data_x\n_audit_creation_method 'by hand'\n\n"}},
                .status = 1,
                .err = no_block},
        cut_short("inside_the_field_of_a_removed_name",
                  "data_x\n_cell_length_a 5.0\n_computing_data_reduction\n;\nsome text\n", only_first_line),
        RunCase{.name = "after_a_bookkeeping_name_alone_at_a_block_start",
                .before = {{"multi.cif", "data_x\n_audit_creation_method\n\n"}},
                .status = 1,
                .err = no_block},
        cut_short("inside_the_field_of_a_bookkeeping_name_at_a_block_start",
                  "data_x\n_audit_update_record\n;\nfirst version\n", {}),
        // Nothing came after the name: the normal end, as for any removed line.
        one_block("a_removed_name_alone_at_the_end", "_cell_length_a 5.0\n_computing_structure_solution\n\n",
                  "_cell_length_a 5.0\n"),
        RunCase{.name = "at_a_second_block_start",
                .before = {{"multi.cif", "data_a\n_chemical_formula_sum C\ndata_b\n_database_code_CSD XYZ\n"}},
                .created = {{"1.cif", "data_      1\n_chemical_formula_sum C\n"}}}),
    case_name);

}  // namespace
}  // namespace cifsplit::testing
