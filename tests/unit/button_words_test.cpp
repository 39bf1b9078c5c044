// The buttons the module answers are the buttons its capability text
// announces: a host draws only those, and an id it never drew must not move
// the camera.
#include <gtest/gtest.h>

#include <string>

#include "interface/descriptions.h"
#include "wvcs850/frame_vocabulary.h"

namespace {

bool announced(const std::string &id) {
    return std::string(kvdll::CAPABILITIES_TEXT).find("<element type='button' id='" + id + "'") != std::string::npos;
}

TEST(ButtonWords, EveryIdTheModuleAnswersIsAnnounced) {
    EXPECT_TRUE(announced(wvcs850::MENU_TOGGLE_ID));
    for (const wvcs850::ButtonWord &button : wvcs850::BUTTONS) EXPECT_TRUE(announced(button.id)) << button.id;
}

}  // namespace
