#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace qvo {

// The frame file of --lcd file: is written by a small process of its own, so that the applet
// itself may create, rename and remove no file at all: its only way to the file system's
// changes is to hand that process a frame, which it puts at the frame path (a new file
// renamed over it). The writer holds no capability, runs under the same system-call filter
// with new files allowed, ignores the terminal's stop signals and ends with the applet.

// Starts the writer for path, as the applet's user of that moment. Before any thread starts.
// A failure's code is the system's error number; the writer then does not run.
Status StartFrameFileWriter(const std::string& path);

// The writer's answer for bytes written to path; nothing when no writer serves path.
std::optional<Status> ReplaceThroughFrameFileWriter(const std::string& path,
                                                    std::string_view bytes);

}  // namespace qvo
