#!/bin/bash
# ftag driver: option reading and validation in every mode, exit statuses and messages, the
# per-iteration records, the test-segment rule of the test modes and the end-of-run lines.
set -u
FTAG="$BIN/ftag"
. "$(dirname "$0")/lib.sh"
cli_start

# Base parameters of a training run over no data (every segment empty); the model is written to
# NAME.mod.
base() {
    ftag_par run TagMode=Separate InData="$T/empty.sgml" TagTable="$DATA/ftag_tags.tab" \
        Features="$T/${name:-model}.mod" SubTag3=-CASE FeatureTemplates=base+base2
}
printf '<s>\n' > "$T/empty.sgml"

# run NAME STATUS PATTERN [DROP-REGEX] < overrides: runs ftag on the base parameters without the
# options matching DROP-REGEX, followed by the override lines; checks the status (modulo 256)
# and that the error stream matches PATTERN (extended regex).
run() {
    local name=$1 want=$2 pat=$3 drop=${4:-^$}
    { base | grep -Ev "$drop"; cat; } > "$T/$name.par"
    (cd "$T" && "$FTAG" "$T/$name.par" > "$T/$name.out" 2> "$T/$name.err")
    local got=$?
    if [ "$got" != $((want % 256)) ]; then
        fail "$name: status $got, expected $want ($((want % 256)))"
        sed 's/^/    /' "$T/$name.err" | tail -5
    elif [ "$pat" = EMPTY ] && [ -s "$T/$name.err" ]; then
        fail "$name: error stream not empty"
    elif [ "$pat" != EMPTY ] && ! grep -Eq -- "$pat" "$T/$name.err"; then
        fail "$name: error stream lacks: $pat"; sed 's/^/    /' "$T/$name.err" | tail -5
    fi
}

# Runs that stop at the first wrong option, or run to the end: training on no data ends with the
# final error of an empty table and writes a model of the three categories (checked below).
done0='final training data error:101\.00:101\.00 \(0/0:0\), flat'
"$FTAG" > /dev/null 2> "$T/noarg.err"; st=$?
[ $st = 1 ] && grep -q 'usage: .*ftag <argfile> > <output>' "$T/noarg.err" || fail "no argument"
"$FTAG" "$T/none.par" > /dev/null 2> "$T/nofile.err"; st=$?
[ $st = 1 ] && grep -q "ArgOpen on $T/none.par failed" "$T/nofile.err" || fail "ArgOpen"

run ok 0 "$done0" < /dev/null
run mode_absent 39 'GetValue Mode failed' '^Mode' < /dev/null
run mode_lower 38 'wrong Mode: train' <<< 'Mode = train'
run tagmode_absent 139 'GetValue TagMode failed' '^TagMode' < /dev/null
run tagmode_train 817 'unknown tag mode vtc: code 0' <<< 'TagMode = vtc'
run tagmode_test 817 'unknown tag mode vtc: code 0' <<< $'Mode = Test\nTagMode = vtc'
run tagelem_31 0 "$done0" <<< "TagElemMax = 31
SentTag = $(printf '#%.0s' {1..31})
$(for i in {4..31}; do echo "SubTag$i = +C$i"; done)"
run tagelem_32 18032 'Fatal\(18032\): tag: .*ftagTagElemMax out of bounds <1..31>: 32' <<< 'TagElemMax = 32'
run tagelem_absent 18032 'GetValue TagElemMax failed' '^TagElemMax' < /dev/null
run beam_126 0 "$done0" <<< 'Beam = 126'
run beam_127 18032 'ftagBeam out of bounds <1..126>: 127' <<< 'Beam = 127'
run rawexp_1 531 'Wrong RawExpWeight <0.000000001..0.999999999>: 1.0' <<< 'RawExpWeight = 1.0'
run rawexp_word 531 'Wrong RawExpWeight <0.000000001..0.999999999>: abc' <<< 'RawExpWeight = abc'
run rawexp_absent 530 'GetValue RawExpWeight failed' '^RawExpWeight' < /dev/null
run leftonly_yes 0 "$done0" <<< $'LeftOnly = Yes\nTrainingIterationsMax = 1'
grep -q 'ipfLeftOnly = 1$' "$T/leftonly_yes.err" || fail "LeftOnly Yes is not 1"
run leftonly_NO 0 "$done0" <<< $'LeftOnly = Yes\nLeftOnly = NO\nTrainingIterationsMax = 1'
grep -q 'ipfLeftOnly = 0$' "$T/leftonly_NO.err" || fail "LeftOnly NO is not 0"
run leftonly_2 872 'model.fLeftOnly out of bounds <0,1>: 2' <<< 'LeftOnly = 2'
run leftonly_word 872 'model.fLeftOnly out of bounds <0,1>: -1' <<< 'LeftOnly = yep'
run leftonly_absent 871 'GetValue LeftOnly failed' '^LeftOnly' < /dev/null
run traincat_m1 0 "$done0" <<< 'TrainCat = -1'
run traincat_c 875 'Wrong TrainCat <-1..2>: 3' <<< 'TrainCat = 3'
run iter_51 822 'model.iTrainingIterationsMax out of bounds <0,50>: 51' <<< 'TrainingIterationsMax = 51'
run thradd_0 32 'model.cThrMin out of bounds <1,2000000>: 0' <<< 'MinThrAddFeature = x'
run thradd_absent 31 'GetValue \(segments\) MinThrAddFeature failed' '^MinThrAddFeature' < /dev/null
run pool_40000 34 'model.cPoolThr out of bounds <1,30000>: 40000' <<< 'MinThrPoolFeature = 40000'
run closest_absent 33 'GetValue \(segments\) MinThrClosestFeature failed' '^MinThrClosest' < /dev/null
run combi_0 18032 'ftagCombiThr out of bounds <1..1000000000>: 0' <<< 'CombiThr = 0'
run featarea 42 'model.clFeatureAreaSize out of bounds <1000,8000000>: 999' <<< 'FeatureArea = 999'
run lambdait 844 'model.iLambdaIterations out of bounds <0,999>: -1' <<< 'LambdaIterations = many'
run heavy 823 'model.iHeavySmoothing out of bounds <0,1>: 5' <<< 'HeavySmoothing = 5'
run lmax 878 'Wrong LambdaMax <1.0..10000.0>: 0.5' <<< 'LambdaMax = 0.5'
run lmax_word 0 "$done0" <<< 'LambdaMax = big'
run lmin 879 'Wrong LambdaMin <0.0001..1.0>: 2' <<< 'LambdaMin = 2'

