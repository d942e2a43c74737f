#include "framework/state/WholeFile.h"

#include "framework/state/OutsideFile.h"

namespace vnt
{
bool WholeFile::write(const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory())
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
