// legacybook: writes Jet 4 legacy books and workgroup files from the command line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/jet/legacy_db.h"
#include "tools/legacybook/book_dump.h"
#include "tools/legacybook/legacy_book.h"

namespace {

// Parses the command line and runs one of five commands: write, workgroup, synth, schema or dump.
// Run sends dump to Dump, which has its own option loop. Every other command first goes through
// one shared loop that fills WriteOptions, the synth counts and a list of positional arguments,
// and only then checks which command was asked for. Because of that order, any command other than
// dump accepts every option and ignores the ones it does not use. Wrong command lines return 64
// through UsageError, a refused book returns 3 from Dump, and any other std::exception reaching
// main returns 1.
const char kUsage[] =
    "usage:\n"
    "  legacybook write DESCRIPTION OUT.qv6 [--rc4] [HISTORY]\n"
    "                                                 write a book from a text description\n"
    "  legacybook workgroup OUT.mdw                   write the workgroup file\n"
    "  legacybook synth --transactions N --seed S OUT.qv6 [--rc4] [--reverse] [HISTORY]\n"
    "                                                 write a synthetic book\n"
    "  legacybook schema                              print the legacy tables as a description\n"
    "  legacybook dump BOOK [--workgroup MDW --user NAME] [--table T]\n"
    "                                                 print the tables of a book as JSON lines,\n"
    "                                                 read as the import reads them\n"
    "  legacybook --help\n"
    "HISTORY: what Jet leaves in a book after years of edits, in every user table:\n"
    "  --moved-rows N        N rows moved by updates (pointer slots)\n"
    "  --deleted-rows N      N deleted rows\n"
    "  --dropped-column      a column dropped after the rows were written\n"
    "  --stale-row-counts    stored row counts that differ from the rows\n"
    "  --reference-maps      usage maps of the reference type, as for large tables\n";

// Exit statuses: 0 done, 1 the file could not be written, 3 the book was refused (dump),
// 64 the command line was wrong.
constexpr int kRefused = 3;
constexpr int kUsageStatus = 64;

// Prints the message and then the whole usage text to stderr, and returns 64 so callers can return
// its result directly.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "legacybook: %s\n%s", message.c_str(), kUsage);
    return kUsageStatus;
}

