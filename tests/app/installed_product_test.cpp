// The program as a household meets it: installed with `cmake --install`, root-owned and
// read-only, run by an ordinary user; and the running program stopped by SIGTERM.
//
// Run as root (as CI does), the user's side runs as `nobody` through setpriv; run as an
// ordinary user, it runs as that user over an installation made read-only.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/import_steps.h"
#include "app/main_window.h"
#include "app/path_label.h"
#include "app_test_support.h"
#include "common/word_split.h"
#include "storage/vexdb_binding.h"
#include "tools/legacybook/legacy_book.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWindowTest = "Installation.WindowOfAReadOnlyInstallationUsesTheUsersFolders";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Finished {
    int status = -1;  // the exit status; -1 when the child did not exit by itself
    std::string out;
    std::string err;
};

// A child process with its output in files of `folder`.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const fs::path& folder)
        : out_(folder / "child.out"), err_(folder / "child.err") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args = ExecArray(argv);
        std::vector<char*> env = ExecArray(environment);
        if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    pid_t Pid() const { return pid_; }
    bool Running() {
        int status = 0;
        if (pid_ <= 0 || exited_)
            return false;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
        }
        return !exited_;
    }
    Finished Wait() {
        if (pid_ > 0 && !exited_) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            exited_ = true;
        }
        Finished finished;
        if (pid_ > 0)
            finished.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
        finished.out = ReadFile(out_);
        finished.err = ReadFile(err_);
        return finished;
    }

private:
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

