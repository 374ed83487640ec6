/*
 * Converts between day-number date values and calendar dates, renders doubles as decimal text with
 * halves rounded away from zero, and expands printf-like patterns for SQL statements and plain
 * text. A date value is turned into a day count since 1970 and run through an era-based civil
 * calendar formula; the time of day is kept as a fraction whose sign follows the day number.
 * Decimal rendering works from the exact binary value: it counts fraction bits to tell a true half
 * from a near one, and only for ties or long decimal counts builds the full exact expansion.
 * StatementFormatter walks a pattern once, parsing each directive, taking its argument in order or
 * by index, rendering it by type and padding it. FormatSql also doubles single quotes in text
 * arguments.
 */
#include "common/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// ---------------------------------------------------------------------------------------
// Dates: day numbers since 1899-12-30 on the proleptic Gregorian calendar. A date-time
// before that day keeps its time of day as a positive fraction of the negative day
// number, as Jet stores it: -1.25 is 1899-12-29 06:00.

constexpr std::int64_t kDaysFrom1970To1899_12_30 = 25569;
constexpr std::int64_t kMillisecondsPerDay = 86400000;
// Beyond any date the ledger or Jet can hold; keeps the arithmetic below in range.
constexpr double kDayLimit = 1e8;

// Returns days since 1970-01-01 for a proleptic calendar date. Years are counted from March, so
// the leap day is the last day of its year. Tracing 1970-01-01 gives year 1969, era 4, yearOfEra
// 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 is 719468, so the final subtraction
// maps that date to 0.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day)
{
    // January and February belong to the previous March-based year.
    year -= month <= 2 ? 1 : 0;
    // Floor division, so negative years land in the right 400-year era instead of rounding toward
    // zero.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Day within the March-based year: month 3 maps to 0, month 1 to 10, and (153 * m + 2) / 5
    // gives the days before month m.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Inverse of DaysFromCivil: days since 1970-01-01 become year, month and day.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    // Floor division over 146097-day eras, so days before year 0 still give a dayOfEra of 0 to
    // 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Removes the leap days accumulated before dayOfEra before dividing by 365, giving the 0-based
    // year within the era.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month index 0 is March and 11 is February, the inverse of the formula in DaysFromCivil.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February were counted in the previous March-based year, so they move one year
    // on.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Requires month 1 to 12. Leap years follow the full Gregorian rule: 1900 has a 28-day February,
// 2000 has 29.
int DaysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Adds the time for day numbers of 0 and above but subtracts it below 0, so day -1 at 06:00
// (21600000 ms) gives -1 - 0.25 = -1.25.
double ComposeDateTime(std::int64_t dayNumber, std::int64_t millisecondOfDay)
{
    const double time = static_cast<double>(millisecondOfDay) / kMillisecondsPerDay;
    const double day = static_cast<double>(dayNumber);
    return dayNumber >= 0 ? day + time : day - time;
}

// The calendar day number and the time of day, rounded to the millisecond.
void SplitDateTime(double value, std::int64_t& dayNumber, std::int64_t& millisecondOfDay)
{
    // NaN and infinities are read as day 0 rather than failing.
    if (!std::isfinite(value))
        value = 0;
    value = std::fmax(-kDayLimit, std::fmin(kDayLimit, value));
    // Truncation toward zero matches ComposeDateTime: -1.25 splits into day -1 and a fraction of
    // 0.25 through fabs.
    const double day = std::trunc(value);
    dayNumber = static_cast<std::int64_t>(day);
    millisecondOfDay = std::llround(std::fabs(value - day) * kMillisecondsPerDay);
    // A value within half a millisecond of the next whole day rounds to 86400000; that whole day
    // moves into the day number, so 0.999999999999 yields day 1 at 0 ms.
    if (millisecondOfDay >= kMillisecondsPerDay) {
        millisecondOfDay -= kMillisecondsPerDay;
        ++dayNumber;
    }
}

// Pads only to two characters; 7 gives "07", while 123 stays "123".
std::string TwoDigits(int value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// The year gets at least four digits with any minus sign in front: year 5 gives "0005", year -44
// gives "-0044".
std::string FormatYMD(int year, int month, int day)
{
    std::string yearText = std::to_string(year < 0 ? -year : year);
    if (yearText.size() < 4)
        yearText.insert(0, 4 - yearText.size(), '0');
    if (year < 0)
        yearText.insert(0, 1, '-');
    return yearText + '-' + TwoDigits(month) + '-' + TwoDigits(day);
}

// Reads 1 to `maxDigits` digits at `pos`; false when there is none.
bool ReadNumber(const std::string& text, std::size_t& pos, int maxDigits, int& value)
{
    // The digit limit also stops long runs, so "20245-01-01" reads year 2024 and then fails on the
    // "5" where a separator is expected; at most four digits also keeps value far from overflow.
    value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

// Accepts "h:mm", "hh:mm:ss" and "hh:mm:ss.fff", each part one or two digits, and advances pos
// past what it read.
bool ReadTimeOfDay(const std::string& text, std::size_t& pos, std::int64_t& millisecond)
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    int fraction = 0;
    // The colon is consumed through pos++ inside the condition, so minute reading starts after it.
    if (!ReadNumber(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
        !ReadNumber(text, pos, 2, minute))
        return false;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!ReadNumber(text, pos, 2, second))
            return false;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            const std::size_t start = pos;
            if (!ReadNumber(text, pos, 3, fraction))
                return false;
            // Scales the fraction to milliseconds: ".5" gives 500, ".05" gives 50.
            for (std::size_t digits = pos - start; digits < 3; ++digits)
                fraction *= 10;
            // Digits beyond the third are skipped, truncating rather than rounding: ".12345" gives
            // 123.
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                ++pos;
        }
    }
    // No hour 24 and no leap second 60 are accepted.
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    // The 1000LL makes the product 64-bit before the fraction is added.
    millisecond = ((hour * 60 + minute) * 60 + second) * 1000LL + fraction;
    return true;
}