// args[0] is "dump", so scanning starts at 1; each of the three options takes the following
// argument as its value.
int Dump(const std::vector<std::string>& args)
{
    legacybook::DumpRequest request;
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string* value = args[i] == "--workgroup" ? &request.workgroup
                             : args[i] == "--user"    ? &request.user
                             : args[i] == "--table"   ? &request.table
                                                      : nullptr;
        if (value) {
            // A missing or empty value is refused, so "--table" at the end or "--user ''" is a
            // usage error; otherwise the value is consumed by advancing i.
            if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError(args[i] + " needs a value");
            *value = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return UsageError("unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    // Exactly one BOOK is required; the options may come before or after it.
    if (positional.size() != 1) return UsageError("dump needs BOOK");
    // Comparing the two empty() flags requires --workgroup and --user to be given together or both
    // left out.
    if (request.workgroup.empty() != request.user.empty())
        return UsageError("--workgroup and --user go together");
    request.book = positional[0];
    // Only LegacyDbError becomes status 3; any other exception from DumpBook propagates to main
    // and gives 1.
    try {
        legacybook::DumpBook(request, std::cout);
    } catch (const LegacyDbError& error) {
        // Flushes the JSON lines already written to stdout before the refusal is reported on
        // stderr.
        std::cout.flush();
        std::fprintf(stderr, "legacybook: %s\n", error.what());
        return kRefused;
    }
    std::cout.flush();
    // A stream left in a failed state after the final flush, such as after a write error, turns
    // into status 1.
    return std::cout ? 0 : 1;
}

// Accepts only base-10 text that strtol consumes completely and that is not negative, e.g. "12x"
// stops at 'x' and fails and "-3" fails; value is assigned even when the result is false.
bool ParseCount(const std::string& text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= 0;
}

// Gives the spelling used for a column type in a description; any value outside the listed
// enumerators gives "?".
const char* TypeName(legacybook::ColumnType type)
{
    using legacybook::ColumnType;
    switch (type) {
    case ColumnType::Boolean: return "Boolean";
    case ColumnType::Byte: return "Byte";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Long: return "Long";
    case ColumnType::Currency: return "Currency";
    case ColumnType::Single: return "Single";
    case ColumnType::Double: return "Double";
    case ColumnType::DateTime: return "DateTime";
    case ColumnType::Text: return "Text";
    case ColumnType::Memo: return "Memo";
    case ColumnType::Binary: return "Binary";
    case ColumnType::LongBinary: return "LongBinary";
    }
    return "?";
}

// Writes LegacySchema as description text: a "table" line per table, a "column" line per column,
// and a blank line after each table; Text columns print their size instead of going through
// TypeName.
int PrintSchema()
{
    for (const legacybook::Table& table : legacybook::LegacySchema().tables) {
        std::printf("table %s\n", table.name.c_str());
        for (const legacybook::Column& column : table.columns) {
            if (column.type == legacybook::ColumnType::Text)
                std::printf("column %s Text %d\n", column.name.c_str(), column.size);
            else
                std::printf("column %s %s\n", column.name.c_str(), TypeName(column.type));
        }
        std::printf("\n");
    }
    return 0;
}

int Run(const std::vector<std::string>& args)
{
    if (args.empty()) return UsageError("no command");
    const std::string& command = args[0];
    // Help goes to stdout with status 0, unlike UsageError, which writes to stderr.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Handled before the shared loop, which would reject --workgroup, --user and --table as
    // unknown options.
    if (command == "dump") return Dump(args);
    std::vector<std::string> positional;
    legacybook::WriteOptions options;
    // -1 means the option was not given; ParseCount accepts only values of 0 or more, so the check
    // in synth can detect a missing option.
    long transactions = -1;
    long seed = -1;
    bool reverse = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--rc4") {
            options.encode_rc4 = true;
        } else if (args[i] == "--reverse") {
            reverse = true;
        } else if (args[i] == "--dropped-column") {
            options.history.dropped_column = true;
        } else if (args[i] == "--stale-row-counts") {
            options.history.stale_row_counts = true;
        } else if (args[i] == "--reference-maps") {
            options.history.reference_maps = true;
        } else if (args[i] == "--moved-rows" || args[i] == "--deleted-rows") {
            long value;
            // The cap of 1000000 keeps the static_cast<int> below in range, e.g. "--moved-rows
            // 2000000" is a usage error.
            if (i + 1 >= args.size() || !ParseCount(args[i + 1], value) || value > 1000000)
                return UsageError(args[i] + " needs a number");
            (args[i] == "--moved-rows" ? options.history.moved_rows : options.history.deleted_rows) =
                static_cast<int>(value);
            // Skips the value that was just consumed.
            ++i;
        } else if (args[i] == "--transactions" || args[i] == "--seed") {
            if (i + 1 >= args.size()) return UsageError(args[i] + " needs a number");
            long value;
            // These two have no upper bound here; they are narrowed to int and std::uint32_t when
            // synth uses them.
            if (!ParseCount(args[i + 1], value)) return UsageError(args[i] + " needs a number, not " + args[i + 1]);
            (args[i] == "--seed" ? seed : transactions) = value;
            ++i;
        } else if (args[i].rfind("--", 0) == 0) {
            return UsageError("unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (command == "write") {
        if (positional.size() != 2) return UsageError("write needs DESCRIPTION and OUT.qv6");
        // Errors while reading the description or writing the file reach main as exceptions and
        // give status 1.
        legacybook::WriteJetFile(legacybook::ReadDescriptionFile(positional[0]), positional[1], options);
        return 0;
    }
    if (command == "workgroup") {
        if (positional.size() != 1) return UsageError("workgroup needs OUT.mdw");
        legacybook::WriteWorkgroupFile(positional[0]);
        return 0;
    }
    if (command == "synth") {
        if (positional.size() != 1) return UsageError("synth needs OUT.qv6");
        // Both counts are mandatory; --reverse is passed on as dates_against_ids.
        if (transactions < 0 || seed < 0) return UsageError("synth needs --transactions N and --seed S");
        legacybook::WriteJetFile(legacybook::SynthesizeLegacyBook(static_cast<int>(transactions),
                                                                  static_cast<std::uint32_t>(seed), reverse),
                                 positional[0], options);
        return 0;
    }
    // Ignores any positional arguments and all options.
    if (command == "schema") return PrintSchema();
    return UsageError("unknown command " + command);
}

}  // namespace

// Drops argv[0], so Run sees the command as args[0].
int main(int argc, char** argv)
{
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "legacybook: %s\n", e.what());
        return 1;
    }
}