// A product installed by `cmake --install` into a fresh prefix, read-only for the user
// who runs it, and a home folder for that user with an old installation in it. Removed
// at destruction.
class InstalledProduct {
public:
    InstalledProduct() : root_(fs::temp_directory_path() / ("qv_installed_" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::chmod(root_.c_str(), 0755);
    }
    ~InstalledProduct() {
        if (!std::getenv("QV_KEEP_TEST_FILES")) {
            MakeWritable(root_);
            fs::remove_all(root_);
        }
    }

    // Installs; false with the installer's output in `failure`.
    bool Install(std::string& failure) {
        Child install({QV_CMAKE_COMMAND, "--install", QV_BINARY_DIR, "--prefix", Prefix().string()},
                      {"PATH=/usr/bin:/bin"}, root_);
        Finished done = install.Wait();
        failure = done.out + done.err;
        if (done.status != 0)
            return false;
        if (::geteuid() != 0)
            MakeReadOnly(Prefix());
        return true;
    }

    // Makes the user's home: an old installation and its book, and a documents folder
    // that xdg-user-dir names. Owned by the user who runs the program.
    void MakeHome(int transactions) {
        fs::create_directories(Home() / "old" / "Program");
        fs::create_directories(Home() / "old" / "Data");
        fs::create_directories(Home() / "文档");
        fs::create_directories(Home() / ".config");
        std::ofstream(Home() / "old" / "Program" / "Qelvar6.exe") << "";
        legacybook::WriteWorkgroupFile((Home() / "old" / "Program" / "qv.mdw").string());
        legacybook::WriteJetFile(legacybook::SynthesizeLegacyBook(transactions, 5),
                                 (Home() / "old" / "Data" / "book.qv6").string());
        std::ofstream(Home() / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n";
        if (::geteuid() == 0)
            GiveToNobody(Home());
    }

    fs::path Prefix() const { return root_ / "prefix"; }
    fs::path Home() const { return root_ / "home"; }
    fs::path Root() const { return root_; }
    std::string Program() const { return (Prefix() / "Import" / "QelvarImport").string(); }

    // The environment of the user's session.
    std::vector<std::string> UserEnvironment() const {
        return {"PATH=/usr/bin:/bin", "HOME=" + Home().string(), "XDG_CONFIG_HOME=" + (Home() / ".config").string(),
                "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "QV_REGISTRY_FILE=" + (Home() / "none.reg").string()};
    }

    // `argv` run as the ordinary user: as nobody when we are root. Empty when that cannot
    // be done, with the reason in `why`.
    std::vector<std::string> AsOrdinaryUser(std::vector<std::string> argv, std::string& why) const {
        if (::geteuid() != 0)
            return argv;
        if (!::getpwnam("nobody") || !::getgrnam("nogroup") || ::access("/usr/bin/setpriv", X_OK) != 0) {
            why = "no user nobody, group nogroup or setpriv here: the ordinary user's run cannot be made";
            return {};
        }
        std::vector<std::string> wrapped{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        std::vector<std::string> probe = wrapped;
        probe.push_back("/bin/true");
        if (Child(probe, {"PATH=/usr/bin:/bin"}, root_).Wait().status != 0) {
            why = "setpriv cannot change to the user nobody here: the ordinary user's run cannot be made";
            return {};
        }
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

private:
    static void GiveToNobody(const fs::path& folder) {
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        if (!nobody || !nogroup)
            return;
        ::lchown(folder.c_str(), nobody->pw_uid, nogroup->gr_gid);
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            ::lchown(entry.path().c_str(), nobody->pw_uid, nogroup->gr_gid);
    }
    static void MakeReadOnly(const fs::path& folder) {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove);
        fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    static void MakeWritable(const fs::path& folder) {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored))
            if (!it->is_symlink())
                fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }

    fs::path root_;
};

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        files.push_back(entry.path());
    return files;
}

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

TEST(Installation, LaysOutTheProductTreeWithAMenuEntry) {
    InstalledProduct product;
    std::string failure;
    ASSERT_TRUE(product.Install(failure)) << failure;
    for (const char* file : {"ZoVovur.dat", "Bin/libVexdb.so", "Import/QelvarImport", "Import/ZoVovur.cfg",
                             "share/icons/hicolor/scalable/apps/qelvar-import.svg"})
        EXPECT_TRUE(fs::is_regular_file(product.Prefix() / file)) << file;
    EXPECT_TRUE(fs::is_directory(product.Prefix() / "Data"));
    std::string entry = ReadFile(product.Prefix() / "share/applications/qelvar-import.desktop");
    EXPECT_NE(entry.find("Exec=\"" + product.Program() + "\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Icon=" + (product.Prefix() / "share/icons/hicolor/scalable/apps/qelvar-import.svg").string()),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("Name[zh_CN]=Qelvar数据导入\n"), std::string::npos) << entry;
}

// The installed program, read-only for its user: the import succeeds, the detail log and
// the report go to the user's state folder, no warning, and the new ledger is private.
TEST(Installation, OrdinaryUserRunsTheCommandLineFromAReadOnlyInstallation) {
    InstalledProduct product;
    std::string failure;
    ASSERT_TRUE(product.Install(failure)) << failure;
    product.MakeHome(30);
    const fs::path target = product.Home() / "文档" / "new.zrm";
    std::string why;
    std::vector<std::string> argv = product.AsOrdinaryUser(
        {product.Program(), "--exe", (product.Home() / "old/Program/Qelvar6.exe").string(), "--book",
         (product.Home() / "old/Data/book.qv6").string(), "--out", target.string()},
        why);
    if (argv.empty())
        GTEST_SKIP() << why;

    Finished run = Child(argv, product.UserEnvironment(), product.Root()).Wait();

    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "") << "no warning: the logs had a place";
    EXPECT_NE(run.out.find(kMsgImportSucceeded), std::string::npos) << run.out;
    const fs::path logs = product.Home() / ".local/state/QelvarImport/Logs";
    std::vector<fs::path> written = FilesIn(logs);
    EXPECT_EQ(written.size(), 3u) << "detail log, report text and JSON in " << logs;
    for (const fs::path& file : written)
        EXPECT_EQ(ModeOf(file), 0600u) << file;
    EXPECT_TRUE(FilesIn(product.Prefix() / "Import/Logs").empty());
    EXPECT_EQ(ModeOf(target), 0600u);
}

// The window of the same installation, run by the ordinary user: its default target lies
// in the user's documents folder and its logs in the user's state folder. As root, the
// test runs itself again as nobody and runs this case there.
TEST(Installation, WindowOfAReadOnlyInstallationUsesTheUsersFolders) {
    const char* installedPrefix = std::getenv("QV_INSTALLED_PREFIX");
    if (!installedPrefix && ::geteuid() == 0) {
        InstalledProduct product;
        std::string failure;
        ASSERT_TRUE(product.Install(failure)) << failure;
        product.MakeHome(30);
        // The test program itself, where nobody may run it.
        const fs::path copy = product.Root() / "test_app_installed";
        fs::copy_file("/proc/self/exe", copy);
        ::chmod(copy.c_str(), 0755);
        std::string why;
        std::vector<std::string> argv =
            product.AsOrdinaryUser({copy.string(), std::string("--gtest_filter=") + kWindowTest}, why);
        if (argv.empty())
            GTEST_SKIP() << why;
        std::vector<std::string> environment = product.UserEnvironment();
        environment.push_back("QV_INSTALLED_PREFIX=" + product.Prefix().string());
        Finished run = Child(argv, environment, product.Root()).Wait();
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out << run.err;
        return;
    }
    std::unique_ptr<InstalledProduct> own;
    fs::path prefix = installedPrefix ? fs::path(installedPrefix) : fs::path();
    if (!installedPrefix) {
        own = std::make_unique<InstalledProduct>();
        std::string failure;
        ASSERT_TRUE(own->Install(failure)) << failure;
        own->MakeHome(30);
        prefix = own->Prefix();
        for (const std::string& value : own->UserEnvironment()) {
            std::size_t equals = value.find('=');
            ::setenv(value.substr(0, equals).c_str(), value.substr(equals + 1).c_str(), 1);
        }
    }
    const fs::path home = std::getenv("HOME");
    EnsureApplication();
    SharedWordSplitScope wordSplit;
    LoadVexdbFrom((prefix / "Bin" / kVexdbFileName).string());
    ScriptedPrompt prompt;
    TfrmDataQv window((prefix / "Import" / "QelvarImport").string(), prompt, [](const std::string&) {});
    window.InitForm();
    const std::string target = window.findChild<PathLabel*>("edtMoney")->Path().toStdString();
    EXPECT_EQ(fs::path(target).parent_path(), home / "文档") << target;
    window.findChild<PathLabel*>("edtExe")->SetPath(QString::fromStdString((home / "old/Program/Qelvar6.exe").string()));
    window.findChild<PathLabel*>("edtFile")->SetPath(QString::fromStdString((home / "old/Data/book.qv6").string()));

    window.btnImportClick();

    EXPECT_TRUE(prompt.shown.empty()) << prompt.shown.front().text;
    EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Finished);
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(fs::path(DetailLogPath).parent_path(), home / ".local/state/QelvarImport/Logs");
    StopStorage();
}

