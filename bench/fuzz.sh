#!/bin/bash
# Runs each fuzz target for a set time (or a number of executions) and prints executions, coverage
# and findings. Usage: bench/fuzz.sh [seconds] [runs] [target...]; defaults 600 s, 1000000 runs, all.
# Builds the targets in build-fuzz (clang, -DZB_FUZZ=ON); corpora and findings go to fuzz-out/.
# Exits 1 when a target left a finding, ended with a status other than 0 or failed its leak pass.
set -uo pipefail
cd "$(dirname "$0")/.."
secs=${1:-600}
runs=${2:-1000000}
shift 2 2>/dev/null || shift $#
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(arg hash cpd event data model pool dict morfa)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZB_FUZZ=ON -DZB_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build build-fuzz -j 2 >/dev/null || exit 1
bin=$PWD/build-fuzz/bin
out=$PWD/fuzz-out
fix=$out/fixtures
mkdir -p "$fix/dict"
# Fixtures the targets read besides their input: a dictionary, unknown-word rules and a tag table.
"$bin/dictbuild" -o "$fix/dict/lemma" tests/data/morfa_lemma.dic >/dev/null || exit 1
"$bin/cpdbuild" -c iso-8859-2 tests/data/morfa_lemma_rules.src "$fix/rules.cpd" >/dev/null || exit 1
cp tests/data/morfa_lemma_tags.tab "$fix/tags.tab"
export ZB_FUZZ_DIR=$fix

# Seed inputs of each target: the suite's fixtures of its format.
seed() {
    local t=$1 d=$out/seeds/$1
    rm -rf "$d"
    mkdir -p "$d"
    case $t in
    arg) cp tests/data/*.par "$d/" ;;
    hash) cp tests/data/*.tab "$d/" ;;
    cpd) cp "$fix/rules.cpd" "$fix/dict/lemmaw.cpd" "$fix/dict/lemmae.cpd" "$d/" ;;
    event | data) cp tests/data/ftag_corpus.sgml tests/data/ftag_vtc.sgml "$d/" ;;
    model) cp tests/data/ftag_vtc.mod "$d/" ;;
    pool) printf 'POS NV 0 1 x -1 f . 1 1\n' >"$d/line" ;;
    dict) cat "$fix/dict/lemmaw.cpd" "$fix/dict/lemmae.cpd" >"$d/both" ;;
    morfa) printf '<s>\n<f>pes\n<f>psa<l>pes<t>NNMS1\n<d>.\n<f>123\n<f cap>Praha\n' >"$d/text" ;;
    esac
    [ -d "tests/data/fuzz/$t" ] && cp tests/data/fuzz/"$t"/* "$d/" 2>/dev/null
}

printf "%-8s %10s %8s %8s %6s %s\n" target execs secs cov ft findings
bad=0
for t in "${targets[@]}"; do
    seed "$t"
    mkdir -p "$out/corpus/$t" "$out/findings/$t"
    log=$out/$t.log
    start=$(date +%s)
    # Leaks are left to the leak pass: what a fatal exit leaves behind is expected (fuzz/README.md).
    ASAN_OPTIONS=detect_leaks=0 "$bin/fuzz_$t" -max_total_time="$secs" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
        -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$out/findings/$t/" "$out/corpus/$t" \
        "$out/seeds/$t" >"$log" 2>&1
    rc=$?
    end=$(date +%s)
    # Leak pass: every input of the corpus once more, with leak detection (see fuzz/README.md).
    ZB_FUZZ_LEAKS=1 "$bin/fuzz_$t" -runs=0 -detect_leaks=1 -close_fd_mask=3 \
        -artifact_prefix="$out/findings/$t/leak-" "$out/corpus/$t" >"$out/$t.leaks.log" 2>&1
    lrc=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    found=$(find "$out/findings/$t" -type f | wc -l)
    printf "%-8s %10s %8s %8s %6s %s (exit %d)\n" "$t" "${execs:-?}" $((end - start)) "${cov:-?}" "${ft:-?}" \
        "$found" "$rc"
    if [ $lrc -ne 0 ]; then echo "$t: leak pass failed (exit $lrc), see $out/$t.leaks.log"; fi
    if [ "$found" -ne 0 ] || [ $rc -ne 0 ] || [ $lrc -ne 0 ]; then bad=1; fi
done
exit $bad
