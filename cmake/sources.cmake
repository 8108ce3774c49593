# Source lists, one a floor (see check_layers.cmake), ground first; each folder is one library
# (the root CMakeLists.txt). A system's own folder (platform/linux, lcd/windows ...) joins its
# floor's list on that system only.
set(QVO_PLATFORM_SOURCES
  platform/steady_time.cpp
  platform/process_list.cpp
  platform/lcd_keyboard.cpp
)

set(QVO_CLIENT_SOURCES
  client/level_table.cpp
  client/scan_clients.cpp
  client/read_character.cpp
)

set(QVO_SESSION_SOURCES
  session/cp1252_to_utf8.cpp
  session/experience_position.cpp
  session/gain_window.cpp
  session/session_tracker.cpp
  session/session_book.cpp
)

set(QVO_RENDER_SOURCES
  render/canvas_store.cpp
  render/drawing_state.cpp
  render/paint.cpp
  render/fill_box.cpp
  render/draw_line.cpp
  render/flood_fill.cpp
  render/draw_text.cpp
  render/font.cpp
  render/font_data_tiny5.cpp
)

set(QVO_PAGES_SOURCES
  pages/gauge.cpp
  pages/stats_page.cpp
  pages/status_page.cpp
  pages/session_page.cpp
  pages/page_inputs.cpp
)

set(QVO_LCD_SOURCES
  lcd/lcd_choices.cpp
  lcd/lcd_connection.cpp
  lcd/lcd_sdk_front.cpp
  lcd/backends/file_backend.cpp
  lcd/backends/first_answering_backend.cpp
  lcd/backends/daemon_front_watch.cpp
  lcd/frame_exchange.cpp
  lcd/window_layout.cpp
  lcd/backends/g15daemon_backend.cpp
  lcd/backends/terminal_art.cpp
  lcd/backends/terminal_backend.cpp
  lcd/backends/hidraw_report.cpp
  lcd/backends/hidraw_backend.cpp
)

# The web view (--web). Its portable part, checked as the core is (check_layers.cmake): the
# address and the peer rules, which the command line and the checks of a peer use, and the
# session numbers' text.
set(QVO_PORTABLE_WEB_SOURCES
  web/web_address.cpp
  web/peer_shares.cpp
  web/json_text.cpp
  web/session_history.cpp
  web/session_json.cpp
  web/view_channel_message.cpp
)
# Then the part with threads, and the server side: libmicrohttpd (opened when asked for on
# Linux, linked in on Windows) and libspng.
set(QVO_WEB_SOURCES ${QVO_PORTABLE_WEB_SOURCES}
  web/frame_event.cpp
  web/request_rules.cpp
  web/view_page.cpp
  web/web_server.cpp
  web/web_view.cpp
  web/applet_web_view.cpp
  web/frame_png.cpp
)
# Windows serves the view from the applet's own threads; Linux from a process of its own.
if(WIN32)
  list(APPEND QVO_WEB_SOURCES web/microhttpd_api_linked.cpp web/web_view_display_in_process.cpp)
else()
  list(APPEND QVO_WEB_SOURCES web/microhttpd_api.cpp web/linux/web_view_process_linux.cpp)
endif()

set(QVO_APP_SOURCES
  app/app_pages.cpp
  app/lcd_frame.cpp
  app/client_index.cpp
  app/background_reads.cpp
  app/command_line.cpp
  app/launch_loop_host.cpp
  app/main_loop.cpp
  app/csv_row.cpp
  app/log_time_texts.cpp
  app/log_rows.cpp
  app/character_log.cpp
)

if(WIN32)
  list(APPEND QVO_PLATFORM_SOURCES
    platform/windows/applet_window.cpp
    platform/windows/clock_windows.cpp
    platform/windows/directinput_keyboard.cpp
    platform/windows/directx_session.cpp
    platform/windows/keyboard_data_format.cpp
    platform/windows/launched_command_windows.cpp
    platform/windows/process_confinement_windows.cpp
    platform/windows/platform_services_windows.cpp
    platform/windows/process_control_windows.cpp
    platform/windows/process_list_windows.cpp
    platform/windows/process_memory_windows.cpp
    platform/windows/tcp_socket_windows.cpp
    platform/windows/winsock_start.cpp
    platform/windows/replace_file_windows.cpp
    platform/windows/private_file_windows.cpp
    platform/windows/dpi_awareness.cpp
    platform/windows/server_socket_windows.cpp
    platform/windows/random_bytes_windows.cpp
    platform/windows/peer_owner_windows.cpp
  )
  list(APPEND QVO_LCD_SOURCES
    lcd/windows/logitech_backend.cpp
    lcd/windows/lcd_window.cpp
    lcd/windows/lcd_window_config.cpp
    lcd/windows/lcd_window_paint.cpp
    lcd/windows/lcd_window_view.cpp
    lcd/windows/window_backend.cpp
    lcd/windows/lcd_choices_windows.cpp
  )
  # psapi.dll, DINPUT.DLL, DDRAW.DLL and the vendor's LCD DLL are loaded at run time;
  # dxguid holds the DirectX interface identifiers.
  # iphlpapi: the TCP table that tells a web peer's owner; bcrypt: the web view's token.
  set(QVO_PLATFORM_LIBS ws2_32 dxguid gdi32 user32 iphlpapi bcrypt)
else()
  list(APPEND QVO_PLATFORM_SOURCES
    platform/linux/clock_linux.cpp
    platform/linux/frame_file_writer_linux.cpp
    platform/linux/group_signal_witness_linux.cpp
    platform/linux/launched_command_linux.cpp
    platform/linux/leave_root_linux.cpp
    platform/linux/original_environment_linux.cpp
    platform/linux/own_user_rule_linux.cpp
    platform/linux/exec_identity_linux.cpp
    platform/linux/proc_status_linux.cpp
    platform/linux/process_ancestry_linux.cpp
    platform/linux/process_confinement_linux.cpp
    platform/linux/process_control_linux.cpp
    platform/linux/ptrace_capability_linux.cpp
    platform/linux/syscall_filter_linux.cpp
    platform/linux/open_file_limit_linux.cpp
    platform/linux/process_list_linux.cpp
    platform/linux/process_memory_linux.cpp
    platform/linux/terminal_keys_linux.cpp
    platform/terminal_key_bytes.cpp
    platform/linux/tcp_socket_linux.cpp
    platform/linux/replace_file_linux.cpp
    platform/linux/private_file_linux.cpp
    platform/linux/platform_services_linux.cpp
    platform/linux/random_bytes_linux.cpp
    platform/linux/peer_owner_linux.cpp
    platform/linux/server_socket_linux.cpp
    platform/linux/socket_owner_linux.cpp
    platform/linux/hidraw_node_linux.cpp
    platform/linux/hidraw_opener_linux.cpp
    platform/linux/device_writes_only_linux.cpp
    platform/linux/web_view_process_linux.cpp
  )
  list(APPEND QVO_LCD_SOURCES
    lcd/linux/lcd_choices_linux.cpp
  )
  set(QVO_PLATFORM_LIBS)
endif()
