// Ctrl-C (SIGINT) and SIGTERM (logout, shutdown, kill) during an import: both become a
// stop request, so that the import ends between two rows with nothing half-done at the
// target and its report written, instead of the process dying mid-write.
#pragma once

// Installs the handlers for its lifetime and restores the previous ones after. While it
// lives, a first SIGINT or SIGTERM is recorded; a second SIGINT ends the program at once.
// One scope at a time: scopes do not nest.
class StopSignalScope {
public:
    StopSignalScope();
    ~StopSignalScope();
    StopSignalScope(const StopSignalScope&) = delete;
    StopSignalScope& operator=(const StopSignalScope&) = delete;

    // The signal that asked the import to stop (SIGINT or SIGTERM), 0 when none came.
    static int Received();
};

// The exit status of a program that stopped because of `signal`: 128 + its number.
inline int ExitStatusForSignal(int signal) { return 128 + signal; }
