#include "framework/ui/Timer.h"

Timer::~Timer()
{
    // Stop before `callback` goes, so that no tick can reach a half-destroyed function.
    stopTimer();
}

void Timer::timerCallback()
{
    if (callback)
        callback();
}
