#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/serial_port.h"
#include "platform/stop_signal.h"
#include "platform/stop_signal_posix.h"

struct SerialPort::Device {
    int fd;
    int peer = -1;                  // the pty's other end, or -1 for a port
    std::optional<termios> before;  // a port's settings as the tool found them
    bool exclusive = false;         // TIOCEXCL set here
    bool drained = false;           // everything written has left
#ifdef __linux__
    std::optional<serial_rs485> rs485Before;  // the RS-485 mode as the tool found it, when it set its own
#endif
    explicit Device(int descriptor) : fd(descriptor) {}
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
    // The port is left as it was found, once its last bytes are out (not to
    // change the speed under them), or at once when they may never leave;
    // closing it releases its lock.
    ~Device() {
#ifdef __linux__
        if (rs485Before) ioctl(fd, TIOCSRS485, &*rs485Before);
#endif
        if (before) tcsetattr(fd, drained ? TCSADRAIN : TCSANOW, &*before);
        if (exclusive) ioctl(fd, TIOCNXCL);
        if (peer >= 0) close(peer);
        close(fd);
    }
};

namespace {

// A listener on a pty has read what was written once the other end's input
// queue has stayed empty this long.
constexpr auto PTY_QUIET = std::chrono::milliseconds(200);
constexpr auto DRAIN_POLL = std::chrono::milliseconds(10);
// A write waiting for room on a full line looks this often whether the run
// has begun to end.
constexpr int WRITE_POLL_MS = 100;

bool baudConstant(int baud, speed_t &speed) {
    switch (baud) {
        case 1200: speed = B1200; return true;
        case 2400: speed = B2400; return true;
        case 4800: speed = B4800; return true;
        case 9600: speed = B9600; return true;
        case 19200: speed = B19200; return true;
        case 38400: speed = B38400; return true;
        case 57600: speed = B57600; return true;
        case 115200: speed = B115200; return true;
        default: return false;
    }
}

std::string systemError(const std::string &what) { return what + ": " + std::strerror(errno); }

// Raw mode with the given settings.
bool configureLine(int fd, const LineSettings &settings, std::string &error) {
    speed_t speed = 0;
    if (!baudConstant(settings.baud, speed)) {
        error = "baud rate " + std::to_string(settings.baud) + " is not supported here";
        return false;
    }
    if (settings.parity == 'M' || settings.parity == 'S') {
        error = "mark and space parity are not supported here";
        return false;
    }
    termios options{};
    if (tcgetattr(fd, &options) != 0) {
        error = systemError("not a serial line (tcgetattr)");
        return false;
    }
    cfmakeraw(&options);
    cfsetispeed(&options, speed);
    cfsetospeed(&options, speed);
    options.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    options.c_cflag |= CLOCAL | CREAD;
    options.c_cflag |= settings.dataBits == 5 ? CS5 : settings.dataBits == 6 ? CS6 : settings.dataBits == 7 ? CS7 : CS8;
    if (settings.parity != 'N') options.c_cflag |= PARENB;
    if (settings.parity == 'O') options.c_cflag |= PARODD;
    if (settings.stopBits == 2) options.c_cflag |= CSTOPB;
    options.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    options.c_cc[VMIN] = 1;
    options.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &options) != 0) {
        error = systemError("cannot set the line (tcsetattr)");
        return false;
    }
    return true;
}

// What the name leads to, when it is not a line a camera can hang on: a
// file, or the master side of a pseudo-terminal (/dev/ptmx makes a new one,
// whose other end nobody holds). Empty for a serial line or a pty's slave.
std::string notALine(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return systemError("cannot look at it");
    if (S_ISREG(status.st_mode)) return "it is a file, not a serial line";
    if (S_ISDIR(status.st_mode)) return "it is a folder, not a serial line";
    if (!S_ISCHR(status.st_mode) || !isatty(fd)) return "it is not a serial line";
    // Unix 98 masters answer TIOCGPTN with their number; BSD masters (ptyXY)
    // have major number 2.
    unsigned int number = 0;
    if (ioctl(fd, TIOCGPTN, &number) == 0 || major(status.st_rdev) == 2)
        return "it is the master side of a pseudo-terminal: name its other end (/dev/pts/N), or let kvhost make "
               "one with --pty";
    return {};
}

// How one kvhost knows another: besides its flock, a kvhost that holds a
// line holds a record lock on its first byte (an open file description
// lock, which flock does not see). A flock without that lock is another
// program's.
void markAsKvhost(int fd, bool writable) {
    struct flock mark {};
    mark.l_type = writable ? F_WRLCK : F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_len = 1;
    (void)fcntl(fd, F_OFD_SETLK, &mark);  // a line that takes no record lock is told apart less well
}

