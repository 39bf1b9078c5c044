// The panel of a `kvhost serve` that a test started: its address as the tool
// printed it, and requests to it with the token.
#pragma once

#include <optional>
#include <regex>
#include <string>

#include "http_test_client.h"
#include "tool_run.h"
#include "web/access_token.h"

// The panel's address as the tool printed it.
struct PanelAddress {
    std::string host;
    int port = 0;
    std::string token;
};

inline bool readPanelAddress(ChildProcess &tool, PanelAddress &panel) {
    static const std::regex printed(R"(panel: http://([^/]+):(\d+)/#token=([0-9a-f]{32,}))");
    std::string line;
    std::smatch found;
    while (tool.readLine(line, 20s))
        if (std::regex_match(line, found, printed)) {
            panel = {found[1], std::stoi(found[2]), found[3]};
            return true;
        }
    return false;
}

// A move of one camera, as the page sends it.
inline std::string moveBody(int camera, int pan, int tilt = 0, int zoom = 0) {
    return "{\"address\":" + std::to_string(camera) + ",\"pan\":" + std::to_string(pan) +
           ",\"tilt\":" + std::to_string(tilt) + ",\"zoom\":" + std::to_string(zoom) + "}";
}

inline std::optional<HttpReply> post(const PanelAddress &panel, const std::string &path, const std::string &body) {
    return httpRequest(panel.port, "POST", path, {{ACCESS_TOKEN_HEADER, panel.token}}, body, "application/json");
}
