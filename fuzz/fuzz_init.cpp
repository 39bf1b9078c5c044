// kvdll_init with arbitrary parameter texts. The reader is compared, element
// by element, with sscanf over the element's scan format, which is the
// definition the reader implements by hand; the instance's address with
// strtol clamped to 32 bits; the frame's address field with "%.2d".
#include "driver_instance.h"
#include "frame_check.h"
#include "kvdll.h"
#include "parameter_reader.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using fuzzcheck::require;

struct Element {
    char name[kvdll::PARAMETER_FIELD_MAX + 1];
    char value[kvdll::PARAMETER_FIELD_MAX + 1];
};

// The element at text[0] == '<' by the scan format; returns its length or 0.
size_t scanElement(const char *text, Element &element) {
    int consumed = -1;
    std::sscanf(text, "<parameter name = %*c%64[^'\"]%*c >%64[^<]</parameter>%n", element.name, element.value,
                &consumed);
    return consumed > 0 ? static_cast<size_t>(consumed) : 0;
}

int32_t expectedDecimal(const char *text) {
    errno = 0;
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Walks the text with the oracle and the reader side by side; returns the
// address kvdll_init should take from it.
int32_t compareReader(const char *text) {
    int32_t address = 1;
    kvdll::ParameterCursor cursor;
    kvdll::openParameters(cursor, text);
    const char *search = text;
    for (;;) {
        Element expected{};
        const char *open = std::strchr(search, '<');
        size_t length = 0;
        while (open != nullptr && (length = scanElement(open, expected)) == 0) open = std::strchr(open + 1, '<');
        if (open == nullptr) {
            require(!kvdll::parameterValid(cursor), "reader delivered an element the scan format rejects");
            return address;
        }
        require(kvdll::parameterValid(cursor), "reader missed an element");
        require(std::strcmp(cursor.name, expected.name) == 0, "element name differs");
        require(std::strcmp(cursor.value, expected.value) == 0, "element value differs");
        require(cursor.position == open + length, "reader resumes at the wrong place");
        require(kvdll::decimalValue(cursor.value) == expectedDecimal(cursor.value), "decimal value differs");
        if (std::strcmp(cursor.name, "address") == 0) address = expectedDecimal(cursor.value);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Exactly the input and its terminator, so that a read past it is caught.
    char *text = static_cast<char *>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';

    const int32_t address = compareReader(text);

    DriverInstance *instance = kvdll_init(0, 0, text, sendDuringInit, 0);
    require(instance != nullptr, "kvdll_init returned null");
    require(instance->address == address, "instance has the wrong address");
    require(instance->lastPan == 0 && instance->lastTilt == 0 && instance->lastZoom == 0, "motion not at rest");
    require(!instance->menuOpen && !instance->moving, "flags not clear");
    kvdll_release(instance);

    Captured captured;
    instance = kvdll_init(reinterpret_cast<intptr_t>(&captured), 0, text, capture, 0);
    require(kvdll_execute(instance, KVDLL_CMD_SWITCH_ON, 0) == KVDLL_OK, "switch-on not handled");
    require(captured.frames == 1, "switch-on did not send one frame");
    char rendered[16];
    std::snprintf(rendered, sizeof rendered, "%.2d", address);
    require(std::memcmp(captured.frame + 3, rendered, 2) == 0, "address field differs from %.2d");
    kvdll_release(instance);

    std::free(text);
    return 0;
}
