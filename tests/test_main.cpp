#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/graphics_stack.h"

// Tests run headless unless the caller chose a display and a sound device.
int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    graphics_stack::KeepDriversLoaded();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    graphics_stack::EndSdl();
    return result;
}
