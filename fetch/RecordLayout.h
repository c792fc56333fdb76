#pragma once

// The records a clock hands over: STX, a type byte, a fixed number of data bytes, ETX and a
// checksum byte. The capture frames a record by its count of data bytes, and the decoder
// reads the same count of fields, so the two cannot disagree on where a record ends.
inline constexpr unsigned char ClassRecord = 67;  // 'C'
inline constexpr unsigned char ClockRecord = 84;  // 'T'
inline constexpr unsigned char HeaderRecord = 72; // 'H'
inline constexpr unsigned char PassRecord = 80;   // 'P'
inline constexpr unsigned char NameRecord = 78;   // 'N'

inline constexpr int ClassFields = 28;
inline constexpr int ClockFields = 4;
inline constexpr int HeaderFields = 2;
inline constexpr int PassFields = 8;
inline constexpr int NameFields = 10;

// The data bytes of a record of this type; 0 for a type no clock sends.
constexpr int RecordFields(unsigned char type) {
    switch (type) {
    case ClassRecord:
        return ClassFields;
    case ClockRecord:
        return ClockFields;
    case HeaderRecord:
        return HeaderFields;
    case PassRecord:
        return PassFields;
    case NameRecord:
        return NameFields;
    default:
        return 0;
    }
}
