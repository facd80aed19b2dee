#!/usr/bin/env bash
# The README's fan-out without a cluster, on one machine: a list of
# directories on several hosts split into shards that run as separate
# processes at once, each in a folder of its own as it would be on a
# machine of its own; the parts brought together into one folder, one
# folder per machine, and merged. The merged JSON Lines must be the bytes
# one process running the whole list writes. A merge that lacks a part is
# refused.
#
#   tests/deploy/parallel_shards_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
harvexa="$build/harvexa"
fail() { echo "FAIL: $*" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen

hosts=4 addresses=8 pages=3 records=5 shards=3
work=$(mktemp -d "${TMPDIR:-/tmp}/harvexa-parallel.XXXXXX")
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

# The directories: address j reads pages 3j+1 to 3j+3, on host 127.0.0.(j mod 4 + 1),
# so each host has two addresses.
python3 "$source/bench/e2e/make-site" "$work/site" --pages $((addresses * pages)) --records "$records"
"$source/bench/e2e/latency-server" "$work/site" --delay 0 --hosts "$hosts" >"$work/port" &
server=$!
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
[ -n "$port" ] || fail "the site's server did not start"
for j in $(seq 0 $((addresses - 1))); do
    echo "http://127.0.0.$((j % hosts + 1)):$port/page$((pages * j + 1)).html"
done >"$work/urls.txt"
cp "$source/bench/e2e/site.qxt" "$work/directory.qxt"
run=(--batch "$work/directory.qxt" --urls "$work/urls.txt" --max-pages "$pages" --jobs 2 --per-host 1)

"$harvexa" "${run[@]}" --output "$work/whole.jsonl" 2>"$work/whole.err" \
    || { cat "$work/whole.err"; fail "the whole list failed"; }
whole_rows=$(wc -l <"$work/whole.jsonl")
[ "$whole_rows" -eq $((addresses * pages * records)) ] || fail "the whole list wrote $whole_rows rows"

# One process per shard, at once, each in its own folder.
pids=()
for i in $(seq 0 $((shards - 1))); do
    mkdir "$work/machine-$i"
    (cd "$work/machine-$i" && exec "$harvexa" "${run[@]}" --shard "$i/$shards" --resume \
        --output "$work/machine-$i/shard-$i.jsonl" 2>"$work/machine-$i/err") &
    pids+=($!)
done
for i in $(seq 0 $((shards - 1))); do
    wait "${pids[$i]}" || { cat "$work/machine-$i/err"; fail "shard $i/$shards failed"; }
    [ ! -e "$work/machine-$i/shard-$i.jsonl.journal" ] || fail "shard $i left its journal"
done

# The parts brought back, each machine's into a folder of its own, as the
# README's rsync does.
busy=0
for i in $(seq 0 $((shards - 1))); do
    mkdir -p "$work/parts/machine-$i"
    cp -p "$work"/machine-$i/shard-*.jsonl "$work/parts/machine-$i/"
    part="$work/parts/machine-$i/shard-$i.jsonl"
    head -c 17 "$part" | grep -qF '{"harvexa-shard":' || fail "shard $i's part does not name its run"
    [ "$(wc -l <"$part")" -gt 1 ] && busy=$((busy + 1))
done
# Hosts hash to shards: with four hosts at least two of three shards have work.
[ "$busy" -ge 2 ] || fail "only $busy of $shards shards captured rows"

"$harvexa" --merge "$work/merged.jsonl" "$work"/parts/*/shard-*.jsonl 2>"$work/merge.err" \
    || { cat "$work/merge.err"; fail "the merge failed"; }
cmp "$work/merged.jsonl" "$work/whole.jsonl" || fail "the merged shards differ from the whole list's output"
echo "$shards shards ($busy with rows) merged into the whole list's $whole_rows rows, byte for byte."

status=0
"$harvexa" --merge "$work/missing.jsonl" "$work"/parts/machine-[01]/shard-*.jsonl 2>"$work/missing.err" || status=$?
[ "$status" -eq 2 ] || { cat "$work/missing.err"; fail "a merge without shard 2 exited $status, not 2"; }
[ ! -e "$work/missing.jsonl" ] || fail "a merge without shard 2 wrote its output"
echo "ok"
