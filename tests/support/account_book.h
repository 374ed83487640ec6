// Test support for ledger operations: a TempLedger copy that is the storage layer's
// current account book, reached through the staged Vexdb like the program reaches it.
//
// Header-only, so that only test programs that link the storage layer (qv_storage, e.g.
// through qv_ledger) depend on it. Loading Vexdb throws StorageError when the staged
// library is missing (build the vexdb target).
#pragma once

#include <string>

#include "storage/zr_database.h"
#include "tests/support/temp_ledger.h"

namespace qvtest {

// The Vexdb of the staged product tree.
inline std::string StagedVexdbPath()
{
    return std::string(QV_PRODUCT_DIR) + "/Bin/" + kVexdbFileName;
}

// Makes `ledger` the current account book with an empty password, loading Vexdb once per
// test program. Vexdb keeps the copy open; the database is closed again after each test,
// so that no test sees another's open book and the copy's folder can go.
class AccountBookTest : public LedgerTest {
protected:
    void SetUp() override
    {
        if (!IsVexdbLoaded())
            LoadVexdbFrom(StagedVexdbPath());
        SetAccountBook(ledger.Path(), "");
    }

    void TearDown() override
    {
        if (IsVexdbLoaded() && Vexdb().IsOpen())
            Vexdb().Close();
    }
};

}  // namespace qvtest
