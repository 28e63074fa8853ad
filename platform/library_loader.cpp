/*
 * Loads one of the product's libraries by file name from the folder holding this code and returns
 * one of its symbols.
 */
#include "platform/library_loader.h"

#include <dlfcn.h>

#include "platform/paths.h"

namespace quenlor {

namespace {

// The folder this library was loaded from; the product's libraries lie together.
std::string productLibraryFolder() {
    Dl_info self{};
    // When dladdr cannot name this code's file, the executable's folder is used.
    if (!::dladdr(reinterpret_cast<void*>(&productEntryPoint), &self) || !self.dli_fname) return executableDir();
    return parentPath(self.dli_fname);
}

}  // namespace

void* productEntryPoint(const char* library, const char* symbol, std::string& reason) {
    const std::string path = joinPath(productLibraryFolder(), library);
    // RTLD_NOW binds every symbol at load, so a missing dependency fails here; RTLD_NODELETE keeps
    // the library mapped.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    void* entry = handle ? ::dlsym(handle, symbol) : nullptr;
    if (!entry) {
        const char* error = ::dlerror();
        reason = error ? error : path + ": no " + symbol;
    }
    return entry;
}

}  // namespace quenlor
