/*
 * Runs the panel: a request comes in on the HTTP server's thread, passes the host, token and
 * origin checks in handle(), and goes to the handler of its route. State changes and the panel
 * snapshot are posted to the control context, whose one thread makes the camera calls and owns the
 * leases and motions without a lock. What was sent is recorded and published through the hub to
 * the open pages. The line's failure is shared between threads under a mutex. start() sets up
 * token, host rule and routes before the server runs, because its thread reads them unlocked.
 */
#include "web/web_panel.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "web/access_token.h"
#include "web/event_hub.h"
#include "web/http_server.h"
#include "web/http_text.h"
#include "web/motion_leases.h"
#include "web/page_assets.h"
#include "web/panel_json.h"
#include "web/panel_requests.h"

namespace net = boost::asio;

namespace {

constexpr size_t EVENT_QUEUE_LIMIT = 512;
constexpr size_t FRAME_HISTORY = 100;  // the last frames a newly opened page starts with
// Each page names itself (a random id) so that a page told its camera is no
// longer its own can say that another page took it over.
constexpr const char *PAGE_HEADER = "X-Kvhost-Page";
// The id is cut to this before it is stored and sent to the other pages. Every command cuts alike,
// so a heartbeat still matches the page of the move; two ids that agree in their first 64
// characters count as one page.
constexpr size_t PAGE_ID_LIMIT = 64;

HttpAnswer json(int status, const std::string &body) {
    return {status, "application/json", body, {}, nullptr, nullptr};
}

HttpAnswer refusal(int status, const std::string &message) { return json(status, errorJson(message)); }

HttpAnswer lineBusy(int address) {
    return refusal(503, "line busy: camera " + std::to_string(address) +
                            " already has as many commands waiting for the line as it takes; try again in a moment");
}

HttpAnswer lineDown() { return refusal(503, "line down: reconnecting"); }

std::string machineHostName() {
    boost::system::error_code error;
    std::string name = net::ip::host_name(error);
    return error ? std::string() : name;
}

}  // namespace

struct WebPanel::Server {
    using Handler = std::function<void(HttpRequest, HttpReply)>;
    struct Route {
        std::string method;
        Handler handler;
        bool open = false;  // served without the token: the page itself, which holds no secret
    };

    CameraControl &control;
    PanelFacts facts;
    WebPanelOptions options;
    std::string token;
    HostRule hosts;
    int boundPort = 0;
    std::map<std::string, Route> routes;

    EventHub hub;
    // On the control thread only: the leases, and what each camera was last
    // sent and for which page (a STOP ALL's page is the one that pressed it).
    MotionLeases leases;
    std::map<int, CameraMotion> motions;
    std::map<int, bool> stoppedAll;  // the last word to each camera was a STOP ALL

    std::mutex stateLock;
    std::string lineFailure;  // empty while the line is good

    // Jobs waiting on the control thread hold connections of the server, so
    // the control context is destroyed first.
    std::unique_ptr<HttpServer> http;
    net::io_context controlContext{1};
    std::optional<net::executor_work_guard<net::io_context::executor_type>> controlWork;
    net::steady_timer watchdog{controlContext};
    std::thread controlThread;
    bool running = false;

    // hub and leases read the member options, not the moved-from argument; this works because
    // options is declared before them.
    Server(CameraControl &control_, PanelFacts facts_, WebPanelOptions options_)
        : control(control_),
          facts(std::move(facts_)),
          options(std::move(options_)),
          hub(options.maxPages, EVENT_QUEUE_LIMIT, FRAME_HISTORY),
          leases(options.lease) {
        if (!options.clock) options.clock = [] { return std::chrono::steady_clock::now(); };
        for (int address : control.addresses()) motions[address].address = address;
    }

    std::string currentLineFailure() {
        std::lock_guard<std::mutex> guard(stateLock);
        return lineFailure;
    }

    // Runs the work on the control thread, after every call asked for before
    // and after the stops of the leases that have run out by then.
    void onControlThread(std::function<void()> work) {
        // Posted jobs run in the order they came. Expiring first matters between two ticks: with a
        // lease of 1000 ms, a heartbeat handled 1010 ms after the move finds the camera stopped
        // and cannot revive the lease.
        net::post(controlContext, [this, work = std::move(work)] {
            expireLeases();
            work();
        });
    }

    void sent(const CameraMotion &motion, const std::string &how) {
        motions[motion.address] = motion;
        // Any other cause, a move or a lease's end, clears the mark, so a heartbeat is told of a
        // STOP ALL only while that is the newest word to the camera.
        stoppedAll[motion.address] = how == "stop-all";
        hub.publish(motionEventJson(motion, how), false);
    }

