#include <gtest/gtest.h>
#include <link.h>

#include <set>
#include <string>

#include "tests/platform/d3d8/device_fixture.h"

namespace {

std::set<std::string> LoadedLibraries() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

}  // namespace

// Under the leak checker the test programs keep what the graphics stack loaded: a driver unloaded
// with the last window would leave the blocks its globals held looking leaked.
TEST(GraphicsStack, WhatADeviceLoadedStaysLoadedAfterItsWindowGoes) {
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    IDirect3DSurface8 *target = nullptr, *depth = nullptr;
    d3d8_test::CreateTestDevice("StackKept", 8, 8, &window, &d3d, &device, &target, &depth);
    const std::set<std::string> withDevice = LoadedLibraries();
    d3d8_test::ReleaseTestDevice("StackKept", &window, &d3d, &device, &target, &depth);
    const std::set<std::string> after = LoadedLibraries();
    for (const std::string& name : withDevice) EXPECT_TRUE(after.count(name)) << name << " was unloaded";
}
