// Arbitrary call sequences on two instance slots: moves with any 32-bit
// values, any command code and argument, any button text and action, the
// description functions, release and re-init, and calls on a released (null)
// slot. Every call must send exactly the frames, to the context of the
// instance called, and return exactly the result that the reference driver
// gives for that instance.
//
// Input: a stream of operations, each an opcode byte followed by its operands
// (see the switch below); a stream that runs out reads as zeros.
#include "frame_check.h"
#include "kvdll.h"
#include "reference_model.h"
#include "reference_reader.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using fuzzcheck::ReferenceCamera;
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
    // Up to length bytes, terminated.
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
    std::optional<ReferenceCamera> reference;  // none while the slot holds no instance
    bool sendsFrames = false;                  // created with a send function
    std::vector<std::string> sent;             // frames of the current call
};

Slot *calledSlot = nullptr;  // the slot whose call is in progress

int32_t recordingSend(intptr_t context, const uint8_t *frame, int32_t length) {
    fuzzcheck::checkFrame(frame, length);
    auto *slot = reinterpret_cast<Slot *>(context);
    require(slot == calledSlot, "frame sent with another instance's context");
    slot->sent.emplace_back(reinterpret_cast<const char *>(frame) + 1, 16);
    return 0;
}

const char *const IDENTIFIERS[] = {
    "OPEN_CLOSE_MENU", "OPEN_MENU_S", "OK", "NORTH", "SOUTH", "WEST", "EAST", "ok", "EAST ", ""};
const char *const ACTIONS[] = {"press", "Press", "press ", "release", ""};
const int32_t CODES[] = {KVDLL_CMD_DRIVE,
                         KVDLL_CMD_ACCEPTED_20,
                         KVDLL_CMD_SWITCH_OFF,
                         KVDLL_CMD_SWITCH_ON,
                         KVDLL_CMD_PRESET,
                         KVDLL_CMD_PRESET_PLUS_100,
                         KVDLL_CMD_ACCEPTED_104,
                         KVDLL_CMD_REFRESH,
                         0,
                         -1,
                         18,
                         21,
                         101,
                         105,
                         255,
                         257};

template <size_t N>
const char *pick(const char *const (&table)[N], uint8_t selector) {
    return table[selector % N];
}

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
    slot.reference = fuzzcheck::referenceCamera(fuzzcheck::referenceAddress(parameters.data()));
    slot.instance =
        kvdll_init(reinterpret_cast<intptr_t>(&slot), 0, parameters.data(), withSend ? recordingSend : nullptr, 0);
    require(slot.instance != nullptr, "kvdll_init returned null");
}

// The descriptions do not change, whatever the calls before and the arguments.
void checkDescriptions(Input &in) {
    static const char *const capabilities = kvdll_getCapabilities(0);
    static const std::string capabilitiesText = capabilities;
    const intptr_t value =
        static_cast<intptr_t>(static_cast<uintptr_t>(static_cast<intptr_t>(in.int32())) << (in.byte() % 33));
    switch (in.byte() % 3) {
        case 0: {
            const char *const *models = kvdll_getModelList(value);
            require(models != nullptr && models[0] != nullptr && std::strcmp(models[0], "Panasonic WV-CS850") == 0 &&
                        models[1] == nullptr,
                    "model list differs");
            break;
        }
        case 1:
            require(kvdll_getCapabilities(value) == capabilities && capabilitiesText == capabilities &&
                        capabilitiesText.size() == 760,
                    "capability text differs");
            break;
        case 2: require(kvdll_getIcon(value, in.int32(), ~value) == nullptr, "icon is not null"); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    Slot slots[2];
    for (Slot &slot : slots) {
        slot.sendsFrames = true;
        slot.reference = fuzzcheck::referenceCamera(1);
        slot.instance = kvdll_init(reinterpret_cast<intptr_t>(&slot), 0, nullptr, recordingSend, 0);
    }
    Slot *slot = &slots[0];

    while (!in.empty()) {
        const uint8_t op = in.byte();
        calledSlot = slot;
        slot->sent.clear();
        if (slot->reference) slot->reference->sent.clear();
        ReferenceCamera *reference = slot->reference ? &*slot->reference : nullptr;
        switch (op % 10) {
            case 0:
            case 1: {
                const bool wide = op % 10 == 0;
                const int32_t pan = wide ? in.int32() : in.int8();
                const int32_t tilt = wide ? in.int32() : in.int8();
                const int32_t zoom = wide ? in.int32() : in.int8();
                const int32_t expected = reference ? fuzzcheck::referenceMove(*reference, pan, tilt, zoom) : KVDLL_OK;
                require(kvdll_movePtz(slot->instance, pan, tilt, zoom) == expected, "movePtz result differs");
                break;
            }
            case 2:
            case 3: {
                const bool wide = op % 10 == 2;
                const int32_t code = wide ? in.int32() : CODES[in.byte() % (sizeof CODES / sizeof CODES[0])];
                const int32_t argument = wide ? in.int32() : in.int8();
                const int32_t expected =
                    reference ? fuzzcheck::referenceExecute(*reference, code, argument) : KVDLL_NOT_HANDLED;
                require(kvdll_execute(slot->instance, code, argument) == expected, "execute result differs");
                break;
            }
            case 4: {
                std::vector<char> identifierText, actionText;
                const char *identifier = chooseText(in, IDENTIFIERS, identifierText);
                const char *action = chooseText(in, ACTIONS, actionText);
                if (reference) fuzzcheck::referencePress(*reference, identifier, action);
                kvdll_handleEvent(slot->instance, identifier, action);
                break;
            }
            case 5:
                kvdll_release(slot->instance);
                slot->instance = nullptr;  // later calls on this slot pass null
                slot->reference.reset();
                break;
            case 6:
            case 7: init(*slot, in, op % 10 == 6); break;
            case 8:
                slot = &slots[in.byte() & 1];
                slot->sent.clear();
                if (slot->reference) slot->reference->sent.clear();
                break;
            case 9: checkDescriptions(in); break;
        }
        // Re-read: init and release replace the slot's reference.
        const bool expectFrames = slot->reference && slot->sendsFrames;
        const std::vector<std::string> none;
        require(slot->sent == (expectFrames ? slot->reference->sent : none), "frames differ from the reference");
    }

    for (Slot &slot : slots) kvdll_release(slot.instance);
    return 0;
}
