#!/bin/bash
# ftag with a stored model: the test and tagging modes with both tag modes, the "final test data
# error:" lines, the tagged markup (every input element kept, <MDl>/<MDt> added), beam width, and
# plain data-line input tagged into data lines.
set -u
FTAG="$BIN/ftag"
. "$(dirname "$0")/lib.sh"
cli_start

# params MODE TAGMODE [extra lines on stdin]
params() {
    cat <<EOF
Mode = $1
TagMode = $2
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
Features = $DATA/ftag_vtc.mod
TestStart = 0
TestLines = 100
EOF
    cat
}

# run NAME MODE TAGMODE < extra lines: runs ftag; NAME.out, NAME.err, status in $st.
run() {
    params "$2" "$3" > "$T/$1.par"
    "$FTAG" "$T/$1.par" > "$T/$1.out" 2> "$T/$1.err"
    st=$?
}

# The units (start tag with its text) of a markup file, one per line, sorted.
units() { tr '\n' ' ' < "$1" | grep -o '<[^>]*>[^<]*' | sed 's/ *$//' | sort; }

# --- Test modes, both tag modes: three error lines each; output only in TestOut and TestDebug.
for tm in VTC Separate; do
    for mode in Test TestOut TestDebug; do
        run "$mode.$tm" "$mode" "$tm" < /dev/null
        # The exit status of Separate runs is that of the error-rate pass, checked with it.
        [ "$tm" = VTC ] && [ "$st" != 0 ] && fail "$mode $tm: status $st"
        pat=': final test data error: *[0-9.]+: *[0-9.]+ \([0-9]+/4:9\), (cat 0 \(POS\)|cat 1 \(NUM\)|flat)$'
        n=$(grep -cE "$pat" "$T/$mode.$tm.err")
        [ "$n" = 3 ] || { fail "$mode $tm: $n final error lines"; cat "$T/$mode.$tm.err"; }
        case $mode in
        Test) [ -s "$T/$mode.$tm.out" ] && fail "$mode $tm: output written" ;;
        *) [ -s "$T/$mode.$tm.out" ] || fail "$mode $tm: no output" ;;
        esac
    done
done
# VTC: the test error of this model is 0; TestOut writes what Tag writes; TestDebug traces the beam.
grep -q 'final test data error:  0.00:  0.00 (0/4:9), flat' "$T/Test.VTC.err" || fail "Test VTC: error rate"
cmp -s "$T/TestOut.VTC.out" "$DATA/ftag_vtc.tagged" || fail "TestOut VTC: output differs"
grep -q '^Beam state after normalization:$' "$T/TestDebug.VTC.out" || fail "TestDebug VTC: no beam trace"
grep -q '^<f>run<MDl src="ftag-test">run<MDt src="ftag-test">VP<MMl' "$T/TestDebug.VTC.out" ||
    fail "TestDebug VTC: no tagged text"
# Separate writes data lines, one per word (with the sentence boundaries).
[ "$(grep -c '^[A-Z][A-Z]|' "$T/TestOut.Separate.out")" = 9 ] || fail "TestOut Separate: data lines"

# --- Tag modes.
for tm in VTC Separate; do
    for mode in Tag TagDebug; do
        run "$mode.$tm" "$mode" "$tm" < /dev/null
        [ "$tm" = VTC ] && [ "$st" != 0 ] && fail "$mode $tm: status $st"
        grep -q 'final test data error' "$T/$mode.$tm.err" && fail "$mode $tm: error lines in tag mode"
    done
done
cmp -s "$T/Tag.VTC.out" "$DATA/ftag_vtc.tagged" ||
    { fail "Tag VTC: output differs"; diff "$T/Tag.VTC.out" "$DATA/ftag_vtc.tagged"; }
grep -q '^setting fOut to OUTDEBUGINFO in TagDataVTC...$' "$T/TagDebug.VTC.err" ||
    fail "TagDebug VTC: message"
