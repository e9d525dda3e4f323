#pragma once
// A run stopped by SIGINT, SIGTERM or SIGHUP ends between two chunks of input, so that
// the file of the block being written can be removed instead of left incomplete.

#include <csignal>
#include <exception>

namespace cifsplit {

class Interrupted : public std::exception {
public:
    explicit Interrupted(int signal) : signal_(signal) {}
    const char* what() const noexcept override { return "interrupted"; }
    int signal() const { return signal_; }

private:
    int signal_;
};

// From now on those signals only mark the run as interrupted.
void watch_interrupts();

// The signal that marked the run as interrupted, or 0.
int noted_interrupt();

// Throws Interrupted once a watched signal has come; cheap enough for every chunk.
void stop_if_interrupted();

// Waits until `fd` has input (or an error) or a watched signal comes; false
// when a signal ended the wait. The signals are held back from the check for
// one already noted to the wait itself, so one that comes in between is not
// missed. A regular file needs no wait: its reads never block.
bool wait_for_input(int fd);

// Waits until `fd` can take a write (or has an error to report) or a watched
// signal comes; false when a signal ended the wait. Once one is noted it does
// not wait at all: false when there is no room then. As wait_for_input, no
// signal is missed between the check and the wait.
bool wait_for_room(int fd);

// Ends the process by `signal`, as if it had not been caught.
[[noreturn]] void end_by(int signal);

}  // namespace cifsplit
