// The new ledger's file on a real file system: what it may never be, how it is made
// beside the target, held against a second import, and put in place or taken away.
#include "app/ledger_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app_test_support.h"

namespace fs = std::filesystem;

namespace {

// Uses lstat, so a symlink reports its own mode rather than its target's. The mask 07777 keeps the
// permission, setuid, setgid and sticky bits and drops the file-type bits. A failed lstat is
// recorded as a test failure, and because `info` starts zeroed the function then returns 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Uses lstat, so a dangling symlink still counts as existing. Checks that a journal is gone
// therefore also catch a leftover link.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Sets the umask for its lifetime.
class UmaskScope {
public:
    // Keeps the mask that umask returns so the destructor can put it back. With mask 0 a default
    // create would give 0666, so an expected 0600 shows that the mode is set explicitly.
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }

private:
    mode_t previous_;
};

// A tree with an old ledger at Data/old.zrm and two files that planted links point to.
struct LedgerTree {
    // The victims are what planted links point to. Any code that followed a link would change
    // their contents, and ExpectVictimsUntouched would then fail.
    LedgerTree() {
        tree.Write("Data/old.zrm", "old ledger");
        tree.Write("victim-wal", "not a journal");
        tree.Write("victim-shm", "not a journal either");
    }
    std::string Target() const { return tree.Path("Data/old.zrm"); }
    // Links at `file` + "-wal" and "-shm" to the two victims.
    void PlantJournalLinks(const std::string& file) const {
        // create_symlink(target, link) makes `file` + "-wal" a link to the victim, not the other
        // way round.
        fs::create_symlink(tree.Path("victim-wal"), file + "-wal");
        fs::create_symlink(tree.Path("victim-shm"), file + "-shm");
    }
    void ExpectVictimsUntouched() const {
        EXPECT_EQ(tree.Read("victim-wal"), "not a journal");
        EXPECT_EQ(tree.Read("victim-shm"), "not a journal either");
    }

    ProductTree tree;
};

}  // namespace

TEST(LedgerFile, NoOutputMayBeAnInputWhateverItsSpelling) {
    ProductTree tree;
    fs::create_directories(tree.root / "Old" / "Data");
    tree.Write("Old/Data/book.qv6", "the book");
    const std::string book = tree.Path("Old/Data/book.qv6");
    const std::string mdw = tree.Path("Old/Program/qv.mdw");
    // Every target in the cases below is checked against these four inputs. A refusal must name
    // the input the target resolves to.
    const std::vector<std::string> inputs{book, mdw, tree.TemplateFile(), tree.OldProgram()};
    fs::create_symlink(book, tree.Path("Data/link-to-book.zrm"));
    fs::create_hard_link(mdw, tree.Path("Data/hard-link-to-mdw.zrm"));
    // The target Data/new.zrm itself is free, but its partial file is a hard link to the book. The
    // "partial file that is the book" case therefore shows that the check covers the partial path
    // as well.
    fs::create_hard_link(book, tree.Path("Data/new.zrm.partial"));
    // This link sits where planted.zrm's journal would be. The last case expects that target to be
    // allowed.
    fs::create_symlink(book, tree.Path("Data/planted.zrm-wal"));

    struct Case {
        const char* what;
        std::string target;
        std::string refusedAs;  // the input named in the refusal; "" when allowed
    };
    const Case cases[] = {
        {"the book itself", book, book},
        {"the book by another spelling", tree.Path("Old/Data/../Data/./book.qv6"), book},
        {"a link to the book", tree.Path("Data/link-to-book.zrm"), book},
        {"a hard link to the workgroup file", tree.Path("Data/hard-link-to-mdw.zrm"), mdw},
        {"the template", tree.TemplateFile(), tree.TemplateFile()},
        {"the old program", tree.OldProgram(), tree.OldProgram()},
        {"a partial file that is the book", tree.Path("Data/new.zrm"), book},
        {"a new file", tree.Path("Data/fresh.zrm"), ""},
        {"a journal link to the book is replaced, not written", tree.Path("Data/planted.zrm"), ""},
    };
    for (const Case& c : cases) {
        // An empty result means the target is allowed; otherwise it holds the refusal message.
        std::string refused = CheckLedgerTarget(c.target, inputs);
        if (c.refusedAs.empty()) {
            EXPECT_EQ(refused, "") << c.what;
            continue;
        }
        EXPECT_NE(refused.find(c.target), std::string::npos) << c.what << ": " << refused;
        EXPECT_NE(refused.find(c.refusedAs), std::string::npos) << c.what << ": " << refused;
    }
    // A folder is refused with a message that contains 文件夹.
    EXPECT_NE(CheckLedgerTarget(tree.Path("Data"), inputs).find("文件夹"), std::string::npos);

    std::string report = CheckReportTarget(tree.Path("Data/link-to-book.zrm"), inputs);
    EXPECT_NE(report.find(tree.Path("Data/link-to-book.zrm")), std::string::npos) << report;
    EXPECT_NE(report.find(book), std::string::npos) << report;
    EXPECT_EQ(CheckReportTarget(tree.Path("Data/report.json"), inputs), "");
    // None of the checks above may have written to the book.
    EXPECT_EQ(tree.Read("Old/Data/book.qv6"), "the book");
}

