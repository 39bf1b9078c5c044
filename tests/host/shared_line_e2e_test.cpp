// Many cameras on one line, against a pty whose far end takes bytes no faster
// than a 9600 baud line carries them (960 bytes/s): every camera pans, then
// one is stopped from standard input while the line is full of refreshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "frames/frame_decoder.h"
#include "slow_reader.h"

namespace {

constexpr auto STOP_LATENCY_LIMIT = 100ms;
constexpr auto REFRESH_GAP_LIMIT = 2500ms;

// Reads the tool's standard output for a while, so that it never blocks.
void readOutputFor(ChildProcess &tool, std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    std::string line;
    while (Clock::now() < end)
        tool.readLine(line, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()) + 1ms);
}

// The log's frame lines, with their stamps in seconds.
struct LoggedFrame {
    double seconds;
    std::string line;
};
std::vector<LoggedFrame> loggedFrames(const std::string &output) {
    std::vector<LoggedFrame> frames;
    size_t at = 0;
    for (size_t end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = output.substr(at, end - at);
        double seconds = 0;
        if (line.size() > 11 && line.compare(11, 8, "02 41 44") == 0 &&
            std::sscanf(line.c_str(), "[%lf]", &seconds) == 1)
            frames.push_back({seconds, line});
    }
    return frames;
}

class SharedLine : public ::testing::TestWithParam<int> {};

TEST_P(SharedLine, AStopOvertakesTheRefreshesAndEveryMovingCameraIsRefreshedInTurn) {
    const int cameras = GetParam();
    std::vector<std::string> arguments = {"run", "-"};
    std::string moves;
    for (int camera = 1; camera <= cameras; ++camera) {
        arguments.insert(arguments.end(), {"--address", std::to_string(camera)});
        moves += "@" + std::to_string(camera) + " move 300 0 0\n";
    }
    ChildStreams streams;
    streams.openInput = true;
    PtyRun run(arguments, nullptr, true, streams);
    ASSERT_GE(run.fd, 0) << run.tool->errors();
    SlowReader reader(run.fd);

    run.tool->writeInput(moves);
    // Every camera's move on the line, then two seconds of refreshes.
    readOutputFor(*run.tool, cameras * 25ms + 2s);
    const auto commanded = Clock::now();
    run.tool->writeInput("@1 stop\n");
    readOutputFor(*run.tool, 1s);
    const auto endOfMotion = Clock::now();
    run.tool->closeInput();
    ASSERT_EQ(run.tool->wait(20s), 0) << run.tool->errors();
    reader.join();

    // Whole frames only.
    ASSERT_EQ(reader.bytes.size() % KVDLL_FRAME_SIZE, 0u) << "a frame was cut";
    for (const TimedFrame &frame : reader.frames) {
        DecodedFrame decoded = decodeFrame(reinterpret_cast<const uint8_t *>(frame.bytes.data()), frame.bytes.size());
        ASSERT_NE(decoded.kind, FrameKind::Malformed) << decoded.meaning;
    }

    // The stop for camera 1 overtakes the waiting refreshes, and no refresh
    // of camera 1 follows it.
    const std::string stop1 = frameText("01", "9028100"), pan1 = frameText("01", "9028C40");
    auto stop = std::find_if(reader.frames.begin(), reader.frames.end(),
                             [&](const TimedFrame &frame) { return frame.bytes == stop1; });
    ASSERT_NE(stop, reader.frames.end());
    const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(stop->at - commanded);
    EXPECT_LE(latency, STOP_LATENCY_LIMIT);
    std::printf("stop latency with %d cameras moving: %.1f ms\n", cameras, latency.count() / 1000.0);
    EXPECT_TRUE(std::none_of(stop, reader.frames.end(), [&](const TimedFrame &frame) { return frame.bytes == pan1; }))
        << "camera 1 was told to pan again after its stop";

    // Each moving camera gets its motion again within the limit, until it
    // is stopped (camera 1) or the motion ends (the others).
    for (int camera = 1; camera <= cameras; ++camera) {
        SCOPED_TRACE("camera " + std::to_string(camera));
        const std::string pan = frameText(addressField(camera), "9028C40");
        const Clock::time_point until = camera == 1 ? stop->at : endOfMotion;
        std::optional<Clock::time_point> last;
        for (const TimedFrame &frame : reader.frames) {
            if (frame.bytes != pan || frame.at > until) continue;
            if (last) EXPECT_LE(frame.at - *last, REFRESH_GAP_LIMIT);
            last = frame.at;
        }
        ASSERT_TRUE(last) << "never moved";
        EXPECT_LE(until - *last, REFRESH_GAP_LIMIT);
        // and its last frame on the line is its stop.
        EXPECT_EQ(lastFrameOf(reader.frames, camera), frameText(addressField(camera), "9028100"));
    }

    // The log shows every frame the far end got, in order, stamped when the
    // line took it: the stamps follow the arrivals within two frame times
    // (one of them for the scheduling of the tool and of the reader on a
    // busy machine), and whatever longer the machine held the reader up
    // while the frame came; a stamp taken when the module made the frame is
    // off by the whole wait in the queue, hundreds of milliseconds on a full
    // line.
    std::vector<LoggedFrame> logged = loggedFrames(run.tool->output());
    ASSERT_EQ(logged.size(), reader.frames.size()) << run.tool->output();
    std::vector<double> offsets;
    for (size_t i = 0; i < logged.size(); ++i) {
        const std::string &bytes = reader.frames[i].bytes;
        ASSERT_NE(logged[i].line.find(bytes.substr(1, 16)), std::string::npos) << "frame " << i;
        offsets.push_back(std::chrono::duration<double>(reader.frames[i].at.time_since_epoch()).count() -
                          logged[i].seconds);
    }
    std::vector<double> sorted = offsets;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double frameSeconds = std::chrono::duration<double>(FRAME_TIME).count();
    for (size_t i = 0; i < offsets.size(); ++i) {
        const double heldUp = std::chrono::duration<double>(reader.delayed[i]).count();
        EXPECT_NEAR(offsets[i], median, 2 * frameSeconds + heldUp)
            << "frame " << i << " (the reader held up " << heldUp * 1000 << " ms): " << logged[i].line;
    }

    // A full line says so, once, on standard error.
    const std::string full = "kvhost: line full: " + std::to_string(cameras) + " cameras moving need ";
    if (cameras > 26) EXPECT_EQ(run.tool->errors().rfind(full, 0), 0u) << run.tool->errors();
    else EXPECT_EQ(run.tool->errors(), "");
    EXPECT_EQ(occurrences(run.tool->errors(), "kvhost: line full: "), cameras > 26 ? 1u : 0u) << run.tool->errors();
}

INSTANTIATE_TEST_SUITE_P(MovingCameras, SharedLine, ::testing::Values(10, 30, 60),
                         [](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param); });

}  // namespace
