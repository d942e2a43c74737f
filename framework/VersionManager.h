#pragma once
// Placeholder until the update checker lands.
#include <atomic>
#include <memory>

namespace vnt
{
class VersionManager
{
public:
    static std::shared_ptr<VersionManager> getInstance() { return std::make_shared<VersionManager>(); }
    std::atomic<bool> updateAvailable{false};
};
} // namespace vnt
