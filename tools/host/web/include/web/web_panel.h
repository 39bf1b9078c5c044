// The browser control panel: an HTTP server on one address that serves the
// page and its requests, drives the cameras through a CameraControl, pushes
// frames and the line's state to every open page, and stops a camera itself
// when the page that moves it goes silent. The leases' time is the clock's
// of the options; a lease that ran out is stopped on the watchdog's next
// tick and before any request that comes after it.
//
// Threads: start() runs two. The server's thread serves every connection
// and event stream; the control thread makes every call into the
// CameraControl, one after another, and runs the lease watchdog, so a move,
// a stop from the watchdog and a stop-all never interleave, and a call that
// takes long (a full line) holds up other calls but never the pages' event
// streams. publishFrame, publishNote and publishLineFailed may be called from any
// thread, also from inside a CameraControl call, and never block on a page.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/camera_control.h"
#include "web/listen_address.h"
#include "web/panel_facts.h"

// The time the leases run on: steady_clock in the tool, a fake one in tests.
using PanelClock = std::function<std::chrono::steady_clock::time_point()>;

struct WebPanelOptions {
    ListenAddress listen{"127.0.0.1", 8850};
    std::chrono::milliseconds lease{1000};     // silence after which a moving camera is stopped
    std::chrono::milliseconds heartbeat{200};  // how often a page that holds a motion says so
    size_t maxBodyBytes = 1024;
    size_t maxPages = 16;                              // live event streams at once
    size_t maxConnections = 64;                        // with the token or a request coming, event streams included
    size_t maxConnectionsWithoutToken = 32;            // of those, a request coming without the token
    size_t maxSilentConnections = 128;                 // besides those, nothing sent yet; a new one closes the oldest
    std::chrono::milliseconds firstRequestTime{2000};  // each request before the token, whole within this
    // Names a request's Host may give besides the listening address and the
    // loopback names (the machine's host name is added): --allow-host.
    std::vector<std::string> allowedHosts;
    // The machine's own addresses, which a Host may give when it listens on
    // every address (0.0.0.0, ::).
    std::vector<std::string> machineAddresses;
    // The token pages must show (32 lower-case hexadecimal digits, as from
    // --token-file); empty: a new one from the system's random source.
    std::string token;
    PanelClock clock;  // empty: steady_clock
    // Told, on the control thread, what kvhost did by itself (a lease's
    // stop); it must return at once.
    std::function<void(const std::string &)> notice;
};

class WebPanel {
public:
    WebPanel(CameraControl &control, PanelFacts facts, WebPanelOptions options);
    ~WebPanel();  // stop()
    WebPanel(const WebPanel &) = delete;
    WebPanel &operator=(const WebPanel &) = delete;

    // Makes the token and starts listening; false with a message naming the
    // address or the random source when that fails.
    bool start(std::string &error);
    // Ends every page's event stream and the server; leaves the cameras as
    // they are (the host's orderly end stops them).
    void stop();

    int port() const;  // the bound port, also when 0 was asked for
    const std::string &token() const;
    // "http://HOST:PORT/#token=..." for the host name a user can reach: the
    // token after '#' stays in the browser, which sends no fragment.
    std::string pageAddress(const std::string &host) const;

    void publishFrame(const FrameLine &frame);
    // A line of text about the line or the host (not a frame), shown in the
    // pages' log among the frames.
    void publishNote(const std::string &stamp, const std::string &text);
    // The line to the cameras has failed: every page shows it, and requests
    // that would send get 503 from now on.
    void publishLineFailed(const std::string &message);

private:
    struct Server;
    std::unique_ptr<Server> server_;
};
