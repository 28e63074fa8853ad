// Loads libTamsel.so as the IDE does and drives the simulated emulator
// through the exported names alone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "emulink/tamsel.h"

namespace {

class TamselLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("QUENLOR_SIMULATE", "1", 1);
        handle_ = ::dlopen(TAMSEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    }
    static void TearDownTestSuite() {
        if (handle_) ::dlclose(handle_);
        handle_ = nullptr;
    }
    template <typename F>
    F fn(const char* name) {
        return reinterpret_cast<F>(::dlsym(handle_, name));
    }
    static void* handle_;
};

void* TamselLibrary::handle_ = nullptr;

TEST_F(TamselLibrary, ExportsEveryNameAndTheHidFunctions) {
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    const char* names[] = {
        "_Open", "_Close", "_Read", "_Write", "_WriteWaitAck", "_SendOp", "_Hand", "_SetUsb", "_SetIcePort",
        "_SetPassword", "_bOpenDriver", "_intel_in", "_setMTPFlag", "_setSETICEVERFlag", "_GetICEStatus",
        "_IceMessageBox", "_ICE_Open", "_ICE_Close", "_ICE_GetStatus", "_ICE_GetVersion", "_ICE_MemoryWrite",
        "_ICE_WriteRam", "_ICE_MemoryRead", "_ICE_EEPROMWrite", "_ICE_EEPROMRead", "_ICE_OTPWrite", "_ICE_OTPRead",
        "_ICE_Run", "_ICE_Halt", "_ICE_StepInto", "_ICE_Reset", "_ICE_SetBreakpoint", "_ICE_ClearBreakpoint",
        "_ICE_SetVer", "_ICE_SetVer_MTP", "_ICE_VppOff", "_ICE_SetMcuPower", "_ICE_PowerDown", "_ICE_SendCif",
        "_ICE_OTPPowerOn", "_ICE_OTPPowerOff", "_ICE_OTPPowerOnC65V", "_ICE_OTPPowerOnC125V",
        "_ICE_OTPPowerOffC65V", "_ICE_OTPPowerOffC125V", "_SetIceMessageBoxHook", "_ICE_CountUsbEmulators",
        "hid_init", "hid_exit", "hid_enumerate", "hid_free_enumeration", "hid_open", "hid_open_path", "hid_write",
        "hid_read", "hid_read_timeout", "hid_set_nonblocking", "hid_send_feature_report",
        "hid_get_feature_report", "hid_close", "hid_get_manufacturer_string", "hid_get_product_string",
        "hid_get_serial_number_string", "hid_get_indexed_string", "hid_error"};
    for (const char* name : names) EXPECT_NE(::dlsym(handle_, name), nullptr) << name;
}

TEST_F(TamselLibrary, SimulatedUsbPortAnswersThroughTheExports) {
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    // Before any _SetUsb there is no link: the call fails instead of crashing.
    EXPECT_EQ(fn<int (*)(const unsigned char*, int, int, IceHandle)>("_ICE_MemoryWrite")(nullptr, 0, 0, 0),
              ICE_PORT_NOT_OPENED);
    ASSERT_NE(fn<void* (*)(int)>("_SetUsb")(ICE_PORT_USB), nullptr);
    ASSERT_EQ(fn<int (*)(int)>("_Open")(ICE_PORT_USB), 1);
    EXPECT_EQ(fn<int (*)(int)>("_Hand")(1), 1);
    const unsigned char code[4] = {1, 2, 3, 4};
    EXPECT_EQ(fn<int (*)(const unsigned char*, int, int, IceHandle)>("_ICE_MemoryWrite")(code, 0x10, 4, 0), ICE_OK);
    unsigned char back[4] = {0};
    EXPECT_EQ(fn<int (*)(unsigned char*, int, int, IceHandle)>("_ICE_MemoryRead")(back, 0x10, 4, 0), ICE_OK);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 4), std::vector<unsigned char>(code, code + 4));
    EXPECT_EQ(fn<int (*)(void)>("_Close")(), 1);
}

}  // namespace
