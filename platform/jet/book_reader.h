// Reads a whole legacy book, after checking its workgroup file, in a child process.
//
// The Jet library can crash, loop or run out of memory on a damaged file, so every call
// into it happens in a forked child with limits on address space, CPU time and wall
// time; the child streams the tables back over a pipe (see table_stream.h). Any way the
// child can fail (a refusal of its own, a signal, a non-zero exit, a time-out, output
// that does not parse) ends in a LegacyDbError whose message names the file concerned.
// Neither file is ever opened for writing.
#pragma once

#include <string>

#include "platform/jet/legacy_db.h"

namespace jet {

struct ReadRequest {
    std::string book;       // the legacy book (Data Source)
    std::string workgroup;  // the workgroup file (System database); empty: none is checked
    std::string user;       // the account the workgroup file must know
};

// Returns the child's complete, well-terminated stream of the book's user tables.
// Throws LegacyDbError.
std::string ReadBookTables(const ReadRequest& request, const LegacyReadLimits& limits);

}  // namespace jet
