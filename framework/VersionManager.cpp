#include "framework/VersionManager.h"

namespace vnt
{
namespace
{
struct InstanceCache
{
    juce::SpinLock lock;
    std::weak_ptr<VersionManager> current;
};

InstanceCache& getInstanceCache()
{
    static InstanceCache cache;
    return cache;
}

// Components with more digits than this could overflow an int; such a reply is not trusted.
constexpr int maxComponentDigits = 9;
} // namespace

VersionManager::VersionManager(const juce::String& versionUrl)
    : juce::Thread(juce::String(JucePlugin_Name) + " - Version Manager"),
      address(versionUrl + "?product=" + JucePlugin_Name)
{
}

VersionManager::~VersionManager()
{
    signalThreadShouldExit();
    {
        // A request blocked inside the network library only notices a cancel, not the exit flag,
        // and only when it next wakes up.
        const juce::ScopedLock lock(requestLock);
        if (activeRequest != nullptr)
            activeRequest->cancel();
    }
    stopThread(stopTimeoutMs);
}

std::shared_ptr<VersionManager> VersionManager::getInstance()
{
    return getInstance(productVersionUrl);
}

std::shared_ptr<VersionManager> VersionManager::getInstance(const juce::String& versionUrl)
{
    auto& cache = getInstanceCache();
    const juce::SpinLock::ScopedLockType lock(cache.lock);

    if (auto existing = cache.current.lock())
        return existing;

    std::shared_ptr<VersionManager> created(new VersionManager(versionUrl));
    created->startThread(juce::Thread::Priority::background);
    cache.current = created;
    return created;
}

bool VersionManager::isNewerVersion(const juce::String& reply, const juce::String& localVersion)
{
    if (!reply.containsOnly("0123456789."))
        return false;

    const auto remote = juce::StringArray::fromTokens(reply, ".", "");
    const auto local = juce::StringArray::fromTokens(localVersion, ".", "");

    for (const auto& component : remote)
        if (component.length() > maxComponentDigits)
            return false;

    const auto common = juce::jmin(remote.size(), local.size());
    for (int i = 0; i < common; ++i)
    {
        const auto r = remote[i].getIntValue();
        const auto l = local[i].getIntValue();
        if (r != l)
            return r > l;
    }

    return remote.size() > local.size() && remote[local.size()].getIntValue() > 0;
}

juce::String VersionManager::fetchReply()
{
    juce::WebInputStream request(juce::URL(address), false);
    request.withConnectionTimeout(connectionTimeoutMs).withNumRedirectsToFollow(5);

    {
        const juce::ScopedLock lock(requestLock);
        if (threadShouldExit())
            return {};
        activeRequest = &request;
    }

    juce::MemoryOutputStream body;
    if (request.connect(nullptr) && request.getStatusCode() == 200)
    {
        // Small pieces, so that a stop request is seen between them; a longer body is not a version.
        char piece[32];
        while (!threadShouldExit())
        {
            const auto numRead = request.read(piece, static_cast<int>(sizeof(piece)));
            if (numRead <= 0)
                break;

            body.write(piece, static_cast<size_t>(numRead));
            if (body.getDataSize() > static_cast<size_t>(maxReplyBytes))
            {
                body.reset();
                break;
            }
        }
    }

    {
        const juce::ScopedLock lock(requestLock);
        activeRequest = nullptr;
    }

    if (threadShouldExit() || request.isError())
        return {};

    // Only digits and dots make a version; anything else (including non-ASCII bytes) is dropped here.
    const auto* bytes = static_cast<const char*>(body.getData());
    for (size_t i = 0; i < body.getDataSize(); ++i)
        if (!juce::CharacterFunctions::isDigit(bytes[i]) && bytes[i] != '.')
            return {};

    return body.toString();
}

void VersionManager::run()
{
    const auto reply = fetchReply();

    if (isNewerVersion(reply, JucePlugin_VersionString))
        updateAvailable.exchange(true);
}
} // namespace vnt