// Parses "y-m-d" or "y/m/d" (month and day with one or two digits) with an optional
// time of day after blanks or a "T"; surrounding blanks are allowed.
bool ParseDateParts(const std::string& text, int& year, int& month, int& day,
                    std::int64_t& millisecond)
{
    // Only spaces count as blanks here, not tabs.
    std::size_t pos = text.find_first_not_of(' ');
    // The year takes one to four digits and no sign, so only years 0 to 9999 parse.
    if (pos == std::string::npos || !ReadNumber(text, pos, 4, year) || pos >= text.size())
        return false;
    // The same separator must appear twice, so "2024-03/05" fails.
    const char separator = text[pos++];
    if ((separator != '-' && separator != '/') || !ReadNumber(text, pos, 2, month) ||
        pos >= text.size() || text[pos++] != separator || !ReadNumber(text, pos, 2, day))
        return false;
    // Rejects impossible days such as 2023-02-29 or 2024-04-31.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    millisecond = 0;
    // A "T" or a blank starts the time; if only blanks follow, the date stands alone with
    // millisecond 0.
    if (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) {
        const std::size_t timeStart = text.find_first_not_of(' ', pos + 1);
        if (timeStart != std::string::npos) {
            pos = timeStart;
            if (!ReadTimeOfDay(text, pos, millisecond))
                return false;
        }
    }
    // After trailing blanks the text must end, so "2024-01-05x" fails.
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return pos == text.size();
}

// ---------------------------------------------------------------------------------------
// Decimal rendering through the exact decimal expansion of a double, so that halves are
// recognised only where the double really is a half: 0.125 is one, 1.005 is not.

constexpr int kMaxIntegerDigits = 309;  // of the largest double

// How many binary digits |value| has after the point; its exact decimal form has as
// many decimal digits after the point, the last of them a 5.
int FractionBits(double magnitude)
{
    // Zero has no set bits; without this check the loop below would never end.
    if (magnitude == 0)
        return 0;
    int exponent = 0;
    // frexp gives a mantissa in [0.5, 1); scaling it by 2^53 makes the 53-bit significand an exact
    // integer, and magnitude equals bits * 2^exponent.
    const double mantissa = std::frexp(magnitude, &exponent);
    auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    exponent -= 53;
    // Stripping trailing zero bits leaves the smallest exponent, whose negation counts fraction
    // bits: 0.125 is 1 * 2^-3, giving 3; 1.5 is 3 * 2^-1, giving 1; 8 gives 0.
    while ((bits & 1) == 0) {
        bits >>= 1;
        ++exponent;
    }
    return exponent < 0 ? -exponent : 0;
}

