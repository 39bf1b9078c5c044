// --rs485 as the command line gives it.
#include "common/rs485_mode.h"

#include <gtest/gtest.h>

namespace {

struct ModeCase {
    const char *text;
    bool rtsOnSend;
    int before, after;
};

TEST(Rs485Mode, ReadsTheWordsInAnyOrder) {
    const ModeCase cases[] = {
        {"rts-on-send", true, 0, 0},
        {"rts-on-send,delay-before=0,delay-after=1", true, 0, 1},
        {"delay-after=1000,rts-after-send,delay-before=3", false, 3, 1000},
        {"delay-before=2", true, 2, 0},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.text);
        Rs485Mode mode;
        std::string error;
        ASSERT_TRUE(parseRs485Mode(c.text, mode, error)) << error;
        EXPECT_EQ(mode.rtsOnSend, c.rtsOnSend);
        EXPECT_EQ(mode.delayBeforeMs, c.before);
        EXPECT_EQ(mode.delayAfterMs, c.after);
    }
}

TEST(Rs485Mode, NamesTheWordThatIsWrong) {
    const std::string expected = "expected rts-on-send or rts-after-send, delay-before=MS and delay-after=MS (0 to "
                                 "1000), separated by commas";
    const std::pair<const char *, std::string> cases[] = {
        {"", "'': " + expected},
        {"rts", "'rts': 'rts' is not understood: " + expected},
        {"delay-after=1001", "'delay-after=1001': 'delay-after=1001' is not understood: " + expected},
        {"delay-after=-1", "'delay-after=-1': 'delay-after=-1' is not understood: " + expected},
        {"delay-before", "'delay-before': 'delay-before' is not understood: " + expected},
        {"rts-on-send,", "'rts-on-send,': '' is not understood: " + expected},
        {"delay-after=1,delay-after=2", "'delay-after=1,delay-after=2': delay-after is given twice"},
        {"rts-on-send,rts-after-send",
         "'rts-on-send,rts-after-send': rts-on-send and rts-after-send exclude each other"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        Rs485Mode mode;
        std::string error;
        EXPECT_FALSE(parseRs485Mode(c.first, mode, error));
        EXPECT_EQ(error, c.second);
    }
}

}  // namespace
