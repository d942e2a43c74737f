/*
 * Walks a group's parameters and then its subgroups recursively for resets and refreshes, and
 * registers the listeners that raise the group's touched flag.
 */
#include "framework/parameters/ParameterGroup.h"

#include "framework/parameters/AudioParameter.h"
#include "framework/state/AudioProcessorStateHolder.h"

namespace vnt
{
ParameterGroup::~ParameterGroup()
{
    // A derived group's parameter views are gone by now; the state they listened to is not.
    for (const auto& w : watched)
        w.state->removeParameterListener(w.id, this);
}

void ParameterGroup::watch(AudioParameter& parameter)
{
    parameter.addListener(this);
    parameter.touchedFlag = &touched;
    // The state and id are recorded so the destructor can remove this listener after the parameter
    // views are gone.
    watched.push_back({&parameter.holder->parameterState, parameter.id});
}

void ParameterGroup::resetToDefaults()
{
    for (auto* p : parameters)
    {
        p->setNormalisedValue(p->parameter->getDefaultValue());
        // Removing the target also drops any modulation that would otherwise offset the default.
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