# Category names: TAG and LEMMA name items of the model file and are refused before any work in
# every mode; FORM is told apart by its markers and trains.
reserved='category name %s is reserved \(the model file.s TAG and LEMMA items\)'
run subtag_tag 951 "SubTag1: $(printf "$reserved" TAG)" <<< 'SubTag1 = +TAG'
run subtag_lemma 951 "SubTag3: $(printf "$reserved" LEMMA)" <<< $'Mode = Test\nSubTag3 = -LEMMA'
for n in subtag_tag subtag_lemma; do
    [ -e "$T/$n.mod" ] || [ "$(wc -l < "$T/$n.err")" != 1 ] && fail "$n: work done before the refusal"
done
run subtag_form 0 "$done0" <<< $'SubTag2 = +FORM\nSubTag3 = -TAGS'
grep -q '^<st>000000000001<d>FORM$' "$T/subtag_form.mod" || fail "subtag_form: model file"

# CutSuggestions: read only with SortSuggestions Entropy; "none" stands for 1024.0.
ent=$'SortSuggestions = Entropy\nTrainingIterationsMax = 1'
run cut_none 0 "$done0" <<< "$ent"$'\nCutSuggestions = none'
grep -q 'ipiSortSugg = 2, ipdSuggEntropyThr = 1024.00000000,' "$T/cut_none.err" || fail "cut_none"
run cut_0 527 'Wrong CutSuggestions \(0.0..32.0>: 0' <<< "$ent"$'\nCutSuggestions = 0'
run cut_33 527 'Wrong CutSuggestions \(0.0..32.0>: 33' <<< "$ent"$'\nCutSuggestions = 33'
run cut_absent 528 'GetValue CutSuggestions failed' '^CutSuggestions' <<< "$ent"
run cut_count 0 "$done0" <<< $'CutSuggestions = 33\nTrainingIterationsMax = 1'
grep -q 'ipiSortSugg = 1, ipdSuggEntropyThr =  -1.00000000,' "$T/cut_count.err" || fail "cut_count"

# Every run that went to the end wrote a model of its categories, with no training data and no
# feature.
for n in ok beam_126 leftonly_yes leftonly_NO traincat_m1 lmax_word cut_none cut_count; do
    [ "$(grep -c '^<st>' "$T/$n.mod")" = 3 ] && grep -qx '<Ds>0' "$T/$n.mod" &&
        ! grep -q '^<FE>' "$T/$n.mod" || fail "$n: model file"
done
[ "$(grep -c '^<st>' "$T/tagelem_31.mod")" = 31 ] || fail "tagelem_31: model file"

# TrainingIterationsMax 0: no per-iteration record, and no per-iteration option is read.
run iter_0 0 "$done0" <<< 'LeftOnly0 = 7'
grep -q 'Params for iteration' "$T/iter_0.err" && fail "iter_0 printed records"

