// Kept pages on a SQLite file skip the change-token read while nobody writes, and never hide a
// write: a commit by another process before a request is on that request's page, round after
// round and under concurrent requests; a token read while a WAL writer is mid-commit, or before
// a write another request drained, is never reused.
#include "web/token_reuse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_meet.h"
#include "support/sqlite_shell.h"
#include "stepped_meet.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

// A journal mode, and the rounds to run in it (a rollback-mode writer waits for readers' locks).
struct Mode {
  const char* journal_mode;
  int rounds;
};
void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.journal_mode; }
class WriterProcess : public ::testing::TestWithParam<Mode> {};

TEST_P(WriterProcess, ACommitBeforeARequestIsOnItsPageEveryRound) {
  FixtureMeet meet;
  meet.Exec(std::string("PRAGMA journal_mode=") + GetParam().journal_mode);
  AddTwoGymnastMeet(meet, 8.0, 7.0);
  TestServer server(meet.uri(), {RankingEntry("Vault", "1")});
  SqliteShell writer(data::SqlitePath(meet.uri()));
  ASSERT_EQ(AnnsStep(server.Get("/?p=0").body), 0);

  // Other requests meanwhile, each checked against the commits done before it was sent.
  StepReaders readers(server, 2);
  const int rounds = GetParam().rounds;
  int own_stale = 0;
  for (int step = 1; step <= rounds; ++step) {
    writer.Run(SetAnnsStep(step) + ";");
    readers.Committed(step);
    if (AnnsStep(server.Get("/?p=0").body) != step) ++own_stale;
    // Unchanged since: the page is kept and the token not read.
    if (step % 50 == 0) {
      EXPECT_EQ(AnnsStep(server.Get("/?p=0").body), step);
    }
  }
  readers.Stop();
  EXPECT_EQ(own_stale, 0) << "of " << rounds << " rounds";
  EXPECT_EQ(readers.stale(), 0) << "of " << readers.requests() << " concurrent requests";
  EXPECT_EQ(readers.failed(), 0);
  EXPECT_GT(server.watcher().TokensReused(), 0u) << "requests with nothing written since skip the read";
}

INSTANTIATE_TEST_SUITE_P(JournalModes, WriterProcess, ::testing::Values(Mode{"WAL", 300}, Mode{"DELETE", 100}),
                         [](const auto& info) { return std::string(info.param.journal_mode); });

class TokenReuseTest : public ::testing::Test {
 protected:
  TokenReuseTest() {
    meet_.Exec("PRAGMA journal_mode=WAL");
    meet_.Exec("create table Notes (Note blob)");
    reuse_ = web::TokenReuse::Open(meet_.uri());
  }
  // The token a request would use: the kept one, or `read` (then offered for keeping).
  std::string Request(const std::string& read) {
    web::TokenReuse::Ticket ticket;
    if (auto kept = reuse_->Reusable(ticket)) return *kept;
    reuse_->Keep(ticket, read);
    return read;
  }
  FixtureMeet meet_;
  std::unique_ptr<web::TokenReuse> reuse_;
};

TEST_F(TokenReuseTest, ATokenReadWhileAWalWriterIsMidCommitIsNotReused) {
  ASSERT_TRUE(reuse_);
  EXPECT_EQ(Request("1"), "1");
  EXPECT_EQ(Request("2"), "1") << "nothing written: the kept token";
  SqliteShell writer(data::SqlitePath(meet_.uri()));
  // A transaction larger than the writer's page cache writes to the -wal before its commit,
  // holding the write lock; its commit will show in the -shm index only.
  writer.Run("PRAGMA cache_size = 1; begin;"
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200)"
             " insert into Notes select randomblob(2000) from n;");
  EXPECT_EQ(Request("3"), "3") << "the -wal was written";
  EXPECT_EQ(Request("4"), "4") << "a token read while the writer may be committing is read again";
  writer.Run("rollback;");
  EXPECT_EQ(Request("5"), "5");
  EXPECT_EQ(Request("6"), "5") << "the writer is done: kept again";
  EXPECT_EQ(reuse_->reused(), 2u);
}

TEST_F(TokenReuseTest, ATokenOfferedAfterAnotherRequestSawAWriteIsNotKept) {
  ASSERT_TRUE(reuse_);
  EXPECT_EQ(Request("1"), "1");
  SqliteShell writer(data::SqlitePath(meet_.uri()));
  writer.Run("insert into Notes values (x'01');");
  web::TokenReuse::Ticket slow;  // request A: drains the insert, then reads slowly
  ASSERT_FALSE(reuse_->Reusable(slow));
  writer.Run("insert into Notes values (x'02');");
  EXPECT_EQ(Request("3"), "3") << "request B drains the second insert and reads";
  reuse_->Keep(slow, "2");  // A's token may predate the second insert
  EXPECT_EQ(Request("4"), "3");
  reuse_->Forget();
  EXPECT_EQ(Request("5"), "5") << "after a failed read, nothing kept is reused";
}

TEST(TokenReuseOpen, OnlyAFileTheWatchCanVouchFor) {
  FixtureMeet meet;
  EXPECT_TRUE(web::TokenReuse::Open(meet.uri()));
  EXPECT_TRUE(web::TokenReuse::Open("sqlite:" + meet.uri()));
  for (const std::string uri : {":memory:", "file:meet.sqlite?mode=ro", "postgresql://127.0.0.1/meet",
                                "/proc/self/status", "/nonexistent/meet.sqlite"}) {
    SCOPED_TRACE(uri);
    EXPECT_FALSE(web::TokenReuse::Open(uri));
  }
}

}  // namespace
}  // namespace galvora::testing
