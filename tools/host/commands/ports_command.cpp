// ports: the serial ports this machine has, as --port takes them.
#include "commands/subcommands.h"
#include "common/exit_codes.h"
#include "platform/serial_port_list.h"
#include "platform/standard_streams.h"

int runPorts() {
    std::vector<PortEntry> ports = listSerialPorts();
    std::string text;
    if (ports.empty()) text = "no serial ports found (is the adapter plugged in?)\n";
    for (const PortEntry &port : ports)
        text += port.detail.empty() ? port.name + "\n" : port.name + "  (" + port.detail + ")\n";
    return writeStandardOutput(text) && flushStandardOutput() ? EXIT_DONE : EXIT_FAILED;
}
