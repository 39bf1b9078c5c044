// ports: the serial ports this machine has, as --port takes them, and the
// network forms that reach a serial device server.
#include "commands/subcommands.h"
#include "common/exit_codes.h"
#include "common/port_address.h"
#include "platform/serial_port_list.h"
#include "platform/standard_streams.h"

int runPorts() {
    std::vector<PortEntry> ports = listSerialPorts();
    std::string text;
    if (ports.empty()) text = "no serial ports found (is the adapter plugged in?)\n";
    for (const PortEntry &port : ports)
        text += port.detail.empty() ? port.name + "\n" : port.name + "  (" + port.detail + ")\n";
    text +=
        std::string("a serial device server (ser2net or a box on the network): --port ") + NETWORK_PORT_FORMS + "\n";
    return writeStandardOutput(text) && flushStandardOutput() ? EXIT_DONE : EXIT_FAILED;
}
