// Books written by the legacy-book writer come back through the reader value for value.
#include <cmath>
#include <cstdlib>

#include "common/format.h"
#include "jet_test_support.h"

namespace {

using jettest::BookFixture;
using legacybook::Book;
using legacybook::ColumnType;
using legacybook::Table;

// What the reader must deliver for a value the writer was given.
Variant Expected(ColumnType type, const Variant& given)
{
    // Yes/No is handled before the NULL check, so a NULL given to it is expected back as a Bool,
    // never as NULL.
    if (type == ColumnType::Boolean)
        return Variant(given.AsBool());
    if (given.IsNull())
        return Variant();
    switch (type) {
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: return Variant(given.AsInt32());
    // Currency given as text is expected as the number the text spells. Given as a number, it is
    // rounded to four places, so 1.23456 would be expected as 1.2346.
    case ColumnType::Currency:
        if (given.IsText())
            return Variant(std::strtod(given.AsString().c_str(), nullptr));
        return Variant(static_cast<double>(std::llround(given.AsDouble() * 10000.0)) / 10000.0);
    // Single goes through float precision, so 0.1 is expected as the float nearest 0.1, not as the
    // double 0.1.
    case ColumnType::Single: return Variant(static_cast<double>(static_cast<float>(given.AsDouble())));
    case ColumnType::Double: return Variant(given.AsDouble());
    case ColumnType::DateTime: return Variant::DateTime(given.AsDateTime());
    // Text and Memo are expected as strings.
    default: return Variant(given.AsString());
    }
}

// All integer widths widen to Int32, and currency plus both floating widths become Double.
FieldType ExpectedFieldType(ColumnType type)
{
    switch (type) {
    case ColumnType::Boolean: return FieldType::Bool;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: return FieldType::Int32;
    case ColumnType::Currency:
    case ColumnType::Single:
    case ColumnType::Double: return FieldType::Double;
    case ColumnType::DateTime: return FieldType::DateTime;
    default: return FieldType::Text;
    }
}

// Types must match first. Values then compare exactly, doubles included, since Expected has
// already applied the stored precision.
void ExpectSameValue(const Variant& actual, const Variant& expected, const std::string& where)
{
    ASSERT_EQ(actual.Type(), expected.Type()) << where;
    switch (expected.Type()) {
    case VariantType::Null: return;
    case VariantType::Text: EXPECT_EQ(actual.AsString(), expected.AsString()) << where; return;
    case VariantType::Bool: EXPECT_EQ(actual.AsBool(), expected.AsBool()) << where; return;
    case VariantType::Int32: EXPECT_EQ(actual.AsInt32(), expected.AsInt32()) << where; return;
    case VariantType::DateTime:
        EXPECT_EQ(actual.AsDateTime(), expected.AsDateTime()) << where;
        return;
    default: EXPECT_EQ(actual.AsDouble(), expected.AsDouble()) << where; return;
    }
}

// Every row and column of `table`, in stored order, as the reader returns them.
void ExpectTableReadBack(const LegacyConnection& connection, const Table& table)
{
    // The query returns every row in stored order, so row r of the result is matched with row r
    // given to the writer.
    const DataSet data = connection.Query("select * from " + table.name);
    ASSERT_EQ(data.FieldCount(), static_cast<int>(table.columns.size())) << table.name;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        EXPECT_EQ(data.FieldAt(static_cast<int>(c)).name, table.columns[c].name);
        EXPECT_EQ(data.FieldAt(static_cast<int>(c)).type, ExpectedFieldType(table.columns[c].type))
            << table.name << "." << table.columns[c].name;
    }
    // StoredRowCount must equal the number of rows written before any value is compared.
    ASSERT_EQ(data.StoredRowCount(), static_cast<int>(table.rows.size())) << table.name;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            ExpectSameValue(data.ValueAt(static_cast<int>(r), static_cast<int>(c)),
                            Expected(table.columns[c].type, table.rows[r][c]),
                            table.name + " row " + std::to_string(r) + " column " +
                                table.columns[c].name);
        }
    }
}

