// The checking module between a host and the real module: it changes no
// frame and no result, and it names each breach of the host contract once,
// as a host that breaks exactly one term shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>

#include "golden_table.h"
#include "module/driver_module.h"
#include "run_program.h"

namespace {

const std::string CHECKING_MODULE = CHECK_MODULE_PATH;
const std::string BREAKER = CONTRACT_BREAKER_PATH;

// ctest runs the tests of this file as processes side by side: each has files
// of its own.
std::string tempPath(const std::string &name) {
    return ::testing::TempDir() + "wvcs850_check_" + std::to_string(getpid()) + "_" + name;
}

// The rules named in a log, with how often each was named.
std::map<std::string, int> findingsIn(const std::string &log) {
    // The group captures the rule's name alone, which becomes the key of the map.
    static const std::regex finding(R"(wvcs850-check: ([a-z-]+) in )");
    std::map<std::string, int> named;
    // A rule that was not named gets no key at all, so comparing the whole map with an expected
    // one also catches a finding of any other rule.
    for (std::sregex_iterator it(log.begin(), log.end(), finding), end; it != end; ++it) ++named[(*it)[1]];
    return named;
}

// How the breaking host is expected to end: with exit 0, or with any other status when the mode
// makes it abort.
enum class Ends { Normally, Crashing };

// Runs the breaking host in a mode with a log of its own; the log's text.
std::string runBreaker(const std::string &mode, const std::string &framesFile = {}, Ends ends = Ends::Normally) {
    // A mode can hold quotes, slashes and even a line break, as the parameter texts do, so its
    // hash stands in the file name instead.
    const std::string log = tempPath(std::to_string(std::hash<std::string>()(mode)) + ".log");
    std::remove(log.c_str());
    setEnvironment("WVCS850_CHECK_LOG", log);
    // With 50 ms of tolerance around the 500 ms interval, the breaking host's pauses of 700 ms are
    // clearly late and those of 100 ms clearly early.
    setEnvironment("WVCS850_CHECK_REFRESH_TOLERANCE_MS", "50");
    std::vector<std::string> arguments = {BREAKER, mode, CHECKING_MODULE};
    if (!framesFile.empty()) arguments.push_back(framesFile);
    const int status = runProgram(arguments);
    if (ends == Ends::Normally) EXPECT_EQ(status, 0) << mode;
    else EXPECT_NE(status, 0) << mode;
    // The environment belongs to the whole test process, so the tolerance is taken back before
    // another test starts a program.
    setEnvironment("WVCS850_CHECK_REFRESH_TOLERANCE_MS", "");
    // The host has ended by now, so the log holds the summary as well, unless the mode crashed
    // before the unload.
    return readWholeFile(log);
}

TEST(CheckingModule, SendsTheFramesAndResultsOfTheGoldenTable) {
    // Set before the load, because here the checking module runs inside the test process itself
    // and not in a child.
    setEnvironment("WVCS850_CHECK_LOG", tempPath("golden.log"));
    std::string error;
    std::unique_ptr<DriverModule> module = loadDriverModule(CHECKING_MODULE, error);
    ASSERT_TRUE(module) << error;
    for (const kvdll_test::GoldenCase &goldenCase : kvdll_test::builtInGoldenCases()) {
        // Each case runs against the checking module's entry points just as it would against the
        // real module's; one failure is reported and the remaining cases still run.
        for (const std::string &failure : kvdll_test::runGoldenCase(module->api, goldenCase))
            ADD_FAILURE() << goldenCase.name << ": " << failure;
    }
}

TEST(CheckingModule, NamesEachBrokenTermExactlyOnce) {
    // One mode of the breaking host and what its log must hold. The defaults fit the usual row:
    // one finding and a normal end.
    struct Row {
        std::string mode;
        const char *rule;    // the one rule it must name; null: none
        const char *detail;  // a part of the log's text
        int named = 1;       // how many findings of the rule
        Ends ends = Ends::Normally;
    };
    // The start shared by the rows that pass their own parameter text; the host takes all that
    // follows "parameters=" as the text for init. Each row completes the name, the value and the
    // closing tags.
    const std::string parameters = "parameters=<caps><parameter name='";
    // A null rule demands a log without findings, and an empty detail is found in any text. Where
    // a rule is broken very often, the findings stop at 100 while the count goes on: of 30000
    // cameras with one send context the first has no twin, so 29999 are counted and 100 named. An
    // address field holds two digits, so 123 shows as '12' and 100 as '10'.
    const Row rows[] = {
        {"overlapping-threads", "overlapping-calls", "is inside kvdll_handleEvent on this instance at the same time"},
        {"reentry-from-send", "reentry-from-send",
         "from inside the send function of this instance, during kvdll_movePtz"},
        {"released-instance", "released-instance", "this instance was released"},
        {"no-timer", "refresh-missing", "without a refresh (command 256 every 500 ms, tolerance 50 ms)"},
        {"slow-timer", "refresh-late", "after the last motion frame (command 256 every 500 ms"},
        {"fast-timer", "refresh-early", "after the previous one"},
        {"release-while-moving", "released-while-moving", "(9028943) left the camera moving"},
        {"unload-while-moving", "unloaded-while-moving", "(9027000) left the camera moving"},
        {"unknown-parameter", "unknown-parameter", "\"Address\" is not one the module announces"},
        {"address-out-of-range", "address-out-of-range", "the address field '12'"},
        {"parameters-unread", "parameters-unread", "no parameter element in \"address=3\""},
        {"send-missing", "send-missing", "frame with data 002194A"},
        {"shared-send-context", "suspect-send-context", "cannot tell the two cameras' frames apart"},
        {"kept-buffer", nullptr, ""},
        {"keeps-the-contract", nullptr, ""},
        // A release during a call is made when the call returns.
        {"release-from-send", "released-during-call",
         "called from inside the send function of this instance, during kvdll_movePtz: the real module would go "
         "on using the freed instance, so the checking module releases it when kvdll_movePtz returns"},
        {"release-from-other-thread", "released-during-call", "is inside kvdll_movePtz on this instance"},
        // What precedes a crash is on disk before the crash.
        {"reentry-then-crash", "reentry-from-send", "during kvdll_handleEvent", 1, Ends::Crashing},
        {"exit-after-break", "released-instance", "releasing it again would free it twice"},
        {"exit-from-other-thread", "unknown-instance", "this is not a live instance"},
        {"exit-while-moving", "unloaded-while-moving", "(9027000) left the camera moving"},
        {"probe-and-unload", nullptr, "(timer interval 500 ms"},
        // Addresses as the module reads them, the last one counting.
        {parameters + "address'>five</parameter></caps>", "address-not-a-number",
         "the address \"five\" is not a plain decimal number: the module reads it as 0, so its frames carry the "
         "address field '00'"},
        {parameters + "address'>0x0A</parameter></caps>", "address-not-a-number", "reads it as 0"},
        {parameters + "address'>\xEF\xBC\x95</parameter></caps>", "address-not-a-number", "reads it as 0"},
        {parameters + "address'>5x</parameter></caps>", "address-not-a-number",
         "reads it as 5, so its frames carry the address field '05'"},
        {parameters + "address'>100</parameter> <parameter name='address'>5</parameter></caps>", nullptr, ""},
        {parameters + "address'>5</parameter> <parameter name='address'>100</parameter></caps>", "address-out-of-range",
         "the address \"100\" (the last of 2 address elements, the one that counts) is outside 0..99: its frames "
         "carry the address field '10'"},
        // Control characters are escaped: one line stays one line.
        {parameters + "a\nb'>3</parameter></caps>", "unknown-parameter", "the parameter \"a\\x0Ab\""},
        {"unannounced-identifier", "unannounced-event",
         "the identifier \"ok\" is no button the capability text announces"},
        {"unannounced-action", "unannounced-event", "the action \"Press\" is not \"press\""},
        {"null-identifier", "unannounced-event", "the identifier is null"},
        // Bounded: a rule names so many, then counts.
        {"many-unknown-handles", "unknown-instance", "1000000 times in all (no more than 100 are named)", 100},
        {"many-instances", "suspect-send-context", "29999 times in all (no more than 100 are named)", 100},
        {"release-again-after-many", "released-instance", "releasing it again would free it twice"},
#if !defined(_WIN32)
        // Nothing on a standard error that is not the user's (the host exits 4 if anything came).
        {"stderr-a-socket", "unknown-instance", "this is not a live instance"},
        {"stderr-a-serial-line", "unknown-instance", "this is not a live instance"},
#endif
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.mode);
        const std::string log = runBreaker(row.mode, {}, row.ends);
        std::map<std::string, int> expected;
        // Without a rule the map stays empty, which makes the comparison below demand no finding
        // at all.
        if (row.rule != nullptr) expected[row.rule] = row.named;
        // Equality of the whole maps is what holds a mode to exactly one broken term: a second
        // rule, or a wrong number of findings, fails the row.
        EXPECT_EQ(findingsIn(log), expected) << log;
        EXPECT_NE(log.find(row.detail), std::string::npos) << log;
        // An aborted host never unloads the module, so its log has findings but no summary.
        if (row.ends == Ends::Crashing) continue;
        // The summary at unload counts it, and shows the rules it did not see.
        if (row.rule != nullptr)
            EXPECT_NE(log.find(std::string("  ") + row.rule + ": " + std::to_string(row.named) +
                               (row.named == 1 ? " finding" : " findings")),
                      std::string::npos);
        // Only the name is looked for, since the number differs in the row that breaks this very
        // rule.
        EXPECT_NE(log.find("  overlapping-calls: "), std::string::npos) << log;
        // Shows that the calls had a real module behind them, so that the row did not pass on the
        // checking module alone.
        EXPECT_NE(log.find("  real-module-missing: 0 findings"), std::string::npos) << log;
    }
}

