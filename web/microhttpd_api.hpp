#pragma once
#include <microhttpd.h>

#include "platform/result.hpp"

namespace qvo {

// libmicrohttpd's calls, loaded only when the web view is asked for: the library pulls in
// GnuTLS and its kin, about 2.5 MiB of resident memory an applet without the view should
// not carry.
struct MicroHttpdApi {
  decltype(&MHD_start_daemon) start_daemon;
  decltype(&MHD_stop_daemon) stop_daemon;
  decltype(&MHD_lookup_connection_value) lookup_connection_value;
  decltype(&MHD_get_connection_info) get_connection_info;
  decltype(&MHD_create_response_from_buffer) create_response_from_buffer;
  decltype(&MHD_create_response_from_callback) create_response_from_callback;
  decltype(&MHD_add_response_header) add_response_header;
  decltype(&MHD_queue_response) queue_response;
  decltype(&MHD_destroy_response) destroy_response;
  decltype(&MHD_suspend_connection) suspend_connection;
  decltype(&MHD_resume_connection) resume_connection;
};

// The library's calls, loaded on the first use and kept; an Error (code 0) when the library or
// one of its calls is missing.
Result<const MicroHttpdApi*> LoadMicroHttpd();

}  // namespace qvo
