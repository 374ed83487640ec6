// The built program run as a user runs it from a terminal or a script: its output read
// through a pipe while it runs, a Ctrl-C sent as a signal, no display at hand.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/import_steps.h"
#include "app_test_support.h"
#include "common/text_width.h"
#include "tools/legacybook/legacy_book.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(QV_PRODUCT_DIR) + "/Import/QelvarImport";

// The program started with `args` and exactly the environment `env`, its standard
// output and error both on one pipe (in the order it wrote them).
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<std::string> command{kProgram};
        command.insert(command.end(), args.begin(), args.end());
        std::vector<char*> argv = ExecArray(command);
        std::vector<char*> envp = ExecArray(env);
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::close(fds[0]);
            ::execve(kProgram.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Child() {
        if (fd_ >= 0)
            ::close(fd_);
        if (pid_ > 0 && code_ < 0)
            Wait();
    }

    // One line of output without its end; false at the end of the output.
    bool ReadLine(std::string& line) {
        line.clear();
        char c = 0;
        while (::read(fd_, &c, 1) == 1) {
            if (c == '\n')
                return true;
            line += c;
        }
        return !line.empty();
    }
    std::string ReadRest() {
        std::string rest, line;
        while (ReadLine(line))
            rest += line + "\n";
        return rest;
    }
    void Interrupt() { ::kill(pid_, SIGINT); }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int code_ = -1;
};

std::vector<std::string> PlainEnvironment(const std::string& lang = "C.UTF-8") {
    return {"PATH=/usr/bin:/bin", "HOME=" + fs::temp_directory_path().string(), "LANG=" + lang};
}

// A real old book of `transactions` rows with its workgroup file in the tree.
std::string WriteBook(const ProductTree& tree, int transactions) {
    legacybook::WriteWorkgroupFile(tree.Path("Old/Program/qv.mdw"));
    fs::create_directories(tree.root / "Old" / "Data");
    legacybook::WriteJetFile(legacybook::SynthesizeLegacyBook(transactions, 7), tree.Path("Old/Data/book.qv6"));
    return tree.Path("Old/Data/book.qv6");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(CommandLineProgram, SuccessNamesTheLedgersFullPath) {
    ProductTree tree;
    const std::string book = WriteBook(tree, 30);
    // The target given through a detour: the program prints where it really is.
    Child child({"--exe", tree.OldProgram(), "--book", book, "--out", tree.Path("Import/../Data/./new.zrm")},
                PlainEnvironment());
    const std::string output = child.ReadRest();
    ASSERT_EQ(child.Wait(), kExitSuccess) << output;
    const std::string full = fs::weakly_canonical(tree.Path("Data/new.zrm")).string();
    EXPECT_NE(output.find(std::string(kMsgImportSucceeded) + "\n新账簿: " + full + "\n"), std::string::npos) << output;
}

// Piped, the progress arrives while the import runs; a Ctrl-C then stops it, and the
// line saying so is the last thing printed, after the summary.
TEST(CommandLineProgram, PipedProgressArrivesAsItHappensAndTheCancelLineComesLast) {
    ProductTree tree;
    const std::string book = WriteBook(tree, 20000);
    Child child({"--exe", tree.OldProgram(), "--book", book, "--out", tree.Path("Data/new.zrm")}, PlainEnvironment());
    std::string first;
    ASSERT_TRUE(child.ReadLine(first));
    EXPECT_EQ(first.rfind("正在导入:", 0), 0u) << first;
    child.Interrupt();  // the program is still running: its first line came through the pipe
    const std::string rest = child.ReadRest();
    EXPECT_EQ(child.Wait(), kExitInterrupted) << rest;
    const std::vector<std::string> lines = Lines(rest);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(rest.find("导入报告: "), std::string::npos) << rest;
    EXPECT_EQ(lines.back().rfind("导入已取消", 0), 0u) << rest;
}

TEST(CommandLineProgram, WithoutArgumentsAndWithoutADisplayItSaysHowToRunIt) {
    Child child({}, PlainEnvironment());
    const std::string output = child.ReadRest();
    EXPECT_EQ(child.Wait(), kExitUsage) << output;
    EXPECT_EQ(output, NoDisplayAdvice());
}

TEST(CommandLineProgram, SystemErrorsInTheUsersLanguage) {
    if (!std::setlocale(LC_MESSAGES, "zh_CN.UTF-8"))
        GTEST_SKIP() << "the locale zh_CN.UTF-8 is not generated on this machine";
    std::setlocale(LC_MESSAGES, "C");
    ProductTree tree;
    Child child({"--exe", tree.OldProgram(), "--book", "old.qv6", "--out", tree.Path("NoSuchFolder/new.zrm")},
                PlainEnvironment("zh_CN.UTF-8"));
    const std::string output = child.ReadRest();
    EXPECT_EQ(child.Wait(), kExitStopped) << output;
    EXPECT_NE(output.find("没有那个文件或目录"), std::string::npos) << output;
}

TEST(CommandLineProgram, HelpAndAdviceFitEightyColumns) {
    for (const std::string& text : {CommandLineUsage(), NoDisplayAdvice()})
        for (const std::string& line : Lines(text))
            EXPECT_LE(DisplayWidth(line), 80u) << line;
}

}  // namespace
