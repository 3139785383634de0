// Loads a built server module the way a game does: dlopen, then the two
// plain-named entry points.
#ifndef QV_HOST_MODULE_LOADER_H
#define QV_HOST_MODULE_LOADER_H

#include <string>

#include "qv/qvsv.h"

namespace qvhost {

class Module {
public:
    Module() = default;
    ~Module() { unload(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Empty on success, else the loader's complaint.
    std::string load(const std::string& path);
    void unload();
    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* name) const;

    qvSbFn sb = nullptr;
    qvSaFn sa = nullptr;

private:
    void* handle_ = nullptr;
};

}  // namespace qvhost

#endif
