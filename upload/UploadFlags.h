#pragma once

// Handshake flags the port's received-data handler sets and the transfer's waits read; the
// capture sets Acknowledged too.
struct TUploadFlags {
    bool Acknowledged = false;
    bool PacketAcknowledged = false;
    bool Rejected = false;
    bool Cancelled = false;
    int ResendCount = 0;
};
