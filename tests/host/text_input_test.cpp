// Lines as TextInput takes them from a file: line endings, a last line
// without one, and lines past the longest, cut so that their length shows,
// with the next line whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/text_input.h"

namespace {

std::vector<std::string> linesOf(const std::string &content, size_t longest) {
    std::string path = ::testing::TempDir() + "kvhost_text_input_" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary) << content;
    std::string error;
    std::unique_ptr<ByteInput> file = ByteInput::openFile(path, error);
    EXPECT_TRUE(file) << error;
    std::vector<std::string> lines;
    if (!file) return lines;
    TextInput input(std::move(file), longest);
    for (std::string line; input.next(line);) lines.push_back(line);
    EXPECT_EQ(input.error(), "");
    std::remove(path.c_str());
    return lines;
}

TEST(TextInputTest, TakesLinesAsWrittenAndCutsThoseTooLong) {
    struct Case {
        const char *what;
        std::string content;
        std::vector<std::string> lines;
    };
    const std::string longLine(5000000, 'x');  // read in many pieces
    const Case cases[] = {
        {"two lines", "ab\ncd\n", {"ab", "cd"}},
        {"blank lines", "\n\nab\n", {"", "", "ab"}},
        {"a carriage return is kept", "ab\r\ncd\r\n", {"ab\r", "cd\r"}},
        {"the last line without a newline", "ab\ncd", {"ab", "cd"}},
        {"nothing", "", {}},
        {"a line of the longest length", "12345678\n", {"12345678"}},
        {"a line one past it", "123456789\nok\n", {"123456789", "ok"}},
        {"a long line in the middle", "ab\n" + longLine + "\nok\n", {"ab", "xxxxxxxxx", "ok"}},
        {"a long last line without a newline", "ab\n" + longLine, {"ab", "xxxxxxxxx"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(linesOf(c.content, 8), c.lines);
    }
}

}  // namespace
