// Books as years of edits by Jet leave them (rows moved by updates, deleted rows, a
// dropped column, stale row counts, usage maps of the reference type) read as the same
// book written plainly, without the deleted rows; pointers of moved rows that lead
// nowhere sound are refused.
#include <cstdio>
#include <functional>

#include "jet_test_support.h"

namespace {

using jettest::BookFixture;
using legacybook::JetHistory;

// The deleted-rows check below derives mdb-export's expected line count from kTransactions.
constexpr int kTransactions = 400;
constexpr std::uint32_t kSeed = 11;

// Writes the same synthesized book with different edit histories and reads each one back in the
// reader's row order.
class JetHistoryBooks : public BookFixture {
protected:
    // Only the history differs between calls; transactions and seed stay fixed, so every book
    // should read alike.
    std::string WriteSynthetic(const std::string& name, const JetHistory& history)
    {
        legacybook::WriteOptions options;
        options.history = history;
        const std::string path = folder_.File(name);
        legacybook::WriteJetFile(legacybook::SynthesizeLegacyBook(kTransactions, kSeed), path, options);
        return path;
    }

    // Every table's rows, in the order the reader hands them over.
    static std::vector<std::string> Contents(const LegacyConnection& connection)
    {
        std::vector<std::string> tables;
        for (const std::string& name : connection.TableNames()) {
            // Brackets quote the table name, as Jet SQL expects for names that are not plain
            // words.
            DataSet rows = connection.Query("SELECT * FROM [" + name + "]");
            std::string text = name + "\n";
            for (rows.First(); !rows.Eof(); rows.Next()) {
                // NULL is written as the word NULL, keeping it apart from an empty string; every
                // value ends with '|'.
                for (int c = 0; c < rows.FieldCount(); ++c)
                    text += (rows.Value(c).IsNull() ? std::string("NULL") : rows.Value(c).AsString()) + "|";
                text += "\n";
            }
            tables.push_back(text);
        }
        return tables;
    }
};

// Runs a shell command and returns what it printed. The result is empty when the command cannot be
// started.
std::string Output(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // fgets reads at most 4095 bytes at a time, and each piece is appended as it comes.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pipe)
        ::pclose(pipe);
    return out;
}

TEST_F(JetHistoryBooks, ReadAsThePlainBookWithoutTheDeletedRows)
{
    // The book without history is the reference every case must read as.
    const auto plain = Open(WriteSynthetic("plain.qv6", {}));
    const std::vector<std::string> expected = Contents(*plain);
    EXPECT_TRUE(plain->StaleRowCounts().empty());

    struct Case {
        const char* name;
        std::function<void(JetHistory&)> set;
    };
    // Each history is tried alone, then all of them together.
    const Case cases[] = {
        {"moved rows", [](JetHistory& h) { h.moved_rows = 60; }},
        {"deleted rows", [](JetHistory& h) { h.deleted_rows = 40; }},
        {"dropped column", [](JetHistory& h) { h.dropped_column = true; }},
        {"stale row counts", [](JetHistory& h) { h.stale_row_counts = true; }},
        {"reference maps", [](JetHistory& h) { h.reference_maps = true; }},
        {"all at once", [](JetHistory& h) {
             h.moved_rows = 60;
             h.deleted_rows = 40;
             h.dropped_column = h.stale_row_counts = h.reference_maps = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JetHistory history;
        c.set(history);
        // The case's index keeps the file names apart, for example history0.qv6 for moved rows.
        const std::string path = WriteSynthetic("history" + std::to_string(&c - cases) + ".qv6", history);
        const auto connection = Open(path);
        EXPECT_EQ(Contents(*connection), expected);
        if (history.stale_row_counts) {
            // With stale counts, every table carries one. The writer records twice the live count
            // plus one, so 400 live rows are stored as 801.
            ASSERT_EQ(connection->StaleRowCounts().size(), connection->TableNames().size());
            for (const StaleRowCount& count : connection->StaleRowCounts())
                EXPECT_EQ(count.stored, 2 * count.live + 1) << count.table;
        } else {
            EXPECT_TRUE(connection->StaleRowCounts().empty());
        }
        if (history.deleted_rows > 0) {
            // Debian's libmdb takes a slot flagged 0x8000 alone for a live row: half the
            // deleted transactions come back through it, never through the reader.
            const std::string exported =
                Output("mdb-export " + path + " TBTransaction | wc -l");
            // mdb-export prints a header line plus one line per row. With 40 deleted rows that is
            // 400 + 1 + 20 = 421.
            EXPECT_EQ(std::stoi(exported), kTransactions + 1 + history.deleted_rows / 2);
        }
    }
}

// The pointer slots (flag 0x4000 alone) of the data pages of an unencoded book.
std::vector<std::size_t> PointerSlots(const std::string& bytes)
{
    std::vector<std::size_t> slots;
    // Pages are 4096 bytes, and one starting with byte 0x01 is taken as a data page. Bytes 12-13
    // hold its row count, little-endian, and two-byte slot entries follow from byte 14.
    for (std::size_t page = 0; page + 4096 <= bytes.size(); page += 4096) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + page);
        if (p[0] != 0x01)
            continue;
        const unsigned rows = p[12] | (p[13] << 8);
        // The bound stops a large row count from reading past the page.
        for (unsigned r = 0; r < rows && 14 + 2 * r + 2 <= 4096; ++r) {
            const unsigned entry = p[14 + 2 * r] | (p[15 + 2 * r] << 8);
            // The top two bits are flags, and only 0x4000 without 0x8000 marks a pointer. The low
            // 13 bits give the row's offset within the page.
            if ((entry & 0xC000) == 0x4000)
                slots.push_back(page + (entry & 0x1FFF));
        }
    }
    return slots;
}

// Each case rewrites the first pointer to lead somewhere unsound. Opening must fail with the
// damaged message, which must also mention the move.
TEST_F(JetHistoryBooks, PointersOfMovedRowsThatLeadNowhereSoundAreRefused)
{
    JetHistory history;
    history.moved_rows = 5;
    const std::string good = jettest::ReadBytes(WriteSynthetic("moved.qv6", history));
    const std::vector<std::size_t> pointers = PointerSlots(good);
    // Two pointers are needed because the last case aims the first at the second.
    ASSERT_GE(pointers.size(), 2u);
    const std::size_t first = pointers.front();

    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    // A pointer's four bytes are the row number, then the page number in three bytes,
    // little-endian. For example, page 0x000102, row 3 is written as 03 02 01 00.
    auto point_to = [first](std::uint32_t page, unsigned char row) {
        return [=](std::string& bytes) {
            bytes[first] = static_cast<char>(row);
            bytes[first + 1] = static_cast<char>(page & 0xFF);
            bytes[first + 2] = static_cast<char>((page >> 8) & 0xFF);
            bytes[first + 3] = static_cast<char>(page >> 16);
        };
    };
    // The first case points seven pages past the last page of the file.
    const auto page_count = static_cast<std::uint32_t>(good.size() / 4096);
    const Case cases[] = {
        {"beyond the file", point_to(page_count + 7, 0)},
        {"to a definition page", point_to(2, 0)},
        {"to a missing row", [&](std::string& bytes) { bytes[first] = static_cast<char>(250); }},
        // The second pointer's bytes put over the first's own slot's target: a pointer
        // to a pointer, which could lead round in a circle.
        {"to another pointer", [&](std::string& bytes) {
             const std::size_t second = pointers[1];
             const auto page = static_cast<std::uint32_t>(second / 4096);
             const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + page * 4096);
             const unsigned rows = p[12] | (p[13] << 8);
             // The second pointer's row number is found by scanning its page's slots for the one
             // whose offset leads to it.
             for (unsigned r = 0; r < rows; ++r) {
                 if (page * 4096 + ((p[14 + 2 * r] | (p[15 + 2 * r] << 8)) & 0x1FFF) == second)
                     point_to(page, static_cast<unsigned char>(r))(bytes);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        // Damage that changed no bytes would make the expected refusal prove nothing.
        ASSERT_NE(bytes, good);
        // Every case overwrites the same file.
        const std::string path = folder_.File("damaged.qv6");
        jettest::WriteBytes(path, bytes);
        try {
            LegacyConnection connection(Params(path, Mdw()));
            ADD_FAILURE() << "accepted";
        } catch (const LegacyDbError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("已损坏或不完整"), std::string::npos) << message;
            EXPECT_NE(message.find("转移"), std::string::npos) << message;
        }
    }
}

}  // namespace
