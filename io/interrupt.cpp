#include "io/interrupt.h"

#include <cstdlib>
#include <pthread.h>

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

int noted_interrupt() { return pending_signal; }

void stop_if_interrupted()
{
    if (const int signal = pending_signal)
        throw Interrupted(signal);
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
