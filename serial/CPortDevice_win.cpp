/*
 * Wraps one Windows serial handle opened for overlapped I/O and keeps the incoming bytes in the
 * shared TState. Take drains the driver's queue through ReadQueued into Received under Lock, and
 * Read hands the bytes out from there; Buffered follows the string's size so that WaitingInput can
 * report it without taking the lock. Line errors found while draining are kept in TState::Errors
 * until TakeErrors merges them with the device's current bits. When ThreadReads is set, the event
 * thread does the taking, and Read and InputQueue do not read the device themselves.
 */
#include "serial/CPortAccess.h"
#include "serial/CPortDevice.h"
#include "serial/CPort_win.h"
#include "serial/EComPort.h"

#include <algorithm>

namespace {

// GetLastError is read inside, so this must run straight after the failing call, before any other
// call can change the thread's last error.
[[noreturn]] void Fail(int code) {
    throw EComPort(code, int(GetLastError()));
}

// Copies the fields one by one, and DCBlength is set to the record's own size; any field not
// copied keeps the zero from the value initialisation.
TWinDCB PlatformDCB(const DCB &dcb) {
    TWinDCB record{};
    record.DCBlength = sizeof record;
    record.BaudRate = dcb.BaudRate;
    record.fBinary = dcb.fBinary;
    record.fParity = dcb.fParity;
    record.fOutxCtsFlow = dcb.fOutxCtsFlow;
    record.fOutxDsrFlow = dcb.fOutxDsrFlow;
    record.fDtrControl = dcb.fDtrControl;
    record.fDsrSensitivity = dcb.fDsrSensitivity;
    record.fTXContinueOnXoff = dcb.fTXContinueOnXoff;
    record.fOutX = dcb.fOutX;
    record.fInX = dcb.fInX;
    record.fErrorChar = dcb.fErrorChar;
    record.fNull = dcb.fNull;
    record.fRtsControl = dcb.fRtsControl;
    record.fAbortOnError = dcb.fAbortOnError;
    record.XonLim = dcb.XonLim;
    record.XoffLim = dcb.XoffLim;
    record.ByteSize = dcb.ByteSize;
    record.Parity = dcb.Parity;
    record.StopBits = dcb.StopBits;
    record.XonChar = dcb.XonChar;
    record.XoffChar = dcb.XoffChar;
    record.ErrorChar = dcb.ErrorChar;
    record.EofChar = dcb.EofChar;
    record.EvtChar = dcb.EvtChar;
    return record;
}

// Reads wait for their bytes without a time limit (the layer reads only what is there, see
// CPort_win.h); writes keep the settings' limits.
TWinCommTimeouts PlatformTimeouts(const COMMTIMEOUTS &timeouts) {
    TWinCommTimeouts record{};
    record.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    record.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
    return record;
}

struct TErrorBit {
    DWORD Bit;
    TComError Error;
};

// Maps each CE_ bit to its component error. TakeLineErrors visits the table in this order, but the
// result is a set, so the order does not change what it returns.
constexpr TErrorBit ErrorBits[] = {
    {CE_FRAME, ceFrame},   {CE_RXPARITY, ceRxParity}, {CE_OVERRUN, ceOverrun},
    {CE_RXOVER, ceRxOver}, {CE_TXFULL, ceTxFull},     {CE_BREAK, ceBreak},
    {CE_IOE, ceIO},        {CE_MODE, ceMode},
};

} // namespace

// Buffered is set to the full size after the append, so 10 bytes held plus 5 new gives 15.
void TComDevice::TState::Append(const std::string &bytes) {
    if (bytes.empty())
        return;
    const std::lock_guard lock(Lock);
    Received += bytes;
    Buffered = int(Received.size());
}

// On failure the last error is left as it is, so ReadQueued can return it. Any bits found are
// stored in Errors so that a later TakeErrors still reports them.
bool TComDevice::TState::ClearErrors(COMSTAT &status, DWORD &found) {
    DWORD errors = 0;
    if (!ClearCommError(Handle, &errors, &status))
        return false;
    if (errors) {
        const std::lock_guard lock(Lock);
        Errors |= errors;
    }
    found |= errors;
    return true;
}

// Returns the device's fresh bits together with those stored while reading, then empties the
// store, so each error is reported only once.
DWORD TComDevice::TState::TakeErrors(COMSTAT &status) {
    DWORD bits = 0;
    if (!ClearCommError(Handle, &bits, &status))
        Fail(CError_ClearComFailed);
    const std::lock_guard lock(Lock);
    bits |= Errors;
    Errors = 0;
    return bits;
}

