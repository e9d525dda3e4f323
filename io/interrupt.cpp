#include "io/interrupt.h"

#include <cstdlib>
#include <cerrno>
#include <poll.h>
#include <pthread.h>

namespace cifsplit {

namespace {

constexpr int watched_signals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void note_signal(int signal) { pending_signal = signal; }

}  // namespace

void watch_interrupts()
{
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns EINTR
    for (const int signal : watched_signals) {
        // One ignored when the run began (nohup, a background job) stays ignored.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int noted_interrupt() { return pending_signal; }

void stop_if_interrupted()
{
    if (const int signal = pending_signal)
        throw Interrupted(signal);
}

bool wait_for_input(int fd)
{
    sigset_t watched, before;
    sigemptyset(&watched);
    for (const int signal : watched_signals)
        sigaddset(&watched, signal);
    pthread_sigmask(SIG_BLOCK, &watched, &before);
    bool input = false;
    if (!pending_signal) {
        // This thread takes the signals while it waits, even where they were held back.
        sigset_t during = before;
        for (const int signal : watched_signals)
            sigdelset(&during, signal);
        pollfd wanted{fd, POLLIN, 0};
        input = ::ppoll(&wanted, 1, nullptr, &during) >= 0 || errno != EINTR;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return input;
}

void end_by(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // not reached: the signal ends the process
}

}  // namespace cifsplit
