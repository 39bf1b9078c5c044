// The panel's JSON, through nlohmann's library. Request bodies are read
// strictly: one flat object of strings, numbers, booleans and nulls, each
// key once; the answers and events are written in the order they are built.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

using Json = nlohmann::ordered_json;

// False with a message saying what is wrong; anything but an object,
// nested objects and arrays, repeated keys, numbers beyond a double's range
// and anything after the object are refused.
bool parseJsonObject(const std::string &text, Json &object, std::string &error);

// The value as JSON text; bytes of a string that are no UTF-8 become U+FFFD.
std::string jsonText(const Json &value);
// The text as a JSON string literal, quotes included.
std::string jsonString(const std::string &text);