# Per-iteration records: defaults from the global options, the pool threshold up to 300000.
run iter_4 0 "$done0" <<< $'TrainingIterationsMax = 4\nMinThrPoolFeature3 = 40000
LambdaMax1 = 8
LeftOnly2 = Yes\nSortSuggestions1 = Entropy\nCutSuggestions1 = none\nSortSuggestions2 = Entropy
CutSuggestions2 = 2.5\nSortSuggestions3 = Count\nCutSuggestions3 = 99\nFeatureTemplates2 = base+base3
UseInFeatures2 = Tags,Forms\nMaxFeaturesGenerate2 = 5000'
# The driver prints the four records before the initial error; training prints each again.
sed '/^training data error:/,$d' "$T/iter_4.err" | grep -c '^----- Params for iteration' | grep -qx 4 ||
    fail "iter_4 count"
grep -c '^----- Params for iteration' "$T/iter_4.err" | grep -qx 8 || fail "iter_4 count in training"
for want in 'ipcThrMin = 2, ipcPoolThr = 40000, ipcClosestThr = 2' \
            'ipdLambdaMax =   7.99990000, ipdLambdaMin =   0.25000000' \
            'ipdLambdaMax =   3.99990000, ipdLambdaMin =   0.25000000' \
            'ipiSortSugg = 2, ipdSuggEntropyThr = 1024.00000000, ipfLeftOnly = 0' \
            'ipiSortSugg = 2, ipdSuggEntropyThr =   2.50000000, ipfLeftOnly = 1' \
            'ipiSortSugg = 1, ipdSuggEntropyThr =  -1.00000000, ipfLeftOnly = 0' \
            'ipszFeatureTemplates = =base==base3=, ipilMaxFSG = 5000' \
            'ipszFeatureTemplates = =base==base2=, ipilMaxFSG = 100000' \
            'ipfUITForms = 1, ipfUITACs = 0, ipfUITTags = 1, ipfUITSetElements = 0'; do
    grep -qF -- "$want" "$T/iter_4.err" || fail "iter_4 lacks: $want"
done

# Per-iteration errors, including texts that are not numbers (a range error of the option).
it='TrainingIterationsMax = 2'
run it_pool 334 'MinThrPoolFeature1 value out of bounds <1,300000>: 300001' \
    <<< "$it"$'\nMinThrPoolFeature1 = 300001'
run it_add 332 'MinThrAddFeature0 value out of bounds <1,2000000>: 0' <<< "$it"$'\nMinThrAddFeature0 = lots'
run it_closest 333 'MinThrClosestFeature1 value out of bounds <1,2000000>: 0' \
    <<< "$it"$'\nMinThrClosestFeature1 = 0'
run it_lmax 335 'Wrong LambdaMax1 <1.0..10000.0>: big' <<< "$it"$'\nLambdaMax1 = big'
run it_lmin 336 'Wrong LambdaMin0 <0.0001..1.0>: 0' <<< "$it"$'\nLambdaMin0 = 0'
run it_heavy 339 'HeavySmoothing1 out of bounds <0,1>: -1' <<< "$it"$'\nHeavySmoothing1 = perhaps'
run it_multi 340 'MultiPass0 out of bounds <0,1>: 3' <<< "$it"$'\nMultiPass0 = 3'
run it_models 341 'Wrong Models1: Some' <<< "$it"$'\nModels1 = Some'
run it_sort 342 'Wrong SortSuggestions0: Random' <<< "$it"$'\nSortSuggestions0 = Random'
ent=$'\nSortSuggestions1 = Entropy'
run it_cut0 343 'Wrong CutSuggestions1 \(0.0..32.0>: 0' <<< "$it$ent"$'\nCutSuggestions1 = 0'
run it_cut33 343 'Wrong CutSuggestions1 \(0.0..32.0>: 33' <<< "$it$ent"$'\nCutSuggestions1 = 33'
run it_left 344 ': i out of bounds <0,1>: 2' <<< "$it"$'\nLeftOnly1 = 2'
run it_maxfsg 346 'Wrong MaxFeaturesGenerate1 <1..10000000>: 0' <<< "$it"$'\nMaxFeaturesGenerate1 = 0'
run it_ft 18032 'feature template value \(of FeatureTemplates\) unknown: base5' \
    <<< "$it"$'\nFeatureTemplates1 = base5'

# Test modes read a model: one trained on no data (above) and one trained on the example corpus.
corpus=$'InData = '"$DATA"$'/ftag_corpus.sgml\nTrainLines = 11\nTrainingIterationsMax = 1'
run corpus 0 'final training data error: +[0-9.]+: +[0-9.]+ \([0-9]+/6:11\), flat' <<< "$corpus"
grep -qx '<Ds>11' "$T/corpus.mod" && grep -q '^<FE>' "$T/corpus.mod" || fail "corpus: model file"

