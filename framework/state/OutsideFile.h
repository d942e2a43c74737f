#pragma once

#include <juce_core/juce_core.h>

namespace vnt
{
/** Files that come from outside the program, such as presets, whatever they turn out to be: only
    regular files are read, never beyond a bound, and rewritten through a temporary that no preset
    listing shows. A folder may hold a FIFO, whose opening waits for a writer, or a link to a device
    that reports no size and never ends. */
class OutsideFile
{
public:
    /** Whether `file`, followed through links, is a regular file: not a folder, FIFO, device or
        socket, and not missing. Opens nothing that could wait. */
    static bool isRegularFile(const juce::File& file);

    /** Reads all of a regular file of at most `maxBytes` bytes into `bytes`. False, with `bytes`
        empty, for anything else: no regular file (found out without waiting for a FIFO's writer),
        unreadable, reporting a size over `maxBytes`, or holding more than `maxBytes` whatever size
        it reports. Reads at most `maxBytes` + 1 bytes and allocates about `maxBytes` at most. */
    static bool read(const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes);

    /** A new file name beside `target` for writing its next content before it replaces `target`:
        hidden, with the extension ".tmp", so that neither a preset listing nor, on most systems, a
        file manager shows it when a crash leaves it behind. */
    static juce::File temporaryFor(const juce::File& target);

private:
    OutsideFile() = delete;
};
} // namespace vnt
