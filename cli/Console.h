#pragma once

// The standard streams carry the program's bytes as they are. On Windows they are put in
// binary mode, so a line ends in LF as on Linux and the CSV's CR LF stays CR LF, and a
// console shows the UTF-8 text as such while the program runs. Linux needs nothing.
#ifdef _WIN32
void SetUpConsole();
#else
inline void SetUpConsole() {}
#endif
