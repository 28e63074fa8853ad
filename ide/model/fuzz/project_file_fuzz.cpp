// The IDE's project and device readers on arbitrary files. A project file is
// opened, saved elsewhere and opened again: the file list comes back the
// same; a file refused as no project leaves the project closed. A device
// file is read into a record whose tables match their counts.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "ide/model/device_info.h"
#include "ide/model/project.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

using namespace quenlor;
using namespace quenlor::ide;

namespace {

// The input as a file; no flush to disk, which would slow the fuzzer down.
void putFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

struct Setup {
    ScopedTempDir dir{"fuzz"};
    ProjectSettings settings;
    Setup() {
        settings.folders.installDir = joinPath(dir.path(), "install");
        settings.folders.userDeviceDir = joinPath(dir.path(), "user");
        settings.ideVersion = "1.0.0.0";
        for (const char* folder : {"install/Device", "install/CIF", "project/sub", "copy"})
            if (!makeDirectories(joinPath(dir.path(), folder))) std::abort();
        if (!writeFileAtomically(joinPath(settings.folders.installDir, "Device/FZ.dev"),
                                 "[General]\r\nFlag=IDE\r\nDevice=FZ\r\n[Ombrel]\r\nOptionWords=2\r\n"))
            std::abort();
        settings.deviceNames = {"FZ", "FUZZ"};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The same bytes as a device file.
    const std::string device = joinPath(setup.settings.folders.installDir, "Device/FUZZ.dev");
    putFile(device, bytes);
    CDeviceInfo info;
    if (info.ReadDeviceFile("FUZZ", setup.settings.folders)) {
        if (info.registerGroups.size() != info.registerGroupCount || info.optionWordCount > 16) std::abort();
        for (const auto& group : info.registerGroups)
            if (group.registerCount >= 0 && group.registers.size() != static_cast<size_t>(group.registerCount)) std::abort();
    }

    const std::string file = joinPath(setup.dir.path(), "project/p.tzp");
    const std::string copy = joinPath(setup.dir.path(), "copy/q.tzp");
    putFile(file, bytes);
    CProject project(setup.settings);
    if (!project.Load(file)) {
        // A refused file leaves the project closed and the file untouched.
        if (project.isOpen || !project.projectPath.empty()) std::abort();
        return 0;
    }
    if (project.Save(copy)) {
        CProject again(setup.settings);
        if (!again.Load(copy)) std::abort();   // what a save writes always opens
        if (again.files() != project.files() || again.powerSupply != project.powerSupply) std::abort();
    }
    return 0;
}
