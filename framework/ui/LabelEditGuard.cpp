#include "framework/ui/LabelEditGuard.h"

namespace vnt::ui
{
LabelEditGuard::LabelEditGuard(WindowModalLabel& labelToGuard) : label(labelToGuard)
{
    label.addListener(this);
}

LabelEditGuard::~LabelEditGuard()
{
    stopWatching();
    label.removeListener(this);
}

void LabelEditGuard::editorShown(juce::Label*, juce::TextEditor&)
{
    if (watching)
        return;
    watching = true;
    auto& desktop = juce::Desktop::getInstance();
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

void LabelEditGuard::globalFocusChanged(juce::Component* focused)
{
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr || focused == nullptr || focused == editor || editor->isParentOf(focused) ||
        !editor->isShowing())
        return;
    auto* window = label.getTopLevelComponent();
    if (focused != window && !window->isParentOf(focused))
        return;
    editor->grabKeyboardFocus();
}

void LabelEditGuard::mouseDown(const juce::MouseEvent& event)
{
    // A press in the label's own window was held back until the framework had ended the edit; one
    // in another window was not, and ends it now.
    if (label.isBeingEdited() && WindowModalLabel::isInAnotherWindow(label, event.eventComponent))
        endEditAsClickElsewhere();
}

void LabelEditGuard::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails&)
{
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr || event.eventComponent == editor || editor->isParentOf(event.eventComponent))
        return;
    endEditAsClickElsewhere();
}

void LabelEditGuard::endEditAsClickElsewhere()
{
    static_cast<juce::Component&>(label).inputAttemptWhenModal();
}
} // namespace vnt::ui
