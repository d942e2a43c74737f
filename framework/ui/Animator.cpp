#include "framework/ui/Animator.h"

namespace vnt
{
Animator::~Animator()
{
    stopTimer();
    if (component != nullptr)
        component->removeMouseListener(this);
}

void Animator::setComponent(juce::Component& componentToFollow)
{
    if (component != nullptr)
        component->removeMouseListener(this);
    component = &componentToFollow;
    componentToFollow.addMouseListener(this, false);
}

void Animator::enableFade(float fadeInMilliseconds, float fadeOutMilliseconds)
{
    framesPerSecond = 60.0f;
    fadeInMs = fadeInMilliseconds;
    fadeOutMs = fadeOutMilliseconds;
    enabled = true;
}

int Animator::getFrameIntervalMs() const
{
    const int framesPerSecondWhole = static_cast<int>(framesPerSecond);
    return framesPerSecondWhole >= 1 ? 1000 / framesPerSecondWhole : 0;
}

void Animator::startFading()
{
    if (const int interval = getFrameIntervalMs(); interval > 0)
        startTimer(interval);
    else
        stopTimer();
}

void Animator::mouseEnter(const juce::MouseEvent&)
{
    if (!enabled || isTimerRunning())
        return;
    startFading();
}

void Animator::timerCallback()
{
    if (component == nullptr)
    {
        stopTimer();
        return;
    }

    // A button held down elsewhere means another component is being dragged: passing over this
    // one must not light it.
    const auto buttons = juce::ModifierKeys::currentModifiers;
    const bool foreignPress =
        !component->isMouseButtonDown() &&
        (buttons.isLeftButtonDown() || buttons.isRightButtonDown() || buttons.isMiddleButtonDown());

    const auto p = component->getMouseXYRelative();
    const bool inside = p.x >= 0 && p.x < component->getWidth() && p.y >= 0 && p.y < component->getHeight();
    const bool active = (inside && component->hitTest(p.x, p.y) && !foreignPress) || component->isMouseOverOrDragging();

    const auto period = static_cast<float>(getTimerInterval());
    const float delta = active ? period / fadeInMs : -period / fadeOutMs;
    const float newValue = juce::jlimit(0.0f, 1.0f, value + delta);

    // An owner may draw from where the pointer really is (a tab's hover buttons). The framework's
    // idea of it can lag behind (a window opened under a position it last saw elsewhere, events
    // still queued), and the value then holds while the pointer crosses the edge unannounced.
    if (newValue != value || inside != pointerWasInside)
        component->repaint();
    pointerWasInside = inside;
    // At rest nothing needs stepping: the next mouse entry starts the timer again. (Also when the
    // value never left 0, for instance when the pointer only brushed past.)
    if (newValue == 0.0f)
        stopTimer();
    value = newValue;
}
} // namespace vnt
