#include "web_panel.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "access_token.h"
#include "event_hub.h"
#include "motion_leases.h"
#include "page_assets.h"
#include "panel_json.h"
#include "panel_requests.h"

namespace {

constexpr size_t EVENT_QUEUE_LIMIT = 512;
constexpr size_t FRAME_HISTORY = 100;  // the last frames a newly opened page starts with
constexpr std::chrono::milliseconds KEEP_ALIVE_EVENT{5000};
constexpr size_t SPARE_WORKERS = 16;  // connections beyond the event streams

const char *const ALL_METHODS[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

void answer(httplib::Response &response, int status, const std::string &json) {
    response.status = status;
    response.set_content(json, "application/json");
}

void refuse(httplib::Response &response, int status, const std::string &message) {
    answer(response, status, errorJson(message));
}

bool isJson(const httplib::Request &request) {
    std::string type = request.get_header_value("Content-Type");
    std::string bare = type.substr(0, type.find(';'));
    while (!bare.empty() && bare.back() == ' ') bare.pop_back();
    return bare == "application/json";
}

}  // namespace

struct WebPanel::Server {
    CameraControl &control;
    PanelFacts facts;
    WebPanelOptions options;
    std::string token;
    std::string cookieName;
    int boundPort = 0;

    httplib::Server http;
    std::thread listener;
    EventHub hub;

    std::mutex controlLock;  // every call into the control, and the leases
    MotionLeases leases;

    std::mutex stateLock;
    std::string lineFailure;  // empty while the line is good

    std::mutex watchdogLock;
    std::condition_variable watchdogWake;
    bool stopping = false;
    std::thread watchdog;
    bool running = false;

    Server(CameraControl &control_, PanelFacts facts_, WebPanelOptions options_)
        : control(control_),
          facts(std::move(facts_)),
          options(std::move(options_)),
          hub(options.maxPages, EVENT_QUEUE_LIMIT, FRAME_HISTORY),
          leases(options.lease) {}

    std::string currentLineFailure() {
        std::lock_guard<std::mutex> guard(stateLock);
        return lineFailure;
    }

