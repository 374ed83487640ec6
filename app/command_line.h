// The import program without its window: the same checks, the same ledger creation and
// the same engine, driven from arguments, with the progress on the terminal.
//
// RunCommandLine owns the engine for the length of one import. It never throws: every
// outcome becomes a message on the given streams and one of the exit codes below. The
// new ledger is put in place only when the import completed; any other outcome leaves
// the target as it was.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

enum ExitCode : int {
    kExitSuccess = 0,
    kExitStopped = 2,            // a check failed or the new ledger could not be made; nothing imported
    kExitConnectionFailed = 3,   // the old account book could not be opened
    kExitException = 4,          // the import broke off or its ledger failed its check; nothing saved
    kExitUsage = 64,             // the arguments could not be understood
    kExitInterrupted = 130,      // stopped with Ctrl-C; nothing saved
    kExitTerminated = 143,       // stopped by SIGTERM; nothing saved
};

struct CommandLineOptions {
    std::string programFile;
    std::string bookFile;
    std::string targetFile;
    std::string reportJson;  // where the import report's JSON goes; beside the detail log when empty
    bool showLog = false;
    bool assumeYes = false;
    bool help = false;
};

// Reads `--exe PATH --book PATH --out PATH [--report-json PATH] [--show-log] [--yes]
// [--help]` (also in the form --exe=PATH). Nothing on failure, with the reason in `error`.
std::optional<CommandLineOptions> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

std::string CommandLineUsage();

// The streams and their nature; the program passes std::cin, std::cout, std::cerr.
struct Terminal {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inIsTty = false;
    bool outIsTty = false;
};

// Runs one import as the arguments say (`args` without the program name). `exeFile` is
// the full path of the running program: the template is looked for in the parent of its
// folder and the detail log is written beside it (or in the user's state folder when
// that folder cannot be written). Starts the storage layer when it is
// not running yet.
int RunCommandLine(const std::vector<std::string>& args, const std::string& exeFile, Terminal& terminal);

// Whether the window can be shown: a display (X11 or Wayland) or an explicitly chosen Qt
// platform is there. Reads the environment.
bool WindowCanOpen();

// What a user who started the program without arguments and without a display reads:
// how to run the import from the command line instead.
std::string NoDisplayAdvice();
