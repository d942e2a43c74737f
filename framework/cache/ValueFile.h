#pragma once

#include "framework/cache/CacheFile.h"
#include "framework/state/OwnKeys.h"
#include "framework/state/XmlTreeReader.h"

#include <vector>

#include <juce_core/juce_core.h>

namespace vnt::cache
{
/** The per-user settings: named values kept in the settings folder as the attributes of one XML
    element "Settings", stored as JUCE's base-64 text of the document's UTF-8 bytes. Each plug-in
    instance keeps its own copy: loaded when the instance is built, written when it is destroyed. */
class ValueFile : public CacheFile, public juce::NamedValueSet
{
public:
    /** The file "Quorlinth.<extension>" in the settings folder; not read until load(). */
    explicit ValueFile(const juce::String& extension);

    /** Uses the given file instead of the one in the settings folder. */
    explicit ValueFile(juce::File fileToUse);

    ~ValueFile() override;

    /** Replaces the values with the attributes of the document the file holds. Returns false and
        leaves the values alone when the file is no regular file, too large, not in the encoded
        form, not XML the reader takes, or would be written back too large to read again. */
    bool readXml(const juce::File& source);

    /** Writes the values to the file through a hidden temporary file that replaces it once every
        byte is on disk (`WholeFile`). Returns whether the file now holds them; on failure, a full
        disk included, the old file is left as it was. */
    bool writeXml(const juce::File& target);

    /** Decodes JUCE's base-64 text ("N.xxxx"), but only when the byte count is plain decimal, at
        most maxBytes, and matches the text that follows. */
    static bool decodeBase64(const juce::String& text, juce::MemoryBlock& result, size_t maxBytes);

    /** Settings files larger than this are not read. */
    static constexpr juce::int64 maxFileBytes = 1 << 20;
    /** The longest document a file holds, within `maxFileBytes` once encoded. */
    static constexpr size_t maxDocumentBytes = 512 * 1024;

    /** The values its owner writes, with their longest text: counted as its own when the file
        is read, and at their longest when deciding whether what was read can be written back. */
    void setOwnKeys(std::vector<OwnKeys::Key> keys);

    /** What the document is read under: the root's attributes only, the owner's names counted. */
    XmlTreeReader::Limits readLimits() const;

private:
    void installHooks();

    std::vector<OwnKeys::Key> ownKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueFile)
};
} // namespace vnt::cache
