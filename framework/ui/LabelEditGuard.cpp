/*
 * Listens to the label so that, only while its editor shows, it also listens to the desktop's
 * focus changes and to every mouse press and wheel; focus that moves inside the label's window is
 * handed back to the editor, and a press or wheel elsewhere ends the edit through
 * endEditAsClickElsewhere.
 */
#include "framework/ui/LabelEditGuard.h"

namespace vnt::ui
{
LabelEditGuard::LabelEditGuard(ModelessLabel& labelToGuard) : label(labelToGuard)
{
    label.addListener(this);
}

LabelEditGuard::~LabelEditGuard()
{
    // Desktop listeners go first, so no focus or mouse event reaches a guard being destroyed.
    stopWatching();
    label.removeListener(this);
}

void LabelEditGuard::editorShown(juce::Label*, juce::TextEditor&)
{
    auto& desktop = juce::Desktop::getInstance();
    // Recorded on every opening, even when already watching, so a reopened editor ignores only its
    // own press.
    pressesAtOpening = desktop.getMouseButtonClickCounter();
    if (watching)
        return;
    watching = true;
    desktop.addFocusChangeListener(this);
    desktop.addGlobalMouseListener(this);
}

void LabelEditGuard::editorHidden(juce::Label*, juce::TextEditor&)
{
    stopWatching();
}

void LabelEditGuard::stopWatching()
{
    if (!watching)
        return;
    watching = false;
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeFocusChangeListener(this);
    desktop.removeGlobalMouseListener(this);
}

bool LabelEditGuard::isOnEditor(const juce::Component* component) const
{
    auto* editor = label.getCurrentTextEditor();
    return editor != nullptr && (component == editor || editor->isParentOf(component));
}

void LabelEditGuard::globalFocusChanged(juce::Component* focused)
{
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr || focused == nullptr || isOnEditor(focused) || !editor->isShowing())
        return;
    auto* window = label.getTopLevelComponent();
    // Focus that left the label's window is left where it went.
    if (focused != window && !window->isParentOf(focused))
        return;
    editor->grabKeyboardFocus();
}

void LabelEditGuard::mouseDown(const juce::MouseEvent& event)
{
    if (juce::Desktop::getInstance().getMouseButtonClickCounter() == pressesAtOpening ||
        isOnEditor(event.eventComponent))
        return;
    label.endEditAsClickElsewhere();
}

void LabelEditGuard::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails&)
{
    if (!isOnEditor(event.eventComponent))
        label.endEditAsClickElsewhere();
}
} // namespace vnt::ui
