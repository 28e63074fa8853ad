/*
 * Lets tests make chosen calls of the emulator library fail without reaching it. BreakingApi
 * forwards each IceApi call to real(). For the calls that consult fails, a rule returning true
 * makes the call answer 0 or ICE_NO_REPLY instead. The setup flags, Close, MessageBox and the
 * handle calls are always forwarded. FailRule guards its rule with a mutex, so a test can swap it
 * while a session's worker calls through.
 */
#pragma once
// The emulator link's exports for tests: every call the debugger makes goes
// to the real library unless the test names it to fail, in which case it
// answers as a silent emulator would, without reaching it.
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "ide/debug/ice_api.h"

namespace quenlor::ide::test {

// (call, its address or first argument) -> fail it. The test sets it while
// a session's worker may be asking it.
class FailRule {
public:
    using Rule = std::function<bool(const std::string& call, int address)>;
    FailRule& operator=(Rule rule) {
        std::lock_guard lock(mutex_);
        rule_ = std::move(rule);
        return *this;
    }
    // The rule is copied under the lock and called outside it, so a slow rule never holds the lock
    // against an assignment; an empty rule fails nothing.
    bool operator()(const std::string& call, int address) const {
        Rule rule;
        {
            std::lock_guard lock(mutex_);
            rule = rule_;
        }
        return rule && rule(call, address);
    }

private:
    mutable std::mutex mutex_;
    Rule rule_;
};

class BreakingApi final : public IceApi {
public:
    FailRule fails;
    // An empty function: every call reaches the library again.
    void failNothing() { fails = nullptr; }

    void SetUsb(int port) override { real().SetUsb(port); }
    // The second argument of fails is the port for Open and the mode for Hand; both answer 0 when
    // failed.
    int Open(int port) override { return fails("Open", port) ? 0 : real().Open(port); }
    void Close() override { real().Close(); }
    void SetIcePort(int port) override { real().SetIcePort(port); }
    void SetPassword(const std::string& text) override { real().SetPassword(text); }
    void SetMtpFlag(int flag) override { real().SetMtpFlag(flag); }
    void SetSetIceVerFlag(int flag) override { real().SetSetIceVerFlag(flag); }
    int MessageBox(const std::string& text, unsigned style) override { return real().MessageBox(text, style); }
    int Hand(int mode) override { return fails("Hand", mode) ? 0 : real().Hand(mode); }
    IceHandle OpenHandle() override { return real().OpenHandle(); }
    void CloseHandle(IceHandle handle) override { real().CloseHandle(handle); }
    // Memory calls pass their address, so a rule can fail the read or write of one address only.
    int MemoryWrite(const uint8_t* s, int a, int n, IceHandle h) override {
        return fails("MemoryWrite", a) ? ICE_NO_REPLY : real().MemoryWrite(s, a, n, h);
    }
    int MemoryRead(uint8_t* d, int a, int n, IceHandle h) override {
        return fails("MemoryRead", a) ? ICE_NO_REPLY : real().MemoryRead(d, a, n, h);
    }
    int EepromWrite(const uint8_t* s, int a, int n, IceHandle h) override {
        return fails("EepromWrite", a) ? ICE_NO_REPLY : real().EepromWrite(s, a, n, h);
    }
    // Calls without an address pass 0.
    int Reset() override { return fails("Reset", 0) ? ICE_NO_REPLY : real().Reset(); }
    int Run() override { return fails("Run", 0) ? ICE_NO_REPLY : real().Run(); }
    // GetStatus and SendCif answer 0 when failed, not ICE_NO_REPLY, and the status buffer is not
    // written.
    int GetStatus(uint8_t* status) override { return fails("GetStatus", 0) ? 0 : real().GetStatus(status); }
    int ClearBreakpoint(int a, int k) override {
        return fails("ClearBreakpoint", a) ? ICE_NO_REPLY : real().ClearBreakpoint(a, k);
    }
    int Halt() override { return fails("Halt", 0) ? ICE_NO_REPLY : real().Halt(); }
    int StepInto() override { return fails("StepInto", 0) ? ICE_NO_REPLY : real().StepInto(); }
    int SetBreakpoint(int a, int k) override {
        return fails("SetBreakpoint", a) ? ICE_NO_REPLY : real().SetBreakpoint(a, k);
    }
    int SetVer(int w) override { return fails("SetVer", 0) ? ICE_NO_REPLY : real().SetVer(w); }
    // SetVerMtp is matched on its third argument, SetMcuPower on its power value.
    int SetVerMtp(int a, int b, int c, int d) override {
        return fails("SetVerMtp", c) ? ICE_NO_REPLY : real().SetVerMtp(a, b, c, d);
    }
    int VppOff(int v) override { return fails("VppOff", 0) ? ICE_NO_REPLY : real().VppOff(v); }
    int SetMcuPower(int p) override { return fails("SetMcuPower", p) ? ICE_NO_REPLY : real().SetMcuPower(p); }
    int PowerDown() override { return fails("PowerDown", 0) ? ICE_NO_REPLY : real().PowerDown(); }
    int SendCif(const uint8_t* s, int n) override { return fails("SendCif", 0) ? 0 : real().SendCif(s, n); }

private:
    // Every forwarded call goes to the IceApi that tamselApi() returns.
    static IceApi& real() { return tamselApi(); }
};

}  // namespace quenlor::ide::test
