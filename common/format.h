// Building SQL statements and rendering values the way the ledger stores them.
//
// All functions are stateless. FormatSql, FormatText and NormalizeDateStr throw
// FormatError on bad input; the others never throw.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/variant.h"

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One argument of FormatSql: a tagged value. Text arguments get their single quotes
// doubled by FormatSql; variant arguments are passed through untouched, even texts.
class FormatArg {
public:
    enum class Kind { Text, Int32, Int64, Float, Variant };

    FormatArg(const char* v) : kind_(Kind::Text), value_(std::string(v)) {}
    FormatArg(std::string v) : kind_(Kind::Text), value_(std::move(v)) {}
    FormatArg(std::int32_t v) : kind_(Kind::Int32), value_(v) {}
    FormatArg(std::int64_t v) : kind_(Kind::Int64), value_(v) {}
    FormatArg(double v) : kind_(Kind::Float), value_(v) {}
    FormatArg(::Variant v) : kind_(Kind::Variant), value_(std::move(v)) {}

    Kind ArgKind() const { return kind_; }
    const ::Variant& Value() const { return value_; }

private:
    Kind kind_;
    ::Variant value_;
};

using FormatArgs = std::vector<FormatArg>;

// Fills `pattern` with `args` (directives %s %S %d %f %.Nf %W.Nf %g %n:d %n:s %n:S
// %n:W.Nf %%), doubling single quotes in text arguments. Throws FormatError for a
// missing argument, an argument of an unsuitable kind or an unknown directive; the
// message names the directive, its position and the argument.
//
// A directive is "%" [index ":"] ["-"] [width] ["." precision] type, the type one of
// d, f, g, s (either case). Arguments each type takes:
//   d  integers, and variants holding an integer or a boolean; a precision gives the
//      least number of digits.
//   f  floating values, integers, and variants holding a number or a date; fixed
//      notation, 2 decimals unless a precision is given, halves away from zero through
//      the exact decimal value of the double (0.125 gives 0.13, 1.005 gives 1.00), no
//      minus sign on a result of zero.
//   g  as f; at most 15 (or `precision`) significant digits, trailing zeros dropped,
//      exponent form ("1E-6") below 0.00001 or from 15 integer digits on.
//   s  texts, and variants of any kind as their AsString (NULL gives ""); a precision
//      cuts the text to that many characters.
// A width pads with blanks on the left ("-": on the right) to that many characters.
std::string FormatSql(const std::string& pattern, const FormatArgs& args);
// The same without quote doubling.
std::string FormatText(const std::string& pattern, const FormatArgs& args);

std::string QuoteEscape(const std::string& text);
// Rounds through decimal text with halves away from zero: RoundFloat(2, 1.005) is 1.0.
double RoundFloat(int decimals, double value);
// "yyyy-mm-dd" for a date-time value (days since 1899-12-30) above zero, else "".
std::string FormatDateYMD(double value);
// "yyyy-mm-dd" for a date text (year-month-day with "-" or "/", month and day of one or
// two digits, an optional time is dropped); "" for ""; throws FormatError for a text
// that does not parse or names no real day.
std::string NormalizeDateStr(const std::string& text);
// A new random GUID as 36 upper-case characters 8-4-4-4-12, or "" on failure.
std::string NewGuidStr();
std::string ReplaceAllText(const std::string& text, const std::string& search, const std::string& replacement);
std::string RemoveAllText(const std::string& text, const std::string& search);
std::string RepeatText(const std::string& text, int count);
// The text without leading and trailing blanks (space, tab, line breaks, form feed).
std::string TrimText(const std::string& text);
// True when the whole text is an optional sign and one or more decimal digits.
bool IsWholeNumber(const std::string& text);
Variant ChooseVariant(bool flag, const Variant& a, const Variant& b);

// Date helpers shared by the data set, the storage layer and the legacy reader.
// Days since 1899-12-30 on the proleptic Gregorian calendar (1900-01-01 is 2) and back;
// the time of day is the fraction. Before 1899-12-30 the fraction still counts forward
// from midnight of the day the integer part names, as in Jet: -1.25 is 1899-12-29 06:00.
// Decoding rounds to the millisecond, so 23:59:59.9996 belongs to the next day.
double EncodeDate(int year, int month, int day);
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second);
void DecodeDate(double value, int& year, int& month, int& day);
// "yyyy-mm-dd hh:nn:ss" for a date-time value.
std::string FormatDateTimeYMDHMS(double value);
// Parses "yyyy-mm-dd" with an optional " hh:nn[:ss[.fff]]" ("/" also separates the date,
// "T" also starts the time); false when the text does not parse or names no real day.
bool TryParseDateTime(const std::string& text, double& value);
