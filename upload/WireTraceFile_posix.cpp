/*
 * Creates the trace file through open, truncated, with mode 0600 when new, refusing a final
 * symbolic link, then wraps it as a stream.
 */
#include "upload/Errors.h"
#include "upload/WireTrace.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::FILE *TWireTrace::CreateTraceFile(const std::string &path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        RaiseInOutError(errno);
    std::FILE *file = fdopen(fd, "w");
    if (!file) {
        // Saved first, because close may change errno.
        const int err = errno;
        close(fd);
        RaiseInOutError(err);
    }
    return file;
}
