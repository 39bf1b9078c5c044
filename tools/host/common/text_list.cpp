#include "common/text_list.h"

std::string joinedList(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string joinedList(const std::vector<int> &numbers) {
    std::vector<std::string> items;
    items.reserve(numbers.size());
    for (int number : numbers) items.push_back(std::to_string(number));
    return joinedList(items);
}

std::string cameraList(const std::vector<int> &addresses) {
    return (addresses.size() == 1 ? "camera " : "cameras ") + joinedList(addresses);
}
