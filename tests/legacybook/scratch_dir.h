// A temporary folder for one test, removed afterwards unless QV_KEEP_TEST_FILES is set.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "legacybook-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string's own buffer, which makes pattern the unique
        // folder it created.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~ScratchDir()
    {
        if (!std::getenv("QV_KEEP_TEST_FILES")) {
            // Removal errors are ignored so the destructor never throws.
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    // Only builds the path inside the folder and creates nothing.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
