#pragma once

namespace vnt
{
/** What the modulation matrix reads of a source: its output in -1..1 and its amount. */
class ModulationSource
{
public:
    virtual ~ModulationSource() = default;
    virtual float getOutput() const = 0;
    virtual float getAmount() const = 0;
};
} // namespace vnt
