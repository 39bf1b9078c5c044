// The scanner cuts a line's byte stream into the module's frames, and finds
// the next frame again after garbage or a broken one.
#include "frames/frame_scanner.h"
#include "module_frames.h"

namespace {

using Kind = ScanEvent::Kind;

class FrameScannerTest : public ModuleFrames {
protected:
    // The indexes follow the order of the three calls, each of which sends one frame. A call added
    // in between would shift them.
    void SetUp() override {
        DriverInstance *instance = camera();
        api().execute(instance, KVDLL_CMD_PRESET, 5);
        api().handleEvent(instance, "OK", "press");
        api().movePtz(instance, 300, 0, 0);
        preset = sent()[0];
        button = sent()[1];
        motion = sent()[2];
    }
    // The count is capped at the frame's size, so the default of SIZE_MAX appends the whole frame
    // and a smaller count cuts its tail off.
    static void append(Frame &stream, const Frame &part, size_t count = SIZE_MAX) {
        stream.insert(stream.end(), part.begin(), part.begin() + static_cast<long>(std::min(count, part.size())));
    }
    Frame preset, button, motion;
};

// The last chunk may be shorter, and finish() then hands out what the scanner still holds, so its
// events must come last. The chunk size must not be 0, or the loop would not advance.
std::vector<ScanEvent> scanWhole(const Frame &stream, size_t chunk) {
    FrameScanner scanner;
    std::vector<ScanEvent> events;
    for (size_t at = 0; at < stream.size(); at += chunk) {
        auto some = scanner.feed(stream.data() + at, std::min(chunk, stream.size() - at));
        events.insert(events.end(), some.begin(), some.end());
    }
    auto rest = scanner.finish();
    events.insert(events.end(), rest.begin(), rest.end());
    return events;
}

TEST_F(FrameScannerTest, ResynchronisesOnTheStartByteWhateverTheChunking) {
    Frame stream = {'x', 'y', 0x03};
    append(stream, preset);
    append(stream, button, 7);  // cut short by the next frame's start
    append(stream, motion);
    Frame noEnd = button;
    // Index 17 is the ETX, so this frame has full length and a wrong last byte, with no new start
    // byte inside it.
    noEnd[17] = 'Z';
    append(stream, noEnd);
    stream.push_back('!');
    append(stream, preset);
    append(stream, button, 17);  // cut one byte before its end by the next frame
    append(stream, preset);
    append(stream, motion, 5);  // the stream ends inside a frame

    struct Expected {
        Kind kind;
        size_t offset;
        size_t length;
    };
    // Each offset is the previous offset plus its length, for example 21 + 7 = 28, so all 123
    // bytes are accounted for once. The loose 0x03 at the start counts as garbage, since an end
    // byte means nothing outside a frame.
    const Expected expected[] = {{Kind::Garbage, 0, 3},    {Kind::Frame, 3, 18},      {Kind::Malformed, 21, 7},
                                 {Kind::Frame, 28, 18},    {Kind::Malformed, 46, 18}, {Kind::Garbage, 64, 1},
                                 {Kind::Frame, 65, 18},    {Kind::Malformed, 83, 17}, {Kind::Frame, 100, 18},
                                 {Kind::Malformed, 118, 5}};
    // Single bytes, a size that splits frames unevenly, the frame length itself, shifted by the
    // three bytes in front, and everything at once must all give the same events.
    for (size_t chunk : {size_t(1), size_t(5), size_t(18), stream.size()}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        std::vector<ScanEvent> events = scanWhole(stream, chunk);
        // An ASSERT, because the checks below index both lists up to the last entry.
        ASSERT_EQ(events.size(), std::size(expected));
        for (size_t i = 0; i < events.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(events[i].kind, expected[i].kind);
            EXPECT_EQ(events[i].offset, expected[i].offset);
            EXPECT_EQ(events[i].bytes.size(), expected[i].length);
        }
        // The frames all have 18 bytes, so only their content shows that the right one came out.
        EXPECT_EQ(events[1].bytes, preset);
        EXPECT_EQ(events[3].bytes, motion);
        EXPECT_EQ(events[2].reason, "cut short after 7 bytes");
        EXPECT_EQ(events[4].reason, "no ETX at byte 18");
        EXPECT_EQ(events[7].reason, "cut short after 17 bytes");
        EXPECT_EQ(events[8].bytes, preset);
        EXPECT_EQ(events[9].reason, "stream ended after 5 bytes of a frame");
    }
}

TEST_F(FrameScannerTest, BackToBackFramesComeOutWholeAndInOrder) {
    Frame stream;
    for (int i = 0; i < 50; ++i) append(stream, i % 2 == 0 ? motion : button);
    // Seven does not divide 18, so the chunk borders fall at changing places inside the frames.
    std::vector<ScanEvent> events = scanWhole(stream, 7);
    ASSERT_EQ(events.size(), 50u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, Kind::Frame);
        EXPECT_EQ(events[i].bytes, i % 2 == 0 ? motion : button);
    }
}

TEST_F(FrameScannerTest, LongGarbageIsReportedInBoundedPiecesAsItArrives) {
    // No start byte ever comes: the pieces must show while the bytes arrive.
    FrameScanner scanner;
    std::vector<size_t> pieces, fedBefore;  // sizes, and how many bytes had come when each showed
    const uint8_t garbage = 'g';
    for (size_t fed = 1; fed <= 150; ++fed)
        for (const ScanEvent &event : scanner.feed(&garbage, 1)) {
            EXPECT_EQ(event.kind, Kind::Garbage);
            pieces.push_back(event.bytes.size());
            fedBefore.push_back(fed);
        }
    // Garbage is handed out in pieces of 64 bytes, and of the 150 bytes 22 remain after two of
    // them.
    EXPECT_EQ(pieces, (std::vector<size_t>{64, 64}));
    EXPECT_EQ(fedBefore, (std::vector<size_t>{64, 128})) << "a full piece waits for no more bytes";
    std::vector<ScanEvent> rest = scanner.finish();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].kind, Kind::Garbage);
    EXPECT_EQ(rest[0].bytes.size(), 22u);
    // Offsets count from the start of the stream and not from the last piece: 64 + 64 = 128.
    EXPECT_EQ(rest[0].offset, 128u);
}

// Uses no frame from the module, so it is a plain TEST outside the fixture's suite.
TEST(FrameScanner, GarbageThatComesAtOnceIsCutIntoTheSamePieces) {
    FrameScanner scanner;
    const std::vector<uint8_t> garbage(150, 'g');
    std::vector<size_t> pieces;
    // One call can return several events. The 22 bytes that do not fill a piece stay in the
    // scanner until finish().
    for (const ScanEvent &event : scanner.feed(garbage.data(), garbage.size())) pieces.push_back(event.bytes.size());
    EXPECT_EQ(pieces, (std::vector<size_t>{64, 64}));
    std::vector<ScanEvent> rest = scanner.finish();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].bytes.size(), 22u);
}

}  // namespace
