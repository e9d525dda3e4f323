#include "front/dialogue.h"

#include <charconv>
#include <cerrno>
#include <string>
#include <unistd.h>

#include "front/number.h"
#include "io/errors.h"

namespace cifsplit {

namespace {

void ask(int out, std::string_view text) { show(out, text, standard_output_report); }

// The console's bytes, read in blocks and handed out one at a time, as a
// stream's getc would, without stdio. Its end, or a failed read, is final.
class Console {
public:
    explicit Console(int fd) : fd_(fd) {}
    // The next byte, or -1 at the end.
    int next()
    {
        if (at_ == got_ && !ended_)
            fill();
        return at_ < got_ ? static_cast<unsigned char>(bytes_[at_++]) : -1;
    }
    bool failed() const { return failed_; }

private:
    void fill()
    {
        at_ = got_ = 0;
        ssize_t n;
        do
            n = ::read(fd_, bytes_, sizeof bytes_);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            got_ = static_cast<std::size_t>(n);
            return;
        }
        ended_ = true;
        failed_ = n < 0;
    }

    int fd_;
    char bytes_[4096];
    std::size_t at_ = 0, got_ = 0;
    bool ended_ = false, failed_ = false;
};

// One console line without its line end; the end of console input is an error.
std::string read_answer(Console& in)
{
    std::string answer;
    int c;
    while ((c = in.next()) != -1 && c != '\n')
        answer.push_back(static_cast<char>(c));
    if (c == -1 && (in.failed() || answer.empty()))
        throw RunError("unexpected end of console input");
    if (!answer.empty() && answer.back() == '\r')
        answer.pop_back();
    return answer;
}

bool asks_to_stop(std::string_view answer)
{
    const std::size_t last = answer.find_last_not_of(' ');
    return last == std::string_view::npos || answer.substr(0, last + 1) == "0";
}

std::int32_t ask_number(Console& in, int out, std::string_view prompt)
{
    ask(out, prompt);
    const std::string answer = read_answer(in);
    try {
        return parse_number(answer);
    } catch (const NumberError& error) {
        throw RunError("the answer " + std::string(error.what()));
    }
}

}  // namespace

std::string input_file_name(std::string_view answer)
{
    // The system would open the file named by the bytes before it.
    if (answer.find('\0') != std::string_view::npos)
        throw RunError("the name holds a NUL byte");
    const std::size_t last = answer.find_last_not_of(' ');
    const std::size_t used = last == std::string_view::npos ? 0 : last + 1;
    if (used > longest_name)
        throw RunError("the name '" + shown_name(answer.substr(0, used)) + "' is too long: names are limited to " +
                       std::to_string(longest_name) + " characters");
    return std::string(trim_blanks(answer)) + std::string(cif_extension);
}

std::optional<Answers> run_dialogue(int in_fd, int out)
{
    Console in(in_fd);
    ask(out, name_prompt);
    const std::string name_answer = read_answer(in);
    // A name too long to open ends the run before anything else is asked.
    std::string file_name = input_file_name(name_answer);
    if (asks_to_stop(name_answer))
        return std::nullopt;

    Answers answers;
    answers.input_file_name = std::move(file_name);
    answers.settings.first_number = ask_number(in, out, first_number_prompt);
    const std::int32_t insert_count = ask_number(in, out, insert_count_prompt);
    for (std::int32_t i = 1; i <= insert_count; ++i) {
        // The number right-aligned in 12 columns, without snprintf: one
        // library symbol fewer for the loader to bind at every start.
        char digits[12];
        const auto length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, i).ptr - digits);
        std::string label(insert_line_label);
        label.append(sizeof digits - length, ' ').append(digits, length) += '\n';
        ask(out, label);
        // Cut or padded to 80 columns, as the files have always had them.
        answers.settings.insert_lines.emplace_back(Line(read_answer(in)).all_columns());
    }
    return answers;
}

}  // namespace cifsplit
