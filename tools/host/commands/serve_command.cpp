// serve: the cameras driven from a browser. The panel listens (on loopback
// unless told otherwise) until Ctrl-C or SIGTERM, or until the line fails;
// then it takes no more commands and the line ends as every run ends: the
// timer stops, moving cameras get their stop, the line drains. A suspend
// stops every camera first; once continued they stay stopped until a page
// moves them again.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "commands/panel_link.h"
#include "commands/subcommands.h"
#include "commands/suspend_watch.h"
#include "common/exit_codes.h"
#include "frames/frame_fan_out.h"
#include "platform/network_addresses.h"
#include "platform/standard_streams.h"
#include "platform/stop_signal.h"
#include "session/line_session.h"
#include "web/access_token.h"
#include "web/web_panel.h"

namespace {

// How often the wait for the end looks up; the stop request ends it at once.
constexpr int WAIT_SLICE_MS = 60 * 60 * 1000;
// Time for the pages to get the line's failure before the panel closes.
constexpr int FAILURE_NOTICE_MS = 300;

// The machine's addresses a listener on every address answers on: IPv4 and
// IPv6 on ::, IPv4 alone on 0.0.0.0.
std::vector<std::string> listenedAddresses(const std::string &host) {
    std::vector<std::string> addresses = networkAddresses();
    if (host.find(':') == std::string::npos)
        addresses.erase(
            std::remove_if(addresses.begin(), addresses.end(),
                           [](const std::string &address) { return address.find(':') != std::string::npos; }),
            addresses.end());
    return addresses;
}

// The addresses a user opens: the one listened on, or for 0.0.0.0 and ::
// each of the machine's network addresses it answers on.
std::vector<std::string> pageAddresses(const WebPanel &panel, const std::string &host) {
    std::vector<std::string> pages;
    if (!isEveryAddress(host)) return {panel.pageAddress(host)};
    for (const std::string &address : listenedAddresses(host)) pages.push_back(panel.pageAddress(address));
    if (pages.empty()) {
        writeStandardError("kvhost: no network address of this machine found; the panel answers on loopback\n");
        pages.push_back(panel.pageAddress("127.0.0.1"));
    }
    return pages;
}

void announce(const WebPanel &panel, const ListenAddress &listen) {
    std::string text;
    for (const std::string &page : pageAddresses(panel, listen.host)) text += "panel: " + page + "\n";
    writeStandardOutput(text);
    if (!isLoopbackHost(listen.host))
        writeStandardError("kvhost: the panel is reachable from the network without TLS: anyone who can watch the "
                           "traffic can read the token and drive the cameras\n");
}

}  // namespace

int runServe(const ToolContext &context) {
    ListenAddress listen;
    std::string error;
    if (!parseListenAddress(context.commandLine.listen, listen, error)) {
        writeStandardError("kvhost: --listen: " + error + "\n");
        return EXIT_BAD_COMMAND_LINE;
    }
    WebPanelOptions options;
    if (!context.commandLine.tokenFile.empty()) {
        bool made = false;
        if (!tokenFromFile(context.commandLine.tokenFile, options.token, made, error)) {
            writeStandardError("kvhost: --token-file: " + error + "\n");
            return EXIT_BAD_COMMAND_LINE;
        }
        if (made) writeStandardError("kvhost: a new access token kept in " + context.commandLine.tokenFile + "\n");
    }
    FrameLog log;
    PanelFeed pages;
    FrameFanOut display({&log, &pages});
    LineSession line(display);
    if (!line.start(context.module->api, lineSetupFor(context), error)) {
        writeStandardError("kvhost: " + error + "\n");
        return EXIT_FAILED;
    }
    auto suspends = std::make_unique<SuspendWatch>(line);
    SessionCameras cameras(line.cameras(), suspends->gate());
    options.listen = listen;
    options.allowedHosts = context.commandLine.allowHosts;
    if (isEveryAddress(listen.host)) options.machineAddresses = listenedAddresses(listen.host);
    // What kvhost does by itself (a lease's stop) goes to the log and the pages.
    options.notice = [&display](const std::string &text) { display.note(text); };
    WebPanel panel(cameras, panelFactsFor(context.capabilities), options);
    if (!panel.start(error)) {
        writeStandardError("kvhost: " + error + "\n");
        suspends.reset();
        line.finish();
        return EXIT_FAILED;
    }
    pages.attach(&panel);
    announce(panel, listen);

    while (!stop_signal::waitFor(WAIT_SLICE_MS)) {}
    if (line.lineFailed()) {
        panel.publishLineFailed("the line " + line.lineName() + " failed; kvhost has ended");
        std::this_thread::sleep_for(std::chrono::milliseconds(FAILURE_NOTICE_MS));
    }
    panel.stop();
    pages.attach(nullptr);
    suspends.reset();
    line.finish();
    if (stop_signal::interrupted()) log.note("stopped");
    return line.exitStatus(EXIT_DONE);
}
