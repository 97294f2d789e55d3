#!/usr/bin/env bash
# Compares every output of two builds of the decoders byte for byte: standard output, standard
# error, exit status and every file written, over the bundled samples, the test fixtures and
# generated logs of every kind, in the C locale and a decimal-comma locale. Use it before and
# after a change that must not change what the programs write.
#
#   bench/compare_outputs.sh BEFORE_BIN AFTER_BIN [--keep]
#
# BEFORE_BIN and AFTER_BIN are folders holding orvanta1_adcs, orvanta1_beacon and
# orvanta1_samplegen (for example an older build's bin/ and build/bin). Each build runs in a
# folder of its own holding the same copies of the inputs, so relative paths in messages and
# names derived from the logs are the same; the two folders are then compared file by file.
# Prints the number of files compared and every difference; exit status 0 when all are equal,
# 1 when some differ, 2 on a usage error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ $# -lt 2 ]]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
keep=0
[[ "${3:-}" == --keep ]] && keep=1
for bin in "$before" "$after"; do
  for p in orvanta1_adcs orvanta1_beacon orvanta1_samplegen; do
    [[ -x "$bin/$p" ]] || { echo "compare_outputs: $bin/$p is missing" >&2; exit 2; }
  done
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta_compare.XXXXXX")
if [[ $keep == 0 ]]; then
  trap 'rm -rf "$work"' EXIT
else
  echo "keeping $work"
fi

