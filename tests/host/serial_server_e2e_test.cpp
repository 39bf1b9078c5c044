// kvhost through a serial device server: ser2net on loopback, its line a pty
// read at line speed (960 bytes/s), against the same run on a local port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <vector>

#include "frames/frame_decoder.h"
#include "ser2net_server.h"
#include "slow_reader.h"

namespace {

// What a run put on the far end of its line.
struct LineRun {
    int status = -1;
    std::string errors;
    std::string bytes;
};

// demo on a pty of the test's own, given to the tool as --port.
LineRun demoOnALocalPort() {
    int master = -1, slave = -1;
    std::string name;
    if (!openPortPty(master, slave, name)) return {};
    LineRun result;
    {
        SlowReader reader(master);
        ChildProcess tool({TOOL, "--module", MODULE, "--port", name, "demo"});
        result.status = tool.wait(30s);
        result.errors = tool.errors();
        close(slave);
        reader.join();
        result.bytes = reader.bytes;
    }
    close(master);
    return result;
}

LineRun demoThrough(bool telnet) {
    Ser2net server;
    if (server.master < 0 || !server.start()) return {-1, "ser2net did not start: " + server.errors(), ""};
    LineRun result;
    SlowReader reader(server.master);
    ChildProcess tool({TOOL, "--module", MODULE, "--port", telnet ? server.telnetUrl() : server.rawUrl(), "demo"});
    result.status = tool.wait(30s);
    result.errors = tool.errors();
    server.releaseLine();
    reader.join();
    result.bytes = reader.bytes;
    return result;
}

// The frames of a line, each repeat of the one before (a refresh) folded
// into it: how many refreshes fall in a wait of the script depends on the
// scheduling of the run, what is sent and in which order does not.
std::vector<std::string> commandsOf(const std::string &bytes) {
    std::vector<std::string> commands;
    for (size_t at = 0; at < bytes.size(); at += KVDLL_FRAME_SIZE) {
        std::string frame = bytes.substr(at, KVDLL_FRAME_SIZE);
        if (commands.empty() || commands.back() != frame) commands.push_back(std::move(frame));
    }
    return commands;
}

TEST(SerialServer, TheDemoPutsTheSameFramesOnTheLineAsALocalPort) {
    auto local = std::async(std::launch::async, demoOnALocalPort);
    auto raw = std::async(std::launch::async, demoThrough, false);
    auto telnet = std::async(std::launch::async, demoThrough, true);
    const LineRun expected = local.get();
    ASSERT_EQ(expected.status, 0) << expected.errors;
    ASSERT_GT(expected.bytes.size(), 20u * KVDLL_FRAME_SIZE);
    for (const LineRun &run : {raw.get(), telnet.get()}) {
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.bytes.size() % KVDLL_FRAME_SIZE, 0u) << "a frame cut short";
        EXPECT_EQ(commandsOf(run.bytes), commandsOf(expected.bytes));
    }
}

