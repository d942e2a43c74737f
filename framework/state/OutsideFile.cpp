#include "framework/state/OutsideFile.h"

#include <algorithm>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vnt
{
namespace
{
/** Reads through `readSome` (bytes read, 0 at the end, negative on failure) until the end or one
    byte beyond `maxBytes`. A file that reports more than the bound is refused unread. Otherwise the
    first allocation trusts the size the file reports, the bound never does: a file that holds more
    than it reports (a kernel file reports nothing) grows once, straight to the bound. */
template <typename ReadSome>
bool readBounded(ReadSome&& readSome, juce::int64 reportedSize, size_t maxBytes, juce::MemoryBlock& bytes)
{
    if (reportedSize > static_cast<juce::int64>(maxBytes))
        return false;
    // Reads ask for whole pieces, also past the reported end (some kernel files read only in whole
    // records), so the buffer keeps room for one.
    constexpr size_t piece = 1 << 16;
    auto capacity = static_cast<size_t>(std::max<juce::int64>(reportedSize, 0)) + piece;
    bytes.setSize(capacity);
    size_t filled = 0;
    while (filled <= maxBytes)
    {
        const auto count = std::min(piece, maxBytes + 1 - filled);
        if (capacity - filled < count)
        {
            capacity = maxBytes + 1;
            bytes.setSize(capacity);
        }
        const auto got = readSome(static_cast<char*>(bytes.getData()) + filled, count);
        if (got < 0)
            filled = maxBytes + 1;
        else if (got == 0)
            break;
        else
            filled += static_cast<size_t>(got);
    }
    if (filled > maxBytes)
    {
        bytes.reset();
        return false;
    }
    bytes.setSize(filled);
    return true;
}
} // namespace

#if JUCE_WINDOWS
bool OutsideFile::isRegularFile(const juce::File& file)
{
    if (file == juce::File())
        return false;
    const auto path = file.getFullPathName();
    const auto attributes = GetFileAttributesW(path.toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    // A reserved device name ("CON", "COM1" …) opens a device wherever it stands: only a file on
    // disk counts. Opened for its attributes only, which never waits.
    const auto handle = CreateFileW(path.toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return onDisk;
}

bool OutsideFile::read(const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (!isRegularFile(file))
        return false;
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    const auto readSome = [&in](char* destination, size_t count) -> juce::int64
    {
        const auto got = in.read(destination, static_cast<int>(count));
        return in.getStatus().failed() ? -1 : got;
    };
    return readBounded(readSome, in.getTotalLength(), maxBytes, bytes);
}
#else
bool OutsideFile::isRegularFile(const juce::File& file)
{
    struct stat info
    {
    };
    return file != juce::File() && ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

bool OutsideFile::read(const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (file == juce::File())
        return false;
    // Opening a FIFO waits for a writer unless it is opened without waiting; what was opened is
    // then checked, so a file swapped after any earlier look is caught too.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok)
    {
        const auto readSome = [fd](char* destination, size_t count) -> juce::int64
        {
            for (;;)
            {
                const auto got = ::read(fd, destination, count);
                if (got >= 0 || errno != EINTR)
                    return got;
            }
        };
        ok = readBounded(readSome, static_cast<juce::int64>(info.st_size), maxBytes, bytes);
    }
    ::close(fd);
    return ok;
}
#endif

juce::File OutsideFile::temporaryFor(const juce::File& target)
{
    const auto name = "." + target.getFileName() + "_temp" + juce::String::toHexString(juce::Random().nextInt());
    return target.getParentDirectory().getNonexistentChildFile(name, ".tmp", false);
}
} // namespace vnt
