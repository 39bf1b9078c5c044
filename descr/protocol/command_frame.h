// The one frame every command travels in:
//   STX "AD" <address, 2 chars> ";GC7:" <7 data characters> ETX   (18 bytes)
#pragma once

#include <cstdint>

#include "../interface/driver_instance.h"

namespace kvdll {

constexpr int FRAME_DATA_SIZE = 7;

// The address as by "%.2d", first two characters: 7 -> "07", 123 -> "12",
// -5 -> "-0".
void addressField(int32_t address, char out[2]);

// Builds the frame on the stack around data (exactly FRAME_DATA_SIZE
// characters) and hands it to the instance's send function.
void sendFrame(const DriverInstance &instance, const char *data);

}  // namespace kvdll
