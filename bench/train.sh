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

# A tagged corpus: three categories (POS, NUM, CASE), 2000 word forms of one to three readings,
# sentences of 4 to 16 words whose tags follow a small bigram grammar, so that left context
# decides most ambiguities.
gen() {
    awk -v n="$1" 'BEGIN {
        srand(11);
        split("N V A D R P", pos, " ");
        cForms = 2000;
        for (f = 0; f < cForms; f++) {
            c = 1 + int(rand() * rand() * 3);
            for (j = 0; j < c; j++) {
                rd[f, j] = pos[1 + int(rand() * 6)] substr("SP", 1 + int(rand() * 2), 1) \
                    substr("nag", 1 + int(rand() * 3), 1);
            }
            cr[f] = c;
            w = ""; len = 2 + int(rand() * 6);
            for (j = 0; j < len; j++) w = w substr("abdegiklmnoprstuv", 1 + int(rand() * 17), 1);
            form[f] = w f;
        }
        print "<doc>"; print "<p>";
        left = n; prev = "D";
        while (left > 0) {
            print "<s>"; len = 4 + int(rand() * 13);
            for (i = 0; i < len && left > 0; i++) {
                left--;
                f = int(cForms ^ rand()) - 1; if (f < 0) f = 0;
                # The true reading: the one whose POS follows the previous POS best.
                best = 0;
                for (j = 0; j < cr[f]; j++) {
                    p = substr(rd[f, j], 1, 1);
                    if ((prev == "D" && p == "N") || (prev == "N" && p == "V") ||
                        (prev == "R" && p == "V") || (prev == "A" && p == "N") ||
                        (prev == "V" && p == "D")) best = j;
                }
                line = "<f>" form[f];
                for (j = 0; j < cr[f]; j++)
                    line = line "<MMl src=\"ad\">" form[f] "<MMt src=\"ad\">" rd[f, j];
                print line "<t>" rd[f, best];
                prev = substr(rd[f, best], 1, 1);
            }
        }
        print "</p>"; print "</doc>";
    }'
}

params() {  # corpus events templates
    local cTrain=$(($2 * 8 / 10)) cHeld=$(($2 / 10))
    cat <<PAR
Mode = Train
TagMode = VTC
TagElemMax = 3
Beam = 5
RawExpWeight = 0.9
InData = $1
SentTag = ZXz
SentForm = #
SentLemma = #
SubTag1 = +POS
SubTag2 = +NUM
SubTag3 = +CASE
TrainStart = 0
TrainLines = $cTrain
HeldoutStart = $cTrain
HeldoutLines = $cHeld
TestStart = $((cTrain + cHeld))
TestLines = $(($2 - cTrain - cHeld))
MinThrAddFeature = 5
MinThrPoolFeature = 5
MinThrClosestFeature = 50
CombiThr = 10
LeftOnly = no
FeatureArea = 100000
FeatureSuggSize = 1000000
AmbClassArea = 10000
FeatureMode = Generate
MaxFeaturesGenerate = 10000000
CountMode = Batch
Models = Both
SortSuggestions = Entropy
CutSuggestions = none
FeatureTemplates = $3
UseInFeatures = Forms+ACs+Tags
Features = $T/model.txt
AmbClassIgnore = ~
LambdaIterations = 0
HeavySmoothing = yes
MultiPass = yes
TrainingIterationsMax = 1
LambdaMax = 8.0
LambdaMin = 0.25
TrainCat = -1
PAR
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