bool markedByKvhost(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// One kvhost on a port: a writer holds an exclusive lock on it. A pty that
// a kvhost made with --pty is held shared by it, so that monitor can listen
// to it (shared) while no other kvhost writes to it. Root opens a port that
// another program holds by TIOCEXCL, so the lock is what refuses a second
// kvhost then.
bool lockLine(int fd, PortUse use, bool &exclusive, std::string &error) {
    exclusive = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (exclusive) {
        markAsKvhost(fd, use == PortUse::Write);
        return true;
    }
    if (errno != EWOULDBLOCK) {
        error = systemError("cannot lock it");
        return false;
    }
    const bool shared = flock(fd, LOCK_SH | LOCK_NB) == 0;
    const bool kvhost = markedByKvhost(fd);
    if (shared && use == PortUse::Listen) return true;
    if (shared) flock(fd, LOCK_UN);
    if (!kvhost) error = "it is locked by another program (flock), which is using it";
    else if (shared)
        error =
            "it is the pty of another kvhost (made with --pty), which writes to it; kvhost monitor can listen to it";
    else error = "it is in use by another kvhost (one tool drives a port at a time)";
    return false;
}

bool holdForThisTool(SerialPort::Device &device, std::string &error) {
#ifdef TIOCGEXCL
    int held = 0;
    if (ioctl(device.fd, TIOCGEXCL, &held) == 0 && held != 0) {
        error = "it is in use by another program, which holds it for itself alone";
        return false;
    }
#endif
    if (ioctl(device.fd, TIOCEXCL) != 0) {
        error = systemError("cannot hold it for this tool alone (TIOCEXCL)");
        return false;
    }
    device.exclusive = true;
    return true;
}

// The kernel's RS-485 mode: RTS driven around each send, with its delays; the
// mode found is kept to be set again when the port is left.
bool setRs485(SerialPort::Device &device, const Rs485Mode &mode, std::string &error) {
#ifdef __linux__
    serial_rs485 found{};
    if (ioctl(device.fd, TIOCGRS485, &found) != 0) {
        error = systemError("it has no RS-485 mode (TIOCGRS485)");
        return false;
    }
    serial_rs485 wanted = found;
    wanted.flags |= SER_RS485_ENABLED;
    wanted.flags &= ~static_cast<__u32>(SER_RS485_RTS_ON_SEND | SER_RS485_RTS_AFTER_SEND);
    wanted.flags |= mode.rtsOnSend ? SER_RS485_RTS_ON_SEND : SER_RS485_RTS_AFTER_SEND;
    wanted.delay_rts_before_send = static_cast<__u32>(mode.delayBeforeMs);
    wanted.delay_rts_after_send = static_cast<__u32>(mode.delayAfterMs);
    if (ioctl(device.fd, TIOCSRS485, &wanted) != 0) {
        error = systemError("cannot set its RS-485 mode (TIOCSRS485)");
        return false;
    }
    device.rs485Before = found;
    return true;
#else
    (void)device;
    (void)mode;
    error = "this system has no RS-485 mode for a port";
    return false;
#endif
}

}  // namespace

const char SerialPort::NAME_FORM[] = "DEVICE";

bool SerialPort::ptysAvailable() { return true; }

std::string SerialPort::nameProblem(const std::string &) { return {}; }

bool SerialPort::isSerialDevice(const std::string &name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool terminal = isatty(fd) != 0;
    close(fd);
    return terminal;
}

std::unique_ptr<SerialPort> SerialPort::open(const std::string &name, const LineSettings &settings, PortUse use,
                                             std::string &error) {
    int mode = use == PortUse::Write ? O_RDWR : O_RDONLY;
    int fd = ::open(name.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EBUSY) {
        error = "cannot open " + name + ": it is in use by another program, which holds it for itself alone";
        return nullptr;
    }
    if (fd < 0) {
        error = systemError("cannot open " + name);
        return nullptr;
    }
    auto device = std::make_unique<Device>(fd);
    bool exclusive = false;
    error = notALine(fd);
    if (error.empty() && lockLine(fd, use, exclusive, error) && (!exclusive || holdForThisTool(*device, error))) {
        termios before{};
        if (tcgetattr(fd, &before) == 0) device->before = before;
        if (configureLine(fd, settings, error) && (!settings.rs485 || setRs485(*device, *settings.rs485, error)))
            return std::unique_ptr<SerialPort>(new SerialPort(std::move(device), name));
    }
    error = "cannot use " + name + ": " + error;
    return nullptr;
}

