// The queue under the tool's standard streams: what a reader that fell
// behind gets, and what is said about what it missed.
#include "platform/output_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One call on the queue: pushScreen when screen is set, push otherwise.
struct Queued {
    bool screen;
    std::string text;
};
const bool TEXT = false, SCREEN = true;

TEST(OutputQueue, KeepsTheNewestInOrderAndCountsTheLinesItDrops) {
    struct Row {
        const char *what;
        size_t capacity;
        std::vector<Queued> queued;
        std::vector<std::string> taken;  // by take(), until it gives nothing
    };
    // Capacity is in bytes and whole texts are dropped, oldest first. In the second row 4 + 1
    // bytes fit in 6; "d\n" makes 7, so "a\nb\n" goes (two lines); "f\n" makes 7 again, so "c"
    // goes and counts as a line although it has no line end. That leaves 6 bytes and a count of 3.
    const Row rows[] = {
        {"room for all", 100, {{TEXT, "a\n"}, {TEXT, "b\n"}}, {"a\nb\n"}},
        {"the oldest dropped, counted once the rest is out",
         6,
         {{TEXT, "a\nb\n"}, {TEXT, "c"}, {TEXT, "d\n"}, {TEXT, "e\n"}, {TEXT, "f\n"}},
         {"d\ne\nf\n", "kvhost: the log fell behind: 3 lines dropped\n"}},
        {"one line",
         4,
         {{TEXT, "a\n"}, {TEXT, "b\n"}, {TEXT, "c\n"}},
         {"b\nc\n", "kvhost: the log fell behind: 1 line dropped\n"}},
        {"a text larger than the queue is still written",
         2,
         {{TEXT, "a\n"}, {TEXT, "long\n"}},
         {"long\n", "kvhost: the log fell behind: 1 line dropped\n"}},
        {"a newer screen replaces the one waiting and comes where it was written",
         100,
         {{SCREEN, "one\n"}, {TEXT, "a\n"}, {SCREEN, "two\n"}, {TEXT, "b\n"}, {SCREEN, "three\n"}},
         {"a\nb\nthree\n"}},
        {"a replaced screen is not counted",
         8,
         {{SCREEN, "one\n"}, {SCREEN, "two\n"}, {SCREEN, "three\n"}},
         {"three\n"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        OutputQueue queue(row.capacity, "the log");
        for (const Queued &queued : row.queued) {
            if (queued.screen) queue.pushScreen(queued.text);
            else queue.push(queued.text);
        }
        std::vector<std::string> taken;
        // The batch of 1000 exceeds what any row holds, so the waiting texts come out in one piece
        // and a drop notice, if due, in a take of its own. An empty string means there is nothing
        // left.
        for (std::string text; !(text = queue.take(1000)).empty();) taken.push_back(text);
        EXPECT_EQ(taken, row.taken);
        EXPECT_TRUE(queue.idle());
        EXPECT_EQ(queue.bytes(), 0u);
    }
}

TEST(OutputQueue, AReaderThatFallsBehindAgainIsToldAgain) {
    OutputQueue queue(2, "standard error");
    queue.push("a\n");
    // Two bytes are all the queue holds, so this drops "a\n" and the count becomes 1.
    queue.push("b\n");
    EXPECT_EQ(queue.take(100), "b\n");
    queue.push("c\n");  // before the count is out: the count waits for the queue to empty
    EXPECT_EQ(queue.take(100), "c\n");
    EXPECT_EQ(queue.take(100), "kvhost: standard error fell behind: 1 line dropped\n");
    // The notice has reset the count: this line comes out with no second notice after it.
    queue.push("d\n");
    EXPECT_EQ(queue.take(100), "d\n");
    EXPECT_EQ(queue.take(100), "");
}

// A reader that never caught up: at the end, what it lost is the lines
// dropped and the lines still waiting, whether or not any were said before.
TEST(OutputQueue, GivingUpCountsTheDroppedAndTheWaiting) {
    const struct {
        const char *what;
        std::vector<Queued> queued;
        size_t takenFirst;  // texts taken before giving up
        std::string notice;
    } rows[] = {
        {"nothing lost", {{TEXT, "a\n"}}, 1, ""},
        {"waiting only", {{TEXT, "a\nb"}}, 0, "kvhost: the log fell behind: 2 lines dropped\n"},
        {"dropped and waiting",
         {{TEXT, "a\n"}, {TEXT, "b\n"}, {TEXT, "c\n"}},
         0,
         "kvhost: the log fell behind: 3 lines dropped\n"},
        {"dropped, the rest taken",
         {{TEXT, "a\n"}, {TEXT, "b\n"}, {TEXT, "c\n"}},
         1,
         "kvhost: the log fell behind: 1 line dropped\n"},
        {"a waiting screen is no line", {{SCREEN, "one\n"}}, 0, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        OutputQueue queue(4, "the log");
        for (const Queued &queued : row.queued) {
            if (queued.screen) queue.pushScreen(queued.text);
            else queue.push(queued.text);
        }
        for (size_t i = 0; i < row.takenFirst; ++i) queue.take(100);
        EXPECT_EQ(queue.giveUp(), row.notice);
        EXPECT_TRUE(queue.idle());
        EXPECT_EQ(queue.bytes(), 0u);
    }
}

TEST(OutputQueue, TakesAtMostABatchButAlwaysOneText) {
    OutputQueue queue(100, "the log");
    // Texts are joined while they fit and are not split. With a batch of 5, "aaaa" goes alone
    // because "bb" would make 6, "bb" and "cc" make 4, and the 6 bytes of "dddddd" still go out
    // whole, since otherwise they would block the queue for good.
    for (const char *text : {"aaaa", "bb", "cc", "dddddd"}) queue.push(text);
    EXPECT_EQ(queue.take(5), "aaaa");
    EXPECT_EQ(queue.take(5), "bbcc");
    EXPECT_EQ(queue.take(5), "dddddd");
    EXPECT_EQ(queue.take(5), "");
}

TEST(OutputQueue, CountsAreGroupedByThousands) {
    const std::pair<unsigned long long, const char *> rows[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234, "1,234"}, {1234567, "1,234,567"}};
    for (const auto &row : rows) EXPECT_EQ(groupedCount(row.first), row.second);
}

}  // namespace
