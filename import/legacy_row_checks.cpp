#include "import/legacy_row_checks.h"

#include <cmath>

#include "common/format.h"

namespace {

// The numbers of a transaction row that the type rules use.
constexpr const char* kNumberColumns[] = {"Sum1",    "Sum2",       "price",   "FiscalFee", "TransFee",
                                          "Commission", "Commission2", "TackFee", "TotalFee"};

bool IsNumberKind(VariantType type)
{
    return type == VariantType::Double || type == VariantType::Date || type == VariantType::DateTime ||
           type == VariantType::Int32 || type == VariantType::Int64;
}

// True when `value` names a day of years 1 to 9999, the range of the ledger's dates.
bool IsHeldDate(double value)
{
    if (!std::isfinite(value))
        return false;
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(value, year, month, day);
    return year >= 1 && year <= 9999;
}

// The raw date as the report shows it: the calendar reading where there is one, and
// the stored day number, since the reading of a date out of range can mislead.
std::string RawDate(const Variant& value)
{
    if (!IsNumberKind(value.Type()))
        return value.AsString();
    const double days = value.AsDouble();
    const std::string number = Variant(days).AsString();
    if (!std::isfinite(days))
        return number;
    return FormatDateTimeYMDHMS(days) + "（日数 " + number + "）";
}

std::optional<RowFault> CheckDate(const DataSet& deal)
{
    if (!deal.HasField("TDate"))
        return std::nullopt;
    const Variant value = deal.Value("TDate");
    if (value.IsNull())
        return std::nullopt;
    double days = 0;
    const bool held = IsNumberKind(value.Type()) ? IsHeldDate(value.AsDouble())
                                                 : TryParseDateTime(value.AsString(), days) && IsHeldDate(days);
    if (held)
        return std::nullopt;
    return RowFault{SkipReason::InvalidDate, "TDate=" + RawDate(value)};
}

std::optional<RowFault> CheckNumbers(const DataSet& deal)
{
    for (const char* column : kNumberColumns) {
        if (!deal.HasField(column))
            continue;
        const Variant value = deal.Value(column);
        if (IsNumberKind(value.Type()) && !std::isfinite(value.AsDouble()))
            return RowFault{SkipReason::NotANumber, std::string(column) + "=" + value.AsString()};
    }
    return std::nullopt;
}

}  // namespace

std::optional<RowFault> CheckLegacyDealRow(const DataSet& deal)
{
    if (auto fault = CheckDate(deal))
        return fault;
    return CheckNumbers(deal);
}
