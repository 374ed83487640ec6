/*
 * Records the first SIGINT or SIGTERM in a process-wide flag while a StopSignalScope lives, and
 * restores the previous handlers when the scope ends.
 */
#include "app/stop_signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t gReceived = 0;
struct sigaction gPreviousInterrupt {};
struct sigaction gPreviousTerminate {};

extern "C" void OnStopSignal(int signal) {
    // Only the first signal is kept; later ones never overwrite it.
    if (gReceived == 0)
        gReceived = signal;
    // A second Ctrl-C ends the program at once.
    if (signal == SIGINT)
        std::signal(SIGINT, SIG_DFL);
}

}  // namespace

StopSignalScope::StopSignalScope() {
    gReceived = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &gPreviousInterrupt);
    ::sigaction(SIGTERM, &action, &gPreviousTerminate);
}

StopSignalScope::~StopSignalScope() {
    ::sigaction(SIGINT, &gPreviousInterrupt, nullptr);
    ::sigaction(SIGTERM, &gPreviousTerminate, nullptr);
}

int StopSignalScope::Received() { return gReceived; }
