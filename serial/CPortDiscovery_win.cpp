#include "serial/CPortDiscovery.h"
#include "serial/EComPort.h"
#include "serial/SetupApi.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <windows.h>
// Only the records' and entry points' types: the entry points are looked up at run time.
#include <setupapi.h>

namespace {

// The Ports setup class, asked for as a device-interface class.
constexpr GUID PortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
constexpr DWORD PresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
// The room for a port name, its terminating zero included.
constexpr DWORD PortNameSize = 1025;

struct TSetupApi {
    HMODULE Library = nullptr;
    decltype(&SetupDiGetClassDevsA) GetClassDevs = nullptr;
    decltype(&SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces = nullptr;
    decltype(&SetupDiGetDeviceInterfaceDetailA) GetDeviceInterfaceDetail = nullptr;
    decltype(&SetupDiOpenDevRegKey) OpenDevRegKey = nullptr;
    decltype(&SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = nullptr;

    bool Usable() const {
        return GetClassDevs && EnumDeviceInterfaces && GetDeviceInterfaceDetail && OpenDevRegKey &&
               DestroyDeviceInfoList;
    }
};

TSetupApi SetupApi;
int SetupApiCount = 0;
// Windows has no device tree to read; the root is only kept for the callers that pass it on.
std::string TreeRoot;

template <typename F> void Find(F &entry, const char *name) {
    entry = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(SetupApi.Library, name)));
}

// The "PortName" value of the device's hardware key; empty when there is none to read.
std::string PortName(HDEVINFO set, SP_DEVINFO_DATA &device) {
    const HKEY key = SetupApi.OpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    char name[PortNameSize] = {};
    DWORD size = sizeof name;
    const LSTATUS read =
        RegQueryValueExA(key, "PortName", nullptr, nullptr, reinterpret_cast<BYTE *>(name), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS ? std::string(name, strnlen(name, sizeof name)) : std::string();
}

// The member's device path and port name; nothing when its detail cannot be had.
bool ReadMember(HDEVINFO set, SP_DEVICE_INTERFACE_DATA &member, TPresentPort &port) {
    DWORD required = 0;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    SetupApi.GetDeviceInterfaceDetail(set, &member, nullptr, 0, &required, &device);
    if (required == 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    // The record's fixed part is written even when the platform asks for less.
    const DWORD size = std::max<DWORD>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
    const auto buffer = std::make_unique<char[]>(size);
    auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A *>(buffer.get());
    detail->cbSize = sizeof *detail;
    if (!SetupApi.GetDeviceInterfaceDetail(set, &member, detail, size, nullptr, &device))
        return false;
    // The buffer is zero-filled, so the path ends within it unless the platform wrote past it.
    const size_t room = size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    port.DevicePath.assign(detail->DevicePath, strnlen(detail->DevicePath, room));
    port.Name = PortName(set, device);
    return true;
}

} // namespace

TPortEnumeration EnumeratePresentPorts(const std::string &) {
    TPortEnumeration result;
    if (!SetupApi.Usable()) {
        result.Error = ERROR_MOD_NOT_FOUND;
        return result;
    }
    const HDEVINFO set = SetupApi.GetClassDevs(&PortsClass, nullptr, nullptr, PresentInterfaces);
    if (set == INVALID_HANDLE_VALUE) {
        result.Error = std::max<int>(GetLastError(), 1);
        return result;
    }
    SP_DEVICE_INTERFACE_DATA member = {};
    member.cbSize = sizeof member;
    for (DWORD index = 0; SetupApi.EnumDeviceInterfaces(set, nullptr, &PortsClass, index, &member);
         ++index) {
        TPresentPort port;
        // A device without a usable port name has nothing the port component could open
        // from the list's entry: it is left out.
        if (ReadMember(set, member, port) && UsablePortName(port.Name))
            result.Ports.push_back(std::move(port));
    }
    SetupApi.DestroyDeviceInfoList(set);
    return result;
}

std::vector<std::string> SetupPortNames() {
    HKEY key = nullptr;
    LSTATUS status =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key);
    // The key is made when the first serial port's driver starts: a machine without serial
    // ports has none, which is no registry failure.
    if (status == ERROR_FILE_NOT_FOUND)
        return {};
    if (status != ERROR_SUCCESS)
        throw EComPort(CError_RegError, int(status));
    const std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)> closer(key,
                                                                                      RegCloseKey);
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char valueName[256];
        DWORD valueNameSize = sizeof valueName;
        char data[256];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        status = RegEnumValueA(key, index, valueName, &valueNameSize, nullptr, &type,
                               reinterpret_cast<BYTE *>(data), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS)
            return names;
        if (status != ERROR_SUCCESS)
            throw EComPort(CError_RegError, int(status));
        // A port's value is its name as text; anything else names no port to open.
        std::string name(data, strnlen(data, dataSize));
        if (type == REG_SZ && UsablePortName(name))
            names.push_back(std::move(name));
    }
}

bool AcquireSetupApi() {
    if (++SetupApiCount > 1)
        return SetupApi.Usable();
    if (!SetupApi.Library)
        SetupApi.Library = LoadLibraryA("SetupApi.dll");
    // Not loaded: the count stays raised, so the next activations do not try again.
    if (!SetupApi.Library)
        return false;
    Find(SetupApi.GetClassDevs, "SetupDiGetClassDevsA");
    Find(SetupApi.EnumDeviceInterfaces, "SetupDiEnumDeviceInterfaces");
    Find(SetupApi.GetDeviceInterfaceDetail, "SetupDiGetDeviceInterfaceDetailA");
    Find(SetupApi.OpenDevRegKey, "SetupDiOpenDevRegKey");
    Find(SetupApi.DestroyDeviceInfoList, "SetupDiDestroyDeviceInfoList");
    if (SetupApi.Usable())
        return true;
    ReleaseSetupApi();
    return false;
}

// A release without an acquisition is ignored, so the count never goes below 0.
void ReleaseSetupApi() {
    SetupApiCount = std::max(SetupApiCount - 1, 0);
    if (SetupApiCount > 0)
        return;
    if (SetupApi.Library)
        FreeLibrary(SetupApi.Library);
    SetupApi = {};
}

const std::string &SysfsRoot() {
    return TreeRoot;
}

void SetSysfsRoot(const std::string &root) {
    TreeRoot = root;
}
