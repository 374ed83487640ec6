/*
 * Builds legacy books for the robustness tests and runs the import engine on them through files
 * written into a given directory.
 */
#include "tests/robustness/robustness_support.h"

#include <random>
#include <utility>
#include <vector>

#include "import/import_qv.h"

namespace qvtest {

// Fisher–Yates shuffles the book's own dates with a generator seeded like the book. Rows 2k and
// 2k+1 then both take shuffled date 2k, e.g. rows 4 and 5 share days[4]. The same seed always
// gives the same book.
legacybook::Book ShuffledDateBook(int transactions, std::uint32_t seed)
{
    legacybook::Book book = legacybook::SynthesizeLegacyBook(transactions, seed);
    legacybook::Table& deals = *book.Find("TBTransaction");
    const int dateColumn = deals.ColumnIndex("TDate");
    std::vector<double> days;
    for (const auto& row : deals.rows)
        days.push_back(row[static_cast<std::size_t>(dateColumn)].AsDateTime());
    std::mt19937 rng(seed);
    for (std::size_t i = days.size(); i > 1; --i)
        std::swap(days[i - 1], days[rng() % i]);
    for (std::size_t i = 0; i < deals.rows.size(); ++i)
        deals.rows[i][static_cast<std::size_t>(dateColumn)] = Variant::Date(days[i / 2 * 2]);
    return book;
}

void WriteBookFiles(const legacybook::Book& book, const std::string& dir)
{
    legacybook::WriteJetFile(book, dir + "/book.qv6");
    legacybook::WriteWorkgroupFile(dir + "/qv.mdw");
}

std::string ImportBookFiles(const std::string& dir, const std::string& ledgerPath)
{
    TImportQv engine;
    // Null is passed as the first argument. The paths rely on WriteBookFiles having put both files
    // into dir.
    return engine.DoImport(nullptr, dir + "/book.qv6", ledgerPath, dir + "/qv.mdw", dir + "/QelvarImport");
}

std::string ImportBook(const legacybook::Book& book, const std::string& dir, const std::string& ledgerPath)
{
    WriteBookFiles(book, dir);
    return ImportBookFiles(dir, ledgerPath);
}

}  // namespace qvtest