# Without TestLines the test segment starts at 2111222111 and the loader finds it beyond the data.
run test_nolines 18032 'ReadData failed \(RC 59\)' '^Test(Start|Lines)' <<< $'Mode = Test
Features = '"$T/ok.mod"
grep -Eq 'shrinking test/tag data size 0 -> -21112221[01][0-9]' "$T/test_nolines.err" ||
    fail "TestStart rule"
grep -q 'cannot read in the model' "$T/test_nolines.err" && fail "model trained on no data not read"
run test_startonly 18032 ' TestLines not present, and TestStart is\?!\?' '^TestLines' <<< 'Mode = Test'
run test_features 892 'GetValue \(feature file\) Features failed' '^Features' <<< 'Mode = Test'
run test_nomodel 816 "cannot read in the model $T/none.mod: code 99" <<< $'Mode = Test
Features = '"$T/none.mod"

# The corpus model on the corpus; training and held-out segments are switched off (a training
# segment over the test lines would overlap them).
tst=$'InData = '"$DATA"$'/ftag_corpus.sgml\nTestLines = 11\nTaggerID = drv\nFeatures = '"$T/corpus.mod"
final='final test data error: +[0-9.]+: +[0-9.]+ \([0-9]+/6:11\)'
run test_sep 0 "$final, flat" <<< "$tst"$'\nMode = Test\nTrainLines = 5'
grep -q 'Data read in' "$T/test_sep.err" || fail "test mode read"
[ "$(grep -cE "$final, (cat [0-2] \((POS|NUM|CASE)\)|flat)$" "$T/test_sep.err")" = 4 ] ||
    fail "test_sep lines"
[ -s "$T/test_sep.out" ] && fail "test_sep wrote output"
run test_vtc 0 "$final, flat" <<< "$tst"$'\nMode = TestOut\nTagMode = VTC'
run tag_vtc 0 'duration' <<< "$tst"$'\nMode = Tag\nTagMode = VTC'
grep -q 'Reading data' "$T/tag_vtc.err" && fail "Tag VTC loaded the data itself"
grep -q 'final test data error' "$T/tag_vtc.err" && fail "Tag VTC scored the data"
# Both VTC runs write the markup with one chosen tag, one of the candidates, behind each token.
for n in test_vtc tag_vtc; do
    [ "$(grep -cE '^<[fd]>[^<]*(<[^M][^<]*)*<MDl src="drv">[^<]*<MDt src="drv">' "$T/$n.out")" = 8 ] ||
        fail "$n: tokens tagged"
    sed -n 's/.*<MDt src="drv">\([^<]*\)\(.*\)/\1 \2/p' "$T/$n.out" | while read -r tag rest; do
        grep -qF "<MMt src=\"ad\">$tag" <<< "$rest" || echo "$tag"
    done | grep -q . && fail "$n: a chosen tag is no candidate"
    cmp -s <(sed 's/<MD[lt] src="drv">[^<]*//g' "$T/$n.out") "$DATA/ftag_corpus.sgml" || fail "$n: markup"
done
# Separate tagging writes every data line with the tag it chose, category by category.
run tag_sep 0 'Data read in' <<< "$tst"$'\nMode = TagDebug'
[ "$(grep -cE '^[^|]{3}\|([^/|]+/){3}\|[^|]+\|[^|]+\|>([^/]{3}/)+$' "$T/tag_sep.out")" = 11 ] ||
    fail "tag_sep: data lines"
grep -qx '###|#/#/#/|#|#|>###/' "$T/tag_sep.out" || fail "tag_sep: first line"

# End of a run: start, done and duration lines.
grep -Eq "ftag: start [A-Z][a-z]{2} " "$T/ok.err" && grep -Eq "ftag: done  [A-Z][a-z]{2} " "$T/ok.err" ||
    fail "start/done lines"
grep -Eq 'ftag: duration: \(days:hours:minutes\) 0:00:0[0-9]\.$' "$T/ok.err" ||
    fail "duration"
tail -1 "$T/ok.err" | grep -q duration || fail "duration is not the last line"

# LogFile: standard error goes to the log; a log that cannot be opened is fatal.
run logfile 0 EMPTY <<< "LogFile = $T/run.log"
grep -q 'duration' "$T/run.log" || fail "LogFile"
run logfile_bad 18032 'Cannot open output log file /nonexistent/x.log' <<< 'LogFile = /nonexistent/x.log'
run inputac_bad 18032 'Cannot open output "InputAC" file /nonexistent/x' <<< 'InputAC = /nonexistent/x'

cli_end "all driver cases passed"
