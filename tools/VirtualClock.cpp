/*
 * Gives the program a simulated clock on a pseudo-terminal: every method forwards to an Impl that
 * owns the shared state, its mutex and condition variable `changed`, and the clock's own thread.
 * Getters return copies taken under that mutex, so a caller never holds a reference into vectors
 * the thread is still growing. Send, Unplug and Restart record a request and wake the thread.
 * Unplug and Restart then block until the thread reports it has acted, which is why they cannot
 * run on that thread.
 */
#include "tools/ClockImpl.h"

namespace {

// A copy of a shared field, taken under the clock's lock.
template <class T> T Locked(const VirtualClock::Impl &impl, const T &field) {
    std::lock_guard lock(impl.mutex);
    return field;
}

} // namespace

VirtualClock::VirtualClock() : VirtualClock(Options{}) {}

VirtualClock::VirtualClock(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

VirtualClock::~VirtualClock() = default;

const std::string &VirtualClock::SlavePath() const {
    return impl_->slavePath;
}

const std::string &VirtualClock::LinkPath() const {
    return impl_->linkPath;
}

VirtualClock::TimePoint VirtualClock::StartTime() const {
    return impl_->start;
}

void VirtualClock::Send(std::string bytes) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ScheduleLocked(std::move(bytes), "sent", std::chrono::steady_clock::now());
    }
    // Woken after the lock is released, so the thread need not block on the mutex at once.
    impl_->Wake();
}

void VirtualClock::Unplug() {
    std::unique_lock lock(impl_->mutex);
    impl_->unplugRequested = true;
    impl_->Wake();
    // The predicate also returns at once when the line was already unplugged.
    impl_->changed.wait(lock, [this] { return impl_->unplugged; });
}

void VirtualClock::Restart(Script script, int wakeAtCan) {
    std::unique_lock lock(impl_->mutex);
    impl_->restartRequested.emplace(std::move(script), wakeAtCan);
    impl_->Wake();
    // Returns once the thread has taken the request and reset `restartRequested`.
    impl_->changed.wait(lock, [this] { return !impl_->restartRequested; });
}

bool VirtualClock::Woken() const {
    return Locked(*impl_, impl_->woken);
}

std::string VirtualClock::Received() const {
    std::string out;
    for (const TimedByte &b : ReceivedBytes())
        out += char(b.byte);
    return out;
}

std::vector<VirtualClock::TimedByte> VirtualClock::ReceivedBytes() const {
    return Locked(*impl_, impl_->received);
}

std::vector<VirtualClock::TimePoint> VirtualClock::WakeCans() const {
    return Locked(*impl_, impl_->wakeCans);
}

int VirtualClock::IgnoredCans() const {
    return Locked(*impl_, impl_->ignoredCans);
}

int VirtualClock::ClosingCans() const {
    return Locked(*impl_, impl_->closingCans);
}

std::vector<VirtualClock::Packet> VirtualClock::Packets() const {
    return Locked(*impl_, impl_->packets);
}

std::vector<VirtualClock::Sent> VirtualClock::Answers() const {
    return Locked(*impl_, impl_->sent);
}

bool VirtualClock::WaitFor(const std::function<bool()> &done, Ms timeout) const {
    const TimePoint deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(impl_->mutex);
    for (;;) {
        // Taken before done() runs, so a change made while done() runs is still seen by the wait
        // below.
        const std::uint64_t seen = impl_->version;
        lock.unlock();
        // Called without the lock: done() may call the getters, which lock the same non-recursive
        // mutex.
        if (done())
            return true;
        lock.lock();
        // The deadline is fixed once, so a 500 ms timeout ends the whole call after 500 ms however
        // often it wakes.
        if (!impl_->changed.wait_until(lock, deadline, [&] { return impl_->version != seen; }))
            return false;
    }
}