TEST(CheckingModule, AFindingNamesTheCallTheInstanceTheThreadAndTheTime) {
    // This mode makes two calls on the camera it has released, first handleEvent and then movePtz;
    // the finding has to name the first of them.
    const std::string log = runBreaker("released-instance");
    // Time in UTC with milliseconds, then rule, call, instance and thread, in this fixed order on
    // one line.
    static const std::regex line(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z wvcs850-check: released-instance in kvdll_handleEvent on instance 0x[0-9a-f]+, thread \d+: )");
    EXPECT_TRUE(std::regex_search(log, line)) << log;
    // The second call on the released instance is counted, not named again.
    EXPECT_NE(log.find("released-instance: 1 finding, 2 times in all"), std::string::npos) << log;
}

TEST(CheckingModule, AKeptFrameBufferShowsOnTheLineAsThePatternTheMonitorNames) {
    const std::string frames = tempPath("kept.line"), decoded = tempPath("kept.monitor");
    // The host writes no frame while send is running in this mode; it writes the kept buffer after
    // the call has returned, and then one more frame in the proper way.
    runBreaker("kept-buffer", frames);
    ASSERT_EQ(runProgram({KVHOST_PATH, "monitor", frames}, decoded), 0);
    const std::string monitor = readWholeFile(decoded);
    // The pattern has the length of a frame: the start byte 02, sixteen characters and the end
    // byte 03, 18 bytes in all. So the monitor can still split the line into frames.
    EXPECT_NE(monitor.find("[byte     0] 02 48 4F 53 54 20 4B 45 50 54 20 42 55 46 46 45 52 03  .HOST KEPT BUFFER.  "
                           "the host kept the frame buffer after send returned"),
              std::string::npos)
        << monitor;
    // The next frame starts at byte 18, right after the pattern, and is intact: only the buffer
    // used after its time is overwritten.
    EXPECT_NE(monitor.find("[byte    18] 02 41 44 30 33 3B 47 43 37 3A 30 30 32 31 39 34 33 03  .AD03;GC7:0021943.  "
                           "camera 03: button EAST"),
              std::string::npos)
        << monitor;
}

