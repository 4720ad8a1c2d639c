#!/bin/sh
# Fails when an object of the probe needs the C++ library, the heap or
# constructors run at start-up. Usage: check_portable.sh STAMP OBJECT...
stamp=$1
shift
bad=0
for obj in "$@"; do
  # Undefined references to the C++ library or the heap.
  refs=$(nm -u "$obj" | awk '{print $2}' | grep -E '^(_ZSt|_ZNSt|_ZNKSt|_Znw|_Zna|_Zdl|_Zda|__cxa_|__gxx_personality|malloc$|calloc$|realloc$|free$)' || true)
  if [ -n "$refs" ]; then
    echo "$obj: needs what the probe may not use:" $refs >&2
    bad=1
  fi
  # Static state must be zero or constant at start, never built by code.
  ctors=$(nm "$obj" | grep -E '_GLOBAL__sub_I_' || true)
  if [ -n "$ctors" ]; then
    echo "$obj: static state initialised at run time" >&2
    bad=1
  fi
done
[ $bad -eq 0 ] || exit 1
touch "$stamp"
