// monitor SOURCE | monitor - | monitor --pty: decodes frames read from a
// line, a serial device server, a capture file or standard input (the raw
// bytes as they were on the line). A serial device, or the pty made here, is set up with the module's
// line settings first. It ends with the input, a hang-up or a stop;
// EXIT_INTERRUPTED when the user or the system stopped it.
#include <cstdio>

#include "commands/subcommands.h"
#include "common/exit_codes.h"
#include "common/port_address.h"
#include "common/process_clock.h"
#include "frames/frame_scanner.h"
#include "frames/frame_text.h"
#include "platform/byte_input.h"
#include "platform/network_line.h"
#include "platform/serial_port.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"

namespace {

std::string stampFor(bool live, size_t offset) {
    if (live) return secondsStamp(elapsedSeconds());
    char text[32];
    std::snprintf(text, sizeof text, "[byte %5zu]", offset);
    return text;
}

bool printEvent(const ScanEvent &event, bool live) {
    std::string stamp = stampFor(live, event.offset);
    const uint8_t *bytes = event.bytes.data();
    size_t length = event.bytes.size();
    std::string line;
    if (event.kind == ScanEvent::Kind::Frame) {
        line = frameLine(stamp, bytes, length, "");
    } else {
        line = stamp + " " + hexBytes(bytes, length) + "  " + printableBytes(bytes, length) + "  " +
               (event.kind == ScanEvent::Kind::Garbage
                    ? "skipped " + std::to_string(length) + " byte(s) before a start byte"
                    : "malformed frame: " + event.reason);
    }
    return writeStandardOutput(line + "\n");
}

int listen(ByteReader &input, bool live) {
    FrameScanner scanner;
    uint8_t chunk[512];
    bool shown = true;
    bool more = true;
    while (shown && more && !stop_signal::requested()) {
        size_t count = 0;
        std::string error;
        switch (input.read(chunk, sizeof chunk, count, error)) {
            case ReadStatus::Data:
                for (const ScanEvent &event : scanner.feed(chunk, count)) shown = shown && printEvent(event, live);
                // A file is read as fast as its reader takes the decoding; a
                // live line is not held for it.
                if (!live) shown = shown && flushStandardOutput();
                break;
            case ReadStatus::Failed: writeStandardError("kvhost: reading failed: " + error + "\n"); return EXIT_FAILED;
            case ReadStatus::End:  // the end of the file, or the line hung up
            case ReadStatus::Stopped: more = false; break;
        }
    }
    for (const ScanEvent &event : scanner.finish()) shown = shown && printEvent(event, live);
    if (!live) flushStandardOutput();
    if (standardOutputFailed()) return EXIT_FAILED;
    return stop_signal::interrupted() ? EXIT_INTERRUPTED : EXIT_DONE;
}

int failWith(const std::string &error) {
    writeStandardError("kvhost: " + error + "\n");
    return EXIT_FAILED;
}

}  // namespace

int runMonitor(ToolContext &context) {
    std::string error;
    const std::string &source = context.commandLine.argument;
    if (context.commandLine.pty) {
        if (!loadModuleAndCapabilities(context, error)) return failWith(error);
        std::unique_ptr<SerialPort> line = SerialPort::openPty(context.capabilities.line, PortUse::Listen, error);
        if (!line) return failWith(error);
        if (!writeStandardOutput("pty: " + line->name() + "\n")) return EXIT_FAILED;
        return listen(*line, true);
    }
    if (source == "-") return listen(*ByteInput::standardInput(), false);
    PortAddress address;
    if (parsePortAddress(source, address, error) && address.network()) {
        if (!loadModuleAndCapabilities(context, error)) return failWith(error);
        std::unique_ptr<NetworkLine> line =
            NetworkLine::open(address, context.capabilities.line, PortUse::Listen, false, error);
        if (!line) return failWith(error);
        return listen(*line, true);
    }
    if (!SerialPort::isSerialDevice(source)) {
        std::unique_ptr<ByteInput> file = ByteInput::openFile(source, error);
        if (!file) return failWith("cannot open " + source + ": " + error);
        return listen(*file, false);
    }
    // The module is needed only here, for the line's settings.
    if (!loadModuleAndCapabilities(context, error)) return failWith(error);
    std::unique_ptr<SerialPort> line = SerialPort::open(source, context.capabilities.line, PortUse::Listen, error);
    if (!line) return failWith(error);
    return listen(*line, true);
}
