// An import killed with SIGKILL at a random moment leaves a ledger that SQLite's
// integrity check accepts, with no transaction written on an account that was not.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "common/word_split.h"
#include "tests/robustness/robustness_support.h"
#include "tests/support/account_book.h"

namespace {

class KilledImport : public qvtest::AccountBookTest {
protected:
    SharedWordSplitScope wordSplit;
};

TEST_F(KilledImport, LeavesASoundLedger)
{
    qvtest::WriteBookFiles(qvtest::ShuffledDateBook(4000, 5), ledger.Dir());
    std::random_device seed;
    std::mt19937 rng(seed());
    // Early (reading the book, accounts), mid-way and late moments.
    for (int upper : {150, 1000, 3000}) {
        qvtest::TempLedger target;
        SetAccountBook(target.Path(), "");
        const int delayMs = 20 + static_cast<int>(rng() % static_cast<unsigned>(upper));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            qvtest::ImportBookFiles(ledger.Dir(), target.Path());
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        SCOPED_TRACE("killed after " + std::to_string(delayMs) + " ms");
        EXPECT_EQ(target.Scalar("PRAGMA integrity_check"), "ok");
        // Every transaction that made it sits on an account that made it.
        EXPECT_EQ(target.Count("DEAL", "ACCOUNTID NOT IN (SELECT ACCOUNTID FROM ACCOUNTINFO)"), 0);
    }
}

}  // namespace
