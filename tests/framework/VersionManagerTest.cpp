#include "framework/VersionManager.h"
#include "framework/LocalVersionServer.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <mutex>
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

// Collects JUCE's log lines while alive. A thread that does not stop in time is killed with the
// log line "!! killing thread by force !!".
class LogCapture : private juce::Logger
{
public:
    LogCapture() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(previous); }

    bool contains(const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return lines.joinIntoString("\n").contains(text);
    }

private:
    void logMessage(const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard(mutex);
        lines.add(message);
    }

    juce::Logger* const previous;
    std::mutex mutex;
    juce::StringArray lines;
};

using Stall = LocalVersionServer::Stall;

// A checker of its own, outside the shared one, so that many can be alive at once.
class OwnChecker : public vnt::VersionManager
{
public:
    explicit OwnChecker(const juce::String& versionUrl) : vnt::VersionManager(versionUrl)
    {
        startThread(juce::Thread::Priority::background);
    }
};

#if JUCE_LINUX
// An address whose connections are never accepted: a listener with a full queue, where the system
// drops further connection attempts as an unreachable host would.
class UnreachableAddress
{
public:
    UnreachableAddress()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 0) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);

        for (auto& filler : fillers)
        {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the queue fills
    }

    ~UnreachableAddress()
    {
        for (const int filler : fillers)
            if (filler >= 0)
                ::close(filler);
        if (listener >= 0)
            ::close(listener);
    }

    juce::String getAddress() const { return "http://127.0.0.1:" + juce::String(port) + "/product_version"; }
    bool isValid() const { return port != 0; }

private:
    int listener = -1;
    int fillers[4] = {-1, -1, -1, -1};
    int port = 0;
};
#endif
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

TEST_F(VersionManagerTest, DestructionDuringAnAnsweredRequestIsQuick)
{
    // A checker destroyed while the answer to its request is on the way ends as soon as it is in,
    // not after the stop's whole allowance.
    server.setReply(200, "1.0.2");
    for (int i = 0; i < 5; ++i)
    {
        auto manager = vnt::VersionManager::getInstance(server.getAddress());
        ASSERT_TRUE(server.requestArrived.wait(requestBoundMs));
        const auto start = std::chrono::steady_clock::now();
        manager.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    }
}

TEST(VersionManagerStops, DestructionDuringAStallNeverKillsTheThread)
{
    // Twenty checkers for every kind of stall, each destroyed at its own moment into the stall
    // (spread over one second, the network code's wake-up period once connected). All of them run
    // side by side, so the test takes about as long as the slowest destruction: some 5 s, for a
    // connection that is never accepted wakes up only at the connection time-out.
    constexpr int perStall = 20;
    constexpr int spreadMs = 1000;
    const Stall stalls[] = {Stall::beforeReply, Stall::afterHeaders, Stall::drip, Stall::halfHeader};
    const char* const names[] = {"before the reply", "after the headers", "one byte per second", "half a header",
                                 "never accepted"};

    LogCapture log;
    std::vector<std::unique_ptr<LocalVersionServer>> servers;
    juce::StringArray addresses;
    for (const auto stall : stalls)
    {
        servers.push_back(std::make_unique<LocalVersionServer>());
        ASSERT_TRUE(servers.back()->isListening());
        servers.back()->setStall(stall);
        addresses.add(servers.back()->getAddress());
    }
#if JUCE_LINUX
    const UnreachableAddress unreachable;
    ASSERT_TRUE(unreachable.isValid());
    addresses.add(unreachable.getAddress());
#endif

    std::vector<std::unique_ptr<OwnChecker>> checkers;
    for (const auto& address : addresses)
        for (int i = 0; i < perStall; ++i)
            checkers.push_back(std::make_unique<OwnChecker>(address));

    // Every request is held in its stall before the first destruction.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(requestBoundMs);
    for (const auto& server : servers)
        while (server->getRequestCount() < perStall && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const auto& server : servers)
        ASSERT_EQ(server->getRequestCount(), perStall);

    std::vector<double> seconds(checkers.size(), 0.0);
    std::vector<std::thread> destroyers;
    for (size_t i = 0; i < checkers.size(); ++i)
        destroyers.emplace_back(
            [&checker = checkers[i], &elapsed = seconds[i],
             delayMs = static_cast<int>(i % perStall) * spreadMs / perStall]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                const auto start = std::chrono::steady_clock::now();
                checker.reset();
                elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            });
    for (auto& thread : destroyers)
        thread.join();

    EXPECT_FALSE(log.contains("killing thread by force"));
    // A destruction that comes close to the allowance is one scheduling delay away from a kill.
    for (int stall = 0; stall < addresses.size(); ++stall)
    {
        const auto first = seconds.begin() + stall * perStall;
        const double slowest = *std::max_element(first, first + perStall);
        EXPECT_LT(slowest, (vnt::VersionManager::stopTimeoutMs - 1000) / 1000.0) << names[stall];
    }
}

TEST(VersionComparison, ComparesComponentsAsNumbers)
{
    EXPECT_TRUE(vnt::VersionManager::isNewerVersion("1.0.10", "1.0.9"));
    EXPECT_FALSE(vnt::VersionManager::isNewerVersion("1.0.9", "1.0.10"));
    EXPECT_TRUE(vnt::VersionManager::isNewerVersion("1..2", "1.0.1"));
    EXPECT_FALSE(vnt::VersionManager::isNewerVersion("1.0.01", "1.0.1"));
    EXPECT_FALSE(vnt::VersionManager::isNewerVersion("1.0.1-beta", "1.0.1"));
}