// Each pass reads at most 4096 bytes. With 5000 queued, the first pass takes 4096, sees want
// differ from cbInQue and loops; the next pass reads the rest and stops. It returns 0 when the
// queue is empty, or the first error.
DWORD TComDevice::TState::ReadQueued(HANDLE event, std::string &taken, DWORD &found) {
    char buffer[4096];
    for (;;) {
        COMSTAT status{};
        if (!ClearErrors(status, found))
            return GetLastError();
        const DWORD want = std::min<DWORD>(status.cbInQue, sizeof buffer);
        if (want == 0)
            return 0;
        OVERLAPPED transfer{};
        transfer.hEvent = event;
        DWORD got = 0;
        DWORD error = 0;
        if (!Started(ReadFile(Handle, buffer, want, nullptr, &transfer)) ||
            !GetOverlappedResult(Handle, &transfer, &got, TRUE))
            error = GetLastError();
        // Bytes received before an error are still kept; got stays 0 when the read never started.
        taken.append(buffer, got);
        if (error || want == status.cbInQue)
            return error;
    }
}

TComDevice::TComDevice() : FState(std::make_unique<TState>()) {}

TComDevice::~TComDevice() {
    Close();
}

// Adds the Win32 device-namespace prefix, which ports named COM10 and above need in order to open.
std::string TComDevice::DevicePath(const std::string &portName) {
    return "\\\\.\\" + portName;
}

bool TComDevice::IsOpen() const {
    return FState->Handle != INVALID_HANDLE_VALUE;
}