TEST(LedgerFile, PartialFileIsPrivateLockedAndLeavesTheTargetAlone) {
    LedgerTree t;
    ::chmod(t.tree.TemplateFile().c_str(), 0444);  // installed read-only
    // Together with the read-only template, this shows that the 0600 below does not come from the
    // umask or the template's mode.
    UmaskScope noMask(0);
    // An earlier import killed mid-way left its partial file and journals, and someone
    // planted the journals as links.
    t.tree.Write("Data/old.zrm.partial", "left by a killed import");
    // The links are planted at the partial file's journal names, target + kPartialSuffix
    // (".partial", as the next checks expect).
    t.PlantJournalLinks(t.Target() + kPartialSuffix);

    std::string failure;
    std::unique_ptr<PartialLedger> ledger = PartialLedger::Create(t.tree.TemplateFile(), t.Target(), failure);
    ASSERT_TRUE(ledger) << failure;
    EXPECT_EQ(ledger->Path(), t.Target() + ".partial");
    // The stale partial file left by a killed import is overwritten with the template's bytes.
    EXPECT_EQ(t.tree.Read("Data/old.zrm.partial"), t.tree.Read("ZoVovur.dat"));
    EXPECT_EQ(ModeOf(ledger->Path()), 0600u) << "private and writable, whatever the umask and the template";
    EXPECT_FALSE(Exists(ledger->Path() + "-wal"));
    EXPECT_FALSE(Exists(ledger->Path() + "-shm"));
    t.ExpectVictimsUntouched();

    std::string second;
    // The first ledger is still alive, so a second Create on the same target is refused.
    EXPECT_FALSE(PartialLedger::Create(t.tree.TemplateFile(), t.Target(), second));
    EXPECT_EQ(second, "另一个导入正在生成新账簿 " + t.Target() + "，请等它结束后再试。");
    EXPECT_TRUE(Exists(ledger->Path())) << "the refused import takes nothing from the running one";

    // Discard removes the partial file but leaves the old target as it was. Create succeeds again
    // only after the object is destroyed by reset.
    ledger->Discard();
    EXPECT_FALSE(Exists(t.Target() + ".partial"));
    EXPECT_EQ(t.tree.Read("Data/old.zrm"), "old ledger");
    ledger.reset();
    EXPECT_TRUE(PartialLedger::Create(t.tree.TemplateFile(), t.Target(), failure)) << "free again: " << failure;

    const std::string intoMissingFolder = t.tree.Path("NoSuchFolder/new.zrm");
    EXPECT_FALSE(PartialLedger::Create(t.tree.TemplateFile(), intoMissingFolder, failure));
    // rfind(prefix, 0) == 0 means the message starts with the prefix; more text may follow the
    // newline.
    EXPECT_EQ(failure.rfind("无法创建账簿文件:" + intoMissingFolder + "\n", 0), 0u) << failure;
}

TEST(LedgerFile, PublishingReplacesTheTargetAndItsStaleJournalsWithoutFollowingLinks) {
    LedgerTree t;
    t.tree.Write("elsewhere.zrm", "a ledger the target links to");
    fs::remove(t.Target());
    // The target is now a symlink to another ledger, and its journals are links to the victims.
    fs::create_symlink(t.tree.Path("elsewhere.zrm"), t.Target());
    t.PlantJournalLinks(t.Target());

    std::string failure;
    std::unique_ptr<PartialLedger> ledger = PartialLedger::Create(t.tree.TemplateFile(), t.Target(), failure);
    ASSERT_TRUE(ledger) << failure;
    // An empty string means the ledger was published.
    EXPECT_EQ(ledger->Publish(), "");

    EXPECT_FALSE(fs::is_symlink(t.Target())) << "the link is replaced";
    EXPECT_EQ(t.tree.Read("Data/old.zrm"), t.tree.Read("ZoVovur.dat"));
    EXPECT_EQ(ModeOf(t.Target()), 0600u);
    // elsewhere.zrm is unchanged, so the link was replaced rather than written through.
    EXPECT_EQ(t.tree.Read("elsewhere.zrm"), "a ledger the target links to");
    for (const char* left : {".partial", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(Exists(t.Target() + left)) << left;
    t.ExpectVictimsUntouched();
}

TEST(LedgerFile, ADamagedLedgerIsNeverPutInPlace) {
    LedgerTree t;
    std::string failure;
    std::unique_ptr<PartialLedger> ledger = PartialLedger::Create(t.tree.TemplateFile(), t.Target(), failure);
    ASSERT_TRUE(ledger) << failure;
    // There must be more than one 4096-byte page, so that something is left to overwrite after the
    // first.
    ASSERT_GT(fs::file_size(ledger->Path()), 4096u);
    {
        // Every page after the first overwritten, as a second writer copying over it would.
        int fd = ::open(ledger->Path().c_str(), O_WRONLY);
        // Everything from byte 4096 to the end is filled with one repeated byte.
        std::string garbage(fs::file_size(ledger->Path()) - 4096, '\x5a');
        ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), 4096), static_cast<ssize_t>(garbage.size()));
        ::close(fd);
    }

    std::string refused = ledger->Publish();
    // The refusal starts with the integrity-check text; the check's own output follows it.
    EXPECT_EQ(refused.rfind("新账簿未通过完整性检查（PRAGMA quick_check: ", 0), 0u) << refused;
    EXPECT_EQ(t.tree.Read("Data/old.zrm"), "old ledger");
    // Even when it refuses, Publish removes the partial file and leaves the old ledger in place.
    EXPECT_FALSE(Exists(t.Target() + ".partial"));
}
