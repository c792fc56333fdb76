#include "fetch/Capture.h"

#include "fetch/RecordLayout.h"
#include "upload/Protocol.h"

#include <charconv>

TCapture::TCapture(TUploadFlags &flags, std::function<void()> sendAck)
    : FFlags(flags), FSendAck(std::move(sendAck)) {}

void TCapture::Open(const std::string &path) {
    FLog.Create(path);
    FrameEnded = false;
    AwaitingFirstRecord = true;
    Records = 0;
    FPlace = TPlace::ByValue;
    FDataLeft = 0;
    FLogged = false;
}

void TCapture::Close() {
    FLog.Close();
}

void TCapture::Flush() {
    FLog.Flush();
}

// The clock's answers depend on values alone, so every byte is answered as it would be
// anywhere; only what is logged, and where a line ends, follows the record's layout. A
// checksum 2 or a data byte 3 followed by a 2 would otherwise start a line inside a record.
void TCapture::Take(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (FPlace) {
        case TPlace::ByValue:
            TakeByValue(byte);
            break;
        case TPlace::Type:
            // A CAN is never logged, so the byte after it is the type the decoder reads.
            if (byte == CAN) {
                FSendAck();
                break;
            }
            FDataLeft = RecordFields(byte);
            if (FDataLeft == 0) {
                FPlace = TPlace::ByValue;
                TakeByValue(byte);
                break;
            }
            Log(byte);
            FPlace = TPlace::Data;
            break;
        case TPlace::Data:
            Log(byte);
            Answer(byte);
            if (--FDataLeft == 0)
                FPlace = TPlace::End;
            break;
        case TPlace::End:
            // Not the record its type says: its values rule from here on.
            if (byte != ETX) {
                FPlace = TPlace::ByValue;
                TakeByValue(byte);
                break;
            }
            Log(byte);
            Answer(byte);
            FPlace = TPlace::Checksum;
            break;
        case TPlace::Checksum:
            Log(byte);
            Answer(byte);
            FPlace = TPlace::ByValue;
            FrameEnded = true;
            break;
        }
    }
}

void TCapture::TakeByValue(unsigned char byte) {
    if (byte == CAN) {
        FSendAck();
        return;
    }
    if (byte == STX && (FrameEnded || AwaitingFirstRecord)) {
        // Bytes before the first start byte keep a line of their own, which the decoder
        // skips since it does not begin with a number.
        FLog.Write(FLogged ? " \r\n2" : "2");
        FLogged = true;
        ++Records;
        FrameEnded = false;
        AwaitingFirstRecord = false;
        FPlace = TPlace::Type;
        return;
    }
    Log(byte);
    if (byte == ETX)
        FrameEnded = true;
    Answer(byte);
}

void TCapture::Log(unsigned char byte) {
    char text[4] = {','};
    const auto end = std::to_chars(text + 1, text + sizeof text, unsigned(byte)).ptr;
    FLog.Write(std::string_view(text, std::size_t(end - text)));
    FLogged = true;
}

void TCapture::Answer(unsigned char byte) {
    if (byte != CAN && byte != ETX)
        return;
    // At once, before the byte behind it is handled.
    FSendAck();
    if (byte == ETX)
        FFlags.Acknowledged = true;
}
