// Checks of one legacy transaction row before anything of it is written: a row whose
// date or amounts cannot be taken as they stand is skipped with its own reason, so that
// one damaged row costs that row and never the rest of the import.
//
// The checks only read the row; they never throw.
#pragma once

#include <optional>
#include <string>

#include "common/dataset.h"
#include "import/import_report.h"

struct RowFault {
    SkipReason reason;
    std::string detail;  // the column and the raw value, for the report
};

// The current row of the transaction query (TBTransaction): TDate must be a date the
// ledger's date type holds (years 1 to 9999), and every amount, price and fee the type
// rules read must be a finite number. A NULL date is left to the ledger, which refuses
// it by its own reason.
std::optional<RowFault> CheckLegacyDealRow(const DataSet& deal);
