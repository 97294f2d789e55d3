#!/usr/bin/env bash
# Speed and memory benchmarks of the two decoders (targets 1 to 4 of the performance issue).
# Every figure is taken side by side with its reference in the same run: in each of several
# rounds every command runs once, in turn, and medians over the rounds (of times, and of the
# ratios within a round) are reported, because these machines are noisy. Never part of
# ./test.sh.
#
#   bench/run.sh                      everything at full size (1 to 2 minutes after the build;
#                                     the inputs take about 2.7 GB in the scratch directory)
#   bench/run.sh --only throughput    one benchmark (a comma list selects several)
#   bench/run.sh --scale 0.1          every input at a tenth of its size (a quick check)
#
# Benchmarks (--only):
#   throughput  --summary of a 200 MB beacon log and of a 200 MB mixed ADCS/orbit log, each
#               against `wc -l` on the same file, with --threads 1 and with every core
#               (the default), and of a batch of 100 beacon logs of 2 MB against `wc -l` on
#               them                   target: <= 2 x wc -l with one thread, <= 1 x with all
#   limits      --summary of the 200 MB beacon and mixed logs without a limits file and with
#               limits on every field (a limits.ini beside scratch copies of the programs,
#               with every key of --list-fields that takes limits, all values within them)
#                                                         target: <= 1.1 x the run without
#   memory      peak resident of --summary on a 1 GiB noise-only log and on a log that is one
#               1 GiB line                                              target: < 64 MiB
#               and of --csv against --summary on a 500 MB beacon log (the export is written
#               as it is made)                               target: <= --summary + 64 MiB
#   records     (peak resident of --summary on the 200 MB beacon log - that of an empty run)
#               / records                                               target: <= 500 bytes
#   export      --csv minus --summary of 100,000 beacon records         target: <= 0.5 s
#   scaling     --summary of both programs at 50, 100 and 200 MB: a straight line through
#               the costs (fixed part + part per MB or per record) and how far off it they are
#   pagefault   what the first touch of fresh memory costs on this machine (the bound of
#               storing records at all)
#   profile     where --summary on the 200 MB beacon log spends its time (perf, if present)
#   follow      --csv --follow (bench/follow/follow_cli.py): closing line written to CSV line
#               read, 1,000 blocks at 20 per second; CPU of an idle follow over 60 s
#               (--scale scales both)          target: <= 250 ms median, <= 500 ms p95; <= 1 %
#               and File > Follow in the window (bench/follow_window/, needs the window
#               build): closing line written to record shown, and the gaps of the interface
#               thread while 1,000 blocks arrive after 1,000,000 records (--scale scales
#               the counts)                          target: as above; gaps <= 100 ms
#   kiss        --summary of a KISS file of 400,000 beacon frames against the capture log of
#               the same frames (--threads 1 and every core): frames per second
#                                           target: the KISS file at least as fast per frame
#               and --csv --kiss (bench/kiss/kiss_latency.py) against a loopback KISS server:
#               frame sent to CSV line read, 500 frames at 50 per second (--scale scales
#               both counts)                                     target: <= 50 ms median
#   exports     --json and --influx of the 200 MB beacon log to a file, against --csv of the
#               same log                                                target: <= 3 x --csv
#   influx      --influx-url of a beacon log (100,000 frames) to a local influxd (Debian's
#               influxdb, started on a loopback port with a scratch data folder): points per
#               second, the first import and the same log again (skipped without influxd)
#   archive     --archive of 1,000,000 beacon records into a new station archive, the same
#               log imported again (nothing new), the archive's size against the frame bytes
#               plus the texts it keeps (receive line and time, satellite time), and a second
#               log of 1,000,000 later records imported into that archive (it grows)
#                  target: <= 10 s; again <= 5 s; size <= 1.5 x; grow <= 10 s (needs sqlite3)
#   window      the main window, offscreen (bench/window/, needs the window build): choosing a
#               field with 100,000 and 1,000,000 records loaded (--scale scales the counts),
#               and the gaps of a 10 ms timer while a 470 MB log loads through File > Open
#                                                target: <= 50 / 300 ms median; gaps <= 100 ms
#   baseline    with --baseline BIN: this build against another build's programs (in BIN),
#               side by side in the same rounds: --summary of the 200 MB beacon and mixed logs
#               (each also as a ratio to `wc -l`), --csv, --json and --influx of the beacon
#               log, and bytes per record as in 3.               target: within 5 %
#   plots       the Plots window, offscreen (bench/plots/, needs the window build), with
#               1,000,000 beacon records (--scale scales them) and four fields: opening, a
#               zoom step and a pan step (model and paint), hover; wall and process CPU
#               medians                 target: <= 300 ms; <= 30 ms median; <= 5 ms
#               and the ground-track map with as many positions: the tab's first paint, a
#               new range, hover (grid index)                          target: hover <= 5 ms
#
# Options (or the environment variable in brackets):
#   --scale S     multiply every input size by S (BENCH_SCALE, default 1)
#   --only LIST   comma list of the benchmarks above (BENCH_ONLY, default all)
#   --runs N      timed runs per command (BENCH_RUNS, default 10; memory runs take 3)
#   --no-gui      build the programs without their window (BENCH_GUI=OFF); by default they
#                 are built as shipped, with the window module (Qt 6), which a headless
#                 run does not load
#   --no-build    use build-bench/ as it is (BENCH_NO_BUILD=1)
#   --baseline BIN  a folder holding another build's orvanta1_beacon and orvanta1_adcs (for
#                 example a build of main) for the baseline benchmark (BENCH_BASELINE)
#   --keep        keep the generated logs (printed path) instead of deleting them
# Inputs are made by orvanta1_samplegen in a scratch directory under $TMPDIR (BENCH_TMPDIR)
# and deleted at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