// A telnet server of the test's own that takes the com-port option and
// answers every setting with the values given, keeping what the tool sent.
class ComPortServer {
public:
    explicit ComPortServer(std::vector<uint8_t> answer) : answer_(std::move(answer)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ComPortServer() {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    std::string url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    // What the tool sent, once it has closed the connection.
    std::string received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    void serve() {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        const uint8_t takes[] = {255, 253, 44};
        (void)!write(fd, takes, sizeof takes);
        bool answered = false;
        char chunk[256];
        for (ssize_t got; (got = recv(fd, chunk, sizeof chunk, 0)) > 0;) {
            received_.append(chunk, static_cast<size_t>(got));
            // Once the settings have come.
            if (!answered && received_.find(std::string("\xff\xfa\x2c\x04", 4)) != std::string::npos) {
                answered = true;
                (void)!write(fd, answer_.data(), answer_.size());
            }
        }
        close(fd);
    }
    std::vector<uint8_t> answer_;
    int listener_ = -1, port_ = 0;
    std::string received_;
    std::thread thread_;
};

TEST(SerialServer, ComPortOptionSetsTheServersLineTo9600_8N1) {
    Ser2net server;
    ASSERT_TRUE(server.master >= 0 && server.start()) << server.errors();
    ChildStreams streams;
    streams.openInput = true;
    ChildProcess tool({TOOL, "--module", MODULE, "--port", server.telnetUrl(), "run", "-"}, nullptr, streams);
    tool.writeInput("preset 5\n");
    const std::string preset = readBytes(server.master, KVDLL_FRAME_SIZE, 10s);
    EXPECT_EQ(preset, frameText("01", "9030005"));
    termios line{};
    ASSERT_EQ(tcgetattr(server.master, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), B9600);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & PARENB, 0u);
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
    tool.closeInput();
    EXPECT_EQ(tool.wait(20s), 0) << tool.errors();
}

struct RefusedCase {
    const char *name;
    std::vector<uint8_t> answer;
    const char *problem;
};

TEST(SerialServer, AServerThatSetsOtherValuesIsAnErrorBeforeAnyFrame) {
    const RefusedCase cases[] = {
        {"19200 baud", {255, 250, 44, 101, 0, 0, 0x4B, 0x00, 255, 240}, "it set 19200 baud, not 9600"},
        {"declined", {255, 254, 44}, "it declined the com-port option (RFC 2217)"},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        ComPortServer server(c.answer);
        ChildProcess tool({TOOL, "--module", MODULE, "--port", server.url(), "run", "-"});
        EXPECT_EQ(tool.wait(20s), 1);
        EXPECT_EQ(tool.errors(),
                  "kvhost: cannot use " + server.url() +
                      ": the server refused 9600 baud, 8 data bits, no parity, 1 stop bit: " + c.problem + "\n");
        EXPECT_EQ(server.received().find("\x02"
                                         "AD"),
                  std::string::npos)
            << "a frame went out";
    }
}

struct ErrorCase {
    std::string port;
    int status;
    std::string message;
};

TEST(SerialServer, AnAddressThatLeadsNowhereIsNamed) {
    const std::string closed = "127.0.0.1:" + std::to_string(freeLoopbackPort());
    const ErrorCase cases[] = {
        {"tcp://" + closed, 1,
         "kvhost: cannot use tcp://" + closed + ": cannot connect to " + closed + " (Connection refused)\n"},
        {"rfc2217://no-such-host.invalid:2217", 1,
         "kvhost: cannot use rfc2217://no-such-host.invalid:2217: cannot resolve no-such-host.invalid: "},
        {"telnet://host:23", 2,
         "kvhost: --port: 'telnet://host:23': unknown scheme 'telnet', expected tcp://HOST:PORT or "
         "rfc2217://HOST:PORT\n"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.port);
        ChildProcess tool({TOOL, "--module", MODULE, "--port", c.port, "demo"});
        EXPECT_EQ(tool.wait(20s), c.status);
        EXPECT_EQ(tool.errors().rfind(c.message, 0), 0u) << tool.errors();
        EXPECT_EQ(tool.output(), "");
    }
}

// A raw TCP server named as a telnet one says nothing of the com-port
// option: after 3 s the tool gives up, before any frame.
TEST(SerialServer, AServerThatSpeaksNoTelnetIsAnErrorBeforeAnyFrame) {
    Ser2net server;
    ASSERT_TRUE(server.master >= 0 && server.start()) << server.errors();
    const std::string url = "rfc2217://" + server.rawUrl().substr(std::strlen("tcp://"));
    ChildProcess tool({TOOL, "--module", MODULE, "--port", url, "demo"});
    EXPECT_EQ(tool.wait(20s), 1);
    EXPECT_EQ(tool.errors(), "kvhost: cannot use " + url +
                                 ": the server did not confirm the com-port option (RFC 2217) within 3 s (is it a "
                                 "telnet server with the com-port option, RFC 2217? for a raw TCP stream use "
                                 "tcp://)\n");
    const std::string line = readBytes(server.master, 64, 200ms);
    EXPECT_EQ(line.find("\x02"
                        "AD"),
              std::string::npos)
        << "a frame went out";
}

// What the cameras would send back, with a 255 in it, decoded as the line
// carried it, through either form.
TEST(SerialServer, MonitorDecodesTheServersLineData) {
    for (bool telnet : {false, true}) {
        Ser2net server;
        ASSERT_TRUE(server.master >= 0 && server.start()) << server.errors();
        const std::string url = telnet ? server.telnetUrl() : server.rawUrl();
        SCOPED_TRACE(url);
        ChildProcess monitor({TOOL, "--module", MODULE, "monitor", url});
        // ser2net opens its line once the connection is set up.
        std::this_thread::sleep_for(500ms);
        const std::string line = frameText("01", "9030005") + "\xff" + frameText("01", "9028100");
        ASSERT_EQ(write(server.master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        std::string shown;
        ASSERT_TRUE(monitor.readLine(shown, 5s)) << monitor.errors();
        EXPECT_NE(shown.find("camera 01: preset 5"), std::string::npos) << shown;
        ASSERT_TRUE(monitor.readLine(shown, 5s));
        EXPECT_NE(shown.find("FF  .  skipped 1 byte(s) before a start byte"), std::string::npos) << shown;
        ASSERT_TRUE(monitor.readLine(shown, 5s));
        EXPECT_NE(shown.find("camera 01: pan/tilt stop"), std::string::npos) << shown;
        monitor.signal(SIGINT);
        EXPECT_EQ(monitor.wait(10s), 130) << monitor.errors();
    }
}

// Reads the tool's output until its standard error holds the text.
bool waitForErrors(ChildProcess &tool, const std::string &text, std::chrono::milliseconds timeout) {
    std::string line;
    for (const auto deadline = Clock::now() + timeout; tool.errors().find(text) == std::string::npos;) {
        if (Clock::now() >= deadline) return false;
        tool.readLine(line, 10ms);
    }
    return true;
}

// Two cameras moving through ser2net, which is then killed.
class DroppedLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.master >= 0 && server.start()) << server.errors();
        reader = std::make_unique<SlowReader>(server.master);
    }
    void startMoving(const std::vector<std::string> &options = {}) {
        std::vector<std::string> arguments = {
            TOOL, "--module", MODULE, "--port", server.rawUrl(), "--address", "1", "--address", "2", "run", "-"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ChildStreams streams;
        streams.openInput = true;
        tool = std::make_unique<ChildProcess>(arguments, nullptr, streams);
        tool->writeInput("@1 move 300 0 0\n@2 move 0 300 0\n");
        // The moves, then a refresh of each (kvhost.exe takes seconds to
        // start under wine on a busy machine).
        ASSERT_TRUE(waitForLine(*reader, *tool, 15s, [](const std::vector<TimedFrame> &frames) {
            return frames.size() >= 4;
        })) << tool->errors();
        server.kill();
    }
    void TearDown() override {
        tool.reset();
        server.releaseLine();
        server.kill();
        reader->join();
    }
    Ser2net server;
    std::unique_ptr<SlowReader> reader;
    std::unique_ptr<ChildProcess> tool;
};

TEST_F(DroppedLink, IsSaidAtOnceRefusesCommandsAndOnceBackStopsTheMovingCamerasFirst) {
    startMoving();
    const std::string down = "kvhost: line down: " + server.rawUrl() + " (";
    ASSERT_TRUE(waitForErrors(*tool, down, 1s)) << tool->errors();
    tool->writeInput("@1 preset 3\n");
    EXPECT_TRUE(waitForErrors(*tool, "kvhost: not sent: line down: reconnecting\n", 2s)) << tool->errors();
    std::this_thread::sleep_for(2s);
    const size_t before = reader->framesSoFar().size();
    ASSERT_TRUE(server.start()) << server.errors();
    ASSERT_TRUE(waitForLine(*reader, *tool, 10s, [before](const std::vector<TimedFrame> &frames) {
        return frames.size() >= before + 2;
    })) << tool->errors();
    const std::vector<TimedFrame> frames = reader->framesSoFar();
    std::vector<std::string> first = {frames[before].bytes, frames[before + 1].bytes};
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{frameText("01", "9028100"), frameText("02", "9028100")}));
    tool->closeInput();
    EXPECT_EQ(tool->wait(20s), 0) << tool->errors();
    EXPECT_NE(tool->errors().find("kvhost: line up again: " + server.rawUrl() + " reconnected"), std::string::npos)
        << tool->errors();
    for (const TimedFrame &frame : reader->framesSoFar())
        EXPECT_NE(frame.bytes, frameText("01", "9030003")) << "a command refused while down went out";
}

