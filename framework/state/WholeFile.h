#pragma once

#include <juce_core/juce_core.h>

namespace vnt
{
/** Writes a file whole or not at all. JUCE's own file writing takes a short write, as on a full
    disk, for success: its stream's flush ignores how much the system took. */
class WholeFile
{
public:
    /** Writes `numBytes` from `data` to a temporary file beside `target` (named as
        `OutsideFile::temporaryFor` names it), checks every write and the size that reached the
        disk, and only then moves it over `target`. Returns whether `target` now holds the bytes;
        on failure `target` is left as it was and the temporary is removed. Something other than a
        file in the target's place is left alone: not every system refuses to move a file over a
        folder. */
    static bool write(const juce::File& target, const void* data, size_t numBytes);

private:
    WholeFile() = delete;
};
} // namespace vnt
