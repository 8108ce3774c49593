#pragma once
#include <cstdint>
#include <string>

namespace qvo::fake {

// The bytes a V1.158 client keeps where readers look for them: the character pointer, the
// 21 name bytes and the character object, all at 32-bit addresses of this process.
struct ClientImage {
  uint8_t* name = nullptr;               // 21 bytes
  uint32_t* characterPointer = nullptr;  // holds characterAddress, or 0
  uint8_t* character = nullptr;          // the character object
  uint32_t characterAddress = 0;
};

// Claims the client addresses in this process; an empty image (name == nullptr) on failure,
// with the reason in error.
ClientImage ClaimClientImage(std::string& error);

// Lets any process of the same user read this one's memory.
void AllowReaders();

// Runs another program in this process's place (its path, then its arguments), as a client
// that execs one would; returns only when it cannot (and always on Windows).
void RunInstead(const std::string& commandLine);

// Makes this process non-dumpable, as a program of other rights is: then only a reader with
// CAP_SYS_PTRACE may read it, even of the same user. False where there is no such thing.
bool ForbidDumps();

}  // namespace qvo::fake
