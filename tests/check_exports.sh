#!/bin/sh
# Fails unless the shared library exports exactly the routines declared in the
# public header, under their plain (unmangled) names, and no other function
# but the extra names given after the header (R_init_chaosbox in the package).
lib="$1"; header="$2"; shift 2
want=$( { sed -n 's/^CHAOSBOX_EXPORT[^(]*[ *]\([A-Za-z0-9_]*\)(.*/\1/p' "$header"
          for name in "$@"; do echo "$name"; done; } | sort)
have=$(nm -D --defined-only "$lib" | awk '$2 == "T" || $2 == "W" || $2 == "i" { print $3 }' | sort)
status=0
extra=$(printf '%s\n' "$have" | grep -vxF "$want")
missing=$(printf '%s\n' "$want" | grep -vxF "$have")
if [ -n "$extra" ]; then echo "exported but not declared:" $extra; status=1; fi
if [ -n "$missing" ]; then echo "declared but not exported:" $missing; status=1; fi
count=$(sed -n 's/^CHAOSBOX_EXPORT[^(]*[ *]\([A-Za-z0-9_]*\)(.*/\1/p' "$header" | grep -c .)
if [ "$count" -ne 18 ]; then echo "header declares $count routines, expected 18"; status=1; fi
if [ $status -eq 0 ]; then echo "exports: exactly the $count declared routines${1:+ and $*}"; fi
exit $status