std::unique_ptr<SerialPort> SerialPort::openPty(const LineSettings &settings, PortUse use, std::string &error) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = systemError("cannot make a pseudo-terminal");
        if (master >= 0) close(master);
        return nullptr;
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        error = systemError("cannot name the pseudo-terminal");
        close(master);
        return nullptr;
    }
    int peer = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (peer < 0) {
        error = systemError(std::string("cannot open ") + name);
        close(master);
        return nullptr;
    }
    auto device = std::make_unique<Device>(master);
    device->peer = peer;
    if (!configureLine(peer, settings, error)) return nullptr;
    // A pty the tool writes is its own (see lockLine); one it only listens
    // to is for another to write.
    if (use == PortUse::Write) {
        flock(peer, LOCK_SH | LOCK_NB);
        markAsKvhost(peer, false);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::unique_ptr<SerialPort> port(new SerialPort(std::move(device), name));
    port->awaitsListener_ = true;
    return port;
}

SerialPort::SerialPort(std::unique_ptr<Device> device, std::string name)
    : device_(std::move(device)), name_(std::move(name)) {}

SerialPort::~SerialPort() = default;

bool SerialPort::write(const uint8_t *bytes, size_t length) {
    const int fd = device_->fd;
    size_t done = 0;
    while (done < length && !failed_) {
        ssize_t written = ::write(fd, bytes + done, length - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) {
            fail(std::strerror(errno));
            break;
        }
        // The line is full. Until the run ends the wait is as long as it
        // takes; a stop request drops a frame not yet begun, and bounds the
        // wait for the rest of one begun (a cut frame would garble the next).
        if (!closing_) {
            if (!stop_signal::requested()) {
                struct pollfd watch[2] = {{fd, POLLOUT, 0}, {stop_signal::descriptor(), POLLIN, 0}};
                if (poll(watch, 2, WRITE_POLL_MS) < 0 && errno != EINTR) fail(std::strerror(errno));
                if (watch[1].revents == 0) continue;
            }
            if (done == 0) return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(closingDeadline() - Clock::now()).count();
        if (left <= 0) {
            fail(stuckReason(done, length));
            break;
        }
        struct pollfd room = {fd, POLLOUT, 0};
        if (poll(&room, 1, static_cast<int>(left) + 1) < 0 && errno != EINTR) fail(std::strerror(errno));
    }
    return done == length && !failed_;
}

std::optional<size_t> SerialPort::queuedBytes(std::string &problem) const {
    // The pty's listener reads from the other end, whose input queue holds
    // what it has not read.
    const bool pty = device_->peer >= 0;
    int waiting = 0;
    if (ioctl(pty ? device_->peer : device_->fd, pty ? TIOCINQ : TIOCOUTQ, &waiting) != 0) {
        problem = systemError(pty ? "cannot tell what the listener has not read (TIOCINQ)"
                                  : "cannot tell what the port still holds (TIOCOUTQ)");
        return std::nullopt;
    }
    return static_cast<size_t>(std::max(waiting, 0));
}

bool SerialPort::drain() {
    if (failed_) return false;
    Clock::time_point deadline = closingDeadline();
    // A port: until its output queue is empty, then the chip's own (tcdrain,
    // which has no bound of its own but is left only the chip's few bytes).
    // A pty: what was written passes the pty's own buffer before the other
    // end's input queue shows it, so that queue must stay empty for a while.
    const bool pty = device_->peer >= 0;
    auto quietFor = pty ? PTY_QUIET : std::chrono::milliseconds(0);
    auto quietSince = Clock::now();
    lastQueued_.reset();
    while (true) {
        std::string problem;
        std::optional<size_t> waiting = queuedBytes(problem);
        if (!waiting) {
            fail(problem);
            return false;
        }
        if (*waiting > 0) quietSince = Clock::now();
        if (*waiting > 0) watchForListener(*waiting);
        else if (Clock::now() - quietSince >= quietFor) break;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(DRAIN_POLL);
    }
    if (!pty && tcdrain(device_->fd) != 0) {
        fail(systemError("the port did not let its last bytes out (tcdrain)"));
        return false;
    }
    device_->drained = true;
    return true;
}

ReadStatus SerialPort::read(uint8_t *buffer, size_t size, size_t &count, std::string &error) {
    return readUnlessStopped(device_->fd, buffer, size, count, error, true);
}
