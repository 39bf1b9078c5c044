// The serial line's end in this tool: a real port (a tty device, or a COM
// port on Windows), or a pseudo-terminal whose other end a listener opens
// (POSIX only). Ports are set up raw with the capability text's settings,
// held for this tool alone while it has them, and left with the settings
// they had. The platform parts are serial_port_posix.cpp (termios, TIOCEXCL
// and flock) and serial_port_win32.cpp (DCB and COMMTIMEOUTS; Windows opens
// a COM port for one program only).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/line_settings.h"
#include "platform/byte_input.h"
#include "platform/closing_deadline.h"
#include "platform/line_port.h"

enum class PortUse { Write, Listen };

class SerialPort : public ByteReader, public LinePort {
public:
    // How a port is named here, for the help text: DEVICE, or COMn.
    static const char NAME_FORM[];
    // A port by its name: a device path, or COMn on Windows (any number).
    // Null with a message when the name is no serial line or a pty's slave
    // (a file, /dev/ptmx, a pty's master side), or when another kvhost has
    // it (a pty that a kvhost made with --pty to write counts as its, except
    // that PortUse::Listen may listen to it), or another program has locked
    // it.
    static std::unique_ptr<SerialPort> open(const std::string &name, const LineSettings &settings, PortUse use,
                                            std::string &error);
    // The pty's other end is name(); the tool keeps it open so that nothing
    // written is lost before the listener opens it. While no listener reads
    // for a while, "waiting for a listener on NAME" goes to standard error,
    // once. Null with a message where the system has no pseudo-terminals.
    // With PortUse::Write the pty is this kvhost's, which no other kvhost
    // may write; with PortUse::Listen (the tool reads it) any one may.
    static std::unique_ptr<SerialPort> openPty(const LineSettings &settings, PortUse use, std::string &error);
    // Whether openPty can work on this system.
    static bool ptysAvailable();
    // Why the name can be no port of this system, for the command line: a
    // COM number outside 1 to 255 on Windows. Empty for any other name.
    static std::string nameProblem(const std::string &name);
    // Whether the name is a serial device rather than a file (a terminal
    // device, or a COM name on Windows).
    static bool isSerialDevice(const std::string &name);

    ~SerialPort() override;
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    std::string name() const override { return name_; }
    PortState state() const override { return failed_ ? PortState::Failed : PortState::Up; }
    std::string failure() const override;

    // Writes the whole frame, waiting while the line is full. Once a stop is
    // requested a frame not yet begun is dropped, and one begun is finished
    // within the closing wait. A line that reports an error, or leaves a
    // begun frame unfinished, is failed, and nothing more is written.
    bool write(const uint8_t *bytes, size_t length) override;
    // Waits until the system's queue holds no more than keep bytes (a port:
    // its output queue; the pty: what its listener has not read yet).
    // Without end until the run ends or a stop is requested, then within the
    // closing wait; a line that does not take the bytes by then, or whose
    // queue the system cannot tell, is failed.
    bool waitUntilSent(size_t keep) override;
    void beginClosing() override;
    void setClosingWait(std::chrono::milliseconds wait) override;
    // Within the closing wait, until what was written has left (a port: its
    // output queue, then the chip, tcdrain) or the listener has read it (a
    // pty). A port that cannot tell is failed.
    bool drain() override;

    // What arrives on the line (a port opened to listen, or the pty's other
    // end); End when the line hangs up.
    ReadStatus read(uint8_t *buffer, size_t size, size_t &count, std::string &error) override;

    struct Device;  // the platform's descriptors or handle

private:
    using Clock = std::chrono::steady_clock;
    SerialPort(std::unique_ptr<Device> device, std::string name);
    void fail(const std::string &reason);
    Clock::time_point closingDeadline();
    std::string stuckReason(size_t done, size_t length) const;
    // None, with why, when the system cannot tell.
    std::optional<size_t> queuedBytes(std::string &problem) const;
    // With the bytes still waiting for the pty's listener, during one wait
    // for them (each wait resets lastQueued_): tells once, off the writer's
    // thread, when they have not moved for a while.
    void watchForListener(size_t queued);
    std::unique_ptr<Device> device_;
    std::string name_;
    bool awaitsListener_ = false;  // the pty made by openPty
    bool listenerNoticed_ = false;
    std::optional<size_t> lastQueued_;
    Clock::time_point queueStillSince_;
    std::atomic<bool> failed_{false};
    mutable std::mutex failureLock_;
    std::string failure_;
    std::atomic<bool> closing_{false};
    ClosingDeadline closingWait_;
};
