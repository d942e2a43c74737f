/*
 * Walks a group's parameters, then each subgroup in turn, either restoring defaults and unlinking
 * modulation or refreshing modulated values.
 */
#include "framework/ParameterGroup.h"

#include "framework/AudioParameter.h"
#include "framework/AudioProcessorStateHolder.h"

namespace vnt
{
void ParameterGroup::resetToDefaults()
{
    for (auto* p : parameters)
    {
        // The default comes from the underlying parameter and is applied in normalised form.
        p->setNormalisedValue(p->parameter->getDefaultValue());
        p->holder->modulators.removeTarget(p->id);
    }
    for (auto* g : subgroups)
        g->resetToDefaults();
}

void ParameterGroup::updateAll()
{
    for (auto* p : parameters)
        p->updateModulatedValue();
    for (auto* g : subgroups)
        g->updateAll();
}
} // namespace vnt
