#pragma once

struct TFetchCommandLine;

// rz8-fetch capture: answers the clock on the port and logs what it sends, until Ctrl-C,
// SIGTERM or SIGHUP, until the clock has been silent for the silence after its first byte,
// or until the wait for that byte is over. Returns the exit status: 1 also when no record
// came or the last one came cut short. Errors go to standard error.
int RunFetchCapture(const TFetchCommandLine &cl);