# The inputs: samples, fixtures and generated logs of every kind (made once, by BEFORE's
# generator, so both builds read the same bytes).
inputs=$work/inputs
mkdir -p "$inputs"
cp "$root"/samples/*.txt "$inputs"/
for f in "$root"/tests/fixtures/cli/*.txt "$root"/tests/outputs/archive/fixtures/*.txt; do
  cp "$f" "$inputs/fixture_$(basename "$f")"
done
gen=$before/orvanta1_samplegen
"$gen" --mode beacon --frames 400 --seed 3 --output "$inputs/gen_beacon.txt"
"$gen" --mode adcs --frames 400 --seed 4 --output "$inputs/gen_adcs.txt"
"$gen" --mode mixed --frames 600 --seed 5 --output "$inputs/gen_mixed.txt"
"$gen" --mode mixed --frames 300 --seed 6 --upper --start "2031-02-28 23:59:58" \
  --output "$inputs/gen_mixed_upper.txt"
"$gen" --mode noise --frames 50 --seed 7 --output "$inputs/gen_noise.txt"
# A log cut in the middle of a frame block, and one with LF line ends only.
head -c 20011 "$inputs/gen_mixed.txt" >"$inputs/gen_cut.txt"
tr -d '\r' <"$inputs/gen_beacon.txt" >"$inputs/gen_beacon_lf.txt"
: >"$inputs/empty.txt"
printf 'not a capture log\n\x00\x01\x02' >"$inputs/garbage.txt"

cases=0
run_case() {  # run_case NAME ENV PROGRAM ARGS... (in the current folder)
  local name=$1 env=$2 prog=$3
  shift 3
  cases=$((cases + 1))
  local rc=0
  env $env "$bindir/$prog" "$@" >"out/$name.stdout" 2>"out/$name.stderr" </dev/null || rc=$?
  echo "$rc" >"out/$name.rc"
}
run_stdin_case() {  # run_stdin_case NAME ENV PROGRAM INPUT ARGS...
  local name=$1 env=$2 prog=$3 input=$4
  shift 4
  cases=$((cases + 1))
  local rc=0
  env $env "$bindir/$prog" "$@" >"out/$name.stdout" 2>"out/$name.stderr" <"$input" || rc=$?
  echo "$rc" >"out/$name.rc"
}

run_all() {  # run_all BIN FOLDER
  bindir=$1
  local dir=$2
  mkdir -p "$dir"
  cp -r "$inputs" "$dir/in"
  cd "$dir"
  mkdir -p out
  export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_STATE_HOME=$dir/home/.state
  mkdir -p "$HOME"
  local locales=("LC_ALL=C" "LC_ALL=de_DE.UTF-8")
  local li=0
  for loc in "${locales[@]}"; do
    li=$((li + 1))
    for prog in orvanta1_adcs orvanta1_beacon; do
      local p=${prog#orvanta1_}
      run_case "$p.l$li.help" "$loc" "$prog" --help
      run_case "$p.l$li.version" "$loc" "$prog" --version
      run_case "$p.l$li.list-fields" "$loc" "$prog" --list-fields
      run_case "$p.l$li.bad-option" "$loc" "$prog" --bogus in/gen_beacon.txt
      run_case "$p.l$li.missing" "$loc" "$prog" --summary in/does_not_exist.txt
      for f in in/*.txt; do
        local b
        b=$(basename "$f" .txt)
        local t=$p.l$li.$b
        run_case "$t.summary" "$loc" "$prog" --summary "$f"
        run_case "$t.csv" "$loc" "$prog" --csv --output "out/$t.csv" "$f"
        run_case "$t.csv-stdout" "$loc" "$prog" --csv --output - "$f"
        run_case "$t.tlm" "$loc" "$prog" --tlm --output "out/$t.tlm" "$f"
        run_case "$t.tlm2" "$loc" "$prog" --tlm --record 2 --output "out/$t.2.tlm" "$f"
        run_case "$t.json" "$loc" "$prog" --json --output "out/$t.jsonl" "$f"
        run_case "$t.influx" "$loc" "$prog" --influx --output "out/$t.lp" "$f"
        run_case "$t.framelog" "$loc" "$prog" --summary --frame-log "out/$t.framelog" "$f"
        run_stdin_case "$t.stdin" "$loc" "$prog" "$f" --csv --output - -
      done
      # Exports named after the logs, beside them, of a batch of several logs.
      mkdir -p "batch$li$p"
      cp in/fixture_a_first.txt in/fixture_B_second.txt in/gen_mixed.txt "batch$li$p"/
      run_case "$p.l$li.batch-csv" "$loc" "$prog" --csv "batch$li$p"/*.txt
      run_case "$p.l$li.batch-json" "$loc" "$prog" --json "batch$li$p"/*.txt
      run_case "$p.l$li.batch-tlm" "$loc" "$prog" --tlm "batch$li$p"/*.txt
      # The station archive: import, then read back.
      if [[ $li == 1 ]]; then
        run_case "$p.archive-import" "$loc" "$prog" --summary --archive "out/$p.sqlite" \
          in/gen_mixed.txt in/gen_beacon.txt in/fixture_layout2_adcs.txt
        run_case "$p.archive-again" "$loc" "$prog" --summary --archive "out/$p.sqlite" \
          in/gen_mixed.txt
        run_case "$p.archive-csv" "$loc" "$prog" --from-archive "out/$p.sqlite" --csv \
          --output "out/$p.archive.csv"
        run_case "$p.archive-json" "$loc" "$prog" --from-archive "out/$p.sqlite" --json \
          --output -
        run_case "$p.archive-range" "$loc" "$prog" --from-archive "out/$p.sqlite" \
          --since "2017-07-27 21:11:00" --until "2017-07-27 21:20:00" --summary
      fi
    done
  done
  # The archive's tables and views as text (the file itself holds page layouts that may
  # differ without any difference in what it holds).
  if command -v sqlite3 >/dev/null; then
    for a in out/*.sqlite; do
      # (less the wall-clock time of each import)
      sqlite3 "$a" .dump 2>&1 |
        sed -E "/^INSERT INTO imports /s/'[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z'/'TIME'/" \
          >"$a.dump" || true
      rm -f "$a" "$a-wal" "$a-shm"
    done
  fi
  rm -rf in "$HOME"
  # Messages name files by their absolute paths: the two folders' own paths are made alike.
  find . -type f -exec sed -i "s|$dir|RUN|g" {} +
  cd "$work"
}

run_all "$before" "$work/before"
run_all "$after" "$work/after"

files=$(cd "$work/before" && find . -type f | wc -l)
if diff -r "$work/before" "$work/after" >"$work/diff.txt" 2>&1; then
  echo "compare_outputs: $cases cases per build, $files files compared, all equal"
  exit 0
fi
ndiff=$(grep -c '^diff -r\|^Only in\|^Binary files' "$work/diff.txt" || true)
echo "compare_outputs: $cases cases per build, $files files compared, $ndiff differ:"
grep '^diff -r\|^Only in\|^Binary files' "$work/diff.txt" | sed "s|$work/||g" | head -50
exit 1
