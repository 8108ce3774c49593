#pragma once
#include <cstdint>
#include <type_traits>

namespace qvo {

#if defined(__i386__)
struct CdeclWords {
  uint32_t eax;
  bool kept;  // the callee left its arguments on the stack, as cdecl does
};

// Pushes two argument words, calls, and puts the stack pointer back from a callee-saved
// register whatever the callee did: a stdcall callee pops its own arguments, and compiled
// code that goes on with a shifted stack crashes a little later.
inline CdeclWords CallWithTwoWords(uintptr_t function, const uint32_t (&words)[2]) {
  uint32_t eax, before, after;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "pushl 4(%[words])\n\t"
      "pushl (%[words])\n\t"
      "call *%[function]\n\t"
      "movl %%esp, %%edi\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(eax), "=&S"(before), "=&D"(after)
      : [function] "r"(function), [words] "r"(words)
      : "ecx", "edx", "memory", "cc");
  return {eax, before - after == sizeof words};
}

template <typename T>
uint32_t ArgumentWord(T* pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}
inline uint32_t ArgumentWord(int value) { return static_cast<uint32_t>(value); }
#endif

// Calls a DLL's entry point declared cdecl (at most two word-sized arguments) and stores its
// bool result (false for a void one). Returns false when the callee did not keep to cdecl: at
// 32 bits that is a DLL of the wrong kind, whose result means nothing and which must not be
// called again. A callee without arguments cannot tell, and does no harm either way. 64-bit
// code has one convention only.
template <typename Result, typename... Arguments>
[[nodiscard]] bool CallCdecl(Result (*function)(Arguments...), bool& result,
                             std::type_identity_t<Arguments>... arguments) {
#if defined(__i386__)
  static_assert(sizeof...(Arguments) <= 2, "at most two argument words");
  const uint32_t words[2] = {ArgumentWord(arguments)...};
  const CdeclWords outcome = CallWithTwoWords(reinterpret_cast<uintptr_t>(function), words);
  result = (outcome.eax & 0xFF) != 0;  // a bool comes back in al
  return outcome.kept;
#else
  if constexpr (std::is_void_v<Result>) {
    function(arguments...);
    result = false;
  } else {
    result = function(arguments...);
  }
  return true;
#endif
}

}  // namespace qvo
