#include "serial/CPortDiscovery.h"
#include "serial/SetupApi.h"

#include <algorithm>

// Windows lists its ports through its device set-up services; until that step is here, no
// port is listed and the services are only counted.

namespace {

int SetupApiCount = 0;
// Windows has no device tree to read; the root is only kept for the callers that pass it on.
std::string TreeRoot;

} // namespace

TPortEnumeration EnumeratePresentPorts(const std::string &) {
    return {};
}

std::vector<std::string> SetupPortNames() {
    return {};
}

bool AcquireSetupApi() {
    return ++SetupApiCount > 0;
}

void ReleaseSetupApi() {
    SetupApiCount = std::max(SetupApiCount - 1, 0);
}

const std::string &SysfsRoot() {
    return TreeRoot;
}

void SetSysfsRoot(const std::string &root) {
    TreeRoot = root;
}
