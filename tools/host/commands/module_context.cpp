#include "commands/subcommands.h"

bool loadModuleAndCapabilities(ToolContext &context, std::unique_ptr<DriverModule> &module, std::string &error) {
    std::string path = context.commandLine.modulePath.empty() ? defaultModulePath() : context.commandLine.modulePath;
    module = loadDriverModule(path, error);
    if (!module) return false;
    const char *text = module->api.getCapabilities(0);
    if (!parseCapabilities(text, context.capabilities, error)) {
        error = path + ": " + error;
        return false;
    }
    context.module = module.get();
    return true;
}
