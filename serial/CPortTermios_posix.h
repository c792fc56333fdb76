#pragma once

#include "serial/CPortRecords.h"

#include <string>
#include <string_view>
#include <termios.h>

// Raw bytes both ways, the receiver on and the modem lines ignored: how a device is set the
// moment it is opened, before any line settings, and the base of every line setting. Breaks
// are dropped, and the input comes marked (PARMRK): see TakeMarkedInput.
void MakeRaw(termios &settings);

// Received input as the line discipline gives it with PARMRK: a data byte 0xFF doubled, a byte
// with a parity or framing error as 0xFF 0x00 and the byte. Appends the data to `out`, a byte
// with an error as errorChar; a mark cut off at the end of `raw` waits in `pending`.
void TakeMarkedInput(std::string_view raw, std::string &pending, char errorChar, std::string &out);

// The line-settings record as far as termios offers it. DSR flow and sensitivity, the event
// character, zero-byte dropping and the XON/XOFF limits have no counterpart.
void DcbToTermios(const DCB &dcb, termios &settings);

// The Bxxx constant of a rate, or B0 when the rate needs BOTHER.
speed_t StandardSpeed(uint32_t rate);

// DTR and RTS as the record wants them; devices without modem lines are left alone.
void SetModemLines(int handle, const DCB &dcb);
