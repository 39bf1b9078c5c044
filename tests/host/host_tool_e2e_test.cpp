// The tool run as a user runs it, against a pseudo-terminal: the exact bytes
// on the line, the line settings, the refresh cadence, several cameras on
// one line, monitor reading what the tool wrote, and its errors.
#include <gtest/gtest.h>
#include <termios.h>

#include <thread>

#include "frames/frame_decoder.h"
#include "module/capabilities.h"
#include "module_frames.h"
#include "tool_run.h"

namespace {

// One script runs through the tool with camera address 7, and the test checks two things on the
// pty: the terminal settings, then the bytes. The settings are read first, while the run is still
// held open by its unread output or its closing stop.
TEST(HostToolOnPty, WritesTheExactBytesWithTheLineSetAsTheModuleAsks) {
    // The script mixes plain words with exec codes and repeats OPEN_CLOSE_MENU on purpose: the
    // first press gives 0021940 and the second 0021941, so the order of the lines matters to the
    // expected bytes. Both kinds of stop appear too: stop after a pan gives 9028100, and a move of
    // zeros after a zoom gives 9028000.
    std::string script = writeFile("exact", "move 300 0 0\nstop\npreset 5\nexec 103 64\npress OPEN_CLOSE_MENU\n"
                                            "press EAST\npress OPEN_CLOSE_MENU\nexec 19 -1\nexec 33\nmove 0 0 -1\n"
                                            "move 0 0 0\n");
    PtyRun run({"--address", "7", "run", script});
    ASSERT_GE(run.fd, 0) << "no pty announced: " << run.tool->output() << run.tool->errors();

    // Terminal settings belong to the terminal and not to one descriptor, so reading them through
    // the test's own descriptor shows what the tool has set.
    termios line{};
    ASSERT_EQ(tcgetattr(run.fd, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), B9600);
    EXPECT_EQ(cfgetispeed(&line), B9600);
    // CSIZE is a mask of several bits, so the masked value is compared with CS8 instead of being
    // tested for zero. Together with PARENB and CSTOPB clear this is 8 data bits, no parity and 1
    // stop bit.
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & PARENB, 0u);
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
    // With ICANON the terminal would hold bytes back until a line end, ECHO would send input back,
    // and ISIG would turn some control bytes into signals. Frames hold control bytes and no line
    // end.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode";
    EXPECT_EQ(line.c_oflag & OPOST, 0u) << "raw mode";
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u) << "no flow control";
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u) << "no flow control";

    // The frames stand in script order, with the address as two digits. The last one has no script
    // line of its own: exec 19 -1 started the drive, and neither the zoom nor its stop ended it.
    std::string expected = frameText("07", "9028C40") + frameText("07", "9028100") + frameText("07", "9030005") +
                           frameText("07", "90300A4") + frameText("07", "0021940") + frameText("07", "0021943") +
                           frameText("07", "0021941") + frameText("07", "9034004") + frameText("07", "9030057") +
                           frameText("07", "9027000") + frameText("07", "9028000") +
                           frameText("07", "9034008");  // the end stops the drive the script left going
    // Asking for one byte more than expected makes a surplus byte show up as a difference instead
    // of staying unread.
    EXPECT_EQ(readBytes(run.fd, expected.size() + 1, 10s), expected);
    EXPECT_EQ(run.tool->wait(20s), 0) << run.tool->errors();
}

// Adds nothing to ModuleFrames but a suite name; the test needs the base's api() to ask the module
// for its timer interval.
class HostToolTimer : public ModuleFrames {};

