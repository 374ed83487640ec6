// The new ledger's file on disk: checked against the import's inputs, made beside the
// target as "<target>.partial", held by one import at a time, and put in place only
// once the import completed and the file passed its check.
//
// A failed or stopped import therefore leaves the target as it was: an old ledger stays
// whole, a new name stays free. Nothing here throws; failures come back as texts for the
// user.
#pragma once

#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kPartialSuffix = ".partial";

// The input among `inputs` that `output` is (the same file once links are resolved:
// same device and inode); "" when none. An output that does not exist is no input.
std::string SameFileAmong(const std::string& output, const std::vector<std::string>& inputs);

// Why the new ledger may not be written at `target`, or "" when it may: the target (or
// a file the import makes or removes beside it) is one of `inputs`, or is a folder.
std::string CheckLedgerTarget(const std::string& target, const std::vector<std::string>& inputs);

// Why the report may not be written at `reportFile`, or "" when it may: it is one of
// `inputs` (or of the files beside the new ledger).
std::string CheckReportTarget(const std::string& reportFile, const std::vector<std::string>& inputs);

// What the user is told when an import did not complete: that nothing was saved and
// what became of the target.
std::string NothingSavedText(const std::string& target, bool targetExisted);

// A new ledger under construction. Owns the partial file and an exclusive lock on it
// (flock) from Create to Publish or Discard; destroying it unpublished discards it.
class PartialLedger {
public:
    // Makes "<target>.partial" as a copy of `templateFile`, readable and writable by its
    // owner only (0600, whatever the umask or the template's mode). Journal files left
    // beside it by an earlier import are removed first, and never followed. A partial
    // file left by an import that died is taken over; one that a running import holds
    // makes Create fail at once with a message naming the target.
    static std::unique_ptr<PartialLedger> Create(const std::string& templateFile, const std::string& target,
                                                 std::string& failure);
    ~PartialLedger();
    PartialLedger(const PartialLedger&) = delete;
    PartialLedger& operator=(const PartialLedger&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& Target() const { return target_; }

    // Closes the ledger in the storage layer (its write-ahead log folded into the file),
    // checks it with PRAGMA quick_check, flushes it to disk, removes the target's stale
    // journals and renames the file over the target (a link there is replaced, never
    // followed), then flushes the folder. "" on success; otherwise why, and the partial
    // file is removed with the target untouched.
    std::string Publish();

    // Closes the ledger in the storage layer and removes the partial file and its
    // journals. The target is not touched.
    void Discard();

private:
    PartialLedger(std::string target, int fd);

    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool done_ = false;
};