    bool admit(const HttpRequest &request, bool needsToken, HttpAnswer &refused) const {
        if (request.headers.count("Host") != 1) {
            refused = refusal(400, "a request names its host in exactly one Host header");
            return false;
        }
        std::string host = request.header("Host");
        if (!isAllowedHostHeader(host, hosts)) {
            refused = refusal(403, "the Host header names no address or name of this server (see --allow-host)");
            return false;
        }
        if (needsToken) {
            std::string offered =
                request.headers.count(ACCESS_TOKEN_HEADER) == 1 ? request.header(ACCESS_TOKEN_HEADER) : "";
            if (!sameToken(token, offered)) {
                refused = refusal(403, "no valid access token: open the address that kvhost printed");
                return false;
            }
        }
        if (request.headers.count("Origin") > 1) {
            refused = refusal(400, "a request names its origin in one Origin header at most");
            return false;
        }
        if (request.headers.count("Origin") != 0 && request.header("Origin") != "http://" + host) {
            refused = refusal(403, "a request from another site");
            return false;
        }
        return true;
    }

    void handle(HttpRequest request, HttpReply reply) {
        HttpAnswer refused;
        auto found = routes.find(request.path);
        // An unknown path is not open, so a caller without the token gets 403 for it, not 404, and
        // cannot find out which paths exist.
        bool open = found != routes.end() && found->second.open;
        if (!admit(request, !open, refused)) return reply(std::move(refused));
        // Only a request that showed the token admits its connection; the
        // page and its assets are served to anyone who can reach the port.
        if (!open) reply.admit();
        if (found == routes.end()) return reply(refusal(404, "nothing is served at " + request.path));
        const Route &route = found->second;
        if (request.method != route.method) {
            HttpAnswer wrongMethod = refusal(405, request.method + " is not accepted here; use " + route.method);
            wrongMethod.headers.emplace_back("Allow", route.method);
            return reply(std::move(wrongMethod));
        }
        route.handler(std::move(request), std::move(reply));
    }

    // A state change: a POST with a JSON body, refused while the line is
    // down, read and carried out on the control thread.
    void command(const std::string &path,
                 std::function<HttpAnswer(const std::string &body, const std::string &page)> work) {
        routes[path] = {"POST", [this, work = std::move(work)](HttpRequest request, HttpReply reply) {
                            // A form on another site cannot send this media type, and a script
                            // there must first ask by a preflight, which gets no permission here.
                            if (mediaType(request.header("Content-Type")) != "application/json")
                                return reply(refusal(415, "the body must be JSON (Content-Type: application/json)"));
                            std::string failure = currentLineFailure();
                            if (!failure.empty()) return reply(refusal(503, "the line has failed: " + failure));
                            std::string page = request.header(PAGE_HEADER).substr(0, PAGE_ID_LIMIT);
                            onControlThread([work, body = std::move(request.body), page = std::move(page),
                                             reply = std::move(reply)] { reply(work(body, page)); });
                        }};
    }

    void asset(const std::string &path, const char *content, const char *type) {
        routes[path] = {"GET",
                        [content, type](const HttpRequest &, const HttpReply &reply) {
                            reply({200, type, content, {}, nullptr, nullptr});
                        },
                        true};
    }

    // Runs on the server's thread, so a page can connect while a camera call is taking long. The
    // hello tells it whether the line has already failed, since that event is published only once.
    void events(const HttpReply &reply) {
        std::string failure = currentLineFailure();
        auto subscriber = hub.subscribe(helloEventJson(!failure.empty(), failure));
        if (!subscriber)
            return reply(refusal(503, "too many pages are open (at most " + std::to_string(options.maxPages) + ")"));
        HttpAnswer stream;
        stream.hub = &hub;
        stream.events = std::move(subscriber);
        reply(std::move(stream));
    }