// The exact digits of |value|: integer digits, a point, every fractional digit.
std::string ExactDecimal(double magnitude)
{
    // Room for 309 integer digits, the point, one spare and every fractional digit, which can
    // exceed a thousand for the smallest doubles. With zero fraction digits to_chars writes no
    // point, so callers must handle a missing "." .
    const int fractionDigits = FractionBits(magnitude);
    // With as many decimals as the value has fraction bits the decimal form is exact;
    // to_chars writes it without the multi-precision arithmetic of printf.
    std::string text(kMaxIntegerDigits + 2 + fractionDigits, '\0');
    const std::to_chars_result written =
        std::to_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::fixed, fractionDigits);
    text.resize(static_cast<std::size_t>(written.ptr - text.data()));
    return text;
}

// Adds one to the last digit of a digit string, carrying leftwards.
void IncrementDigits(std::string& digits)
{
    // Walks from the right turning 9s into 0s until a digit can be raised; callers pass digits
    // without a point.
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    // All digits were 9: "999" becomes "1000", one digit longer.
    digits.insert(0, 1, '1');
}

bool AllZero(const std::string& digits)
{
    // A rounded result such as "0.00" counts as zero, so -0.001 with two decimals prints "0.00"
    // without a minus sign.
    return digits.find_first_not_of("0.") == std::string::npos;
}

std::string NonFinite(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Fixed notation with `decimals` decimals, halves away from zero; no "-" on a zero.
std::string FixedDecimal(double value, int decimals)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    // The quick path is limited to 40 decimals, matching the stack buffer below.
    constexpr int kQuickDecimals = 40;
    // The digit after the kept ones is an exact final 5, a tie, only when the value has decimals +
    // 1 fraction bits; otherwise rounding to nearest already gives the right digits. 0.125 with 2
    // decimals and 2.5 with 0 decimals both take the exact path.
    if (decimals >= 0 && decimals <= kQuickDecimals && FractionBits(std::fabs(value)) != decimals + 1) {
        // Not a half at the last place kept, so rounding to nearest (which to_chars does
        // exactly) is rounding halves away from zero.
        char digits[kMaxIntegerDigits + 2 + kQuickDecimals];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                                           std::chars_format::fixed, decimals);
        std::string text(digits, written.ptr);
        if (value < 0 && !AllZero(text))
            text.insert(0, 1, '-');
        return text;
    }
    // The exact path: the tie is rounded by hand from the full expansion.
    const std::string exact = ExactDecimal(std::fabs(value));
    const std::size_t point = exact.find('.');
    const std::string integerPart = exact.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : exact.substr(point + 1);
    std::string digits = integerPart;
    // Fewer fraction digits than requested means nothing to round; zeros fill the rest.
    if (fraction.size() <= static_cast<std::size_t>(decimals)) {
        digits += fraction;
        digits.append(decimals - fraction.size(), '0');
    } else {
        digits += fraction.substr(0, decimals);
        // The first dropped digit decides: 0.125 with 2 decimals gives digits "012", the dropped
        // '5' raises them to "013", printed "0.13".
        if (fraction[decimals] >= '5')
            IncrementDigits(digits);
    }
    std::string text = digits;
    // The point goes decimals places from the right, which also holds when a carry lengthened the
    // integer part, as "999" to "1000".
    if (decimals > 0)
        text.insert(text.size() - decimals, 1, '.');
    if (value < 0 && !AllZero(text))
        text.insert(0, 1, '-');
    return text;
}