// The wait of 3200 ms spans six ticks of 500 ms, the last at 3000 ms. The stop comes about 200 ms
// after that tick and 300 ms before the next would fall, so a little delay does not change the
// count.
TEST_F(HostToolTimer, RefreshesAMotionAtEveryTimerIntervalUntilStopped) {
    Capabilities capabilities;
    std::string error;
    ASSERT_TRUE(parseCapabilities(api().getCapabilities(0), capabilities, error)) << error;
    // The gap checks below follow the interval the module announces, but the counts 8 and 6 are
    // worked out for 500 ms. A module with another interval needs a new wait or new counts.
    const auto interval = std::chrono::milliseconds(capabilities.timerIntervalMs);
    std::string script = writeFile("cadence", "move -300 0 0\nwait 3200\nstop\n");
    PtyRun run({"run", script});
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    // The limit of 64 lies well above the 8 frames expected, so surplus refreshes are collected
    // and fail the count instead of being cut off.
    std::vector<TimedFrame> frames = readFrames(run.fd, 64, 15s);
    ASSERT_EQ(run.tool->wait(20s), 0) << run.tool->errors();

    const std::string motion = frameText("01", "9028840"), stop = frameText("01", "9028100");
    // This must stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames.back().bytes, stop);
    // A refresh repeats the move's frame unchanged, so all but the last frame must be equal.
    // Writing i + 1 < size leaves out the stop without subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_EQ(frames[i].bytes, motion) << "frame " << i;
    // 3.2 s of motion: the move, six refreshes, the stop.
    EXPECT_EQ(frames.size(), 8u);
    EXPECT_EQ(occurrences(run.tool->output(), "(refresh)"), 6u) << run.tool->output();
    // Each interval between refreshes on its own, with room for a loaded
    // machine's late wake-ups.
    const auto tolerance = 30ms;
    // Starting at 2 measures from the first refresh, not from the move, and the bound leaves out
    // the stop. With 8 frames, i runs from 2 to 6, which gives five gaps, each to be within 470 to
    // 530 ms at a 500 ms interval.
    for (size_t i = 2; i + 1 < frames.size(); ++i) {
        auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(frames[i].at - frames[i - 1].at);
        EXPECT_GE(gap, interval - tolerance) << "refresh " << i;
        EXPECT_LE(gap, interval + tolerance) << "refresh " << i;
    }
}

// The pan of camera 3 and the tilt of camera 12 are refreshed on one line at the same time.
// Decoding each frame shows that their bytes do not mix, and the last three frames show the order
// at the end of the script.
TEST(HostToolOnPty, SeveralCamerasShareTheLineFrameByFrame) {
    std::string script = writeFile("two", "@3 move 300 0 0\n@12 move 0 -100 0\nwait 1700\n@3 stop\n@12 press OK\n");
    PtyRun run({"--address", "3", "run", script, "--address", "12"});
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    std::vector<TimedFrame> frames = readFrames(run.fd, 64, 15s);
    ASSERT_EQ(run.tool->wait(20s), 0) << run.tool->errors();
    // Keeps the indexes n - 3 to n - 1 below within the vector; with fewer than three frames the
    // unsigned subtraction would wrap.
    ASSERT_GE(frames.size(), 6u);

    int refreshed3 = 0, refreshed12 = 0;
    for (const TimedFrame &frame : frames) {
        DecodedFrame decoded = decodeFrame(reinterpret_cast<const uint8_t *>(frame.bytes.data()), frame.bytes.size());
        ASSERT_NE(decoded.kind, FrameKind::Malformed) << decoded.meaning;
        // A comparison adds 1 or 0. The data is enough to tell the cameras apart here, because one
        // pans and the other tilts.
        refreshed3 += decoded.data == "9028C40";
        refreshed12 += decoded.data == "9028E03";
    }
    // In 1700 ms the 500 ms timer ticks three times, so a camera can show its move and three
    // refreshes. Asking for 3 instead of 4 leaves room for one late tick.
    EXPECT_GE(refreshed3, 3);  // the first move and at least two refreshes each
    EXPECT_GE(refreshed12, 3);
    // Camera 12 was still tilting when the script ended: the tool stops it.
    size_t n = frames.size();
    EXPECT_EQ(frames[n - 3].bytes, frameText("03", "9028100"));
    // A button press does not end the tilt, so camera 12 still needs its stop after this frame.
    EXPECT_EQ(frames[n - 2].bytes, frameText("12", "002194A"));
    EXPECT_EQ(frames[n - 1].bytes, frameText("12", "9028100"));
}

