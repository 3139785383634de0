#include "module_loader.h"

#include <dlfcn.h>

namespace qvhost {

std::string Module::load(const std::string& path) {
    unload();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* err = dlerror();
        return err ? err : "dlopen failed";
    }
    sb = reinterpret_cast<qvSbFn>(dlsym(handle_, "sb"));
    sa = reinterpret_cast<qvSaFn>(dlsym(handle_, "sa"));
    if (!sb || !sa) {
        unload();
        return "module lacks sa or sb";
    }
    return std::string();
}

void Module::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    sb = nullptr;
    sa = nullptr;
}

void* Module::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace qvhost
