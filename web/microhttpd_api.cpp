#include "web/microhttpd_api.hpp"

#include <dlfcn.h>

namespace qvo {
namespace {

constexpr const char* kLibrary = "libmicrohttpd.so.12";

template <typename Function>
bool Resolve(void* library, const char* name, Function& function, std::string& error) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) error = std::string(kLibrary) + " has no " + name;
  return function != nullptr;
}

bool ResolveAll(void* library, MicroHttpdApi& api, std::string& error) {
  return Resolve(library, "MHD_start_daemon", api.start_daemon, error) &&
         Resolve(library, "MHD_stop_daemon", api.stop_daemon, error) &&
         Resolve(library, "MHD_lookup_connection_value", api.lookup_connection_value, error) &&
         Resolve(library, "MHD_get_connection_info", api.get_connection_info, error) &&
         Resolve(library, "MHD_create_response_from_buffer", api.create_response_from_buffer,
                 error) &&
         Resolve(library, "MHD_create_response_from_callback", api.create_response_from_callback,
                 error) &&
         Resolve(library, "MHD_add_response_header", api.add_response_header, error) &&
         Resolve(library, "MHD_queue_response", api.queue_response, error) &&
         Resolve(library, "MHD_destroy_response", api.destroy_response, error) &&
         Resolve(library, "MHD_suspend_connection", api.suspend_connection, error) &&
         Resolve(library, "MHD_resume_connection", api.resume_connection, error);
}

struct Loaded {
  MicroHttpdApi api{};
  bool ok = false;
  std::string error;
};

Loaded Load() {
  Loaded loaded;
  // Never unloaded: its threads and callbacks may outlive any one server.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    loaded.error = why ? why : kLibrary;
    return loaded;
  }
  loaded.ok = ResolveAll(library, loaded.api, loaded.error);
  return loaded;
}

}  // namespace

const MicroHttpdApi* LoadMicroHttpd(std::string& error) {
  static const Loaded loaded = Load();
  error = loaded.error;
  return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace qvo
