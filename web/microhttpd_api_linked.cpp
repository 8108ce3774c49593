#include "web/microhttpd_api.hpp"

namespace qvo {

// Windows: the library is linked in (built static from Debian's sources without HTTPS, so it
// brings no TLS library and costs an applet without the view no memory worth loading late).
Result<const MicroHttpdApi*> LoadMicroHttpd() {
  static const MicroHttpdApi api{&MHD_start_daemon,
                                 &MHD_stop_daemon,
                                 &MHD_lookup_connection_value,
                                 &MHD_get_connection_info,
                                 &MHD_create_response_from_buffer,
                                 &MHD_create_response_from_callback,
                                 &MHD_add_response_header,
                                 &MHD_queue_response,
                                 &MHD_destroy_response,
                                 &MHD_suspend_connection,
                                 &MHD_resume_connection};
  return &api;
}

}  // namespace qvo
