#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into
# build/fuzz and runs them: console lines for FUZZ_SECONDS (60 by default),
# then every other target for OTHER_FUZZ_SECONDS (12) each. `fuzz/run.sh
# LONG` runs each for LONG_FUZZ_SECONDS (600) instead, by hand. Exits
# non-zero when the build fails or a run finds a crash, leak or UB.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz
seconds=${FUZZ_SECONDS:-60}
other_seconds=${OTHER_FUZZ_SECONDS:-12}
if [ "${1:-}" = LONG ]; then
  seconds=${LONG_FUZZ_SECONDS:-600}
  other_seconds=$seconds
fi
rm -rf "$out/obj"
mkdir -p "$out/obj" "$out/corpus" "$out/artifacts"

flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -Wall -Wextra
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Iinclude -Isrc -Itests/support)
mapfile -t sources < <(find src -name '*.cpp' | sort)
# Every target but the console lines' one: name, seed corpus and, where it
# has one, its dictionary.
others=(
  "ban_file_fuzz bans"
  "data_file_fuzz data"
  "client_message_fuzz messages"
  "security_info_fuzz security"
  "packet_fuzz packets"
  "agent_exchange_fuzz agent"
  "transfer_fuzz transfers"
  "table_files_fuzz tables"
  "update_file_fuzz updates"
  "web_request_fuzz web fuzz/web.dict"
  "integrity_db_fuzz integrity"
  "client_query_fuzz queries"
  "module_transfer_fuzz module_transfers"
  "services_votes_fuzz services"
  "name_registration_fuzz namereg"
)
targets=(command_fuzz)
for o in "${others[@]}"; do targets+=("${o%% *}"); done
for t in "${targets[@]}"; do sources+=("fuzz/$t.cpp"); done

# The module's own build uses g++; this one compiles every source again.
failed=0
for src in "${sources[@]}"; do
  clang++ "${flags[@]}" -c "$src" -o "$out/obj/${src//\//_}.o" &
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || failed=1; done
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
[ "$failed" -eq 0 ] || { echo "fuzz: build failed" >&2; exit 1; }
# The packet target watches what reaches the query dispatch, as the unit tests do.
clang++ "${flags[@]}" -c tests/support/query_handover.cpp -o "$out/obj/query_handover.o"
for t in "${targets[@]}"; do
  extra=()
  [ "$t" = packet_fuzz ] && extra=("$out/obj/query_handover.o" -Wl,--wrap=_Z21sv_processClientQueryP6stQvSviiPc)
  clang++ "${flags[@]}" "$out"/obj/src_*.o "$out/obj/fuzz_$t.cpp.o" "${extra[@]}" -lz -ldl -o "$out/$t"
done

home=$(mktemp -d "${TMPDIR:-/tmp}/qvfuzz.XXXXXX")
trap 'rm -rf "$home"' EXIT
# Run from the home folder: a fuzzed line may name a file without a folder,
# which would otherwise land in the checkout.
top=$PWD
cd "$home"
QV_FUZZ_HOME="$home" "$top/$out/command_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict="$top/fuzz/commands.dict" -artifact_prefix="$top/$out/artifacts/" -print_final_stats=1 \
  "$top/$out/corpus" "$top/fuzz/corpus/commands"
for o in "${others[@]}"; do
  read -r t corpus dict <<< "$o"
  mkdir -p "$top/$out/corpus-$corpus"
  QV_FUZZ_HOME="$home" "$top/$out/$t" -max_total_time="$other_seconds" -timeout=10 -rss_limit_mb=2048 \
    ${dict:+-dict="$top/$dict"} -artifact_prefix="$top/$out/artifacts/" -print_final_stats=1 \
    "$top/$out/corpus-$corpus" "$top/fuzz/corpus/$corpus"
done
