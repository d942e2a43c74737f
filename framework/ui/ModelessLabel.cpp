#include "framework/ui/ModelessLabel.h"

namespace vnt::ui
{
void ModelessLabel::openEditor()
{
    // The framework's label enters the modal state at the end of opening its editor; leaving it at
    // once ends it before any other event is handled.
    const bool wasModal = isCurrentlyModal(false);
    showEditor();
    if (!wasModal && isCurrentlyModal(false))
        exitModalState(0);
}

void ModelessLabel::endEditAsClickElsewhere()
{
    if (isBeingEdited())
        static_cast<juce::Component&>(*this).inputAttemptWhenModal();
}
} // namespace vnt::ui