    httplib::Server::HandlerResponse admit(const httplib::Request &request, httplib::Response &response) {
        std::string host = request.get_header_value("Host");
        if (isLoopbackHost(options.listen.host)) {
            ListenAddress listening{options.listen.host, boundPort};
            if (!isAllowedLoopbackHostHeader(host, listening)) {
                refuse(response, 403, "the Host header names no loopback address of this server");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        std::string offered = cookieValue(request.get_header_value("Cookie"), cookieName);
        if (request.path == "/" && request.has_param("token")) offered = request.get_param_value("token");
        if (!sameToken(token, offered)) {
            refuse(response, 403, "no valid access token: open the address that kvhost printed");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.has_header("Origin") && request.get_header_value("Origin") != "http://" + host) {
            refuse(response, 403, "a request from another site");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    // Registers the handler for its method and 405 for every other one.
    void route(const char *method, const std::string &path, httplib::Server::Handler handler) {
        for (const char *other : ALL_METHODS) {
            bool mine = std::string(other) == method;
            httplib::Server::Handler chosen =
                mine ? handler : [method](const httplib::Request &request, httplib::Response &response) {
                    response.set_header("Allow", method);
                    refuse(response, 405, request.method + " is not accepted here; use " + method);
                };
            std::string name = other;
            if (name == "GET")
                http.Get(path, chosen);
            else if (name == "POST")
                http.Post(path, chosen);
            else if (name == "PUT")
                http.Put(path, chosen);
            else if (name == "PATCH")
                http.Patch(path, chosen);
            else if (name == "DELETE")
                http.Delete(path, chosen);
            else
                http.Options(path, chosen);
        }
    }

    // A state change: a POST with a JSON body, refused while the line is down.
    void command(const std::string &path, std::function<void(const httplib::Request &, httplib::Response &)> work) {
        route("POST", path, [this, work](const httplib::Request &request, httplib::Response &response) {
            if (!isJson(request)) {
                refuse(response, 415, "the body must be JSON (Content-Type: application/json)");
                return;
            }
            std::string failure = currentLineFailure();
            if (!failure.empty()) {
                refuse(response, 503, "the line has failed: " + failure);
                return;
            }
            work(request, response);
        });
    }

    void asset(const std::string &path, const char *content, const char *type, bool setsCookie) {
        route("GET", path, [this, content, type, setsCookie](const httplib::Request &, httplib::Response &response) {
            if (setsCookie)
                response.set_header("Set-Cookie", cookieName + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
            response.set_content(content, type);
        });
    }

    void events(const httplib::Request &, httplib::Response &response) {
        std::string failure = currentLineFailure();
        auto subscriber = hub.subscribe(helloEventJson(!failure.empty(), failure));
        if (!subscriber) {
            refuse(response, 503, "too many pages are open (at most " + std::to_string(options.maxPages) + ")");
            return;
        }
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, subscriber](size_t offset, httplib::DataSink &sink) {
                EventHub::Batch batch = hub.wait(subscriber, KEEP_ALIVE_EVENT);
                if (batch.closed) {
                    sink.done();
                    return true;
                }
                std::string text = offset == 0 ? "retry: 1000\n" : "";
                if (batch.dropped > 0) text += "data: " + droppedEventJson(batch.dropped) + "\n\n";
                for (const std::string &event : batch.events) text += "data: " + event + "\n\n";
                if (batch.events.empty() && batch.dropped == 0) text += ": still here\n\n";
                return sink.write(text.data(), text.size());
            },
            [this, subscriber](bool) { hub.unsubscribe(subscriber); });
    }

    void routes() {
        asset("/", KVHOST_PANEL_HTML, "text/html; charset=utf-8", true);
        asset("/panel.css", KVHOST_PANEL_CSS, "text/css; charset=utf-8", false);
        asset("/panel.js", KVHOST_PANEL_JS, "text/javascript; charset=utf-8", false);
        route("GET", "/api/panel", [this](const httplib::Request &, httplib::Response &response) {
            answer(response, 200, panelFactsJson(facts, control.addresses(), options.lease, options.heartbeat));
        });
        route("GET", "/api/events",
              [this](const httplib::Request &request, httplib::Response &response) { events(request, response); });

        command("/api/move", [this](const httplib::Request &request, httplib::Response &response) {
            MoveRequest move;
            std::string error;
            if (!readMoveRequest(request.body, control.addresses(), move, error)) return refuse(response, 400, error);
            {
                std::lock_guard<std::mutex> guard(controlLock);
                control.move(move.address, move.pan, move.tilt, move.zoom);
                bool moving = move.pan != 0 || move.tilt != 0 || move.zoom != 0;
                leases.moved(move.address, moving, MotionLeases::Clock::now());
            }
            answer(response, 200, "{\"ok\":true}");
        });
        command("/api/heartbeat", [this](const httplib::Request &request, httplib::Response &response) {
            int address = 0;
            std::string error;
            if (!readHeartbeatRequest(request.body, control.addresses(), address, error))
                return refuse(response, 400, error);
            bool leased = false;
            {
                std::lock_guard<std::mutex> guard(controlLock);
                leased = leases.renew(address, MotionLeases::Clock::now());
            }
            answer(response, 200, std::string("{\"leased\":") + (leased ? "true" : "false") + "}");
        });
        command("/api/stop", [this](const httplib::Request &request, httplib::Response &response) {
            std::string error;
            if (!readStopRequest(request.body, error)) return refuse(response, 400, error);
            {
                std::lock_guard<std::mutex> guard(controlLock);
                for (int address : control.addresses()) control.move(address, 0, 0, 0);
                leases.clear();
            }
            answer(response, 200, "{\"ok\":true}");
        });
        command("/api/press", [this](const httplib::Request &request, httplib::Response &response) {
            PressRequest press;
            std::string error;
            if (!readPressRequest(request.body, control.addresses(), facts, press, error))
                return refuse(response, 400, error);
            {
                std::lock_guard<std::mutex> guard(controlLock);
                control.press(press.address, press.button);
            }
            answer(response, 200, "{\"ok\":true}");
        });
        command("/api/preset", [this](const httplib::Request &request, httplib::Response &response) {
            PresetRequest preset;
            std::string error;
            if (!readPresetRequest(request.body, control.addresses(), facts, preset, error))
                return refuse(response, 400, error);
            int32_t result = 0;
            {
                std::lock_guard<std::mutex> guard(controlLock);
                result = control.execute(preset.address, preset.code, preset.preset);
            }
            answer(response, 200, "{\"result\":" + std::to_string(result) + "}");
        });
    }

    void watchLeases() {
        const auto tick =
            std::max(std::chrono::milliseconds(5), std::min(options.lease / 20, std::chrono::milliseconds(50)));
        std::unique_lock<std::mutex> wake(watchdogLock);
        while (!watchdogWake.wait_for(wake, tick, [this] { return stopping; })) {
            std::vector<int> expired;
            {
                std::lock_guard<std::mutex> guard(controlLock);
                expired = leases.expire(MotionLeases::Clock::now());
                for (int address : expired) control.move(address, 0, 0, 0);
            }
            for (int address : expired) hub.publish(leaseStopEventJson(address, options.lease), false);
        }
    }
};

WebPanel::WebPanel(CameraControl &control, PanelFacts facts, WebPanelOptions options)
    : server_(std::make_unique<Server>(control, std::move(facts), std::move(options))) {}

WebPanel::~WebPanel() { stop(); }

bool WebPanel::start(std::string &error) {
    Server &s = *server_;
    if (s.running) return true;
    if (!makeAccessToken(s.token, error)) return false;
    const size_t workers = s.options.maxPages + SPARE_WORKERS;
    s.http.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    s.http.set_payload_max_length(s.options.maxBodyBytes);
    s.http.set_tcp_nodelay(true);
    s.http.set_keep_alive_timeout(2);
    s.http.set_default_headers({{"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"},
                                {"Content-Security-Policy",
                                 "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                                 "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"}});
    s.http.set_pre_routing_handler(
        [&s](const httplib::Request &request, httplib::Response &response) { return s.admit(request, response); });
    s.routes();

    const ListenAddress &listen = s.options.listen;
    if (listen.port == 0) {
        s.boundPort = s.http.bind_to_any_port(listen.host);
        if (s.boundPort <= 0) s.boundPort = 0;
    } else if (s.http.bind_to_port(listen.host, listen.port)) {
        s.boundPort = listen.port;
    }
    if (s.boundPort == 0) {
        error = "cannot listen on " + listen.host + ":" + std::to_string(listen.port) +
                " (in use, or not an address of this machine)";
        return false;
    }
    s.cookieName = "kvhost_token_" + std::to_string(s.boundPort);
    s.listener = std::thread([&s] { s.http.listen_after_bind(); });
    s.watchdog = std::thread([&s] { s.watchLeases(); });
    s.running = true;
    return true;
}

void WebPanel::stop() {
    Server &s = *server_;
    if (!s.running) return;
    s.hub.close();
    s.http.stop();
    if (s.listener.joinable()) s.listener.join();
    {
        std::lock_guard<std::mutex> guard(s.watchdogLock);
        s.stopping = true;
    }
    s.watchdogWake.notify_all();
    if (s.watchdog.joinable()) s.watchdog.join();
    s.running = false;
}

int WebPanel::port() const { return server_->boundPort; }

const std::string &WebPanel::token() const { return server_->token; }

std::string WebPanel::pageAddress(const std::string &host) const {
    std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "http://" + shownHost + ":" + std::to_string(server_->boundPort) + "/?token=" + server_->token;
}

void WebPanel::publishFrame(const FrameLine &frame) { server_->hub.publish(frameEventJson(frame), true); }

void WebPanel::publishLineFailed(const std::string &message) {
    {
        std::lock_guard<std::mutex> guard(server_->stateLock);
        if (!server_->lineFailure.empty()) return;
        server_->lineFailure = message.empty() ? "the line failed" : message;
    }
    server_->hub.publish(lineFailedEventJson(server_->currentLineFailure()), false);
}
