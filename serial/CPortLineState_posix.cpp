/*
 * Reads the Linux kernel's line counters (TIOCGICOUNT) and modem bits (TIOCMGET) for a serial
 * descriptor and turns them into the component's error, event and signal sets. The callers take
 * two snapshots, and the functions compare them: a counter that changed between the snapshots
 * stands for an error or event that happened in between, and a modem bit that flipped stands for a
 * signal change. The two tables say which counter means which error or event.
 */
#include "serial/CPort_posix.h"

#include <cerrno>
#include <cstddef>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace {

// Pairs a TLineCounters member with the error or event its change stands for.
template <typename E> struct TCounterMeaning {
    int TLineCounters::*Counter;
    E Value;
};

constexpr TCounterMeaning<TComError> ErrorCounters[] = {
    {&TLineCounters::Frame, ceFrame},
    {&TLineCounters::Overrun, ceOverrun},
    {&TLineCounters::BufferOverrun, ceRxOver},
    {&TLineCounters::Break, ceBreak},
};

constexpr TCounterMeaning<TComEvent> EventCounters[] = {
    {&TLineCounters::Cts, evCTS},   {&TLineCounters::Dsr, evDSR},     {&TLineCounters::Dcd, evRLSD},
    {&TLineCounters::Ring, evRing}, {&TLineCounters::Break, evBreak},
};

template <typename Set, typename E, size_t N>
Set CountersThatMoved(const TCounterMeaning<E> (&meanings)[N], const TLineCounters &before,
                      const TLineCounters &after) {
    Set moved;
    for (const auto &meaning : meanings)
        if (after.*meaning.Counter != before.*meaning.Counter)
            moved.Include(meaning.Value);
    return moved;
}

} // namespace

// These are the errors a driver gives for a request it does not support.
bool IsUnsupported(int error) {
    return error == ENOTTY || error == EINVAL || error == EOPNOTSUPP;
}

bool ReadLineCounters(int handle, TLineCounters &counters) {
    serial_icounter_struct raw{};
    if (ioctl(handle, TIOCGICOUNT, &raw) != 0)
        return false;
    // Positional initialisation, so the order here must follow the order of TLineCounters'
    // members.
    counters = {raw.cts,     raw.dsr,    raw.rng, raw.dcd,        raw.frame,
                raw.overrun, raw.parity, raw.brk, raw.buf_overrun};
    return true;
}

bool ReadModemBits(int handle, int &bits) {
    return ioctl(handle, TIOCMGET, &bits) == 0;
}

TModemSignals ModemBitsToSignals(int bits) {
    return TModemSignals::FromBits(
        (bits & TIOCM_CTS ? 1u << msCTS : 0) | (bits & TIOCM_DSR ? 1u << msDSR : 0) |
        (bits & TIOCM_RNG ? 1u << msRing : 0) | (bits & TIOCM_CAR ? 1u << msRLSD : 0));
}

TComErrors ErrorsBetween(const TLineCounters &before, const TLineCounters &after,
                         bool parityCheck) {
    TComErrors errors = CountersThatMoved<TComErrors>(ErrorCounters, before, after);
    // Parity is kept out of the table because it counts only when parity checking is on.
    if (parityCheck && after.Parity != before.Parity)
        errors.Include(ceRxParity);
    return errors;
}

TComEvents EventsBetween(const TLineCounters &before, const TLineCounters &after) {
    TComEvents events = CountersThatMoved<TComEvents>(EventCounters, before, after);
    // Checks with parity on, so any error counter that moved, parity included, adds evError. A
    // break moves the break counter, so it raises both evBreak and evError.
    if (!ErrorsBetween(before, after, true).Empty())
        events.Include(evError);
    return events;
}

TComEvents EventsBetweenBits(int before, int after) {
    // XOR leaves only the bits that flipped. Ring is also masked with after, so a ring indicator
    // going off (set before, clear after) gives no evRing.
    const int changed = before ^ after;
    // Ring counts when the indicator comes on.
    return TComEvents::FromBits((changed & TIOCM_CTS ? 1u << evCTS : 0) |
                                (changed & TIOCM_DSR ? 1u << evDSR : 0) |
                                (changed & TIOCM_CAR ? 1u << evRLSD : 0) |
                                (changed & after & TIOCM_RNG ? 1u << evRing : 0));
}