#if defined(_WIN32)
const char *const CHECKING_FILE = "wvcs850-check.dll";
const char *const REAL_FILE = "wvcs850.dll";
#else
const char *const CHECKING_FILE = "libwvcs850-check.so";
const char *const REAL_FILE = "libwvcs850.so.1";
#endif

// A fresh folder of the test's own.
std::filesystem::path freshFolder(const std::string &name) {
    std::filesystem::path folder = tempPath(name);
    // The rows of a test reuse one folder name, and copy_file fails on a file that is already
    // there, so the old folder goes first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(CheckingModule, FindsTheRealModuleBesideItOrOneFolderUpAndNeverItself) {
    // The build puts the real module beside the checking one; the first row copies it from there.
    const std::filesystem::path real = std::filesystem::path(CHECKING_MODULE).parent_path() / REAL_FILE;
    struct Row {
        const char *layout;
        const char *checkingFile;  // the checking module's name in folder/sub
        bool realOneFolderUp;      // the real module in folder
        // Points the variable that names the real module at the checking module's own copy.
        bool moduleVariableItself;
        const char *logged;
    };
    // The checking module always lies in folder/sub. In the first row the real one is in the
    // folder above. In the other two the only candidate is the checking module itself, which it
    // must refuse, since forwarding to itself would never end.
    const Row rows[] = {
        {"the unpacked archive", CHECKING_FILE, true, false, "checking the host's calls into "},
        {"renamed to the real module", REAL_FILE, false, false, "is the checking module itself"},
        {"named by the variable", CHECKING_FILE, false, true, "is the checking module itself"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.layout);
        const std::filesystem::path folder = freshFolder("layout");
        std::filesystem::create_directories(folder / "sub");
        const std::filesystem::path checking = folder / "sub" / row.checkingFile;
        std::filesystem::copy_file(CHECKING_MODULE, checking);
        if (row.realOneFolderUp) std::filesystem::copy_file(real, folder / REAL_FILE);
        const std::string log = tempPath("layout.log");
        std::remove(log.c_str());
        setEnvironment("WVCS850_CHECK_LOG", log);
        // Set for each row, since a value left by the row before would decide the search.
        setEnvironment("WVCS850_CHECK_MODULE", row.moduleVariableItself ? checking.string() : "");
        // Exit 0 even without a real module: the checking module still loads and offers its entry
        // points, and the host's calls return.
        EXPECT_EQ(runProgram({BREAKER, "keeps-the-contract", checking.string()}), 0);
        setEnvironment("WVCS850_CHECK_MODULE", "");
        const std::string text = readWholeFile(log);
        EXPECT_NE(text.find(row.logged), std::string::npos) << text;
        // Only the row with a real module to find may go without this finding; the two others must
        // have it once.
        EXPECT_EQ(findingsIn(text).count("real-module-missing"), row.realOneFolderUp ? 0u : 1u) << text;
    }
}

