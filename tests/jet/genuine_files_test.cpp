// Jet files written by Access itself (genuine/SOURCES.txt names where each comes from):
// every Jet 4 book reads through `legacybook dump`, which uses the import's reader, value
// for value as libmdb's own `mdb-export` reads it; the files that are not Jet 4 get a
// message saying what they are.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/jet/legacy_db.h"

namespace {

const std::string kGenuine = std::string(QV_SOURCE_DIR) + "/tests/jet/genuine/";

struct CommandRun {
    int status = -1;
    std::string out;
};

CommandRun RunCommand(const std::string& command)
{
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One field of mdb-export's CSV: a NULL is an empty field without quotes.
struct CsvField {
    std::string text;
    bool quoted = false;
};
using CsvRow = std::vector<CsvField>;

std::vector<CsvRow> ParseCsv(const std::string& csv)
{
    std::vector<CsvRow> rows;
    CsvRow row;
    CsvField field;
    bool in_quotes = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (in_quotes) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                field.text += '"';
                ++i;
            } else if (c == '"') {
                in_quotes = false;
            } else {
                field.text += c;
            }
        } else if (c == '"') {
            in_quotes = field.quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field = {};
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field = {};
        } else {
            field.text += c;
        }
    }
    return rows;
}

// Days since 1899-12-30 as mdb-export prints them with the format below; before that
// day Jet keeps the time of day as a positive fraction.
std::string DateText(double days)
{
    double whole = std::trunc(days);
    long long seconds = std::llround(std::fabs(days - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += days < 0 ? -1 : 1;
    }
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    long long z = static_cast<long long>(whole) - 25569 + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Why `ours` (a dump value) differs from `theirs` (an mdb-export field), or "".
std::string Difference(const QJsonValue& ours, const CsvField& theirs)
{
    const bool null = theirs.text.empty() && !theirs.quoted;
    if (ours.isNull())
        return null ? "" : "NULL here, " + theirs.text + " there";
    if (ours.isString()) {
        // mdb-export prints a zero-length text as NULL; the reader keeps it empty.
        const std::string text = ours.toString().toStdString();
        if (text.empty() && null)
            return "";
        return text == theirs.text ? "" : "'" + text + "' here, '" + theirs.text + "' there";
    }
    if (ours.isBool())
        return (ours.toBool() ? "1" : "0") == theirs.text ? "" : "Yes/No differs: " + theirs.text;
    if (ours.isDouble()) {
        // Currency has four places; floats and decimals compare to the digits printed.
        const double there = std::strtod(theirs.text.c_str(), nullptr);
        const double here = ours.toDouble();
        const double scale = std::max({1.0, std::fabs(here), std::fabs(there)});
        return !null && std::fabs(here - there) <= 5e-7 * scale
                   ? ""
                   : std::to_string(here) + " here, '" + theirs.text + "' there";
    }
    const QJsonObject object = ours.toObject();
    if (object.contains("days")) {
        const std::string text = DateText(object["days"].toDouble());
        return text == theirs.text ? "" : text + " here, " + theirs.text + " there";
    }
    if (object.contains("blob")) {
        const std::string hex = object["blob"].toString().toStdString();
        if (hex.empty() && null)
            return "";
        return Lower(hex) == Lower(theirs.text) ? "" : "blob " + hex + " here, " + theirs.text + " there";
    }
    return "unknown value";
}

void ExpectSameAsMdbExport(const std::string& file, const QJsonObject& table)
{
    const std::string name = table["table"].toString().toStdString();
    SCOPED_TRACE(file + " table " + name);
    const CommandRun exported = RunCommand("mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -b hex " +
                                    Quote(kGenuine + file) + " " + Quote(name) + " 2>/dev/null");
    ASSERT_EQ(exported.status, 0);
    const std::vector<CsvRow> csv = ParseCsv(exported.out);
    ASSERT_FALSE(csv.empty());
    // Long binary (OLE) columns are not read; every other column is compared.
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < csv[0].size(); ++i)
        position[csv[0][i].text] = i;
    const QJsonArray columns = table["columns"].toArray();
    std::vector<std::size_t> theirs;
    for (const QJsonValue& column : columns) {
        const auto found = position.find(column.toString().toStdString());
        ASSERT_NE(found, position.end()) << column.toString().toStdString();
        theirs.push_back(found->second);
    }
    // Debian's libmdb returns a row that an update moved from its new place, out of
    // order; the reader returns it in its old place, as Jet does. So each row is
    // matched with a row of mdb-export's not matched yet, wherever it stands.
    const QJsonArray rows = table["rows"].toArray();
    ASSERT_EQ(static_cast<std::size_t>(rows.size()), csv.size() - 1);
    std::vector<bool> matched(csv.size(), false);
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonArray row = rows[r].toArray();
        ASSERT_EQ(row.size(), columns.size());
        std::string first_difference;
        bool found = false;
        for (std::size_t e = 1; e < csv.size() && !found; ++e) {
            ASSERT_EQ(csv[e].size(), csv[0].size());
            if (matched[e])
                continue;
            std::string why;
            for (int c = 0; c < row.size() && why.empty(); ++c) {
                why = Difference(row[c], csv[e][theirs[c]]);
                if (!why.empty())
                    why = "column " + columns[c].toString().toStdString() + ": " + why;
            }
            if (why.empty())
                found = matched[e] = true;
            else if (e == static_cast<std::size_t>(r) + 1)
                first_difference = why;
        }
        EXPECT_TRUE(found) << "row " << r + 1 << " is not among mdb-export's rows; against its row "
                           << r + 1 << ", " << first_difference;
    }
}

