#!/bin/bash
# Tagging split at document boundaries over several ftag processes with GNU parallel, on one
# machine: the joined output is compared with that of a single process (tokens whose tag differs)
# and the speed-up is reported. Data: the Czech sample's corpus, analysed by morfa and repeated
# to a larger text, and a model trained on the sample (as in examples/run.sh).
# Usage: bench/parallel.sh [jobs] [copies]     (defaults: the number of CPUs, at least 2; 40)
set -euo pipefail
export LC_ALL=C  # the sample is ISO 8859-2: match bytes, not characters
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${1:-$(nproc)}
[ "$JOBS" -ge 2 ] || JOBS=2
COPIES=${2:-40}
bash .ci/deps parallel time
# BIN=dir runs the programs already built there instead of building them.
if [ -z "${BIN:-}" ]; then
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF > /dev/null
    cmake --build build-bench > /dev/null
    BIN=$ROOT/build-bench/bin
fi
# The sample's parameter files name their inputs relative to a directory two levels below the
# source root, as examples/run.sh uses them.
W=build-bench/parallel
rm -rf "$W"
mkdir -p "$W"
cd "$W"
S=../../examples/cs

echo "== the sample model (dictionary, rules, analysis, training)"
"$BIN/dictbuild" -o cs "$S/cs.dic"
"$BIN/cpdbuild" -c iso-8859-2 "$S/rules.txt" rules.cpd
"$BIN/morfa" "$S/morfa.par" < "$S/corpus.sgml" > corpus.ana
"$BIN/ftag" "$S/train.par" > /dev/null 2> train.log || { tail -5 train.log; exit 1; }

# A larger text: the analysed corpus COPIES times, each document with its own identifier.
awk -v n="$COPIES" '{ line[NR] = $0 }
    END { for (c = 1; c <= n; c++) for (i = 1; i <= NR; i++) {
              l = line[i]; if (l ~ /^<doc id="/) sub(/">$/, "-" c "\">", l); print l } }' \
    corpus.ana > big.ana
tokens=$(grep -c '^<[fd]>' big.ana)
docs=$(grep -c '^<doc' big.ana)
# Tagging parameters reading standard input (/dev/stdin), so that parallel can feed each job.
{ echo "#include $S/ftag-common.par"; echo "Mode = Tag"; echo "InData = /dev/stdin"; } > tag.par

echo "== tagging $tokens tokens in $docs documents: one process, then $JOBS jobs"
/usr/bin/time -f '%e %U %S' -o one.sec "$BIN/ftag" tag.par < big.ana > one.tagged 2> one.log
# --pipepart cuts the file into blocks that start at a <doc> line (--pipe does the same with
# standard input, through parallel itself), here one block per job: every ftag process reads the
# model first, so many small blocks cost more than they give; -k keeps the blocks' order.
block=$(( $(wc -c < big.ana) / JOBS + 1 ))
/usr/bin/time -f '%e %U %S' -o par.sec parallel --pipepart -a big.ana --recstart '<doc' \
    --block "$block" -k -j "$JOBS" "$BIN/ftag" tag.par > par.tagged 2> par.log

# The chosen tag of every token, in order, from both outputs.
tags() { sed -n '/^<[fd]>/s/.*<MDt[^>]*>\([^<]*\).*/\1/p' "$1"; }
tags one.tagged > one.tags
tags par.tagged > par.tags
n1=$(wc -l < one.tags); n2=$(wc -l < par.tags)
[ "$n1" = "$tokens" ] && [ "$n2" = "$tokens" ] || {
    echo "token counts differ: input $tokens, one process $n1, parallel $n2"
    exit 1
}
differ=$(paste one.tags par.tags | awk -F'\t' '$1 != $2' | wc -l)
blocks=$(grep -c 'done  ' par.log || true)
read -r t1 u1 s1 < one.sec
read -r t2 u2 s2 < par.sec
awk -v t1="$t1" -v u1="$u1" -v s1="$s1" -v t2="$t2" -v u2="$u2" -v s2="$s2" \
    -v n="$tokens" -v j="$JOBS" -v d="$differ" -v b="$blocks" -v cpus="$(nproc)" \
    -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    printf "| | one process | %d jobs (%d blocks) |\n|---|---|---|\n", j, b
    printf "| wall time (s) | %.2f | %.2f |\n", t1, t2
    printf "| CPU time, user + system (s) | %.2f | %.2f |\n", u1 + s1, u2 + s2
    printf "| tokens per second (wall) | %.0f | %.0f |\n", n / t1, n / t2
    printf "speed-up %.2f on %d CPUs (load average %s at the end); %d of %d tokens tagged " \
        "differently (%.3f%%)\n", t1 / t2, cpus, load, d, n, 100 * d / n
}'
