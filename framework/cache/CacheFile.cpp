/*
 * Reads and writes one file through hooks set by a derived class, preferring the file hook over
 * the stream hook when both are set. A background thread saves only when asked, checking for a
 * request every interval seconds.
 */
#include "framework/cache/CacheFile.h"

namespace vnt::cache
{
CacheFile::CacheFile(const juce::String& nameOfThread, juce::File fileToUse)
    : juce::Thread(nameOfThread), file(std::move(fileToUse))
{
}

CacheFile::~CacheFile()
{
    stopThread(5000);
}

bool CacheFile::writeLocked()
{
    // No folder to keep the file in: there is nothing to write to.
    if (file == juce::File())
        return false;

    file.create();

    if (writeFileHook)
        return writeFileHook(file);

    if (writeStreamHook)
    {
        juce::FileOutputStream out(file, 32768);
        if (!out.openedOk())
            return false;

        out.setPosition(0);
        // Rewinding and truncating means a shorter write leaves no tail of the old content behind.
        out.truncate();
        return writeStreamHook(out);
    }

    return false;
}

bool CacheFile::saveNow()
{
    const juce::ScopedLock lock(fileLock);
    return writeLocked();
}

bool CacheFile::load()
{
    const juce::ScopedLock lock(fileLock);

    if (file == juce::File())
        return false;

    file.create();

    if (readFileHook)
        return readFileHook(file);

    if (readStreamHook)
    {
        juce::FileInputStream in(file);
        if (!in.openedOk())
            return false;

        return readStreamHook(in);
    }

    return false;
}

void CacheFile::startWriter()
{
    if (started)
        return;

    // The writer counts as started even when no thread runs, so a later call with a positive
    // interval starts nothing.
    started = true;

    if (interval > 0)
        startThread(juce::Thread::Priority::background);
}

void CacheFile::run()
{
    while (!threadShouldExit())
    {
        if (writeRequested.exchange(false))
        {
            const juce::ScopedLock lock(fileLock);
            writeLocked();
        }

        // A request is acted on only at the next wake-up, up to interval seconds later.
        wait(interval * 1000);
    }
}
} // namespace vnt::cache
