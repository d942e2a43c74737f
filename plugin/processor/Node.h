#pragma once

#include <atomic>

/** What both node kinds share: the flag that asks the owning stage to evaluate the curve again.
    Any thread may set it; only the audio thread's curve refresh tests and clears it. */
class Node
{
public:
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    /** Called from the listeners of the node's parameters, on the thread that changed them. */
    void markChanged() noexcept { changed.store(true); }

    std::atomic<bool> changed{false};

protected:
    ~Node() = default;
};
