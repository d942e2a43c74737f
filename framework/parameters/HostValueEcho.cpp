#include "framework/parameters/HostValueEcho.h"

namespace vnt
{
HostValueEcho::HostValueEcho(std::vector<juce::AudioProcessorParameter*> parametersToEcho)
    : parameters(std::move(parametersToEcho))
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store(juce::Thread::getCurrentThreadId());
    startTimer(intervalMs);
}

HostValueEcho::~HostValueEcho()
{
    stopTimer();
}

void HostValueEcho::written() noexcept
{
    if (juce::Thread::getCurrentThreadId() != messageThread.load(std::memory_order_relaxed))
        pending.store(true, std::memory_order_release);
}

void HostValueEcho::timerCallback()
{
    messageThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    if (!pending.exchange(false, std::memory_order_acq_rel))
        return;
    // The value the plug-in holds now: a later write off this thread raises the flag again.
    for (auto* parameter : parameters)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->getValue());
        parameter->endChangeGesture();
    }
}
} // namespace vnt