grep -q '^<d>.<MDl src="ftag-test">.<MDt src="ftag-test">ZX<MMl' "$T/TagDebug.VTC.out" ||
    fail "TagDebug VTC: text"
[ "$(grep -c '^[A-Z][A-Z]|' "$T/Tag.Separate.out")" = 9 ] || fail "Tag Separate: data lines"

# Every element and text of the input is kept, apart from <Ct> and the tagger's own earlier
# <MDl>/<MDt>; the only additions are one <MDl>/<MDt> pair per word (6 words).
units "$DATA/ftag_vtc.sgml" | grep -v -e '^<Ct>' -e '^<MD[lt] src="ftag-test">' > "$T/in.units"
units "$T/Tag.VTC.out" | grep -v '^<MD[lt] src="ftag-test">' > "$T/out.units"
cmp -s "$T/in.units" "$T/out.units" ||
    { fail "Tag VTC: elements lost or added"; diff "$T/in.units" "$T/out.units"; }
[ "$(units "$T/Tag.VTC.out" | grep -c '^<MD[lt] src="ftag-test">')" = 12 ] || fail "Tag VTC: MD pairs"
# The end of the data: no line end is added behind the last line of the input.
[ "$(tail -c 7 "$T/Tag.VTC.out")" = "</doc>" ] &&
    [ "$(tail -c 1 "$T/Tag.VTC.out" | od -An -c | tr -d ' ')" = '\n' ] || fail "Tag VTC: end of data"

# Tagging the tagged text again gives the same text (own elements are replaced, not added).
run retag Tag VTC <<EOF
InData = $T/Tag.VTC.out
EOF
[ "$st" = 0 ] && cmp -s "$T/retag.out" "$DATA/ftag_vtc.tagged" || fail "retag: status $st or output differs"

# Without a TaggerID the added elements carry no src.
run noid Tag VTC <<EOF
TaggerID =
EOF
grep -q '^<f>dogs<MDl>dog<MDt>NP<MMl src="ad">' "$T/noid.out" || fail "no TaggerID"

# A beam of 1 is greedy: "dogs" keeps the first of two equally probable tags, VS, and "run"
# follows it; the beam of 5 finds NP VP (the golden output).
run beam1 Tag VTC <<EOF
Beam = 1
EOF
grep -q '^<f>dogs<MDl src="ftag-test">dogs<MDt src="ftag-test">VS<MMl' "$T/beam1.out" &&
    grep -q '^<f>run<MDl src="ftag-test">run<MDt src="ftag-test">NS<MMl' "$T/beam1.out" || fail "beam 1"

# Plain data-line input is tagged into data lines (each line's tag replaced by the chosen one).
printf '%s\n' 'ZX|Z/X/|#|#|>ZX/' 'NP|NV/PS/|dogs|=|>VS/NP/' 'VS|NV/PS/|run|=|>NS/VP/' 'ZX|Z/X/|.|=|>ZX/' \
    > "$T/plain.txt"
run plain Tag VTC <<EOF
InData = $T/plain.txt
EOF
printf '%s\n' 'ZX|Z/X/|#|#|>ZX/' 'NP|NV/PS/|dogs|=|>VS/NP/' 'VP|NV/PS/|run|=|>NS/VP/' 'ZX|Z/X/|.|=|>ZX/' \
    > "$T/plain.want"
[ "$st" = 0 ] && cmp -s "$T/plain.out" "$T/plain.want" ||
    { fail "plain: status $st"; cat "$T/plain.out" "$T/plain.err"; }

# Data that cannot be opened: VTC tagging fails with 2401.
run missing Tag VTC <<EOF
InData = $T/missing.sgml
EOF
[ "$st" = $((18032 % 256)) ] && grep -q 'VTC tagging failed (RC 2401)' "$T/missing.err" ||
    fail "missing data: $st"

cli_end "all ftag VTC CLI checks passed"
