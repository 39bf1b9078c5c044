// What the panel's server says to a page, as JSON: the facts the page is
// drawn from, the live events and the answers to requests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "web/panel_facts.h"

std::string panelFactsJson(const PanelFacts &facts, const std::vector<int> &cameras, std::chrono::milliseconds lease,
                           std::chrono::milliseconds heartbeat);

// Events, one JSON object a line, each with a "type".
std::string helloEventJson(bool lineFailed, const std::string &lineMessage);
std::string frameEventJson(const FrameLine &frame);
std::string noteEventJson(const std::string &stamp, const std::string &text);
std::string lineFailedEventJson(const std::string &message);
std::string leaseStopEventJson(int address, std::chrono::milliseconds lease);
std::string droppedEventJson(size_t count);

// The answer to a heartbeat: whether the camera is still this page's and
// moving, and if not, whether another page has moved or stopped it since.
std::string heartbeatAnswerJson(bool leased, bool takenOver);

std::string errorJson(const std::string &message);
