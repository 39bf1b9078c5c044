// monitor SOURCE | monitor - | monitor --pty: decodes frames read from a
// line, a capture file or standard input (the raw bytes as they were on the
// line). A device, or the pty made here, is set up with the module's line
// settings first. It ends with the input, a hang-up or a stop; 130 when a
// signal stopped it.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frames/frame_scanner.h"
#include "frames/frame_sink.h"
#include "frames/frame_text.h"
#include "platform/serial_port.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"
#include "commands/subcommands.h"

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

int listen(int fd, bool live) {
    FrameScanner scanner;
    uint8_t chunk[512];
    bool shown = true;
    while (shown && !stop_signal::requested()) {
        struct pollfd watch[2] = {{fd, POLLIN, 0}, {stop_signal::descriptor(), POLLIN, 0}};
        if (poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watch[1].revents != 0) break;
        ssize_t count = read(fd, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count < 0 && errno != EIO) {
            std::fprintf(stderr, "kvhost: reading failed: %s\n", std::strerror(errno));
            return 1;
        }
        if (count <= 0) break;  // end of the file, or the line hung up
        for (const ScanEvent &event : scanner.feed(chunk, static_cast<size_t>(count)))
            shown = shown && printEvent(event, live);
    }
    for (const ScanEvent &event : scanner.finish()) shown = shown && printEvent(event, live);
    if (standardOutputFailed()) return 1;
    return stop_signal::interrupted() ? 130 : 0;
}

}  // namespace

int runMonitor(ToolContext &context) {
    std::string error;
    std::unique_ptr<DriverModule> module;
    auto needSettings = [&]() {
        if (context.module != nullptr || loadModuleAndCapabilities(context, module, error)) return true;
        std::fprintf(stderr, "kvhost: %s\n", error.c_str());
        return false;
    };
    if (context.commandLine.pty) {
        if (!needSettings()) return 1;
        std::unique_ptr<SerialLine> line = SerialLine::openPty(context.capabilities.line, error);
        if (!line) {
            std::fprintf(stderr, "kvhost: %s\n", error.c_str());
            return 1;
        }
        if (!writeStandardOutput("pty: " + line->name() + "\n")) return 1;
        return listen(line->descriptor(), true);
    }
    if (context.commandLine.argument == "-") return listen(STDIN_FILENO, false);
    bool live = false;
    int fd = openListeningSource(context.commandLine.argument, live, error);
    if (fd < 0) {
        std::fprintf(stderr, "kvhost: %s\n", error.c_str());
        return 1;
    }
    if (live && !needSettings()) {
        close(fd);
        return 1;
    }
    if (live && !configureLine(fd, context.capabilities.line, error)) {
        std::fprintf(stderr, "kvhost: %s: %s\n", context.commandLine.argument.c_str(), error.c_str());
        close(fd);
        return 1;
    }
    int status = listen(fd, live);
    close(fd);
    return status;
}
