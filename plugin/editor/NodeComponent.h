#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class InfoComponent;
class LargeInfoComponent;

/** A draggable handle of a curve editor: the base of the end handles and the node handles.

    Which handles move together is the curve editor's business: a drag starts through `onDrag`
    (once the mouse has moved 3 px from the press) and ends through `onMouseUp`; the curve editor
    calls `startDrag` on every handle that should follow and `stopDrag` on the others. When Shift
    or Ctrl change during the drag, `onDrag` comes again with the mouse's place at that moment, so
    that the rule is applied anew without anything jumping. While a handle is being dragged its
    timer runs every 8 ms and writes the values under it. A press released without a drag opens
    the inspector instead.

    A drag ends where the button went up: on the release, every handle being dragged takes a last
    step at the release point. A drag step that finds no mouse button held ends the drag as the
    release would, since in a host the release itself may be held up (see `DisplayEventPump`). */
class NodeComponent : public juce::Component, public juce::Timer
{
public:
    NodeComponent(InfoComponent* info, LargeInfoComponent* inspector);
    ~NodeComponent() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    /** The drag step (every 8 ms while dragging): follows the mouse, or ends the drag when no
        mouse button is held any more. */
    void timerCallback() override;
    /** Moves the handle for the mouse at `mouse` (in the parent) and writes its values: the drag
        step of each kind of handle. */
    virtual void followMouse(juce::Point<int> mouse) = 0;

    /** Starts following the mouse: `pressPoint` is in the parent's coordinates; mode 0 moves
        freely, mode 1 only vertically. A handle already being dragged only takes the new mode and
        keeps its offset from the mouse. */
    void startDrag(juce::Point<int> pressPoint, int mode);
    /** Stops following the mouse and goes back to mode 0. */
    void stopDrag();
    /** Whether the handle follows the mouse (its timer runs). */
    bool isDragging() const { return isTimerRunning(); }
    /** The centre in the parent's coordinates, halves truncated. */
    juce::Point<int> getCentre() const;
    /** Whether the mouse is over the handle or dragging it: the paint's "active" look. */
    bool isHighlighted() const;

    /** A drag starts (press point in the parent) or its modifiers changed (the mouse's place in
        the parent now), with the modifiers. */
    std::function<void(juce::Point<int>, juce::ModifierKeys)> onDrag;
    /** The button went up (after a drag or a click), with the event's modifiers. */
    std::function<void(juce::ModifierKeys)> onMouseUp;
    /** Custom look: local bounds, and whether the mouse is over the handle or dragging it. */
    std::function<void(juce::Graphics&, juce::Rectangle<float>, bool)> onPaint;
    InfoComponent* const info;
    LargeInfoComponent* const inspector;
    /** 0 follows the mouse freely, 1 only vertically. */
    juce::uint8 dragMode = 0;
    /** Press point minus the handle's centre when the drag (re)started. */
    juce::Point<int> dragOffset;
    /** The centre last written by a node handle's drag step. */
    juce::Point<int> lastCentre;
    int radius = 12;
    /** Raw modifier flags (buttons included) when the drag rule was last applied, at the drag's
        start or anew: drag events and key changes with other flags apply it again. */
    int lastModifiers = 0;

private:
    void applyRuleIfModifiersChanged(const juce::ModifierKeys& modifiers);
    /** Ends the drag this handle's press started at `releasePoint` (in the parent): every handle
        being dragged takes its last step there, then `onMouseUp` stops them. */
    void endDrag(juce::Point<int> releasePoint, juce::ModifierKeys modifiers);
    /** The drag step found no button held and the release did not come: ends the drag as the
        release would, at the last place the drag events gave. */
    void endDragWithoutRelease();

    /** This handle's press, with a mouse, started the drag under way: its steps watch the mouse
        buttons for every handle that follows. */
    bool pressStartedDrag = false;
    /** The drag was ended before its release arrived: that release neither opens the inspector
        nor restarts anything. */
    bool dragEndedBeforeRelease = false;
    /** The mouse's place in the parent at the last drag event. */
    juce::Point<int> lastDragPoint;

    JUCE_DECLARE_NON_COPYABLE(NodeComponent)
};
