#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace vnt
{
/** The maker's web service (scheme and host) and the address that names the newest version. */
inline const juce::String webServiceAddress{"https://vantorel.com"};
inline const juce::String productVersionUrl{webServiceAddress + "/product_version"};

/** Asks the maker's web service once whether a newer version exists. All instances of the plug-in
    that are alive at the same time share one checker; the last one to let go of it destroys it,
    which also ends a request still in progress. */
class VersionManager : public juce::Thread
{
public:
    ~VersionManager() override;

    /** The shared checker, created and started when none is alive. */
    static std::shared_ptr<VersionManager> getInstance();

    /** The same, asking the given address when a new checker has to be made (used by unit tests to
        point it at a local server). */
    static std::shared_ptr<VersionManager> getInstance(const juce::String& versionUrl);

    /** Whether a reply (digits and dots only) names a newer version than the local one. Anything
        else, and components too long to be numbers, count as not newer. */
    static bool isNewerVersion(const juce::String& reply, const juce::String& localVersion);

    void run() override;

    /** Set once a reply named a newer version; read by the editor. */
    std::atomic<bool> updateAvailable{false};

    static constexpr int connectionTimeoutMs = 5000;
    static constexpr int maxReplyBytes = 256;

    /** How long destruction waits for the thread after cutting its request short. The network
        code notices the cut only when it next wakes up: about once a second once connected, but
        while still connecting only when the connection time-out runs out. A thread killed inside
        the network library would leave its locks held, so the wait covers the longer of the two. */
    static constexpr int stopTimeoutMs = connectionTimeoutMs + 2000;

protected:
    /** Not started; protected so that a test can run checkers outside the shared one. */
    explicit VersionManager(const juce::String& versionUrl);

private:
    juce::String fetchReply();

    const juce::String address;

    // The request the thread is waiting on, so that the destructor can cut it short.
    juce::CriticalSection requestLock;
    juce::WebInputStream* activeRequest = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VersionManager)
};
} // namespace vnt
