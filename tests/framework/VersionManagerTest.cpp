#include "framework/VersionManager.h"
#include "LocalVersionServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Generous bound for a request to a local server; never reached unless something hangs.
constexpr int requestBoundMs = 10000;

struct ReplyCase
{
    int status;
    juce::String body;
    bool expectUpdate;
};

class VersionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    // Makes a checker against the local server and waits for its one request to end.
    std::shared_ptr<vnt::VersionManager> checkOnce()
    {
        auto manager = vnt::VersionManager::getInstance(server.getAddress());
        EXPECT_TRUE(manager->waitForThreadToExit(requestBoundMs));
        return manager;
    }

    LocalVersionServer server;
};
} // namespace

TEST_F(VersionManagerTest, RepliesDecideWhetherAnUpdateIsAvailable)
{
    const ReplyCase cases[] = {
        {200, "1.0.2", true},
        {200, "1.1", true},
        {200, "2", true},
        {200, "1.0.1.1", true},
        {200, "1.0.1", false},
        {200, "1.0.0", false},
        {200, "0.9.9", false},
        {200, "0.9.0", false},
        {200, "1.0", false},
        {200, "1.0.1.0", false},
        {200, "1.0.2\n", false},
        {200, "v1.0.2", false},
        {200, "", false},
        {404, "1.0.2", false},
        {500, "2", false},
        // Too long to be a version at all, even though it starts with a newer one.
        {200, "2." + juce::String::repeatedString("0", 400), false},
        // Components that would overflow an int must not wrap around into "newer".
        {200, "1.0.4294967298", false},
        {200, "99999999999999999999", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(("status " + juce::String(c.status) + " body \"" + c.body.substring(0, 20) + "\"").toStdString());
        server.setReply(c.status, c.body);
        const auto before = server.getRequestCount();

        const auto manager = checkOnce();

        EXPECT_EQ(server.getRequestCount(), before + 1);
        EXPECT_EQ(manager->updateAvailable.load(), c.expectUpdate);
    }
}

TEST_F(VersionManagerTest, AsksForTheProductInTheAddress)
{
    server.setReply(200, "1.0.1");
    checkOnce();
    EXPECT_EQ(server.getLastRequestLine(), "GET /product_version?product=Quorlinth HTTP/1.1");
}

TEST_F(VersionManagerTest, InstancesAliveTogetherShareOneRequest)
{
    server.setReply(200, "1.0.2");

    auto first = checkOnce();
    auto second = vnt::VersionManager::getInstance(server.getAddress());
    EXPECT_EQ(first, second);
    EXPECT_TRUE(second->updateAvailable.load());
    EXPECT_EQ(server.getRequestCount(), 1);

    first.reset();
    second.reset();

    const auto third = checkOnce();
    EXPECT_EQ(server.getRequestCount(), 2);
    EXPECT_TRUE(third->updateAvailable.load());
}

TEST_F(VersionManagerTest, ThreadsAskingAtOnceGetTheSameChecker)
{
    server.setReply(200, "1.0.1");
    constexpr int numThreads = 8;
    std::shared_ptr<vnt::VersionManager> got[numThreads];
    {
        std::vector<std::thread> threads;
        for (auto& slot : got)
            threads.emplace_back([&slot, address = server.getAddress()]
                                 { slot = vnt::VersionManager::getInstance(address); });
        for (auto& thread : threads)
            thread.join();
    }

    for (const auto& manager : got)
        EXPECT_EQ(manager, got[0]);
    ASSERT_TRUE(got[0]->waitForThreadToExit(requestBoundMs));
    EXPECT_EQ(server.getRequestCount(), 1);
}

TEST_F(VersionManagerTest, ServerThatNeverAnswersDoesNotHoldUpDestruction)
{
    server.setSilent();
    auto manager = vnt::VersionManager::getInstance(server.getAddress());
    ASSERT_TRUE(server.requestArrived.wait(requestBoundMs));

    const auto start = std::chrono::steady_clock::now();
    manager.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(3));

    // The cut-short request must leave the network library usable: a new checker still works.
    server.setReply(200, "1.0.2");
    const auto next = checkOnce();
    EXPECT_TRUE(next->updateAvailable.load());
}

TEST(VersionComparison, ComparesComponentsAsNumbers)
{
    EXPECT_TRUE(vnt::VersionManager::isNewerVersion("1.0.10", "1.0.9"));
    EXPECT_FALSE(vnt::VersionManager::isNewerVersion("1.0.9", "1.0.10"));
    EXPECT_TRUE(vnt::VersionManager::isNewerVersion("1..2", "1.0.1"));
    EXPECT_FALSE(vnt::VersionManager::isNewerVersion("1.0.01", "1.0.1"));
    EXPECT_FALSE(vnt::VersionManager::isNewerVersion("1.0.1-beta", "1.0.1"));
}
