#pragma once
// What the program knows of CIF's syntax, from every record the input gives:
// text fields, a loop's header names and where its values end, and "loop_"
// with a name on its line, which is read as two records. The rules read it
// through the core: the flags of each Line and the queries of LineSource.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/line.h"
#include "core/line_source.h"

namespace cifsplit {

class CifSyntax {
public:
    // Notes the record just read, and sets its flags. A "loop_" line with a
    // data name after it, outside text fields, becomes "loop_" alone, and the
    // rest from the name on waits to be the next record (take_rest).
    // Inline: it runs for every line.
    // Returns true, so that a call to it can be the caller's last step;
    // it calls others only as its own, so the usual line saves no register.
    bool note(Line& line)
    {
        const RecordStart start = record_starts[static_cast<unsigned char>(line.column(1))];
        if (start == RecordStart::value) [[likely]] {
            flags_ &= ~Line::loop_headers_bit;
        } else if (start == RecordStart::blank) {
            if (!line.blank())
                flags_ &= ~Line::loop_headers_bit;
        } else if (start == RecordStart::data_name) {
            if (flags_ & Line::loop_headers_bit)
                return note_header_name(line);
            // A data name after the loop's values, outside text fields, ends it.
            if (!(flags_ & Line::text_field_bit))
                end_loop();
        } else if (start == RecordStart::keyword_or_field) {
            return note_other(line);
        }
        line.set_syntax(flags_);
        return true;
    }

    // The record last handed out was the first or the second of a line's
    // two: the next read is not a plain one.
    bool after_split() const { return part_ != Part::whole; }
    // After the first part, its rest into `line`, noted: true. After the
    // second, false: the next record is read as usual.
    bool take_rest(Line& line);

    std::string_view loop_header_names() const
    {
        return (flags_ & Line::loop_headers_bit) ? names() : std::string_view();
    }
    std::string_view loop_names() const { return (flags_ & in_loop_bit) ? names() : std::string_view(); }
    bool text_field_open() const { return flags_ & Line::text_field_bit; }
    void block_started()
    {
        flags_ &= ~Line::text_field_bit;
        end_loop();
    }
    void mark_loops(LineSource::LoopMarks marks, const void* context)
    {
        marks_ = marks;
        marks_context_ = context;
    }

    // Of the record last handed out, as it stood in the input: all of a
    // line, or its part when it was read as two.
    std::string_view part_as_read(std::string_view line) const;

private:
    // What a record's first column tells of it: most are values (or text),
    // told by one look in a table.
    enum class RecordStart : std::uint8_t { value, data_name, keyword_or_field, comment, blank };
    static constexpr std::array<RecordStart, 256> record_starts = [] {
        std::array<RecordStart, 256> starts{};
        starts[static_cast<unsigned char>(data_name_mark)] = RecordStart::data_name;
        starts[static_cast<unsigned char>(loop_keyword[0])] = RecordStart::keyword_or_field;
        starts[static_cast<unsigned char>(block_keyword[0])] = RecordStart::keyword_or_field;
        starts[static_cast<unsigned char>(text_field_delimiter)] = RecordStart::keyword_or_field;
        starts[static_cast<unsigned char>(comment_mark)] = RecordStart::comment;
        starts[' '] = RecordStart::blank;  // a blank record, or one indented
        return starts;
    }();

    [[gnu::noinline]] bool note_header_name(Line& line);
    // A keyword's line, or a text field's ";" line.
    [[gnu::noinline]] bool note_other(Line& line);
    void split_at_name(Line& line);
    std::string_view names() const { return {names_.data(), names_size_}; }
    void end_loop() { flags_ &= ~(in_loop_bit | Line::marked_loop_bit); }

    // What each record gets (Line's bits): a text field is open; every line
    // since the last "loop_" was a header name or a comment; a marked loop.
    // And one Line does not read: from a "loop_" outside text fields until
    // the loop ends.
    static constexpr std::uint8_t in_loop_bit = 8;
    std::uint8_t flags_ = 0;
    LineSource::LoopMarks marks_ = nullptr;
    const void* marks_context_ = nullptr;
    enum class Part : std::uint8_t { whole, first, second };
    Part part_ = Part::whole;
    Line rest_;  // the part of a "loop_" line from its data name on
    // The names of the loop being read, each ended by an LF: at most
    // `names_kept` bytes, with a line's width of room past them, so that a
    // name goes in as one copy of a fixed size.
    static constexpr std::size_t names_kept = 1024;
    std::array<char, names_kept + line_width> names_;
    std::size_t names_size_ = 0;
};

// The records of `Records` (the byte reader) as the rules read them: each
// one noted by CifSyntax, a "loop_" line with a name read as two.
template <typename Records>
class CifLines : public LineSource {
public:
    template <typename... Args>
    explicit CifLines(Args&&... args) : records_(std::forward<Args>(args)...)
    {
    }

    bool read(Line& line) override;
    [[noreturn]] void fail_at_end() const override { records_.fail_at_end(); }
    std::uint64_t line_number() const override { return records_.line_number(); }
    std::string_view line_as_read() const override { return syntax_.part_as_read(records_.line_as_read()); }
    void keep_lines_as_read() override { records_.keep_lines_as_read(); }
    std::string_view loop_header_names() const override { return syntax_.loop_header_names(); }
    std::string_view loop_names() const override { return syntax_.loop_names(); }
    bool text_field_open() const override { return syntax_.text_field_open(); }
    void block_started() override { syntax_.block_started(); }
    void mark_loops(LoopMarks marks, const void* context) override { syntax_.mark_loops(marks, context); }
    void look_for_texts(const TextPrefilter& prefilter) override
    {
        if constexpr (requires { records_.look_for_texts(prefilter); })
            records_.look_for_texts(prefilter);
    }

    Records& records() { return records_; }
    const Records& records() const { return records_; }

private:
    [[gnu::noinline]] bool read_slowly(Line& line);

    Records records_;
    CifSyntax syntax_;
};

// Out of the class, so that it can be instantiated once where the byte
// reader's read_in_chunk is seen and inlined into it: it runs for every line,
// and calls others only as its last step.
template <typename Records>
bool CifLines<Records>::read(Line& line)
{
    if (syntax_.after_split() || !records_.read_in_chunk(line)) [[unlikely]]
        return read_slowly(line);
    return syntax_.note(line);
}

template <typename Records>
bool CifLines<Records>::read_slowly(Line& line)
{
    if (syntax_.after_split() && syntax_.take_rest(line))
        return true;
    return records_.read(line) && syntax_.note(line);
}

}  // namespace cifsplit
