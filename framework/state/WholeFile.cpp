#include "framework/state/WholeFile.h"

#include "framework/state/OutsideFile.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace vnt
{
namespace
{
/** Whether what stands at `target` itself (a link not followed) may be replaced by a file: anything
    but a folder or a device. A device node is the system's, never ours to replace; a FIFO or a
    link in the file's place only kept it from being read. */
bool isReplaceable(const juce::File& target)
{
    if (target == juce::File() || target.isDirectory())
        return false;
#if JUCE_WINDOWS
    return true;
#else
    struct stat info
    {
    };
    if (::lstat(target.getFullPathName().toRawUTF8(), &info) != 0)
        return true;
    return !S_ISCHR(info.st_mode) && !S_ISBLK(info.st_mode);
#endif
}
} // namespace

bool WholeFile::write(const juce::File& target, const void* data, size_t numBytes)
{
    if (!isReplaceable(target))
        return false;
    juce::TemporaryFile temporary(target, OutsideFile::temporaryFor(target));
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk() || !out.write(data, numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // The size on disk is the one check a short write cannot pass.
    return temporary.getFile().getSize() == static_cast<juce::int64>(numBytes) &&
           temporary.overwriteTargetFileWithTemporary();
}
} // namespace vnt
