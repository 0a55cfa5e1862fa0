#!/bin/bash
# Malformed inputs of every format, kept in tests/data/fuzz/<format>/, through the program that reads
# them: each must end with the system's message and a non-zero exit status (never a crash, and,
# in the sanitizer build, never a sanitizer report).
set -u
export PATH="$BIN:$PATH"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cd "$T" || exit 1
F=$DATA/fuzz
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }

# ftag: a training run over the data file $1 (or a test run of the model file $2), otherwise valid.
ftag_par() {
    local mode=Train data=$T/empty.sgml lines=0 model=$T/model.txt tlines=0
    [ -n "$1" ] && data=$1 && lines=5
    [ -n "${2:-}" ] && mode=Test && model=$2 && tlines=1
    cat <<EOF
Mode = $mode
TagMode = Separate
TagElemMax = 3
Beam = 5
RawExpWeight = 0.9
InData = $data
SentTag = ###
SentForm = #
SentLemma = #
TagTable = $DATA/ftag_tags.tab
TrainStart = 0
TrainLines = $lines
HeldoutStart = 0
HeldoutLines = 0
TestStart = 0
TestLines = $tlines
MinThrAddFeature = 2
MinThrPoolFeature = 2
MinThrClosestFeature = 2
CombiThr = 10
LeftOnly = no
FeatureArea = 10000
FeatureSuggSize = 100000
AmbClassArea = 1000
LambdaIterations = 0
HeavySmoothing = no
MultiPass = no
TrainingIterationsMax = 0
LambdaMax = 4.0
LambdaMin = 0.25
TrainCat = -1
Features = $model
EOF
}
printf '<s>\n' > empty.sgml

# morfa on a dictionary built from the suite's source; $1 dictionary prefix, $2 rules file.
mkdir dict bad
dictbuild -o dict/tiny "$DATA/morfa_tiny.dic" >/dev/null || exit 1
cpdbuild -c iso-8859-2 "$DATA/morfa_rules.src" rules.cpd >/dev/null || exit 1
cp "$F/dict/garbagew.cpd" bad/xw.cpd
cp dict/tinye.cpd bad/xe.cpd
morfa_par() {
    sed -e "s|^Dictionary.*|Dictionary = $1|" -e "s|^UnknownRules.*|UnknownRules = $2|" "$DATA/morfa_base.par"
}

# check NAME STATUS PATTERN COMMAND...: the status (modulo 256) and a line of standard error matching
# PATTERN (extended regex).
check() {
    local name=$1 want=$2 pat=$3
    shift 3
    "$@" > "$name.out" 2> "$name.err"
    local got=$?
    [ "$got" = $((want % 256)) ] || fail "$name: status $got, expected $want: $(tail -3 "$name.err")"
    grep -Eq -- "$pat" "$name.err" || fail "$name: no message /$pat/: $(tail -3 "$name.err")"
}

check arg 16025 '^zb_arg: Fatal\(16025\): Parse error' ftag "$F/arg/unclosed_reference.par"
ftag_par "$F/event/unknown_tag.sgml" > event.par
check event 18032 '^App: Fatal\(18032\): tag: \[ln 2\] GetEvent: Tag NNN not found' ftag event.par
ftag_par "$F/data/short_line.dat" > data.par
check data 1 'cannot read input data \(11\)' ftag data.par
ftag_par "" "$F/model/bad_number.mod" > model.par
check model 18032 '^App: Fatal\(18032\): tag: \[ln 2\] model: Not a number: <Dz>x' ftag model.par
morfa_par dict/tiny "$F/cpd/garbage.cpd" > cpd.par
check cpd 14924 '^zb_cpd: Fatal\(14924\)' morfa cpd.par < /dev/null
morfa_par bad/x rules.cpd > dict.par
check dict 1009 'initialization of bad/x \(codepage iso-8859-2\) failed \(9\)' morfa dict.par < /dev/null
morfa_par dict/tiny rules.cpd > morfa.par
check morfa 10 'empty <f>/<d> tag at end of line' morfa morfa.par < "$F/morfa/empty_token.txt"

[ "$fails" = 0 ] || { echo "$fails failures"; exit 1; }
echo "fuzz inputs: all cases passed"
