// A line whose link goes down and comes back by itself (a serial device
// server), on a port the test switches: while down nothing is called for,
// once back the moving cameras' stops are the first frames, and a run that
// ends while down names them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "common/exit_codes.h"
#include "frames/frame_decoder.h"
#include "module_frames.h"
#include "session/line_session.h"

namespace {

using namespace std::chrono_literals;

class SwitchedPort : public LinePort {
public:
    std::string name() const override { return "tcp://box:4001"; }
    PortState state() const override { return state_; }
    std::string failure() const override { return "the server closed the connection"; }
    bool changesWhileIdle() const override { return true; }
    bool write(const uint8_t *bytes, size_t length) override {
        if (state_ != PortState::Up) return false;
        std::lock_guard<std::mutex> guard(lock_);
        carried_.emplace_back(decodeFrame(bytes, length).address + " " + decodeFrame(bytes, length).data);
        return true;
    }
    bool waitUntilSent(size_t) override { return state_ == PortState::Up; }
    void beginClosing() override {}
    void setClosingWait(std::chrono::milliseconds) override {}
    bool drain() override { return state_ == PortState::Up; }

    void set(PortState state) { state_ = state; }
    std::vector<std::string> carried() const {
        std::lock_guard<std::mutex> guard(lock_);
        return carried_;
    }
    // Until the port has carried count frames in all, at most a second.
    bool waitFor(size_t count) const {
        for (const auto until = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(1ms))
            if (carried().size() >= count) return true;
        return false;
    }

private:
    std::atomic<PortState> state_{PortState::Up};
    mutable std::mutex lock_;
    std::vector<std::string> carried_;  // "01 9028C40"
};

class NoDisplay : public FrameSink {
public:
    bool frame(const uint8_t *, size_t, const std::string &) override { return true; }
};

class LinkDown : public ModuleFrames {
protected:
    // Cameras 1 and 2 panning and tilting on the port.
    SwitchedPort &start(std::chrono::milliseconds closingWait) {
        LineSetup setup;
        std::string error;
        parseLineSettings("9600,8N1", setup.settings, error);
        setup.refreshIntervalMs = 60000;  // no refresh while the test runs
        for (int address = 1; address <= 2; ++address)
            setup.cameras.push_back({address, "<parameters><parameter name='address'>" + std::to_string(address) +
                                                  "</parameter></parameters>"});
        session = std::make_unique<LineSession>(
            display, LineControl{processLineControl().clock, processLineControl().stop, closingWait});
        auto owned = std::make_unique<SwitchedPort>();
        SwitchedPort &port = *owned;
        EXPECT_TRUE(session->start(api(), setup, std::move(owned), error)) << error;
        session->cameras().move(1, 300, 0, 0);
        session->cameras().move(2, 0, 300, 0);
        EXPECT_TRUE(port.waitFor(2));
        return port;
    }
    void TearDown() override {
        session.reset();
        ModuleFrames::TearDown();
    }
    NoDisplay display;
    std::unique_ptr<LineSession> session;
};

TEST_F(LinkDown, RefusesEveryCallWhileDownAndStopsTheMovingCamerasFirstOnceBack) {
    SwitchedPort &port = start(5s);
    port.set(PortState::Reconnecting);
    CameraSet &cameras = session->cameras();
    EXPECT_TRUE(cameras.move(1, 0, 0, 0).lineDown);
    EXPECT_TRUE(cameras.execute(1, KVDLL_CMD_PRESET, 3).lineDown);
    EXPECT_TRUE(cameras.press(2, "OK").lineDown);
    // A network line tries again a quarter of a second after it went down
    // at the soonest; the writer looks at the port far more often.
    std::this_thread::sleep_for(100ms);
    port.set(PortState::Up);
    ASSERT_TRUE(port.waitFor(4));
    std::vector<std::string> carried = port.carried();
    std::vector<std::string> back(carried.begin() + 2, carried.begin() + 4);
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, (std::vector<std::string>{"01 9028100", "02 9028100"}));
    // Nothing moves again until asked: the module counts both at rest.
    session->finish();
    EXPECT_EQ(port.carried().size(), 4u);
    EXPECT_EQ(session->exitStatusWithoutOutput(EXIT_DONE), EXIT_DONE);
}

TEST_F(LinkDown, ARunEndedWhileDownNamesTheMovingCamerasAndFails) {
    SwitchedPort &port = start(100ms);
    port.set(PortState::Reconnecting);
    session->finish();
    EXPECT_EQ(session->camerasLeftMoving(), (std::vector<int>{1, 2}));
    EXPECT_EQ(session->exitStatusWithoutOutput(EXIT_DONE), EXIT_FAILED);
    EXPECT_EQ(port.carried().size(), 2u);
}

}  // namespace
