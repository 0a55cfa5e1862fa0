#!/bin/bash
# ftag in "Train" mode on a small markup corpus: the segments load, the unigram entropies and the
# first two data lines are printed, the InputAC copy is written, the tables are scored and their
# model is written; overlapping segments give codes 1 to 6; a test segment beyond the data shrinks
# with a warning.
set -u
FTAG="$BIN/ftag"
. "$(dirname "$0")/lib.sh"
cli_start

# params < extra lines: the parameters of the training run, followed by the extra lines.
params() {
    ftag_par run Beam=3 RawExpWeight=0.5 InData="$DATA/ftag_corpus.sgml" TagTable="$DATA/ftag_tags.tab" \
        TrainLines=6 HeldoutStart=6 HeldoutLines=3 TestStart=9 TestLines=10 InputAC="$T/inputac.txt" \
        Features="$T/model.txt"
    cat
}

params < /dev/null > "$T/train.par"
"$FTAG" "$T/train.par" > "$T/train.out" 2> "$T/train.err" || fail "train run: status $?"
grep -q 'ReadData: shrinking test/tag data size 10 -> 2' "$T/train.err" || fail "no shrink warning"
grep -q '^Data read in\.$' "$T/train.err" || fail "data not read in"
# Entropies: three categories for each of the three tables, "tr %02d %10.6f".
grep -E '^tr [0-9]{2} ' "$T/train.err" > "$T/tr.txt"
printf '%s\n' 'tr 00   2.251629' 'tr 01   2.251629' 'tr 02   1.584963' 'tr 00   1.584963' 'tr 01   1.584963' \
    'tr 02   1.584963' 'tr 00   1.000000' 'tr 01   1.000000' 'tr 02   1.000000' | diff - "$T/tr.txt" ||
    fail "entropy lines"
printf '%s\n' 'pszDataLine ###|#/#/#/|#|#|>###/;' 'pszDataLine DT-|D/T/-/|The|=|>DT-/;' |
    diff - <(grep '^pszDataLine' "$T/train.err") || fail "first two data lines"
# The InputAC copy holds every event with its number.
[ "$(wc -l < "$T/inputac.txt")" = 11 ] || fail "InputAC has $(wc -l < "$T/inputac.txt") lines"
grep -qx '000000002 NNP|NV/BN/PZ/|dogs|dog|>VBZ/NNP/' "$T/inputac.txt" || fail "InputAC line 2"
grep -qx '000000010 ###|#/#/#/|#|#|>###/' "$T/inputac.txt" || fail "InputAC last line"
[ -s "$T/train.out" ] && fail "training wrote to standard output"
# Training without iterations on the loaded tables: the error of the 6 training lines (3 of them word
# forms) before and after, the end-of-training pass over the 2 test lines, and the model of the
# training segment with the classes of its three categories.
cats='(cat [0-2] \((POS|NUM|CASE)\)|flat)$'
for when in init final; do
    [ "$(grep -cE ": $when training data error: +[0-9.]+: +[0-9.]+ \([0-9]/3:6\), $cats" "$T/train.err")" = 4 ] ||
        fail "$when training data error lines"
done
grep -qE 'EOT: VTC heldout data error: +[0-9.]+: +[0-9.]+ \([0-9]/[0-9]:3\), flat' "$T/train.err" ||
    fail "held-out error line"
grep -q 'EOT: VTC test (cont, dbg) data error:101.00:  0.00 (0/0:2), flat' "$T/train.err" ||
    fail "test error line"
grep -qx "<Dt>$DATA/ftag_corpus.sgml" "$T/model.txt" && grep -qx '<Ds>6' "$T/model.txt" &&
    grep -qx '<Dc>3' "$T/model.txt" || fail "model header"
[ "$(grep -c '^<st>' "$T/model.txt")" = 3 ] || fail "model categories"
grep -qx '<AC>POS<a>NV<c>2' "$T/model.txt" && grep -qx '<AC>CASE<a>~~#-P<c>6' "$T/model.txt" ||
    fail "model classes"

# Overlapping segments: the loader's code in the driver's message, exit status 1.
i=0
while read -r trs trl hes hel tes tel code; do
    i=$((i + 1))
    printf 'TrainStart = %s\nTrainLines = %s\nHeldoutStart = %s\n' "$trs" "$trl" "$hes" > "$T/ov$i.seg"
    printf 'HeldoutLines = %s\nTestStart = %s\nTestLines = %s\n' "$hel" "$tes" "$tel" >> "$T/ov$i.seg"
    params < "$T/ov$i.seg" > "$T/ov$i.par"
    "$FTAG" "$T/ov$i.par" > /dev/null 2> "$T/ov$i.err"
    st=$?
    [ $st = 1 ] && grep -q "cannot read input data ($code)" "$T/ov$i.err" ||
        fail "overlap case $i: status $st"
done <<'EOF'
0 6 3 3 9 1 1
3 6 0 4 20 1 2
0 6 6 2 5 1 3
4 6 0 2 2 3 4
0 2 2 5 4 1 5
0 2 5 5 3 3 6
0 20 30 1 40 1 57
0 6 6 20 30 1 58
0 6 6 3 12 1 59
EOF

cli_end "ftag_data_load: all cases passed"
