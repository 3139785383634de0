#!/usr/bin/env bash
# Fails when the built module needs a library beside the C library's own
# files, or a C library symbol newer than GLIBC_2.17; names what it found.
set -uo pipefail
module=${1:?usage: check_module_deps.sh MODULE}
floor=2.17
allowed=" libc.so.6 libdl.so.2 libm.so.6 ld-linux.so.2 "
status=0

while read -r lib; do
  case "$allowed" in
    *" $lib "*) ;;
    *) echo "needs library: $lib"; status=1 ;;
  esac
done < <(objdump -p "$module" | awk '$1 == "NEEDED" { print $2 }')

newer() {  # true when version $1 is above $floor
  [ "$(printf '%s\n%s\n' "$1" "$floor" | sort -V | tail -n1)" != "$floor" ]
}

while read -r version name; do
  case "$version" in
    GLIBC_[0-9]*)
      v=${version#GLIBC_}
      if newer "$v"; then echo "needs $name@$version (newer than GLIBC_$floor)"; status=1; fi ;;
    *) echo "needs $name@$version (not a C library version)"; status=1 ;;
  esac
done < <(objdump -T "$module" | awk '$0 ~ /\*UND\*/ && $0 ~ /\(/ {
  for (i = 1; i <= NF; i++) if ($i ~ /^\(.*\)$/) { v = substr($i, 2, length($i) - 2); print v, $NF } }')

[ $status -eq 0 ] && echo "$module: only the C library's files, nothing above GLIBC_$floor"
exit $status