void TComDevice::Open(const std::string &portName) {
    // Share mode 0 opens the port for this handle alone; FILE_FLAG_OVERLAPPED is why every read
    // and write here passes an OVERLAPPED with an event.
    const HANDLE handle = CreateFileA(DevicePath(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        throw EComPort(CError_OpenFailed, int(error),
                       error == ERROR_ACCESS_DENIED ? DeniedPortAdvice(portName) : std::string());
    }
    // The layer's read mode at once: a port opened inside a settings update gets its
    // settings only when the update ends, and the event thread may read before that.
    TWinCommTimeouts timeouts = PlatformTimeouts(FState->Timeouts);
    if (!SetCommTimeouts(handle, &timeouts)) {
        const DWORD error = GetLastError();
        // The handle is closed before the throw, and Handle stays invalid, so IsOpen still reports
        // the port as closed.
        CloseHandle(handle);
        throw EComPort(CError_OpenFailed, int(error));
    }
    // Stored only once the setup has succeeded.
    FState->Handle = handle;
}

void TComDevice::Close() noexcept {
    TState &state = *FState;
    // Returns at once when the port is not open, so calling Close twice or from the destructor
    // does nothing more.
    if (state.Handle == INVALID_HANDLE_VALUE)
        return;
    // Wine's PurgeComm aborts no pending transfer; cancelling does, on Windows too.
    CancelIoEx(state.Handle, nullptr);
    PurgeComm(state.Handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    CloseHandle(state.Handle);
    state.Handle = INVALID_HANDLE_VALUE;
    // Cleared so that after a reopen Read takes bytes from the device itself until the event
    // thread is started again.
    state.ThreadReads = false;
    const std::lock_guard lock(state.Lock);
    state.Received.clear();
    state.Buffered = 0;
    state.Errors = 0;
}

void TComDevice::ApplyLineSettings(const DCB &dcb) {
    TWinDCB record = PlatformDCB(dcb);
    if (!SetCommState(FState->Handle, &record))
        Fail(CError_SetStateFailed);
    // Stored only after the device has accepted the settings.
    FState->EventChar = dcb.EvtChar;
}

void TComDevice::ApplyTimeouts(const COMMTIMEOUTS &timeouts) {
    TWinCommTimeouts record = PlatformTimeouts(timeouts);
    if (!SetCommTimeouts(FState->Handle, &record))
        Fail(CError_SetTimeoutsFailed);
    // Kept so that Open puts the same write limits on a port opened later.
    FState->Timeouts = timeouts;
}

void TComDevice::ApplyQueueSizes(const TComQueueSizes &sizes) {
    if (!SetupComm(FState->Handle, sizes.Input, sizes.Output))
        Fail(CError_SetupComFailed);
}

// Returns the number of bytes the device took, which can be fewer than count when the time limit
// ends the write.
int TComDevice::Write(const char *data, int count, const std::function<void()> &started) {
    const HANDLE handle = FState->Handle;
    const TWinEvent done;
    OVERLAPPED transfer{};
    transfer.hEvent = done.Get();
    // Fails when the event could not be made or the write could not be started.
    if (!done.Get() || !Started(WriteFile(handle, data, DWORD(count), nullptr, &transfer)))
        Fail(CError_WriteFailed);
    DWORD written = 0;
    try {
        // The callback runs while the write is in progress, before this method waits for it to
        // end.
        started();
    } catch (...) {
        // The transfer uses `transfer` until it ends; the device's time limit ends it.
        GetOverlappedResult(handle, &transfer, &written, TRUE);
        throw;
    }
    // When the time limit passes wine ends the write with ERROR_TIMEOUT, Windows with
    // success; either way the bytes taken are the result.
    if (!GetOverlappedResult(handle, &transfer, &written, TRUE) && GetLastError() != ERROR_TIMEOUT)
        Fail(CError_WriteFailed);
    return int(written);
}

int TComDevice::Read(char *data, int count) {
    TState &state = *FState;
    // Without the thread the port reads for itself; a failure counts once nothing is left.
    if (!state.ThreadReads && state.Buffered < count) {
        // A failed Take throws only when nothing is buffered. For example, with count 10 and 3
        // bytes held, a failure still returns those 3 bytes.
        if (const int error = Take(); error && state.Buffered == 0)
            throw EComPort(CError_ReadFailed, error);
    }
    const std::lock_guard lock(state.Lock);
    // Takes at most count bytes from the front, fewer when less is held, and 0 when nothing is.
    const size_t taken = state.Received.copy(data, size_t(count));
    state.Received.erase(0, taken);
    state.Buffered = int(state.Received.size());
    return int(taken);
}

// While the event thread reads, bytes still in the device are counted once it has them: it
// reports them then.
int TComDevice::InputQueue() {
    TState &state = *FState;
    COMSTAT status{};
    // The cbInQue in status, filled by the error-clearing call, tells whether the device still
    // holds bytes that have not been taken.
    state.TakeErrors(status);
    if (!state.ThreadReads && status.cbInQue > 0) {
        // Unlike Read, a failed Take throws here even when bytes are already buffered.
        if (const int error = Take())
            throw EComPort(CError_ClearComFailed, error);
    }
    return state.Buffered;
}

int TComDevice::WaitingInput() const noexcept {
    return FState->Buffered;
}

bool TComDevice::NewInputTaken() noexcept {
    // True once for each batch of new bytes since the last call; the flag is cleared as it is
    // read.
    return FState->NewInput.exchange(false);
}

// Reports a failure as an error number (0 on success) instead of throwing. Bytes received before
// the failure are appended anyway.
int TComDevice::Take() {
    TState &state = *FState;
    const TWinEvent done;
    if (!done.Get())
        return int(GetLastError());
    std::string taken;
    DWORD errors = 0;
    const DWORD error = state.ReadQueued(done.Get(), taken, errors);
    state.Append(taken);
    if (!taken.empty())
        state.NewInput = true;
    return int(error);
}

TModemSignals TComDevice::ModemSignals() {
    DWORD bits = 0;
    if (!GetCommModemStatus(FState->Handle, &bits)) {
        if (GetLastError() == ERROR_NOT_SUPPORTED)
            return {}; // no modem lines (a pseudo-terminal under wine): all off
        Fail(CError_ModemStatFailed);
    }
    TModemSignals signals;
    if (bits & MS_CTS_ON)
        signals.Include(msCTS);
    if (bits & MS_DSR_ON)
        signals.Include(msDSR);
    if (bits & MS_RING_ON)
        signals.Include(msRing);
    if (bits & MS_RLSD_ON)
        signals.Include(msRLSD);
    return signals;
}

TComErrors TComDevice::TakeLineErrors(bool parityCheck) {
    COMSTAT status{};
    const DWORD bits = FState->TakeErrors(status);
    TComErrors errors;
    for (const TErrorBit &entry : ErrorBits) {
        // A parity bit counts only when parityCheck is set: CE_FRAME plus CE_RXPARITY with
        // parityCheck false gives just ceFrame.
        if ((bits & entry.Bit) && (entry.Error != ceRxParity || parityCheck))
            errors.Include(entry.Error);
    }
    return errors;
}
