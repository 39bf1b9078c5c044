// Serves the web panel with a stand-in control for the browser test: every
// call is printed on standard output as "<monotonic ns> move 1 300 0 0" and
// shown on the pages as a line on the wire would be. Standard input takes
// "line-failed MESSAGE"; its end stops the server.
//   kvhost_web_test_server [--listen ADDR:PORT] [--lease-ms N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "call_text_control.h"
#include "module_like_facts.h"
#include "web_panel.h"

namespace {

// Prints each call first and then publishes it to the pages, if a panel has been set.
class PrintingControl : public CallTextControl {
  public:
    PrintingControl() : CallTextControl({1, 4}) {}
    // Null until main sets it, since the panel's constructor needs the control first.
    WebPanel *panel = nullptr;

  protected:
    void called(const std::string &text) override {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
        {
            // Keeps lines from calls on different threads whole; it is released before the panel
            // is called.
            std::lock_guard<std::mutex> guard(lock_);
            std::printf("%lld %s\n", ns, text.c_str());
            std::fflush(stdout);
        }
        std::string hex;
        char digits[4];
        // Unsigned, so a byte from 80 up still gives two digits; "move" becomes "4D 6F 76 65".
        for (unsigned char c : text) {
            std::snprintf(digits, sizeof digits, "%02X", c);
            hex += (hex.empty() ? "" : " ") + std::string(digits);
        }
        // The time is cut to whole milliseconds: 1234567890 ns shows as "[1234]".
        if (panel) panel->publishFrame({"[" + std::to_string(ns / 1000000) + "]", hex, text, "stand-in: " + text, ""});
    }

  private:
    std::mutex lock_;
};

int usage(const char *message) {
    std::fprintf(stderr,
                 "kvhost_web_test_server: %s\nusage: kvhost_web_test_server [--listen ADDR:PORT] [--lease-ms N]\n",
                 message);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    WebPanelOptions options;
    // Port 0 lets the system pick a free port.
    options.listen = {"127.0.0.1", 0};
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Each option takes a value, so a last argument without one is refused before its name is
        // looked at.
        if (i + 1 >= argc) return usage(("missing value after " + option).c_str());
        std::string value = argv[++i];
        std::string error;
        if (option == "--listen") {
            if (!parseListenAddress(value, options.listen, error)) return usage(error.c_str());
        } else if (option == "--lease-ms") {
            char *end = nullptr;
            long ms = std::strtol(value.c_str(), &end, 10);
            // "500ms" stops at the "m" and is refused; an empty value reads as 0 and fails the
            // range.
            if (*end != '\0' || ms <= 0 || ms > 60000) return usage("--lease-ms takes 1 to 60000");
            options.lease = std::chrono::milliseconds(ms);
        } else {
            return usage(("unknown option " + option).c_str());
        }
    }
    // Declared before the panel, so it is destroyed after it.
    PrintingControl control;
    WebPanel panel(control, moduleLikeFacts(), options);
    control.panel = &panel;
    std::string error;
    if (!panel.start(error)) {
        std::fprintf(stderr, "kvhost_web_test_server: %s\n", error.c_str());
        return 1;
    }
    std::printf("panel: %s\n", panel.pageAddress(options.listen.host).c_str());
    // A reader on a pipe would otherwise not see the address while the loop below waits for input.
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string failed = "line-failed ";
        // Matches only at the start of the line: "line-failed unplugged" publishes "unplugged",
        // and other lines are ignored.
        if (line.rfind(failed, 0) == 0) panel.publishLineFailed(line.substr(failed.size()));
    }
    panel.stop();
    return 0;
}
