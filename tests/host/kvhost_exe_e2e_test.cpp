// What only kvhost.exe does, run under wine: the COM ports it lists, opens
// and reads, what it says of a port or an option Windows does not have, and
// the module it finds beside itself once a user has copied the two files to a
// PC. A Linux program like the other end-to-end tests; its lines are ptys
// named as COM ports (tool_under_test.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// The whole frame expected on the wire for "move 300 0 0". Tests read KVDLL_FRAME_SIZE bytes from
// the pty's master and compare them with this, so a short or shifted read fails too.
const std::string PAN_RIGHT = frameText("01", "9028C40");
const std::string PAN_STOP = frameText("01", "9028100");

class KvhostExe : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so no test of this fixture needs to check
    // the platform itself.
    void SetUp() override {
        if (!toolUnderTest().windows()) GTEST_SKIP() << "kvhost.exe under wine only: KVHOST_FIRST_COM is not set";
    }
};

// "COM12" gives 12. The name must have digits after its first three characters, or std::stoi
// throws.
int portNumber(const std::string &name) { return std::stoi(name.substr(3)); }

// Whether the process, once it runs a program of its own, has the file open,
// within the timeout. Until then it may hold what it was forked with.
bool holdsOpen(pid_t pid, const std::string &path, std::chrono::milliseconds timeout) {
    const fs::path process = "/proc/" + std::to_string(pid);
    std::error_code error;
    // Between fork and exec the child still runs this test's program and holds copies of its
    // descriptors, the pty's slave among them. Comparing the exe links tells that stage apart;
    // without it the copied slave would count as the tool's own open.
    const fs::path ownProgram = fs::read_symlink("/proc/self/exe", error);
    // The sleep is the loop's step, so the continue below also waits 10 ms before the next look.
    for (const auto deadline = Clock::now() + timeout; Clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
        if (fs::read_symlink(process / "exe", error) == ownProgram) continue;
        // With an error code, a process that has gone gives an empty listing instead of an
        // exception, and the search goes on until the deadline. A descriptor closed between
        // listing and reading gives an empty path, which matches nothing.
        for (const auto &entry : fs::directory_iterator(process / "fd", error))
            if (fs::read_symlink(entry.path(), error) == path) return true;
    }
    return false;
}

TEST_F(KvhostExe, PortsListsTheComPortsThatArePresent) {
    int master[2], slave[2];
    std::string present[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(openPortPty(master[i], slave[i], present[i]));
    // One number past the second port: with COM34 as present[1], COM35 must not be listed.
    const std::string absent = "COM" + std::to_string(portNumber(present[1]) + 1);

    ChildProcess tool({TOOL, "ports"});
    ASSERT_EQ(tool.wait(20s), 0) << tool.errors();
    std::vector<std::string> listed;
    std::istringstream lines(tool.output());
    // Only the word before the first space is kept, so names are compared whole and COM3 is not
    // found in COM33. A line without a space is kept entire.
    for (std::string line; std::getline(lines, line);) listed.push_back(line.substr(0, line.find(' ')));
    for (const std::string &port : present)
        EXPECT_NE(std::find(listed.begin(), listed.end(), port), listed.end()) << port << " not in\n" << tool.output();
    EXPECT_EQ(std::find(listed.begin(), listed.end(), absent), listed.end()) << tool.output();
    for (int i = 0; i < 2; ++i) {
        close(master[i]);
        close(slave[i]);
    }
}

TEST_F(KvhostExe, WhatWindowsCannotOpenIsNamed) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"--port", "COM250", "demo"}, 1, "kvhost: cannot open COM250: "},
        {{"--port", "NUL", "demo"}, 1, "kvhost: NUL: not a serial port"},
        {{"--pty", "demo"},
         2,
         "kvhost: --pty needs pseudo-terminals, which Windows does not have: write to a COM port with --port COMn"},
        // A batch file's --port "%PORT%" with PORT unset.
        {{"--port", "", "demo"}, 2, "kvhost: --port"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = {TOOL, "--module", MODULE};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess tool(arguments);
        EXPECT_EQ(tool.wait(20s), c.exitCode);
        // rfind from position 0 can match only at the start, so this is a prefix test. What
        // follows the prefix, such as the system's reason after "COM250: ", is left open.
        EXPECT_EQ(tool.errors().rfind(c.message, 0), 0u) << tool.errors();
        EXPECT_EQ(tool.output(), "") << "frames logged as sent";
    }
}

