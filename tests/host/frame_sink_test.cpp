// What the screen and the log show of each frame and note.
#include "frames/frame_sink.h"
#include "frames/frame_fan_out.h"
#include "frames/frame_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include "descriptor_capture.h"
#endif

namespace {

const std::string OK_FRAME = "\x02"
                             "AD01;GC7:002194A\x03";
const uint8_t *bytesOf(const std::string &text) { return reinterpret_cast<const uint8_t *>(text.data()); }

// The screen keeps as many lines as it has room for, the newest, without the
// hex bytes; each change is counted so that it redraws.
TEST(FrameHistory, KeepsTheNewestLinesInShortFormAndCountsEveryChange) {
    FrameHistory history(2);
    history.frame(bytesOf(OK_FRAME), OK_FRAME.size(), "key");
    history.note("zoom stopped");
    history.frame(bytesOf(OK_FRAME), OK_FRAME.size(), "");
    unsigned generation = 0;
    const std::vector<std::string> lines = history.lines(generation);
    EXPECT_EQ(generation, 3u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[ *[0-9]+\.[0-9]{3}\] zoom stopped)"))) << lines[0];
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(R"(\[ *[0-9]+\.[0-9]{3}\] \.AD01;GC7:002194A\.  camera 01: button OK)")))
        << lines[1];
}

class RecordingSink : public FrameSink {
public:
    explicit RecordingSink(bool takes) : takes_(takes) {}
    bool frame(const uint8_t *, size_t length, const std::string &cause) override {
        seen.push_back(std::to_string(length) + " " + cause);
        return takes_;
    }
    void note(const std::string &text) override { seen.push_back(text); }
    std::vector<std::string> seen;

private:
    bool takes_;
};

// Every sink sees every frame and note, also after one that did not take
// the frame; the fan-out says whether all took it.
TEST(FrameFanOut, EverySinkSeesEverythingWhateverTheOthersDo) {
    RecordingSink refuses(false), takes(true);
    FrameFanOut both({&refuses, &takes});
    EXPECT_FALSE(both.frame(bytesOf(OK_FRAME), OK_FRAME.size(), "key"));
    both.note("zoom stopped");
    const std::vector<std::string> expected = {"18 key", "zoom stopped"};
    EXPECT_EQ(refuses.seen, expected);
    EXPECT_EQ(takes.seen, expected);
    FrameFanOut taking({&takes});
    EXPECT_TRUE(taking.frame(bytesOf(OK_FRAME), OK_FRAME.size(), ""));
}

TEST(FrameText, ShowsOnlyPrintableCharactersAsThemselves) {
    const uint8_t bytes[] = {0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xFF};
    EXPECT_EQ(printableBytes(bytes, sizeof bytes), ". A~...");
}

#ifndef _WIN32
// The log's lines carry the time, notes as frames do.
TEST(FrameLog, StampsFramesAndNotes) {
    FrameLog log;
    const DescriptorCapture output(1);
    log.note("zoom stopped");
    log.frame(bytesOf(OK_FRAME), OK_FRAME.size(), "key");
    const std::string shown = output.waitFor("(key)\n");
    EXPECT_TRUE(std::regex_search(shown, std::regex(R"((^|\n)\[ *[0-9]+\.[0-9]{3}\] zoom stopped\n)"))) << shown;
    EXPECT_TRUE(std::regex_search(
        shown,
        std::regex(
            R"(\n\[ *[0-9]+\.[0-9]{3}\] 02 41 44 30 31 .* 03  \.AD01;GC7:002194A\.  camera 01: button OK  \(key\)\n)")))
        << shown;
}
#endif

}  // namespace
