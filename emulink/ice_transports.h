#pragma once
// The library's one C++ entry beside its flat exports: where a program that
// composes a simulated emulator hands the library its transports (as the
// programmer's hardware library takes its simulated bench). The library holds
// no simulator of its own.
#include <functional>
#include <memory>
#include <string>

#include "emulink/tamsel.h"

namespace quenlor::emulink {

class HidBackend;
class DriverDeviceHost;

struct IceTransports {
    std::shared_ptr<HidBackend> hid;         // none: no USB emulator
    std::shared_ptr<DriverDeviceHost> driver;  // none: no driver device
    std::function<std::string(int comNumber)> comPath;  // none: the system's COM paths
};

using IceTransportsMaker = std::function<IceTransports()>;

// While QUENLOR_SIMULATE=1, each new link and each count of the USB emulators
// takes its transports from `maker`; a program without one finds no emulator
// then and says so on the standard error. The current link, built on the
// transports this replaces, is closed and deleted.
TAMSEL_API void setSimulatedTransportsMaker(IceTransportsMaker maker);

}  // namespace quenlor::emulink
