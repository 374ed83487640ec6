/*
 * Converts Variant values into the bytes a Jet 4 row stores, and validates them along the same
 * path. Parsers for dates, numbers and exact currency text feed the typed converters NumberOf,
 * DaysOf, BooleanOf and CurrencyUnits. EncodeFixedValue and EncodeVariableValue turn those into
 * little-endian or UTF-16 bytes per column type. CheckCellValue runs the same encoders and
 * discards the bytes, so a value that passes it also encodes when the file is written. No state is
 * kept between calls; failures throw std::runtime_error with a short reason.
 */
#include "tools/legacybook/jet_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace legacybook::detail {
namespace {

[[noreturn]] void Fail(const std::string& reason) { throw std::runtime_error(reason); }

// Days since 1970-01-01 of a proleptic Gregorian date.
long DaysFromCivil(long y, unsigned m, unsigned d)
{
    // Counts years from March so the leap day falls last. era is a 400-year block (floor division
    // for negative years), yoe the year in it, doy the day from 1 March. Worked: 1970-01-01 gives
    // y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// Gregorian leap rule; m must be 1 to 12, which ParseDateText checks before it calls this.
int DaysInMonth(int y, int m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// Reads exactly count digits, moving pos past each one; a shorter run or a non-digit fails.
bool ReadDigits(const std::string& text, std::size_t& pos, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

bool Expect(const std::string& text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

void Put16(std::uint8_t* out, std::uint16_t v)
{
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put64(std::uint8_t* out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Accepts only whole values within [low, high]. Worked: 3.5 fails as not whole, 256 for a Byte
// fails on range; NaN fails the wholeness test because NaN never equals itself.
std::int64_t WholeNumber(const Variant& value, std::int64_t low, std::int64_t high)
{
    const double v = NumberOf(value);
    if (v != std::floor(v)) Fail("not a whole number: " + value.AsString());
    if (v < static_cast<double>(low) || v > static_cast<double>(high))
        Fail("number out of range " + std::to_string(low) + ".." + std::to_string(high) + ": " +
             value.AsString());
    return static_cast<std::int64_t>(v);
}

// Turns decimal text into ten-thousandths without floating point. Worked: "12.34567" builds
// 123456, and the fifth decimal 7 rounds it to 123457; "1.5" builds 15 and is padded to 15000.
// Later decimals are ignored. More than 15 integer digits, no digits at all or any trailing
// character fail; rounding works on the magnitude, so it is half away from zero.
bool ExactCurrencyText(const std::string& text, std::int64_t& units)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    // 128 bits hold 15 integer digits, 4 decimals and the rounding step without overflow before
    // the int64 check.
    unsigned __int128 scaled = 0;
    int digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        scaled = scaled * 10 + static_cast<unsigned>(text[pos++] - '0');
        if (++digits > 15) return false;
    }
    int decimals = 0;
    int round_digit = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (decimals < 4) {
                scaled = scaled * 10 + static_cast<unsigned>(text[pos] - '0');
                ++decimals;
            } else if (decimals == 4) {
                round_digit = text[pos] - '0';
                ++decimals;
            }
            ++digits;
            ++pos;
        }
    }
    if (pos != text.size() || digits == 0) return false;
    for (int i = std::min(decimals, 4); i < 4; ++i) scaled *= 10;
    if (round_digit >= 5) scaled += 1;
    if (scaled > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) return false;
    units = negative ? -static_cast<std::int64_t>(scaled) : static_cast<std::int64_t>(scaled);
    return true;
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            Fail("malformed UTF-8 text");
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size()) Fail("malformed UTF-8 text");
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) Fail("malformed UTF-8 text");
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms (below the smallest code point their length can carry), values
        // above 0x10FFFF and surrogate code points; truncated or badly continued sequences already
        // failed above.
        const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            Fail("malformed UTF-8 text");
        // Worked: U+1F600 minus 0x10000 is 0xF600, whose top and low ten bits give the pair D83D
        // DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return out;
}

Bytes EncodeJetText(const std::u16string& text, bool allow_compression)
{
    Bytes plain;
    plain.reserve(text.size() * 2);
    // Plain UCS-2 LE is built first as the fallback; compression is attempted only if allowed and
    // no character has a zero low byte.
    bool compressible = allow_compression;
    for (char16_t unit : text) {
        plain.push_back(static_cast<std::uint8_t>(unit));
        plain.push_back(static_cast<std::uint8_t>(unit >> 8));
        // A character whose low byte is zero would read as a mode switch.
        if ((unit & 0xFF) == 0) compressible = false;
    }
    if (!compressible) return plain;

    // The compressed form starts in one-byte mode, and each 00 toggles between one byte per
    // character (up to 0xFF) and two. Worked: "abc" packs to FF FE 61 62 63, 5 bytes against 6
    // plain, so it wins; "ab" ties at 4 and stays plain.
    Bytes packed{0xFF, 0xFE};
    packed.reserve(text.size() + 2);
    bool one_byte_mode = true;
    for (char16_t unit : text) {
        const bool narrow = unit <= 0xFF;
        if (narrow != one_byte_mode) {
            packed.push_back(0x00);
            one_byte_mode = narrow;
        }
        packed.push_back(static_cast<std::uint8_t>(unit));
        if (!narrow) packed.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return packed.size() < plain.size() ? packed : plain;
}

bool ParseDateText(const std::string& text, double& days)
{
    std::size_t pos = 0;
    int y, m, d, h = 0, n = 0, s = 0;
    // The year needs exactly four digits, month and day one or two; a time, if present, is "
    // hh:nn" with two-digit fields and optional ":ss", and nothing may follow.
    if (!ReadDigits(text, pos, 4, y) || !Expect(text, pos, '-')) return false;
    const std::size_t month_start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos - month_start < 1 || pos - month_start > 2) return false;
    m = std::atoi(text.substr(month_start, pos - month_start).c_str());
    if (!Expect(text, pos, '-')) return false;
    const std::size_t day_start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos - day_start < 1 || pos - day_start > 2) return false;
    d = std::atoi(text.substr(day_start, pos - day_start).c_str());
    if (pos < text.size()) {
        if (!Expect(text, pos, ' ') || !ReadDigits(text, pos, 2, h) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, n))
            return false;
        if (pos < text.size() && (!Expect(text, pos, ':') || !ReadDigits(text, pos, 2, s))) return false;
        if (pos != text.size()) return false;
    }
    // Years below 100 are refused, and the day is checked against the real month length, so
    // 2023-02-29 fails.
    if (y < 100 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m) || h > 23 || n > 59 || s > 59)
        return false;
    const double day = static_cast<double>(DaysFromCivil(y, m, d) - DaysFromCivil(1899, 12, 30));
    const double time = (h * 3600 + n * 60 + s) / 86400.0;
    // Worked: 1899-12-29 12:00 gives day -1 and time 0.5, so the result is -1.5, not -0.5.
    days = day < 0 ? day - time : day + time;
    return true;
}

