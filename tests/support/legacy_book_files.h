// Test support for whole imports: a legacy book written from a short description, beside
// a workgroup file that knows the import's user.
//
// Header-only, so that only test programs that link the legacy-book writer
// (qv_legacybook) depend on it. Writing throws std::runtime_error like the writer.
#pragma once

#include <functional>
#include <string>

#include "tools/legacybook/legacy_book.h"

namespace qvtest {

struct LegacyBookFiles {
    std::string book;       // dir + "/book.qv6"
    std::string workgroup;  // dir + "/qv.mdw"
};

// Writes the legacy tables with the rows of `description` (the other tables empty) as
// "book.qv6" and a workgroup file "qv.mdw" into `dir`. `adjust` may change the book
// before it is written, for example to leave a table out.
inline LegacyBookFiles WriteLegacyBook(const std::string& dir, const std::string& description,
                                       const std::function<void(legacybook::Book&)>& adjust = {})
{
    legacybook::Book book = legacybook::LegacySchema();
    for (const legacybook::Table& table : legacybook::ReadDescription(description, "book").tables)
        book.Find(table.name)->rows = table.rows;
    if (adjust)
        adjust(book);
    const LegacyBookFiles files{dir + "/book.qv6", dir + "/qv.mdw"};
    legacybook::WriteJetFile(book, files.book);
    legacybook::WriteWorkgroupFile(files.workgroup);
    return files;
}

}  // namespace qvtest
