#pragma once

#include "fetch/CaptureLog.h"
#include "upload/UploadFlags.h"

#include <functional>
#include <string>
#include <string_view>

// The capture of the bytes a clock sends when it hands over its stored data: each byte
// but CAN goes into the log as decimal text, one record a line; CAN and every byte 3 are
// answered with ACK. Knows nothing of windows or ports: the answer is a callback.
//
// A record of a known type is logged by its layout: its data bytes, end byte and checksum
// stay on its line whatever their values. Anywhere else a byte is judged by its value.
class TCapture {
public:
    // sendAck writes one ACK to the clock; flags.Acknowledged is set after each byte 3's.
    TCapture(TUploadFlags &flags, std::function<void()> sendAck);

    // Creates the log anew and starts a capture. A failure leaves the flags as they were.
    void Open(const std::string &path);
    // Writes out the buffer and closes the log.
    void Close();
    // Writes out the buffer while the capture goes on, e.g. before the log is read.
    void Flush();
    bool IsOpen() const { return FLog.IsOpen(); }

    // The bytes of one received-data event, in order. An error stops at the failing byte.
    void Take(std::string_view bytes);

    // A record has ended: a start byte now begins a new line.
    bool FrameEnded = false;
    // No start byte yet since the capture was opened.
    bool AwaitingFirstRecord = false;
    // The records begun in the log since it was opened, one a line.
    long Records = 0;
    // A record has begun and its end has not come.
    bool RecordCutShort() const { return !AwaitingFirstRecord && !FrameEnded; }

private:
    // Where the next byte stands. Type to Checksum: inside a record of a known type.
    enum class TPlace { ByValue, Type, Data, End, Checksum };

    void TakeByValue(unsigned char byte);
    // A comma and the byte's digits.
    void Log(unsigned char byte);
    // ACK for CAN and for byte 3, whatever the byte's place.
    void Answer(unsigned char byte);

    TUploadFlags &FFlags;
    std::function<void()> FSendAck;
    TCaptureLog FLog;
    TPlace FPlace = TPlace::ByValue;
    int FDataLeft = 0;
    // Something is in the log, so a new line needs the end of the one before.
    bool FLogged = false;
};
