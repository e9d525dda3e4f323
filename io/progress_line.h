#pragma once
// The progress line of a long run on a terminal: one line on standard error,
// rewritten in place, of the inputs done, the files written and the megabytes
// read.

#include <cstdint>
#include <ctime>

namespace cifsplit {

// The counts the line shows.
struct Progress {
    std::uint64_t inputs_done = 0;
    std::uint64_t inputs = 0;  // of all, as named
    std::uint64_t files = 0;   // written whole
    std::uint64_t bytes = 0;   // read from the inputs' descriptors
};

// Drawn only by the thread that writes standard error's other lines, which
// clears it before each of them and draws it again after. Nothing is asked
// of the terminal at the start: a short run pays one reading of the clock.
// Once about a second has passed, at the next update, the line looks for a
// terminal (standard error a tty, the run in its foreground, and standard
// output not a terminal that a table is written to); without one it stays off
// for the run. It is drawn, and cleared, only while the run is in the
// terminal's foreground. A draw never waits: it goes through a descriptor of the
// terminal's own that does not block, and a draw the terminal cannot take
// now is skipped.
class ProgressLine {
public:
    // `wanted`: the line may be shown at all (not with -v, not in the
    // dialogue); `table_on_output`: a table goes to standard output.
    ProgressLine(int errors, bool wanted, bool table_on_output);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Clears the line, as end does.
    ~ProgressLine();

    // The counts so far, at a hand-over to the writer or an input's end:
    // reads the clock, and draws the line when a draw is due.
    void update(const Progress& now);
    // Before another line goes to standard error: takes the line off the
    // screen, through the usual writes when the terminal cannot take it now.
    void clear();
    // After that line: draws the line again, as it was last given.
    void redraw();
    // The run is over: cleared, and never drawn again.
    void end();

private:
    bool decide();
    void draw();

    int errors_;
    bool table_on_output_;
    enum class State { waiting, on, off } state_;
    timespec next_{};  // when a draw is next due
    int terminal_ = -1;  // standard error's terminal, opened not to block
    bool shown_ = false;  // some of the line is on the screen
    Progress last_;
};

}  // namespace cifsplit