// General notation: at most `precision` significant digits, trailing zeros dropped;
// exponent form below 0.00001 or from `precision` integer digits on.
std::string GeneralDecimal(double value, int precision)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    // Precisions outside 1 to 15 become 15.
    if (precision <= 0 || precision > 15)
        precision = 15;
    const std::string exact = ExactDecimal(std::fabs(value));
    const std::size_t point = exact.find('.');
    const int integerDigits = static_cast<int>(point == std::string::npos ? exact.size() : point);
    std::string all = exact;
    if (point != std::string::npos)
        all.erase(point, 1);
    // The integer and fraction digits are joined so that the first non-zero digit can be found
    // across the point.
    const std::size_t first = all.find_first_not_of('0');
    if (first == std::string::npos)
        return "0";
    // Decimal exponent of the first significant digit: 0.00123 has integerDigits 1 and first 3,
    // giving 1 - 3 - 1 = -3.
    int exponent = integerDigits - static_cast<int>(first) - 1;
    std::string significant = all.substr(first, precision);
    // Rounds on the exact digit after the kept ones, so a true half rounds away from zero.
    if (first + precision < all.size() && all[first + precision] >= '5') {
        IncrementDigits(significant);
        // A carry out of all nines adds a digit: rounding near 9.996 to three digits gives "1000",
        // trimmed to "100" with the exponent raised to 1, printed "10".
        if (significant.size() > static_cast<std::size_t>(precision)) {
            significant.pop_back();
            ++exponent;
        }
    }
    // The first digit is non-zero, so find_last_not_of never fails here.
    significant.erase(significant.find_last_not_of('0') + 1);

    std::string text;
    // Exponent form below 1e-5 or once the integer part has precision digits: 1234567 at precision
    // 3 gives "1.23E6".
    if (exponent < -5 || exponent >= precision) {
        text = significant.substr(0, 1);
        if (significant.size() > 1)
            text += '.' + significant.substr(1);
        text += 'E';
        text += exponent < 0 ? "-" + std::to_string(-exponent) : std::to_string(exponent);
    } else if (exponent >= 0) {
        // whole is the number of integer digits; a short significand is padded, as "12" with
        // exponent 3 giving "1200".
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (significant.size() <= whole) {
            text = significant + std::string(whole - significant.size(), '0');
        } else {
            text = significant.substr(0, whole) + '.' + significant.substr(whole);
        }
    } else {
        // Values below 1 get exponent - 1 zeros after the point: exponent -3 and "123" give
        // "0.00123".
        text = "0." + std::string(-exponent - 1, '0') + significant;
    }
    if (value < 0)
        text.insert(0, 1, '-');
    return text;
}

// ---------------------------------------------------------------------------------------
// The statement formatter.

struct Directive {
    int index = -1;       // explicit argument index, or -1
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    char type = 0;        // lower case
};

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte "é" counts
// once.
std::size_t CharacterCount(const std::string& text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count)
                return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

// Names the argument kind in the "does not suit it" error message.
const char* KindName(const FormatArg& arg)
{
    switch (arg.ArgKind()) {
    case FormatArg::Kind::Text:
        return "text";
    case FormatArg::Kind::Int32:
    case FormatArg::Kind::Int64:
        return "integer";
    case FormatArg::Kind::Float:
        return "floating value";
    case FormatArg::Kind::Variant:
        return "variant";
    }
    return "value";
}

// Expands one pattern in a single pass; it holds references to the pattern and arguments and lives
// only inside FormatSql or FormatText.
class StatementFormatter {
public:
    StatementFormatter(const std::string& pattern, const FormatArgs& args, bool escapeText)
        : pattern_(pattern), args_(args), escapeText_(escapeText)
    {
    }

    std::string Run()
    {
        std::string out;
        // A size guess only; out grows as needed.
        out.reserve(pattern_.size() + 16 * args_.size());
        std::size_t pos = 0;
        while (pos < pattern_.size()) {
            const std::size_t percent = pattern_.find('%', pos);
            if (percent == std::string::npos) {
                out.append(pattern_, pos, std::string::npos);
                break;
            }
            out.append(pattern_, pos, percent - pos);
            // "%%" writes one percent sign and takes no argument.
            if (percent + 1 < pattern_.size() && pattern_[percent + 1] == '%') {
                out += '%';
                pos = percent + 2;
                continue;
            }
            pos = percent + 1;
            // Advances pos past the directive; percent stays as its start for error messages.
            const Directive directive = ParseDirective(pos, percent);
            if (directive.width > 0)
                out += Pad(Render(directive, percent, pos), directive);
            else
                out += Render(directive, percent, pos);
        }
        return out;
    }

private:
    // The message quotes the directive text and a 1-based position: "%q" at the start gives
    // "Format directive '%q' at position 1: unknown directive".
    [[noreturn]] void Fail(std::size_t start, std::size_t end, const std::string& reason) const
    {
        throw FormatError("Format directive '" + pattern_.substr(start, end - start) +
                          "' at position " + std::to_string(start + 1) + ": " + reason);
    }