TEST_F(DroppedLink, ARunEndedWhileDownNamesTheMovingCameras) {
    setenv("KVHOST_CLOSING_WAIT_MS", "500", 1);
    startMoving();
    unsetenv("KVHOST_CLOSING_WAIT_MS");
    ASSERT_TRUE(waitForErrors(*tool, "kvhost: line down: ", 1s)) << tool->errors();
    tool->closeInput();
    EXPECT_EQ(tool->wait(20s), 1);
    EXPECT_NE(tool->errors().find("kvhost: cameras 1, 2 may still be moving: the stop did not reach " +
                                  server.rawUrl() + ", whose link is down\n"),
              std::string::npos)
        << tool->errors();
}

// The cameras that may still move are said ahead of whatever waits on
// standard error, the failure too when it has not been written yet.
TEST_F(DroppedLink, EndsTheRunWithoutReconnectingWhenAsked) {
    startMoving({"--no-reconnect"});
    EXPECT_EQ(tool->wait(20s), 1);
    EXPECT_NE(tool->errors().find("kvhost: writing to " + server.rawUrl() + " failed: "), std::string::npos)
        << tool->errors();
    EXPECT_NE(tool->errors().find("kvhost: cameras 1, 2 may still be moving"), std::string::npos) << tool->errors();
}

