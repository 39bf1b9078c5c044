// A port as the tool uses it: held for one kvhost at a time, refused when it
// is no serial line, left with the settings it had, and a pty of the tool's
// own that says so when nobody reads it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <termios.h>

#include <cstring>

#include "tool_run.h"

namespace {

// What "move 300 0 0" puts on the line for camera 01; a refresh repeats the same bytes, so the
// tests cannot and need not tell the two apart.
const std::string PAN_RIGHT = frameText("01", "9028C40");
const std::string PAN_STOP = frameText("01", "9028100");

// Runs until stopped, with the camera moving.
const std::string MOVING = "move 300 0 0\nwait 20000\n";

// Takes the list by value, so the caller's arguments stay as they were while the program and its
// module option go in front.
std::vector<std::string> withModule(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {TOOL, "--module", MODULE});
    return arguments;
}

TEST(PortUse, ASecondToolIsRefusedAndSoIsWhatIsNoSerialLine) {
    int master = -1, slave = -1;
    std::string port;
    ASSERT_TRUE(openPortPty(master, slave, port));
    const std::string script = writeFile("holding", MOVING);
    ChildProcess holder(withModule({"run", script, "--port", port}));
    // Waiting for the first frame proves that the holder has the port before the others try it;
    // without this a second tool could get there first.
    ASSERT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT) << holder.errors();
    // A second running tool, on a pty it made itself, whose name is then tried as a port.
    PtyRun ownPty({"run", script});
    ASSERT_FALSE(ownPty.name.empty()) << ownPty.tool->errors();
    const std::string file = writeFile("not_a_port", "");

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"demo", "--port", port}, "kvhost: cannot use " + port + ": it is in use by another kvhost"},
        {{"monitor", port}, "kvhost: cannot use " + port + ": it is in use by another kvhost"},
        {{"demo", "--port", ownPty.name},
         "kvhost: cannot use " + ownPty.name + ": it is the pty of another kvhost (made with --pty)"},
        {{"demo", "--port", "/dev/ptmx"},
         "kvhost: cannot use /dev/ptmx: it is the master side of a pseudo-terminal: name its other end"},
        {{"demo", "--port", file}, "kvhost: cannot use " + file + ": it is a file, not a serial line\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ChildProcess second(withModule(c.arguments));
        EXPECT_EQ(second.wait(20s), 1);
        // Compared as a prefix, so a message may go on with advice after the part given in the
        // table.
        EXPECT_EQ(second.errors().rfind(c.message, 0), 0u) << second.errors();
        // An empty output shows that the refusal came before a frame was logged.
        EXPECT_EQ(second.output(), "") << "frames logged as sent";
    }
    holder.signal(SIGINT);
    std::string frame;  // its refreshes, then its stop
    // The refreshes sent while the cases ran are still waiting in the pty, so they are read off
    // until something else comes. A read that gives no full frame also ends the loop and then
    // fails the comparison.
    while ((frame = readBytes(master, KVDLL_FRAME_SIZE, 10s)) == PAN_RIGHT) {}
    EXPECT_EQ(frame, PAN_STOP);
    // 130 is the usual exit status for an interrupt: 128 plus SIGINT's number, 2.
    EXPECT_EQ(holder.wait(20s), 130) << holder.errors();
    // Free again once the holder has gone.
    ChildProcess next(withModule({"run", writeFile("after_holder", "preset 5\n"), "--port", port}));
    EXPECT_EQ(next.wait(20s), 0) << next.errors();
    EXPECT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), frameText("01", "9030005"));
    close(master);
    close(slave);
}

// A lock that is no kvhost's is named as another program's, whichever kind
// it takes.
TEST(PortUse, APortLockedByAnotherProgramIsNamedAsSuch) {
    for (int kind : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(kind == LOCK_EX ? "exclusive" : "shared");
        int master = -1, slave = -1;
        std::string port;
        ASSERT_TRUE(openPortPty(master, slave, port));
        const int other = open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_EQ(flock(other, kind), 0);
        ChildProcess tool(withModule({"demo", "--port", port}));
        EXPECT_EQ(tool.wait(20s), 1);
        EXPECT_EQ(tool.errors(), "kvhost: cannot use " + port +
                                     ": it is locked by another program (flock), which is "
                                     "using it\n");
        close(other);
        close(master);
        close(slave);
    }
}

// monitor --pty only listens: its pty is for another to write.
TEST(PortUse, ThePtyOfMonitorTakesAWriter) {
    ChildProcess monitor(withModule({"monitor", "--pty"}));
    std::string line;
    ASSERT_TRUE(monitor.readLine(line, 10s) && line.rfind("pty: ", 0) == 0) << line << monitor.errors();
    ChildProcess writer(withModule({"run", writeFile("to_monitor", "preset 5\n"), "--port", line.substr(5)}));
    EXPECT_EQ(writer.wait(20s), 0) << writer.errors();
    bool decoded = false;
    for (auto deadline = Clock::now() + 5s; !decoded && Clock::now() < deadline && monitor.readLine(line, 1s);)
        decoded = line.find("camera 01: preset 5") != std::string::npos;
    EXPECT_TRUE(decoded) << monitor.output();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10s), 130) << monitor.errors();
}

