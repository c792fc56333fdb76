/*
 * Hands the recorded items over to the program once the hand-over starts, one item at a time, and
 * waits for the ACKs each item asks for. FetchStep runs on the clock's thread in every pass of
 * Run. It starts the hand-over when fetchAfter has passed or StartFetch has set fetchRequested,
 * and it calls SendNextItem whenever the current item is fully written and no ACK is still owed.
 * FlushDue reports the last written byte through ItemWrittenLocked. ReleaseVisible routes incoming
 * bytes to HearDuringFetchLocked, which counts ACKs down. FetchDeadlineLocked tells NextDeadline
 * when FetchStep must run next.
 */
#include "tools/ClockImpl.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The program answers each of these with one ACK.
int AnswersWanted(const std::string &item) {
    // Counts every byte equal to ETX or CAN anywhere in the item, data and checksum bytes
    // included, so the lone CAN item wants one ACK.
    return int(std::count_if(item.begin(), item.end(), [](char c) {
        return c == VirtualClock::ETX || c == VirtualClock::CAN;
    }));
}

} // namespace

void VirtualClock::Impl::FetchStep(TimePoint now) {
    // With no records, or once the hand-over has ended or given up, nothing more happens.
    if (options.records.empty() || fetching == Fetching::over)
        return;
    if (fetching == Fetching::idle) {
        // A negative fetchAfter disables the timed start, so only StartFetch can begin the
        // hand-over.
        bool go = options.fetchAfter >= Ms(0) && now >= start + options.fetchAfter;
        {
            // fetchRequested is set from other threads, so it is read under the mutex.
            std::lock_guard lock(mutex);
            go = go || fetchRequested;
        }
        if (go) {
            fetching = Fetching::running;
            SendNextItem(now);
        }
        return;
    }
    if (!itemWritten)
        return;
    // Also true right after an item that contains no ETX or CAN, which moves on at once.
    if (awaitedAcks == 0) {
        SendNextItem(now);
        return;
    }
    // An ackTimeout of 0 waits forever; the deadline counts from the moment the item's last byte
    // was written.
    if (options.ackTimeout > Ms(0) && now >= ackDeadline) {
        // A record sent again would stand twice in the program's log, so the clock stops.
        std::lock_guard lock(mutex);
        fetching = Fetching::over;
        // fetch.done stays false, so a caller can tell a given-up hand-over from a finished one.
        fetch.gaveUp = true;
        LogLocked(now, false, "",
                  "no ACK within " + std::to_string(options.ackTimeout.count()) +
                      " ms, hand-over stopped");
    }
}

void VirtualClock::Impl::SendNextItem(TimePoint now) {
    std::lock_guard lock(mutex);
    // Items that parsed to no bytes, such as a line of commas only, are skipped rather than sent.
    while (nextItem < options.records.size() && options.records[nextItem].empty())
        ++nextItem;
    if (nextItem == options.records.size()) {
        fetching = Fetching::over;
        fetch.done = true;
        // Wakes the threads waiting on `changed`, so they see that the hand-over has finished.
        ChangedLocked();
        return;
    }
    const std::string &item = options.records[nextItem];
    awaitedAcks = AnswersWanted(item);
    itemWritten = false;
    const std::string note =
        item == std::string(1, CAN) ? "hand-over CAN" : "record #" + std::to_string(nextItem);
    // fetchItem=true keeps ScheduleLocked from marking the clock woken, and it makes FlushDue call
    // ItemWrittenLocked once the item is out.
    ScheduleLocked(item, note, now, true);
    // From here until the next item, nextItem - 1 is the item on the line, which the ACK log uses.
    ++nextItem;
}

void VirtualClock::Impl::HearDuringFetchLocked(const TimedByte &b) {
    const std::string one(1, char(b.byte));
    // Bytes other than ACK never reach `chunk` during the hand-over, so they are not heard as
    // packets.
    if (b.byte != ACK) {
        LogLocked(b.time, true, one, "ignored during the hand-over");
        return;
    }
    ++fetch.acks;
    // Extra ACKs still count in fetch.acks, but awaitedAcks never goes below zero.
    if (awaitedAcks > 0)
        --awaitedAcks;
    LogLocked(b.time, true, one, "ACK to item #" + std::to_string(nextItem - 1));
}

