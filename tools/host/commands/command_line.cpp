#include "commands/command_line.h"

#include <CLI/CLI.hpp>
#include <climits>

#include "common/shown_bytes.h"
#include "common/text_number.h"
#include "module/camera_parameters.h"
#include "platform/serial_port.h"
#include "platform/stop_signal.h"
#include "web/listen_address.h"

namespace {

std::string exitCodes() {
    return "Exit codes: 0 done, 1 error (a bad script, the module, the line or standard output failed, or a stop\n"
           "did not reach the line), 2 bad command line, 130 stopped by " +
           std::string(stop_signal::STOP_SOURCES) + ".";
}

const std::string NAME_EQUALS_VALUE = "NAME=VALUE";

// The options whose value is the next word.
bool takesValue(const std::string &word) {
    return word == "--module" || word == "--address" || word == "--param" || word == "--port" || word == "--listen" ||
           word == "--allow-host";
}

// CLI11 would also take 0x10 as 16 and 0b11 as 3; an address is written in
// decimal, as the frames carry it.
std::string decimalOnly(const std::string &value) {
    long long number = 0;
    return parseInteger(value, LLONG_MIN, LLONG_MAX, number) ? std::string()
                                                             : "expected a decimal number, got '" + value + "'";
}

// A COM number that no port can have is a bad command line, not a port
// that failed to open.
std::string portName(const std::string &value) { return SerialPort::nameProblem(value); }

void addCameraOptions(CLI::App &subcommand, CommandLine &line) {
    const std::string range = std::to_string(CAMERA_ADDRESS_MIN) + ".." + std::to_string(CAMERA_ADDRESS_MAX);
    subcommand
        .add_option("--address", line.addresses,
                    "a camera on the line, " + range + "; repeat for several (default: the module's)")
        ->check(decimalOnly, "")
        ->check(CLI::Range(static_cast<long long>(CAMERA_ADDRESS_MIN), static_cast<long long>(CAMERA_ADDRESS_MAX)))
        ->allow_extra_args(false)
        ->type_name("N");
    subcommand
        .add_option_function<std::vector<std::string>>(
            "--param",
            [&line](const std::vector<std::string> &values) {
                for (const std::string &value : values) {
                    size_t equals = value.find('=');
                    line.parameters.emplace_back(value.substr(0, equals), value.substr(equals + 1));
                }
            },
            "another parameter announced by the module")
        ->check(
            [](const std::string &value) {
                size_t equals = value.find('=');
                return equals == std::string::npos || equals == 0
                           ? "expected " + NAME_EQUALS_VALUE + ", got '" + value + "'"
                           : std::string();
            },
            "")
        ->allow_extra_args(false)
        ->type_name(NAME_EQUALS_VALUE);
    auto *port =
        subcommand.add_option("--port", line.port, "write frames to this serial port, set up as the module asks")
            ->check(portName, "")
            ->type_name(SerialPort::NAME_FORM);
    auto *pty = subcommand.add_flag("--pty", line.pty, "write frames to a new pseudo-terminal and print its name");
    port->excludes(pty);
}

// Names the first option that the subcommand given does not take.
std::string misplacedOption(const CLI::App &app, const std::vector<std::string> &words) {
    const CLI::App *subcommand = nullptr;
    for (const std::string &word : words) {
        if (subcommand == nullptr) {
            for (const CLI::App *candidate : app.get_subcommands({}))
                if (candidate->get_name() == word) subcommand = candidate;
            if (subcommand != nullptr) continue;
        }
        if (word.size() < 3 || word.compare(0, 2, "--") != 0) continue;
        std::string name = word.substr(0, word.find('='));
        if (app.get_option_no_throw(name) != nullptr) continue;
        bool anyTakesIt = false;
        for (const CLI::App *candidate : app.get_subcommands({}))
            anyTakesIt |= candidate->get_option_no_throw(name) != nullptr;
        if (subcommand == nullptr || !anyTakesIt) return "unknown option " + name;
        if (subcommand->get_option_no_throw(name) == nullptr)
            return subcommand->get_name() + " takes no option " + name;
    }
    return {};
}

// Options may stand before the subcommand as well as after it
// (`kvhost --port COM3 --address 2 interactive`): they are moved behind it, so
// that each subcommand still checks which options apply to it.
std::vector<std::string> subcommandFirst(const CLI::App &app, int argc, const char *const *argv) {
    std::vector<std::string> before;
    std::vector<std::string> words;
    int i = 1;
    for (; i < argc; ++i) {
        std::string word = argv[i];
        bool isSubcommand = false;
        for (const CLI::App *candidate : app.get_subcommands({})) isSubcommand |= candidate->get_name() == word;
        if (isSubcommand) break;
        before.push_back(word);
        if (takesValue(word) && i + 1 < argc) before.emplace_back(argv[++i]);
    }
    if (i == argc) return before;
    words.emplace_back(argv[i]);
    words.insert(words.end(), before.begin(), before.end());
    for (++i; i < argc; ++i) words.emplace_back(argv[i]);
    return words;
}

// The first word that stands where the subcommand should, or empty.
std::string unknownSubcommand(int argc, const char *const *argv) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (takesValue(word)) ++i;
        if (word.empty() || word[0] == '-') continue;
        return "unknown subcommand '" + word + "' (expected info, run, demo, monitor, interactive, serve or ports)";
    }
    return {};
}

