#include "framework/parameters/HostValueEcho.h"

#include <cmath>

namespace vnt
{
HostValueEcho::HostValueEcho(std::vector<juce::AudioProcessorParameter*> parametersToEcho)
    : slots(parametersToEcho.size())
{
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].parameter = parametersToEcho[i];
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store(juce::Thread::getCurrentThreadId());
    startTimer(intervalMs);
}

HostValueEcho::~HostValueEcho()
{
    stopTimer();
}

bool HostValueEcho::isMessageThread() const noexcept
{
    return juce::Thread::getCurrentThreadId() == messageThread.load(std::memory_order_relaxed);
}

void HostValueEcho::raiseUnlessOnMessageThread() noexcept
{
    if (!isMessageThread())
        pending.store(true, std::memory_order_release);
}

void HostValueEcho::written(const juce::AudioProcessorParameter* parameter, float normalisedValue) noexcept
{
    for (auto& slot : slots)
        if (slot.parameter == parameter)
            slot.value.store(normalisedValue, std::memory_order_release);
    raiseUnlessOnMessageThread();
}

void HostValueEcho::putBack()
{
    bool wroteAny = false;
    for (auto& slot : slots)
    {
        float engineValue = slot.value.load(std::memory_order_acquire);
        if (std::isnan(engineValue) || slot.parameter->getValue() == engineValue)
            continue;
        // The engine may write a newer value between the load and the write below: it is written
        // again, so that the last value the parameter holds is never older than the engine's.
        for (;;)
        {
            slot.parameter->beginChangeGesture();
            slot.parameter->setValueNotifyingHost(engineValue);
            slot.parameter->endChangeGesture();
            wroteAny = true;
            const float latest = slot.value.load(std::memory_order_acquire);
            if (latest == engineValue)
                break;
            engineValue = latest;
        }
    }
    if (wroteAny)
        raiseUnlessOnMessageThread();
}

void HostValueEcho::sendPending()
{
    sending.store(true);
    if (pending.exchange(false))
        sendValues();
    sending.store(false);
}

void HostValueEcho::sendValues()
{
    // A write after the flag was cleared raises it again and is sent at the next tick.
    for (auto& slot : slots)
    {
        const float engineValue = slot.value.load(std::memory_order_acquire);
        if (std::isnan(engineValue))
            continue;
        slot.parameter->beginChangeGesture();
        slot.parameter->sendValueChangedMessageToListeners(engineValue);
        slot.parameter->endChangeGesture();
    }
}

void HostValueEcho::timerCallback()
{
    messageThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    sendPending();
    tickCount.fetch_add(1, std::memory_order_acq_rel);
}
} // namespace vnt
