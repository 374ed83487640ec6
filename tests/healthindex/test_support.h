// Helpers of the health-index tests: temporary folders, ledgers and file reading.
#pragma once

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed when the object goes
// away unless QV_KEEP_TEST_FILES is set.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path with a trailing "/".
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Writes a ledger at `path`: the product's template when it has been built, else a
// file with just the dictionary table. Either way it holds no health-index row.
void CreateLedger(const std::string& path);

// Runs statements on a ledger; throws std::runtime_error on failure.
void ExecOnLedger(const std::string& path, const std::string& sql);

// The rows of a query as texts ("<NULL>" for NULL), one vector per row.
std::vector<std::vector<std::string>> QueryLedger(const std::string& path, const std::string& sql);

std::string ReadFile(const std::string& path);

// The lines of a text whose lines end with CR LF; an unterminated tail counts as a line.
std::vector<std::string> SplitCrLfLines(const std::string& text);
