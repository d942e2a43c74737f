#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace vnt::cache
{
/** One file on disk whose content a derived class reads and writes through hooks. Every read and
    write holds the file lock. An optional writer thread saves on request; it only runs when the
    interval is positive. */
class CacheFile : public juce::Thread
{
public:
    CacheFile(const juce::String& nameOfThread, juce::File fileToUse);
    ~CacheFile() override;

    /** Writes the file at once through the write hooks. Returns whether a hook reported success. */
    bool saveNow();

    /** Reads the file through the read hooks; a missing file is created empty first. */
    bool load();

    /** Marks the writer as started and starts its thread when the interval is positive. */
    void startWriter();

    const juce::File& getFile() const noexcept { return file; }
    int getInterval() const noexcept { return interval; }
    bool isStarted() const noexcept { return started; }

    void run() override;

    std::function<bool(juce::OutputStream&)> writeStreamHook;
    std::function<bool(juce::InputStream&)> readStreamHook;
    std::function<bool(const juce::File&)> writeFileHook;
    std::function<bool(const juce::File&)> readFileHook;
    std::function<void()> clearHook;

    /** Asks the writer thread to save at its next wake-up. */
    std::atomic<bool> writeRequested{false};

protected:
    juce::CriticalSection fileLock;
    const juce::File file;
    int interval = -1;
    bool started = false;

private:
    bool writeLocked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CacheFile)
};
} // namespace vnt::cache