TEST(HostToolOnPty, MonitorDecodesWhatTheToolWrote) {
    // The opening wait gives the monitor process 300 ms to start and open the pty before the first
    // frame is written.
    std::string script =
        writeFile("monitored", "wait 300\nmove 0 300 0\nstop\npreset 12\npress WEST\nmove 0 0 1\nstop\n");
    PtyRun run({"run", script, "--address", "5"});
    ASSERT_FALSE(run.name.empty()) << run.tool->errors();
    ChildProcess monitor({TOOL, "--module", MODULE, "monitor", run.name});
    // The tool is awaited first. Nothing signals the monitor: it has to end by itself, with 0,
    // after the tool has gone.
    ASSERT_EQ(run.tool->wait(20s), 0) << run.tool->errors();
    ASSERT_EQ(monitor.wait(20s), 0) << monitor.errors();
    const char *meanings[] = {"camera 05: tilt up step 4", "camera 05: pan/tilt stop", "camera 05: preset 12",
                              "camera 05: button WEST",    "camera 05: zoom in",       "camera 05: zoom stop"};
    // Each search starts where the last match began, not behind it. That still proves the order,
    // as the texts differ and none is the beginning of another.
    size_t at = 0;
    for (const char *meaning : meanings) {
        at = monitor.output().find(meaning, at);
        ASSERT_NE(at, std::string::npos) << meaning << " missing, in order, from:\n" << monitor.output();
    }
    EXPECT_EQ(monitor.output().find("malformed"), std::string::npos);
}

class HostToolFiles : public ModuleFrames {};

// The module makes two real frames, and the test builds a capture from whole and cut copies of
// them. Damage is reported in the output with its byte offset, while the exit code stays 0.
TEST_F(HostToolFiles, MonitorReadsACaptureFileAndReportsWhatIsBroken) {
    DriverInstance *instance = camera();
    api().execute(instance, KVDLL_CMD_PRESET, 5);
    api().handleEvent(instance, "OK", "press");
    std::string preset(sent()[0].begin(), sent()[0].end()), ok(sent()[1].begin(), sent()[1].end());
    // The offsets in the expected lines follow from this layout: xy at 0, the 18 bytes of the
    // preset at 2, 7 bytes of a cut frame at 20, a whole frame at 27 and 5 bytes at 45. The first
    // cut is noticed at the next start byte, the second at the end of the file, hence the two
    // different messages.
    std::string capture = writeFile("capture", "xy" + preset + ok.substr(0, 7) + ok + ok.substr(0, 5));
    ChildProcess monitor({TOOL, "monitor", capture});
    ASSERT_EQ(monitor.wait(20s), 0) << monitor.errors();
    const char *lines[] = {
        "[byte     0] 78 79  xy  skipped 2 byte(s) before a start byte",
        "[byte     2] 02 41 44 30 31 3B 47 43 37 3A 39 30 33 30 30 30 35 03  .AD01;GC7:9030005.  "
        "camera 01: preset 5",
        "[byte    20] 02 41 44 30 31 3B 47  .AD01;G  malformed frame: cut short after 7 bytes",
        "[byte    27] 02 41 44 30 31 3B 47 43 37 3A 30 30 32 31 39 34 41 03  .AD01;GC7:002194A.  "
        "camera 01: button OK",
        "[byte    45] 02 41 44 30 31  .AD01  malformed frame: stream ended after 5 bytes of a frame"};
    std::string expected;
    for (const char *line : lines) expected += std::string(line) + "\n";
    EXPECT_EQ(monitor.output(), expected);
}

