// The checking module reads a parameter text on its own: the address it
// names must be the one the module puts in its frames, for the texts a host
// writes and for texts pieced together at random from what the reader looks
// at.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kvdll.h"
#include "rules/parameter_text.h"

namespace {

// Holds the last frame the module sent, since record replaces the text on each call. It must
// outlive the camera it is registered with, as the module is given only its address.
struct Recorder {
    std::string frame;
};

// The context is the address of a Recorder turned into an integer by moduleAddressField. The bytes
// are copied by their length, so the frame needs no terminator. Returning 0 is the callback's
// answer to the module.
int32_t KVDLL_CALL record(intptr_t context, const uint8_t *frame, int32_t length) {
    reinterpret_cast<Recorder *>(context)->frame.assign(reinterpret_cast<const char *>(frame), length);
    return 0;
}

// The address field of the module's frames for this parameter text.
std::string moduleAddressField(const char *text) {
    Recorder recorder;
    DriverInstance *camera = kvdll_init(reinterpret_cast<intptr_t>(&recorder), 0, text, record, 0);
    // Pressing OK makes the module send a frame, which is the way to learn the address it took
    // from the text.
    kvdll_handleEvent(camera, "OK", KVDLL_ACTION_PRESS);
    kvdll_release(camera);
    // Takes the two characters at offsets 3 and 4. If no frame arrived the string is empty and
    // substr throws, so a silent module fails the test instead of comparing as equal.
    return recorder.frame.substr(3, 2);
}

// The address field the checking module says the frames carry.
std::string checkerAddressField(const char *text) {
    // Address 1 stands when the text names none. Each later address element overwrites the one
    // before, so with 5 followed by 100 the result is what addressValue makes of "100".
    int32_t address = 1;
    for (const ParameterElement &element : parameterElements(text))
        if (element.name == "address") address = addressValue(element.value);
    char field[16];
    // The precision pads to two digits, so 5 becomes "05". The longest 32-bit value, sign
    // included, takes 11 characters and fits the buffer. Only the first two characters are then
    // kept, matching the width read from the module's frame.
    std::snprintf(field, sizeof field, "%.2d", address);
    return std::string(field, 2);
}

TEST(CheckerParameterText, NamesTheAddressTheModuleUses) {
    // Values of 64 and 65 characters test both sides of a length limit. The name is the 7 letters
    // of "address" plus 57 more, 64 in all, so it starts like the wanted name but is not equal to
    // it.
    const std::string value64(64, '7'), value65(65, '7'), name64 = "address" + std::string(57, 'x');
    // No expected address is written down here: the module's own answer is the measure. The rows
    // vary the quotes, spaces, letter case, number form, repeated elements and missing outer tags.
    const std::vector<std::string> texts = {
        "<caps><parameter name='address'>5</parameter></caps>",
        "<parameter name='address'>5</parameter>",
        "<c><parameter name=\"address\">6</parameter></c>",
        "<c><parameter  name = 'address' >7</parameter></c>",
        "<c><parameter name=xaddress'>8</parameter></c>",
        "<c><parameter name=xaddressx>8</parameter></c>",
        "<c><parameter name='address'> 12ab</parameter></c>",
        "<c><parameter name='address'>-3</parameter></c>",
        "<c><parameter name='address'>five</parameter></c>",
        "<c><parameter name='address'></parameter></c>",
        "<c><parameter name='address'>" + value64 + "</parameter></c>",
        "<c><parameter name='address'>" + value65 + "</parameter></c>",
        "<c><parameter name='" + name64 + "'>9</parameter></c>",
        "<c><parameter name='Address'>9</parameter></c>",
        "<c><parameter name='address'>100</parameter> <parameter name='address'>5</parameter></c>",
        "<c><parameter name='address'>5</parameter><parameter name='address'>100</parameter></c>",
        "<c><parameter name='address'>99999999999</parameter></c>",
        "<c><<parameter name='address'>4</parameter></c>",
        "<c><parameter name='address'>4</Parameter></c>",
        "",
        "address=3",
    };
    for (const std::string &text : texts)
        EXPECT_EQ(checkerAddressField(text.c_str()), moduleAddressField(text.c_str())) << text;
    // A null text needs its own check because a std::string cannot hold one.
    EXPECT_EQ(checkerAddressField(nullptr), moduleAddressField(nullptr));
}

TEST(CheckerParameterText, AgreesWithTheModuleOnRandomTexts) {
    const std::vector<std::string> pieces = {"<parameter",
                                             " ",
                                             "\t",
                                             "name",
                                             "=",
                                             "'",
                                             "\"",
                                             "x",
                                             "address",
                                             "Address",
                                             ">",
                                             "<",
                                             "5",
                                             "-",
                                             "+",
                                             "42",
                                             "0x0A",
                                             "</parameter>",
                                             "</parameter",
                                             "<caps>",
                                             "</caps>",
                                             "123",
                                             "\n",
                                             "<parameter name='address'>",
                                             "<parameter name='address'>7</parameter>",
                                             " name='address'>",
                                             "'>"};
    // The fixed seed gives the same texts on every run, so a failure can be repeated. Taking
    // remainders, not a library distribution, keeps the choice the same across standard libraries.
    std::mt19937 random(850);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // From 1 to 16 pieces, so the empty text is left to the test above.
        const int count = 1 + static_cast<int>(random() % 16);
        for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        // Stops at the first disagreement and prints its text, where going on could print
        // thousands.
        ASSERT_EQ(checkerAddressField(text.c_str()), moduleAddressField(text.c_str())) << text;
    }
}

}  // namespace
