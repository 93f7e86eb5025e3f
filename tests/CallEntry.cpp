#include "CallEntry.h"

#if defined(_WIN32) && !defined(_WIN64)
extern "C" std::uint32_t CallWithWords(void* entry, const std::uintptr_t* words, int count, std::int32_t* imbalance);

// Pushes the words last first, calls, and reports esp after the call minus
// esp before the pushes; esi, callee-saved, keeps the latter.
__asm__(
    ".text\n"
    ".globl _CallWithWords\n"
    "_CallWithWords:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  movl %esp, %esi\n"
    "  movl 12(%ebp), %edi\n"
    "  movl 16(%ebp), %ecx\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%edi,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %esi, %ecx\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  movl %esi, %esp\n"
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

EntryCall CallEntry(void* entry, std::span<const std::uintptr_t> words) {
  std::int32_t imbalance = 0;
  const std::uint32_t result = CallWithWords(entry, words.data(), static_cast<int>(words.size()), &imbalance);
  return {result, imbalance};
}
#else
EntryCall CallEntry(void* entry, std::span<const std::uintptr_t> w) {
  using W = std::uintptr_t;
  switch (w.size()) {
    case 0: return {reinterpret_cast<W (*)()>(entry)(), 0};
    case 1: return {reinterpret_cast<W (*)(W)>(entry)(w[0]), 0};
    case 2: return {reinterpret_cast<W (*)(W, W)>(entry)(w[0], w[1]), 0};
    case 3: return {reinterpret_cast<W (*)(W, W, W)>(entry)(w[0], w[1], w[2]), 0};
    case 4: return {reinterpret_cast<W (*)(W, W, W, W)>(entry)(w[0], w[1], w[2], w[3]), 0};
    case 5: return {reinterpret_cast<W (*)(W, W, W, W, W)>(entry)(w[0], w[1], w[2], w[3], w[4]), 0};
    case 6: return {reinterpret_cast<W (*)(W, W, W, W, W, W)>(entry)(w[0], w[1], w[2], w[3], w[4], w[5]), 0};
    default: return {reinterpret_cast<W (*)(W, W, W, W, W, W, W)>(entry)(w[0], w[1], w[2], w[3], w[4], w[5], w[6]), 0};
  }
}
#endif
