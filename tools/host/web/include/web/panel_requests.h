// The state-changing requests of the panel, read from their JSON bodies and
// checked against what is on the line and what the capability text
// announces. A request that fails a check sends nothing; the message says
// what was wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "web/panel_facts.h"

struct MoveRequest {
    int address = 0;
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t zoom = 0;
};

struct PressRequest {
    int address = 0;
    std::string button;
};

struct PresetRequest {
    int address = 0;
    int32_t code = 0;
    int32_t preset = 0;
};

// {"address":1,"pan":300,"tilt":0,"zoom":0}
bool readMoveRequest(const std::string &body, const std::vector<int> &cameras, MoveRequest &request,
                     std::string &error);
// {"address":1}
bool readHeartbeatRequest(const std::string &body, const std::vector<int> &cameras, int &address, std::string &error);
// {"address":1,"button":"OK"}
bool readPressRequest(const std::string &body, const std::vector<int> &cameras, const PanelFacts &facts,
                      PressRequest &request, std::string &error);
// {"address":1,"code":102,"preset":5}
bool readPresetRequest(const std::string &body, const std::vector<int> &cameras, const PanelFacts &facts,
                       PresetRequest &request, std::string &error);
// {}
bool readStopRequest(const std::string &body, std::string &error);