// Compares field by field because a memcmp of the whole structure would also cover padding bytes,
// which may differ between equal settings. The control characters are a plain array, so memcmp
// suits them.
bool sameSettings(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(PortUse, APortIsLeftWithTheSettingsItHad) {
    struct Case {
        const char *what;
        bool monitor;
    };
    for (const Case &c : {Case{"run --port", false}, Case{"monitor", true}}) {
        SCOPED_TRACE(c.what);
        int master = -1, slave = -1;
        std::string port;
        ASSERT_TRUE(openPortPty(master, slave, port));
        // A terminal's usual settings, far from the raw 9600 the tool sets.
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        cfsetispeed(&before, B38400);
        cfsetospeed(&before, B38400);
        before.c_lflag |= ICANON | ECHO | ISIG;
        before.c_oflag |= OPOST;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
        // Read back because tcsetattr reports success even if only some of the changes were made;
        // the later comparison needs what the terminal really holds.
        ASSERT_EQ(tcgetattr(slave, &before), 0);

        termios during{};
        if (c.monitor) {
            ChildProcess tool(withModule({"monitor", port}));
            std::string line;
            // Written until the tool has the port and shows the frame.
            for (int i = 0; i < 50 && line.find("pan/tilt stop") == std::string::npos; ++i) {
                ssize_t written = write(master, PAN_STOP.data(), PAN_STOP.size());
                (void)written;
                // Waits up to 200 ms a try, so the fifty tries give up after about ten seconds.
                tool.readLine(line, 200ms);
            }
            ASSERT_NE(line.find("camera 01: pan/tilt stop"), std::string::npos) << tool.errors();
            ASSERT_EQ(tcgetattr(slave, &during), 0);
            tool.signal(SIGINT);
            EXPECT_EQ(tool.wait(20s), 130) << tool.errors();
        } else {
            ChildProcess tool(withModule({"run", writeFile("settings", "move 300 0 0\nwait 300\n"), "--port", port}));
            ASSERT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT) << tool.errors();
            // The settings belong to the terminal, not to a descriptor, so the test's own slave
            // end shows what the tool has set. The script's 300 ms wait leaves time to look before
            // the tool ends.
            ASSERT_EQ(tcgetattr(slave, &during), 0);
            EXPECT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), PAN_STOP);
            EXPECT_EQ(tool.wait(20s), 0) << tool.errors();
        }
        // Without this a tool that never touched the line would pass, as before and after would be
        // equal anyway.
        EXPECT_EQ(cfgetospeed(&during), B9600) << "the line was not set up";
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_TRUE(sameSettings(before, after));
        EXPECT_EQ(cfgetospeed(&after), B38400);
        EXPECT_NE(after.c_lflag & ICANON, 0u);
        close(master);
        close(slave);
    }
}

TEST(PortUse, APtyNobodyReadsSaysSoOnceAndTheFramesComeWithTheListener) {
    PtyRun run({"run", writeFile("no_listener", MOVING)}, nullptr, false);
    ASSERT_FALSE(run.name.empty()) << run.tool->errors();
    const std::string notice = "kvhost: waiting for a listener on " + run.name + "\n";
    std::string line;
    // Polls for the notice for at most ten seconds; readLine serves as the pause and keeps the
    // output drained.
    for (auto deadline = Clock::now() + 10s; run.tool->errors().empty() && Clock::now() < deadline;)
        run.tool->readLine(line, 100ms);
    EXPECT_EQ(run.tool->errors(), notice);

    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK keeps a
    // read from hanging when no bytes are there.
    int listener = open(run.name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(listener, 0);
    // The frames written before it came, and the refreshes since.
    std::vector<TimedFrame> frames = readFrames(listener, 4, 10s);
    ASSERT_EQ(frames.size(), 4u);
    for (const TimedFrame &frame : frames) EXPECT_EQ(frame.bytes, PAN_RIGHT);
    run.tool->signal(SIGINT);
    std::string rest;
    for (std::string bytes; !(bytes = readBytes(listener, 4096, 3s)).empty();) rest += bytes;
    // Compares the last bytes with the stop frame. The min keeps the subtraction from wrapping:
    // with 3 bytes in rest it starts at 0, and the test fails on the comparison instead of substr
    // throwing.
    EXPECT_EQ(rest.substr(rest.size() - std::min(rest.size(), PAN_STOP.size())), PAN_STOP);
    EXPECT_EQ(run.tool->wait(20s), 130);
    // Checked again after the exit, when a notice repeated with later refreshes would show.
    EXPECT_EQ(run.tool->errors(), notice) << "told once";
    close(listener);
}

}  // namespace
