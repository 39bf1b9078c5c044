// Lists in messages: "a, b, c", and "camera 3" or "cameras 1, 4".
#pragma once

#include <string>
#include <vector>

// The items joined by ", ".
std::string joinedList(const std::vector<std::string> &items);
std::string joinedList(const std::vector<int> &numbers);

// "camera 3", or "cameras 1, 4" for more than one.
std::string cameraList(const std::vector<int> &addresses);
