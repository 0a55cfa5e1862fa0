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
/usr/bin/time -f '%e' -o one.sec "$BIN/ftag" tag.par < big.ana > one.tagged 2> one.log
# --pipe cuts standard input into blocks that start at a <doc> line; -k keeps their order.
/usr/bin/time -f '%e' -o par.sec parallel --pipe --recstart '<doc' --block 512k -k -j "$JOBS" \
    "$BIN/ftag" tag.par < big.ana > par.tagged 2> par.log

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
awk -v t1="$(cat one.sec)" -v t2="$(cat par.sec)" -v n="$tokens" -v j="$JOBS" -v d="$differ" \
    -v b="$blocks" 'BEGIN {
    printf "| | one process | %d jobs (%d blocks) |\n|---|---|---|\n", j, b
    printf "| wall time (s) | %.2f | %.2f |\n", t1, t2
    printf "| tokens per second | %.0f | %.0f |\n", n / t1, n / t2
    printf "speed-up %.2f; %d of %d tokens tagged differently (%.3f%%)\n", t1 / t2, d, n, 100 * d / n
}'
