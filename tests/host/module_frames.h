// Frames made by the real module, loaded the way the tool loads it: a
// recording send callback collects every frame an instance hands over.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "module/driver_module.h"

using Frame = std::vector<uint8_t>;

class ModuleFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite() { module_.reset(); }
    void TearDown() override;

    const KvdllApi &api() const { return module_->api; }
    // A new instance whose frames land in sent(); released after the test.
    DriverInstance *camera(
        const std::string &parameterText = "<parameters><parameter name='address'>1</parameter></parameters>");
    std::vector<Frame> &sent() { return sent_; }
    Frame lastFrame() const { return sent_.empty() ? Frame() : sent_.back(); }

private:
    static int32_t KVDLL_CALL record(intptr_t context, const uint8_t *frame, int32_t length);
    static std::unique_ptr<DriverModule> module_;
    std::vector<DriverInstance *> instances_;
    std::vector<Frame> sent_;
};