// Every camera pans through the server, then one is stopped while the line
// is full of refreshes: the stop reaches the line within two frame times of
// being asked for (the one in flight, then its own), and with 60 cameras the
// line is kept at its rate.
class ThroughTheServer : public ::testing::TestWithParam<int> {};

TEST_P(ThroughTheServer, AStopGoesOutWithinTwoFrameTimesAndThePacingHolds) {
    const int cameras = GetParam();
    Ser2net server;
    ASSERT_TRUE(server.master >= 0 && server.start()) << server.errors();
    std::vector<std::string> arguments = {TOOL, "--module", MODULE, "--port", server.rawUrl(), "run", "-"};
    std::string moves;
    for (int camera = 1; camera <= cameras; ++camera) {
        arguments.insert(arguments.end(), {"--address", std::to_string(camera)});
        moves += "@" + std::to_string(camera) + " move 300 0 0\n";
    }
    SlowReader reader(server.master);
    ChildStreams streams;
    streams.openInput = true;
    ChildProcess tool(arguments, nullptr, streams);
    tool.writeInput(moves);
    ASSERT_TRUE(waitForLine(reader, tool, 10s, [cameras](const std::vector<TimedFrame> &frames) {
        return frames.size() >= static_cast<size_t>(cameras);
    })) << tool.errors();
    const auto measured = Clock::now();
    std::string line;
    while (Clock::now() < measured + 2s) tool.readLine(line, 10ms);
    const size_t carried = reader.framesSoFar().size();
    const auto commanded = Clock::now();
    tool.writeInput("@1 stop\n");
    const std::string stop1 = frameText("01", "9028100");
    ASSERT_TRUE(waitForLine(reader, tool, 5s, [&](const std::vector<TimedFrame> &frames) {
        return std::any_of(frames.begin(), frames.end(), [&](const TimedFrame &frame) { return frame.bytes == stop1; });
    }));
    const std::vector<TimedFrame> frames = reader.framesSoFar();
    const auto stop = std::find_if(frames.begin(), frames.end(), [&](const TimedFrame &f) { return f.bytes == stop1; });
    const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(stop->at - commanded);
    std::printf("stop latency through ser2net with %d cameras moving: %.1f ms\n", cameras, latency.count() / 1000.0);
    // Two frame times, and a little for the scheduling of the tool, ser2net
    // and the reader on a busy machine.
    EXPECT_LE(latency, 2 * FRAME_TIME + 25ms);
    if (cameras > 26) {
        // In the two seconds measured, all but a frame or two of what the
        // line carries: frames do not wait in the tool for nothing, and do
        // not pile up in the server either (that would show as a late stop).
        size_t during = 0;
        for (const TimedFrame &frame : frames) during += frame.at >= measured && frame.at < measured + 2s ? 1 : 0;
        const double rate = static_cast<double>(during) / 2.0;
        std::printf("frames a second through ser2net with %d cameras moving: %.1f\n", cameras, rate);
        EXPECT_GE(rate, 0.9 * LINE_BYTES_PER_SECOND / KVDLL_FRAME_SIZE);
    }
    EXPECT_GT(carried, static_cast<size_t>(cameras));
    tool.closeInput();
    EXPECT_EQ(tool.wait(30s), 0) << tool.errors();
    server.releaseLine();
}

