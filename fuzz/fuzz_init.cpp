// kvdll_init with arbitrary parameter texts, and with a null one. The reader
// is compared, element by element, with sscanf over the element's scan
// format, which is the definition the reader implements by hand; the
// instance's address with strtol clamped to 32 bits; the frame's address
// field with "%.2d".
#include "frame_check.h"
#include "instance/driver_instance.h"
#include "interface/parameter_reader.h"
#include "kvdll.h"
#include "reference_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using fuzzcheck::referenceDecimal;
using fuzzcheck::ReferenceElement;
using fuzzcheck::require;

// Walks the text with the oracle and the reader side by side; returns the
// address kvdll_init should take from it.
int32_t compareReader(const char *text) {
    kvdll::ParameterCursor cursor;
    kvdll::openParameters(cursor, text);
    const char *search = text;
    for (;;) {
        ReferenceElement expected{};
        size_t length = 0;
        const char *open = fuzzcheck::nextElement(search, expected, length);
        if (open == nullptr) {
            require(!kvdll::parameterValid(cursor), "reader delivered an element the scan format rejects");
            return fuzzcheck::referenceAddress(text);
        }
        require(kvdll::parameterValid(cursor), "reader missed an element");
        require(std::strcmp(cursor.name, expected.name) == 0, "element name differs");
        require(std::strcmp(cursor.value, expected.value) == 0, "element value differs");
        require(cursor.position == open + length, "reader resumes at the wrong place");
        require(kvdll::decimalValue(cursor.value) == referenceDecimal(cursor.value), "decimal value differs");
        search = cursor.position;
        kvdll::advanceParameters(cursor);
    }
}

int32_t sendDuringInit(intptr_t, const uint8_t *, int32_t) { fuzzcheck::fail("kvdll_init sent a frame"); }

struct Captured {
    int frames = 0;
    uint8_t frame[KVDLL_FRAME_SIZE] = {};
};

int32_t capture(intptr_t context, const uint8_t *frame, int32_t length) {
    fuzzcheck::checkFrame(frame, length);
    auto *captured = reinterpret_cast<Captured *>(context);
    std::memcpy(captured->frame, frame, KVDLL_FRAME_SIZE);
    ++captured->frames;
    return 0;
}

// An instance created from text: at rest, with the address, sending nothing
// until asked and then frames with the address field of "%.2d".
void checkInstance(const char *text, int32_t address) {
    DriverInstance *instance = kvdll_init(0, 0, text, sendDuringInit, 0);
    require(instance != nullptr, "kvdll_init returned null");
    require(instance->address == address, "instance has the wrong address");
    require(instance->lastZoom == 0 && !instance->panOrTiltMoving && !instance->moving, "motion not at rest");
    require(!instance->menuOpen, "menu flag not clear");
    kvdll_release(instance);

    Captured captured;
    instance = kvdll_init(reinterpret_cast<intptr_t>(&captured), 0, text, capture, 0);
    require(kvdll_execute(instance, KVDLL_CMD_SWITCH_ON, 0) == KVDLL_OK, "switch-on not handled");
    require(captured.frames == 1, "switch-on did not send one frame");
    char rendered[16];
    std::snprintf(rendered, sizeof rendered, "%.2d", address);
    require(std::memcmp(captured.frame + 3, rendered, 2) == 0, "address field differs from %.2d");
    kvdll_release(instance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Exactly the input and its terminator, so that a read past it is caught.
    char *text = static_cast<char *>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';
    checkInstance(text, compareReader(text));
    std::free(text);
    checkInstance(nullptr, 1);
    return 0;
}
