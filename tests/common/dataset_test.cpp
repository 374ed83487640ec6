/*
 * Tests DataSet, an in-memory table with typed columns, a row cursor and an optional row filter.
 * Accounts builds four rows, with two columns whose names differ only in case and one null
 * balance. The tests walk rows with First, Eof and Next, and read columns by name, matched without
 * regard to case and taking the first match. They also check that errors name the column, that a
 * closed set throws its stored reason from reads but not from filter calls, that Locate searches
 * every visible row and moves the cursor only on a match, and that edits and appends reach later
 * lookups and filters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "common/dataset.h"

namespace {

// Four accounts; the id column is typed as the legacy reader delivers it (Int32).
DataSet Accounts()
{
    // "Name" and "name" clash on purpose: any lookup by name reaches column 1, so the fourth
    // column can be reached only by index.
    DataSet data({{"ACCOUNT_ID", FieldType::Int32}, {"Name", FieldType::Text, 50},
                  {"BALANCE", FieldType::Double}, {"name", FieldType::Text, 50}});
    data.AppendRow({Variant(1), Variant("Cash"), Variant(10.5), Variant("first")});
    data.AppendRow({Variant(2), Variant("Bank"), Variant(-3.25), Variant("second")});
    // This row's null balance is what IsNull and the null Locate find.
    data.AppendRow({Variant(3), Variant("bank"), Variant(), Variant("third")});
    data.AppendRow({Variant(4), Variant("Card"), Variant(0.0), Variant("fourth")});
    return data;
}

// Reads the id through a lower-case name, so the lookup has to ignore case. Only rows that pass
// any filter are visited, and the cursor is left past the end.
std::vector<int> VisibleIds(DataSet& data)
{
    std::vector<int> ids;
    for (data.First(); !data.Eof(); data.Next())
        ids.push_back(data.AsInteger("account_id"));
    return ids;
}

}  // namespace

TEST(DataSet, ReadsByCaseInsensitiveFirstMatchAndWalksRows)
{
    DataSet data = Accounts();
    EXPECT_EQ(data.FindField("NAME"), 1);  // the first of two columns that differ in case
    EXPECT_EQ(data.FindField("missing"), -1);
    EXPECT_EQ(data.AsString("name"), "Cash");  // a built set stands on its first row
    EXPECT_EQ(VisibleIds(data), (std::vector<int>{1, 2, 3, 4}));
    // Once past the last row there is no current row, shown as -1.
    EXPECT_EQ(data.CurrentRow(), -1);
    data.Next();  // stays at the end
    EXPECT_TRUE(data.Eof());

    data.First();
    data.Next();
    EXPECT_DOUBLE_EQ(data.AsFloat("Balance"), -3.25);
    data.Next();
    EXPECT_TRUE(data.IsNull("BALANCE"));
    // A null reads as 0.0 through AsFloat; only IsNull tells it apart from a real zero.
    EXPECT_EQ(data.AsFloat("BALANCE"), 0.0);
}

TEST(DataSet, ErrorsNameTheColumn)
{
    DataSet data = Accounts();
    try {
        data.Value("NO_SUCH_COLUMN");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("NO_SUCH_COLUMN"), std::string::npos);
    }
    EXPECT_THROW(data.SetValue("NO_SUCH_COLUMN", Variant(1)), std::runtime_error);
    // Walks past the end, so the reads and writes below hit a real column with no current row.
    for (data.First(); !data.Eof(); data.Next()) {
    }
    try {
        data.AsString("Name");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Name"), std::string::npos);
    }
    EXPECT_THROW(data.SetValue("Name", Variant("x")), std::runtime_error);
    // A row of the wrong width is refused rather than padded or cut.
    EXPECT_THROW(data.AppendRow({Variant(5)}), std::runtime_error);
    // The refused row left nothing behind; StoredRowCount still counts four rows.
    EXPECT_EQ(data.StoredRowCount(), 4);

    // A set with no rows is at Eof at once, and reading by index then throws because there is no
    // current row.
    DataSet empty({{"ID", FieldType::Int32}});
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_THROW(empty.Value(0), std::runtime_error);
}

TEST(DataSet, ClosedSetRefusesEveryReadWithItsReasonButNotItsCleanUp)
{
    // The reason text is stored and rethrown word for word by each read below.
    DataSet closed = DataSet::Closed("table TBCategory is missing");
    EXPECT_TRUE(closed.IsClosed());
    const std::vector<std::function<void()>> reads = {
        [&] { closed.IsEmpty(); },
        [&] { closed.First(); },
        [&] { closed.Eof(); },
        [&] { closed.HasField("ID"); },
        [&] { closed.Locate("ID", Variant(1)); },
    };
    for (const auto& read : reads) {
        try {
            read();
            FAIL() << "a closed set was read";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "table TBCategory is missing");
        }
    }
    // Filter calls don't throw on a closed set, so clean-up code can run without a guard; a
    // default-built set is not closed.
    EXPECT_NO_THROW(closed.SetFilter([](const DataSet&, int) { return true; }));
    EXPECT_NO_THROW(closed.ClearFilter());
    EXPECT_FALSE(DataSet().IsClosed());
}

TEST(DataSet, LocateMovesOnlyWhenFoundAndComparesNumbersByValue)
{
    DataSet data = Accounts();
    // Moves to row 1, where the failed case-sensitive Locate leaves the cursor.
    data.Next();
    EXPECT_FALSE(data.Locate("Name", Variant("BANK")));  // texts are case-sensitive
    EXPECT_EQ(data.CurrentRow(), 1);
    EXPECT_TRUE(data.Locate("Name", Variant("bank")));
    EXPECT_EQ(data.CurrentRow(), 2);
    EXPECT_TRUE(data.Locate("account_id", Variant(std::int64_t{4})));
    EXPECT_EQ(data.CurrentRow(), 3);
    // Searching for 2.0 from row 3 finds row 1, so Locate searches the whole set and not just
    // forward from the cursor. A whole double matches an Int32 id by value.
    EXPECT_TRUE(data.Locate("ACCOUNT_ID", Variant(2.0)));
    EXPECT_EQ(data.CurrentRow(), 1);
    EXPECT_FALSE(data.Locate("ACCOUNT_ID", Variant("2")));  // a text is not a number
    EXPECT_FALSE(data.Locate("ACCOUNT_ID", Variant(2.5)));
    EXPECT_EQ(data.CurrentRow(), 1);
    // A null Variant finds the row whose balance is null.
    EXPECT_TRUE(data.Locate("BALANCE", Variant()));
    EXPECT_EQ(data.CurrentRow(), 2);
    EXPECT_THROW(data.Locate("NOPE", Variant(1)), std::runtime_error);
}

TEST(DataSet, EditsAreSeenByLaterLookupsAndFilters)
{
    DataSet data = Accounts();
    ASSERT_TRUE(data.Locate("ACCOUNT_ID", Variant(2)));  // builds the id index
    // Changes the current row's id from 2 to 20; the lookup right after shows the index follows
    // the edit.
    data.SetValue("ACCOUNT_ID", Variant(20));
    EXPECT_FALSE(data.Locate("ACCOUNT_ID", Variant(2)));
    data.First();
    EXPECT_TRUE(data.Locate("ACCOUNT_ID", Variant(20)));
    EXPECT_EQ(data.AsString("Name"), "Bank");

    // The appended row reuses id 2 and is found at stored row 4.
    data.AppendRow({Variant(2), Variant("Late"), Variant(1.0), Variant("fifth")});
    EXPECT_TRUE(data.Locate("ACCOUNT_ID", Variant(2)));
    EXPECT_EQ(data.AsString("Name"), "Late");

    // Only rows whose name starts with an upper-case letter other than "L".
    data.SetFilter([](const DataSet& set, int row) {
        // ValueAt reads by stored row number, whatever the cursor's position.
        const std::string name = set.ValueAt(row, 1).AsString();
        return name[0] >= 'A' && name[0] <= 'Z' && name[0] != 'L';
    });
    EXPECT_EQ(data.RecordCount(), 3);
    EXPECT_EQ(VisibleIds(data), (std::vector<int>{1, 20, 4}));
    EXPECT_FALSE(data.Locate("Name", Variant("bank")));  // hidden rows are not found
    EXPECT_FALSE(data.Locate("ACCOUNT_ID", Variant(2)));

    data.First();
    // Index 1 is the Name column of the first visible row. Cash becomes "lower", and the row count
    // drops at once without the filter being set again.
    data.SetValue(1, Variant("lower"));  // the current row now fails the filter
    EXPECT_EQ(data.RecordCount(), 2);
    EXPECT_EQ(VisibleIds(data), (std::vector<int>{20, 4}));

    data.ClearFilter();
    EXPECT_EQ(data.RecordCount(), 5);
    // Clearing the filter shows all five rows and leaves the cursor on the edited row.
    EXPECT_EQ(data.AsString("Name"), "lower");
}
