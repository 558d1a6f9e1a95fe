// The vnd-server command line: init, rules, and its errors.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestDatabase.h"
#include "server/cli/Commands.h"
#include "server/store/StoreFactory.h"
#include "server/net/Server.h"

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = server::runCommand(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(Commands, InitThenRulesPrintsTheHeader) {
    testdb::TestDatabase db(testdb::Backend::Sqlite);
    EXPECT_EQ(run({"init", "--db", db.url(), "--demo", "--products", "5"}).status, 0);
    const Outcome rules = run({"rules", "--db", db.url(), "--branch", "0001", "--table", "001"});
    EXPECT_EQ(rules.status, 0) << rules.err;
    EXPECT_EQ(rules.out.rfind("CDFILIAL\tCDTABEPREC\tDTINIVGPREC\tCDPRODUTO\tIDDIA", 0), 0u);
}

TEST(Commands, WrongUsageAndFailuresGiveTheirStatus) {
    testdb::TestDatabase db(testdb::Backend::Sqlite);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {{}, 2, "uso:"},
        {{"init"}, 2, "--db"},
        {{"init", "--db"}, 2, "precisa de um valor"},
        {{"init", "--db", db.url(), "--products", "-3"}, 2, "--products"},
        {{"serve", "--db", db.url(), "--port", "1"}, 2, "opção desconhecida"},
        {{"drop", "--db", db.url()}, 2, "comando desconhecido"},
        {{"init", "--db", "mysql://localhost/x"}, 1, "URL de banco de dados inválida"},
        {{"rules", "--db", db.url()}, 1, "não existe"},
        {{"init", "--db", db.url(), "--force"}, 2, "--force só vale com --demo"},
        {{"init", "--db", "postgresql://nobody@127.0.0.1:1/none"}, 1,
         "Não foi possível conectar ao banco de dados PostgreSQL"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // A file that exists but was never initialised is told apart from a missing one.
    std::ofstream(db.url().substr(std::string("sqlite:").size()));
    const Outcome never = run({"rules", "--db", db.url()});
    EXPECT_EQ(never.status, 1);
    EXPECT_NE(never.err.find("não foi inicializado"), std::string::npos) << never.err;
}

// Every command answers --help (its own options, in Portuguese) and --version.
TEST(Commands, EveryCommandHasHelpAndVersion) {
    for (const char* command : {"", "init", "serve", "rules", "backup"}) {
        std::vector<std::string> prefix;
        if (*command != '\0') prefix.push_back(command);
        auto with = [&](const char* flag) {
            std::vector<std::string> args = prefix;
            args.push_back(flag);
            return run(args);
        };
        const Outcome help = with("--help");
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find(std::string("uso: vnd-server") + (*command ? " " : "") + command),
                  std::string::npos)
            << help.out;
        EXPECT_NE(help.out.find("mostra esta ajuda"), std::string::npos) << help.out;
        const Outcome version = with("--version");
        EXPECT_EQ(version.status, 0) << command;
        EXPECT_TRUE(version.out.rfind("vnd-server ", 0) == 0 && isdigit(version.out[11]))
            << version.out;
    }
    EXPECT_NE(run({"serve", "--help"}).out.find("--max-connections N"), std::string::npos);
}

TEST(Commands, BackupCopiesSqliteOnly) {
    testdb::TestDatabase db(testdb::Backend::Sqlite);
    ASSERT_EQ(run({"init", "--db", db.url(), "--demo", "--products", "5"}).status, 0);
    const std::string copy = db.url().substr(7) + ".copia";
    const Outcome done = run({"backup", "--db", db.url(), "--to", copy});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(run({"rules", "--db", "sqlite:" + copy}).status, 0);
    std::filesystem::remove(copy);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {{"backup", "--db", db.url()}, 2, "--to"},
        {{"backup", "--db", "postgresql://vnd@127.0.0.1:1/vnd", "--to", copy}, 2, "pg_dump"},
        {{"backup", "--db", db.url() + ".nada", "--to", copy}, 1, "não existe"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST(Commands, PasswordsStayOutOfMessages) {
    EXPECT_EQ(server::redactUrl("postgresql://vnd:segredo@db:5432/vnd"),
              "postgresql://vnd:***@db:5432/vnd");
    EXPECT_EQ(server::redactUrl("postgresql://vnd@db/vnd"), "postgresql://vnd@db/vnd");
    EXPECT_EQ(server::redactUrl("sqlite:/tmp/a:b@c.db"), "sqlite:/tmp/a:b@c.db");
}

// Every command refuses a password on its command line, where every user of the machine
// can read it, and repeats none of it in its answer.
TEST(Commands, APasswordOnTheCommandLineIsRefusedByEveryCommand) {
    const std::vector<std::string> urls = {
        "postgresql://vnd:segredo@127.0.0.1:1/vnd",
        "postgresql://vnd@127.0.0.1:1/vnd?password=segredo",
        "host=127.0.0.1 port=1 password=segredo",
    };
    for (const std::string& url : urls) {
        for (const char* command : {"init", "serve", "rules"}) {
            const Outcome r = run({command, "--db", url});
            EXPECT_EQ(r.status, 2) << command << ' ' << url << ": " << r.err;
            EXPECT_NE(r.err.find("PGPASSFILE"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("segredo"), std::string::npos) << r.err;
        }
    }
    // Misplaced, the URL would be echoed as an unknown option.
    const Outcome misplaced = run({"rules", "postgresql://vnd:segredo@db/vnd"});
    EXPECT_EQ(misplaced.err.find("segredo"), std::string::npos) << misplaced.err;
}

// What the server and the stores say about a database they cannot use never carries its
// password, whatever part of the URL libpq or the store repeats.
TEST(Commands, DatabaseMessagesHideThePassword) {
    std::vector<std::string> urls = {
        "mysql://vnd:segredo@db/vnd",
        "host=db password=segredo",
        "postgresql://vnd:s%zzsegredo@127.0.0.1:1/vnd",
        "postgresql://vnd:segredo@[::1/vnd",
        "postgresql://vnd@127.0.0.1:1/vnd?password=se%zzsegredo",
        "postgresql://vnd:segredo@127.0.0.1:1/vnd",
    };
    // A database never initialised, reached with a password (the test cluster trusts any).
    std::unique_ptr<testdb::TestDatabase> empty;
    if (!testdb::postgresUnavailable()) {
        empty = std::make_unique<testdb::TestDatabase>(testdb::Backend::Postgres);
        std::string url = empty->url();
        url.insert(url.find('@', url.find("://")), ":segredo");
        urls.push_back(url);
    }
    for (const std::string& url : urls) {
        try {
            server::Server(url, "127.0.0.1:0").start();
            ADD_FAILURE() << "started on " << url;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << e.what();
        }
    }
}

// One Monday rule row of a product (its number) on a branch's table and period.
server::RuleRow rule(const char* branch, const char* table, wire::Date period, int product) {
    server::RuleRow r;
    r.branch = branch;
    r.table = table;
    r.periodStart = period;
    const std::string code = std::to_string(product);
    r.product = std::string(10 - code.size(), '0') + code;
    r.day = '2';
    r.consumerType = "T";
    r.timeStart = "0000";
    r.timeEnd = "2359";
    r.validFrom = period;
    r.validTo = period;
    r.amount = 1.5;
    return r;
}

// init --demo over a database in use: refused, saying what it holds, unless --force;
// forced, it removes exactly the rules that lost their branch, table, period or product.
class InitOverData : public testing::TestWithParam<testdb::Backend> {
protected:
    void SetUp() override {
        if (auto why = testdb::unavailable(GetParam())) {
            GTEST_SKIP() << *why;
        }
        db_ = std::make_unique<testdb::TestDatabase>(GetParam());
        ASSERT_EQ(run({"init", "--db", db_->url(), "--demo", "--products", "20"}).status, 0);
    }
    std::unique_ptr<testdb::TestDatabase> db_;
};

TEST_P(InitOverData, IsRefusedUnlessForcedAndThenDropsOnlyRulesLeftWithoutData) {
    const wire::Date y2026{2026, 1, 1}, y2027{2027, 1, 1};
    {
        auto store = server::openStore(db_->url());
        store->upsertRules({
            rule("0001", "001", y2026, 1),                // still backed
            rule("0001", "002", y2027, 3),                // still backed
            rule("0001", "001", y2026, 10),               // product 10 goes
            rule("0002", "001", y2026, 4),                // 0002 stops selling product 4
            rule("0001", "001", wire::Date{2024, 6, 1}, 1),  // no such period
            rule("0003", "001", y2026, 1),                // 0003 has no price tables
        });
    }
    auto products = [&] { return server::openStore(db_->url())->branchProducts("0001").size(); };

    const Outcome refused = run({"init", "--db", db_->url(), "--demo", "--products", "5"});
    EXPECT_EQ(refused.status, 1);
    for (const char* told : {"3 filiais", "20 produtos", "6 regras gravadas", "--force"}) {
        EXPECT_NE(refused.err.find(told), std::string::npos) << told << " in " << refused.err;
    }
    EXPECT_EQ(products(), 20u);
    EXPECT_EQ(server::openStore(db_->url())->countRules(), 6);

    // Without --demo init only looks after the schema.
    EXPECT_EQ(run({"init", "--db", db_->url()}).status, 0);
    EXPECT_EQ(products(), 20u);
    EXPECT_EQ(server::openStore(db_->url())->countRules(), 6);

    const Outcome forced =
        run({"init", "--db", db_->url(), "--demo", "--products", "5", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out.find("4 regras removidas"), std::string::npos) << forced.out;
    EXPECT_EQ(products(), 5u);
    std::vector<std::string> kept;
    for (const server::RuleRow& r : server::openStore(db_->url())->rules({}, {})) {
        kept.push_back(r.branch + "/" + r.table + "/" + r.product);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"0001/001/0000000001", "0001/002/0000000003"}));
    // The removed ones leave their trace in the history, as removals from the screen do.
    EXPECT_EQ(db_->query("SELECT COUNT(*) FROM PRECDIFHIST WHERE IDOPERACAO = 'E'"),
              (std::vector<std::vector<std::string>>{{"4"}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, InitOverData,
                         testing::Values(testdb::Backend::Sqlite, testdb::Backend::Postgres),
                         [](const testing::TestParamInfo<testdb::Backend>& p) {
                             return std::string(testdb::name(p.param));
                         });

// A database file holds the prices of a business: init makes it (and SQLite its -wal
// and -shm) readable by its owner only, whatever the umask lets through.
TEST(SqliteFile, InitMakesItTheOwnersAlone) {
    testdb::TestDatabase db(testdb::Backend::Sqlite);
    const std::string path = db.url().substr(std::string("sqlite:").size());
    const mode_t previous = umask(022);
    const Outcome init = run({"init", "--db", db.url(), "--demo", "--products", "5"});
    umask(previous);
    ASSERT_EQ(init.status, 0) << init.err;
    // The -wal and -shm files exist while a connection has written.
    auto store = server::openStore(db.url());
    store->upsertRules({rule("0001", "001", wire::Date{2026, 1, 1}, 1)});
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st {};
        ASSERT_EQ(stat((path + suffix).c_str(), &st), 0) << suffix;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "mode of the file" << suffix;
    }
}

// Only init makes a database: anything else on a missing file names it, points to init,
// and leaves no file behind.
TEST(SqliteFile, OnlyInitCreatesIt) {
    testdb::TestDatabase db(testdb::Backend::Sqlite);
    const std::string path = db.url().substr(std::string("sqlite:").size());
    auto nothingLeft = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            if (std::filesystem::exists(path + suffix)) {
                return false;
            }
        }
        return true;
    };
    const std::vector<std::vector<std::string>> commands = {
        {"rules", "--db", db.url()},
        {"serve", "--db", db.url(), "--listen", "127.0.0.1:0"},
    };
    for (const auto& command : commands) {
        const Outcome r = run(command);
        EXPECT_EQ(r.status, 1) << command[0] << ": " << r.err;
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("vnd-server init --db"), std::string::npos) << r.err;
        EXPECT_TRUE(nothingLeft()) << command[0];
    }
    EXPECT_THROW(server::openStore(db.url()), std::runtime_error);
    EXPECT_THROW(server::Server(db.url(), "127.0.0.1:0").countRules(), std::runtime_error);
    EXPECT_TRUE(nothingLeft());
    EXPECT_EQ(run({"init", "--db", db.url()}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
