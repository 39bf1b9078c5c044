// The serial ports a user can name with --port: on Windows the COM ports
// present, on Linux the adapters under /dev/serial/by-id and the ttyUSB,
// ttyACM and ttyS devices that exist. The platform parts are
// serial_port_list_posix.cpp and serial_port_list_win32.cpp.
#pragma once

#include <string>
#include <vector>

struct PortEntry {
    std::string name;    // what --port takes
    std::string detail;  // where it leads, when the system tells
};

// In the order a person reads them: by kind, then by number.
std::vector<PortEntry> listSerialPorts();
