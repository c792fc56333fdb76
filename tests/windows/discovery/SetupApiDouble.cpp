// A SetupApi.dll of the tests' own, which wine loads in place of its own: it plays the
// device sets of the Ports class from a file and checks what it is handed as the platform
// would. Each line of the file named by RZ8_SETUPAPI_DEVICES is one member, in order:
//   port NAME PATH      a serial port: its "PortName" and its device path
//   nodetail NAME PATH  a member whose detail record cannot be fetched
//   noname NAME PATH    a device whose key has no "PortName"
//   nokey NAME PATH     a device whose key cannot be opened
//   noset               the platform gives no device set
// Each call ("SetupDiGetClassDevsA" only for a set given), and the library's load and
// unload, is a line of the file named by RZ8_SETUPAPI_LOG.
#define _SETUPAPI_
#include <windows.h>
// After windows.h, whose types it uses.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <setupapi.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr GUID PortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

struct TMember {
    std::string Kind, Name, Path;
};

struct TDeviceSet {
    std::vector<TMember> Members;
};

// The sets this library made; others are wine's own.
std::set<HDEVINFO> Played;

// Wine's own entry point NAME, typed as the one given.
template <typename F> F Builtin(F, const char *name) {
    static const HMODULE library = [] {
        char folder[MAX_PATH] = {};
        GetSystemDirectoryA(folder, sizeof folder);
        return LoadLibraryA((std::string(folder) + "\\setupapi.dll").c_str());
    }();
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(library, name)));
}

std::string Variable(const char *name) {
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? value : "";
}

void Log(const std::string &line) {
    const std::string path = Variable("RZ8_SETUPAPI_LOG");
    if (!path.empty())
        std::ofstream(path, std::ios::app | std::ios::binary) << line << '\n';
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

const TMember *Member(HDEVINFO set, DWORD index) {
    const auto *devices = static_cast<const TDeviceSet *>(set);
    return index < devices->Members.size() ? &devices->Members[index] : nullptr;
}

// The key the platform keeps for the device, made here under the user's part of the registry.
HKEY DeviceKey(DWORD index, const TMember &member) {
    const std::string path = "Software\\RZ8 SetupApi double\\" + std::to_string(index);
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    if (member.Kind != "noname")
        RegSetValueExA(key, "PortName", 0, REG_SZ,
                       reinterpret_cast<const BYTE *>(member.Name.c_str()),
                       DWORD(member.Name.size() + 1));
    RegCloseKey(key);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    return key;
}

} // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID *ClassGuid, PCSTR Enumerator, HWND, DWORD Flags) {
    if (!ClassGuid || !IsEqualGUID(*ClassGuid, PortsClass) || Enumerator ||
        Flags != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {
        Log("SetupDiGetClassDevsA refused");
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto *set = new TDeviceSet;
    std::ifstream file(Variable("RZ8_SETUPAPI_DEVICES"));
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        TMember member;
        words >> member.Kind >> member.Name >> member.Path;
        if (member.Kind == "noset") {
            delete set;
            Log("SetupDiGetClassDevsA no set");
            SetLastError(ERROR_INVALID_DATA);
            return INVALID_HANDLE_VALUE;
        }
        if (!member.Kind.empty())
            set->Members.push_back(member);
    }
    Log("SetupDiGetClassDevsA");
    Played.insert(set);
    return set;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID *InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
    Log("SetupDiEnumDeviceInterfaces " + std::to_string(MemberIndex));
    if (DeviceInfoData || !InterfaceClassGuid || !IsEqualGUID(*InterfaceClassGuid, PortsClass))
        return Fail(ERROR_INVALID_PARAMETER);
    if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    if (!Member(DeviceInfoSet, MemberIndex))
        return Fail(ERROR_NO_MORE_ITEMS);
    DeviceInterfaceData->InterfaceClassGuid = PortsClass;
    DeviceInterfaceData->Flags = SPINT_ACTIVE;
    DeviceInterfaceData->Reserved = MemberIndex;
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet,
                                             PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A Detail,
                                             DWORD DetailSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData) {
    Log(Detail ? "SetupDiGetDeviceInterfaceDetailA detail" : "SetupDiGetDeviceInterfaceDetailA");
    if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        (DeviceInfoData && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)))
        return Fail(ERROR_INVALID_USER_BUFFER);
    const DWORD index = DWORD(DeviceInterfaceData->Reserved);
    const TMember *member = Member(DeviceInfoSet, index);
    if (!member)
        return Fail(ERROR_INVALID_PARAMETER);
    const DWORD required =
        DWORD(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + member->Path.size() + 1);
    if (RequiredSize)
        *RequiredSize = required;
    if (!Detail)
        return Fail(DetailSize ? ERROR_INVALID_USER_BUFFER : ERROR_INSUFFICIENT_BUFFER);
    if (Detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        return Fail(ERROR_INVALID_USER_BUFFER);
    if (DetailSize < required)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (member->Kind == "nodetail")
        return Fail(ERROR_NOT_FOUND);
    std::memcpy(Detail->DevicePath, member->Path.c_str(), member->Path.size() + 1);
    if (DeviceInfoData) {
        DeviceInfoData->ClassGuid = PortsClass;
        DeviceInfoData->DevInst = index;
    }
    return TRUE;
}

HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 DWORD Scope, DWORD HwProfile, DWORD KeyType, REGSAM samDesired) {
    Log("SetupDiOpenDevRegKey");
    const TMember *member = DeviceInfoData && DeviceInfoData->cbSize == sizeof(SP_DEVINFO_DATA)
                                ? Member(DeviceInfoSet, DeviceInfoData->DevInst)
                                : nullptr;
    if (!member || Scope != DICS_FLAG_GLOBAL || HwProfile != 0 || KeyType != DIREG_DEV ||
        samDesired != KEY_READ || member->Kind == "nokey") {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    return DeviceKey(DeviceInfoData->DevInst, *member);
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    if (!Played.erase(DeviceInfoSet))
        return Builtin(&SetupDiDestroyDeviceInfoList,
                       "SetupDiDestroyDeviceInfoList")(DeviceInfoSet);
    Log("SetupDiDestroyDeviceInfoList");
    delete static_cast<TDeviceSet *>(DeviceInfoSet);
    return TRUE;
}

// Wine's own user32 and gdi32 read the displays' details through this library once it is
// loaded in place of wine's: their calls are passed on to wine's own, loaded by its path.
HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID *ClassGuid, PCWSTR Enumerator, HWND Parent,
                                     DWORD Flags) {
    return Builtin(&SetupDiGetClassDevsW, "SetupDiGetClassDevsW")(ClassGuid, Enumerator, Parent,
                                                                  Flags);
}

HDEVINFO WINAPI SetupDiCreateDeviceInfoList(const GUID *ClassGuid, HWND Parent) {
    return Builtin(&SetupDiCreateDeviceInfoList, "SetupDiCreateDeviceInfoList")(ClassGuid, Parent);
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                  PSP_DEVINFO_DATA DeviceInfoData) {
    return Builtin(&SetupDiEnumDeviceInfo, "SetupDiEnumDeviceInfo")(DeviceInfoSet, MemberIndex,
                                                                    DeviceInfoData);
}

BOOL WINAPI SetupDiOpenDeviceInfoW(HDEVINFO DeviceInfoSet, PCWSTR DeviceInstanceId, HWND Parent,
                                   DWORD OpenFlags, PSP_DEVINFO_DATA DeviceInfoData) {
    return Builtin(&SetupDiOpenDeviceInfoW, "SetupDiOpenDeviceInfoW")(
        DeviceInfoSet, DeviceInstanceId, Parent, OpenFlags, DeviceInfoData);
}

BOOL WINAPI SetupDiGetDevicePropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                      const DEVPROPKEY *PropertyKey, DEVPROPTYPE *PropertyType,
                                      PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                      PDWORD RequiredSize, DWORD Flags) {
    return Builtin(&SetupDiGetDevicePropertyW, "SetupDiGetDevicePropertyW")(
        DeviceInfoSet, DeviceInfoData, PropertyKey, PropertyType, PropertyBuffer,
        PropertyBufferSize, RequiredSize, Flags);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        Log("load");
    else if (reason == DLL_PROCESS_DETACH)
        Log("unload");
    return TRUE;
}

} // extern "C"
