/*
 * Checks the console dialogue from typed bytes to parsed settings, along with the number and file
 * name rules it depends on. The dialogue tests put the answers in one in-memory file, run the
 * dialogue on its descriptor and read back the prompts from a second one. Number and name rules
 * are tested by direct calls over tables of cases, where refusals are compared by their full
 * message.
 */
#include "front/dialogue.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "front/number.h"
#include "io/errors.h"

namespace cifsplit {
namespace {

TEST(Dialogue, NumbersAllowBlanksAndASign)
{
    const struct {
        const char* answer;
        std::int32_t value;
    } cases[] = {
        {"", 0},        {"   ", 0},         {"7", 7},          {"  42  ", 42},
        {"+5", 5},      {"-5", -5},         {"007", 7},        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_number(c.answer), c.value) << '"' << c.answer << '"';
}

TEST(Dialogue, AnythingElseIsNoNumber)
{
    // The shape is judged apart from the size: 2147483648, one past INT32_MAX, is out of range,
    // while a tab is not a blank and makes the answer no number at all.
    const struct {
        const char* answer;
        const char* says;
    } cases[] = {
        {"x", "is not a whole number"},          {"1x", "is not a whole number"},
        {"1 2", "is not a whole number"},        {"+", "is not a whole number"},
        {"-", "is not a whole number"},          {"+-1", "is not a whole number"},
        {"--1", "is not a whole number"},        {"1.0", "is not a whole number"},
        {"\t1", "is not a whole number"},        {"2147483648", "is out of range"},
        {"-2147483649", "is out of range"},      {"99999999999999999999", "is out of range"},
        {" +99999999999 ", "is out of range"},
    };
    for (const auto& c : cases) {
        // Caught by hand because the message is compared too, which EXPECT_THROW alone would not
        // do.
        try {
            parse_number(c.answer);
            ADD_FAILURE() << "accepted \"" << c.answer << '"';
        } catch (const NumberError& error) {
            EXPECT_EQ(error.what(), "'" + shown_name(c.answer) + "' " + c.says);  // the tab as \t
        }
    }
}

// The answers typed, and what the dialogue shows, in files in memory.
struct Console {
    explicit Console(const std::string& answers)
        : in(::memfd_create("answers", MFD_CLOEXEC)), out(::memfd_create("shown", MFD_CLOEXEC))
    {
        // Writing at offset 0 with pwrite leaves the file position at the start, so the dialogue
        // reads the answers from their first byte.
        EXPECT_EQ(::pwrite(in, answers.data(), answers.size(), 0), static_cast<ssize_t>(answers.size()));
    }
    ~Console()
    {
        ::close(in);
        ::close(out);
    }
    std::string output()
    {
        // At most 4096 bytes are returned, so a longer output would be cut. pread starts at 0
        // wherever the dialogue's own writes left the position; a failed read gives an empty
        // string.
        std::string shown(4096, '\0');
        const ssize_t n = ::pread(out, shown.data(), shown.size(), 0);
        shown.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return shown;
    }
    int in;
    int out;
};

TEST(Dialogue, AsksForEveryInsertedLine)
{
    // Name, first number, line count, then three lines to insert. The blanks and the carriage
    // return around the name are dropped. Each inserted line becomes exactly 80 characters:
    // "first" gains 75 blanks, the empty line becomes 80 blanks and the 90 z's are cut to 80.
    Console console("  multi\r\n-2\n3\nfirst\n\n" + std::string(90, 'z') + "\n");
    const auto answers = run_dialogue(console.in, console.out);
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->input_file_name, "multi.cif");
    EXPECT_EQ(answers->settings.first_number, -2);
    // Fatal on a mismatch, so the indexing below cannot run past the end.
    ASSERT_EQ(answers->settings.insert_lines.size(), 3u);
    EXPECT_EQ(answers->settings.insert_lines[0], "first" + std::string(75, ' '));
    EXPECT_EQ(answers->settings.insert_lines[1], std::string(80, ' '));
    EXPECT_EQ(answers->settings.insert_lines[2], std::string(80, 'z'));
    EXPECT_EQ(console.output(),
              " Enter name of multiple CIF (no extension) :"
              " Enter number of first output cif files) :"
              " Enter number of lines to add after data_ :"
              " Enter lines           1\n"
              " Enter lines           2\n"
              " Enter lines           3\n");
}

TEST(Dialogue, StopsOnZeroOrBlankNameOnly)
{
    // A lone 0 in the first column, with nothing but blanks after it, stops just as a blank name
    // does. The single prompt shows that no further question was asked.
    for (const char* typed : {"0\n", "0   \n", "\n", "    \n"}) {
        Console console(typed);
        EXPECT_FALSE(run_dialogue(console.in, console.out)) << '"' << typed << '"';
        EXPECT_EQ(console.output(), " Enter name of multiple CIF (no extension) :");
    }
    // A 0 after a blank, or with more characters behind it, is a name, so the dialogue goes on to
    // take 1 as first number and 0 as line count.
    for (const char* typed : {" 0\n1\n0\n", "00\n1\n0\n", "0x\n1\n0\n"}) {
        Console console(typed);
        EXPECT_TRUE(run_dialogue(console.in, console.out)) << '"' << typed << '"';
    }
}

TEST(Dialogue, EndOfConsoleInputAtEachQuestion)
{
    // The input ends in turn at the name, the first number, the line count and the first inserted
    // line.
    for (const char* typed : {"", "multi\n", "multi\n1\n", "multi\n1\n1\n"}) {
        Console console(typed);
        EXPECT_THROW(run_dialogue(console.in, console.out), RunError) << '"' << typed << '"';
    }
    // A last line with text but no newline still counts as an answer.
    Console last_line_without_end("multi\n1\n1\nlast");
    EXPECT_TRUE(run_dialogue(last_line_without_end.in, last_line_without_end.out));
}

TEST(InputFileName, InputFileNameIsTheAnswerWithItsExtension)
{
    const std::string b35(35, 'b');
    const struct {
        std::string answer;
        std::string name;
    } cases[] = {
        {"multi", "multi.cif"},
        {"  multi  ", "multi.cif"},
        {b35 + "c", b35 + "c.cif"},             // ends in column 36: the extension fits
        {b35 + "c" + std::string(20, ' '), b35 + "c.cif"},  // trailing blanks do not count
        {"../in/multi", "../in/multi.cif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(input_file_name(c.answer), c.name) << '"' << c.answer << '"';
}

// A name that does not fit with its extension is refused, not cut to another name.
TEST(InputFileName, ANameEndingPastColumn36IsRefused)
{
    const std::string b35(35, 'b');
    // The leading blank counts as a column: " " + 35 b's + "c" ends in column 37 and is refused,
    // though the name itself has 36 characters. Text after inner blanks counts too, so the last
    // answer ends in column 45.
    for (const std::string& answer : {b35 + "cd", " " + b35 + "c", b35 + "cdefg", b35 + "cdefgh   x"}) {
        SCOPED_TRACE('"' + answer + '"');
        try {
            input_file_name(answer);
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            // The message quotes the answer without its trailing blanks but with any leading ones.
            const std::string named = answer.substr(0, answer.find_last_not_of(' ') + 1);
            EXPECT_EQ(error.what(), "the name '" + named + "' is too long: names are limited to 36 characters");
        }
    }
}

}  // namespace
}  // namespace cifsplit