    void makeRoutes() {
        asset("/", KVHOST_PANEL_HTML, "text/html; charset=utf-8");
        asset("/panel.css", KVHOST_PANEL_CSS, "text/css; charset=utf-8");
        asset("/panel.js", KVHOST_PANEL_JS, "text/javascript; charset=utf-8");
        asset("/icon.svg", KVHOST_PANEL_SVG, "image/svg+xml");
        asset("/favicon.ico", KVHOST_PANEL_SVG, "image/svg+xml");  // asked for by browsers whatever the page names
        // Goes to the control thread because motions belongs to it. It does not pass through
        // command(), so a page can still load its facts after the line has failed.
        routes["/api/panel"] = {"GET", [this](const HttpRequest &, HttpReply reply) {
                                    onControlThread([this, reply = std::move(reply)] {
                                        std::vector<CameraMotion> shown;
                                        for (const auto &entry : motions) shown.push_back(entry.second);
                                        reply(json(200, panelFactsJson(facts, control.addresses(), options.lease,
                                                                       options.heartbeat, shown)));
                                    });
                                }};
        routes["/api/events"] = {"GET", [this](const HttpRequest &, const HttpReply &reply) { events(reply); }};

        command("/api/move", [this](const std::string &body, const std::string &page) {
            MoveRequest move;
            std::string error;
            if (!readMoveRequest(body, control.addresses(), move, error)) return refusal(400, error);
            // A line that is down ends the request before the lease and the recorded motion
            // change, so both keep describing the last move that was accepted.
            if (control.move(move.address, move.pan, move.tilt, move.zoom).lineDown) return lineDown();
            bool moving = move.pan != 0 || move.tilt != 0 || move.zoom != 0;
            // The clock is read after the call, so time spent in a slow call does not eat into the
            // lease. Pan 300 with tilt and zoom 0 counts as moving; all three at 0 is a stop from
            // the page.
            leases.moved(move.address, moving, options.clock());
            sent({move.address, true, move.pan, move.tilt, move.zoom, page}, "move");
            return json(200, "{\"ok\":true}");
        });
        command("/api/heartbeat", [this](const std::string &body, const std::string &page) {
            int address = 0;
            std::string error;
            if (!readHeartbeatRequest(body, control.addresses(), address, error)) return refusal(400, error);
            // The camera is elsewhere when its last word came from another page. If A moves camera
            // 1 and then B does, A's heartbeat gets takenOver and must not renew, or A would keep
            // B's motion alive after B fell silent. If B pressed STOP ALL instead, A gets
            // stoppedAll.
            const bool elsewhere = motions[address].known && motions[address].page != page;
            const bool byStopAll = elsewhere && stoppedAll[address];
            const bool leased = !elsewhere && leases.renew(address, options.clock());
            return json(200, heartbeatAnswerJson(leased, elsewhere && !byStopAll, byStopAll));
        });
        command("/api/stop", [this](const std::string &body, const std::string &page) {
            std::string error;
            if (!readStopRequest(body, error)) return refusal(400, error);
            control.stopAll("STOP ALL from a page");
            // The leases are dropped with the stop, so the watchdog does not stop the cameras a
            // second time. Each camera is then recorded as the pressing page's, which is how the
            // other pages' heartbeats learn of the stop.
            leases.clear();
            for (int address : control.addresses()) sent({address, true, 0, 0, 0, page}, "stop-all");
            hub.publish(stopAllEventJson(page), false);
            return json(200, "{\"ok\":true}");
        });
        command("/api/press", [this](const std::string &body, const std::string &) {
            PressRequest press;
            std::string error;
            if (!readPressRequest(body, control.addresses(), facts, press, error)) return refusal(400, error);
            // Presses and presets take no lease and leave motions alone, so a page's hold on a
            // moving camera is untouched by them.
            const ControlResult pressed = control.press(press.address, press.button);
            if (pressed.lineDown) return lineDown();
            if (pressed.lineBusy) return lineBusy(press.address);
            return json(200, "{\"ok\":true}");
        });
        command("/api/preset", [this](const std::string &body, const std::string &) {
            PresetRequest preset;
            std::string error;
            if (!readPresetRequest(body, control.addresses(), facts, preset, error)) return refusal(400, error);
            ControlResult executed = control.execute(preset.address, preset.code, preset.preset);
            if (executed.lineDown) return lineDown();
            if (executed.lineBusy) return lineBusy(preset.address);
            return json(200, "{\"result\":" + std::to_string(executed.result) + "}");
        });
    }

    std::chrono::milliseconds watchdogTick() const {
        // A twentieth of the lease, held between 5 and 50 ms: 1000 ms gives 50, 200 ms gives 10,
        // and 40 ms gives 2, raised to 5.
        return std::max(std::chrono::milliseconds(5), std::min(options.lease / 20, std::chrono::milliseconds(50)));
    }

    // On the control thread: each camera whose lease ran out gets its stop.
    void expireLeases() {
        const std::vector<int> expired = leases.expire(options.clock());
        if (expired.empty()) return;
        const std::string cause = leaseEndedCause(options.lease);
        // All stops are asked for before anything is published, so no camera's stop waits while
        // messages about another are made.
        for (int address : expired) control.stop(address, cause);
        for (int address : expired) {
            // The page stays on record, so its next heartbeat is not told that another page took
            // the camera.
            sent({address, true, 0, 0, 0, motions[address].page}, "lease");
            hub.publish(leaseStopEventJson(address, cause), false);
            if (options.notice) options.notice("camera " + std::to_string(address) + ": " + cause + ", stopped");
        }
    }