INSTANTIATE_TEST_SUITE_P(Cameras, ThroughTheServer, ::testing::Values(10, 60),
                         [](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param); });

// --rs485 on a pty, which has no RS-485 mode: refused, naming it, before
// any frame.
TEST(Rs485, APortWithoutTheModeIsRefusedNamingIt) {
    int master = -1, slave = -1;
    std::string name;
    ASSERT_TRUE(openPortPty(master, slave, name));
    const std::string script = "preset 5\n";
    ChildProcess tool({TOOL, "--module", MODULE, "--port", name, "--rs485", "rts-on-send", "run", "-"}, &script);
    EXPECT_EQ(tool.wait(20s), 1);
    EXPECT_EQ(tool.errors(),
              "kvhost: cannot use " + name + ": it has no RS-485 mode (TIOCGRS485): Inappropriate ioctl for device\n");
    EXPECT_EQ(readBytes(master, 1, 100ms), "");
    close(slave);
    close(master);
}

// Through a preloaded shim that answers the RS-485 ioctls: the mode asked
// for is set before the first frame, and the port's own set again at the
// end; without --rs485 nothing is touched.
TEST(Rs485, TheModeIsSetForTheRunAndThePortsOwnRestored) {
    for (bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "--rs485" : "without");
        int master = -1, slave = -1;
        std::string name;
        ASSERT_TRUE(openPortPty(master, slave, name));
        const std::string log = ::testing::TempDir() + "kvhost_rs485_" + std::to_string(getpid());
        unlink(log.c_str());
        setenv("RS485_SHIM_LOG", log.c_str(), 1);
        setenv("LD_PRELOAD", KVHOST_RS485_SHIM_PATH, 1);
        // A sanitizer's build of the tool lets the shim come first.
        const char *sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string sanitizerBefore = sanitizer != nullptr ? sanitizer : "";
        setenv("ASAN_OPTIONS", (sanitizerBefore + ":verify_asan_link_order=0").c_str(), 1);
        std::vector<std::string> arguments = {TOOL, "--module", MODULE, "--port", name, "run", "-"};
        if (asked) arguments.insert(arguments.end(), {"--rs485", "rts-on-send,delay-before=0,delay-after=1"});
        const std::string script = "preset 5\n";
        ChildProcess tool(arguments, &script);
        unsetenv("LD_PRELOAD");
        unsetenv("RS485_SHIM_LOG");
        if (sanitizer != nullptr) setenv("ASAN_OPTIONS", sanitizerBefore.c_str(), 1);
        else unsetenv("ASAN_OPTIONS");
        EXPECT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), frameText("01", "9030005"));
        EXPECT_EQ(tool.wait(20s), 0) << tool.errors();
        std::ifstream file(log);
        const std::string calls((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // SER_RS485_ENABLED 1, RTS_ON_SEND 2, RTS_AFTER_SEND 4.
        EXPECT_EQ(calls, asked ? "get flags=4 before=7 after=9\nset flags=3 before=0 after=1\n"
                                 "set flags=4 before=7 after=9\n"
                               : "");
        unlink(log.c_str());
        close(slave);
        close(master);
    }
}

}  // namespace
