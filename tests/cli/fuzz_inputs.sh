#!/bin/bash
# Malformed inputs of every format, kept in tests/data/fuzz/<format>/, through the program that reads
# them: each must end with the system's message and a non-zero exit status (never a crash, and,
# in the sanitizer build, never a sanitizer report).
set -u
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1
F=$DATA/fuzz

# ftag: a training run over the data file $1 (or a test run of the model file $2), otherwise valid.
ftag_par_of() {
    local mode=Train data=$T/empty.sgml lines=0 model=$T/model.txt tlines=0
    [ -n "$1" ] && data=$1 && lines=5
    [ -n "${2:-}" ] && mode=Test && model=$2 && tlines=1
    ftag_par options Mode=$mode TagMode=Separate InData="$data" TagTable="$DATA/ftag_tags.tab" \
        TrainLines=$lines TestLines=$tlines Features="$model"
}
printf '<s>\n' > empty.sgml

# morfa: a dictionary and rules built from the suite's sources, and a dictionary bad/x whose stem
# file is garbage.
morfa_dict tiny morfa_tiny.dic morfa_rules.src
mkdir bad
cp "$F/dict/garbagew.cpd" bad/xw.cpd
cp dict/tinye.cpd bad/xe.cpd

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
ftag_par_of "$F/event/unknown_tag.sgml" > event.par
check event 18032 '^App: Fatal\(18032\): tag: \[ln 2\] GetEvent: Tag NNN not found' ftag event.par
ftag_par_of "$F/data/short_line.dat" > data.par
check data 1 'cannot read input data \(11\)' ftag data.par
ftag_par_of "" "$F/model/bad_number.mod" > model.par
check model 18032 '^App: Fatal\(18032\): tag: \[ln 2\] model: Not a number: <Dz>x' ftag model.par
morfa_par dict/tiny "$F/cpd/garbage.cpd" > cpd.par
check cpd 14924 '^zb_cpd: Fatal\(14924\)' morfa cpd.par < /dev/null
morfa_par bad/x rules.cpd > dict.par
check dict 1009 'initialization of bad/x \(codepage iso-8859-2\) failed \(9\)' morfa dict.par < /dev/null
morfa_par dict/tiny rules.cpd > morfa.par
check morfa 10 'empty <f>/<d> tag at end of line' morfa morfa.par < "$F/morfa/empty_token.txt"

cli_end "fuzz inputs: all cases passed"
