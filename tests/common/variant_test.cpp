/*
 * Checks Variant, a value that holds one of several kinds. The tests cover how each kind renders
 * as text, how the As conversions parse, round and clamp, and which kinds compare equal. The three
 * tests are independent, and each builds its values inline and only reads them back.
 */
#include <gtest/gtest.h>

#include "common/format.h"
#include "common/variant.h"

TEST(Variant, RendersShortestTextAndDates)
{
    // Each pair is a value and its expected AsString text; doubles render in shortest form, so 3.0
    // gives "3" and 1e20 switches to exponent notation.
    const std::pair<Variant, const char*> cases[] = {
        {Variant(), ""},
        {Variant(true), "1"},
        {Variant(std::int32_t{-12}), "-12"},
        {Variant(std::int64_t{9007199254740993}), "9007199254740993"},
        {Variant(12.5), "12.5"},
        {Variant(3.0), "3"},
        {Variant(0.1), "0.1"},
        {Variant(-1234.56), "-1234.56"},
        {Variant(1e20), "1e+20"},
        {Variant("O'Neil"), "O'Neil"},
        {Variant::Date(EncodeDate(2010, 3, 5)), "2010-03-05"},
        {Variant::DateTime(EncodeDateTime(1899, 12, 29, 6, 30, 15)), "1899-12-29 06:30:15"},
        {Variant(Blob{'a', 'b'}), "ab"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.AsString(), text);
}

TEST(Variant, ConvertsBetweenKinds)
{
    EXPECT_EQ(Variant().AsInt32(), 0);
    EXPECT_EQ(Variant().AsDouble(), 0.0);
    EXPECT_EQ(Variant(" 42 ").AsInt64(), 42);
    EXPECT_EQ(Variant("9007199254740993").AsInt64(), 9007199254740993);  // not through double
    EXPECT_EQ(Variant("12.5000").AsDouble(), 12.5);
    // Conversion to an integer rounds halves away from zero: 12.5 gives 13 and -2.5 gives -3.
    EXPECT_EQ(Variant("12.5").AsInt32(), 13);
    EXPECT_EQ(Variant(-2.5).AsInt32(), -3);
    EXPECT_EQ(Variant("abc").AsDouble(), 0.0);
    // A text with trailing characters is not a number and gives 0, while surrounding blanks are
    // accepted, as " 42 " shows.
    EXPECT_EQ(Variant("12abc").AsInt32(), 0);
    // 2^40 does not fit in int32, so the conversion clamps to INT32_MAX instead of wrapping.
    EXPECT_EQ(Variant(std::int64_t{1} << 40).AsInt32(), INT32_MAX);
    EXPECT_TRUE(Variant("True").AsBool());
    EXPECT_TRUE(Variant("-1").AsBool());
    EXPECT_FALSE(Variant("0").AsBool());
    EXPECT_FALSE(Variant("yes").AsBool());
    EXPECT_TRUE(Variant(0.5).AsBool());
    EXPECT_EQ(Variant("2010-03-05").AsDateTime(), 40242.0);
    EXPECT_EQ(Variant("not a date").AsDateTime(), 0.0);
    EXPECT_EQ(Variant(Blob{1, 2}).AsBlob(), (Blob{1, 2}));
    EXPECT_TRUE(Variant("x").AsBlob().empty());
}

TEST(Variant, EqualityByValueAcrossNumbersOnly)
{
    EXPECT_EQ(Variant(), Variant());
    EXPECT_NE(Variant(), Variant(0));
    EXPECT_NE(Variant(), Variant(""));
    EXPECT_EQ(Variant(2), Variant(std::int64_t{2}));
    EXPECT_EQ(Variant(2), Variant(2.0));
    EXPECT_NE(Variant(2), Variant(2.5));
    EXPECT_EQ(Variant(true), Variant(1));
    EXPECT_NE(Variant(2), Variant("2"));
    EXPECT_NE(Variant("a"), Variant("A"));
    EXPECT_EQ(Variant("a"), Variant(std::string("a")));
    // 2^53 + 1 has no double of its own: it must not equal 2^53 as a double.
    EXPECT_NE(Variant(std::int64_t{9007199254740993}), Variant(9007199254740992.0));
    // A date compares equal to an integer with the same day count, so dates take part in numeric
    // equality.
    EXPECT_EQ(Variant::Date(40242), Variant(40242));
}
