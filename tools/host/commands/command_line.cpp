/*
 * Turns the words of the command line into a CommandLine, or into the help, version or error text
 * to print instead. parseCommandLine calls parseWords, which defines the options on a CLI11 app
 * and its subcommands, lets CLI11 fill the CommandLine through references while it parses, and
 * then applies the rules that join several options. The small check functions judge one value at a
 * time during the parse and return an empty string for a good one. The help functions build the
 * footers from the tables and texts that other modules own. Because fields are filled as words are
 * read, the CommandLine is complete only when the result is Run.
 */
#include "commands/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <climits>
#include <functional>
#include <sstream>

#include "commands/help_rows.h"
#include "commands/subcommand_table.h"
#include "commands/subcommands.h"
#include "common/port_address.h"
#include "common/rs485_mode.h"
#include "common/shown_bytes.h"
#include "common/text_number.h"
#include "module/camera_parameters.h"
#include "platform/serial_port.h"
#include "platform/stop_signal.h"
#include "web/access_token.h"
#include "web/listen_address.h"

namespace {

// Ends without a newline, since each footer puts it last.
std::string exitCodes() {
    return "Exit codes: 0 done, 1 error (a bad script, the module, the line or standard output failed, or a stop\n"
           "did not reach the line), 2 bad command line, 130 stopped by " +
           std::string(stop_signal::STOP_SOURCES) + ".";
}

// Holds for the tables and paragraphs built here; CLI11 lays out its own option lists.
constexpr size_t HELP_WIDTH = 100;

// Words joined into lines of at most width, each line after the first
// starting with indent.
std::string wrapped(const std::string &text, size_t width, const std::string &indent) {
    // Reading by >> takes any run of blanks or newlines as one gap, so a text passed here cannot
    // keep line breaks or indentation of its own.
    std::istringstream words(text);
    std::string result, line;
    for (std::string word; words >> word;) {
        // The 1 is the joining space: at width 10 a line of 5 takes a word of 4 (5+1+4 = 10) but
        // not one of 5. A word longer than width gets a line to itself and is not cut. The indent
        // is not counted, so the caller subtracts it from width.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            result += line + "\n" + indent;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return result + line;
}

// Two columns, each text wrapped under its own column.
std::string helpTable(const std::vector<HelpRow> &rows) {
    // The second column starts 4 past the longest term: 2 for the left margin and at least 2
    // between the columns. With a longest term of 20 the column is 24, a term of 5 is padded with
    // 17 spaces, and the text wraps at 76. Terms must stay shorter than HELP_WIDTH - 4, because
    // the subtraction is unsigned.
    size_t column = 0;
    for (const HelpRow &row : rows) column = std::max(column, row.term.size());
    column += 4;
    std::string text;
    for (const HelpRow &row : rows)
        text += "  " + row.term + std::string(column - 2 - row.term.size(), ' ') +
                wrapped(row.text, HELP_WIDTH - column, std::string(column, ' ')) + "\n";
    return text;
}

std::string paragraph(const std::string &text) { return wrapped(text, HELP_WIDTH, "") + "\n"; }

std::string scriptHelp() {
    return "Script: one command a line; '#' starts a comment, blank lines are skipped.\n" +
           helpTable(scriptVerbRows()) +
           paragraph("Without @ADDR a command goes to the first camera given; @ADDR must be one given with "
                     "--address. A script file is checked whole before the line is opened; from standard input "
                     "each line is checked as it comes and a bad one is skipped. Each command waits until the "
                     "frames of the one before are on the line.");
}

// The built-in script as it runs, indented.
std::string demoHelp() {
    // Split by getline and not by wrapped(), which would run the script's commands together into
    // one paragraph.
    std::string text = "It runs this script (the language of 'kvhost run --help'):\n";
    std::istringstream lines(DEMO_SCRIPT);
    for (std::string line; std::getline(lines, line);) text += "  " + line + "\n";
    return text;
}

std::string interactiveHelp() {
    return "Keys:\n" + helpTable(interactiveKeyRows()) +
           paragraph("The screen shows the cameras, the speed, what the selected camera was last told, the "
                     "line's load while it is full, a message line and the last frames. A button or preset the "
                     "line has no room for is refused, not queued.");
}

// The panel line is joined outside paragraph(), which would drop its two leading spaces. The
// sample token has two characters for each token byte, so that it is as long as 2 *
// ACCESS_TOKEN_BYTES says.
std::string serveHelp() {
    return paragraph("It prints the address to open, with the run's access token after '#':") + "  panel: http://" +
           DEFAULT_LISTEN_ADDRESS + "/#token=" + std::string(2 * ACCESS_TOKEN_BYTES, 'x') + "\n" +
           paragraph("Whoever has the token can drive the cameras; it is new each run, or kept in the file "
                     "--token-file names (made, readable by you alone, when it does not exist), so that a page "
                     "or a script keeps working across runs. The panel listens on " +
                     std::string(DEFAULT_LISTEN_ADDRESS) +
                     " (this PC only) unless --listen says otherwise: 0.0.0.0:PORT reaches it from the network "
                     "without TLS, so the token and every command cross it in plain text; use that only on a "
                     "network you trust. A browser must name the panel by an address it listens on (on "
                     "loopback also localhost), the machine's host name or an --allow-host name. It serves, and "
                     "logs the frames as 'run' does, until " +
                     stop_signal::STOP_SOURCES + ".");
}

// Serves both as the value's name in the help and in the message for a bad --param, so the two
// agree.
constexpr const char *NAME_EQUALS_VALUE = "NAME=VALUE";
constexpr const char *ADDRESS_PARAMETER = "address";

// CLI11 would also take 0x10 as 16 and 0b11 as 3; an address is written in
// decimal, as the frames carry it.
std::string decimalOnly(const std::string &value) {
    // The whole range of long long passes here; the bounds of a camera address are left to the
    // CLI::Range check that addCameraOptions adds beside this one.
    long long number = 0;
    return parseInteger(value, LLONG_MIN, LLONG_MAX, number) ? std::string()
                                                             : "expected a decimal number, got '" + value + "'";
}

// A COM number that no port can have, or a network form that is no
// address, is a bad command line, not a port that failed to open.
std::string portName(const std::string &value) {
    // Three outcomes: a malformed network form gives the parser's message, a good one passes
    // without a look at device names, and anything else is judged as a serial port's name. The
    // monitor's SOURCE goes through the same check.
    PortAddress address;
    std::string error;
    if (!parsePortAddress(value, address, error)) return error;
    return address.network() ? std::string() : SerialPort::nameProblem(value);
}

// A network form of --port; a device name, or no port, is not.
bool networkPort(const std::string &port) {
    PortAddress address;
    std::string ignored;
    return parsePortAddress(port, address, ignored) && address.network();
}

// A check from a parser that fills a value and says what was wrong: the
// value is dropped, the message kept.
template <typename Value>
std::function<std::string(const std::string &)> parsedBy(bool (*parse)(const std::string &, Value &, std::string &)) {
    return [parse](const std::string &text) {
        Value value;
        std::string error;
        return parse(text, value, error) ? std::string() : error;
    };
}

// An empty value is a variable left unset (`--port "%PORT%"`), not a choice
// of the default.
std::string notEmpty(const std::string &value) { return value.empty() ? "expected a name, got an empty one" : ""; }

// An option may stand before the subcommand's name as well as after it
// (`kvhost --port COM3 --address 2 interactive`): each is defined on the
// tool and again on every subcommand that takes it, where its help shows
// it. Both copies fill the same place, so a list option appends.
template <typename T>
std::function<void(const std::vector<T> &)> appendTo(std::vector<T> &list) {
    // The list is held by reference, so the CommandLine must outlive the parse. Appending instead
    // of assigning keeps the values of both copies: `--address 2 run x --address 3` leaves 2 and
    // 3.
    return [&list](const std::vector<T> &values) { list.insert(list.end(), values.begin(), values.end()); };
}

void addModuleOption(CLI::App &app, CommandLine &line, const std::string &group) {
    app.add_option(
           "--module", line.modulePath,
           "the driver module (default: the one beside the tool, else in the library folder of the installed tree)")
        ->check(notEmpty, "")
        ->type_name("PATH")
        ->group(group);
}

// Called once for the tool and once for each subcommand that drives cameras, with the same line
// each time. The list options refuse extra arguments because a vector option would otherwise go on
// taking words: in `--address 2 run x` it would try `run` as a second address.
void addCameraOptions(CLI::App &app, CommandLine &line, const std::string &group) {
    const std::string range = std::to_string(CAMERA_ADDRESS_MIN) + ".." + std::to_string(CAMERA_ADDRESS_MAX);
    // Taken as they come, so that the first camera given is known.
    app.add_option_function<std::vector<long long>>(
           "--address", appendTo(line.addresses),
           "a camera on the line, " + range + "; repeat for several (default: the module's)")
        ->trigger_on_parse()
        ->check(decimalOnly, "")
        ->check(CLI::Range(static_cast<long long>(CAMERA_ADDRESS_MIN), static_cast<long long>(CAMERA_ADDRESS_MAX)))
        ->allow_extra_args(false)
        ->type_name("N")
        ->group(group);
    app.add_option_function<std::vector<std::string>>(
           "--param",
           [&line](const std::vector<std::string> &values) {
               // With trigger_on_parse this runs at each --param as it is met, not once at the
               // end, which is what lets it see whether an --address came earlier.
               for (const std::string &value : values) {
                   // Splits at the first '=', so NAME=a=b gives the value "a=b" and NAME= gives an
                   // empty one. The check below has already made sure that there is an '='.
                   size_t equals = value.find('=');
                   line.parameters.emplace_back(value.substr(0, equals), value.substr(equals + 1));
                   // `--param address=3 --address 2` sets the flag, the reverse order does not. It
                   // depends on --address also being taken as it comes, and it is set as well when
                   // no --address follows.
                   if (line.parameters.back().first == ADDRESS_PARAMETER && line.addresses.empty())
                       line.parameterAddressFirst = true;
               }
           },
           "another parameter announced by the module")
        ->trigger_on_parse()
        ->check(
            [](const std::string &value) {
                // Position 0 means that the name is missing: "=5" is refused, while an empty value
                // passes.
                size_t equals = value.find('=');
                return equals == std::string::npos || equals == 0
                           ? std::string("expected ") + NAME_EQUALS_VALUE + ", got '" + value + "'"
                           : std::string();
            },
            "")
        ->allow_extra_args(false)
        ->type_name(NAME_EQUALS_VALUE)
        ->group(group);
    // Only the form of the name is judged here; that --port excludes --pty, and which options need
    // which kind of port, is settled in parseWords once all words are read.
    app.add_option(
           "--port", line.port,
           std::string("write frames to this serial port, set up as the module asks, or to a serial device server: ") +
               NETWORK_PORT_FORMS)
        ->check(notEmpty, "")
        ->check(portName, "")
        ->type_name(SerialPort::NAME_FORM)
        ->group(group);
    app.add_flag("--pty", line.pty, "write frames to a new pseudo-terminal and print its name")->group(group);
    app.add_option("--rs485", line.rs485,
                   "a local port's RS-485 mode: RTS on while sending, with delays before and after in ms "
                   "(rts-on-send,delay-before=0,delay-after=1); the port's own mode is restored after")
        ->check(parsedBy(parseRs485Mode), "")
        ->type_name("MODE")
        ->group(group);
    app.add_flag("--no-reconnect", line.noReconnect,
                 "with a serial device server: end the run when its link goes down, instead of reconnecting")
        ->group(group);
}

void addServeOptions(CLI::App &app, CommandLine &line, const std::string &group) {
    // The check parses the address only to judge it; the text itself is stored. Without the
    // option, line.listen keeps the default it was initialised with.
    app.add_option("--listen", line.listen,
                   "where the panel listens (default " + std::string(DEFAULT_LISTEN_ADDRESS) +
                       "; 0.0.0.0:PORT to reach it from the network, without TLS)")
        ->check(parsedBy(parseListenAddress), "")
        ->type_name("ADDR:PORT")
        ->group(group);
    // Not triggered as it comes, unlike --address, since nothing depends on where a host name
    // stands among the other options.
    app.add_option_function<std::vector<std::string>>(
           "--allow-host", appendTo(line.allowHosts),
           "a name the browser may reach the panel by besides its addresses (a DNS name that points here); "
           "repeat for several")
        ->check(
            [](const std::string &value) {
                std::string error;
                return checkHostName(value, error) ? std::string() : error;
            },
            "")
        ->allow_extra_args(false)
        ->type_name("NAME")
        ->group(group);
    app.add_option("--token-file", line.tokenFile,
                   "keep the access token in FILE across runs: read it, or make it there (mode 0600) when FILE "
                   "does not exist; refused when others may read it")
        ->type_name("FILE")
        ->group(group);
}

// What reached the tool's copy of an option (given before the
// subcommand's name, or after it when the subcommand has no such option)
// stands only where the subcommand takes it too, and an option of one value
// only once.
std::string misplacedOption(const CLI::App &app, const CLI::App &subcommand) {
    // Walks the tool's copies only. `kvhost --port COM3 info` finds no --port on info and is
    // refused as an option it does not take. `kvhost --port COM3 run x --port COM4` finds both
    // copies used and is refused as given twice, since both write the same string. List options
    // have a maximum above 1 and may stand on both sides.
    for (const CLI::Option *option : app.get_options()) {
        if (option->count() == 0) continue;
        const std::string name = option->get_name();
        const CLI::Option *own = subcommand.get_option_no_throw(name);
        if (own == nullptr) return subcommand.get_name() + " takes no option " + name;
        if (own->count() > 0 && option->get_items_expected_max() == 1) return name + " is given twice";
    }
    return {};
}

// CLI11 names the words it took for nothing; the first tells what was meant.
std::string unknownOption(const std::vector<std::string> &extras) {
    // rfind with position 0 tests for the prefix only. `--prot=COM3` is reported as --prot,
    // without its value; any other leftover word returns an empty string and the caller falls back
    // on CLI11's message.
    if (extras.empty() || extras[0].rfind("--", 0) != 0) return {};
    return "unknown option " + extras[0].substr(0, extras[0].find('='));
}

std::string unknownSubcommand(const std::vector<std::string> &extras) {
    // The first word that is no option is taken for the mistyped name. With no such word the
    // result is empty, and CLI11's message about the lacking subcommand stands.
    for (const std::string &word : extras)
        if (!word.empty() && word[0] != '-')
            return "unknown subcommand '" + word + "' (expected " + subcommandNames() + ")";
    return {};
}

// The heading in each subcommand's help, and for --module in the tool's help too; the tool's
// copies of the other options go under the second heading.
constexpr const char *OWN = "Options";
constexpr const char *BEFORE_THE_SUBCOMMAND =
    "Options of the subcommands, also before their name (see each one's --help)";

// Works in three steps: define the options, parse, then check the combinations that no single
// option's check can see. On Run text is left empty; on Help and Bad it holds what to print, and
// line may be partly filled.
CommandLineResult parseWords(int argc, const char *const *argv, CommandLine &line, std::string &text) {
    CLI::App app("A command-line host for the camera driver module: loads it by path and drives it.", "kvhost");
    app.footer(std::string("Run 'kvhost SUBCOMMAND --help' for its options.\n") + exitCodes());
    // Exactly one subcommand, which is why front() can be taken from the parsed ones after a
    // successful parse.
    app.require_subcommand(1);
    // Options are --name on every system; a path such as /tmp/x is no option.
    app.allow_windows_style_options(false);
    // A subcommand hands the options it does not know to the tool.
    app.fallthrough();
    app.set_version_flag("--version", std::string("kvhost ") + KVHOST_VERSION, "print the tool's version and exit");
    addModuleOption(app, line, OWN);
    addCameraOptions(app, line, BEFORE_THE_SUBCOMMAND);
    addServeOptions(app, line, BEFORE_THE_SUBCOMMAND);

    // The app owns the subcommands; these pointers are good only as long as it lives.
    std::vector<CLI::App *> subcommands;
    for (const Subcommand &subcommand : subcommandTable()) {
        subcommands.push_back(app.add_subcommand(subcommand.name, subcommand.summary));
        subcommands.back()->footer(exitCodes());
    }
    // get_subcommand throws for a name it does not know, and this stands outside the try below, so
    // each of these names must be in subcommandTable().
    CLI::App *info = app.get_subcommand("info"), *run = app.get_subcommand("run"), *demo = app.get_subcommand("demo"),
             *monitor = app.get_subcommand("monitor"), *interactive = app.get_subcommand("interactive"),
             *serve = app.get_subcommand("serve");
    addModuleOption(*info, line, OWN);
    run->add_option("SCRIPT", line.argument, "the script, or - for standard input")->required();
    // SOURCE is not marked required because --pty can take its place; the rules after the parse
    // demand exactly one of the two. It shares line.argument with run's SCRIPT, which cannot clash
    // as only one subcommand is parsed.
    monitor
        ->add_option("SOURCE", line.argument,
                     std::string("a device, a capture file, - for standard input, or a serial device server: ") +
                         NETWORK_PORT_FORMS)
        ->check(portName, "");
    addModuleOption(*monitor, line, OWN);
    monitor->add_flag("--pty", line.pty, "make a pty and decode what is written to its other end");
    addServeOptions(*serve, line, OWN);
    // A subcommand left out of this list has no camera options of its own, so misplacedOption
    // refuses them there.
    for (CLI::App *drives : {run, demo, interactive, serve}) {
        addModuleOption(*drives, line, OWN);
        addCameraOptions(*drives, line, OWN);
    }

    // These replace the plain exit-code footer set for every subcommand in the loop above.
    run->footer(scriptHelp() + "\n" + exitCodes());
    demo->footer(demoHelp() + "\n" + exitCodes());
    interactive->footer(interactiveHelp() + "\n" + exitCodes());
    serve->footer(serveHelp() + "\n" + exitCodes());
    // CLI11 reports help and version as exceptions too, and all of those caught here derive from
    // ParseError, so that handler has to come last.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        // Help is for the subcommand named, if there is one, else for the tool. The prefix makes
        // its usage line read `kvhost run` and not just `run`.
        CLI::App *asked = &app;
        for (CLI::App *subcommand : app.get_subcommands()) asked = subcommand;
        text = asked == &app ? app.help() : asked->help("kvhost");
        return CommandLineResult::Help;
    } catch (const CLI::CallForVersion &) {
        text = std::string("kvhost ") + KVHOST_VERSION + "\n";
        return CommandLineResult::Help;
    } catch (const CLI::ExtrasError &failure) {
        text = unknownOption(app.remaining(true));
        if (text.empty()) text = failure.what();
        return CommandLineResult::Bad;
    } catch (const CLI::RequiredError &failure) {
        // Raised for a lacking subcommand as well as for a lacking SCRIPT. Only without a parsed
        // subcommand can a leftover word be a mistyped name; `kvhost run` alone keeps CLI11's
        // message.
        text = app.get_subcommands().empty() ? unknownSubcommand(app.remaining(true)) : std::string();
        if (text.empty()) text = failure.what();
        return CommandLineResult::Bad;
    } catch (const CLI::ParseError &failure) {
        text = failure.what();
        return CommandLineResult::Bad;
    }
    for (CLI::App *subcommand : subcommands)
        if (subcommand->parsed()) line.subcommand = subcommand->get_name();
    // Comes before the other rules so that `kvhost --port COM3 monitor --pty` hears that monitor
    // takes no --port, not that the two options exclude each other.
    text = misplacedOption(app, *app.get_subcommands().front());
    if (!text.empty()) return CommandLineResult::Bad;
    if (!line.port.empty() && line.pty) {
        text = "--port excludes --pty";
        return CommandLineResult::Bad;
    }
    if (line.subcommand == "monitor" && !line.argument.empty() && line.pty) {
        text = "monitor takes a SOURCE or --pty: SOURCE excludes --pty";
        return CommandLineResult::Bad;
    }
    // No --port at all counts as no network line, so --no-reconnect alone is refused too.
    if (line.noReconnect && !networkPort(line.port)) {
        text = "--no-reconnect needs a serial device server: --port " + std::string(NETWORK_PORT_FORMS);
        return CommandLineResult::Bad;
    }
    // The empty port also covers --pty, which cannot be combined with --port: a pseudo-terminal
    // gets no RS-485 mode.
    if (!line.rs485.empty() && (line.port.empty() || networkPort(line.port))) {
        text = "--rs485 sets the RS-485 mode of a local port: --port " + std::string(SerialPort::NAME_FORM);
        return CommandLineResult::Bad;
    }
    // Asked at run time; the option itself is defined, and shown in the help, on every system.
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

// Only a Bad text is passed through shownBytes; the help and version texts quote no words of the
// command line and go out as built.
CommandLineResult parseCommandLine(int argc, const char *const *argv, CommandLine &line, std::string &text) {
    CommandLineResult result = parseWords(argc, argv, line, text);
    // The message quotes the words as given, whatever bytes they hold.
    if (result == CommandLineResult::Bad) text = shownBytes(text);
    return result;
}
