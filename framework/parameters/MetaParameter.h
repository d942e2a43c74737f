#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vnt
{
/** A host parameter that tells the host it is a meta-parameter: changing it changes others. */
template <typename Base> class MetaParameter : public Base
{
public:
    using Base::Base;
    bool isMetaParameter() const override { return true; }
};
} // namespace vnt
