// The program creates its console first thing at start-up, and only then does printed text
// reach standard output; these tests start one the same way before any of them runs.
#include <gtest/gtest.h>

#include "osd.h"

namespace {

class ConsoleEnvironment : public testing::Environment {
public:
    void SetUp() override { OSD_Init(); }
};

const testing::Environment *const consoleEnvironment = testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

}  // namespace