bool ParseNumberText(const std::string& text, double& value)
{
    // strtod would skip leading whitespace, so it is refused here; the end pointer rejects
    // trailing text, errno rejects out-of-range values, and isfinite rejects "inf" and "nan",
    // which strtod accepts.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

double NumberOf(const Variant& value)
{
    // Texts must parse fully as numbers and blobs throw; every other Variant type goes through
    // AsDouble.
    switch (value.Type()) {
    case VariantType::Text: {
        double v;
        if (!ParseNumberText(value.AsString(), v)) Fail("not a number: \"" + value.AsString() + "\"");
        return v;
    }
    case VariantType::Blob:
        Fail("a binary value where a number is expected");
    default:
        return value.AsDouble();
    }
}

std::int64_t CurrencyUnits(const Variant& value)
{
    if (value.Type() == VariantType::Int32 || value.Type() == VariantType::Int64) {
        const std::int64_t v = value.AsInt64();
        // The bound keeps v * 10000 within int64.
        if (v > 922337203685477 || v < -922337203685477) Fail("currency out of range");
        return v * 10000;
    }
    std::int64_t units;
    // Plain decimal text takes the exact path; texts it refuses, such as "1e3", fall through to
    // the floating conversion below.
    if (value.IsText() && ExactCurrencyText(value.AsString(), units)) return units;
    const double v = NumberOf(value) * 10000.0;
    // The bound lies just under the int64 maximum, so llround cannot overflow; NaN also fails,
    // since any comparison with it is false.
    if (!(std::fabs(v) < 9.2e18)) Fail("currency out of range: " + value.AsString());
    return std::llround(v);
}

double DaysOf(const Variant& value)
{
    if (value.IsText()) {
        double days;
        if (!ParseDateText(value.AsString(), days)) Fail("not a date: \"" + value.AsString() + "\"");
        return days;
    }
    // NaN and infinities pass: books with damaged dates are written for the readers' tests.
    return value.Type() == VariantType::Date || value.Type() == VariantType::DateTime ? value.AsDateTime()
                                                                                     : NumberOf(value);
}

bool BooleanOf(const Variant& value)
{
    if (!value.IsText()) {
        if (value.Type() == VariantType::Blob) Fail("a binary value where Yes/No is expected");
        return value.AsDouble() != 0.0;
    }
    const std::string t = value.AsString();
    // Text matching is exact and limited to these spellings, so "YES" or " 1" fail.
    if (t == "true" || t == "True" || t == "TRUE" || t == "yes" || t == "Yes" || t == "1" || t == "-1")
        return true;
    if (t == "false" || t == "False" || t == "FALSE" || t == "no" || t == "No" || t == "0") return false;
    Fail("not a Yes/No value: \"" + t + "\"");
}

bool IsFixed(ColumnType type)
{
    // Every type except Text, Memo, Binary and LongBinary is stored in the fixed part of the row.
    return type != ColumnType::Text && type != ColumnType::Memo && type != ColumnType::Binary &&
           type != ColumnType::LongBinary;
}

int FixedSize(ColumnType type)
{
    switch (type) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 4;
    case ColumnType::Single: return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime: return 8;
    default: return 0;
    }
}

