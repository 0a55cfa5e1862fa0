#!/bin/bash
# ftag training writes the same model for the same data and settings: a generated tagged corpus
# (three categories, ambiguous forms, left context deciding most readings) trained with the
# templates base and base+base2; the model files must match the checksums recorded for them.
set -u
FTAG="$BIN/ftag"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
cd "$T" || exit 1

# The corpus: a Park-Miller generator keeps every awk's numbers exact and the same.
awk -v n=4000 'function rnd() { x = (x * 16807) % 2147483647; return x / 2147483647 }
BEGIN {
    x = 11;
    split("N V A D R P", pos, " ");
    cForms = 300;
    for (f = 0; f < cForms; f++) {
        c = 1 + int(rnd() * rnd() * 3);
        for (j = 0; j < c; j++)
            rd[f, j] = pos[1 + int(rnd() * 6)] substr("SP", 1 + int(rnd() * 2), 1) \
                substr("nag", 1 + int(rnd() * 3), 1);
        cr[f] = c;
        w = ""; len = 2 + int(rnd() * 6);
        for (j = 0; j < len; j++) w = w substr("abdegiklmnoprstuv", 1 + int(rnd() * 17), 1);
        form[f] = w f;
    }
    print "<doc>"; print "<p>";
    left = n; prev = "D";
    while (left > 0) {
        print "<s>"; len = 4 + int(rnd() * 13);
        for (i = 0; i < len && left > 0; i++) {
            left--;
            f = int(cForms ^ rnd()) - 1; if (f < 0) f = 0;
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
}' > corpus.sgml
cEvents=$(grep -c '^<[fs]>' corpus.sgml)
cTrain=$((cEvents * 8 / 10))
cHeld=$((cEvents / 10))

# params TEMPLATES: the training settings.
params() {
    cat <<PAR
Mode = Train
TagMode = VTC
TagElemMax = 3
Beam = 5
RawExpWeight = 0.9
InData = corpus.sgml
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
TestLines = $((cEvents - cTrain - cHeld))
MinThrAddFeature = 3
MinThrPoolFeature = 3
MinThrClosestFeature = 20
CombiThr = 10
LeftOnly = no
FeatureArea = 20000
FeatureSuggSize = 200000
AmbClassArea = 10000
FeatureMode = Generate
MaxFeaturesGenerate = 10000000
CountMode = Batch
Models = Both
SortSuggestions = Entropy
CutSuggestions = none
FeatureTemplates = $1
UseInFeatures = Forms+ACs+Tags
Features = model.txt
AmbClassIgnore = ~
LambdaIterations = 0
HeavySmoothing = yes
MultiPass = yes
TrainingIterationsMax = 2
LambdaMax = 8.0
LambdaMin = 0.25
TrainCat = -1
PAR
}

for run in "base 1808672385 10338" "base+base2 814146159 10456"; do
    set -- $run
    params "$1" > train.par
    "$FTAG" train.par > train.out 2> train.err
    st=$?
    [ "$st" = 0 ] || { fail "$1: status $st"; tail -5 train.err; continue; }
    sum=$(cksum < model.txt)
    [ "$sum" = "$2 $3" ] ||
        fail "$1: model checksum $sum, expected $2 $3 ($(grep -c '^<FE>' model.txt) features)"
done

[ "$fails" = 0 ] && echo "ftag_train_model: all passed"
[ "$fails" = 0 ]
