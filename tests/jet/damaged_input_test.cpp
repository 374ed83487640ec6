// Files that are not sound legacy books or workgroup files are refused with a message
// naming the file, and never crash or hang the calling process.
#include <random>

#include "jet_test_support.h"

namespace {

using jettest::BookFixture;

// The statements each mutated book is queried with once opened: persons, currencies, accounts
// joined with their details, and transactions. Each is tried on its own, so one refused statement
// does not end the round.
constexpr const char* kStatements[] = {
    "select *, HideFlag, HideFlag AS CONTRACT_ID, HideFlag AS DEPART_ID  from TBPerson",
    "select * from TBCurrency ",
    "SELECT A.*,(SELECT B.NAME FROM TBAcctType B WHERE A.AcctType= B.ID) AS AcctTypeName,  "
    "InstitutionID, AcctNo, CardNo, ClientNo, Rate, Contact, Tele, IsOnline,  AcctID AS "
    "UP_ACCOUNTID, GroupID AS ACCOUNTID, GroupID AS ACCOUNT_SPEC_ID,  GroupID, BankID, "
    "Password, Note FROM TBStdAcct A LEFT OUTER JOIN TBAcctDetail C ON A.ID=C.AcctID  Order By "
    "A.AcctType",
    "select * from TBTransaction order by ID",
};

// A book in the legacy-book writer's text form with one person, currency, account type and
// account, one detail row and two transactions. GoodBook writes it, and the connection-string test
// counts its two transactions.
constexpr const char* kTinyBook = R"(
table TBPerson
set ID=1 | Name="张三" | Type=0 | HideFlag=0
table TBCurrency
row 1 | "RMB" | "人民币"
table TBAcctType
row 1 | "现金"
table TBStdAcct
set ID=10 | Name="钱包" | AcctType=1 | CurrType=1 | Owner=1
table TBAcctDetail
set AcctID=10 | CardNo="1" | Note="一段备注"
table TBTransaction
set ID=1 | AcctNo1=10 | TDate=2020-01-03 | TransType=1 | Sum1=12.5 | Description="午饭"
set ID=2 | AcctNo1=10 | TDate=2020-01-04 | TransType=1 | Sum1=-3 | Description="找零"
)";