// Writes a frame to the port until the tool shows it: then it has the port.
bool monitorShows(ChildProcess &monitor, int master) {
    std::string line;
    // Up to 50 tries of at most 200 ms each, about ten seconds in all when nothing is shown. A try
    // that reads some other line ends sooner.
    for (int i = 0; i < 50; ++i) {
        // A failed write costs one try only, so its result is dropped.
        ssize_t written = write(master, PAN_STOP.data(), PAN_STOP.size());
        (void)written;
        if (monitor.readLine(line, 200ms) && line.find("camera 01: pan/tilt stop") != std::string::npos) return true;
    }
    return false;
}

TEST_F(KvhostExe, MonitorShowsWhatAComPortBrings) {
    int master = -1, slave = -1;
    std::string port;
    ASSERT_TRUE(openPortPty(master, slave, port));
    ChildProcess monitor({TOOL, "monitor", port});
    EXPECT_TRUE(monitorShows(monitor, master)) << monitor.errors();
    monitor.signal(SIGINT);
    // 130 is 128 plus 2, the number of SIGINT: the usual exit code for an end by Ctrl-C.
    EXPECT_EQ(monitor.wait(20s), 130) << monitor.errors();
    close(master);
    close(slave);
}

TEST_F(KvhostExe, APortIsLeftWithTheSettingsAnotherProgramGaveIt) {
    for (bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "monitor" : "run --port");
        int master = -1, slave = -1;
        std::string port;
        ASSERT_TRUE(openPortPty(master, slave, port));
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        // Speed, stop bits and flow control are all made to differ from what the tool sets, so a
        // setting it fails to put back shows up in the checks at the end.
        cfsetispeed(&before, B19200);
        cfsetospeed(&before, B19200);
        before.c_cflag |= CSTOPB | CRTSCTS;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);

        termios during{};
        if (listening) {
            ChildProcess tool({TOOL, "--module", MODULE, "monitor", port});
            // The settings are read only after the tool has shown a frame, when it surely has the
            // port open.
            ASSERT_TRUE(monitorShows(tool, master)) << tool.errors();
            ASSERT_EQ(tcgetattr(slave, &during), 0);
            tool.signal(SIGINT);
            EXPECT_EQ(tool.wait(20s), 130) << tool.errors();
        } else {
            // The wait after the move keeps the tool on the port while its settings are read; the
            // first frame tells that it got there.
            ChildProcess tool(
                {TOOL, "--module", MODULE, "run", writeFile("settings", "move 300 0 0\nwait 300\n"), "--port", port});
            ASSERT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT) << tool.errors();
            ASSERT_EQ(tcgetattr(slave, &during), 0);
            EXPECT_EQ(tool.wait(20s), 0) << tool.errors();
        }
        // Without these two checks a tool that never touched the settings would pass as one that
        // restored them.
        EXPECT_EQ(cfgetospeed(&during), B9600) << "the line was not set up";
        EXPECT_EQ(during.c_cflag & (CSTOPB | CRTSCTS), 0u) << "the line was not set up";
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(cfgetospeed(&after), B19200);
        EXPECT_EQ(cfgetispeed(&after), B19200);
        EXPECT_EQ(after.c_cflag & (CSTOPB | CRTSCTS), CSTOPB | CRTSCTS);
        close(master);
        close(slave);
    }
}

TEST_F(KvhostExe, ASecondKvhostOnAPortIsToldThatAnotherKvhostHasIt) {
    int master = -1, slave = -1;
    std::string port;
    ASSERT_TRUE(openPortPty(master, slave, port));
    ChildProcess holder(
        {TOOL, "--module", MODULE, "run", writeFile("holder", "move 300 0 0\nwait 20000\n"), "--port", port});
    // The holder's first frame proves it has the port before a second kvhost tries. Its long wait
    // then keeps it there through both tries, until the SIGINT below.
    ASSERT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT) << holder.errors();
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"demo", "--port", port}, std::vector<std::string>{"monitor", port}}) {
        SCOPED_TRACE(arguments[0]);
        std::vector<std::string> command = {TOOL, "--module", MODULE};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess second(command);
        EXPECT_EQ(second.wait(20s), 1);
        EXPECT_EQ(second.errors().rfind("kvhost: cannot use " + port + ": it is in use by another kvhost", 0), 0u)
            << second.errors();
    }
    holder.signal(SIGINT);
    EXPECT_EQ(holder.wait(20s), 130) << holder.errors();
    close(master);
    close(slave);
}

