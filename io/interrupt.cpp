#include "io/interrupt.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>

namespace cifsplit {

namespace {

constexpr int watched_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, read by any thread: lock-free, so the handler may store to it.
std::atomic<int> pending_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// A bit for each signal noted, so that a note of one found ignored can be taken back.
std::atomic<unsigned long> noted_signals{0};
static_assert(std::atomic<unsigned long>::is_always_lock_free);

constexpr unsigned long bit_of(int signal) { return 1ul << signal; }

extern "C" void note_signal(int signal)
{
    noted_signals.fetch_or(bit_of(signal), std::memory_order_relaxed);
    pending_signal.store(signal, std::memory_order_relaxed);
}

// A signal that was ignored when the run began (nohup, a background job)
// stays ignored: its disposition goes back, and a note of it that came in
// between is taken back, another signal's note kept.
void ignore_again(int signal, const struct sigaction& before)
{
    sigaction(signal, &before, nullptr);
    const unsigned long left = noted_signals.fetch_and(~bit_of(signal), std::memory_order_relaxed) & ~bit_of(signal);
    int instead = 0;
    for (const int other : watched_signals)
        if (left & bit_of(other))
            instead = other;
    int expected = signal;
    pending_signal.compare_exchange_strong(expected, instead, std::memory_order_relaxed);
}

}  // namespace

void watch_interrupts()
{
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns EINTR
    // One call a signal: the handler goes in as the one before is read.
    for (const int signal : watched_signals) {
        struct sigaction before {};
        if (sigaction(signal, &action, &before) == 0 && before.sa_handler == SIG_IGN)
            ignore_again(signal, before);
    }
}

int noted_interrupt() { return pending_signal.load(std::memory_order_relaxed); }

void stop_if_interrupted()
{
    if (const int signal = noted_interrupt())
        throw Interrupted(signal);
}

namespace {

// Polls `fd` for `events` until one comes or a watched signal does; false
// when a signal ended the wait. The signals are held back from the check for
// one already noted to the wait itself, so one that comes in between is not
// missed; once one is noted, only what is there already counts.
bool wait_for(int fd, short events)
{
    pollfd wanted{fd, events, 0};
    if (noted_interrupt()) {
        const timespec none{0, 0};
        return ::ppoll(&wanted, 1, &none, nullptr) == 1;
    }
    sigset_t watched, before;
    sigemptyset(&watched);
    for (const int signal : watched_signals)
        sigaddset(&watched, signal);
    pthread_sigmask(SIG_BLOCK, &watched, &before);
    bool ready = false;
    if (!noted_interrupt()) {
        // This thread takes the signals while it waits, even where they were held back.
        sigset_t during = before;
        for (const int signal : watched_signals)
            sigdelset(&during, signal);
        int got;
        do
            got = ::ppoll(&wanted, 1, nullptr, &during);
        while (got < 0 && errno == EINTR && !noted_interrupt());
        ready = got >= 0 || errno != EINTR;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ready;
}

}  // namespace

bool wait_for_input(int fd) { return !noted_interrupt() && wait_for(fd, POLLIN); }

bool wait_for_room(int fd) { return wait_for(fd, POLLOUT); }

void end_by(int signal)
{
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigaction(signal, &by_default, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // not reached: the signal ends the process
}

}  // namespace cifsplit
