#include "platform/net/secretstore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Platform::SecretStore;

namespace
{

// Keeps every test on the session-memory form: no session bus is named, so
// no real keyring is ever touched. The bus variable comes back afterwards.
class SecretStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedBus = bus;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        SecretStore::reset();
    }
    void TearDown() override
    {
        SecretStore::reset();
        if (savedBus)
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    std::optional<std::string> savedBus;
};

} // namespace

TEST_F(SecretStoreTest, WithoutAnAnsweringServiceSecretsStayInMemory)
{
    EXPECT_FALSE(SecretStore::usesDesktopService());

    // A bus address where nothing listens: the service cannot answer.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/secrets_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/no-bus").c_str(), 1);
    SecretStore::reset();
    EXPECT_FALSE(SecretStore::usesDesktopService());
    EXPECT_TRUE(SecretStore::store("svc", "acct", "kept"));
    std::string secret;
    EXPECT_TRUE(SecretStore::lookup("svc", "acct", secret));
    EXPECT_EQ(secret, "kept");
    // Nothing was written anywhere near the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

TEST_F(SecretStoreTest, StoreLookUpReplaceAndRemove)
{
    std::string secret = "stale";
    EXPECT_FALSE(SecretStore::lookup("svc", "acct", secret));
    EXPECT_EQ(secret, "");

    ASSERT_TRUE(SecretStore::store("svc", "acct", "first"));
    EXPECT_TRUE(SecretStore::lookup("svc", "acct", secret));
    EXPECT_EQ(secret, "first");

    ASSERT_TRUE(SecretStore::store("svc", "acct", "second"));
    EXPECT_TRUE(SecretStore::lookup("svc", "acct", secret));
    EXPECT_EQ(secret, "second");

    EXPECT_TRUE(SecretStore::remove("svc", "acct"));
    EXPECT_FALSE(SecretStore::lookup("svc", "acct", secret));
    EXPECT_EQ(secret, "");
    EXPECT_FALSE(SecretStore::remove("svc", "acct"));
}

TEST_F(SecretStoreTest, StoringAnEmptySecretRemovesTheEntry)
{
    ASSERT_TRUE(SecretStore::store("svc", "acct", "something"));
    EXPECT_TRUE(SecretStore::store("svc", "acct", ""));
    std::string secret;
    EXPECT_FALSE(SecretStore::lookup("svc", "acct", secret));
}

TEST_F(SecretStoreTest, EntriesAreKeptApartByServiceAndAccount)
{
    struct Entry
    {
        const char* service;
        const char* account;
        const char* secret;
    };
    const Entry entries[] = {
        {"svc", "acct", "one"},   {"svc", "Acct", "two"},  {"Svc", "acct", "three"},
        {"svc2", "acct", "four"}, {"sv", "cacct", "five"},
    };
    for (const Entry& entry : entries)
        ASSERT_TRUE(SecretStore::store(entry.service, entry.account, entry.secret));
    for (const Entry& entry : entries)
    {
        SCOPED_TRACE(std::string(entry.service) + "/" + entry.account);
        std::string secret;
        EXPECT_TRUE(SecretStore::lookup(entry.service, entry.account, secret));
        EXPECT_EQ(secret, entry.secret);
    }
    EXPECT_TRUE(SecretStore::remove("svc", "acct"));
    std::string secret;
    EXPECT_TRUE(SecretStore::lookup("svc", "Acct", secret));
    EXPECT_EQ(secret, "two");
}

TEST_F(SecretStoreTest, SecretsKeepEveryByteButZero)
{
    const std::string secret = std::string("p\xC3\xA4ss:w\x01rd \t\r\n") + std::string(5000, 'x');
    ASSERT_TRUE(SecretStore::store("svc", "acct", secret));
    std::string found;
    EXPECT_TRUE(SecretStore::lookup("svc", "acct", found));
    EXPECT_EQ(found, secret);

    // A zero byte would cut the secret short in the desktop's store.
    EXPECT_FALSE(SecretStore::store("svc", "acct", std::string("a\0b", 3)));
    EXPECT_TRUE(SecretStore::lookup("svc", "acct", found));
    EXPECT_EQ(found, secret);
}

TEST_F(SecretStoreTest, NamesMustBeGiven)
{
    struct Case
    {
        const char* service;
        const char* account;
    };
    const Case cases[] = {{nullptr, "acct"}, {"svc", nullptr}, {"", "acct"}, {"svc", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.service ? c.service : "(null)") + "/" +
                     (c.account ? c.account : "(null)"));
        EXPECT_FALSE(SecretStore::store(c.service, c.account, "secret"));
        std::string secret = "stale";
        EXPECT_FALSE(SecretStore::lookup(c.service, c.account, secret));
        EXPECT_EQ(secret, "");
        EXPECT_FALSE(SecretStore::remove(c.service, c.account));
    }
}

TEST_F(SecretStoreTest, ResetForgetsTheSession)
{
    ASSERT_TRUE(SecretStore::store("svc", "acct", "session"));
    SecretStore::reset();
    std::string secret;
    EXPECT_FALSE(SecretStore::lookup("svc", "acct", secret));
}

TEST_F(SecretStoreTest, ThreadsMayUseTheStoreTogether)
{
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &mismatches]()
            {
                const std::string account = "acct" + std::to_string(t);
                for (int i = 0; i < 200; ++i)
                {
                    const std::string value = std::to_string(t * 1000 + i);
                    SecretStore::store("svc", account.c_str(), value);
                    std::string found;
                    if (!SecretStore::lookup("svc", account.c_str(), found) || found != value)
                        ++mismatches[t];
                    if (i % 3 == 0) SecretStore::remove("svc", account.c_str());
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
