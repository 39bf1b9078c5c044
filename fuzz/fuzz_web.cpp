// What the web panel reads from a request that anyone on the network may
// send: each input is tried as every request body, as the Host and token
// headers, as a host name to allow, a content type and a listen address. Nothing may
// crash, a refusal must say why, and what is accepted must be inside what
// the line and the capability text allow. A string the JSON reader accepts
// must be UTF-8 and come back the same after jsonString writes it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "web/access_token.h"
#include "web/http_text.h"
#include "web/json_object.h"
#include "web/listen_address.h"
#include "web/panel_requests.h"

namespace {

// Ends in abort, because the fuzzer records an input as a finding only when the process dies.
void require(bool condition, const char *what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Decodes every code point and checks its range and shortest form.
bool wellFormedUtf8(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length: 0x41 is 1, 0xC3 is 2, 0xE2 is 3, 0xF0 is
        // 4. A stray continuation byte such as 0x80, or 0xF8 and above, gives 0 and is refused.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The shift leaves the lead byte's payload bits: mask 0x1F for length 2, 0x0F for 3, 0x07
        // for 4.
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to
        // 0, below 0x80, so it is refused as overlong; ED A0 80 decodes to 0xD800, a surrogate,
        // and is refused too.
        const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < shortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// Must name the same addresses as the cameras list in checkBodies.
bool onLine(int address) { return address == 1 || address == 4; }

PanelFacts smallFacts() {
    PanelFacts facts;
    facts.buttons = {{"OK", "OK", "OK", 32, 32}, {"NORTH", "AR1N", "", 32, 0}};
    facts.presetMin = 1;
    facts.presetMax = 64;
    facts.presetCommands = {{102, "preset"}, {103, "preset + 100"}};
    return facts;
}

// One text goes to every body reader, whichever request it resembles. The error is cleared between
// readers, so that a reason left by one refusal cannot pass for the reason of the next.
void checkBodies(const std::string &text, const PanelFacts &facts) {
    const std::vector<int> cameras{1, 4};
    std::string error;

    MoveRequest move;
    if (readMoveRequest(text, cameras, move, error))
        require(onLine(move.address), "a move to a camera not on the line");
    else require(!error.empty(), "a refused move without a reason");

    int address = 0;
    error.clear();
    if (readHeartbeatRequest(text, cameras, address, error))
        require(onLine(address), "a heartbeat for a camera not on the line");
    else require(!error.empty(), "a refused heartbeat without a reason");

    PressRequest press;
    error.clear();
    if (readPressRequest(text, cameras, facts, press, error))
        require(onLine(press.address) && facts.findButton(press.button) != nullptr,
                "a press the module never announced");
    else require(!error.empty(), "a refused press without a reason");

    PresetRequest preset;
    error.clear();
    if (readPresetRequest(text, cameras, facts, preset, error))
        require(onLine(preset.address) && facts.findPresetCommand(preset.code) != nullptr &&
                    preset.preset >= facts.presetMin && preset.preset <= facts.presetMax,
                "a preset outside the announced range");
    else require(!error.empty(), "a refused preset without a reason");

    // An accepted stop hands back no fields to check, so only the refusal is tested.
    error.clear();
    if (!readStopRequest(text, error)) require(!error.empty(), "a refused stop without a reason");
}

void checkJsonRoundTrip(const std::string &text) {
    Json object;
    std::string error;
    if (!parseJsonObject(text, object, error)) {
        require(!error.empty(), "refused JSON without a reason");
        return;
    }
    // Only top-level strings are followed; numbers, nested objects and other values are skipped.
    for (const auto &entry : object.items()) {
        if (!entry.value().is_string()) continue;
        const std::string value = entry.value().get<std::string>();
        require(wellFormedUtf8(entry.key()) && wellFormedUtf8(value), "the reader accepted a string that is no UTF-8");
        Json again;
        // Key and value both pass through jsonString, so its escaping is tested in either place.
        // The object is rebuilt with this single pair, hence the size of 1 expected below.
        require(parseJsonObject("{" + jsonString(entry.key()) + ":" + jsonString(value) + "}", again, error),
                "jsonString wrote what the reader refuses");
        require(again.size() == 1 && again.begin().key() == entry.key() && again.begin().value() == value,
                "a string changed on its way through jsonString");
    }
}

void checkHeaders(const std::string &text) {
    static const HostRule everywhere = hostRuleFor({"0.0.0.0", 0}, 8850, {"192.0.2.7"}, {"camera-pc"});
    // The size test has to come first: on a shorter text the unsigned subtraction would wrap and
    // compare would throw.
    if (isAllowedHostHeader(text, everywhere))
        require(text.size() >= 5 && text.compare(text.size() - 5, 5, ":8850") == 0, "a Host header of another port");
    // The result is dropped, as the call is here only to show that no text makes it crash.
    isLoopbackHost(text);
    std::string error;
    if (!checkHostName(text, error)) require(!error.empty(), "a refused host name without a reason");
    require(mediaType(text).size() <= text.size(), "a media type longer than its header");
    // Fails only when a different text is accepted, for example a prefix of the token or the token
    // with a byte added.
    require(!sameToken("00112233445566778899aabbccddeeff", text) || text == "00112233445566778899aabbccddeeff",
            "another text taken for the token");

    ListenAddress address;
    if (parseListenAddress(text, address, error))
        require(address.port >= 0 && address.port <= 65535 && !address.host.empty(), "a listen address out of range");
    else require(!error.empty(), "a refused listen address without a reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const PanelFacts facts = smallFacts();
    // Built from pointer and size, so zero bytes inside the input reach the readers instead of
    // ending the text.
    const std::string text(reinterpret_cast<const char *>(data), size);
    checkBodies(text, facts);
    checkJsonRoundTrip(text);
    checkHeaders(text);
    return 0;
}