void VirtualClock::Impl::ItemWrittenLocked(TimePoint now) {
    itemWritten = true;
    ++fetch.sent;
    ackDeadline = now + options.ackTimeout;
}

std::optional<VirtualClock::TimePoint> VirtualClock::Impl::FetchDeadlineLocked() const {
    if (options.records.empty())
        return std::nullopt;
    // Returning `start`, which is already past, makes ppoll return at once so FetchStep runs
    // without waiting.
    if (fetching == Fetching::idle)
        return fetchRequested                ? std::optional(start)
               : options.fetchAfter >= Ms(0) ? std::optional(start + options.fetchAfter)
                                             : std::nullopt;
    // Only an item that is fully written and still owed ACKs waits on ackDeadline; awaitedAcks 0
    // again returns the past `start`.
    if (fetching == Fetching::running && itemWritten)
        return awaitedAcks == 0             ? std::optional(start)
               : options.ackTimeout > Ms(0) ? std::optional(ackDeadline)
                                            : std::nullopt;
    return std::nullopt;
}

void VirtualClock::StartFetch() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->fetchRequested = true;
    }
    // Wake makes ppoll return, so FetchStep sees the request without waiting for the next
    // deadline.
    impl_->Wake();
}

VirtualClock::FetchState VirtualClock::Fetch() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->fetch;
}

// Checksums as the clock's packets have them. Data bytes 3, 2 and 24, and a checksum 2
// before the next record, as a clock sends them every day.
std::vector<std::string> VirtualClock::SampleRecords() {
    // The first line, 24, becomes a lone CAN item that goes out before the records.
    return ParseRecords("24\n"
                        "# class: start numbers 1 to 30 from 10:00:00, every 00:30\n"
                        "2,67,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,30,10,0,0,0,30,0,0,1,3,181\n"
                        "# class: start numbers 770 (3, 2) to 772 from 11:02:30, every 01:00\n"
                        "2,67,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,3,2,3,4,11,2,30,1,0,0,0,2,3,195\n"
                        "# names of start numbers 1, 3, 24 and 770 (the last in Windows-1252)\n"
                        "2,78,0,1,80,69,82,32,32,32,32,32,3,117\n"
                        "2,78,0,3,75,65,82,73,32,32,32,32,3,83\n"
                        "2,78,0,24,79,76,69,32,32,32,32,32,3,101\n"
                        "2,78,3,2,197,83,69,32,32,32,32,32,3,251\n"
                        "# clock time 14:24:05, then a pass\n"
                        "2,84,0,14,24,5,3,210\n"
                        "2,72,1,0,3,252\n"
                        "# start numbers 1 (checksum 2), 3, 24 and 770: 250, 600, 3725, 65 s\n"
                        "2,80,0,0,0,0,0,1,0,250,3,2\n"
                        "2,80,0,0,0,0,0,3,2,88,3,160\n"
                        "2,80,0,0,0,0,0,24,14,141,3,74\n"
                        "2,80,0,0,0,0,3,2,0,65,3,183\n");
}

std::vector<std::string> VirtualClock::ParseRecords(std::string_view text) {
    std::vector<std::string> items;
    int lineNo = 0;
    while (!text.empty()) {
        // When no newline is left, find returns npos and the min turns it into the rest of the
        // text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // Comment and blank lines are counted too, so the number in an error names the line in the
        // file.
        ++lineNo;
        // Handles files with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        std::string item;
        int value = -1;
        // The appended space ends the last number, so its value is added like the others.
        for (const char c : std::string(line) + ' ') {
            if (c >= '0' && c <= '9') {
                // value is -1 until a digit is seen; for example "2,84" gives 2, then 84.
                value = (value < 0 ? 0 : value * 10) + (c - '0');
                if (value > 255)
                    break;
                continue;
            }
            if (c != ',' && c != ' ' && c != '\t') {
                // Any character other than a digit, comma, space or tab forces the error below by
                // setting the value out of range.
                value = 256;
                break;
            }
            // Runs of separators add nothing, so "2,,84" still gives two bytes.
            if (value >= 0)
                item += char(value);
            value = -1;
        }
        if (value > 255)
            throw std::invalid_argument("records line " + std::to_string(lineNo) +
                                        " is not a list of byte values 0 to 255: '" +
                                        std::string(line) + "'");
        items.push_back(std::move(item));
    }
    return items;
}
