// Helpers of the legacy reader's tests: a temporary folder per test holding books written
// by the legacy-book writer and the workgroup file, and a connection over them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/jet/legacy_db.h"
#include "tools/legacybook/legacy_book.h"

namespace jettest {

namespace fs = std::filesystem;

// A fresh folder, removed afterwards unless QV_KEEP_TEST_FILES is set.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "qv-jet-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder()
    {
        if (!std::getenv("QV_KEEP_TEST_FILES")) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A folder with a workgroup file that knows the import's user, and books written into it.
class BookFixture : public ::testing::Test {
protected:
    void SetUp() override { legacybook::WriteWorkgroupFile(Mdw()); }

    std::string Mdw() const { return folder_.File("qv.mdw"); }

    std::string Write(const legacybook::Book& book, const std::string& name = "book.qv6",
                      bool rc4 = false)
    {
        legacybook::WriteOptions options;
        options.encode_rc4 = rc4;
        const std::string path = folder_.File(name);
        legacybook::WriteJetFile(book, path, options);
        return path;
    }

    static JetConnectionParams Params(const std::string& book, const std::string& mdw)
    {
        JetConnectionParams params;
        params.provider = "Microsoft.Jet.OLEDB.4.0";
        params.user_id = legacybook::kWorkgroupUser;
        params.password = legacybook::kWorkgroupPassword;
        params.data_source = book;
        params.system_database = mdw;
        return params;
    }

    std::unique_ptr<LegacyConnection> Open(const std::string& book)
    {
        return std::make_unique<LegacyConnection>(Params(book, Mdw()));
    }

    TempFolder folder_;
};

}  // namespace jettest