// One column of every type; the rows hold the values that tend to go wrong.
Book EveryTypeBook()
{
    Table t;
    t.name = "TBEveryType";
    t.columns = {{"ID", ColumnType::Long},       {"Flag", ColumnType::Boolean},
                 {"Small", ColumnType::Byte},    {"Mid", ColumnType::Integer},
                 {"Big", ColumnType::Long},      {"Money", ColumnType::Currency},
                 {"Ratio", ColumnType::Single},  {"Amount", ColumnType::Double},
                 {"When", ColumnType::DateTime}, {"Label", ColumnType::Text, 255},
                 {"Remark", ColumnType::Memo}};
    // A 3000-character memo, far past the 255 of the Text column, alternating a multi-byte
    // character with an ASCII one.
    std::string long_chinese;
    for (int i = 0; i < 3000; ++i)
        long_chinese += i % 2 ? "账" : "x";
    // Fills the Text column's declared 255 characters, each taking three UTF-8 bytes.
    std::string wide_text;
    for (int i = 0; i < 255; ++i)
        wide_text += "汉";
    // Row 2 is NULL in every column but ID. The other rows hold each integer width's extremes,
    // negative and fractional day numbers, empty and quoted texts, line breaks, characters outside
    // the basic plane, and long memos.
    t.rows = {
        {Variant(1), Variant(true), Variant(255), Variant(-32768), Variant(INT32_MIN),
         Variant("-1234.5678"), Variant(1.5), Variant(0.1), Variant::DateTime(-36522.0),
         Variant("张三的账户"), Variant("备注")},
        {Variant(2), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
         Variant(), Variant(), Variant()},
        {Variant(3), Variant(false), Variant(0), Variant(32767), Variant(INT32_MAX),
         Variant("922337203685.4775"), Variant(0.1), Variant(-1e300), Variant::DateTime(60.0),
         Variant(""), Variant("")},
        {Variant(4), Variant(true), Variant(7), Variant(-1), Variant(0), Variant("-0.01"),
         Variant(-2.25), Variant(1.0 / 3.0), Variant::DateTime(61.0),
         Variant("他说\"你好\"，it's 'quoted'"), Variant(long_chinese)},
        {Variant(5), Variant(false), Variant(1), Variant(1), Variant(1), Variant("0.0001"),
         Variant(0.0), Variant(0.0), Variant::DateTime(51317.5), Variant(wide_text),
         Variant("line one\r\nline two\t\"x\"")},
        {Variant(6), Variant(true), Variant(2), Variant(2), Variant(2), Variant(12345678.9012),
         Variant(3.0), Variant(2.5), Variant::DateTime(-1.25), Variant(" 前后空格 "),
         Variant(std::string(20000, 'm'))},
        {Variant(7), Variant(false), Variant(3), Variant(3), Variant(3), Variant("0"),
         Variant(4.0), Variant(5.0), Variant::DateTime(2958465.999988426), Variant("末行"),
         Variant()},
        {Variant(8), Variant(true), Variant(4), Variant(4), Variant(4), Variant("1"), Variant(1.0),
         Variant(1.0), Variant::DateTime(40000.0), Variant("表情😀符号𠀀"), Variant("😀")},
        {Variant(9), Variant(false), Variant(5), Variant(5), Variant(5), Variant("2"), Variant(2.0),
         Variant(2.0), Variant::DateTime(40001.0), Variant("😀"), Variant(RepeatText("长😀x", 700))},
    };
    Book book;
    book.tables.push_back(std::move(t));
    return book;
}

// The parameter chooses whether the file is written RC4-encoded; both must read back identically.
class RoundTrip : public BookFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(RoundTrip, EveryTypeNullAndAwkwardValueComesBackExactly)
{
    const Book book = EveryTypeBook();
    const std::string path = Write(book, "every-type.qv6", GetParam());
    const auto connection = Open(path);
    ExpectTableReadBack(*connection, book.tables[0]);
}

TEST_P(RoundTrip, SynthesizedBookOverManyPagesComesBackWholeAndTheFileIsUntouched)
{
    // Its 3000 transactions and fixed seed make the file span many pages.
    const Book book = legacybook::SynthesizeLegacyBook(3000, 20240601);
    const std::string path = Write(book, "synthesized.qv6", GetParam());
    // The bytes are kept to prove that reading leaves the book unchanged.
    const std::string before = jettest::ReadBytes(path);
    ASSERT_GT(before.size(), 100u * 4096u) << "the transactions should span many pages";

    const auto connection = Open(path);
    for (const Table& table : book.tables)
        ExpectTableReadBack(*connection, table);
    // The reader lists exactly as many tables as were written.
    EXPECT_EQ(connection->TableNames().size(), book.tables.size());
    EXPECT_EQ(jettest::ReadBytes(path), before);
}

// The two instances are named Plain and Rc4 after the parameter.
INSTANTIATE_TEST_SUITE_P(PlainAndRc4Encoded, RoundTrip, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Rc4" : "Plain"; });

}  // namespace
