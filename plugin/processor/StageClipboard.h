#pragma once

#include "plugin/processor/SpectralDynamicsProcessor.h"

#include <memory>

/** The process-wide stage clipboard: a weak reference to the parameters of the stage last copied. */
using ParametersClipboard = juce::WeakReference<SpectralDynamicsProcessor::Parameters>;

/** Returns the clipboard shared by every instance alive now; a new, empty one once none holds it. */
std::shared_ptr<ParametersClipboard> getParametersClipboard();

/** The clipboard now refers to `source`; its values are read only when pasted. */
void copyStage(ParametersClipboard& clipboard, SpectralDynamicsProcessor::Parameters& source);

/** Writes the copied stage's current nodes, end values, type and switches into `destination`, one
    change gesture each. Does nothing (and returns false) once the copied stage is gone. */
bool pasteStage(const ParametersClipboard& clipboard, SpectralDynamicsProcessor::Parameters& destination);
