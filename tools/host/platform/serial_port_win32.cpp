#include <windows.h>

#include <cctype>
#include <optional>
#include <thread>

#include "platform/serial_port.h"
#include "platform/stop_signal.h"
#include "platform/stop_signal_win32.h"
#include "platform/win32_text.h"

struct SerialPort::Device {
    HANDLE handle;
    HANDLE toolLock;  // the named mutex that tells another kvhost this port is taken
    std::optional<DCB> before;
    std::optional<COMMTIMEOUTS> timeoutsBefore;
    Device(HANDLE port, HANDLE lock) : handle(port), toolLock(lock) {}
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
    // The port is left with the settings and timeouts it had.
    ~Device() {
        if (timeoutsBefore) SetCommTimeouts(handle, &*timeoutsBefore);
        if (before) SetCommState(handle, &*before);
        CloseHandle(handle);
        CloseHandle(toolLock);
    }
};

namespace {

// A read returns after this long with what has come, so that a stop request
// is seen; a write gives up after this long while the line takes nothing,
// and is tried again unless the run is ending.
constexpr DWORD READ_WAIT_MS = 100;
constexpr DWORD WRITE_WAIT_MS = 200;
constexpr auto DRAIN_POLL = std::chrono::milliseconds(10);
// An empty read that returns sooner than this did not wait for the line.
constexpr auto EMPTY_AT_ONCE = std::chrono::milliseconds(READ_WAIT_MS / 2);

const char DEVICE_PREFIX[] = "\\\\.\\";
constexpr unsigned long HIGHEST_COM = 255;

// "COM" and a number, in any case: the name as `kvhost ports` shows it.
bool isComName(const std::string &name) {
    if (name.size() < 4 || name.size() > 6) return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
    for (size_t i = 3; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return name[3] != '0';
}

// COM10 and above open only by their device path, \\.\COM10; COM1 to COM9
// open by either.
std::string devicePath(const std::string &name) { return isComName(name) ? DEVICE_PREFIX + name : name; }

// Whether the port's name still leads to a device, held by this tool or not.
// Asking for no access opens nothing on the line; the port that this tool
// holds answers "access denied", one that has gone "not found".
bool stillPresent(const std::string &name) {
    HANDLE probe = CreateFileW(widen(devicePath(name)).c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return true;
    }
    const DWORD code = GetLastError();
    return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

std::string lastError(const std::string &what) { return what + ": " + systemMessage(GetLastError()); }

// What a read says of a port whose device has been pulled out or switched
// off: the end of the line, as a hang-up is on a tty.
bool portGone(DWORD code) {
    return code == ERROR_DEVICE_REMOVED || code == ERROR_DEVICE_NOT_CONNECTED || code == ERROR_BAD_COMMAND ||
           code == ERROR_GEN_FAILURE || code == ERROR_NOT_READY || code == ERROR_ACCESS_DENIED;
}

BYTE parityOf(char parity) {
    switch (parity) {
        case 'E': return EVENPARITY;
        case 'O': return ODDPARITY;
        case 'M': return MARKPARITY;
        case 'S': return SPACEPARITY;
        default: return NOPARITY;
    }
}

// Binary, no flow control, the capability text's baud, data bits, parity and
// stop bits. What the port had before is kept in the device, to be given back.
bool configureLine(SerialPort::Device &device, const LineSettings &settings, std::string &error) {
    HANDLE handle = device.handle;
    // Windows raises RTS while it sends (RTS_CONTROL_TOGGLE), with no delays
    // of its own.
    if (settings.rs485 &&
        (!settings.rs485->rtsOnSend || settings.rs485->delayBeforeMs != 0 || settings.rs485->delayAfterMs != 0)) {
        error = "Windows raises RTS while it sends, with no delays: --rs485 rts-on-send is all it takes";
        return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) {
        error = lastError("not a serial port (GetCommState)");
        return false;
    }
    device.before = dcb;
    COMMTIMEOUTS timeoutsBefore{};
    if (GetCommTimeouts(handle, &timeoutsBefore)) device.timeoutsBefore = timeoutsBefore;
    dcb.BaudRate = static_cast<DWORD>(settings.baud);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = parityOf(settings.parity);
    dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = settings.parity != 'N';
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = settings.rs485 ? RTS_CONTROL_TOGGLE : RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) {
        error = lastError("cannot set the line (SetCommState)");
        return false;
    }
    COMMTIMEOUTS timeouts{};
    // A read returns at once with what has come, or waits up to READ_WAIT_MS
    // for the first byte.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = READ_WAIT_MS;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = WRITE_WAIT_MS;
    if (!SetCommTimeouts(handle, &timeouts)) {
        error = lastError("cannot set the line's timeouts (SetCommTimeouts)");
        return false;
    }
    return true;
}

// One kvhost on a port: each holds a named mutex for it while it has the
// port open, so that a second is told who has it rather than only "Access is
// denied". The name is the port's, in upper case and without \\.\, as
// Windows names the device; the handle closes with the process, so a kvhost
// that died frees it too. Null with the reason when another has it.
HANDLE takeToolLock(const std::string &name, std::string &error) {
    std::string device = name.rfind(DEVICE_PREFIX, 0) == 0 ? name.substr(4) : name;
    for (char &c : device) c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    HANDLE lock = CreateMutexW(nullptr, FALSE, widen("Global\\kvhost-port-" + device).c_str());
    if (lock == nullptr) {
        error = lastError("cannot take the port for this tool (CreateMutex)");
        return nullptr;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(lock);
        error = "it is in use by another kvhost (one tool drives a port at a time)";
        return nullptr;
    }
    return lock;
}

}  // namespace

const char SerialPort::NAME_FORM[] = "COMn";

bool SerialPort::ptysAvailable() { return false; }

std::string SerialPort::nameProblem(const std::string &name) {
    std::string bare = name.rfind(DEVICE_PREFIX, 0) == 0 ? name.substr(4) : name;
    if (bare.size() < 4 || _strnicmp(bare.c_str(), "COM", 3) != 0) return {};
    for (size_t i = 3; i < bare.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(bare[i]))) return {};
    // More digits than any port has are out of range whatever they say.
    bool inRange = bare.size() <= 6 && std::stoul(bare.substr(3)) >= 1 && std::stoul(bare.substr(3)) <= HIGHEST_COM;
    return inRange ? std::string()
                   : name + " is no port: Windows numbers its COM ports from 1 to " + std::to_string(HIGHEST_COM);
}

