// A value of one of the kinds that travel between the ledger, the legacy book, the
// in-memory data set, the entities and the statement formatter.
//
// Texts are UTF-8. Dates and date-times are doubles counting days since 1899-12-30,
// the fraction being the time of day (the form in which Jet and the ledger's date
// columns arrive); a Date value carries no time of day by convention.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class VariantType { Null, Bool, Int32, Int64, Double, Text, Date, DateTime, Blob };

using Blob = std::vector<std::uint8_t>;

class Variant {
public:
    Variant() = default;  // NULL
    Variant(bool v) : type_(VariantType::Bool) { value_.boolean = v; }
    Variant(std::int32_t v) : type_(VariantType::Int32) { value_.integer = v; }
    Variant(std::int64_t v) : type_(VariantType::Int64) { value_.integer = v; }
    Variant(double v) : type_(VariantType::Double) { value_.number = v; }
    Variant(std::string v);
    Variant(const char* v) : Variant(std::string(v)) {}
    Variant(Blob v);

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept : type_(other.type_), value_(other.value_) { other.type_ = VariantType::Null; }
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant() { Release(); }

    static Variant Date(double days) { return Variant(VariantType::Date, days); }
    static Variant DateTime(double days) { return Variant(VariantType::DateTime, days); }

    VariantType Type() const { return type_; }
    bool IsNull() const { return type_ == VariantType::Null; }
    bool IsText() const { return type_ == VariantType::Text; }
    bool IsNumeric() const
    {
        return type_ == VariantType::Bool || type_ == VariantType::Int32 ||
               type_ == VariantType::Int64 || type_ == VariantType::Double;
    }

    // Conversions follow the usual variant rules: NULL reads as 0, "" or an empty blob;
    // a text reads as a number when it holds one (else 0); numbers render as text in
    // their shortest exact decimal form; dates render as "yyyy-mm-dd" and date-times as
    // "yyyy-mm-dd hh:nn:ss". None of them throws.
    // Details: booleans read as 1 and 0 and render as "1" and "0"; a double, date or
    // numeric text read as an integer is rounded to the nearest whole number (halves away
    // from zero) and held to the integer type's range; AsBool of a text is true for
    // "true" (any of three casings) or a non-zero number; AsBlob of a non-blob is empty.
    //
    // Equality: NULL equals only NULL; texts equal texts exactly and blobs equal blobs
    // byte for byte; booleans, integers, doubles and dates compare by value across kinds
    // (an integer equals a double only when the double holds exactly that integer).
    std::string AsString() const;
    std::int32_t AsInt32() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBool() const;
    double AsDateTime() const;  // days since 1899-12-30; texts are parsed as dates
    const Blob& AsBlob() const;

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    Variant(VariantType type, double days) : type_(type) { value_.number = days; }
    void Release() noexcept;
    const std::string& Text() const;

    // Sixteen bytes a value: data sets hold a Variant per column of every row, so a
    // book of many transactions keeps millions of them. Texts and blobs live on the
    // heap, owned by the value; an empty text has no storage.
    VariantType type_ = VariantType::Null;
    union Payload {
        bool boolean;
        std::int64_t integer;
        double number;  // also dates and date-times
        std::string* text;
        Blob* blob;
    } value_{};
};
