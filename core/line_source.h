#pragma once
// Where the lines come from, for the rules that read the lines after their
// trigger themselves.

#include <cstdint>
#include <string_view>

#include "core/line.h"
#include "core/line_fates.h"
#include "core/text_prefilter.h"

namespace cifsplit {

class LineSource {
public:
    virtual ~LineSource() = default;

    // The next line into `line`; false at the end of the input, and at every
    // read after it.
    virtual bool read(Line& line) = 0;

    // The report of an end of the input where a rule expects more.
    [[noreturn]] virtual void fail_at_end() const = 0;

    // The number of the last line read, counting from 1; blank lines count.
    // Both records of a line read as two have its number.
    virtual std::uint64_t line_number() const = 0;

    // The last record as it stood in the input, leading blanks and all,
    // without its line end; until the next read. For lists of lines, which
    // ask for it first with keep_lines_as_read().
    virtual std::string_view line_as_read() const = 0;
    virtual void keep_lines_as_read() = 0;

    // What the input's syntax is at the last record read (cif/syntax.h):

    // While the last line read is one of a loop's header names: the header
    // names of that loop so far, that one included, in order, each ended by
    // a LF; a list of more than a thousand bytes is kept in part. Empty
    // otherwise. A name ends at a blank or a tab.
    virtual std::string_view loop_header_names() const = 0;
    // From a loop's first header name until the loop ends where CIF ends it
    // (a data name after its values, "loop_" or "data_", outside text
    // fields): that loop's header names, as above. Empty otherwise.
    virtual std::string_view loop_names() const = 0;
    // A text field is open: its closing ";" line has not been read yet.
    virtual bool text_field_open() const = 0;
    // A block starts at the last line read: no text field goes on across it.
    virtual void block_started() = 0;
    // From now on each loop whose first header name `marks` says true of is
    // marked: its records, from that name to the loop's end, are
    // Line::in_marked_loop(). `context` is handed to `marks`, and both must
    // outlive the reads.
    using LoopMarks = bool (*)(const void* context, std::string_view first_name);
    virtual void mark_loops(LoopMarks marks, const void* context) = 0;

    // From now on, each line read may carry the columns where one of the
    // texts of `prefilter` may begin (Line::text_starts_known), where the
    // source finds them cheaply; `prefilter` must outlive the reads. A source
    // that does not find them leaves every line's unknown.
    virtual void look_for_texts(const TextPrefilter& prefilter) { static_cast<void>(prefilter); }

    // A read inside a rule: the end of the input there is an error.
    void read_within_rule(Line& line)
    {
        if (!read(line))
            fail_at_end();
    }

    // Who hears what becomes of the lines read; nobody by default, and then
    // telling costs a test.
    void tell(LineFates* fates) { fates_ = fates; }
    LineFates* fates() const { return fates_; }
    void kept() const
    {
        if (fates_)
            fates_->kept();
    }
    void removed(Reason reason) const
    {
        if (fates_)
            fates_->removed(reason);
    }

private:
    LineFates* fates_ = nullptr;
};

}  // namespace cifsplit