void EncodeFixedValue(const Column& column, const Variant& value, std::uint8_t* out)
{
    switch (column.type) {
    case ColumnType::Boolean:
        // Boolean takes no row bytes; the call only validates, throwing for texts and blobs that
        // are not Yes/No.
        BooleanOf(value);
        break;
    case ColumnType::Byte:
        out[0] = static_cast<std::uint8_t>(WholeNumber(value, 0, 255));
        break;
    case ColumnType::Integer:
        // The cast keeps the two's-complement bits, so -1 is written FF FF.
        Put16(out, static_cast<std::uint16_t>(WholeNumber(value, -32768, 32767)));
        break;
    case ColumnType::Long:
        Put32(out, static_cast<std::uint32_t>(
                       WholeNumber(value, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max())));
        break;
    case ColumnType::Currency:
        Put64(out, static_cast<std::uint64_t>(CurrencyUnits(value)));
        break;
    case ColumnType::Single: {
        const double v = NumberOf(value);
        // Finite values beyond the float range fail; NaN and infinities pass on to the conversion
        // unchanged.
        if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
            Fail("number out of range for Single: " + value.AsString());
        const float f = static_cast<float>(v);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put32(out, bits);
        break;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
        // DateTime columns take days from DaysOf, so date texts are parsed here, while Double
        // takes the plain number; both store the raw IEEE bits little-endian.
        const double v = column.type == ColumnType::Double ? NumberOf(value) : DaysOf(value);
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        Put64(out, bits);
        break;
    }
    default:
        Fail("internal: not a fixed-size column");
    }
}

Bytes EncodeVariableValue(const Column& column, const Variant& value)
{
    switch (column.type) {
    case ColumnType::Text: {
        const std::u16string text = Utf8ToUtf16(value.AsString());
        // The limit counts UTF-16 code units after conversion, so a character outside the BMP uses
        // two of the column's size.
        const int limit = column.size > 0 ? column.size : 255;
        if (static_cast<int>(text.size()) > limit)
            Fail("text longer than " + std::to_string(limit) + " characters");
        return EncodeJetText(text, true);
    }
    case ColumnType::Memo: {
        const std::u16string text = Utf8ToUtf16(value.AsString());
        // Long memos must stay uncompressed.
        return EncodeJetText(text, text.size() <= 1024);
    }
    case ColumnType::Binary:
    case ColumnType::LongBinary: {
        if (value.Type() != VariantType::Blob) Fail("a binary column needs a binary value");
        const Blob& blob = value.AsBlob();
        // Binary is limited by the column size, 255 when unset; LongBinary by 0xFFFFFF bytes, the
        // most the long-value header's 24-bit length records.
        const std::size_t limit = column.type == ColumnType::Binary
                                      ? static_cast<std::size_t>(column.size > 0 ? column.size : 255)
                                      : 0xFFFFFF;
        if (blob.size() > limit) Fail("binary value longer than " + std::to_string(limit) + " bytes");
        return Bytes(blob.begin(), blob.end());
    }
    default:
        Fail("internal: not a variable-length column");
    }
}

void CheckCellValue(const Column& column, const Variant& value)
{
    // NULL fits any column, so it is not encoded.
    if (value.IsNull()) return;
    if (IsFixed(column.type)) {
        // Eight bytes cover the largest fixed size, so every fixed type fits the scratch buffer.
        std::uint8_t scratch[8];
        EncodeFixedValue(column, value, scratch);
    } else {
        EncodeVariableValue(column, value);
    }
}

}  // namespace legacybook::detail
