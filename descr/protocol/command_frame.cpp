#include "command_frame.h"

#include <cstring>

namespace kvdll {

void addressField(int32_t address, char out[2]) {
    // Work on the magnitude in 64 bits so that INT32_MIN has one too.
    int64_t magnitude = address < 0 ? -int64_t{address} : int64_t{address};
    int64_t leading = magnitude;
    while (leading >= 100) leading /= 10;  // first two digits ("%.2d" pads to two)
    if (address < 0) {
        out[0] = '-';
        out[1] = static_cast<char>('0' + (magnitude < 10 ? 0 : leading / 10));
    } else {
        out[0] = static_cast<char>('0' + leading / 10);
        out[1] = static_cast<char>('0' + leading % 10);
    }
}

void sendFrame(const DriverInstance &instance, const char *data) {
    if (instance.send == nullptr) return;
    uint8_t frame[KVDLL_FRAME_SIZE] = {0x02, 'A', 'D', 0, 0, ';', 'G', 'C', '7', ':'};
    char address[2];
    addressField(instance.address, address);
    std::memcpy(frame + 3, address, 2);
    std::memcpy(frame + 10, data, FRAME_DATA_SIZE);
    frame[17] = 0x03;
    instance.send(instance.sendContext, frame, KVDLL_FRAME_SIZE);
}

}  // namespace kvdll