scale=${BENCH_SCALE:-1}
only=${BENCH_ONLY:-all}
runs=${BENCH_RUNS:-10}
gui=${BENCH_GUI:-ON}
build=1
[[ "${BENCH_NO_BUILD:-0}" == 1 ]] && build=0
keep=0
baseline=${BENCH_BASELINE:-}

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }
while [[ $# -gt 0 ]]; do
  case "$1" in
    --scale) scale=$2; shift 2 ;;
    --scale=*) scale=${1#*=}; shift ;;
    --only) only=$2; shift 2 ;;
    --only=*) only=${1#*=}; shift ;;
    --runs) runs=$2; shift 2 ;;
    --runs=*) runs=${1#*=}; shift ;;
    --no-gui) gui=OFF; shift ;;
    --no-build) build=0; shift ;;
    --keep) keep=1; shift ;;
    --baseline) baseline=$2; shift 2 ;;
    --baseline=*) baseline=${1#*=}; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "bench/run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
all_benchmarks=(throughput limits memory records export exports influx scaling pagefault profile window plots follow kiss archive baseline)
if [[ "$only" == all ]]; then
  selected=("${all_benchmarks[@]}")
else
  IFS=, read -r -a selected <<<"$only"
  for b in "${selected[@]}"; do
    [[ " ${all_benchmarks[*]} " == *" $b "* ]] || {
      echo "bench/run.sh: no benchmark '$b' (one of: ${all_benchmarks[*]})" >&2
      exit 2
    }
  done
fi
wants() { [[ " ${selected[*]} " == *" $1 "* ]]; }
awk -v s="$scale" 'BEGIN { exit !(s > 0) }' || { echo "bench/run.sh: bad --scale $scale" >&2; exit 2; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "bench/run.sh: bad --runs $runs" >&2; exit 2; }

# --- tools ------------------------------------------------------------------------------
as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
apt_install() {
  echo "Installing: $*"
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$@" \
    >/dev/null 2>&1 || {
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$@"
  }
}
command -v hyperfine >/dev/null || apt_install hyperfine
[[ -x /usr/bin/time ]] || apt_install time

# --- build ------------------------------------------------------------------------------
bdir="$root/build-bench"
if [[ $build == 1 ]]; then
  if [[ "$gui" == OFF ]]; then
    "$root/tools/install_deps.sh" --no-gui
  else
    "$root/tools/install_deps.sh"
  fi
  echo "== build (Release) in build-bench/"
  cmake -S "$root" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_TESTS=OFF \
    -DORVANTA_GUI="$gui" >/dev/null
  if ! cmake --build "$bdir" -j "$(nproc)" --target orvanta1_beacon orvanta1_adcs \
    orvanta1_samplegen >"$bdir/bench-build.log" 2>&1; then
    cat "$bdir/bench-build.log"
    echo "bench/run.sh: the build failed (--no-gui builds without the window)" >&2
    exit 1
  fi
fi
# The two helper programs of this folder, built next to the programs.
helper() {
  local name=$1
  shift
  if [[ $build == 1 || ! -x "$bdir/$name" ]]; then
    "${CXX:-c++}" -O2 -std=c++20 -I"$root" -o "$bdir/$name" "$root/bench/$name.cpp" "$@"
  fi
}
beacon="$bdir/bin/orvanta1_beacon"
adcs="$bdir/bin/orvanta1_adcs"
samplegen="$bdir/bin/orvanta1_samplegen"
for p in "$beacon" "$adcs" "$samplegen"; do
  [[ -x "$p" ]] || { echo "bench/run.sh: $p is missing (run without --no-build)" >&2; exit 1; }
done
gui_state=$(grep -E '^ORVANTA_GUI:' "$bdir/CMakeCache.txt" | cut -d= -f2)

# --- scratch ----------------------------------------------------------------------------
if [[ -n "${BENCH_TMPDIR:-}" ]]; then
  scratch=$(mktemp -d -p "$BENCH_TMPDIR" orvanta-bench.XXXXXX)
else
  scratch=$(mktemp -d -t orvanta-bench.XXXXXX)  # under $TMPDIR
fi
cleanup() {
  if [[ $keep == 1 ]]; then
    echo "Inputs kept in $scratch"
  else
    rm -rf "$scratch"
  fi
}
trap cleanup EXIT

