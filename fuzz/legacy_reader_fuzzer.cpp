// Fuzzes the legacy reader with damaged books: the input is written as a book file and
// opened with the import's connection (structure checks, the child-process read through
// libmdb, the stream back, the in-memory copy), then queried with the import's
// statements. Any outcome but a crash, a hang or a leak is fine: a damaged book must end
// in a LegacyDbError or in rows, never in anything else.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/jet/legacy_db.h"
#include "tools/legacybook/legacy_book.h"

namespace {

const char* const kStatements[] = {
    "select * from TBPerson",
    ("SELECT A.*,(SELECT B.NAME FROM TBAcctType B WHERE A.AcctType= B.ID) AS AcctTypeName FROM TBStdAcct A "
     "LEFT OUTER JOIN TBAcctDetail C ON A.ID=C.AcctID  Order By A.AcctType"),
    "select * from TBTransaction order by ID",
};

struct Files {
    std::string dir;
    std::string book;
    std::string workgroup;
    Files()
    {
        char pattern[] = "/tmp/qv-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        dir = pattern;
        book = dir + "/book.qv6";
        workgroup = dir + "/qv.mdw";
        legacybook::WriteWorkgroupFile(workgroup);
    }
};

const Files& TheFiles()
{
    static const Files files;
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Files& files = TheFiles();
    std::FILE* out = std::fopen(files.book.c_str(), "wb");
    if (out == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    JetConnectionParams params;
    params.provider = "Microsoft.Jet.OLEDB.4.0";
    params.user_id = legacybook::kWorkgroupUser;
    params.password = legacybook::kWorkgroupPassword;
    params.data_source = files.book;
    params.system_database = files.workgroup;
    LegacyReadLimits limits;
    limits.seconds = 10;
    // The sanitizers' shadow memory needs more address space than the reader allows.
    limits.address_space = std::numeric_limits<std::uint64_t>::max();
    try {
        LegacyConnection connection(params, limits);
        for (const char* statement : kStatements) {
            try {
                connection.Query(statement);
            } catch (const LegacyDbError&) {
            }
        }
    } catch (const LegacyDbError&) {
    }
    return 0;
}
