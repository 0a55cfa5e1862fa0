#!/bin/bash
# ftag training writes the same model for the same data and settings: a generated tagged corpus
# (three categories, ambiguous forms, left context deciding most readings) trained with the
# templates base and base+base2; the model files must match the checksums recorded for them.
set -u
FTAG="$BIN/ftag"
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1

# The corpus, from the portable generator: its numbers, and so the models, are the same with every awk.
ftag_tagged_corpus 4000 300 11 portable > corpus.sgml
cEvents=$(grep -c '^<[fs]>' corpus.sgml)

# params TEMPLATES: the training settings.
params() {
    ftag_par train InData=corpus.sgml $(ftag_split "$cEvents") MinThrAddFeature=3 MinThrPoolFeature=3 \
        MinThrClosestFeature=20 FeatureArea=20000 FeatureSuggSize=200000 FeatureTemplates="$1" \
        Features=model.txt TrainingIterationsMax=2
}

for run in "base 1740886145 10380" "base+base2 636014292 10498"; do
    set -- $run
    params "$1" > train.par
    "$FTAG" train.par > train.out 2> train.err
    st=$?
    [ "$st" = 0 ] || { fail "$1: status $st"; tail -5 train.err; continue; }
    sum=$(cksum < model.txt)
    [ "$sum" = "$2 $3" ] ||
        fail "$1: model checksum $sum, expected $2 $3 ($(grep -c '^<FE>' model.txt) features)"
done

cli_end "ftag_train_model: all passed"