TEST_F(KvhostExe, MonitorEndsWhenItsPortVanishes) {
    int master = -1, slave = -1;
    std::string port;
    ASSERT_TRUE(openPortPty(master, slave, port));
    ChildProcess monitor({TOOL, "monitor", port});
    ASSERT_TRUE(monitorShows(monitor, master)) << monitor.errors();
    // The adapter pulled out: the line hangs up.
    close(master);
    close(slave);
    // A vanished port is an ordinary end for the monitor: exit code 0 and nothing on the error
    // stream.
    EXPECT_EQ(monitor.wait(10s), 0) << monitor.errors();
    EXPECT_EQ(monitor.errors(), "");
}

TEST_F(KvhostExe, CtrlCEndsTheReadOfAScriptFromADevice) {
    int master = -1, slave = -1;
    std::string port;
    ASSERT_TRUE(openPortPty(master, slave, port));
    // A device sends no end: the script's read waits until Ctrl-C. Once the
    // tool holds the device open it has long been able to take Ctrl-C; a
    // wine that is still starting on a busy machine dies of it.
    ChildProcess tool({TOOL, "--module", MODULE, "run", "\\\\.\\" + port});
    ASSERT_TRUE(holdsOpen(tool.pid(), ttyname(slave), 20s)) << tool.errors();
    // Still running here means that the 130 below comes from the signal and not from an earlier
    // end.
    ASSERT_TRUE(tool.running()) << tool.errors();
    tool.signal(SIGINT);
    EXPECT_EQ(tool.wait(10s), 130) << tool.errors();
    EXPECT_EQ(tool.output(), "") << "a script that was never read whole ran";
    close(master);
    close(slave);
}

// The unsigned char parameter matters: std::tolower is undefined for negative values other than
// EOF.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST_F(KvhostExe, FindsTheModuleBesideItselfFromAnotherFolder) {
    // What a user copies to a PC: the two files, in a folder of their own.
    const fs::path pc = fs::path(::testing::TempDir()) / ("kvhost_pc_" + std::to_string(getpid()));
    const fs::path elsewhere = pc.string() + "_elsewhere";
    fs::create_directories(pc);
    fs::create_directories(elsewhere);
    fs::copy_file(TOOL, pc / "kvhost.exe", fs::copy_options::overwrite_existing);
    // The module is taken from the folder of the tool under test, where the two files lie
    // together.
    fs::copy_file(fs::path(TOOL).parent_path() / "wvcs850.dll", pc / "wvcs850.dll",
                  fs::copy_options::overwrite_existing);

    // The command is built from the runner and the copied exe, since TOOL would start the original
    // beside its own module.
    std::vector<std::string> arguments = toolUnderTest().runner;
    arguments.insert(arguments.end(), {(pc / "kvhost.exe").string(), "info"});
    ChildStreams streams;
    // The tool starts in an empty folder, so the module cannot be found through the current
    // directory.
    streams.folder = elsewhere.string();
    ChildProcess tool(arguments, nullptr, streams);
    ASSERT_EQ(tool.wait(20s), 0) << tool.errors();
    std::string output = tool.output();
    // Windows ends lines with \r\n, while the texts searched for below end in \n alone.
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    // Only the path's tail is compared, such as \kvhost_pc_4321\wvcs850.dll, so the drive and
    // folders above it do not matter. The leading backslash and the newline pin the whole folder
    // name and the end of the line, and both sides are lowered because Windows paths ignore case.
    const std::string found = lowerCase("\\" + pc.filename().string() + "\\wvcs850.dll\n");
    EXPECT_NE(lowerCase(output).find(found), std::string::npos) << output;
    EXPECT_NE(output.find("\nversion     " KVHOST_EXPECTED_VERSION ".0, from the file's version resource\n"),
              std::string::npos)
        << output;
    fs::remove_all(pc);
    fs::remove_all(elsewhere);
}

}  // namespace