    // Stops once value reaches 100000, leaving further digits unread: "%1234567d" reads 123456,
    // then takes '7' as the type and fails as an unknown directive.
    int ReadInt(std::size_t& pos) const
    {
        int value = 0;
        while (pos < pattern_.size() && pattern_[pos] >= '0' && pattern_[pos] <= '9' &&
               value < 100000)
            value = value * 10 + (pattern_[pos++] - '0');
        return value;
    }

    bool AtDigit(std::size_t pos) const
    {
        return pos < pattern_.size() && pattern_[pos] >= '0' && pattern_[pos] <= '9';
    }

    // Syntax is "%" [index ":"] ["-"][width] ["." precision] type. A leading number without ":" is
    // the width, so a "-" after it is read as the type and fails.
    Directive ParseDirective(std::size_t& pos, std::size_t start) const
    {
        Directive directive;
        if (AtDigit(pos)) {
            const int number = ReadInt(pos);
            if (pos < pattern_.size() && pattern_[pos] == ':') {
                directive.index = number;
                ++pos;
            } else {
                directive.width = number;
            }
        }
        // Alignment and width are read only when the leading number was not already a width.
        if (directive.width < 0) {
            if (pos < pattern_.size() && pattern_[pos] == '-') {
                directive.leftAlign = true;
                ++pos;
            }
            if (AtDigit(pos))
                directive.width = ReadInt(pos);
        }
        if (pos < pattern_.size() && pattern_[pos] == '.') {
            ++pos;
            if (!AtDigit(pos))
                Fail(start, pos, "precision without digits");
            directive.precision = ReadInt(pos);
        }
        if (pos >= pattern_.size())
            Fail(start, pos, "the directive has no type");
        const char type = pattern_[pos++];
        // Types are case-insensitive: "%D" is "%d".
        directive.type = (type >= 'A' && type <= 'Z') ? static_cast<char>(type - 'A' + 'a') : type;
        if (directive.type != 'd' && directive.type != 'f' && directive.type != 'g' &&
            directive.type != 's')
            Fail(start, pos, "unknown directive");
        return directive;
    }

    // An explicit index also resets the running argument position, so "%1:s %s" uses arguments 1
    // and 2.
    const FormatArg& TakeArgument(const Directive& directive, std::size_t start, std::size_t end)
    {
        if (directive.index >= 0)
            next_ = static_cast<std::size_t>(directive.index);
        if (next_ >= args_.size()) {
            Fail(start, end, "argument " + std::to_string(next_) + " is missing (" +
                                 std::to_string(args_.size()) + " given)");
        }
        return args_[next_++];
    }