// SIGTERM sent to the running program: the import stops between rows, the old ledger
// stays as it was with nothing beside it, the report of what was read is written, a
// line says so on standard error, and the exit status is 143.
TEST(ProgramRun, SigtermStopsTheImportAndLeavesTheTargetAsItWas) {
    ProductTree tree;
    legacybook::WriteWorkgroupFile(tree.Path("Old/Program/qv.mdw"));
    legacybook::WriteJetFile(legacybook::SynthesizeLegacyBook(12000, 3), tree.Path("Old/book.qv6"));
    tree.Write("Data/old.zrm", "an earlier ledger");
    const std::string target = tree.Path("Data/old.zrm");
    Child child({std::string(QV_PRODUCT_DIR) + "/Import/QelvarImport", "--exe", tree.OldProgram(), "--book",
                 tree.Path("Old/book.qv6"), "--out", target, "--yes"},
                {"PATH=/usr/bin:/bin", "HOME=" + tree.root.string(), "LANG=C.UTF-8"}, tree.root);
    ASSERT_GT(child.Pid(), 0);
    // Rows are being written once the new ledger's write-ahead log has taken a batch of them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    auto logSize = [&] {
        std::error_code missing;
        std::uintmax_t size = fs::file_size(target + ".partial-wal", missing);
        return missing ? 0 : size;
    };
    while (child.Running() && std::chrono::steady_clock::now() < deadline && logSize() < 512 * 1024)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(child.Running()) << "the import ended before it could be stopped: " << child.Wait().err;
    ::kill(child.Pid(), SIGTERM);

    Finished run = child.Wait();

    EXPECT_EQ(run.status, 143) << run.out << run.err;
    EXPECT_NE(run.err.find("收到终止信号 (SIGTERM)，导入已停止。未保存新账簿；原有的 " + target + " 没有改动。\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(tree.Read("Data/old.zrm"), "an earlier ledger");
    for (const char* left : {".partial", ".partial-wal", ".partial-shm", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(target + left)) << left;
    const std::string label = "导入报告: ";
    std::size_t at = run.out.find(label);
    ASSERT_NE(at, std::string::npos) << run.out;
    std::string report = run.out.substr(at + label.size(), run.out.find('\n', at) - at - label.size());
    EXPECT_NE(ReadFile(report).find("结果:   导入已取消（未保存新账簿）"), std::string::npos) << report;
    fs::remove(report);
    fs::remove(report.substr(0, report.size() - 4) + ".json");
}