// A script file is checked as a whole before anything is sent, while standard input is taken line
// by line: there the bad line is skipped and later lines still run. Both ways exit with 1.
TEST(HostToolErrors, AMalformedScriptLineIsNamedByItsNumber) {
    struct Case {
        const char *how;
        bool fromStdin;
        std::string badLine;
        const char *message;
        bool framesSent;
    };
    // Messages for files begin at the colon because the path stands before it. The line of 3000000
    // characters is far longer than the 4096 bytes allowed, so the tool has to read past the rest
    // of it to reach the press that follows.
    const Case cases[] = {
        {"file, checked before anything is sent", false, "move 1 2",
         ": line 3: expected 'move PAN TILT ZOOM', got 'move 1 2'", false},
        {"standard input, the bad line skipped", true, "move 1 2",
         "standard input: line 3: expected 'move PAN TILT ZOOM', got 'move 1 2'", true},
        {"a preset outside the module's range", false, "preset 65",
         ": line 3: preset 65 is outside the module's presets 1 to 64", false},
        {"a preset of exec outside the range", true, "exec 103 0",
         "standard input: line 3: exec 103 takes a preset from 1 to 64 as ARG, got 0", true},
        {"a line without end on standard input", true, std::string(3000000, 'x'),
         "standard input: line 3: longer than 4096 bytes", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        const std::string text = "# a comment\npreset 5\n" + c.badLine + "\npress OK\n";
        std::string path = writeFile("bad", text);
        ChildStreams input;
        input.openInput = c.fromStdin;
        ChildProcess tool({TOOL, "--module", MODULE, "run", c.fromStdin ? "-" : path}, nullptr, input);
        tool.writeInput(text);
        // End of input is what ends a script read from standard input; without it the tool would
        // wait for another line.
        tool.closeInput();
        EXPECT_EQ(tool.wait(20s), 1);
        EXPECT_NE(tool.errors().find(c.message), std::string::npos) << tool.errors().substr(0, 300);
        // Bounds the whole error text, so the overlong line cannot be echoed back in it.
        EXPECT_LT(tool.errors().size(), 300u);
        EXPECT_EQ(tool.output().find("camera 01: button OK") != std::string::npos, c.framesSent) << tool.output();
    }
}

TEST(HostToolErrors, APathThatIsNotTheModuleIsRefusedClearly) {
    std::string text = writeFile("not_a_library", "plain text\n");
    struct Case {
        std::string path;
        std::string message;
    };
    // The first two messages stop after the colon, where the system's own reason follows and may
    // vary. The third is given up to its line end, with the exports in the order the tool lists
    // them.
    const Case cases[] = {
        {text, "kvhost: cannot load the module " + text + ": "},
        {"/nonexistent/libwvcs850.so", "kvhost: cannot load the module /nonexistent/libwvcs850.so: "},
        {PARTIAL_MODULE,
         "kvhost: " + PARTIAL_MODULE +
             " is not a driver module: it lacks the export(s) kvdll_release, kvdll_getModelList, kvdll_getIcon, "
             "kvdll_execute, kvdll_movePtz, kvdll_handleEvent\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ChildProcess tool({TOOL, "--module", c.path, "info"});
        EXPECT_EQ(tool.wait(20s), 1);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(tool.errors().rfind(c.message, 0), 0u) << tool.errors();
        EXPECT_EQ(tool.output(), "");
    }
}

TEST(HostToolErrors, BadCommandLinesExit2NamingTheProblem) {
    // The file exists, though empty, so that the monitor cases fail over their options and not
    // over an unreadable source.
    std::string capture = writeFile("capture_for_options", "");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Conflicting or unsuitable options are tried before the subcommand, after it and on both
    // sides, since the outcome must not depend on where they stand. A message here may be just a
    // part of the error, such as the bare word fly.
    const Case cases[] = {
        {{}, "A subcommand is required"},
        {{"fly"}, "fly"},
        {{"run"}, "SCRIPT is required"},
        {{"demo", "--address", "100"}, "--address: Value 100 not in range 0 to 99"},
        {{"demo", "--address", "x"}, "--address"},
        {{"demo", "--address", "0x10"}, "--address: expected a decimal number, got '0x10'"},
        {{"demo", "--address", "0b1"}, "--address: expected a decimal number, got '0b1'"},
        {{"demo", "--param", "address=0x10"}, "--param address=0x10: expected a camera address from 0 to 99"},
        {{"fl\xFF"}, "unknown subcommand 'fl\\xFF'"},
        {{"demo", "--address", "3", "--address", "3"}, "camera address 3 is given twice"},
        {{"demo", "--port", "/dev/null", "--pty"}, "--port excludes --pty"},
        {{"demo", "--param", "speed=3"}, "--param speed: the module announces no such parameter"},
        {{"demo", "--param", "address=x"}, "--param address=x: expected a camera address from 0 to 99"},
        {{"demo", "--param", "=3"}, "--param: expected NAME=VALUE, got '=3'"},
        {{"info", "--param", "address=3"}, "info takes no option --param"},
        {{"monitor", capture, "--port", "/dev/null"}, "monitor takes no option --port"},
        {{"monitor", capture, "--pty"}, "excludes"},
        {{"monitor"}, "monitor needs a SOURCE"},
        {{"--pty", "info"}, "info takes no option --pty"},
        {{"--param", "address=3", "info"}, "info takes no option --param"},
        {{"--address", "3", "fly"}, "unknown subcommand 'fly'"},
        {{"--bogus", "info"}, "unknown option --bogus"},
        {{"interactive", "--address", "1", "4"}, "not expected: 4"},
        {{"serve", "--listen", "8850"}, "--listen: expected ADDRESS:PORT"},
        {{"serve", "--listen", "camera-pc:8850"}, "'camera-pc' is no IPv4 address"},
        {{"serve", "--listen", "127.0.0.1:99999"}, "is not a number from 0 to 65535"},
        {{"--listen", "127.0.0.1:1", "demo"}, "demo takes no option --listen"},
        {{"serve", "--allow-host", "camera pc"}, "--allow-host: 'camera pc' is no host name"},
        {{"--allow-host", "camera-pc", "demo"}, "demo takes no option --allow-host"},
        {{"ports"}, "ports takes no option --module"},
        {{"--port", "/dev/null", "demo", "--port", "/dev/null"}, "--port is given twice"},
        {{"--port", "/dev/null", "demo", "--pty"}, "--port excludes --pty"},
        {{"--pty", "monitor", capture}, "SOURCE excludes --pty"},
    };
    for (const Case &c : cases) {
        // Every case gets --module in front of its own arguments. The ports case relies on this:
        // the option it is refused for is the one added here.
        std::vector<std::string> arguments = {TOOL, "--module", MODULE};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(c.message);
        ChildProcess tool(arguments);
        EXPECT_EQ(tool.wait(20s), 2);
        EXPECT_EQ(tool.errors().rfind("kvhost: ", 0), 0u) << tool.errors();
        EXPECT_NE(tool.errors().find(c.message), std::string::npos) << tool.errors();
        EXPECT_EQ(tool.output(), "");
    }
}

// On Linux a directory can be opened for reading and fails at the read itself, so the two cases
// cover a failed read and a failed open. The whole error text is compared, with the path as it was
// given.
TEST(HostToolErrors, AScriptThatCannotBeReadSaysWhy) {
    const std::pair<std::string, std::string> cases[] = {
        {::testing::TempDir(), "Is a directory"},
        {"/nonexistent/moves.txt", "No such file or directory"},
    };
    for (const auto &[path, reason] : cases) {
        SCOPED_TRACE(path);
        ChildProcess tool({TOOL, "--module", MODULE, "run", path});
        EXPECT_EQ(tool.wait(20s), 1);
        EXPECT_EQ(tool.errors(), "kvhost: cannot read the script " + path + ": " + reason + "\n");
    }
}

// Besides the options: run's script language, the script demo runs,
// interactive's keys, and serve's address with its token and what --listen
// opens the panel to.
TEST(HostToolHelp, EachSubcommandHasItsOwnHelp) {
    // An empty name stands for the tool's own help. Texts that begin with a line break and two
    // spaces match an entry at the start of its line, not a mention within a sentence.
    const std::pair<const char *, const char *> cases[] = {
        {"", "Subcommands:"},
        {"run", "--address"},
        {"monitor", "SOURCE"},
        {"interactive", "--port"},
        {"info", "--module"},
        {"monitor", "--module"},
        {"serve", "--listen"},
        {"run", "[@ADDR] move PAN TILT ZOOM"},
        {"run", "[@ADDR] press ID"},
        {"run", "\n  wait MS"},
        {"run", "--module"},
        {"demo", "press OPEN_CLOSE_MENU"},
        {"demo", "--module"},
        {"interactive", "\n  Space "},
        {"interactive", "\n  Ctrl-Z "},
        {"interactive", "--module"},
        {"serve", "#token="},
        {"serve", "only on a network you trust"},
        {"serve", "--allow-host"},
        {"serve", "--module"},
    };
    for (const auto &[subcommand, shown] : cases) {
        SCOPED_TRACE(std::string(subcommand) + ": " + shown);
        std::vector<std::string> arguments = {TOOL};
        // An empty name must be left out altogether, as pushing it would hand the tool an empty
        // argument.
        if (*subcommand != '\0') arguments.push_back(subcommand);
        arguments.push_back("--help");
        ChildProcess tool(arguments);
        EXPECT_EQ(tool.wait(20s), 0);
        EXPECT_NE(tool.output().find(shown), std::string::npos) << tool.output();
        EXPECT_NE(tool.output().find("Exit codes: 0 done, 1 error"), std::string::npos);
    }
}

// Neither command line names a module, and the second asks for info as well: the version is
// printed alone and the exit code is 0.
TEST(HostToolVersion, PrintsTheToolsVersionWhereverTheOptionStands) {
    const std::vector<std::string> commandLines[] = {{TOOL, "--version"}, {TOOL, "info", "--version"}};
    for (const std::vector<std::string> &arguments : commandLines) {
        ChildProcess tool(arguments);
        EXPECT_EQ(tool.wait(20s), 0) << tool.errors();
        // The macro must expand to a string literal, because it is joined to its neighbours at
        // compile time.
        EXPECT_EQ(tool.output(), "kvhost " KVHOST_EXPECTED_VERSION "\n");
    }
}

TEST(HostToolInfo, SummarisesTheCapabilityText) {
    ChildProcess tool({TOOL, "--module", MODULE, "info"});
    ASSERT_EQ(tool.wait(20s), 0) << tool.errors();
    // The tool takes the module's version from the digits behind .so. in the file name, so this
    // line depends on the name of the library file as well as on the expected version.
    const std::string version =
        "version     " KVHOST_EXPECTED_VERSION ", from the file name libwvcs850.so." KVHOST_EXPECTED_VERSION "\n";
    // Each piece is looked for on its own, so neither their order nor other output matters. The
    // button rows include their padding and line end, which pins the column widths of the table.
    for (const char *line :
         {version.c_str(), "models      Panasonic WV-CS850\n", "presets     1 to 64\n",
          "parameters  address (default 1)\n",
          "line        RS485, 9600 baud, 8 data bits, no parity, 1 stop bit (9600,8N1)\n", "timer       every 500 ms",
          "| OPEN_CLOSE_MENU   | NORTH             | OPEN_MENU_S       |\n",
          "| WEST              | OK                | EAST              |\n"})
        EXPECT_NE(tool.output().find(line), std::string::npos) << line << "\nin:\n" << tool.output();
}

}  // namespace