    std::string Render(const Directive& directive, std::size_t start, std::size_t end)
    {
        // Recorded before TakeArgument advances next_, so error messages name the argument
        // actually used.
        const std::size_t argumentIndex = directive.index >= 0 ? directive.index : next_;
        const FormatArg& arg = TakeArgument(directive, start, end);
        const Variant& value = arg.Value();
        const FormatArg::Kind kind = arg.ArgKind();
        const bool isVariant = kind == FormatArg::Kind::Variant;
        auto unsuitable = [&]() {
            Fail(start, end, "argument " + std::to_string(argumentIndex) + " (" +
                                 (isVariant && value.IsNull() ? "NULL variant" : KindName(arg)) +
                                 ") does not suit it");
        };

        switch (directive.type) {
        case 'd': {
            // %d takes integer arguments and variants holding Int32, Int64 or Bool.
            const bool integer = kind == FormatArg::Kind::Int32 || kind == FormatArg::Kind::Int64 ||
                                 (isVariant && (value.Type() == VariantType::Int32 ||
                                                value.Type() == VariantType::Int64 ||
                                                value.Type() == VariantType::Bool));
            if (!integer)
                unsuitable();
            const std::int64_t number = value.AsInt64();
            // The magnitude is built in unsigned arithmetic so the most negative 64-bit value does
            // not overflow when negated.
            std::string digits = std::to_string(number < 0 ? -(number + 1) + std::uint64_t{1}
                                                           : static_cast<std::uint64_t>(number));
            // Precision is a minimum digit count, zeros going after the sign: %.3d of -5 gives
            // "-005".
            if (directive.precision > static_cast<int>(digits.size()))
                digits.insert(0, directive.precision - digits.size(), '0');
            return number < 0 ? "-" + digits : digits;
        }
        case 'f':
        case 'g': {
            // %f and %g take any non-text argument, and variants only when numeric or holding a
            // date, which then prints as its day number.
            const bool numeric = kind != FormatArg::Kind::Text &&
                                 (!isVariant || value.IsNumeric() ||
                                  value.Type() == VariantType::Date ||
                                  value.Type() == VariantType::DateTime);
            if (!numeric)
                unsuitable();
            if (directive.type == 'f')
                return FixedDecimal(value.AsDouble(), directive.precision < 0 ? 2 : directive.precision);
            return GeneralDecimal(value.AsDouble(), directive.precision);
        }
        default: {
            // %s refuses plain integer and floating arguments; variants are rendered through
            // AsString.
            if (kind != FormatArg::Kind::Text && !isVariant)
                unsuitable();
            std::string text = value.AsString();
            // Quotes are doubled only in FormatSql and only for arguments of Text kind.
            if (escapeText_ && kind == FormatArg::Kind::Text &&
                text.find('\'') != std::string::npos)
                text = QuoteEscape(text);
            // Precision keeps that many UTF-8 characters, counted after escaping.
            if (directive.precision >= 0)
                text = FirstCharacters(text, static_cast<std::size_t>(directive.precision));
            return text;
        }
        }
    }

    // Width counts UTF-8 characters; text already at least as long is never cut.
    static std::string Pad(std::string text, const Directive& directive)
    {
        if (directive.width <= 0)
            return text;
        const std::size_t length = CharacterCount(text);
        if (length >= static_cast<std::size_t>(directive.width))
            return text;
        const std::string blanks(directive.width - length, ' ');
        return directive.leftAlign ? text + blanks : blanks + text;
    }

    const std::string& pattern_;
    const FormatArgs& args_;
    const bool escapeText_;
    std::size_t next_ = 0;
};

}  // namespace

// Each single quote in a text argument is doubled; FormatError is thrown on a bad directive or a
// missing or unsuitable argument.
std::string FormatSql(const std::string& pattern, const FormatArgs& args)
{
    return StatementFormatter(pattern, args, true).Run();
}

std::string FormatText(const std::string& pattern, const FormatArgs& args)
{
    return StatementFormatter(pattern, args, false).Run();
}

// "it's" becomes "it''s".
std::string QuoteEscape(const std::string& text)
{
    return ReplaceAllText(text, "'", "''");
}

// Rounds through FixedDecimal, so only true halves round away from zero: 2.5 gives 3, -2.5 gives
// -3, while 1.005 at 2 decimals gives 1 because the stored double lies below the half. Negative
// decimals count as 0.
double RoundFloat(int decimals, double value)
{
    if (!std::isfinite(value))
        return value;
    const std::string text = FixedDecimal(value, decimals < 0 ? 0 : decimals);
    return std::strtod(text.c_str(), nullptr);
}

std::string FormatDateYMD(double value)
{
    // Zero, negative and NaN values give an empty string, so nothing on or before 1899-12-30 is
    // printed; 1 gives "1899-12-31".
    if (!(value > 0))
        return std::string();
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(value, year, month, day);
    return FormatYMD(year, month, day);
}

