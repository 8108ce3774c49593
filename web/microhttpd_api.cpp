#include "web/microhttpd_api.hpp"

#include <dlfcn.h>

namespace qvo {
namespace {

constexpr const char* kLibrary = "libmicrohttpd.so.12";

// Each call is looked up; missing names the first that is not there.
template <typename Function>
bool Resolve(void* library, const char* name, Function& function, const char*& missing) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) missing = name;
  return function != nullptr;
}

const char* MissingCall(void* library, MicroHttpdApi& api) {
  const char* missing = nullptr;
  const bool all =
      Resolve(library, "MHD_start_daemon", api.start_daemon, missing) &&
      Resolve(library, "MHD_stop_daemon", api.stop_daemon, missing) &&
      Resolve(library, "MHD_lookup_connection_value", api.lookup_connection_value, missing) &&
      Resolve(library, "MHD_get_connection_info", api.get_connection_info, missing) &&
      Resolve(library, "MHD_create_response_from_buffer", api.create_response_from_buffer,
              missing) &&
      Resolve(library, "MHD_create_response_from_callback", api.create_response_from_callback,
              missing) &&
      Resolve(library, "MHD_add_response_header", api.add_response_header, missing) &&
      Resolve(library, "MHD_queue_response", api.queue_response, missing) &&
      Resolve(library, "MHD_destroy_response", api.destroy_response, missing) &&
      Resolve(library, "MHD_suspend_connection", api.suspend_connection, missing) &&
      Resolve(library, "MHD_resume_connection", api.resume_connection, missing);
  return all ? nullptr : missing;
}

Result<MicroHttpdApi> Load() {
  // Never unloaded: its threads and callbacks may outlive any one server.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return Error{0, why ? why : kLibrary};
  }
  MicroHttpdApi api{};
  if (const char* missing = MissingCall(library, api)) {
    return Error{0, std::string(kLibrary) + " has no " + missing};
  }
  return api;
}

}  // namespace

Result<const MicroHttpdApi*> LoadMicroHttpd() {
  static const Result<MicroHttpdApi> loaded = Load();
  if (!loaded.ok()) return loaded.error();
  return &loaded.value();
}

}  // namespace qvo
