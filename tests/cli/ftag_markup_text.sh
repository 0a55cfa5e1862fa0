#!/bin/bash
# ftag on text that once stopped it or was misread: a '|' in a form or lemma tags like any other
# token (markup out is markup in plus the tagger's elements, byte for byte; data lines carry it as
# DEL), markup after a byte-order mark or blank lines is read as markup, and a category called FORM
# trains into a model that reads back and scores as under any other name.
set -u
FTAG="$BIN/ftag"
. "$(dirname "$0")/lib.sh"
cli_start

# params MODE DATA: tag or test DATA with the stored model.
params() {
    cat <<EOF
Mode = $1
TagMode = VTC
TaggerID = ftag-test
TagElemMax = 2
Beam = 5
RawExpWeight = 0.9
InData = $2
SentTag = ZX
SentForm = #
SentLemma = #
SubTag1 = +POS
SubTag2 = +NUM
Features = $DATA/ftag_vtc.mod
TestStart = 0
TestLines = 100
EOF
}

# run NAME MODE DATA [extra lines on stdin]: runs ftag; NAME.out, NAME.err, status in $st.
run() {
    { params "$2" "$3"; cat; } > "$T/$1.par"
    "$FTAG" "$T/$1.par" > "$T/$1.out" 2> "$T/$1.err"
    st=$?
}

# --- A '|' as a token, inside a form and as a lemma.
cat > "$T/bars.sgml" <<'EOF'
<doc>
<s>
<f>dogs<MMl src="ad">dog<MMt src="ad">NP<MMl src="ad">dogs<MMt src="ad">VS<t>NP
<d>|<MMl src="ad">|<MMt src="ad">ZX<t>ZX
<f>a|b<MMl src="ad">a|b<MMt src="ad">NP<MMl src="ad">|<MMt src="ad">VS<l>|
<f>run<MMl src="ad">run<MMt src="ad">VP<MMt src="ad">NS<t>VP
<d>.<MMl src="ad">.<MMt src="ad">ZX<t>ZX
</s>
</doc>
EOF
run bars Tag "$T/bars.sgml" < /dev/null
[ "$st" = 0 ] || { fail "bars: status $st"; tail -3 "$T/bars.err"; }
# Without the tagger's elements the output is the input, byte for byte.
sed -E 's/<MD[lt] src="ftag-test">[^<]*//g' "$T/bars.out" | cmp -s - "$T/bars.sgml" ||
    { fail "bars: markup changed"; diff "$T/bars.out" "$T/bars.sgml"; }
[ "$(grep -c '<MDt src="ftag-test">' "$T/bars.out")" = 5 ] || fail "bars: tagged words"
grep -q '^<d>|<MDl src="ftag-test">|<MDt src="ftag-test">ZX<MMl' "$T/bars.out" || fail "bars: the | token"
grep -q '^<f>a|b<MDl src="ftag-test">a|b<MDt src="ftag-test">NP<MMl' "$T/bars.out" ||
    fail "bars: the form a|b"

# In data lines (the InputAC copy) a '|' of a form or lemma is DEL; such lines read back as plain data.
del=$(printf '\177')
run barsac Test "$T/bars.sgml" <<EOF
InputAC = $T/bars.ac
EOF
[ "$st" = 0 ] || fail "bars InputAC: status $st"
grep -q "^000000002 ZX|Z/X/|$del|=|>ZX/\$" "$T/bars.ac" &&
    grep -q "^000000003 NP|NV/PS/|a${del}b|$del|>VS/NP/\$" "$T/bars.ac" ||
    { fail "bars InputAC: data lines"; cat -v "$T/bars.ac"; }
sed 's/^[0-9]* //' "$T/bars.ac" > "$T/bars.lines"
run barsplain Tag "$T/bars.lines" < /dev/null
[ "$st" = 0 ] && [ "$(grep -c "^NP|NV/PS/|a${del}b|$del|>VS/NP/\$" "$T/barsplain.out")" = 1 ] ||
    { fail "bars plain: status $st"; cat -v "$T/barsplain.out"; }

# --- Markup after a UTF-8 byte-order mark and blank lines is markup, tagged as without them.
{ printf '\357\273\277\n  \r\n'; cat "$T/bars.sgml"; } > "$T/bom.sgml"
run bom Tag "$T/bom.sgml" < /dev/null
[ "$st" = 0 ] && cmp -s "$T/bom.out" "$T/bars.out" || { fail "bom: status $st"; tail -3 "$T/bom.err"; }
run bomtest Test "$T/bom.sgml" < /dev/null
grep -q 'final test data error: .*flat' "$T/bomtest.err" && [ "$st" = 0 ] || fail "bom test: status $st"

# --- A category called FORM: trained, written, read back and scored as the same category called POS.
ftag_tagged_corpus 1500 150 5 portable > "$T/corpus.sgml"
cEvents=$(grep -c '^<[fs]>' "$T/corpus.sgml")
for name in POS FORM; do
    mkdir -p "$T/$name"
    ftag_par train InData="$T/corpus.sgml" $(ftag_split "$cEvents") SubTag1="+$name" Features=model.txt \
        FeatureArea=20000 FeatureSuggSize=200000 TrainingIterationsMax=1 > "$T/$name/train.par"
    (cd "$T/$name" && "$FTAG" train.par > train.out 2> train.err) || fail "$name: training status $?"
    ftag_par train InData="$T/corpus.sgml" $(ftag_split "$cEvents") SubTag1="+$name" Features=model.txt \
        Mode=Test > "$T/$name/test.par"
    (cd "$T/$name" && "$FTAG" test.par > test.out 2> test.err) || fail "$name: test status $?"
done
grep -q '<d>FORM<t>' "$T/FORM/model.txt" && grep -q '<d>FORM<g>' "$T/FORM/model.txt" ||
    fail "FORM: the model holds no terms of the category and of forms"
sed 's/POS/FORM/g' "$T/POS/model.txt" | cmp -s - "$T/FORM/model.txt" || fail "FORM: models differ"
grep 'final test data error:' "$T/POS/test.err" | sed 's/POS/FORM/' > "$T/POS/errors"
grep 'final test data error:' "$T/FORM/test.err" > "$T/FORM/errors"
[ -s "$T/FORM/errors" ] && cmp -s "$T/POS/errors" "$T/FORM/errors" || fail "FORM: test errors differ"

cli_end "all markup text checks passed"
