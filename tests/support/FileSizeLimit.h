#pragma once

#include <juce_core/juce_core.h>

#if !JUCE_WINDOWS
#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace test
{
/** Holds the process's file size limit at `bytes` for its life. The system then takes as many
    bytes of a write as fit and reports the short count, as a disk that fills up part-way does;
    SIGXFSZ is ignored meanwhile, so the write fails instead of ending the process. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &previous) != 0)
            return;
        rlimit limited = previous;
        limited.rlim_cur = std::min(bytes, previous.rlim_max);
        inForce = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        if (inForce)
            setrlimit(RLIMIT_FSIZE, &previous);
        if (previousHandler != SIG_ERR)
            std::signal(SIGXFSZ, previousHandler);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isInForce() const noexcept { return inForce; }

private:
    rlimit previous{};
    bool inForce = false;
    void (*previousHandler)(int) = SIG_ERR;
};
} // namespace test
#endif