mb=1000000
gib=1073741824
bytes_of() { awk -v b="$1" -v s="$scale" 'BEGIN { printf "%d", b * s }'; }
# input NAME MODE BYTES: a generated log, made once per run.
input() {
  local path="$scratch/$1.log"
  if [[ ! -f "$path" ]]; then
    "$samplegen" --mode "$2" --size "$3" --seed 1 --output "$path"
  fi
  echo "$path"
}
warm() { cat "$@" >/dev/null; }
# Number of records --summary reports, summed over its tables.
# The records of every table --summary names ("<Table> <count> <first> <last>"); its line of
# frame counts is not one of them.
records_of() { "$1" --summary "$2" | awk '$1 ~ /Table$/ { n += $2 } END { print n + 0 }'; }
# Median of the peak resident size (KiB) of 3 runs.
peak_kib() {
  local values=()
  for _ in 1 2 3; do
    values+=("$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)")
  done
  printf '%s\n' "${values[@]}" | sort -n | sed -n 2p
}
# Times the name/command pairs with hyperfine in $runs rounds; each round runs every command
# once, in turn, so that a change of load on the machine hits all of them alike. Every run
# lands in $times as "name,round,wall,cpu" (seconds).
times="$scratch/times.csv"
measure() {
  local args=()
  while [[ $# -gt 0 ]]; do
    args+=(-n "$1" "$2")
    shift 2
  done
  : >"$times"
  local round
  for round in $(seq 1 "$runs"); do
    # hyperfine warms the file cache and the program once before the first round.
    if ! hyperfine -N --style none --warmup "$((round == 1 ? 1 : 0))" --runs 1 \
      --export-csv "$scratch/round.csv" "${args[@]}" >/dev/null 2>"$scratch/hyperfine.err"; then
      cat "$scratch/hyperfine.err" >&2
      exit 1
    fi
    awk -F, -v r="$round" 'NR > 1 { print $1 "," r "," $4 "," $5 + $6 }' "$scratch/round.csv" \
      >>"$times"
  done
}
# Medians over the rounds: of the wall time, of the cpu time (user + system), and of the ratio
# of two commands' wall times within each round.
middle() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
median() { awk -F, -v n="$1" '$1 == n { print $3 }' "$times" | middle; }
cpu() { awk -F, -v n="$1" '$1 == n { print $4 }' "$times" | middle; }
ratio() {
  awk -F, -v a="$1" -v b="$2" '$1 == a { x[$2] = $3 } $1 == b { y[$2] = $3 }
    END { for (r in x) print x[r] / y[r] }' "$times" | middle
}
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
verdict() { awk -v v="$1" -v t="$2" -v op="$3" 'BEGIN {
  ok = (op == "<=") ? v <= t : v < t; printf "%s", ok ? "met" : "NOT met" }'; }

results=()
note() { results+=("$1"); }
q() { printf '%q' "$1"; }

echo "== orvanta benchmarks: scale $scale, $runs runs, window built in: ${gui_state:-?}, $(nproc) cores"
echo "   load average now: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- 1. throughput ----------------------------------------------------------------------
if wants throughput; then
  size=$(bytes_of $((200 * mb)))
  b=$(input beacon200 beacon "$size")
  m=$(input mixed200 mixed "$size")
  warm "$b" "$m"
  echo
  echo "== 1. decoding throughput: --summary against wc -l on the same file ($((size / mb)) MB)"
  helper read_only "$bdir/sources/capture_log/liborvanta_source_capture_log.a" \
    "$bdir/core/liborvanta_core.a" -pthread
  empty="$scratch/empty.log"
  : >"$empty"
  measure wc_beacon "wc -l $(q "$b")" read_beacon "$(q "$bdir/read_only") $(q "$b")" \
    beacon "$(q "$beacon") --threads 1 --summary $(q "$b")" \
    beacon_all "$(q "$beacon") --summary $(q "$b")" empty_beacon "$(q "$beacon") --summary $(q "$empty")" \
    wc_mixed "wc -l $(q "$m")" read_mixed "$(q "$bdir/read_only") $(q "$m")" \
    adcs "$(q "$adcs") --threads 1 --summary $(q "$m")" \
    adcs_all "$(q "$adcs") --summary $(q "$m")" empty_adcs "$(q "$adcs") --summary $(q "$empty")"
  for pair in "beacon wc_beacon orvanta1_beacon beacon" "adcs wc_mixed orvanta1_adcs mixed"; do
    read -r name ref program log <<<"$pair"
    t=$(median "$name")
    r=$(median "$ref")
    x=$(ratio "$name" "$ref")
    x=$(awk -v x="$x" 'BEGIN { printf "%.2f", x }')
    cpu_x=$(awk -v a="$(cpu "$name")" -v b="$(cpu "$ref")" 'BEGIN { printf "%.2f", a / b }')
    all_t=$(median "${name}_all")
    all_x=$(awk -v x="$(ratio "${name}_all" "$ref")" 'BEGIN { printf "%.2f", x }')
    printf '   %-16s %8s ms   wc -l %6s ms   ratio %5s x   target <= 2 x (--threads 1): %s\n' \
      "$program" "$(ms "$t")" "$(ms "$r")" "$x" "$(verdict "$x" 2 "<=")"
    printf '   %-16s cpu time %s ms against %s ms: %s x\n' "" "$(ms "$(cpu "$name")")" \
      "$(ms "$(cpu "$ref")")" "$cpu_x"
    printf '   %-16s every core (%s): %s ms, ratio %s x   target <= 1 x: %s\n' "" "$(nproc)" \
      "$(ms "$all_t")" "$all_x" "$(verdict "$all_x" 1 "<=")"
    read_t=$(median "read_$log")
    printf '   %-16s the reader alone (bench/read_only.cpp) %s ms = %.2f x wc -l; an empty log %s ms\n' \
      "" "$(ms "$read_t")" "$(ratio "read_$log" "$ref")" "$(ms "$(median "empty_$name")")"
    note "1 throughput $program $log: --threads 1 $(ms "$t") ms vs wc -l $(ms "$r") ms, ratio $x x (cpu $cpu_x x; target <= 2 x: $(verdict "$x" 2 "<=")); every core $(ms "$all_t") ms, $all_x x (target <= 1 x: $(verdict "$all_x" 1 "<=")); reader alone $(ms "$read_t") ms, empty log $(ms "$(median "empty_$name")") ms"
  done
  # A batch of small logs: each is read by the threads in pieces of its own.
  logs=()
  for i in $(seq 1 100); do
    logs+=("$(input "batch$i" beacon "$(bytes_of $((2 * mb)))")")
  done
  warm "${logs[@]}"
  all=$(printf '%q ' "${logs[@]}")
  measure wc_batch "wc -l $all" batch "$(q "$beacon") --threads 1 --summary $all" \
    batch_all "$(q "$beacon") --summary $all"
  x=$(awk -v x="$(ratio batch wc_batch)" 'BEGIN { printf "%.2f", x }')
  all_x=$(awk -v x="$(ratio batch_all wc_batch)" 'BEGIN { printf "%.2f", x }')
  printf '   %-16s 100 logs of 2 MB: --threads 1 %s ms, every core %s ms, wc -l %s ms: %s x / %s x   target <= 1 x: %s\n' \
    "orvanta1_beacon" "$(ms "$(median batch)")" "$(ms "$(median batch_all)")" \
    "$(ms "$(median wc_batch)")" "$x" "$all_x" "$(verdict "$all_x" 1 "<=")"
  note "1 throughput batch of 100 logs of 2 MB: --threads 1 $x x, every core $all_x x wc -l (target <= 1 x: $(verdict "$all_x" 1 "<="))"
fi

# --- limits on every field ----------------------------------------------------------------
if wants limits; then
  size=$(bytes_of $((200 * mb)))
  b=$(input beacon200 beacon "$size")
  m=$(input mixed200 mixed "$size")
  warm "$b" "$m"
  # limits.ini is read beside a program that is not installed: scratch copies of the
  # programs, one folder without the file and one with it.
  plain="$scratch/limits_none"
  limited="$scratch/limits_all"
  mkdir -p "$plain" "$limited"
  cp "$beacon" "$adcs" "$plain/"
  cp "$beacon" "$adcs" "$limited/"
  # Every key that takes limits (fields shown as text do not), with limits no value reaches:
  # each record's every field is checked and none leaves its limits.
  for p in "$beacon" "$adcs"; do "$p" --list-fields; done |
    awk -F'\t' '$6 !~ /^(hex|hex_prefixed|true_false)$/ { print $3 " = -1e12 -1e11 1e11 1e12" }' \
      >"$limited/limits.ini"
  keys=$(wc -l <"$limited/limits.ini")
  echo
  echo "== limits: --summary without a limits file and with limits on all $keys fields ($((size / mb)) MB)"
  if [[ -n $("$limited/orvanta1_beacon" --summary "$b" 2>&1 >/dev/null) ]]; then
    echo "bench/run.sh: the generated limits.ini was not taken as it is" >&2
    exit 1
  fi
  measure lim_none_beacon "$(q "$plain/orvanta1_beacon") --summary $(q "$b")" \
    lim_all_beacon "$(q "$limited/orvanta1_beacon") --summary $(q "$b")" \
    lim_none_adcs "$(q "$plain/orvanta1_adcs") --summary $(q "$m")" \
    lim_all_adcs "$(q "$limited/orvanta1_adcs") --summary $(q "$m")"
  for name in beacon adcs; do
    x=$(awk -v x="$(ratio "lim_all_$name" "lim_none_$name")" 'BEGIN { printf "%.3f", x }')
    cpu_x=$(awk -v a="$(cpu "lim_all_$name")" -v b="$(cpu "lim_none_$name")" 'BEGIN { printf "%.3f", a / b }')
    printf '   %-16s with limits %8s ms, without %8s ms: ratio %s x (cpu %s against %s ms: %s x)   target <= 1.1 x: %s\n' \
      "orvanta1_$name" "$(ms "$(median "lim_all_$name")")" "$(ms "$(median "lim_none_$name")")" "$x" \
      "$(ms "$(cpu "lim_all_$name")")" "$(ms "$(cpu "lim_none_$name")")" "$cpu_x" "$(verdict "$x" 1.1 "<=")"
    note "limits orvanta1_$name: --summary with limits on every field $x x the run without (cpu $cpu_x x; target <= 1.1 x: $(verdict "$x" 1.1 "<="))"
  done
fi

# --- this build against another one ------------------------------------------------------
if wants baseline && [[ -n "$baseline" ]]; then
  old_beacon="$baseline/orvanta1_beacon"
  old_adcs="$baseline/orvanta1_adcs"
  for p in "$old_beacon" "$old_adcs"; do
    [[ -x "$p" ]] || { echo "bench/run.sh: $p is missing (--baseline)" >&2; exit 1; }
  done
  size=$(bytes_of $((200 * mb)))
  b=$(input beacon200 beacon "$size")
  m=$(input mixed200 mixed "$size")
  warm "$b" "$m"
  echo
  echo "== baseline: this build against $baseline, side by side ($((size / mb)) MB logs)"
  o="$scratch/out"
  measure bl_wc_beacon "wc -l $(q "$b")" bl_wc_mixed "wc -l $(q "$m")" \
    bl_new_beacon "$(q "$beacon") --summary $(q "$b")" bl_old_beacon "$(q "$old_beacon") --summary $(q "$b")" \
    bl_new_adcs "$(q "$adcs") --summary $(q "$m")" bl_old_adcs "$(q "$old_adcs") --summary $(q "$m")" \
    bl_new_csv "$(q "$beacon") --csv --output $(q "$o.new.csv") $(q "$b")" \
    bl_old_csv "$(q "$old_beacon") --csv --output $(q "$o.old.csv") $(q "$b")" \
    bl_new_json "$(q "$beacon") --json --output $(q "$o.new.jsonl") $(q "$b")" \
    bl_old_json "$(q "$old_beacon") --json --output $(q "$o.old.jsonl") $(q "$b")" \
    bl_new_influx "$(q "$beacon") --influx --output $(q "$o.new.lp") $(q "$b")" \
    bl_old_influx "$(q "$old_beacon") --influx --output $(q "$o.old.lp") $(q "$b")"
  for pair in "beacon bl_wc_beacon" "adcs bl_wc_mixed" "csv -" "json -" "influx -"; do
    read -r name ref <<<"$pair"
    x=$(awk -v x="$(ratio "bl_new_$name" "bl_old_$name")" 'BEGIN { printf "%.3f", x }')
    line=$(printf '%-7s this build %8s ms, baseline %8s ms: ratio %s' "$name" \
      "$(ms "$(median "bl_new_$name")")" "$(ms "$(median "bl_old_$name")")" "$x")
    if [[ "$ref" != - ]]; then
      line+=$(printf ' (x wc -l: %.2f against %.2f)' "$(ratio "bl_new_$name" "$ref")" \
        "$(ratio "bl_old_$name" "$ref")")
    fi
    verdict_x=$(awk -v x="$x" 'BEGIN { print (x <= 1.05) ? "met" : "NOT met" }')
    echo "   $line   target <= 1.05: $verdict_x"
    note "baseline $line (target <= 1.05: $verdict_x)"
  done
  rm -f "$o".*
  empty="$scratch/empty.log"
  : >"$empty"
  count=$(records_of "$beacon" "$b")
  for which in new old; do
    prog=$beacon
    [[ $which == old ]] && prog=$old_beacon
    full=$(peak_kib "$prog" --summary "$b")
    base=$(peak_kib "$prog" --summary "$empty")
    per=$(awk -v f="$full" -v e="$base" -v n="$count" 'BEGIN { printf "%.0f", (f - e) * 1024 / n }')
    echo "   bytes per record ($which): $per"
    note "baseline bytes per record ($which): $per"
  done
fi

# --- 2. bounded reading memory ----------------------------------------------------------
if wants memory; then
  size=$(bytes_of $gib)
  noise=$(input noise1g noise "$size")
  line="$scratch/line1g.log"
  head -c "$size" /dev/zero | tr '\0' '0' >"$line"  # one line of "0", no line feed
  warm "$noise"
  echo
  echo "== 2. peak resident of --summary, median of 3 ($((size / mb)) MB inputs)"
  for program in "$beacon" "$adcs"; do
    for log in "$noise" "$line"; do
      warm "$log"
      kib=$(peak_kib "$program" --summary "$log")
      mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
      what=$(basename "$log" .log)
      printf '   %-16s %-9s peak %7s MiB   target < 64 MiB: %s\n' "$(basename "$program")" "$what" \
        "$mib" "$(verdict "$mib" 64 "<")"
      note "2 memory $(basename "$program") $what: $mib MiB (target < 64 MiB: $(verdict "$mib" 64 "<"))"
    done
  done
  rm -f "$line"
  size=$(bytes_of $((500 * mb)))
  b=$(input beacon500 beacon "$size")
  warm "$b"
  echo "   --csv against --summary of a $((size / mb)) MB beacon log ($(records_of "$beacon" "$b") records)"
  summary_kib=$(peak_kib "$beacon" --summary "$b")
  csv_kib=$(peak_kib "$beacon" --csv --output "$scratch/out.csv" "$b")
  extra=$(awk -v c="$csv_kib" -v s="$summary_kib" 'BEGIN { printf "%.1f", (c - s) / 1024 }')
  printf '   --summary peak %.1f MiB, --csv peak %.1f MiB (%s MB written): %s MiB more   target <= 64: %s\n' \
    "$(awk -v k="$summary_kib" 'BEGIN { print k / 1024 }')" "$(awk -v k="$csv_kib" 'BEGIN { print k / 1024 }')" \
    "$(($(stat -c %s "$scratch/out.csv") / mb))" "$extra" "$(verdict "$extra" 64 "<=")"
  note "2 memory --csv of $((size / mb)) MB: $extra MiB beyond --summary (target <= 64 MiB: $(verdict "$extra" 64 "<="))"
  rm -f "$scratch/out.csv" "$b"
fi

# --- 3. record memory -------------------------------------------------------------------
if wants records; then
  b=$(input beacon200 beacon "$(bytes_of $((200 * mb)))")
  empty="$scratch/empty.log"
  : >"$empty"
  warm "$b"
  echo
  echo "== 3. record memory: (peak of --summary - peak of an empty run) / records"
  count=$(records_of "$beacon" "$b")
  full=$(peak_kib "$beacon" --summary "$b")
  base=$(peak_kib "$beacon" --summary "$empty")
  per=$(awk -v f="$full" -v e="$base" -v n="$count" 'BEGIN { printf "%.0f", (f - e) * 1024 / n }')
  printf '   %s records: peak %s KiB, empty run %s KiB -> %s bytes per record   target <= 500: %s\n' \
    "$count" "$full" "$base" "$per" "$(verdict "$per" 500 "<=")"
  note "3 records: $count beacon records, $per bytes per record (target <= 500: $(verdict "$per" 500 "<="))"
fi

# --- 4. export --------------------------------------------------------------------------
if wants export; then
  frames=$(bytes_of 100000)
  log="$scratch/beacon_${frames}.log"
  "$samplegen" --mode beacon --frames "$frames" --seed 1 --output "$log"
  warm "$log"
  count=$(records_of "$beacon" "$log")
  echo
  echo "== 4. export: --csv against --summary of $count beacon records ($((count * 38)) cells)"
  measure summary "$(q "$beacon") --summary $(q "$log")" \
    csv "$(q "$beacon") --csv --output $(q "$scratch/out.csv") $(q "$log")"
  s=$(median summary)
  c=$(median csv)
  # The median over the rounds of the difference within each round.
  extra=$(awk -F, '$1 == "csv" { c[$2] = $3 } $1 == "summary" { s[$2] = $3 }
    END { for (r in c) print c[r] - s[r] }' "$times" | middle)
  extra=$(awk -v e="$extra" 'BEGIN { printf "%.3f", e }')
  printf '   --summary %s ms, --csv %s ms (%s MB written): the export costs %s s   target <= 0.5 s: %s\n' \
    "$(ms "$s")" "$(ms "$c")" "$(($(stat -c %s "$scratch/out.csv") / mb))" "$extra" \
    "$(verdict "$extra" 0.5 "<=")"
  note "4 export: --csv - --summary of $count records = $extra s (target <= 0.5 s: $(verdict "$extra" 0.5 "<="))"
  rm -f "$scratch/out.csv"
fi

# --- exports for other tools -------------------------------------------------------------
if wants exports; then
  size=$(bytes_of $((200 * mb)))
  b=$(input beacon200 beacon "$size")
  warm "$b"
  echo
  echo "== exports: --json and --influx against --csv of a $((size / mb)) MB beacon log ($(records_of "$beacon" "$b") records), to files"
  measure csv "$(q "$beacon") --csv --output $(q "$scratch/out.csv") $(q "$b")" \
    json "$(q "$beacon") --json --output $(q "$scratch/out.jsonl") $(q "$b")" \
    influx "$(q "$beacon") --influx --output $(q "$scratch/out.lp") $(q "$b")"
  for pair in "json jsonl" "influx lp"; do
    read -r name ext <<<"$pair"
    x=$(awk -v x="$(ratio "$name" csv)" 'BEGIN { printf "%.2f", x }')
    written=$(($(stat -c %s "$scratch/out.$ext") / mb))
    printf '   --%-7s %8s ms (%s MB written)   --csv %8s ms (%s MB)   ratio %5s x   target <= 3 x: %s\n' \
      "$name" "$(ms "$(median "$name")")" "$written" "$(ms "$(median csv)")" \
      "$(($(stat -c %s "$scratch/out.csv") / mb))" "$x" "$(verdict "$x" 3 "<=")"
    note "exports --$name: $(ms "$(median "$name")") ms against --csv $(ms "$(median csv)") ms, ratio $x x (target <= 3 x: $(verdict "$x" 3 "<="))"
  done
  rm -f "$scratch"/out.*
fi

# --- points to a local InfluxDB ----------------------------------------------------------
if wants influx; then
  echo
  if ! command -v influxd >/dev/null; then
    echo "== influx: skipped (influxd is not installed: Debian package influxdb)"
  else
    frames=$(bytes_of 100000)
    log="$scratch/beacon_${frames}.log"
    "$samplegen" --mode beacon --frames "$frames" --seed 2 --output "$log"
    free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
    port=$(free_port)
    rpc=$(free_port)
    data="$scratch/influxdb"
    mkdir -p "$data"
    cat >"$data/influxdb.conf" <<CONF
reporting-disabled = true
bind-address = "127.0.0.1:$rpc"
[meta]
  dir = "$data/meta"
[data]
  dir = "$data/data"
  wal-dir = "$data/wal"
  query-log-enabled = false
[monitor]
  store-enabled = false
[retention]
  enabled = false
[continuous_queries]
  enabled = false
[subscriber]
  enabled = false
[http]
  enabled = true
  bind-address = "127.0.0.1:$port"
  log-enabled = false
CONF
    influxd -config "$data/influxdb.conf" >"$data/influxd.log" 2>&1 &
    influxd_pid=$!
    for _ in $(seq 1 300); do
      curl -sf "http://127.0.0.1:$port/ping" >/dev/null 2>&1 && break
      sleep 0.1
    done
    curl -sf -XPOST "http://127.0.0.1:$port/query" --data-urlencode 'q=CREATE DATABASE bench' >/dev/null
    url="http://127.0.0.1:$port/write?db=bench"
    echo "== influx: --influx-url of $frames beacon frames to a local influxd (1 run each)"
    for pass in first again; do
      start=$(date +%s.%N)
      "$beacon" --influx --influx-url "$url" "$log" 2>"$scratch/influx.err" ||
        { cat "$scratch/influx.err"; kill "$influxd_pid"; exit 1; }
      end=$(date +%s.%N)
      rate=$(awk -v n="$frames" -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", n / (b - a) }')
      secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
      printf '   %-6s import: %s s, %s points per second (%s)\n' "$pass" "$secs" "$rate" "$(tail -1 "$scratch/influx.err" | sed 's/^[^:]*: //')"
      note "influx $pass import of $frames points: $secs s = $rate points per second"
    done
    stored=$(curl -sf -XPOST "http://127.0.0.1:$port/query?db=bench" \
      --data-urlencode 'q=SELECT count(eps_bat_volt) FROM orvanta1' | sed 's/.*\[[^,]*,\([0-9]*\)\].*/\1/')
    echo "   points stored after both imports: $stored"
    kill "$influxd_pid"
    wait "$influxd_pid" 2>/dev/null || true
  fi
fi

# --- growth with the log size -----------------------------------------------------------
if wants scaling; then
  echo
  echo "== cost against log size: --summary at three sizes, measured side by side"
  printf '   %-16s %8s %10s %10s %8s %10s %9s %10s\n' program "size MB" "median ms" "ms per MB" "x wc" \
    records "peak MiB" "B/record"
  empty="$scratch/empty.log"
  : >"$empty"
  for pair in "beacon beacon" "adcs mixed"; do
    read -r name mode <<<"$pair"
    program=$beacon
    [[ $name == adcs ]] && program=$adcs
    sizes=()
    logs=()
    commands=()
    for m in 50 100 200; do
      size=$(bytes_of $((m * mb)))
      log=$(input "${mode}${m}" "$mode" "$size")
      warm "$log"
      sizes+=("$size")
      logs+=("$log")
      commands+=("wc$m" "wc -l $(q "$log")" "run$m" "$(q "$program") --summary $(q "$log")")
    done
    measure "${commands[@]}"
    base=$(peak_kib "$program" --summary "$empty")
    points=()
    for i in 0 1 2; do
      m=$((50 << i))
      t=$(median "run$m")
      kib=$(peak_kib "$program" --summary "${logs[i]}")
      count=$(records_of "$program" "${logs[i]}")
      per=$(awk -v f="$kib" -v e="$base" -v n="$count" 'BEGIN { printf "%.0f", (f - e) * 1024 / n }')
      printf '   %-16s %8.1f %10s %10.3f %8.2f %10d %9.1f %10s\n' "$(basename "$program")" \
        "$(awk -v s="${sizes[i]}" 'BEGIN { print s / 1e6 }')" "$(ms "$t")" \
        "$(awk -v t="$t" -v s="${sizes[i]}" 'BEGIN { print t * 1e9 / s }')" \
        "$(ratio "run$m" "wc$m")" "$count" \
        "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$per"
      points+=("${sizes[i]} $t $count $kib")
    done
    # A straight line through the smallest and the largest log; the middle one tells how far
    # the costs are from it.
    fit=$(printf '%s\n' "${points[@]}" | awk '
      { s[NR] = $1 / 1e6; t[NR] = $2 * 1000; n[NR] = $3; k[NR] = $4 * 1024 }
      END {
        slope = (t[3] - t[1]) / (s[3] - s[1]); fixed = t[1] - slope * s[1]
        off = 100 * (t[2] / (fixed + slope * s[2]) - 1)
        mslope = (k[3] - k[1]) / (n[3] - n[1]); mfixed = k[1] - mslope * n[1]
        moff = 100 * (k[2] / (mfixed + mslope * n[2]) - 1)
        printf "time %.0f ms + %.3f ms per MB (middle size %+.0f%% off the line); memory %.1f MiB + %.0f bytes per record (middle size %+.1f%% off)", \
          fixed, slope, off, mfixed / 1048576, mslope, moff
      }')
    echo "   $(basename "$program"): $fit"
    note "scaling $(basename "$program"): $fit"
  done
fi

# --- the bound: fresh memory ------------------------------------------------------------
if wants pagefault; then
  echo
  echo "== first touch of fresh memory (bench/page_fault_cost.cpp), 3 runs of 256 MiB"
  helper page_fault_cost
  for _ in 1 2 3; do
    "$bdir/page_fault_cost" 256 | grep -v '^check' | sed 's/^/   /'
  done
fi

# --- profile ----------------------------------------------------------------------------
if wants profile; then
  b=$(input beacon200 beacon "$(bytes_of $((200 * mb)))")
  warm "$b"
  echo
  echo "== profile of orvanta1_beacon --summary ($(($(stat -c %s "$b") / mb)) MB)"
  if command -v perf >/dev/null && perf stat -e task-clock true >/dev/null 2>&1; then
    perf stat -e task-clock,page-faults "$beacon" --summary "$b" 2>&1 >/dev/null |
      grep -E 'task-clock|page-faults|elapsed' | sed 's/^ */   /'
    if perf record -q -g -o "$scratch/perf.data" "$beacon" --summary "$b" >/dev/null 2>&1; then
      echo "   perf report --no-children (self time, top entries):"
      perf report -i "$scratch/perf.data" --no-children --stdio -g none --percent-limit 1.5 \
        2>/dev/null | grep -vE '^#|^$' | cut -c1-110 | sed 's/^/   /'
      fault=$(perf report -i "$scratch/perf.data" --children --stdio -g none 2>/dev/null |
        awk '/\[k\] asm_exc_page_fault/ && !found { print $1; found = 1 }')
      echo "   share of all samples under page faults (asm_exc_page_fault, children): ${fault:-n/a}"
    fi
  else
    echo "   perf is not installed or not permitted (kernel.perf_event_paranoid); skipped"
  fi
fi

# --- the window -------------------------------------------------------------------------
if wants window; then
  echo
  if [[ "$gui_state" != ON ]]; then
    echo "== window: skipped (the programs were built without the window)"
  else
    if [[ $build == 1 || ! -x "$bdir/bench/window/window_bench" ]]; then
      cmake -S "$root" -B "$bdir" -DORVANTA_BENCH=ON >/dev/null
      if ! cmake --build "$bdir" -j "$(nproc)" --target window_bench >"$bdir/bench-build.log" 2>&1; then
        cat "$bdir/bench-build.log"
        echo "bench/run.sh: window_bench did not build" >&2
        exit 1
      fi
    fi
    counts=$(awk -v s="$scale" 'BEGIN { a = int(100000 * s); b = int(1000000 * s)
      printf "%d,%d", a < 1 ? 1 : a, b < 1 ? 1 : b }')
    runtime=$(mktemp -d -p "$scratch" xdg.XXXXXX)
    chmod 700 "$runtime"
    TMPDIR="$scratch" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
      "$bdir/bench/window/window_bench" --records "$counts" --reps 15 --rounds 3 |
      tee "$scratch/window.txt" | sed 's/^/   /'
    while IFS= read -r line; do
      note "window: ${line#"${line%%[![:space:]]*}"}"
    done < <(grep -E 'beacon frames|SelectField \(|^ +the hand-over|^ +responsiveness' "$scratch/window.txt")
  fi
fi

# --- the Plots window --------------------------------------------------------------------
if wants plots; then
  echo
  if [[ "$gui_state" != ON ]]; then
    echo "== plots: skipped (the programs were built without the window)"
  else
    if [[ $build == 1 || ! -x "$bdir/bench/plots/plots_bench" || ! -x "$bdir/bench/plots/map_bench" ]]; then
      cmake -S "$root" -B "$bdir" -DORVANTA_BENCH=ON >/dev/null
      if ! cmake --build "$bdir" -j "$(nproc)" --target plots_bench map_bench >"$bdir/bench-build.log" 2>&1; then
        cat "$bdir/bench-build.log"
        echo "bench/run.sh: plots_bench or map_bench did not build" >&2
        exit 1
      fi
    fi
    records=$(awk -v s="$scale" 'BEGIN { n = int(1000000 * s); print n < 1000 ? 1000 : n }')
    echo "== plots: the Plots window with $records beacon records and four fields (offscreen)"
    runtime=$(mktemp -d -p "$scratch" xdg.XXXXXX)
    chmod 700 "$runtime"
    TMPDIR="$scratch" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
      "$bdir/bench/plots/plots_bench" --records "$records" --reps 21 2>/dev/null |
      tee "$scratch/plots.txt" | sed 's/^/   /'
    while IFS= read -r line; do note "plots: $line"; done < <(grep -E '^(opening|zoom|hover)' "$scratch/plots.txt")
    echo "== plots: the ground-track map with $records positions (offscreen)"
    TMPDIR="$scratch" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
      "$bdir/bench/plots/map_bench" --records "$records" 2>/dev/null |
      tee "$scratch/map.txt" | sed 's/^/   /'
    while IFS= read -r line; do note "map: $line"; done < <(grep -E '^(map tab|hover over)' "$scratch/map.txt")
  fi
fi

# --- following a log ---------------------------------------------------------------------
if wants follow; then
  echo
  echo "== follow"
  frames=$(awk -v s="$scale" 'BEGIN { n = int(1000 * s); print n < 20 ? 20 : n }')
  idle=$(awk -v s="$scale" 'BEGIN { n = int(60 * s); print n < 5 ? 5 : n }')
  TMPDIR="$scratch" python3 "$root/bench/follow/follow_cli.py" --bin "$bdir/bin" \
    --frames "$frames" --idle "$idle" | tee "$scratch/follow.txt" | sed 's/^/   /'
  while IFS= read -r line; do note "follow: $line"; done <"$scratch/follow.txt"
  if [[ "$gui_state" == ON ]]; then
    if [[ $build == 1 || ! -x "$bdir/bench/follow_window/follow_window_bench" ]]; then
      cmake -S "$root" -B "$bdir" -DORVANTA_BENCH=ON >/dev/null
      cmake --build "$bdir" -j "$(nproc)" --target follow_window_bench >"$bdir/bench-build.log" 2>&1 || {
        cat "$bdir/bench-build.log"
        echo "bench/run.sh: follow_window_bench did not build" >&2
        exit 1
      }
    fi
    preload=$(awk -v s="$scale" 'BEGIN { print int(1000000 * s) }')
    runtime=$(mktemp -d -p "$scratch" xdg.XXXXXX)
    chmod 700 "$runtime"
    TMPDIR="$scratch" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
      "$bdir/bench/follow_window/follow_window_bench" --preload "$preload" --frames "$frames" |
      tee "$scratch/follow_window.txt" | sed 's/^/   /'
    while IFS= read -r line; do note "follow window: $line"; done < <(grep -E '^(latency|ui gaps)' "$scratch/follow_window.txt")
  fi
fi

# --- KISS files and the KISS TCP client -------------------------------------------------
if wants kiss; then
  echo
  echo "== kiss"
  frames=$(bytes_of 400000)
  log="$scratch/kiss_${frames}.log"
  kiss="$scratch/kiss_${frames}.kiss"
  "$samplegen" --mode beacon --frames "$frames" --seed 3 --output "$log"
  "$samplegen" --mode beacon --frames "$frames" --seed 3 --format kiss --output "$kiss"
  warm "$log" "$kiss"
  measure kiss_log "$(q "$beacon") --threads 1 --summary $(q "$log")" \
    kiss_log_all "$(q "$beacon") --summary $(q "$log")" \
    kiss_file "$(q "$beacon") --summary $(q "$kiss")"
  per_s() { awk -v n="$frames" -v t="$1" 'BEGIN { printf "%.0f", n / t }'; }
  k=$(median kiss_file)
  x=$(ratio kiss_file kiss_log | awk '{ printf "%.2f", $1 }')
  x_all=$(ratio kiss_file kiss_log_all | awk '{ printf "%.2f", $1 }')
  printf '   %s frames: KISS file (%s MB) %s ms = %s frames/s; capture log (%s MB) --threads 1 %s ms = %s frames/s, every core %s ms\n' \
    "$frames" "$(($(stat -c %s "$kiss") / 1048576))" "$(ms "$k")" "$(per_s "$k")" \
    "$(($(stat -c %s "$log") / 1048576))" "$(ms "$(median kiss_log)")" \
    "$(per_s "$(median kiss_log)")" "$(ms "$(median kiss_log_all)")"
  printf '   KISS file / capture log per frame: %s x (--threads 1), %s x (every core) (target <= 1 x: %s)\n' \
    "$x" "$x_all" "$(verdict "$x" 1 "<=")"
  note "kiss file: $frames frames $(ms "$k") ms = $(per_s "$k") frames/s, against the capture log $(ms "$(median kiss_log)") ms (--threads 1): $x x per frame, every core $x_all x (target <= 1 x: $(verdict "$x" 1 "<="))"
  rm -f "$log" "$kiss"
  sent=$(awk -v s="$scale" 'BEGIN { n = int(500 * s); print n < 20 ? 20 : n }')
  python3 "$root/bench/kiss/kiss_latency.py" --bin "$bdir/bin" --frames "$sent" |
    tee "$scratch/kiss_latency.txt" | sed 's/^/   /'
  while IFS= read -r line; do note "kiss tcp: $line"; done <"$scratch/kiss_latency.txt"
fi

# --- station archive ----------------------------------------------------------------------
if wants archive; then
  frames=$(bytes_of 1000000)
  log="$scratch/archive_${frames}.log"
  "$samplegen" --mode beacon --frames "$frames" --seed 1 --output "$log"
  # Received after the first log: every frame is new to the archive.
  later="$scratch/archive_${frames}_later.log"
  "$samplegen" --mode beacon --frames "$frames" --seed 2 --start "2019-01-01 00:00:00" \
    --output "$later"
  warm "$log" "$later"
  db="$scratch/station.db"
  rounds=$((runs < 3 ? runs : 3))  # an import of a million records takes seconds
  echo
  echo "== archive: --archive of $frames beacon records ($((${rounds})) rounds)"
  # Wall and CPU (user + system) seconds of each run: on a busy machine the CPU time says
  # more than the wall time.
  timed() { { /usr/bin/time -f '%e %U %S' "$@" 2>&1 >/dev/null; } | tail -1; }
  new=()
  again=()
  grow=()
  for round in $(seq 1 "$rounds"); do
    rm -f "$db" "$db-wal" "$db-shm"
    new+=("$(timed "$beacon" --archive "$db" "$log")")
    again+=("$(timed "$beacon" --archive "$db" "$log")")
    if [[ $round == "$rounds" ]]; then
      size=$(stat -c %s "$db")
      kept=$(sqlite3 "$db" "SELECT sum(length(frame)) + sum(length(rx_line)) + sum(length(rx_time))
        + sum(coalesce(length(sat_time), 0)) FROM beacon")
      # Where the bytes go: the pages of each table and index.
      pages=$(sqlite3 "$db" "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC LIMIT 3" |
        awk -F'|' -v mb="$mb" '{ printf "%s%s %.1f MB", sep, $1, $2 / mb; sep = ", " }')
    fi
    grow+=("$(timed "$beacon" --archive "$db" "$later")")
  done
  wall() { printf '%s\n' "$@" | awk '{ print $1 }' | middle; }
  busy() { printf '%s\n' "$@" | awk '{ print $2 + $3 }' | middle; }
  n=$(wall "${new[@]}")
  a=$(wall "${again[@]}")
  g=$(wall "${grow[@]}")
  n_cpu=$(busy "${new[@]}")
  a_cpu=$(busy "${again[@]}")
  g_cpu=$(busy "${grow[@]}")
  factor=$(awk -v s="$size" -v k="$kept" 'BEGIN { printf "%.2f", s / k }')
  printf '   import %s s, CPU %s s (target <= 10 s: %s), again %s s, CPU %s s (target <= 5 s: %s)\n' \
    "$n" "$n_cpu" "$(verdict "$n" 10 "<=")" "$a" "$a_cpu" "$(verdict "$a" 5 "<=")"
  printf '   archive %s MB, frame bytes and texts %s MB: %s x (target <= 1.5 x: %s)\n' \
    "$((size / mb))" "$((kept / mb))" "$factor" "$(verdict "$factor" 1.5 "<=")"
  printf '   pages: %s\n' "$pages"
  printf '   %s later records into that archive %s s, CPU %s s (target <= 10 s: %s)\n' \
    "$frames" "$g" "$g_cpu" "$(verdict "$g" 10 "<=")"
  note "archive: import of $frames records $n s (CPU $n_cpu s), again $a s (CPU $a_cpu s), size $factor x frame bytes and texts; $frames more into it $g s (CPU $g_cpu s)"
  rm -f "$db" "$db-wal" "$db-shm" "$log" "$later"
fi

echo
echo "== summary"
printf '   %s\n' "${results[@]}"
