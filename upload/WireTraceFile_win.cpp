#include "upload/Errors.h"
#include "upload/WireTrace.h"

#include <cerrno>

// Binary, so the trace's lines end as on Linux and a tool reads both alike. The path is one
// the user names, not a fixed one in a folder that others can write.
std::FILE *TWireTrace::CreateTraceFile(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        RaiseInOutError(errno);
    return file;
}
