/*
 * Reads text into one flat JSON object and writes JSON values back as text. parseJsonObject runs
 * nlohmann's SAX parser over the text with a FlatObjectReader, whose callbacks fill the caller's
 * object directly and return false to end the parse at the first thing refused. The reason waits
 * in the reader until parseJsonObject copies it out.
 */
#include "web/json_object.h"

namespace {

// Builds the object from the parser's events, and stops at the first event
// a flat object cannot hold.
class FlatObjectReader : public nlohmann::json_sax<Json> {
public:
    explicit FlatObjectReader(Json &object) : object_(object) {}
    const std::string &error() const { return error_; }

    bool start_object(std::size_t) override {
        if (opened_) return refuse("a nested object or array (only flat objects are accepted)");
        opened_ = true;
        object_ = Json::object();
        return true;
    }
    // Looks among the members already stored, so {"a":1,"a":2} is refused at the second "a"
    // instead of one value silently winning.
    bool key(string_t &name) override {
        if (object_.contains(name)) return refuse(jsonString(name) + " given twice");
        key_ = name;
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override {
        return refuse(opened_ ? "a nested object or array (only flat objects are accepted)" : "expected a JSON object");
    }
    bool end_array() override { return true; }

    bool null() override { return value(nullptr); }
    bool boolean(bool flag) override { return value(flag); }
    bool number_integer(number_integer_t number) override { return value(number); }
    bool number_unsigned(number_unsigned_t number) override { return value(number); }
    bool number_float(number_float_t number, const string_t &) override { return value(number); }
    bool string(string_t &text) override { return value(std::move(text)); }
    bool binary(binary_t &) override { return refuse("binary data"); }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &failure) override {
        // The library's message without its "[json.exception.parse_error.101] " tag.
        std::string what = failure.what();
        size_t tagEnd = what.find("] ");
        if (tagEnd != std::string::npos) what.erase(0, tagEnd + 2);
        return refuse(opened_ ? what : "expected a JSON object: " + what);
    }

private:
    // A scalar before any object, such as a bare 5, arrives here with opened_ still false.
    bool value(Json value) {
        if (!opened_) return refuse("expected a JSON object");
        object_[key_] = std::move(value);
        return true;
    }
    bool refuse(std::string what) {
        error_ = std::move(what);
        return false;
    }

    Json &object_;
    std::string key_;
    std::string error_;
    bool opened_ = false;
};

}  // namespace

bool parseJsonObject(const std::string &text, Json &object, std::string &error) {
    FlatObjectReader reader(object);
    if (Json::sax_parse(text, &reader)) return true;
    error = reader.error();
    // Members read before the fault are already in the object, as "a" is for {"a":1,"b":[]}, so it
    // is emptied.
    object = Json::object();
    return false;
}

// The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
std::string jsonText(const Json &value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string jsonString(const std::string &text) { return jsonText(text); }
