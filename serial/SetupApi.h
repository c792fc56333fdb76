#pragma once

#include <string>

// The device set-up services that port discovery reads, counted per acquisition. Each
// activation of the main window acquires them and its close releases them once. Defined
// with discovery, in its platform file: on Windows the first acquisition loads SetupApi.dll
// and the last release unloads it (CPortDiscovery_win.cpp); Linux only counts.
bool AcquireSetupApi();
void ReleaseSetupApi();

// The kernel's device tree the services read, "/sys" unless a test points it elsewhere;
// unused on Windows.
const std::string &SysfsRoot();
void SetSysfsRoot(const std::string &root);
