// The vnd-server command line: init, rules, and its errors.

#include <sstream>

#include <gtest/gtest.h>

#include "TestDatabase.h"
#include "server/Commands.h"
#include "server/Server.h"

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
        {{"rules", "--db", db.url()}, 1, "não foi inicializado"},
        {{"init", "--db", "postgresql://nobody@127.0.0.1:1/none"}, 1,
         "Não foi possível conectar ao banco de dados PostgreSQL"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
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

}  // namespace
