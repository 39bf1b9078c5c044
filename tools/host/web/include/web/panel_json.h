// What the panel's server says to a page, as JSON: the facts the page is
// drawn from, the live events and the answers to requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "web/panel_facts.h"

// What the panel last sent a camera, and which page asked for it.
struct CameraMotion {
    int address = 0;
    bool known = false;  // nothing sent since kvhost started: the camera may be doing anything
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t zoom = 0;
    std::string page;  // the page that asked (for a lease's end, the page that had the camera)
};

std::string panelFactsJson(const PanelFacts &facts, const std::vector<int> &cameras, std::chrono::milliseconds lease,
                           std::chrono::milliseconds heartbeat, const std::vector<CameraMotion> &motions);

// Events, one JSON object a line, each with a "type".
std::string helloEventJson(bool lineFailed, const std::string &lineMessage);
std::string frameEventJson(const FrameLine &frame);
std::string noteEventJson(const std::string &stamp, const std::string &text);
std::string lineFailedEventJson(const std::string &message);
// "lease ended: the page was silent for 1 s"
std::string leaseEndedCause(std::chrono::milliseconds lease);
std::string leaseStopEventJson(int address, const std::string &cause);
// A camera's motion as sent, for every page: how is "move", "stop-all" or "lease".
std::string motionEventJson(const CameraMotion &motion, const std::string &how);
std::string stopAllEventJson(const std::string &page);
std::string droppedEventJson(size_t count);

// The answer to a heartbeat: whether the camera is still this page's and
// moving, and if not, whether another page has moved it since or pressed
// STOP ALL.
std::string heartbeatAnswerJson(bool leased, bool takenOver, bool stoppedAll);

std::string errorJson(const std::string &message);
