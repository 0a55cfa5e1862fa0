#!/bin/bash
# Training benchmark: time and peak memory of ftag training (one iteration, pool generated from
# the templates base and base2) on generated tagged corpora, and how the time grows with the size.
# Builds ftag in Release mode in build-bench.
# Usage: bench/train.sh [tokens...] (default 100000 1000000)
# TEMPLATES="base" (or "base+base2") runs only those templates; the default runs base, then
# base+base2. HEADER=no leaves out the table header (for a second run appending to the same table).
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@"); [ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF > /dev/null
cmake --build build-bench --target ftag > /dev/null
T=$(mktemp -d); [ -n "${KEEP:-}" ] && echo "data in $T"
trap '[ -n "${KEEP:-}" ] || rm -rf "$T"' EXIT

# The corpus (tests/cli/lib.sh): three categories, 2000 word forms of one to three readings, tags
# following a small bigram grammar; awk's own generator seeded with 11.
. tests/cli/lib.sh
gen() { ftag_tagged_corpus "$1" 2000 11; }

params() {  # corpus events templates
    ftag_par train InData="$1" $(ftag_split "$2") MinThrAddFeature=5 MinThrPoolFeature=5 \
        MinThrClosestFeature=50 FeatureArea=100000 FeatureSuggSize=1000000 FeatureTemplates="$3" \
        Features="$T/model.txt" TrainingIterationsMax=1
}

read -r -a templates <<< "${TEMPLATES:-base base+base2}"
if [ "${HEADER:-yes}" != no ]; then
    echo "| tokens | templates | wall s | cpu s | peak MB | features | final training error |"
    echo "|---|---|---|---|---|---|---|"
fi
for n in "${sizes[@]}"; do
    gen "$n" > "$T/corpus.sgml"
    cEvents=$(grep -c '^<[fs]>' "$T/corpus.sgml")
    for tpl in "${templates[@]}"; do
        params "$T/corpus.sgml" "$cEvents" "$tpl" > "$T/train.par"
        /usr/bin/time -f '%e %U %S %M' -o "$T/time.txt" build-bench/bin/ftag "$T/train.par" \
            > /dev/null 2> "$T/err.txt" || { tail -5 "$T/err.txt"; exit 1; }
        read -r dWall dUser dSys kb < "$T/time.txt"
        cFeat=$(grep -c '^<FE>' "$T/model.txt" || true)
        err=$(grep 'final training data error:.*flat' "$T/err.txt" | sed 's/.*error: *//; s/, flat//')
        awk -v n="$n" -v t="$tpl" -v w="$dWall" -v u="$dUser" -v s="$dSys" -v kb="$kb" -v f="$cFeat" \
            -v e="$err" 'BEGIN {
            printf "| %d | %s | %.2f | %.2f | %.1f | %d | %s |\n", n, t, w, u + s, kb / 1024, f, e }'
    done
done
