/*
 * Keeps the process-wide settings that new links are built from, and the global object that owns
 * the current link. One mutex guards the installed environment, the simulated-transports maker and
 * the message-box handler, and each of these lives in a function-local static.
 * currentLinkEnvironment starts from the default (the real HID backend, or simulated transports
 * when requested) and overlays any non-empty members installed by setLinkEnvironment.
 * Tamsel::setUsb builds a HID link or a port link from that result.
 */
#include "ice_link.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>

#include "emulink/hid_transport.h"
#include "emulink/ice_hid_link.h"
#include "emulink/ice_port_link.h"
#include "emulink/ice_transports.h"
#include "platform/com_port.h"
#include "platform/simulation.h"

namespace quenlor::emulink {
namespace {

std::mutex& environmentMutex() {
    static std::mutex m;
    return m;
}

std::optional<LinkEnvironment>& installedEnvironment() {
    static std::optional<LinkEnvironment> env;
    return env;
}

IceTransportsMaker& simulatedMaker() {
    static IceTransportsMaker maker;
    return maker;
}

MessageBoxHandler& installedMessageBox() {
    static MessageBoxHandler handler;
    return handler;
}

// Reads up to two hex digits as a number, stopping at the first other character.
uint8_t hexByte(std::string_view s) {
    // Only the first two characters count, and from_chars leaves v at 0 when the text does not
    // start with a hex digit: "7" gives 0x07, "AB12" gives 0xAB, "zz" gives 0.
    const std::string_view digits = s.substr(0, 2);
    unsigned v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    return static_cast<uint8_t>(v);
}

}  // namespace

LinkEnvironment defaultLinkEnvironment() {
    LinkEnvironment env;
    env.comPath = comPortPath;
    // Without simulation, the real HID backend is used and no driver host is set.
    if (!simulationRequested()) {
        env.hid = makeHidapiBackend();
        return env;
    }
    // The maker is copied under the lock and called after the lock is released, so a maker may
    // itself call functions here that take the lock.
    IceTransportsMaker maker;
    {
        std::lock_guard lock(environmentMutex());
        maker = simulatedMaker();
    }
    if (!maker) {
        // Warns once per process. The returned environment then has no HID backend, so Open on a
        // HID link fails.
        static std::once_flag said;
        std::call_once(said, [] {
            std::fprintf(stderr, "simulation: this program was built without the simulated emulator\n");
        });
        return env;
    }
    IceTransports t = maker();
    env.hid = std::move(t.hid);
    env.driver = std::move(t.driver);
    // If the simulator supplies no COM path, the real one is kept.
    if (t.comPath) env.comPath = std::move(t.comPath);
    return env;
}

void setSimulatedTransportsMaker(IceTransportsMaker maker) {
    // Drops the current link first, so no link built on the previous maker's transports stays
    // live.
    theUsbApp.reset();
    std::lock_guard lock(environmentMutex());
    simulatedMaker() = std::move(maker);
}

void setLinkEnvironment(const LinkEnvironment& environment) {
    std::lock_guard lock(environmentMutex());
    installedEnvironment() = environment;
}

void resetLinkEnvironment() {
    std::lock_guard lock(environmentMutex());
    installedEnvironment().reset();
}

LinkEnvironment currentLinkEnvironment() {
    LinkEnvironment env = defaultLinkEnvironment();
    std::lock_guard lock(environmentMutex());
    // Only non-empty members override the default. portTimings has no empty state, so it is always
    // taken from the installed environment.
    if (const auto& installed = installedEnvironment()) {
        if (installed->hid) env.hid = installed->hid;
        if (installed->driver) env.driver = installed->driver;
        if (installed->comPath) env.comPath = installed->comPath;
        if (installed->messageBox) env.messageBox = installed->messageBox;
        env.portTimings = installed->portTimings;
    }
    return env;
}

void setMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(environmentMutex());
    installedMessageBox() = std::move(handler);
}

// By default Write and Read do nothing and report success.
bool IceLink::Write(const uint8_t*, int, int) { return true; }
bool IceLink::Read(uint8_t*, int, int) { return true; }

// The first two characters give the high byte and the last two give the low byte: "12AB" gives
// high 0x12 and low 0xAB, and a two-character text gives the same byte to both. A null text yields
// zeros but still marks a password as set.
void IceLink::SetPassword(const char* text) {
    const std::string_view t = text ? std::string_view(text) : std::string_view();
    passwordHigh_ = hexByte(t);
    passwordLow_ = hexByte(t.size() > 2 ? t.substr(t.size() - 2) : t);
    passwordSet_ = 1;
}

int IceLink::MessageBox(const std::string& text, unsigned type) {
    // An unusable link shows nothing and answers 0. Otherwise the handler tried first is the
    // environment's, then the global one, then standard error.
    if (!usable_) return 0;
    if (env_.messageBox) return env_.messageBox(text, type);
    MessageBoxHandler handler;
    {
        std::lock_guard lock(environmentMutex());
        handler = installedMessageBox();
    }
    if (handler) return handler(text, type);
    std::cerr << "Tamsel: " << text << std::endl;
    return kIdOk;
}

Tamsel::~Tamsel() { reset(); }

// Does nothing when there is no link.
void Tamsel::reset() {
    if (link_) link_->Close();
    link_.reset();
}

IceLink* Tamsel::setUsb(int port) {
    reset();
    LinkEnvironment env = currentLinkEnvironment();
    // Any port other than ICE_PORT_USB gets a port link. The environment is captured at creation,
    // so a later setLinkEnvironment affects only links created after it.
    if (port == ICE_PORT_USB)
        link_ = std::make_unique<IceHidLink>(std::move(env));
    else
        link_ = std::make_unique<IcePortLink>(std::move(env));
    return link_.get();
}

Tamsel theUsbApp;

}  // namespace quenlor::emulink
