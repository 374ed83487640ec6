// The legacy reader: the old account book (a Jet 4 file secured by a workgroup file),
// opened read-only and queried with the Jet SQL statements of the import.
//
// A LegacyConnection takes the parameters of a Jet OLE DB connection string (provider,
// user ID, password, data source, system database), checks that the workgroup file is a
// Jet file that knows the user, and copies every user table of the book into a private
// in-memory SQLite database; the book is read once, in a child process (libmdb can crash
// on damaged files), and never written. Query runs a statement over that copy and hands
// back the rows as a DataSet with the column names and types a Jet provider gives:
// Long, Integer and Byte as Int32; Double, Single and Currency as Double (Currency exact
// to its four places); Date/Time as DateTime day numbers; Text and Memo as Text; Yes/No
// as Bool; NULL as NULL. A number
// stored as NaN stays NaN, and texts come without NUL characters. Rows that an ORDER BY
// leaves tied keep the book's stored order.
//
// Ownership: the connection owns its copy; the data sets Query returns belong to the
// caller and do not refer back to the connection.
//
// Errors: everything throws LegacyDbError (a std::runtime_error) with a message for the
// user. A refused connection names the file at fault: not a Jet database, a damaged or
// truncated one, a workgroup file that is not one or does not know the user, a reader
// that crashed or timed out. A statement that cannot run (missing table or column,
// ambiguous name, syntax) names the statement's problem.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/dataset.h"

class LegacyDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parts of a connection string this reader uses.
struct JetConnectionParams {
    std::string provider;         // must be Microsoft.Jet.OLEDB.4.0
    std::string user_id;          // the workgroup account
    std::string password;         // its password
    std::string data_source;      // path of the book
    std::string system_database;  // path of the workgroup file
};

// Splits "Key=Value;Key=Value" (keys case-insensitive and trimmed, values optionally
// quoted with " or '). A piece without "=" continues the value before it, so a path that
// contains ";" survives. Throws LegacyDbError when the text names no data source.
JetConnectionParams ParseConnectionString(const std::string& text);

// Limits on the child process that reads the book.
struct LegacyReadLimits {
    int seconds = 120;                                      // wall time for the whole read
    std::uint64_t address_space = std::uint64_t{4} << 30;   // bytes the child may map
    std::uint64_t max_output = std::uint64_t{2} << 30;      // bytes the child may send back
};

// A table whose definition states another number of rows than it holds. Jet does not
// keep that number exact; the rows the table holds are the book.
struct StaleRowCount {
    std::string table;
    std::uint32_t stored = 0;
    std::uint32_t live = 0;
};

// A field of the book whose stored value could not be read (a memo whose long-value
// pointer leads nowhere). The copy holds an empty text in its place.
struct LegacyDamagedField {
    std::string table;
    std::uint32_t row = 0;  // position in the table's stored order, from 1
    std::string key;        // "ID=5", "AcctID=5", or the position in words
    std::string column;
};

class LegacyConnection {
public:
    explicit LegacyConnection(const std::string& connection_string,
                              const LegacyReadLimits& limits = {});
    // Without a system database in `params` the book is read on its own, with no
    // workgroup check (a connection string must name one).
    explicit LegacyConnection(const JetConnectionParams& params,
                              const LegacyReadLimits& limits = {});
    ~LegacyConnection();
    LegacyConnection(const LegacyConnection&) = delete;
    LegacyConnection& operator=(const LegacyConnection&) = delete;

    // Runs one statement over the copied tables.
    DataSet Query(const std::string& statement) const;

    const JetConnectionParams& Params() const { return params_; }
    // The book's user tables, in catalog order.
    const std::vector<std::string>& TableNames() const { return tables_; }
    // The tables whose stored row count differs from the rows read, in catalog order.
    const std::vector<StaleRowCount>& StaleRowCounts() const { return stale_counts_; }
    // The fields the reader could not read, in table and row order.
    const std::vector<LegacyDamagedField>& DamagedFields() const { return damaged_; }

private:
    struct Copy;
    JetConnectionParams params_;
    std::vector<std::string> tables_;
    std::vector<StaleRowCount> stale_counts_;
    std::vector<LegacyDamagedField> damaged_;
    std::unique_ptr<Copy> copy_;
};
