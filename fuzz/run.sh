#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into
# build/fuzz and runs them: console lines for FUZZ_SECONDS (60 by default),
# ban files for BAN_FUZZ_SECONDS (30), security information for
# SECURITY_FUZZ_SECONDS (30), web requests for WEB_FUZZ_SECONDS (30).
# Exits non-zero when the build fails
# or a run finds a crash, leak or UB.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz
seconds=${FUZZ_SECONDS:-60}
rm -rf "$out/obj"
mkdir -p "$out/obj" "$out/corpus" "$out/artifacts"

flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -Wall -Wextra
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Iinclude -Isrc)
mapfile -t sources < <(find src -name '*.cpp' | sort)
targets=(command_fuzz ban_file_fuzz security_info_fuzz web_request_fuzz)
for t in "${targets[@]}"; do sources+=("fuzz/$t.cpp"); done

# The module's own build uses g++; this one compiles every source again.
failed=0
for src in "${sources[@]}"; do
  clang++ "${flags[@]}" -c "$src" -o "$out/obj/${src//\//_}.o" &
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || failed=1; done
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
[ "$failed" -eq 0 ] || { echo "fuzz: build failed" >&2; exit 1; }
for t in "${targets[@]}"; do
  clang++ "${flags[@]}" "$out"/obj/src_*.o "$out/obj/fuzz_$t.cpp.o" -lz -ldl -o "$out/$t"
done

home=$(mktemp -d "${TMPDIR:-/tmp}/qvfuzz.XXXXXX")
trap 'rm -rf "$home"' EXIT
QV_FUZZ_HOME="$home" "$out/command_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/commands.dict -artifact_prefix="$out/artifacts/" -print_final_stats=1 \
  "$out/corpus" fuzz/corpus/commands
mkdir -p "$out/corpus-bans"
QV_FUZZ_HOME="$home" "$out/ban_file_fuzz" -max_total_time="${BAN_FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/artifacts/" -print_final_stats=1 "$out/corpus-bans" fuzz/corpus/bans
mkdir -p "$out/corpus-security"
"$out/security_info_fuzz" -max_total_time="${SECURITY_FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/artifacts/" -print_final_stats=1 "$out/corpus-security" fuzz/corpus/security
mkdir -p "$out/corpus-web"
QV_FUZZ_HOME="$home" "$out/web_request_fuzz" -max_total_time="${WEB_FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/web.dict -artifact_prefix="$out/artifacts/" -print_final_stats=1 "$out/corpus-web" fuzz/corpus/web
