// Arbitrary call sequences on two instance slots: moves with any 32-bit
// values, any command code and argument, any button text and action, release
// and re-init, and calls on a released (null) slot. Every frame must be well
// formed, go to the context of the instance being called, carry that
// instance's address throughout, and no call may send more than it may.
//
// Input: a stream of operations, each an opcode byte followed by its operands
// (see the switch below); a stream that runs out reads as zeros.
#include "frame_check.h"
#include "kvdll.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using fuzzcheck::require;

class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return offset_ >= size_; }
    uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    int32_t int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{byte()} << (8 * i);
        return static_cast<int32_t>(v);
    }
    int32_t int8() { return static_cast<int8_t>(byte()); }
    // Length byte, then that many bytes, terminated.
    std::vector<char> text(size_t length) {
        std::vector<char> out;
        while (out.size() < length && !empty()) out.push_back(static_cast<char>(byte()));
        out.push_back('\0');
        return out;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t offset_ = 0;
};

struct Slot {
    DriverInstance *instance = nullptr;
    int frames = 0;         // sent during the current call
    bool sendsFrames = false;
    bool addressKnown = false;
    uint8_t address[2] = {};
};

Slot *calledSlot = nullptr;  // the slot whose call is in progress

int32_t recordingSend(intptr_t context, const uint8_t *frame, int32_t length) {
    fuzzcheck::checkFrame(frame, length);
    auto *slot = reinterpret_cast<Slot *>(context);
    require(slot == calledSlot, "frame sent with another instance's context");
    require(slot->sendsFrames, "instance created without send function sent a frame");
    if (!slot->addressKnown) {
        std::memcpy(slot->address, frame + 3, 2);
        slot->addressKnown = true;
    }
    require(std::memcmp(slot->address, frame + 3, 2) == 0, "address changed between frames");
    ++slot->frames;
    return 0;
}

const char *const IDENTIFIERS[] = {"OPEN_CLOSE_MENU", "OPEN_MENU_S", "OK", "NORTH", "SOUTH",
                                   "WEST",            "EAST",        "ok", "EAST ", ""};
const char *const ACTIONS[] = {"press", "Press", "press ", "release", ""};
const int32_t CODES[] = {KVDLL_CMD_DRIVE,     KVDLL_CMD_ACCEPTED_20,     KVDLL_CMD_SWITCH_OFF,
                         KVDLL_CMD_SWITCH_ON, KVDLL_CMD_PRESET,          KVDLL_CMD_PRESET_PLUS_100,
                         KVDLL_CMD_ACCEPTED_104, KVDLL_CMD_REFRESH,      0, -1, 18, 21, 101, 105, 255, 257};

template <size_t N>
const char *pick(const char *const (&table)[N], uint8_t selector) { return table[selector % N]; }

// Selector byte: 0xFF null, bit 7 set a table entry, else that many input bytes.
template <size_t N>
const char *chooseText(Input &in, const char *const (&table)[N], std::vector<char> &storage) {
    const uint8_t selector = in.byte();
    if (selector == 0xFF) return nullptr;
    if (selector & 0x80) return pick(table, selector);
    storage = in.text(selector);
    return storage.data();
}

void init(Slot &slot, Input &in, bool withSend) {
    kvdll_release(slot.instance);
    const size_t length = in.byte() | size_t{in.byte()} << 8;
    std::vector<char> parameters = in.text(length);
    slot = Slot{};
    slot.sendsFrames = withSend;
    calledSlot = &slot;
    slot.instance = kvdll_init(reinterpret_cast<intptr_t>(&slot), 0, parameters.data(),
                               withSend ? recordingSend : nullptr, 0);
    require(slot.instance != nullptr, "kvdll_init returned null");
    require(slot.frames == 0, "kvdll_init sent a frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    Slot slots[2];
    for (Slot &slot : slots) {
        calledSlot = &slot;
        slot.sendsFrames = true;
        slot.instance = kvdll_init(reinterpret_cast<intptr_t>(&slot), 0, nullptr, recordingSend, 0);
    }
    Slot *slot = &slots[0];

    while (!in.empty()) {
        const uint8_t op = in.byte();
        slot->frames = 0;
        calledSlot = slot;
        int maxFrames = 1;
        switch (op % 9) {
            case 0: {
                const int32_t pan = in.int32(), tilt = in.int32(), zoom = in.int32();
                require(kvdll_movePtz(slot->instance, pan, tilt, zoom) == KVDLL_OK, "movePtz result not 0");
                maxFrames = 2;
                break;
            }
            case 1: {
                const int32_t pan = in.int8(), tilt = in.int8(), zoom = in.int8();
                require(kvdll_movePtz(slot->instance, pan, tilt, zoom) == KVDLL_OK, "movePtz result not 0");
                maxFrames = 2;
                break;
            }
            case 2: {
                const int32_t code = in.int32(), argument = in.int32();
                const int32_t result = kvdll_execute(slot->instance, code, argument);
                require(result == KVDLL_OK || result == KVDLL_NOT_HANDLED || result == KVDLL_BAD_PRESET,
                        "execute result out of range");
                break;
            }
            case 3: {
                const int32_t code = CODES[in.byte() % (sizeof CODES / sizeof CODES[0])];
                const int32_t result = kvdll_execute(slot->instance, code, in.int8());
                require(result == KVDLL_OK || result == KVDLL_NOT_HANDLED || result == KVDLL_BAD_PRESET,
                        "execute result out of range");
                if (result == KVDLL_BAD_PRESET) maxFrames = 0;
                break;
            }
            case 4: {
                std::vector<char> identifierText, actionText;
                const char *identifier = chooseText(in, IDENTIFIERS, identifierText);
                const char *action = chooseText(in, ACTIONS, actionText);
                kvdll_handleEvent(slot->instance, identifier, action);
                if (action == nullptr || identifier == nullptr || std::strcmp(action, KVDLL_ACTION_PRESS) != 0)
                    maxFrames = 0;
                break;
            }
            case 5:
                kvdll_release(slot->instance);
                slot->instance = nullptr;  // later calls on this slot pass null
                maxFrames = 0;
                break;
            case 6:
            case 7:
                init(*slot, in, op % 9 == 6);
                maxFrames = 0;
                break;
            case 8:
                slot = &slots[in.byte() & 1];
                slot->frames = 0;
                break;
        }
        if (slot->instance == nullptr) maxFrames = 0;
        require(slot->frames <= maxFrames, "call sent more frames than it may");
    }

    for (Slot &slot : slots) kvdll_release(slot.instance);
    return 0;
}
