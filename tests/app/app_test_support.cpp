/*
 * Implements the shared test helpers: a process-wide QApplication that a gtest environment deletes
 * after the last test, environment overrides undone on destruction, exec-style pointer arrays, and
 * one temporary installation-shaped tree per ProductTree. A ProductTree must be built while a test
 * runs, because its folder name includes the current test's name.
 */
#include "app_test_support.h"

#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

QApplication* gApplication = nullptr;

// Ends the application after the last test, while Qt is still whole; destroying it from
// a static destructor at exit would crash.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete gApplication;
        gApplication = nullptr;
    }
};

// Registration happens during static initialization, before any test runs, and gtest takes
// ownership of the environment object.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

ScopedEnvironment::ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        // Whether the variable existed is recorded, so the destructor can unset a variable that
        // was absent instead of setting it to empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::tzset();
}

ScopedEnvironment::~ScopedEnvironment() {
    // Reverse order matters when a name is given twice. For TZ set to A and then B, saved_ holds
    // the original and then A; restoring backwards leaves the original value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
    ::tzset();
}

std::vector<char*> ExecArray(const std::vector<std::string>& strings) {
    std::vector<char*> array;
    for (const std::string& value : strings)
        array.push_back(const_cast<char*>(value.c_str()));
    // execve needs this terminating nullptr.
    array.push_back(nullptr);
    return array;
}

void EnsureApplication() {
    // These are static because QApplication keeps references to argc and argv for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        gApplication = new QApplication(argc, argv);
    }
}

ProductTree::ProductTree() {
    static int counter = 0;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the counter keep trees apart across parallel test processes and across
    // several trees in one test.
    root = fs::temp_directory_path() /
           ("qv_app_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" + test->name());
    // This clears leftovers of an earlier run that QV_KEEP_TEST_FILES kept.
    fs::remove_all(root);
    fs::create_directories(root / "Import");
    fs::create_directories(root / "Data");
    fs::create_directories(root / "Old" / "Program");
    Write("Old/Program/Qelvar6.exe", "");
    Write("Old/Program/qv.mdw", "workgroup");
    // Without a staged template from the build, a small text file is written so that TemplateFile
    // always exists.
    fs::path staged = fs::path(QV_PRODUCT_DIR) / "ZoVovur.dat";
    if (fs::exists(staged))
        fs::copy_file(staged, TemplateFile());
    else
        Write("ZoVovur.dat", "template");
}

ProductTree::~ProductTree() {
    if (!std::getenv("QV_KEEP_TEST_FILES"))
        fs::remove_all(root);
}

void ProductTree::Write(const std::string& relative, const std::string& content) const {
    // The parent folder must already exist, since this neither creates it nor reports failure.
    std::ofstream(root / relative, std::ios::binary) << content;
}

std::string ProductTree::Read(const std::string& relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    // A missing file reads as an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
