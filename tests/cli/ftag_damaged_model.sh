#!/bin/bash
# ftag in the test and tagging modes with damaged models: a marked model cut short is refused, an
# unmarked one reads with a warning, a model without the areas loading needs is refused instead of
# crashing, one without categories loads, and declared sizes far beyond the file's records do not
# decide the memory taken.
set -u
FTAG="$BIN/ftag"
. "$(dirname "$0")/lib.sh"
cli_start

# params MODE MODEL: test or tag the stored sample with the given model.
params() {
    cat <<EOF
Mode = $1
TagMode = VTC
TaggerID = ftag-test
TagElemMax = 2
Beam = 5
RawExpWeight = 0.9
InData = $DATA/ftag_vtc.sgml
SentTag = ZX
SentForm = #
SentLemma = #
SubTag1 = +POS
SubTag2 = +NUM
Features = $2
TestStart = 0
TestLines = 100
EOF
}

# run NAME MODE MODEL: runs ftag; NAME.out, NAME.err, status in $st.
run() {
    params "$2" "$3" > "$T/$1.par"
    "$FTAG" "$T/$1.par" > "$T/$1.out" 2> "$T/$1.err"
    st=$?
}

# expect NAME STATUS PATTERN: the status of the last run and a line of its error stream.
expect() {
    [ "$st" = $(($2 % 256)) ] && grep -Eq -- "$3" "$T/$1.err" ||
        { fail "$1: status $st, expected $2 and: $3"; tail -3 "$T/$1.err" | sed 's/^/    /'; }
}

fatal=18032
good='final test data error:  0.00:  0.00 \(0/4:9\), flat'

# The stored model marked as the writer marks it: whole, it reads; cut at any line, or inside its
# last line, it is refused in both modes, naming the line and the record it ends with.
{ echo '<tagmodel>ends with /tagmodel'; sed 1d "$DATA/ftag_vtc.mod"; echo '</tagmodel>'; } > "$T/marked.mod"
run whole Test "$T/marked.mod"
expect whole 0 "$good"
head -n 26 "$T/marked.mod" > "$T/cut.mod"
for mode in Test Tag; do
    run "cut.$mode" $mode "$T/cut.mod"
    expect "cut.$mode" $fatal '\[ln 26\] model: incomplete model: the file ends after <c>9 without its closing </tagmodel>'
    [ -s "$T/cut.$mode.out" ] && fail "cut $mode: output written"
done
head -c -3 "$T/marked.mod" > "$T/cutend.mod"
run cutend Test "$T/cutend.mod"
expect cutend $fatal '\[ln 39\] model: incomplete model: the file ends after <t>P without'

# Unmarked, the same cut reads as before, with a warning about the records it lacks.
head -n 27 "$DATA/ftag_vtc.mod" > "$T/oldcut.mod"
run oldcut Test "$T/oldcut.mod"
expect oldcut 0 'model: the file holds fewer records than its header declares: 1 of 2 features \(<Df>\), 2 of 4 classes \(<Da>\)'
grep -q 'model: Max # of subtags: 1; dcl as 2' "$T/oldcut.err" || fail "oldcut: categories warning"

# Without the areas that loading needs (comments only, or a header without <Dz>), both modes stop
# at reading with a message naming what is missing; a header without categories loads.
printf '<comment>no model here</comment>\n' > "$T/comment.mod"
grep -v '^<Dz>' "$DATA/ftag_vtc.mod" | head -n 10 > "$T/nodz.mod"
head -n 13 "$DATA/ftag_vtc.mod" > "$T/header.mod"
for mode in Test Tag; do
    run "comment.$mode" $mode "$T/comment.mod"
    expect "comment.$mode" $fatal '\[ln 2\] model: Definition\(s\) missing: <Dz> <Df> <Da>$'
    run "nodz.$mode" $mode "$T/nodz.mod"
    expect "nodz.$mode" $fatal '\[ln 11\] model: Definition\(s\) missing: <Dz>$'
    run "header.$mode" $mode "$T/header.mod"
    expect "header.$mode" 0 'model: No ambiguity classes -- global smoothing only'
done
[ "$(grep -c '<MDt src="ftag-test">' "$T/header.Tag.out")" = 6 ] || fail "header: tagged words"

# Declared sizes far beyond the file's records: the file reads (under a limit of 1 GB of address
# space, where the sanitizers leave room for one) and tags as the true sizes do.
sed -e 's/^<Df>.*/<Df>10000000/' -e 's/^<Da>.*/<Da>3000000/' -e 's/^<Dz>.*/<Dz>2000000000/' \
    "$DATA/ftag_vtc.mod" > "$T/huge.mod"
limit='ulimit -v 1000000'
grep -q __asan_init "$FTAG" && limit=:
params Test "$T/huge.mod" > "$T/huge.par"
(eval "$limit" && "$FTAG" "$T/huge.par" > "$T/huge.out" 2> "$T/huge.err")
st=$?
expect huge 0 "$good"
grep -q 'model: the file holds fewer records than its header declares: 2 of 10000000 features' \
    "$T/huge.err" || fail "huge: warning"

cli_end "all damaged model checks passed"
