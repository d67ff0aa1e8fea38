// opaque_barrier: tells the compiler that a value is read and may have been
// changed by code it cannot see, at no run-time cost.
//
// It is an empty asm statement: it emits no instruction, no call and no
// fence. What it does is constrain the optimiser: the value passed in is an
// input and an output of the statement, and the "memory" clobber says that
// any memory reachable by the program may have been read or written. So a
// value that went through the barrier is unknown at compile time (nothing
// computed from it can be folded), and a pointer that went through it may
// point to memory that has changed (nothing read through it can be hoisted
// out of a loop).
//
// The operand lives where it already is: a general register for an integer
// or a pointer, a vector register for a floating-point value, memory for an
// object. A constraint of the wrong register class would make the compiler
// move the value to satisfy it, which would cost an instruction.
#pragma once

#include <type_traits>

namespace quendrix {

#if !defined(__GNUC__)
#error "opaque_barrier needs GNU-style inline assembly (GCC or Clang)"
#endif

template <typename T>
inline void opaque_barrier(T& value) noexcept {
  static_assert(!std::is_const_v<T>, "the barrier may change the value, so it must be writable");
  if constexpr (std::is_floating_point_v<T>) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("" : "+x"(value) : : "memory");
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("" : "+w"(value) : : "memory");
#else
    asm volatile("" : "+m"(value) : : "memory");
#endif
  } else if constexpr (std::is_scalar_v<T>) {
    asm volatile("" : "+r"(value) : : "memory");
  } else {
    asm volatile("" : "+m"(value) : : "memory");
  }
}

}  // namespace quendrix
