#pragma once

// The record of a device's arrival that Windows hands its windows with WM_DEVICECHANGE.

#include <windows.h>
// After windows.h, whose types it uses.
#include <cstring>
#include <dbt.h>
#include <vector>

// A serial port named NAME when port is set, else a drive (E:).
inline std::vector<char> ArrivalRecord(bool port, const char *name) {
    std::vector<char> record;
    if (port) {
        record.assign(sizeof(DEV_BROADCAST_PORT_A) + std::strlen(name), 0);
        auto *header = reinterpret_cast<DEV_BROADCAST_PORT_A *>(record.data());
        header->dbcp_devicetype = DBT_DEVTYP_PORT;
        std::memcpy(header->dbcp_name, name, std::strlen(name) + 1);
    } else {
        record.assign(sizeof(DEV_BROADCAST_VOLUME), 0);
        auto *volume = reinterpret_cast<DEV_BROADCAST_VOLUME *>(record.data());
        volume->dbcv_devicetype = DBT_DEVTYP_VOLUME;
        volume->dbcv_unitmask = 1 << ('E' - 'A');
    }
    reinterpret_cast<DEV_BROADCAST_HDR *>(record.data())->dbch_size = DWORD(record.size());
    return record;
}
