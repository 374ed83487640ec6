/*
 * Implements Variant, a tagged value whose text and blob payloads are heap objects it owns, with
 * its conversions and equality. Copying duplicates those payloads, moving hands the pointer over
 * and leaves the source Null, and Release frees them. An empty text is stored as a null pointer,
 * which Text() reads as "". The As* conversions accept every kind and give zero, empty or a
 * clamped value where a kind has no reading. Equality compares numbers, booleans and dates by
 * value across kinds, but texts and blobs only within their own kind.
 */
#include "common/variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/format.h"

namespace {

std::string ShortestDecimal(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    // Fixed notation for the magnitudes money and counts take; exponent form only
    // where fixed notation would run to dozens of zeros.
    const double magnitude = std::fabs(value);
    // Inside this range, fixed notation with to_chars' shortest round-trip digits: 0.1 gives "0.1"
    // and 1e15 gives "1000000000000000". Outside it, general form, e.g. "1e-06".
    const auto format = (magnitude >= 1e-5 && magnitude < 1e16) ? std::chars_format::fixed
                                                                 : std::chars_format::general;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, result.ptr);
}

// Reads the whole text (surrounding blanks allowed) as a number; false when it is none.
bool ParseNumber(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    if (*begin == '\0')
        return false;
    char* end = nullptr;
    // strtod also reads forms such as "1e3" and "inf"; only blanks may follow the number.
    value = std::strtod(begin, &end);
    if (end == begin)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

bool ParseInteger(const std::string& text, std::int64_t& value)
{
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    const char* first = text.data() + begin;
    // from_chars takes no leading '+', so it is skipped here. Digits beyond int64 range fail,
    // which sends AsInt64 on to the double parse.
    if (*first == '+')
        ++first;
    const char* last = text.data() + end + 1;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

std::int64_t RoundToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // 9223372036854775807.0 rounds to 2^63 as a double, so every value from 2^63 up clamps to the
    // maximum.
    if (rounded >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

bool IsIntegerKind(VariantType type)
{
    return type == VariantType::Bool || type == VariantType::Int32 || type == VariantType::Int64;
}

// An integer and a double are equal only when the double holds exactly that integer.
bool IntegerEqualsDouble(std::int64_t integer, double value)
{
    // The range check comes first because converting an out-of-range double to int64 is undefined;
    // NaN fails it too.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return false;
    return std::trunc(value) == value && static_cast<std::int64_t>(value) == integer;
}

}  // namespace

Variant::Variant(std::string v) : type_(VariantType::Text)
{
    value_.text = v.empty() ? nullptr : new std::string(std::move(v));
}

Variant::Variant(Blob v) : type_(VariantType::Blob)
{
    value_.blob = new Blob(std::move(v));
}

Variant::Variant(const Variant& other) : type_(other.type_), value_(other.value_)
{
    // A Text holding a null pointer copies as that null pointer.
    if (type_ == VariantType::Text && value_.text != nullptr)
        value_.text = new std::string(*value_.text);
    else if (type_ == VariantType::Blob)
        value_.blob = new Blob(*value_.blob);
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other) {
        // Copy first, then move: if allocating the copy throws, *this is left unchanged.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        Release();
        type_ = other.type_;
        // The union is copied bitwise. Marking the source Null keeps its Release from freeing the
        // payload this variant now owns.
        value_ = other.value_;
        other.type_ = VariantType::Null;
    }
    return *this;
}

void Variant::Release() noexcept
{
    if (type_ == VariantType::Text)
        delete value_.text;
    else if (type_ == VariantType::Blob)
        delete value_.blob;
    type_ = VariantType::Null;
}

const std::string& Variant::Text() const
{
    static const std::string empty;
    return value_.text != nullptr ? *value_.text : empty;
}

std::string Variant::AsString() const
{
    switch (type_) {
    case VariantType::Null:
        return std::string();
    case VariantType::Bool:
        return value_.boolean ? "1" : "0";
    case VariantType::Int32:
    case VariantType::Int64:
        return std::to_string(value_.integer);
    case VariantType::Double:
        return ShortestDecimal(value_.number);
    case VariantType::Text:
        return Text();
    case VariantType::Date: {
        // A day number that is not a number at all names no date: show it as it is.
        if (!std::isfinite(value_.number))
            return ShortestDecimal(value_.number);
        const std::string text = FormatDateTimeYMDHMS(value_.number);
        // A Date shows only the part before the first blank, the date.
        return text.substr(0, text.find(' '));
    }
    case VariantType::DateTime:
        if (!std::isfinite(value_.number))
            return ShortestDecimal(value_.number);
        return FormatDateTimeYMDHMS(value_.number);
    case VariantType::Blob: {
        const Blob& bytes = *value_.blob;
        return std::string(bytes.begin(), bytes.end());
    }
    }
    return std::string();
}

std::int64_t Variant::AsInt64() const
{
    switch (type_) {
    case VariantType::Bool:
        return value_.boolean ? 1 : 0;
    case VariantType::Int32:
    case VariantType::Int64:
        return value_.integer;
    case VariantType::Double:
    case VariantType::Date:
    case VariantType::DateTime:
        return RoundToInt64(value_.number);
    case VariantType::Text: {
        const std::string& text = Text();
        std::int64_t integer = 0;
        // Integer text is read exactly first, so "9007199254740993" keeps every digit. Text such
        // as "2.5" falls to the double parse and rounds half away from zero, giving 3.
        if (ParseInteger(text, integer))
            return integer;
        double number = 0;
        return ParseNumber(text, number) ? RoundToInt64(number) : 0;
    }
    case VariantType::Null:
    case VariantType::Blob:
        return 0;
    }
    return 0;
}

std::int32_t Variant::AsInt32() const
{
    // Clamped to int32: 3000000000 gives 2147483647.
    const std::int64_t value = AsInt64();
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

double Variant::AsDouble() const
{
    switch (type_) {
    case VariantType::Bool:
        return value_.boolean ? 1.0 : 0.0;
    case VariantType::Int32:
    case VariantType::Int64:
        return static_cast<double>(value_.integer);
    case VariantType::Double:
    case VariantType::Date:
    case VariantType::DateTime:
        return value_.number;
    case VariantType::Text: {
        double number = 0;
        return ParseNumber(Text(), number) ? number : 0.0;
    }
    case VariantType::Null:
    case VariantType::Blob:
        return 0.0;
    }
    return 0.0;
}

bool Variant::AsBool() const
{
    if (type_ == VariantType::Text) {
        const std::string& text = Text();
        // Only these three spellings count as true. "yes" is no number and gives false, while "2"
        // gives true.
        if (text == "true" || text == "True" || text == "TRUE")
            return true;
        double number = 0;
        return ParseNumber(text, number) && number != 0;
    }
    if (type_ == VariantType::Blob)
        return false;
    return AsDouble() != 0;
}

double Variant::AsDateTime() const
{
    if (type_ == VariantType::Text) {
        double value = 0;
        // Text that does not parse as a date gives 0.0, the epoch day.
        return TryParseDateTime(Text(), value) ? value : 0.0;
    }
    return AsDouble();
}

const Blob& Variant::AsBlob() const
{
    static const Blob empty;
    return type_ == VariantType::Blob ? *value_.blob : empty;
}

bool Variant::operator==(const Variant& other) const
{
    const VariantType a = type_;
    const VariantType b = other.type_;
    if (a == VariantType::Null || b == VariantType::Null)
        return a == b;
    // Texts match only texts, so "1" does not equal the integer 1.
    if (a == VariantType::Text || b == VariantType::Text)
        return a == b && Text() == other.Text();
    if (a == VariantType::Blob || b == VariantType::Blob)
        return a == b && *value_.blob == *other.value_.blob;
    // Numbers, booleans and dates compare by value.
    if (IsIntegerKind(a) && IsIntegerKind(b))
        return AsInt64() == other.AsInt64();
    // Integer against double is exact: Int32 1 equals Double 1.0, but Int64 9007199254740993 does
    // not equal the double 9007199254740992.
    if (IsIntegerKind(a))
        return IntegerEqualsDouble(AsInt64(), other.AsDouble());
    if (IsIntegerKind(b))
        return IntegerEqualsDouble(other.AsInt64(), AsDouble());
    // Double, Date and DateTime compare by number, so a Date equals a Double holding the same day
    // number; NaN equals nothing.
    return AsDouble() == other.AsDouble();
}
