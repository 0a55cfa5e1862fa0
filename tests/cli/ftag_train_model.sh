#!/bin/bash
# ftag training writes the same model for the same data and settings: a generated tagged corpus
# (three categories, ambiguous forms, left context deciding most readings) trained with the
# templates base and base+base2; the model files must match the checksums recorded for them, with
# every number of training processes (Threads), and so must the standard output and trace.
set -u
FTAG="$BIN/ftag"
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1

# The corpus, from the portable generator: its numbers, and so the models, are the same with every awk.
ftag_tagged_corpus 4000 300 11 portable > corpus.sgml
cEvents=$(grep -c '^<[fs]>' corpus.sgml)

# params TEMPLATES [NAME=VALUE...]: the training settings.
params() {
    local tpl=$1
    shift
    ftag_par train InData=corpus.sgml $(ftag_split "$cEvents") MinThrAddFeature=3 MinThrPoolFeature=3 \
        MinThrClosestFeature=20 FeatureArea=20000 FeatureSuggSize=200000 FeatureTemplates="$tpl" \
        Features=model.txt TrainingIterationsMax=2 "$@"
}

# The trace without what depends on the clock.
trace() { grep -v '^progress: \|duration: \|start \|done ' "$1"; }

for run in "base 1740886145 10380" "base+base2 636014292 10498"; do
    set -- $run
    params "$1" > train.par
    "$FTAG" train.par > train.out 2> train.err
    st=$?
    [ "$st" = 0 ] || { fail "$1: status $st"; tail -5 train.err; continue; }
    sum=$(cksum < model.txt)
    [ "$sum" = "$2 $3" ] ||
        fail "$1: model checksum $sum, expected $2 $3 ($(grep -c '^<FE>' model.txt) features)"
    cp train.out ref.out
    trace train.err > ref.err
    for n in 1 3; do
        params "$1" Threads=$n LambdaIterations=1 > train.par
        "$FTAG" train.par > train.out 2> train.err
        st=$?
        [ "$st" = 0 ] || { fail "$1, Threads $n: status $st"; tail -5 train.err; continue; }
        trace train.err > threads$n.err
        [ $n = 1 ] && { cp train.out lambda.out; cp threads1.err lambda.err; sum1=$(cksum < model.txt); continue; }
        [ "$(cksum < model.txt)" = "$sum1" ] || fail "$1: Threads $n gives another model than Threads 1"
        cmp -s train.out lambda.out || fail "$1: Threads $n gives another standard output"
        cmp -s threads$n.err lambda.err || fail "$1: Threads $n gives another trace: $(diff lambda.err threads$n.err | head -3)"
    done
done

# Word items: the model tests the forms' suffixes (the generated forms have one shape) and, with
# LexTag and Sentence, their most frequent training tags (the model file then holds them) and their
# sentences' lengths and ends; with Guess (and no LexTag) the model holds the lexicon and the
# guesses by ending. It is the same for every number of processes, and testing with it reads them
# back: the test data's error is that of training's last test error line. A word that WordItems does
# not know ends the run.
for items in Shape+Suffix Shape+Suffix+LexTag+Sentence Shape+Suffix+Guess; do
    for n in 1 3; do
        params base WordItems=$items Threads=$n > train.par
        "$FTAG" train.par > train.out 2> train.err
        st=$?
        [ "$st" = 0 ] || { fail "WordItems=$items, Threads $n: status $st"; tail -5 train.err; continue; }
        trace train.err > words$n.err
        [ $n = 1 ] && { sumWords=$(cksum < model.txt); continue; }
        [ "$(cksum < model.txt)" = "$sumWords" ] ||
            fail "WordItems=$items: Threads $n gives another model than Threads 1"
        cmp -s words$n.err words1.err || fail "WordItems=$items: Threads $n gives another trace"
    done
    grep -q '<d>SUFFIX<g>' model.txt || fail "WordItems=$items: no feature tests a suffix"
    case $items in
    *LexTag*) grep -q '<d>LEXTAG<g>' model.txt && grep -q '^<Dw>' model.txt ||
        fail "WordItems=$items: no feature tests a lexicon tag, or the model has no lexicon" ;;
    *Guess*) grep -q '^<Dw>' model.txt && grep -q '^<Dg>' model.txt && ! grep -q 'LEXTAG' model.txt ||
        fail "WordItems=$items: the model lacks its lexicon or its guesses, or tests a lexicon tag" ;;
    *) ! grep -q '<Dw>\|<Dg>\|LEXTAG\|GUESS' model.txt || fail "WordItems=$items: the model has a lexicon" ;;
    esac
    sTrained=$(grep 'after lambda chg: VTC test:' train.err | sed 's/.*test: *//')
    ftag_par train InData=corpus.sgml $(ftag_split "$cEvents") Mode=Test Features=model.txt > test.par
    "$FTAG" test.par > test.out 2> test.err || fail "WordItems=$items: testing failed: $(tail -2 test.err)"
    sTested=$(grep 'final test data error:.*flat' test.err | sed 's/.*error: *//')
    [ -n "$sTested" ] && [ "$sTested" = "$sTrained" ] ||
        fail "WordItems=$items: the test error is '$sTested', training's last was '$sTrained'"
done
params base WordItems=Bogus > train.par
"$FTAG" train.par > train.out 2> train.err
st=$?
[ "$st" = $((894 % 256)) ] || fail "WordItems=Bogus: status $st, expected $((894 % 256))"
grep -q 'Wrong WordItems: Bogus' train.err || fail "WordItems=Bogus: message $(head -2 train.err)"

cli_end "ftag_train_model: all passed"
