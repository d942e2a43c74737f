/*
 * Copying stores only a reference: copyStage points the weak reference at a stage's parameters,
 * and pasteStage reads that stage's values as they are at paste time. The clipboard itself lives
 * while any caller holds the shared pointer.
 */
#include "plugin/processor/StageClipboard.h"

std::shared_ptr<ParametersClipboard> getParametersClipboard()
{
    // The lock makes the check-then-create atomic, so callers racing on an expired clipboard all
    // get the same new one.
    static juce::SpinLock lock;
    // Weak, so the clipboard is destroyed with its last holder and the next call starts empty.
    static std::weak_ptr<ParametersClipboard> shared;

    const juce::SpinLock::ScopedLockType sl(lock);
    if (auto live = shared.lock())
        return live;
    auto fresh = std::make_shared<ParametersClipboard>();
    shared = fresh;
    return fresh;
}

void copyStage(ParametersClipboard& clipboard, SpectralDynamicsProcessor::Parameters& source) { clipboard = &source; }

bool pasteStage(const ParametersClipboard& clipboard, SpectralDynamicsProcessor::Parameters& destination)
{
    auto* source = clipboard.get();
    if (source == nullptr)
        return false;

    // Switches are written as 1 or 0.
    const auto asFloat = [](bool b) { return b ? 1.0f : 0.0f; };
    for (size_t c = 0; c < source->curves.size(); ++c)
    {
        auto& from = source->curves[c];
        auto& to = destination.curves[c];
        for (size_t j = 0; j < from.nodes.size(); ++j)
        {
            to.nodes[j].x.setValueWithGesture(from.nodes[j].x.typedModulatedValue);
            to.nodes[j].y.setValueWithGesture(from.nodes[j].y.typedModulatedValue);
            to.nodes[j].w.setValueWithGesture(from.nodes[j].w.typedModulatedValue);
            to.nodes[j].q.setValueWithGesture(from.nodes[j].q.typedModulatedValue);
            to.nodes[j].on.setValueWithGesture(asFloat(from.nodes[j].on.typedModulatedValue));
        }
        to.intercept.l.setValueWithGesture(from.intercept.l.typedModulatedValue);
        to.intercept.r.setValueWithGesture(from.intercept.r.typedModulatedValue);
    }
    // The type goes over as its enumerator's integer value.
    destination.type.setValueWithGesture(static_cast<float>(static_cast<int>(source->type.typedModulatedValue.load())));
    destination.invert.setValueWithGesture(asFloat(source->invert.typedModulatedValue));
    destination.sidechain.setValueWithGesture(asFloat(source->sidechain.typedModulatedValue));
    destination.bypass.setValueWithGesture(asFloat(source->bypass.typedModulatedValue));
    return true;
}