TEST(CheckingModule, ALogThatCannotBeWrittenIsSaidAndTheNextPlaceTaken) {
    const std::filesystem::path working = freshFolder("working");
    const std::filesystem::path before = std::filesystem::current_path();
    // The fallback log is made in the working directory, which the started host inherits, so the
    // test moves to a folder of its own.
    std::filesystem::current_path(working);
    // Two paths that cannot be opened as a file: a folder, and a file in a folder that does not
    // exist.
    std::vector<std::string> asked = {working.string(), (working / "no-such-folder" / "check.log").string()};
#if !defined(_WIN32)
    // This device opens without trouble and fails at the first write, so checking the open alone
    // would not notice it.
    asked.push_back("/dev/full");
#endif
    for (const std::string &path : asked) {
        SCOPED_TRACE(path);
        const std::string fallback = (working / "wvcs850-check.log").string();
        // Otherwise the fallback log of the path before could satisfy this one.
        std::remove(fallback.c_str());
        setEnvironment("WVCS850_CHECK_LOG", path);
        EXPECT_EQ(runProgram({BREAKER, "keeps-the-contract", CHECKING_MODULE}), 0);
        const std::string text = readWholeFile(fallback);
        EXPECT_NE(text.find("this log is " + fallback + "; cannot write " + path + ": "), std::string::npos) << text;
        EXPECT_NE(text.find("summary at unload"), std::string::npos) << text;
    }
    // The working directory counts for the whole process. The checks above do not end the test
    // when they fail, so this line is still reached.
    std::filesystem::current_path(before);
}

TEST(CheckingModule, KvhostSaysThatTheRealModuleIsMissing) {
    const std::string errors = tempPath("kvhost.errors");
    setEnvironment("WVCS850_CHECK_LOG", tempPath("kvhost.log"));
    setEnvironment("WVCS850_CHECK_MODULE", tempPath("no-such-module"));
    // Here the host must fail with 1 and pass the checking module's reason on to its user on
    // standard error, not only leave it in the log.
    EXPECT_EQ(runProgram({KVHOST_PATH, "--module", CHECKING_MODULE, "info"}, tempPath("kvhost.out"), errors), 1);
    setEnvironment("WVCS850_CHECK_MODULE", "");
    const std::string text = readWholeFile(errors);
    EXPECT_NE(text.find(": the checking module found no real module: cannot load " + tempPath("no-such-module")),
              std::string::npos)
        << text;
}

TEST(CheckingModule, WithoutTheRealModuleItSaysWhereItLooked) {
    const std::string log = tempPath("missing.log");
    std::remove(log.c_str());
    setEnvironment("WVCS850_CHECK_LOG", log);
    setEnvironment("WVCS850_CHECK_MODULE", tempPath("no-such-module"));
    EXPECT_EQ(runProgram({BREAKER, "keeps-the-contract", CHECKING_MODULE}), 0);
    setEnvironment("WVCS850_CHECK_MODULE", "");
    const std::string text = readWholeFile(log);
    // The mode makes two instances and many calls, yet the absence is named once and nothing else
    // is.
    EXPECT_EQ(findingsIn(text), (std::map<std::string, int>{{"real-module-missing", 1}})) << text;
    EXPECT_NE(text.find("cannot load " + tempPath("no-such-module")), std::string::npos) << text;
}

}  // namespace
