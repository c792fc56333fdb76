/*
 * Runs the clock on a raw pseudo-terminal with a single thread of its own. Run reads the program's
 * bytes from the master into inFlight, each stamped with its line time. It then releases them into
 * `chunk`, or to the hand-over, once that time has passed, and ends a chunk after quietGap. Queued
 * answers in `tx` are written once they fall due. Between these steps the thread sleeps in ppoll
 * until the next deadline, a byte from the program or a write to the eventfd. Other threads change
 * shared fields under `mutex` and call Wake. ChangedLocked bumps `version` and notifies `changed`
 * for anyone waiting on the clock.
 */
#include "tools/ClockImpl.h"

#include "tools/Pty.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

using std::chrono::steady_clock;

VirtualClock::Impl::Impl(Options opts)
    : options(std::move(opts)), script(options.script), wakeAtCan(options.wakeAtCan) {
    const RawPty pty = OpenRawPty();
    master = pty.master;
    slave = pty.slave;
    slavePath = pty.slavePath;
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // On failure, the pty and the eventfd are closed before the exception leaves, because the
    // destructor does not run for a half-built object.
    try {
        if (wakeFd < 0)
            throw std::system_error(errno, std::generic_category(), "eventfd");
        if (!options.linkPath.empty())
            MakeLink(options.linkPath, slavePath);
    } catch (...) {
        close(master);
        close(slave);
        if (wakeFd >= 0)
            close(wakeFd);
        throw;
    }
    linkPath = options.linkPath;
    start = steady_clock::now();
    rxSlot = txSlot = start;
    // The thread starts last, so every field it reads is set before Run begins.
    thread = std::thread([this] { Run(); });
}

VirtualClock::Impl::~Impl() {
    {
        std::lock_guard lock(mutex);
        // The stop request is taken under the mutex, which is where Run checks it after a wake.
        stopping = true;
    }
    Wake();
    // Join comes before Hangup, so the descriptors are not closed while Run may still use them.
    thread.join();
    Hangup();
    close(wakeFd);
}

void VirtualClock::Impl::Wake() const {
    const std::uint64_t one = 1;
    // Writing 1 makes the eventfd readable, which ends ppoll; Run's read of the eventfd resets it.
    [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof one);
}

void VirtualClock::Impl::Hangup() {
    // Because master is set to -1 below, a second call, for example from the destructor after an
    // unplug, does nothing.
    if (master < 0)
        return;
    close(master);
    close(slave);
    master = slave = -1;
    if (!linkPath.empty())
        RemoveLink(linkPath, slavePath);
    // Bytes still waiting in inFlight and chunk belonged to the closed line, so they are dropped.
    inFlight.clear();
    chunk.clear();
}

void VirtualClock::Impl::Run() {
    for (;;) {
        const TimePoint now = steady_clock::now();
        ReleaseVisible(now);
        FetchStep(now);
        if (!chunk.empty() && now >= chunk.back().time + options.quietGap)
            EndChunk(now);
        FlushDue(now);
        std::vector<std::string> lines;
        lines.swap(toObserve);
        // The observer runs on this thread without the mutex held, after the lines have been
        // swapped out.
        if (options.observer)
            for (const std::string &line : lines)
                options.observer(line);

        // Sleep until the next thing falls due; nothing here polls in a loop.
        const std::optional<TimePoint> deadline = NextDeadline();
        timespec ts{};
        if (deadline) {
            // A deadline already past is clamped to zero, so ppoll returns at once; with no
            // deadline ppoll waits for the eventfd or a byte.
            const auto left = std::max(*deadline - steady_clock::now(), steady_clock::duration{});
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            ts.tv_sec = ns / 1'000'000'000;
            ts.tv_nsec = ns % 1'000'000'000;
        }
        pollfd fds[2] = {{wakeFd, POLLIN, 0},
                         {master, short(POLLIN | (txBlocked ? POLLOUT : 0)), 0}};
        // After an unplug, master is -1 and only the eventfd is watched.
        const nfds_t count = master >= 0 ? 2 : 1;
        // Any ppoll error other than EINTR ends the thread.
        if (ppoll(fds, count, deadline ? &ts : nullptr, nullptr) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            std::uint64_t n;
            // This single read clears every Wake made since the last one.
            [[maybe_unused]] const ssize_t r = read(wakeFd, &n, sizeof n);
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            // Before the unplug's continue: one read may carry both requests.
            if (restartRequested)
                RestartLocked();
            if (unplugRequested && !unplugged) {
                Hangup();
                tx.clear();
                unplugged = true;
                ChangedLocked();
                // The master is closed by now, so its revents must not be looked at.
                continue;
            }
        }
        if (count == 2 && (fds[1].revents & POLLOUT))
            txBlocked = false;
        if (count == 2 && (fds[1].revents & POLLIN))
            ReadLine(steady_clock::now());
    }
}

