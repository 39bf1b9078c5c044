// One request as the panel's handler sees it and the answer it gives.
#pragma once

#include <boost/beast/http/fields.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "web/event_hub.h"

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;                  // as sent: "GET", "POST", ...
    std::string path;                    // the target before '?', not decoded
    std::string query;                   // the target after '?', not decoded
    boost::beast::http::fields headers;  // names without case, in the order sent
    std::string body;

    // The first header of that name, or empty.
    std::string header(boost::beast::string_view name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : std::string(found->value());
    }
};

struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    HeaderList headers;
    // When set, the answer is an event stream (text/event-stream) of this
    // subscription, open until the hub closes or the page goes away.
    EventHub *hub = nullptr;
    std::shared_ptr<EventHub::Subscriber> events;
};
