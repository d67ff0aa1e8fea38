// opaque_barrier: tells the compiler that a value is read and may have been
// changed by code it cannot see.
//
// So a value that went through the barrier is unknown at compile time
// (nothing computed from it can be folded), and a pointer that went through
// it may point to memory that has changed (nothing read through it can be
// hoisted out of a loop). There are two forms (model/compiler_forms.hpp
// picks one):
//
// The GNU form, for GCC and Clang, costs nothing at run time. It is an empty
// asm statement: no instruction, no call, no fence. The value passed in is an
// input and an output of the statement, and the "memory" clobber says that
// any memory reachable by the program may have been read or written. The
// operand lives where it already is: a general register for an integer or a
// pointer, a vector register for a floating-point value, memory for an
// object. A constraint of the wrong register class would make the compiler
// move the value to satisfy it, which would cost an instruction.
//
// The portable form, in standard C++, is what Microsoft's compiler (which
// has no inline assembly on x86-64) builds; see below for what it costs.
#pragma once

#include <type_traits>

#include "model/compiler_forms.hpp"

#if !QUENDRIX_GNU_FORMS
#include <atomic>
#include <memory>
#endif

namespace quendrix {

#if QUENDRIX_GNU_FORMS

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

#else

// The portable form.
//
// A number goes through a volatile copy: the compiler must store it and load
// it back, and may assume nothing about the value it loads. Cost: one store
// and one load, on the stack.
//
// A pointer or an object has its address passed to OPAQUE_ESCAPE, a function
// called through a volatile pointer: the compiler must load the pointer and
// call whatever it holds, so it cannot know what the call does with the
// address (not even with link-time optimisation, which sees through an
// ordinary function in another file). The call may read the value, change
// it, and keep the address, so everything reachable from it may change at
// any later call. Cost: one load and one indirect call of an empty
// function, which also makes the compiler save the registers that a call
// may change.
//
// The compiler-only fence after either (std::atomic_signal_fence, which
// Microsoft's library implements as _ReadWriteBarrier) emits no instruction;
// it keeps the compiler from moving memory accesses across the barrier.
//
// In the benchmark's timed loop that is one store and load (the phase step
// of the sine arguments) and one call (the sensor array's address) per step.
using EscapeFunction = void (*)(const volatile void* address) noexcept;

inline void escape_nothing(const volatile void* /*address*/) noexcept {}

// Constant for the program, unknown to the compiler: a volatile object may
// change by means it cannot see.
inline constinit const volatile EscapeFunction OPAQUE_ESCAPE = escape_nothing;

template <typename T>
inline void opaque_barrier(T& value) noexcept {
  static_assert(!std::is_const_v<T>, "the barrier may change the value, so it must be writable");
  if constexpr (std::is_arithmetic_v<T>) {
    volatile T copy = value;
    value = copy;
  } else {
    OPAQUE_ESCAPE(std::addressof(value));
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

#endif

}  // namespace quendrix
