#pragma once

#include "framework/ProcessContext.h"
#include "framework/ProcessSpec.h"
#include "framework/state/Serializable.h"

#include <cstdint>

namespace vnt
{
class AudioProcessorStateHolder;
struct ParameterGroup;

/** A processing unit registered by id with its instance's state holder for exactly its lifetime. */
class Processor : public Serializable
{
public:
    struct AuxiliaryValue
    {
        std::uint64_t bits = 0;
    };

    Processor(AudioProcessorStateHolder* holder, const juce::String& id, const juce::String& name,
              ParameterGroup* group);
    ~Processor() override;

    /** Takes the spec by value so that an implementation may complete it before handing it on. */
    virtual void prepare(ProcessSpec spec) = 0;
    virtual void process(ProcessContext& context) = 0;
    virtual int getSummedValue() { return 0; }
    virtual AuxiliaryValue getAuxiliaryValue() { return {}; }

    AudioProcessorStateHolder* const holder;
    juce::String name;
    ParameterGroup* group;
    float position = 0.0f;
};
} // namespace vnt