// Adds a refusal check and the tiny book to the folder and workgroup file that BookFixture
// prepares.
class DamagedInput : public BookFixture {
protected:
    // Opens `book` with `mdw` and expects a refusal whose message names `named` and
    // contains `reason`.
    void ExpectRefused(const std::string& book, const std::string& mdw, const std::string& named,
                       const std::string& reason)
    {
        // The tests expect any refusal to come from the constructor, so reaching the next line
        // means the file was accepted.
        try {
            LegacyConnection connection(Params(book, mdw));
            ADD_FAILURE() << book << " was accepted";
        } catch (const LegacyDbError& error) {
            // Both parts are searched as substrings, so the message may carry more text around
            // them.
            const std::string message = error.what();
            EXPECT_NE(message.find(named), std::string::npos) << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
    }

    // A name can be passed so a test can place the book under a path holding connection-string
    // separators.
    std::string GoodBook(const std::string& name = "good.qv6")
    {
        return Write(legacybook::ReadDescription(kTinyBook, "tiny book"), name);
    }
};

TEST_F(DamagedInput, BooksThatAreNotSoundJetFilesAreRefusedNamingTheFile)
{
    // At least six 4096-byte pages are needed so that cutting two pages off still leaves more than
    // the header-only case keeps.
    const std::string good = jettest::ReadBytes(GoodBook());
    ASSERT_GE(good.size(), 6u * 4096u);
    // A fixed seed gives the same noise, and so the same outcome, on every run.
    std::mt19937 random(7);
    // Three whole pages of random bytes: a file of plausible size whose contents no writer
    // produced.
    std::string noise(3 * 4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    noise[0] = 'Q';

    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The first three files are not databases at all and get the not-Jet-4 message. The last three
    // are cuts of the good book: 1000 bytes short (mid-page), two pages short (on a page
    // boundary), and the first two pages only. These get the damaged-or-incomplete message.
    const Case cases[] = {
        {"empty.qv6", "", "不是 Access (Jet 4) 数据库"},
        {"notes.qv6", "这是一个文本文件，不是账簿。\n", "不是 Access (Jet 4) 数据库"},
        {"noise.qv6", noise, "不是 Access (Jet 4) 数据库"},
        {"cut-mid-page.qv6", good.substr(0, good.size() - 1000), "已损坏或不完整"},
        {"cut-at-page.qv6", good.substr(0, good.size() - 2 * 4096), "已损坏或不完整"},
        {"header-only.qv6", good.substr(0, 2 * 4096), "已损坏或不完整"},
    };
    for (const Case& c : cases) {
        // Each case gets its own file, so the message is checked against that exact path.
        const std::string path = folder_.File(c.name);
        jettest::WriteBytes(path, c.bytes);
        ExpectRefused(path, Mdw(), path, c.reason);
    }
}

TEST_F(DamagedInput, MissingForeignOrFalseWorkgroupFilesAreRefusedNamingTheWorkgroupFile)
{
    const std::string book = GoodBook();
    const std::string foreign = folder_.File("foreign.mdw");
    // Written with another user, so the import's user is unknown in this file and the message says
    // so.
    legacybook::WriteWorkgroupFile(foreign, "someoneelse", "secret");
    const std::string group_named = folder_.File("groups.mdw");
    legacybook::WriteWorkgroupFile(group_named, "Users2");  // knows the group Users only
    const std::string text = folder_.File("text.mdw");
    // A text file standing where a workgroup file should be.
    jettest::WriteBytes(text, "[workgroup]\nuser=qv5gatekeeperx\n");
    const std::string missing = folder_.File("missing.mdw");

    // Every refusal must name the workgroup path. The four cases are a path that does not exist, a
    // file lacking the user, a file that is not Jet 4, and the book itself, which is Jet 4 but not
    // a workgroup file.
    ExpectRefused(book, missing, missing, "找不到安全认证文件");
    ExpectRefused(book, foreign, foreign, "不认识用户 qv5gatekeeperx");
    ExpectRefused(book, text, text, "安全认证文件不是 Access (Jet 4) 工作组文件");
    ExpectRefused(book, book, book, "不是工作组文件");

    // A name the workgroup file knows only as a group cannot be used to log in.
    JetConnectionParams as_group = Params(book, group_named);
    as_group.user_id = "Users";
    EXPECT_THROW(LegacyConnection{as_group}, LegacyDbError);
    // User names are matched without regard to case.
    JetConnectionParams other_case = Params(book, Mdw());
    other_case.user_id = "QV5GateKeeperX";
    EXPECT_NO_THROW(LegacyConnection{other_case});
}

TEST_F(DamagedInput, ConnectionStringsNeedTheJetProviderAndKeepPathsWhole)
{
    // The path holds ';' and '=', the separators of connection strings, and must still come out
    // whole.
    const std::string book = GoodBook("a;b=c.qv6");
    const std::string text = "Provider=Microsoft.Jet.OLEDB.4.0;Password=k7p2x9Q4;User ID=qv5gatekeeperx;"
                             "Data Source=" + book +
                             ";Persist Security Info=True;Jet OLEDB:System database=" + Mdw();
    const JetConnectionParams params = ParseConnectionString(text);
    EXPECT_EQ(params.data_source, book);
    EXPECT_EQ(params.system_database, Mdw());
    EXPECT_EQ(params.user_id, "qv5gatekeeperx");
    EXPECT_EQ(params.password, "k7p2x9Q4");
    // The same string also opens a connection directly, and the tiny book's two transactions come
    // back.
    LegacyConnection connection(text);
    EXPECT_EQ(connection.Query("select * from TBTransaction order by ID").RecordCount(), 2);

    // Keys match regardless of case and surrounding spaces. Values may be single- or
    // double-quoted, a doubled quote inside stands for one, and a ';' inside quotes is kept.
    const JetConnectionParams quoted = ParseConnectionString(
        "provider = 'Microsoft.Jet.OLEDB.4.0' ; data source=\"/x/say \"\"hi\"\";.qv6\"");
    EXPECT_EQ(quoted.provider, "Microsoft.Jet.OLEDB.4.0");
    EXPECT_EQ(quoted.data_source, "/x/say \"hi\";.qv6");

    // Any provider but the Jet one is refused, and the message names the provider that was given.
    JetConnectionParams other = Params(book, Mdw());
    other.provider = "Microsoft.ACE.OLEDB.12.0";
    try {
        LegacyConnection refused(other);
        ADD_FAILURE() << "another provider was accepted";
    } catch (const LegacyDbError& error) {
        EXPECT_NE(std::string(error.what()).find("Microsoft.ACE.OLEDB.12.0"), std::string::npos);
    }
    // A string with a provider but no data source is refused when it is parsed.
    EXPECT_THROW(ParseConnectionString("Provider=Microsoft.Jet.OLEDB.4.0"), LegacyDbError);
}

TEST_F(DamagedInput, ReaderThatRunsOutOfTimeIsStoppedAndReported)
{
    const std::string book = GoodBook();
    // Zero seconds leaves the reader no time at all, so the open must end with the not-finished
    // message.
    LegacyReadLimits no_time;
    no_time.seconds = 0;
    try {
        LegacyConnection connection(Params(book, Mdw()), no_time);
        ADD_FAILURE() << "a read without time was accepted";
    } catch (const LegacyDbError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("仍未完成"), std::string::npos) << message;
        EXPECT_NE(message.find("qv.mdw"), std::string::npos) << message;  // read first
    }
}

// Single-byte damage anywhere in a small book: every outcome is either a sound read or
// a refusal naming the book; the reader's crashes stay in its child process.
TEST_F(DamagedInput, SingleByteMutationsNeverCrashOrHangTheCaller)
{
    const std::string path = GoodBook();
    const std::string good = jettest::ReadBytes(path);
    const std::string mutated_path = folder_.File("mutated.qv6");
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
    LegacyReadLimits limits;
    // Ten seconds per open means a damaged book that sends the reader into a loop is stopped and
    // reported instead of hanging the test.
    limits.seconds = 10;
    int refused = 0;
    int read = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        const std::size_t at = position(random);
        // 1 + random() % 255 lies in 1..255 and is never 0, so the XOR always changes the byte;
        // for example 0x41 ^ 0x01 gives 0x40.
        bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1 + random() % 255));
        jettest::WriteBytes(mutated_path, bytes);
        try {
            LegacyConnection connection(Params(mutated_path, Mdw()), limits);
            for (const char* statement : kStatements) {
                try {
                    connection.Query(statement);
                } catch (const LegacyDbError&) {
                    // A damaged catalog can lose a table; the statement is then refused.
                }
            }
            // A round counts as read once the connection opens, whether or not each statement
            // succeeded.
            ++read;
        } catch (const LegacyDbError& error) {
            ++refused;
            EXPECT_NE(std::string(error.what()).find(mutated_path), std::string::npos)
                << "byte " << at << ": " << error.what();
        }
    }
    // Each of the 300 rounds lands in exactly one count. At least one refusal shows the damage
    // reached something the reader checks.
    EXPECT_EQ(read + refused, 300);
    EXPECT_GT(refused, 0);
    // The refusal count depends on the seed, so it is recorded in the test report rather than
    // asserted exactly.
    RecordProperty("refused", refused);
}

}  // namespace
