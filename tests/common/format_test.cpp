/*
 * Tests the text and number helpers. FormatSql fills printf-like directives from FormatArgs,
 * doubling single quotes in plain string arguments but passing Variant strings through unchanged,
 * while FormatText never doubles quotes. RoundFloat rounds halves away from zero by way of decimal
 * text, so binary values just below a half round down. Dates are day numbers counted from the
 * epoch the first date case shows as 0, with the fraction as the time of day. GUID creation and
 * the small text helpers are checked at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "common/format.h"

namespace {

struct FormatCase {
    const char* pattern;
    FormatArgs args;
    const char* expected;
};

}  // namespace

TEST(FormatSql, FillsEveryDirective)
{
    // 9007199254740993 is 2^53 + 1, so printing it exactly shows integers never pass through a
    // double. %f gives two decimals by default, and halves go away from zero. 1.005 and 2.675 are
    // stored just below their halves, so they round down, while 2.375 is exact and goes up. %g
    // gives up to 15 significant digits, then switches to a capital-E exponent form. %.4d pads the
    // digits and keeps the sign in front, and extra arguments are allowed.
    const FormatCase cases[] = {
        {"name = '%s'", {"O'Neil"}, "name = 'O''Neil'"},
        {"'%s'", {"a''b"}, "'a''''b'"},  // doubled again, never recognised as done
        {"%S|%s", {"x", ""}, "x|"},
        {"id = %d and deal = %d", {std::int32_t{-7}, std::int64_t{9007199254740993}},
         "id = -7 and deal = 9007199254740993"},
        {"%d", {std::int64_t{INT64_MIN}}, "-9223372036854775808"},
        {"%f|%f|%f", {12.5, 0.125, -0.125}, "12.50|0.13|-0.13"},
        {"%.2f|%.2f|%.2f|%.0f|%.3f", {1.005, 2.675, 2.375, 2.5, 1e-4}, "1.00|2.67|2.38|3|0.000"},
        {"%.2f", {-0.001}, "0.00"},  // no minus sign on a zero
        {"%f", {1e17}, "100000000000000000.00"},
        {"[%1:8.2f]", {"unused", 12.5}, "[   12.50]"},
        {"[%-6.1f]", {3.25}, "[3.3   ]"},
        {"%g|%g|%g|%g|%g", {12.5, 3.0, 10.125, -0.1, 0.0}, "12.5|3|10.125|-0.1|0"},
        {"%g|%g", {1.0 / 3, 123456789012345.0}, "0.333333333333333|123456789012345"},
        {"%g|%g", {1e-6, 1234567890123456.0}, "1E-6|1.23456789012346E15"},
        {"%2:s %0:d %s %%", {std::int32_t{1}, "b", "c", "d"}, "c 1 b %"},  // an index moves the sequence on
        {"%1:s-%s-%0:s", {"a", "b", "c"}, "b-c-a"},
        {"%d%%", {std::int32_t{50}}, "50%"},
        {"%5d|%-3d|%.4d", {std::int32_t{42}, std::int32_t{7}, std::int32_t{-12}},
         "   42|7  |-0012"},
        {"%f|%g", {std::int32_t{3}, std::int64_t{4}}, "3.00|4"},  // integers widen exactly
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSql(c.pattern, c.args), c.expected) << c.pattern;
}

TEST(FormatSql, PassesVariantsThroughUntouched)
{
    // The Variant string keeps its quote while the plain string gets it doubled. A null Variant
    // prints as nothing, and a Variant double is accepted by %s, unlike a plain double.
    EXPECT_EQ(FormatSql("'%s' '%s'", {Variant("O'Neil"), "O'Neil"}), "'O'Neil' 'O''Neil'");
    EXPECT_EQ(FormatText("'%s'", {"O'Neil"}), "'O'Neil'");
    EXPECT_EQ(FormatSql("%s|%d|%f|%s", {Variant(), Variant(std::int64_t{5}), Variant(2.5),
                                       Variant(12.5)}),
              "|5|2.50|12.5");
    EXPECT_EQ(FormatSql("%s", {Variant::Date(EncodeDate(2010, 3, 5))}), "2010-03-05");
}

TEST(FormatSql, RefusesMissingUnsuitableOrUnknown)
{
    // The refusals are a type mismatch either way (even a whole-valued Variant double under %d), a
    // null under %g, too few arguments, an index past the end, an unknown letter, a trailing lone
    // %, and a precision dot with no digits.
    const std::pair<const char*, FormatArgs> cases[] = {
        {"%d", {"text"}},
        {"%d", {1.5}},
        {"%d", {Variant(1.0)}},
        {"%f", {"1.5"}},
        {"%g", {Variant()}},
        {"%s", {std::int32_t{1}}},
        {"%s", {2.5}},
        {"%s %s", {"one"}},
        {"%3:s", {"a", "b"}},
        {"%x", {std::int32_t{1}}},
        {"50%", {}},
        {"%.f", {1.0}},
    };
    for (const auto& [pattern, args] : cases)
        EXPECT_THROW(FormatSql(pattern, args), FormatError) << pattern;
    try {
        FormatSql("id = %d", {"abc"});
    } catch (const FormatError& error) {
        // The message gives the directive, its position, the argument index and the argument's
        // type.
        EXPECT_STREQ(error.what(),
                     "Format directive '%d' at position 6: argument 0 (text) does not suit it");
    }
}

TEST(RoundFloat, RoundsHalvesAwayFromZeroThroughDecimalText)
{
    const struct {
        int decimals;
        double value;
        double expected;
    } cases[] = {
        {2, 1.005, 1.0},  {2, 0.125, 0.13},  {2, -0.125, -0.13}, {2, 2.345, 2.35},
        {2, -2.345, -2.35}, {4, 1.0 / 3, 0.3333}, {0, 2.5, 3.0},  {0, -2.5, -3.0},
        {4, 2.0, 2.0},    {2, 1.015, 1.01}, {2, 0.995, 0.99},  {1, 0.05, 0.1},
        {2, 123456789.125, 123456789.13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundFloat(c.decimals, c.value), c.expected) << c.decimals << " " << c.value;
    // NaN passes through rather than throwing.
    EXPECT_TRUE(std::isnan(RoundFloat(2, NAN)));
}

TEST(Dates, EncodeAndDecodeAcrossTheEpochAndEarlyCenturies)
{
    const struct {
        int year, month, day;
        double days;
    } cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2},     {1900, 2, 28, 60},
        {1900, 3, 1, 61},  {1899, 12, 29, -1}, {1800, 1, 1, -36522}, {100, 1, 1, -657434},
        {2010, 3, 5, 40242}, {2000, 2, 29, 36585}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.days) << c.year << "-" << c.month;
        int year = 0, month = 0, day = 0;
        DecodeDate(c.days, year, month, day);
        // Packing year, month and day into one number lets a single check cover all three.
        EXPECT_EQ(year * 10000 + month * 100 + day, c.year * 10000 + c.month * 100 + c.day);
    }

    // Before the epoch the fraction is a time of day on the day the integer part names.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0), -1.25);
    EXPECT_EQ(FormatDateTimeYMDHMS(-1.25), "1899-12-29 06:00:00");
    EXPECT_EQ(FormatDateTimeYMDHMS(-0.5), "1899-12-30 12:00:00");
    EXPECT_EQ(FormatDateTimeYMDHMS(EncodeDateTime(2010, 3, 5, 13, 45, 0)), "2010-03-05 13:45:00");
    // Less than a millisecond before midnight, so rounding to the millisecond carries the value
    // into the next day.
    EXPECT_EQ(FormatDateTimeYMDHMS(40242.999999999), "2010-03-06 00:00:00");  // rounds to the ms
}

TEST(Dates, TextForms)
{
    EXPECT_EQ(FormatDateYMD(EncodeDateTime(2010, 3, 5, 13, 45, 0)), "2010-03-05");
    // Zero, negative values and NaN all give empty text.
    EXPECT_EQ(FormatDateYMD(0), "");
    EXPECT_EQ(FormatDateYMD(-1), "");
    EXPECT_EQ(FormatDateYMD(NAN), "");

    const std::pair<const char*, const char*> normalized[] = {
        {"", ""},
        {"2010-3-5", "2010-03-05"},
        {"2010-03-05 13:45:10", "2010-03-05"},
        {"2010/12/31 8:05", "2010-12-31"},
        {"1899-12-30", "1899-12-30"},
        {"2000-02-29", "2000-02-29"},
    };
    for (const auto& [text, expected] : normalized)
        EXPECT_EQ(NormalizeDateStr(text), expected) << text;
    // The refused inputs are month 13, day 30 of February, a leap day in 1900, a missing day,
    // trailing text, mixed separators, hour 25 and a five-digit year.
    for (const char* bad : {"abc", "2010-13-01", "2010-02-30", "1900-02-29", "2010-03",
                            "2010-03-05x", "2010-03/05", "2010-03-05 25:00", "20100-01-01"})
        EXPECT_THROW(NormalizeDateStr(bad), FormatError) << bad;

    double value = 0;
    ASSERT_TRUE(TryParseDateTime("2010-03-05 13:45:30.5", value));
    // The half second is kept in the value but dropped from the text.
    EXPECT_EQ(FormatDateTimeYMDHMS(value), "2010-03-05 13:45:30");
    EXPECT_NEAR(value, 40242 + (13 * 3600 + 45 * 60 + 30.5) / 86400, 1e-9);
    ASSERT_TRUE(TryParseDateTime("1899-12-29 06:00", value));
    EXPECT_EQ(value, -1.25);
    // Empty input gives false rather than an error.
    EXPECT_FALSE(TryParseDateTime("", value));
}

TEST(TextHelpers, GuidQuoteReplaceRepeatChoose)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string guid = NewGuidStr();
        ASSERT_EQ(guid.size(), 36u);
        for (std::size_t pos = 0; pos < guid.size(); ++pos) {
            if (pos == 8 || pos == 13 || pos == 18 || pos == 23)
                EXPECT_EQ(guid[pos], '-');
            else
                EXPECT_TRUE(std::isdigit(guid[pos]) || (guid[pos] >= 'A' && guid[pos] <= 'F')) << guid;
        }
        // Position 14 is fixed at '4', and position 19 must be one of 8, 9, A or B, as version-4
        // GUIDs require; the letters are upper case.
        EXPECT_EQ(guid[14], '4');
        EXPECT_NE(std::string("89AB").find(guid[19]), std::string::npos);
        seen.insert(guid);
    }
    // Twenty calls gave twenty different values.
    EXPECT_EQ(seen.size(), 20u);

    EXPECT_EQ(QuoteEscape("it's 'x'"), "it''s ''x''");
    EXPECT_EQ(QuoteEscape(""), "");
    EXPECT_EQ(ReplaceAllText("aaa", "aa", "b"), "ba");  // no overlap
    EXPECT_EQ(ReplaceAllText("abab", "a", "aa"), "aabaab");  // inserted text is not rescanned
    EXPECT_EQ(ReplaceAllText("Abc", "a", "x"), "Abc");  // case-sensitive
    EXPECT_EQ(ReplaceAllText("abc", "", "x"), "abc");
    EXPECT_EQ(RemoveAllText("a-b--c", "-"), "abc");
    EXPECT_EQ(RepeatText("ab", 3), "ababab");
    EXPECT_EQ(RepeatText("ab", 0), "");
    // A negative count gives empty text, just as zero does.
    EXPECT_EQ(RepeatText("ab", -2), "");
    EXPECT_EQ(ChooseVariant(true, Variant(1), Variant("b")), Variant(1));
    EXPECT_EQ(ChooseVariant(false, Variant(1), Variant("b")), Variant("b"));
}
