#include "io/interrupt.h"

namespace cifsplit {

namespace {

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void note_signal(int signal) { pending_signal = signal; }

}  // namespace

void watch_interrupts()
{
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void stop_if_interrupted()
{
    if (const int signal = pending_signal)
        throw Interrupted(signal);
}

}  // namespace cifsplit
