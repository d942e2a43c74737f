#pragma once

#include "framework/ui/WindowVisibility.h"
#include "plugin/editor/InfoComponent.h"
#include "plugin/editor/InterceptNodeComponent.h"
#include "plugin/editor/LargeInfoComponent.h"
#include "plugin/editor/ParameterNodeComponent.h"
#include "plugin/processor/ParameterCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

/** Edits one curve of one stage: draws it with the engine's formula, shows the two end values as
    square handles on the left and right edges and every switched-on node as a round handle, and
    lets the user move, add, remove and reshape them with the mouse.

    Every edit goes through the parameters' gesture setter, so hosts record it and the engine
    evaluates the curve again on its own. What is drawn and where the handles sit follows the
    parameters' modulated values, which the audio thread refreshes: an edit shows after that
    refresh. An 8 ms timer re-places the handles and re-samples the curve while the editor is
    showing (a hidden one starts it again when it is shown or painted); it allocates nothing and
    repaints nothing (the window repaints itself).

    Drag rules (Ctrl is the command key on other systems):
    - end handle: both end handles move together; with Shift only the pressed one; with Ctrl both
      end handles and all nodes, switched off or not, the nodes only vertically;
    - node: that node alone; with Ctrl all nodes, switched off or not. */
template <int numNodes> class ParameterCurveEditor : public juce::Component, public juce::Timer
{
    static_assert(numNodes > 0 && numNodes <= ParameterCurve::numNodes, "a curve has 16 nodes");

public:
    explicit ParameterCurveEditor(ParameterCurve* curveToEdit)
        : curve(curveToEdit), leftNode(&info, &inspector, &curveToEdit->intercept, true),
          rightNode(&info, &inspector, &curveToEdit->intercept, false),
          nodes(makeNodes(std::make_index_sequence<static_cast<size_t>(numNodes)>{}))
    {
        startTimer(8);

        const int size = 2 * leftNode.radius;
        for (int end = 0; end < 2; ++end)
        {
            auto& handle = end == 0 ? leftNode : rightNode;
            handle.setSize(size, size);
            handle.onDrag = [this, end](juce::Point<int> p, juce::ModifierKeys mods) { onNodeDrag(end, p, mods); };
            handle.onMouseUp = [this](juce::ModifierKeys) { stopEndDrags(); };
            addAndMakeVisible(handle);
            handle.updatePosition();
        }

        for (auto& handle : nodes)
        {
            handle.onDrag = [this, &handle](juce::Point<int> p, juce::ModifierKeys mods)
            {
                for (auto& n : nodes)
                    followIf(n, mods.isCommandDown() || &n == &handle, p, 0);
            };
            handle.onMouseUp = [this](juce::ModifierKeys) { stopNodeDrags(); };
            addAndMakeVisible(handle);
            handle.updatePosition();
        }

        addChildComponent(info);
        info.setBounds(0, 0, 8 * sizeUnit, 4 * sizeUnit);
        addChildComponent(inspector);
        inspector.setBounds(sizeUnit, sizeUnit, 18 * sizeUnit, 8 * sizeUnit);
        setVisible(false);
    }

    explicit ParameterCurveEditor(ParameterCurve& curveToEdit) : ParameterCurveEditor(&curveToEdit) {}

    ~ParameterCurveEditor() override { stopTimer(); }

    /** A right click on the background opens `createMenu`'s menu at the press, downwards. */
    void mouseDown(const juce::MouseEvent& event) override
    {
        if (!event.mods.isRightButtonDown() || !createMenu)
            return;
        // No result callback; the menu drops its choice if this editor goes while it is open. The
        // target is the press's own place, one pixel in size: the framework applies the preferred
        // direction only to a target area that is not empty, and opens a menu for an empty one
        // upwards from it in the lower half of the screen.
        createMenu().showMenuAsync(
            juce::PopupMenu::Options()
                .withTargetScreenArea(juce::Rectangle<int>(event.getScreenX(), event.getScreenY(), 1, 1))
                .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards)
                .withStandardItemHeight(28)
                .withDeletionCheck(*this));
    }

    /** Dragging on the background shows the position and value under the mouse. */
    void mouseDrag(const juce::MouseEvent& event) override
    {
        if (info.attachedNode != nullptr)
            return;
        const int w = getWidth(), h = getHeight();
        if (event.x >= 0 && event.x < w && event.y >= 0 && event.y < h)
        {
            info.setValues(static_cast<float>(event.x) / static_cast<float>(w),
                           1.0f - static_cast<float>(event.y) / static_cast<float>(h));
            info.setVisible(true);
        }
        else
            info.setVisible(false);
    }

    void mouseUp(const juce::MouseEvent&) override
    {
        if (info.attachedNode == nullptr)
            info.setVisible(false);
    }

    /** Switches on the first node that is off, at the click. */
    void mouseDoubleClick(const juce::MouseEvent& event) override
    {
        if (getWidth() <= 0 || getHeight() <= 0)
            return;
        for (auto& handle : nodes)
        {
            auto& node = *handle.node;
            if (node.on.typedModulatedValue)
                continue;
            node.x.setValueWithGesture(static_cast<float>(event.x) / static_cast<float>(getWidth()));
            node.y.setValueWithGesture(1.0f - static_cast<float>(event.y) / static_cast<float>(getHeight()));
            node.on.setValueWithGesture(1.0f);
            handle.setCentrePosition(event.x, event.y);
            handle.setVisible(true);
            timerCallback();
            return;
        }
    }

    void paint(juce::Graphics& g) override
    {
        // Shown again through a parent or the host's window: the steps resume with this frame.
        if (!isTimerRunning())
            startTimer(8);
        if (paintCurve)
        {
            paintCurve(g, getLocalBounds().toFloat(), curvePath);
            return;
        }
        g.setColour(juce::Colours::white.withBrightness(0.45f));
        g.strokePath(curvePath, juce::PathStrokeType(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    void resized() override
    {
        const int n = static_cast<int>(static_cast<float>(getWidth()) * 0.5f);
        samples.resize(static_cast<size_t>(std::max(0, n)), 0.0f);
        positions.resize(samples.size());
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = static_cast<float>(i) / static_cast<float>(positions.size());
        curvePath.clear();
        curvePath.preallocateSpace(3 * static_cast<int>(samples.size()) + 3);

        const int w = inspector.getWidth(), h = inspector.getHeight();
        const int bottom = getHeight() - std::min(getHeight(), 12);
        const int m = std::min(bottom, h);
        inspector.setTopLeftPosition((getWidth() - w) / 2, (bottom - m) + (m - h) / 2);

        timerCallback();
    }

    void visibilityChanged() override
    {
        if (vnt::ui::WindowVisibility::isVisibleOnDesktop(*this) && !isTimerRunning())
        {
            startTimer(8);
            timerCallback();
        }
    }

    /** Re-places the handles and re-samples the curve from the parameters' current values. The
        timer stops while nobody sees the editor: 35 of them would otherwise step every 8 ms. */
    void timerCallback() override
    {
        if (!vnt::ui::WindowVisibility::isVisibleOnDesktop(*this))
            stopTimer();
        leftNode.updatePosition();
        rightNode.updatePosition();
        for (auto& handle : nodes)
            handle.updatePosition();

        const int n = static_cast<int>(samples.size());
        curvePath.clear();
        if (n == 0)
            return;

        // The engine's own formula over evenly spaced positions, without the engine's final limit
        // to 0..1: what lies outside falls outside the editor's area.
        const auto& intercept = curve->intercept;
        intercept.fillBaseline(samples.data(), positions.data(), n);
        const float left = intercept.l.typedModulatedValue;
        const float right = intercept.r.typedModulatedValue;
        for (const auto& handle : nodes)
            handle.node->addContribution(samples.data(), positions.data(), n, left, right);

        const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
        curvePath.startNewSubPath(0.0f, (1.0f - samples[0]) * h);
        for (int i = 1; i < n; ++i)
            curvePath.lineTo(static_cast<float>(i) * w / static_cast<float>(n),
                             (1.0f - samples[static_cast<size_t>(i)]) * h);
    }

    /** The drag callback of the end handles: `end` 0 is the left one, 1 the right one, `pressPoint`
        is in this editor's coordinates (the mouse's place when the modifiers changed mid-drag).
        Handles the rule names follow the mouse; the others stop. */
    void onNodeDrag(int end, juce::Point<int> pressPoint, juce::ModifierKeys mods)
    {
        const bool all = mods.isCommandDown();
        const bool onlyPressed = !all && mods.isShiftDown();
        followIf(leftNode, !onlyPressed || end == 0, pressPoint, 0);
        followIf(rightNode, !onlyPressed || end == 1, pressPoint, 0);
        for (auto& handle : nodes)
            followIf(handle, all, pressPoint, 1);
    }

    /** The edited curve; it outlives the editor. */
    ParameterCurve* const curve;
    /** Curve values at evenly spaced positions, one per two pixels of width. */
    std::vector<float> samples;
    InterceptNodeComponent leftNode, rightNode;
    std::array<ParameterNodeComponent, static_cast<size_t>(numNodes)> nodes;
    /** The hover read-out. */
    InfoComponent info;
    /** The movable inspector. */
    LargeInfoComponent inspector;
    /** The read-out's and the inspector's size step. */
    static constexpr int sizeUnit = 10;
    juce::Path curvePath;
    std::function<void(juce::Graphics&, juce::Rectangle<float>, const juce::Path&)> paintCurve;
    std::function<juce::PopupMenu()> createMenu;

private:
    template <size_t... I> std::array<ParameterNodeComponent, sizeof...(I)> makeNodes(std::index_sequence<I...>)
    {
        return {ParameterNodeComponent(&info, &inspector, &curve->nodes[I])...};
    }

    /** Drags or stops one handle by the rule just applied; a handle already being dragged keeps
        its offset from the mouse. */
    static void followIf(NodeComponent& handle, bool follow, juce::Point<int> point, int mode)
    {
        if (follow)
            handle.startDrag(point, mode);
        else
            handle.stopDrag();
    }

    void stopEndDrags()
    {
        leftNode.stopDrag();
        rightNode.stopDrag();
        stopNodeDrags();
    }

    void stopNodeDrags()
    {
        for (auto& handle : nodes)
            handle.stopDrag();
    }

    /** The positions of `samples`, worked out when the width changes. */
    std::vector<float> positions;

    JUCE_DECLARE_NON_COPYABLE(ParameterCurveEditor)
};