// Rewrites any date ParseDateParts accepts as "yyyy-mm-dd", dropping a time: "2024/3/5 10:00"
// gives "2024-03-05". Only the empty string passes through; a text of blanks throws.
std::string NormalizeDateStr(const std::string& text)
{
    if (text.empty())
        return std::string();
    int year = 0;
    int month = 0;
    int day = 0;
    std::int64_t millisecond = 0;
    if (!ParseDateParts(text, year, month, day, millisecond))
        throw FormatError("'" + text + "' is not a valid date");
    return FormatYMD(year, month, day);
}

std::string NewGuidStr()
{
    // Reads 16 bytes from /dev/urandom; if it cannot be opened or read fully, an empty string is
    // returned.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> source(std::fopen("/dev/urandom", "rb"),
                                                           &std::fclose);
    unsigned char bytes[16];
    if (!source || std::fread(bytes, 1, sizeof bytes, source.get()) != sizeof bytes)
        return std::string();
    // The high nibble of byte 6 becomes 4, the random-version marker.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    // The top two bits of byte 8 become 10, the standard variant.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout of 36 upper-case hex
        // characters.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

// Replaces non-overlapping matches left to right, resuming after each match, so inserted text is
// never searched again: replacing "aa" by "b" in "aaa" gives "ba". An empty search returns the
// text unchanged.
std::string ReplaceAllText(const std::string& text, const std::string& search,
                           const std::string& replacement)
{
    if (search.empty())
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t found = text.find(search); found != std::string::npos;
         found = text.find(search, pos)) {
        out.append(text, pos, found - pos);
        out += replacement;
        pos = found + search.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string RemoveAllText(const std::string& text, const std::string& search)
{
    return ReplaceAllText(text, search, std::string());
}

// A count of zero or less gives an empty string.
std::string RepeatText(const std::string& text, int count)
{
    std::string out;
    if (count <= 0)
        return out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

Variant ChooseVariant(bool flag, const Variant& a, const Variant& b)
{
    return flag ? a : b;
}

// 1899-12-30 gives 0, since DaysFromCivil returns -25569 for it.
double EncodeDate(int year, int month, int day)
{
    return static_cast<double>(DaysFromCivil(year, month, day) + kDaysFrom1970To1899_12_30);
}

// Shares ComposeDateTime with parsing, so 1899-12-29 06:00 gives -1.25.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second)
{
    const std::int64_t dayNumber = DaysFromCivil(year, month, day) + kDaysFrom1970To1899_12_30;
    return ComposeDateTime(dayNumber, ((hour * 60LL + minute) * 60 + second) * 1000);
}

// The time part is discarded; non-finite values decode as 1899-12-30 through SplitDateTime.
void DecodeDate(double value, int& year, int& month, int& day)
{
    std::int64_t dayNumber = 0;
    std::int64_t millisecond = 0;
    SplitDateTime(value, dayNumber, millisecond);
    CivilFromDays(dayNumber - kDaysFrom1970To1899_12_30, year, month, day);
}

// Milliseconds are dropped, not rounded: 0.75 gives "1899-12-30 18:00:00".
std::string FormatDateTimeYMDHMS(double value)
{
    std::int64_t dayNumber = 0;
    std::int64_t millisecond = 0;
    SplitDateTime(value, dayNumber, millisecond);
    int year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(dayNumber - kDaysFrom1970To1899_12_30, year, month, day);
    const auto second = static_cast<int>(millisecond / 1000);
    return FormatYMD(year, month, day) + ' ' + TwoDigits(second / 3600) + ':' +
           TwoDigits(second / 60 % 60) + ':' + TwoDigits(second % 60);
}

// value is left untouched when the text does not parse.
bool TryParseDateTime(const std::string& text, double& value)
{
    int year = 0;
    int month = 0;
    int day = 0;
    std::int64_t millisecond = 0;
    if (!ParseDateParts(text, year, month, day, millisecond))
        return false;
    value = ComposeDateTime(DaysFromCivil(year, month, day) + kDaysFrom1970To1899_12_30, millisecond);
    return true;
}

// Strips ASCII blanks, tabs and line breaks from both ends; a text of only these gives "".
std::string TrimText(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// One optional sign and at least one digit; there is no range check, so any run of digits passes
// while "", "+" and "-" do not.
bool IsWholeNumber(const std::string& text)
{
    const std::size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (start == text.size())
        return false;
    for (std::size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}