CommandLineResult parseWords(int argc, const char *const *argv, CommandLine &line, std::string &text) {
    CLI::App app("A command-line host for the camera driver module: loads it by path and drives it.", "kvhost");
    app.footer(std::string("Run 'kvhost SUBCOMMAND --help' for its options.\n") + exitCodes());
    app.require_subcommand(1);
    // Options are --name on every system; a path such as /tmp/x is no option.
    app.allow_windows_style_options(false);
    app.fallthrough();
    app.set_version_flag("--version", std::string("kvhost ") + KVHOST_VERSION, "print the tool's version and exit");
    app.add_option("--module", line.modulePath, "the driver module (default: the one built with this tool)")
        ->type_name("PATH");

    CLI::App *info =
        app.add_subcommand("info", "what the module serves: models, presets, parameters, buttons, line, timer");
    CLI::App *run = app.add_subcommand("run", "run a script file, or commands from standard input (-)");
    run->add_option("SCRIPT", line.argument, "the script, or - for standard input")->required();
    addCameraOptions(*run, line);
    CLI::App *demo = app.add_subcommand("demo", "a short built-in script (about ten seconds)");
    addCameraOptions(*demo, line);
    CLI::App *monitor =
        app.add_subcommand("monitor", "decode frames read from a serial port, a pty, a capture file or standard input");
    auto *source = monitor->add_option("SOURCE", line.argument, "a device, a capture file, or - for standard input")
                       ->check(portName, "");
    monitor->add_flag("--pty", line.pty, "make a pty and decode what is written to its other end")->excludes(source);
    CLI::App *interactive = app.add_subcommand("interactive", "drive the cameras from the keyboard");
    addCameraOptions(*interactive, line);
    CLI::App *serve =
        app.add_subcommand("serve", "drive the cameras from a browser: a control panel on a local address");
    addCameraOptions(*serve, line);
    serve
        ->add_option("--listen", line.listen,
                     "where the panel listens (default " + std::string(DEFAULT_LISTEN_ADDRESS) +
                         "; 0.0.0.0:PORT to reach it from the network, without TLS)")
        ->check(
            [](const std::string &value) {
                ListenAddress address;
                std::string error;
                return parseListenAddress(value, address, error) ? std::string() : error;
            },
            "")
        ->type_name("ADDR:PORT");
    serve
        ->add_option("--allow-host", line.allowHosts,
                     "a name the browser may reach the panel by besides its addresses (a DNS name that points "
                     "here); repeat for several")
        ->check(
            [](const std::string &value) {
                std::string error;
                return checkHostName(value, error) ? std::string() : error;
            },
            "")
        ->type_name("NAME");
    CLI::App *ports = app.add_subcommand("ports", "list the serial ports that --port can name");
    const std::initializer_list<CLI::App *> subcommands = {info, run, demo, monitor, interactive, serve, ports};

    for (CLI::App *subcommand : subcommands) subcommand->footer(exitCodes());
    std::vector<std::string> words = subcommandFirst(app, argc, argv);
    try {
        // CLI11 takes the words last to first.
        app.parse(std::vector<std::string>(words.rbegin(), words.rend()));
    } catch (const CLI::CallForHelp &) {
        CLI::App *asked = &app;
        for (CLI::App *subcommand : app.get_subcommands()) asked = subcommand;
        text = asked == &app ? app.help() : asked->help("kvhost");
        return CommandLineResult::Help;
    } catch (const CLI::CallForVersion &) {
        text = std::string("kvhost ") + KVHOST_VERSION + "\n";
        return CommandLineResult::Help;
    } catch (const CLI::ExtrasError &failure) {
        text = misplacedOption(app, words);
        if (text.empty()) text = failure.what();
        return CommandLineResult::Bad;
    } catch (const CLI::RequiredError &failure) {
        text = app.get_subcommands().empty() ? unknownSubcommand(argc, argv) : std::string();
        if (text.empty()) text = failure.what();
        return CommandLineResult::Bad;
    } catch (const CLI::ParseError &failure) {
        text = failure.what();
        return CommandLineResult::Bad;
    }
    for (CLI::App *subcommand : subcommands)
        if (subcommand->parsed()) line.subcommand = subcommand->get_name();
    if (line.pty && !SerialPort::ptysAvailable()) {
        text = "--pty needs pseudo-terminals, which Windows does not have: write to a COM port with --port COMn "
               "('kvhost ports' lists them)";
        return CommandLineResult::Bad;
    }
    if (line.subcommand == "monitor" && line.argument.empty() && !line.pty) {
        text = "monitor needs a SOURCE (a device, a capture file or -) or --pty";
        return CommandLineResult::Bad;
    }
    return CommandLineResult::Run;
}

}  // namespace

CommandLineResult parseCommandLine(int argc, const char *const *argv, CommandLine &line, std::string &text) {
    CommandLineResult result = parseWords(argc, argv, line, text);
    // The message quotes the words as given, whatever bytes they hold.
    if (result == CommandLineResult::Bad) text = shownBytes(text);
    return result;
}