bool SerialPort::isSerialDevice(const std::string &name) {
    return isComName(name) || (name.rfind(DEVICE_PREFIX, 0) == 0 && isComName(name.substr(4)));
}

SerialPort::SerialPort(std::unique_ptr<Device> device, std::string name)
    : device_(std::move(device)), name_(std::move(name)) {}

SerialPort::~SerialPort() = default;

std::unique_ptr<SerialPort> SerialPort::open(const std::string &name, const LineSettings &settings, PortUse,
                                             std::string &error) {
    HANDLE toolLock = takeToolLock(name, error);
    if (toolLock == nullptr) {
        error = "cannot use " + name + ": " + error;
        return nullptr;
    }
    // Read and write also to listen: GetCommState needs a handle that can read.
    HANDLE handle = CreateFileW(widen(devicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        CloseHandle(toolLock);
        // Windows gives a COM port to one program at a time, and no kvhost
        // has this one.
        error = "cannot open " + name + ": " +
                (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION
                     ? "it is in use by another program, which holds it for itself alone (" + systemMessage(code) + ")"
                     : systemMessage(code));
        return nullptr;
    }
    auto device = std::make_unique<Device>(handle, toolLock);
    if (!configureLine(*device, settings, error)) {
        error = name + ": " + error;
        return nullptr;
    }
    return std::unique_ptr<SerialPort>(new SerialPort(std::move(device), name));
}

std::unique_ptr<SerialPort> SerialPort::openPty(const LineSettings &, PortUse, std::string &error) {
    error = "Windows has no pseudo-terminals: write to a COM port with --port COMn";
    return nullptr;
}

bool SerialPort::write(const uint8_t *bytes, size_t length) {
    size_t done = 0;
    while (done < length && !failed_) {
        DWORD written = 0;
        BOOL ok = WriteFile(device_->handle, bytes + done, static_cast<DWORD>(length - done), &written, nullptr);
        DWORD code = ok ? ERROR_SUCCESS : GetLastError();
        if (!ok && code != ERROR_TIMEOUT && code != ERROR_SEM_TIMEOUT) {
            fail(systemMessage(code));
            break;
        }
        done += written;
        if (done == length) break;
        // The write timed out on a full line. Until the run ends it is tried
        // again as long as it takes; a stop request drops a frame not yet
        // begun, and bounds the wait for the rest of one begun.
        if (!closing_) {
            if (!stop_signal::requested()) continue;
            if (done == 0) return false;
        }
        if (Clock::now() >= closingDeadline()) {
            fail(stuckReason(done, length));
            break;
        }
    }
    return done == length && !failed_;
}

std::optional<size_t> SerialPort::queuedBytes(std::string &problem) const {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(device_->handle, &errors, &status)) {
        problem = lastError("cannot tell what the port still holds (ClearCommError)");
        return std::nullopt;
    }
    return status.cbOutQue;
}

bool SerialPort::drain() {
    if (failed_) return false;
    Clock::time_point deadline = closingDeadline();
    while (true) {
        std::string problem;
        std::optional<size_t> waiting = queuedBytes(problem);
        if (!waiting) {
            fail(problem);
            return false;
        }
        if (*waiting == 0) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(DRAIN_POLL);
    }
}

ReadStatus SerialPort::read(uint8_t *buffer, size_t size, size_t &count, std::string &error) {
    count = 0;
    while (!stop_signal::requested()) {
        const Clock::time_point began = Clock::now();
        DWORD got = 0;
        if (!ReadFile(device_->handle, buffer, static_cast<DWORD>(size), &got, nullptr)) {
            const DWORD code = GetLastError();
            if (portGone(code)) return ReadStatus::End;
            error = systemMessage(code);
            return ReadStatus::Failed;
        }
        if (got > 0) {
            count = got;
            return ReadStatus::Data;
        }
        // Wine goes on answering reads of a port whose device has gone, with
        // nothing: the name no longer leads to a device then.
        if (!stillPresent(name_)) return ReadStatus::End;
        // Never read again at once after an empty read that did not wait.
        if (Clock::now() - began < EMPTY_AT_ONCE) WaitForSingleObject(stop_signal::event(), READ_WAIT_MS);
    }
    return ReadStatus::Stopped;
}
