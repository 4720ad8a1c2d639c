// The one place where the probe's C++ differs between the host compiler
// and Open Watcom's 16-bit wpp, which predates C++11.
#ifndef HDCPROBE_MACHINE_PORTABLE_H
#define HDCPROBE_MACHINE_PORTABLE_H

// PROBE_CONSTEXPR lets the host build static texts and records at compile
// time (no start-up code); wpp runs the same constructors at start-up.
// PROBE_ZEROED(member) zeroes an array member in a constructor's
// initialiser list where the compiler can; wpp cannot initialise array
// members, and the probe never reads past a text's length anyway.
#if defined(__WATCOMC__)
#define PROBE_CONSTEXPR
#define PROBE_ZEROED(member)
#else
#define PROBE_CONSTEXPR constexpr
#define PROBE_ZEROED(member) , member()
#endif

#endif
