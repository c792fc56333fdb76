// rz8-device-arrival KIND NAME: tells every top-level window that a device arrived, as
// Windows does: KIND "port" a serial port NAME, "volume" a drive. Sent, not posted, so that
// the record reaches other processes.
#include "DeviceArrival.h"

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    std::vector<char> record = ArrivalRecord(std::strcmp(argv[1], "port") == 0, argv[2]);
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                               reinterpret_cast<LPARAM>(record.data()), SMTO_ABORTIFHUNG, 10000,
                               &answer)
               ? 0
               : 1;
}
