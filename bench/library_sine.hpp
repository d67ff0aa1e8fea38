// The sine the control loop calls: the double-precision sin of the
// platform's C runtime, the one a program built with the platform's usual
// compiler calls.
//
// The model calls std::sin; how that call reaches the C runtime's function
// is the toolchain's business, settled at link time by one file per
// toolchain. With glibc and with Microsoft's compiler the ordinary link does
// it. MinGW-w64's static math library, however, defines a sin of its own (an
// x87 replacement, several times slower than the C runtime's), which the
// ordinary link would pick; library_sine_mingw.cpp replaces it with a
// forwarder to the C runtime's.
#pragma once

namespace quendrix {

// Makes the sine ready before the first step, so that finding it costs no
// step and a platform without one fails before the run: where the sine must
// be found at run time, finds it now, if not done yet. Raises RunFailure if
// the platform has none.
void prepare_library_sine();

}  // namespace quendrix
