// The serial port on a pty whose other end the test holds. Closing that end
// hangs the port up: from then on ioctl and write answer EIO, as they do
// for a USB adapter pulled out. A port that can no longer tell what it
// holds may hold the stop just written: it fails, and says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/serial_port.h"

namespace {

const uint8_t FRAME[18] = {'\x02', 'A', 'D', '0', '1', ';', 'G', 'C', '7',
                           ':',    '9', '0', '2', '8', '1', '0', '0', '\x03'};

TEST(SerialPortOnAHungUpLine, FailsAndSaysWhy) {
    struct Row {
        const char *what;
        std::function<bool(SerialPort &)> step;
        const char *reason;
    };
    const Row rows[] = {
        {"waiting until the frame is sent", [](SerialPort &port) { return port.waitUntilSent(0); },
         "cannot tell what the port still holds (TIOCOUTQ): Input/output error"},
        {"draining", [](SerialPort &port) { return port.drain(); },
         "cannot tell what the port still holds (TIOCOUTQ): Input/output error"},
        {"writing the next frame", [](SerialPort &port) { return port.write(FRAME, sizeof FRAME); },
         "Input/output error"},
    };
    LineSettings settings;
    std::string error;
    ASSERT_TRUE(parseLineSettings("9600,8N1", settings, error)) << error;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        int master = -1, slave = -1;
        char path[128] = {};
        ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
        std::unique_ptr<SerialPort> port = SerialPort::open(path, settings, PortUse::Write, error);
        close(slave);
        ASSERT_NE(port, nullptr) << error;
        port->setClosingWait(std::chrono::milliseconds(200));
        ASSERT_TRUE(port->write(FRAME, sizeof FRAME));
        close(master);

        EXPECT_FALSE(row.step(*port));
        EXPECT_TRUE(port->failed());
        EXPECT_EQ(port->failure(), row.reason);
    }
}

TEST(SerialPortOnAPty, DrainsOnceTheFarEndHasRead) {
    int master = -1, slave = -1;
    char path[128] = {};
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    LineSettings settings;
    std::string error;
    ASSERT_TRUE(parseLineSettings("9600,8N1", settings, error)) << error;
    std::unique_ptr<SerialPort> port = SerialPort::open(path, settings, PortUse::Write, error);
    close(slave);
    ASSERT_NE(port, nullptr) << error;
    port->setClosingWait(std::chrono::milliseconds(1000));
    ASSERT_TRUE(port->write(FRAME, sizeof FRAME));
    char got[sizeof FRAME] = {};
    EXPECT_EQ(read(master, got, sizeof got), static_cast<ssize_t>(sizeof got));
    EXPECT_TRUE(port->waitUntilSent(0));
    EXPECT_TRUE(port->drain());
    EXPECT_FALSE(port->failed());
    port.reset();
    close(master);
}

}  // namespace