std::string Dump(const std::string& file, int& status)
{
    const CommandRun run = RunCommand(std::string(LEGACYBOOK_COMMAND) + " dump " + Quote(kGenuine + file));
    status = run.status;
    return run.out;
}

TEST(GenuineFiles, EveryJet4BookReadsValueForValueAsMdbExportReadsIt)
{
    const char* const kBooks[] = {
        "jk_bigIndexTestV2000.mdb",  "jk_delColTestV2000.mdb",      "jk_delTestV2000.mdb",
        "jk_fixedNumericTestV2000.mdb", "jk_overflowTestV2000.mdb", "jk_testUnicodeCompV2003.mdb",
        "jk_testV2000.mdb",          "jke_db-enc.mdb",              "mr_V2000_no-password.mdb",
        "mr_V2000_with-password.mdb",
    };
    for (const char* book : kBooks) {
        SCOPED_TRACE(book);
        int status = -1;
        const std::string lines = Dump(book, status);
        ASSERT_EQ(status, 0);
        std::vector<std::string> names;
        std::size_t start = 0;
        for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
            QJsonParseError error {};
            const QJsonDocument line =
                QJsonDocument::fromJson(QByteArray::fromStdString(lines.substr(start, end - start)), &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
            names.push_back(line.object()["table"].toString().toStdString());
            ExpectSameAsMdbExport(book, line.object());
        }
        // The same user tables as libmdb lists.
        const CommandRun listed = RunCommand("mdb-tables -1 " + Quote(kGenuine + book));
        std::string expected;
        for (const std::string& name : names)
            expected += name + "\n";
        EXPECT_EQ(listed.out, expected);
    }
}

TEST(GenuineFiles, FilesOfOtherAccessVersionsAreRefusedSayingWhatTheyAre)
{
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"jk_testV1997.mdb", "Access 97"},
        {"jk_testV2007.accdb", "Access 2007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        JetConnectionParams params;
        params.provider = "Microsoft.Jet.OLEDB.4.0";
        params.data_source = kGenuine + c.file;
        try {
            LegacyConnection connection(params);
            ADD_FAILURE() << "accepted";
        } catch (const LegacyDbError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_NE(message.find(params.data_source), std::string::npos) << message;
        }
    }
}

}  // namespace
