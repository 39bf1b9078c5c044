// Each parameter text ends right before an inaccessible page, its terminator
// the last readable byte: a read past the terminator is a crash.
#include "instance/driver_instance.h"
#include "interface/parameter_reader.h"
#include "kvdll.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The text's copy in readable pages followed by one PROT_NONE page.
class GuardedText {
public:
    explicit GuardedText(const std::string &text) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t readable = (text.size() + 1 + page - 1) / page * page;
        size_ = readable + page;
        void *mapping = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) return;
        base_ = static_cast<char *>(mapping);
        if (mprotect(base_ + readable, page, PROT_NONE) != 0) return;
        text_ = base_ + readable - (text.size() + 1);
        std::memcpy(text_, text.c_str(), text.size() + 1);
    }
    ~GuardedText() {
        if (base_ != nullptr) munmap(base_, size_);
    }
    GuardedText(const GuardedText &) = delete;
    GuardedText &operator=(const GuardedText &) = delete;

    const char *text() const { return text_; }

private:
    char *base_ = nullptr;
    char *text_ = nullptr;
    size_t size_ = 0;
};

struct Reading {
    int elements = 0;
    std::string lastValue;
};

Reading readAll(const char *text) {
    Reading reading;
    kvdll::ParameterCursor cursor;
    for (kvdll::openParameters(cursor, text); kvdll::parameterValid(cursor); kvdll::advanceParameters(cursor)) {
        ++reading.elements;
        reading.lastValue = cursor.value;
    }
    return reading;
}

int32_t addressAfterInit(const char *text) {
    DriverInstance *instance = kvdll_init(0, 0, text, nullptr, 0);
    const int32_t address = instance->address;
    kvdll_release(instance);
    return address;
}

// Reads text at the guard through the reader and kvdll_init.
Reading readGuarded(const std::string &text) {
    GuardedText guarded(text);
    EXPECT_NE(guarded.text(), nullptr) << "could not map the guard page";
    if (guarded.text() == nullptr) return {};
    addressAfterInit(guarded.text());
    return readAll(guarded.text());
}

struct Element {
    const char *label;
    std::string text;
    const char *value;
};

const std::string NAME_OF_64(64, 'n');
const std::string VALUE_OF_64(64, '9');

const std::vector<Element> ELEMENTS = {
    {"single quotes", "<parameter name='address'>5</parameter>", "5"},
    {"double quotes and blanks", "<parameter \t name = \"address\" \n>7</parameter>", "7"},
    {"no blanks", "<parameter name='address'>42</parameter>", "42"},
    {"64-character name and value", "<parameter name='" + NAME_OF_64 + "'>" + VALUE_OF_64 + "</parameter>",
     VALUE_OF_64.c_str()},
    {"inside an enclosing element", "<caps><parameter name='address'>12</parameter>", "12"},
};

// Cut at every position, an element is only delivered when it is whole.
TEST(PageGuard, ElementCutAtEveryPosition) {
    for (const Element &element : ELEMENTS) {
        for (size_t cut = 0; cut < element.text.size(); ++cut) {
            SCOPED_TRACE(std::string(element.label) + ", cut after " + std::to_string(cut) + " characters");
            EXPECT_EQ(readGuarded(element.text.substr(0, cut)).elements, 0);
        }
        SCOPED_TRACE(element.label);
        const Reading whole = readGuarded(element.text);
        EXPECT_EQ(whole.elements, 1);
        EXPECT_EQ(whole.lastValue, element.value);
    }
}

// Texts that stop the reader in each of its loops: quotes never closed,
// fields at and past their limit, blank runs longer than a page.
TEST(PageGuard, UnfinishedTextsDeliverNothing) {
    const std::string blanks(5000, ' ');
    const std::string mixedBlanks = [] {
        std::string run;
        for (int i = 0; i < 1000; ++i) run += " \t\n\v\f\r";
        return run;
    }();
    const std::vector<std::string> texts = {
        "",
        "<",
        std::string(6000, '<'),
        "<parameter name='address",
        "<parameter name=\"address",
        "<parameter name='" + NAME_OF_64,
        "<parameter name='" + std::string(6000, 'n'),
        "<parameter name='address'",
        "<parameter name='address'>",
        "<parameter name='address'>" + VALUE_OF_64,
        "<parameter name='address'>" + std::string(6000, '9'),
        "<parameter name='address'>5</parameter",
        "<parameter" + blanks,
        "<parameter" + mixedBlanks,
        "<parameter name" + blanks,
        "<parameter name =" + blanks,
        "<parameter name = '" + blanks,
        "<parameter name='address'" + mixedBlanks,
        "<parameter name='address'>5</parameter>" + blanks + "<parameter" + blanks,
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE("text of " + std::to_string(text.size()) + " characters: " + text.substr(0, 40));
        const Reading reading = readGuarded(text);
        EXPECT_EQ(reading.elements, text.find("</parameter>") != std::string::npos ? 1 : 0);
    }
}

// An element whose closing tag is the very end of the text, with and
// without another element right before it.
TEST(PageGuard, ElementsEndingAtTheTerminator) {
    const std::string element = "<parameter name='address'>3</parameter>";
    EXPECT_EQ(readGuarded(element + element).elements, 2);
    EXPECT_EQ(readGuarded(" " + element).lastValue, "3");
    GuardedText guarded(" <parameter name='address'>-8</parameter>");
    ASSERT_NE(guarded.text(), nullptr);
    EXPECT_EQ(addressAfterInit(guarded.text()), -8);
}

}  // namespace