    void watchLeases() {
        watchdog.expires_after(watchdogTick());
        // The timer fires once, so each tick arms the next. It runs on the control thread, hence a
        // long camera call delays it.
        watchdog.async_wait([this](boost::system::error_code error) {
            if (error) return;
            expireLeases();
            watchLeases();
        });
    }

    HttpServerOptions serverOptions() const {
        HttpServerOptions server;
        server.maxBodyBytes = options.maxBodyBytes;
        server.maxConnections = options.maxConnections;
        server.maxUnadmittedConnections = options.maxConnectionsWithoutToken;
        server.maxSilentConnections = options.maxSilentConnections;
        server.firstRequestTime = options.firstRequestTime;
        server.refusal = refusal;
        server.droppedEvents = droppedEventJson;
        // The policy admits scripts, styles, images and connections from this server alone and no
        // inline script or style, so additions to the page must go into the served assets.
        server.headers = {
            {"Cache-Control", "no-store"},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Frame-Options", "DENY"},
            {"Content-Security-Policy", "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                                        "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"}};
        return server;
    }
};

WebPanel::WebPanel(CameraControl &control, PanelFacts facts, WebPanelOptions options)
    : server_(std::make_unique<Server>(control, std::move(facts), std::move(options))) {}

WebPanel::~WebPanel() { stop(); }

bool WebPanel::start(std::string &error) {
    Server &s = *server_;
    if (s.running) return true;
    if (!s.options.token.empty()) s.token = s.options.token;
    else if (!makeAccessToken(s.token, error)) return false;
    s.http = std::make_unique<HttpServer>(s.serverOptions(), [&s](HttpRequest request, HttpReply reply) {
        s.handle(std::move(request), std::move(reply));
    });
    const ListenAddress &listen = s.options.listen;
    std::string reason;
    // The port must be bound first: asking for port 0 lets the system pick one, and the host rule
    // needs the real number. On failure no thread has been started, and start() may be called
    // again.
    if (!s.http->listen(listen.host, listen.port, reason)) {
        error = "cannot listen on " + listen.host + ":" + std::to_string(listen.port) + ": " + reason;
        s.http.reset();
        return false;
    }
    s.boundPort = s.http->port();
    std::vector<std::string> names = s.options.allowedHosts;
    std::string hostName = machineHostName();
    if (!hostName.empty()) names.push_back(hostName);
    s.hosts = hostRuleFor(listen, s.boundPort, s.options.machineAddresses, names);
    s.makeRoutes();

    s.controlWork.emplace(net::make_work_guard(s.controlContext));
    // The first tick is armed before the thread exists, so afterwards only the control thread
    // touches the timer.
    s.watchLeases();
    s.controlThread = std::thread([&s] { s.controlContext.run(); });
    s.http->start();
    s.running = true;
    return true;
}

// Must not be called on the control thread, for example from the notice, since a thread cannot
// join itself. The join waits for a camera call that is under way, and the server is stopped only
// after it, so a reply from that call still has a server to go to.
void WebPanel::stop() {
    Server &s = *server_;
    if (!s.running) return;
    s.hub.close();
    // No call into the control after this; requests still queued are dropped.
    s.controlContext.stop();
    if (s.controlThread.joinable()) s.controlThread.join();
    s.http->stop();
    s.running = false;
}

int WebPanel::port() const { return server_->boundPort; }

const std::string &WebPanel::token() const { return server_->token; }

std::string WebPanel::pageAddress(const std::string &host) const {
    // An IPv6 address needs brackets in a URL to keep its colons apart from the port: ::1 becomes
    // [::1]. The host must come without them. Port and token are set by start(), so call this
    // afterwards.
    std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "http://" + shownHost + ":" + std::to_string(server_->boundPort) + "/#token=" + server_->token;
}

void WebPanel::publishFrame(const FrameLine &frame) { server_->hub.publish(frameEventJson(frame), true); }

void WebPanel::publishNote(const std::string &stamp, const std::string &text) {
    server_->hub.publish(noteEventJson(stamp, text), true);
}

void WebPanel::publishLineFailed(const std::string &message) {
    {
        std::lock_guard<std::mutex> guard(server_->stateLock);
        // The first failure stays, and nothing resets it. An empty message is replaced below
        // because an empty lineFailure means a good line.
        if (!server_->lineFailure.empty()) return;
        server_->lineFailure = message.empty() ? "the line failed" : message;
    }
    // Outside the block because currentLineFailure() takes the same lock, and a std::mutex must
    // not be locked twice by one thread.
    server_->hub.publish(lineFailedEventJson(server_->currentLineFailure()), false);
}
