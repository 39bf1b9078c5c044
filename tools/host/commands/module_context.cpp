/*
 * Loads the driver module, reads its capabilities into the context, and later combines those with
 * the command line into the setup a line session starts from. The load has to succeed first, since
 * the line settings and the refresh interval come from the capabilities.
 */
#include "commands/subcommands.h"
#include "common/rs485_mode.h"
#include "module/module_location.h"

bool loadModuleAndCapabilities(ToolContext &context, std::string &error) {
    std::string path =
        context.commandLine.modulePath.empty() ? defaultModulePath(error) : context.commandLine.modulePath;
    if (path.empty()) return false;
    std::unique_ptr<DriverModule> module = loadDriverModule(path, error);
    if (!module) return false;
    const char *text = module->api.getCapabilities(0);
    if (!parseCapabilities(text, context.capabilities, error)) {
        error = path + ": " + error;
        return false;
    }
    // The context takes the module only once its capabilities have parsed; after a failure
    // context.module is as it was before.
    context.module = std::move(module);
    return true;
}

LineSetup lineSetupFor(const ToolContext &context) {
    LineSetup setup;
    setup.port = context.commandLine.port;
    setup.pty = context.commandLine.pty;
    setup.reconnect = !context.commandLine.noReconnect;
    setup.settings = context.capabilities.line;
    Rs485Mode mode;
    std::string ignored;
    // A mode that does not parse leaves the module's own setting in place, and its message is
    // dropped.
    if (!context.commandLine.rs485.empty() && parseRs485Mode(context.commandLine.rs485, mode, ignored))
        setup.settings.rs485 = mode;
    setup.refreshIntervalMs = context.capabilities.timerIntervalMs;
    setup.cameras = context.setups;
    return setup;
}
