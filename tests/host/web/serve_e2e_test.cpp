// kvhost serve run as a user runs it, on a pty whose far end the test reads:
// what the panel is asked arrives as the camera's frames, a signal ends the
// run with the stop on the line, a failed line reaches the pages, and what
// cannot listen is refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "access_token.h"
#include "http_test_client.h"
#include "tool_run.h"

namespace {

const std::string PAN_RIGHT = frameText("01", "9028C80");  // speed 3000: step 8
const std::string PAN_STOP = frameText("01", "9028100");
const std::string MOVE_RIGHT = R"({"address":1,"pan":3000,"tilt":0,"zoom":0})";

// The panel's address as the tool printed it.
struct PanelAddress {
    std::string host;
    int port = 0;
    std::string token;
};

bool readPanelAddress(ChildProcess &tool, PanelAddress &panel) {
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

std::optional<HttpReply> post(const PanelAddress &panel, const std::string &path, const std::string &body) {
    return httpRequest(panel.port, "POST", path, {{ACCESS_TOKEN_HEADER, panel.token}}, body, "application/json");
}

TEST(ServeTool, ASignalEndsTheRunWithTheStopOnTheLineAndExit130) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        PtyRun run({"serve", "--listen", "127.0.0.1:0"});
        ASSERT_GE(run.fd, 0) << run.tool->errors();
        PanelAddress panel;
        ASSERT_TRUE(readPanelAddress(*run.tool, panel)) << run.tool->output() << run.tool->errors();
        EXPECT_EQ(panel.host, "127.0.0.1");
        auto moved = post(panel, "/api/move", MOVE_RIGHT);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->status, 200) << moved->body;
        ASSERT_EQ(readBytes(run.fd, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT);

        run.tool->signal(signal);
        std::string rest = readBytes(run.fd, 4 * KVDLL_FRAME_SIZE, 3s);
        ASSERT_GE(rest.size(), KVDLL_FRAME_SIZE);
        EXPECT_EQ(rest.substr(rest.size() - KVDLL_FRAME_SIZE), PAN_STOP);
        EXPECT_EQ(run.tool->wait(20s), 130) << run.tool->errors();
        EXPECT_NE(run.tool->output().find("camera 01: pan/tilt stop  (stop on exit)"), std::string::npos);
        EXPECT_EQ(run.tool->errors(), "");
        EXPECT_FALSE(post(panel, "/api/move", MOVE_RIGHT)) << "the panel outlived the run";
    }
}

TEST(ServeTool, AFailedLineIsShownToThePagesAndEndsTheRunWithExit1) {
    int master = -1, slave = -1;
    std::string name;
    ASSERT_TRUE(openPortPty(master, slave, name));
    ChildProcess tool({TOOL, "--module", MODULE, "--port", name, "serve", "--listen", "127.0.0.1:0"});
    PanelAddress panel;
    ASSERT_TRUE(readPanelAddress(tool, panel)) << tool.errors();
    EventStream page(panel.port, panel.token);
    ASSERT_TRUE(page.waitFor("\"type\":\"hello\"")) << page.text();
    ASSERT_TRUE(post(panel, "/api/move", MOVE_RIGHT));
    ASSERT_EQ(readBytes(master, KVDLL_FRAME_SIZE, 10s), PAN_RIGHT);
    ASSERT_TRUE(page.waitFor("camera 01: pan right step 8")) << page.text();

    close(master);  // as an adapter pulled out: the refresh's write fails
    close(slave);
    EXPECT_TRUE(page.waitFor("\"type\":\"line-failed\"")) << page.text();
    EXPECT_EQ(tool.wait(20s), 1) << tool.errors();
    EXPECT_NE(tool.errors().find(std::string("kvhost: writing to ") + name + " failed"), std::string::npos)
        << tool.errors();
}

TEST(ServeTool, APortAlreadyTakenIsRefusedWithExit1) {
    ChildProcess first({TOOL, "--module", MODULE, "serve", "--listen", "127.0.0.1:0"});
    PanelAddress panel;
    ASSERT_TRUE(readPanelAddress(first, panel)) << first.errors();
    const std::string taken = "127.0.0.1:" + std::to_string(panel.port);
    ChildProcess second({TOOL, "--module", MODULE, "serve", "--listen", taken});
    EXPECT_EQ(second.wait(20s), 1);
    EXPECT_NE(second.errors().find("kvhost: cannot listen on " + taken + ": "), std::string::npos) << second.errors();
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(20s), 130) << first.errors();
}

TEST(ServeTool, ListeningOnEveryAddressNamesTheMachinesAddressAndWarnsOfNoTls) {
    ChildProcess tool({TOOL, "--module", MODULE, "serve", "--listen", "0.0.0.0:0"});
    PanelAddress panel;
    ASSERT_TRUE(readPanelAddress(tool, panel)) << tool.errors();
    EXPECT_NE(panel.host, "0.0.0.0") << "an address a phone cannot open";
    // Any address of the machine reaches it, and the token still decides.
    auto refused =
        httpRequest(panel.port, "GET", "/api/panel", {{"Host", panel.host + ":" + std::to_string(panel.port)}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    auto facts =
        httpRequest(panel.port, "GET", "/api/panel",
                    {{"Host", panel.host + ":" + std::to_string(panel.port)}, {ACCESS_TOKEN_HEADER, panel.token}});
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->status, 200);
    EXPECT_NE(facts->body.find(R"("presetCommands":[{"code":102,"name":"preset"},{"code":103,"name":"preset + 100"}])"),
              std::string::npos)
        << facts->body;
    tool.signal(SIGTERM);
    EXPECT_EQ(tool.wait(20s), 130);
    EXPECT_NE(tool.errors().find("without TLS"), std::string::npos) << tool.errors();
}

}  // namespace
