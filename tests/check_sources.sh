#!/bin/sh
# Fails unless every compiled source includes fp_contract.hpp before anything
# else: the no-fused-multiply-add policy must hold in every build, and a pragma
# only covers what follows it.
root="$1"
status=0
for f in "$root"/src/*/*.cpp; do
  [ -f "$f" ] || continue
  first=$(grep -m 1 '^[[:space:]]*#[[:space:]]*include' "$f")
  case "$first" in
    *'"fp_contract.hpp"'*) ;;
    *) echo "${f#"$root"/}: first include is not \"fp_contract.hpp\""; status=1 ;;
  esac
done
if [ $status -eq 0 ]; then echo "sources: fp_contract.hpp included first everywhere"; fi
exit $status
