/*
 * Loads the driver module once for a whole suite and gives each test its own instances, whose
 * frames a static callback appends to the vector whose address was passed to init as the context.
 */
#include "module_frames.h"

#include "module/module_location.h"

std::unique_ptr<DriverModule> ModuleFrames::module_;

void ModuleFrames::SetUpTestSuite() {
    std::string error;
#ifdef KVDLL_MODULE_PATH
    const std::string path = KVDLL_MODULE_PATH;
#else
    const std::string path = defaultModulePath(error);  // the DLL beside this program
#endif
    module_ = loadDriverModule(path, error);
    ASSERT_TRUE(module_) << error;
}

void ModuleFrames::TearDown() {
    // Runs before the fixture is destroyed, so no instance outlives the sent_ vector it writes to,
    // nor the module, which is dropped after the suite's last test.
    for (DriverInstance *instance : instances_) api().release(instance);
}

DriverInstance *ModuleFrames::camera(const std::string &parameterText) {
    DriverInstance *instance =
        api().init(reinterpret_cast<intptr_t>(&sent_), 0, parameterText.c_str(), &ModuleFrames::record, 0);
    instances_.push_back(instance);
    return instance;
}

int32_t KVDLL_CALL ModuleFrames::record(intptr_t context, const uint8_t *frame, int32_t length) {
    reinterpret_cast<std::vector<Frame> *>(context)->emplace_back(frame, frame + length);
    return 0;
}