void VirtualClock::Impl::RestartLocked() {
    // The script and wakeAtCan come from the request. The hand-over state and the log are not
    // reset.
    std::tie(script, wakeAtCan) = *restartRequested;
    restartRequested.reset();
    // What the program wrote before is not for the new clock.
    unsigned char buf[4096];
    // Discards whatever the program wrote before, reading until read returns 0 or fails.
    while (master >= 0 && read(master, buf, sizeof buf) > 0) {
    }
    inFlight.clear();
    chunk.clear();
    tx.clear();
    txBlocked = false;
    rxSlot = txSlot = steady_clock::now();
    // With woken false, the next chunk is heard as a wake-up again, as on a freshly started clock.
    woken = false;
    lastAcked = false;
    cansHeard = ignoredCans = closingCans = 0;
    received.clear();
    wakeCans.clear();
    packets.clear();
    sent.clear();
    LogLocked(rxSlot, false, "", "restarted");
}

void VirtualClock::Impl::ReadLine(TimePoint now) {
    unsigned char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
        // Paced: a byte reaches the clock when its stop bit has gone over the line.
        const TimePoint at = options.pace ? std::max(now, rxSlot) + ByteTime : now;
        rxSlot = at;
        inFlight.push_back({at, buf[i]});
    }
}

void VirtualClock::Impl::ReleaseVisible(TimePoint now) {
    // inFlight belongs to the clock's thread, so this early return needs no lock; its front always
    // holds the earliest time.
    if (inFlight.empty() || inFlight.front().time > now)
        return;
    std::lock_guard lock(mutex);
    while (!inFlight.empty() && inFlight.front().time <= now) {
        const TimedByte b = inFlight.front();
        inFlight.pop_front();
        received.push_back(b);
        // While the hand-over runs, the program's bytes are only counted as ACKs, so no packets
        // are heard.
        if (fetching == Fetching::running)
            HearDuringFetchLocked(b);
        else
            chunk.push_back(b);
    }
    ChangedLocked();
}

void VirtualClock::Impl::FlushDue(TimePoint now) {
    std::lock_guard lock(mutex);
    while (master >= 0 && !txBlocked && !tx.empty() && tx.front().due <= now) {
        Out &out = tx.front();
        // Paced output writes one byte per pass and pushes `due` on by one byte time; unpaced
        // output writes all that is left and loops again after a partial write.
        const std::size_t want = options.pace ? 1 : out.bytes.size() - out.done;
        const ssize_t n = write(master, out.bytes.data() + out.done, want);
        if (n < 0) {
            // Full: nobody reads the slave. Any other failure drops what is queued.
            if (errno == EAGAIN)
                txBlocked = true;
            else
                tx.clear();
            return;
        }
        if (out.done == 0)
            out.first = now;
        out.done += std::size_t(n);
        if (options.pace)
            txSlot = out.due = out.due + ByteTime;
        if (out.done < out.bytes.size())
            continue;
        sent.push_back({out.first, out.bytes});
        LogLocked(out.first, false, out.bytes, out.note);
        if (out.fetch)
            ItemWrittenLocked(now);
        tx.pop_front();
        if (!tx.empty() && options.pace)
            tx.front().due = std::max(tx.front().due, txSlot);
    }
}

std::optional<VirtualClock::TimePoint> VirtualClock::Impl::NextDeadline() {
    std::optional<TimePoint> next;
    const auto consider = [&next](TimePoint t) { next = next ? std::min(*next, t) : t; };
    if (!inFlight.empty())
        consider(inFlight.front().time);
    if (!chunk.empty())
        consider(chunk.back().time + options.quietGap);
    std::lock_guard lock(mutex);
    // Blocked output waits for POLLOUT rather than for a time.
    if (!tx.empty() && !txBlocked)
        consider(tx.front().due);
    if (const std::optional<TimePoint> fetchDue = FetchDeadlineLocked())
        consider(*fetchDue);
    return next;
}

void VirtualClock::Impl::ScheduleLocked(std::string bytes, std::string note, TimePoint at,
                                        bool fetchItem) {
    // An empty reply means silence, and an unplugged clock queues nothing.
    if (bytes.empty() || unplugged)
        return;
    if (!fetchItem && bytes.find(ACK) != std::string::npos)
        woken = true;
    // Paced output is due no earlier than one byte time after `at`, and not before txSlot.
    const TimePoint due = options.pace ? std::max(at + ByteTime, txSlot) : at;
    tx.push_back({std::move(bytes), std::move(note), due, 0, {}, fetchItem});
}

void VirtualClock::Impl::ChangedLocked() {
    // A waiter can compare `version` to see whether anything changed, even when a notify arrived
    // before it began to wait.
    ++version;
    changed.notify_all();
}
