// Conversions of Variant values into the bytes a Jet 4 row holds. Private to the
// legacy book writer and its description reader.
//
// Every function throws std::runtime_error with a short reason ("text longer than 50
// characters") when a value does not fit its column; callers add the place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/variant.h"
#include "tools/legacybook/legacy_book.h"

namespace legacybook::detail {

using Bytes = std::vector<std::uint8_t>;

// UTF-8 to UTF-16 code units; throws on malformed UTF-8.
std::u16string Utf8ToUtf16(const std::string& text);

// Jet 4 text bytes: the compressed form (FF FE, one byte per character, 00 switching
// to and from two-byte characters) when it is allowed and shorter, else UCS-2 LE.
Bytes EncodeJetText(const std::u16string& text, bool allow_compression);

// Parses "yyyy-mm-dd" with an optional " hh:nn[:ss]" into Jet's day number (days since
// 1899-12-30; before that day the time of day is stored as a positive fraction, as Jet
// does). False when the text does not parse or names no real date.
bool ParseDateText(const std::string& text, double& days);

// Parses a decimal number ("-12.5", "3", "1e3"); false unless the whole text is one.
bool ParseNumberText(const std::string& text, double& value);

// Currency as Jet stores it: the amount times 10000. Decimal texts are converted exactly
// (digits beyond the fourth decimal round half away from zero); numbers are rounded.
std::int64_t CurrencyUnits(const Variant& value);

// The number a numeric column receives; throws for a text that is not a number.
double NumberOf(const Variant& value);

// Days for a DateTime column: Date, DateTime and numbers as they stand, texts parsed.
double DaysOf(const Variant& value);

// Yes/No of a Boolean column: Bool and numbers as usual (non-zero is Yes), texts
// "true"/"yes"/"1"/"-1" and "false"/"no"/"0"; NULL is No.
bool BooleanOf(const Variant& value);

// Bytes a fixed-size column takes in the row (0 for Boolean, which lives in the null mask).
int FixedSize(ColumnType type);
bool IsFixed(ColumnType type);

// Encodes a non-NULL value of a fixed-size column into `out` (size of the column).
void EncodeFixedValue(const Column& column, const Variant& value, std::uint8_t* out);

// Bytes of a non-NULL Text, Memo, Binary or LongBinary value (without a memo header).
Bytes EncodeVariableValue(const Column& column, const Variant& value);

// Checks that `value` can be stored in `column` by encoding it; throws the reason.
void CheckCellValue(const Column& column, const Variant& value);

}  // namespace legacybook::detail
