#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/import_steps.h"
#include "app_test_support.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int code;
    std::string out;
    std::string err;
};

RunResult RunWith(const ProductTree& tree, std::vector<std::string> args, bool stdinIsTty = false,
            const std::string& typed = "") {
    for (std::string& arg : args)
        if (std::size_t at = arg.find('@'); at != std::string::npos)
            arg = arg.substr(0, at) + tree.Path(arg.substr(at + 1));
    std::istringstream in(typed);
    std::ostringstream out;
    std::ostringstream err;
    Terminal terminal{in, out, err, stdinIsTty, false};
    int code = RunCommandLine(args, tree.ExeFile(), terminal);
    return {code, out.str(), err.str()};
}

}  // namespace

TEST(CommandLine, StopsLikeTheWindowWithItsMessagesAndExitCodes) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "@x" (also after "=") is the tree's path x
        bool stdinIsTty;
        std::string typed;
        int code;
        std::string err;  // the first line of standard error
    };
    const Case cases[] = {
        {"no book", {"--exe", "@Old/Program/Qelvar6.exe", "--book", " ", "--out", "@Data/new.zrm"}, false, "",
         kExitStopped, kMsgChooseBook},
        {"no workgroup file", {"--exe", "@Import/QelvarImport", "--book", "old.qv6", "--out", "@Data/new.zrm"}, false,
         "", kExitStopped, kMsgBadProgramFolder},
        {"no target", {"--exe=@Old/Program/Qelvar6.exe", "--book=old.qv6"}, false, "", kExitUsage,
         "缺少 --out 参数: 请用 --out PATH 指定新账簿（.zrm）的保存位置"},
        {"no program", {"--book=old.qv6", "--out=@Data/new.zrm"}, false, "", kExitUsage,
         "缺少 --exe 参数: 请用 --exe PATH 指定Qelvar主程序（或其目录中的 qv.mdw）"},
        {"existing target, nobody to ask",
         {"--exe", "@Old/Program/Qelvar6.exe", "--book", "old.qv6", "--out", "@Data/old.zrm"}, false, "y",
         kExitStopped, kMsgChooseTargetAgain},
        {"existing target, the user says no",
         {"--exe", "@Old/Program/Qelvar6.exe", "--book", "old.qv6", "--out", "@Data/old.zrm"}, true, "n\n",
         kExitStopped, "@question"},
        {"unknown option", {"--exe", "x", "--bok", "old.qv6"}, false, "", kExitUsage, "无法识别的参数: --bok"},
        {"missing value", {"--book"}, false, "", kExitUsage, "缺少 --book 的路径"},
    };
    for (const Case& c : cases) {
        ProductTree tree;
        tree.Write("Data/old.zrm", "old ledger");
        RunResult run = RunWith(tree, c.args, c.stdinIsTty, c.typed);
        EXPECT_EQ(run.code, c.code) << c.what;
        std::string expected = c.err == "@question"
                                   ? OverwriteQuestion(tree.Path("Data/old.zrm")) + " [y/N] " + kMsgChooseTargetAgain
                                   : c.err;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), expected) << c.what;
        EXPECT_EQ(tree.Read("Data/old.zrm"), "old ledger") << c.what;
        EXPECT_FALSE(fs::exists(tree.Path("Data/new.zrm"))) << c.what;
    }
}

TEST(CommandLine, MissingTemplateStopsBeforeTheTargetIsTouched) {
    ProductTree tree;
    tree.Write("Data/old.zrm", "old ledger");
    fs::remove(tree.TemplateFile());
    RunResult run = RunWith(tree, {"--exe", "@Old/Program/Qelvar6.exe", "--book", "old.qv6", "--out", "@Data/old.zrm",
                             "--yes"});
    EXPECT_EQ(run.code, kExitStopped);
    EXPECT_EQ(run.err, "没有找到账簿模板文件:" + TemplateFileOf(tree.AppPath()) + "\n");
    EXPECT_EQ(tree.Read("Data/old.zrm"), "old ledger");
}

TEST(CommandLine, HelpExplainsTheOptionsAndExitCodes) {
    ProductTree tree;
    RunResult run = RunWith(tree, {"--help"});
    EXPECT_EQ(run.code, kExitSuccess);
    for (const char* part : {"--exe", "--book", "--out", "--show-log", "--yes", "Ctrl-C", "退出码", "SIGTERM", "143",
                             "不保存新账簿"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
    EXPECT_EQ(run.out.find("保留"), std::string::npos) << "nothing of a stopped import is kept";
}

// The new ledger and the report never land on a file the import reads, however it is
// spelt: refused before anything is written, naming both paths.
TEST(CommandLine, NeverWritesAnInput) {
    struct Case {
        const char* what;
        std::vector<std::string> extra;  // after --exe and --book
        const char* named;               // the input the refusal names, relative to the tree
    };
    const Case cases[] = {
        {"--out is the book", {"--out", "@Old/Data/book.qv6"}, "Old/Data/book.qv6"},
        {"--out links to the book", {"--out", "@Data/link.zrm"}, "Old/Data/book.qv6"},
        {"--out is the workgroup file", {"--out", "@Old/Program/../Program/qv.mdw"}, "Old/Program/qv.mdw"},
        {"--out is the template", {"--out", "@ZoVovur.dat"}, "ZoVovur.dat"},
        {"--report-json is the book", {"--out", "@Data/new.zrm", "--report-json", "@Data/link.zrm"}, "Old/Data/book.qv6"},
        {"--report-json is the workgroup file", {"--out", "@Data/new.zrm", "--report-json=@Old/Program/qv.mdw"},
         "Old/Program/qv.mdw"},
    };
    for (const Case& c : cases) {
        ProductTree tree;
        fs::create_directories(tree.root / "Old" / "Data");
        tree.Write("Old/Data/book.qv6", "the book");
        fs::create_symlink(tree.Path("Old/Data/book.qv6"), tree.Path("Data/link.zrm"));
        const std::string templateBefore = tree.Read("ZoVovur.dat");
        std::vector<std::string> args{"--exe", "@Old/Program/Qelvar6.exe", "--book", "@Old/Data/book.qv6", "--yes"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());

        RunResult run = RunWith(tree, args);

        EXPECT_EQ(run.code, kExitStopped) << c.what;
        EXPECT_NE(run.err.find(tree.Path(c.named)), std::string::npos) << c.what << ": " << run.err;
        std::string output = c.extra[c.extra.size() - 1];
        output = output.substr(output.find('@') + 1);
        EXPECT_NE(run.err.find(tree.Path(output)), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(tree.Read("Old/Data/book.qv6"), "the book") << c.what;
        EXPECT_EQ(tree.Read("Old/Program/qv.mdw"), "workgroup") << c.what;
        EXPECT_EQ(tree.Read("ZoVovur.dat"), templateBefore) << c.what;
        EXPECT_FALSE(fs::exists(tree.Path("Data/new.zrm"))) << c.what;
    }
}
