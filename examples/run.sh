#!/bin/bash
# The main job on the bundled Czech sample (examples/cs): builds the programs and tools, builds the
# dictionary and the unknown-word rules, analyses text with morfa, trains ftag on the annotated
# corpus, scores it on the test documents and tags the analysed sample text.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/deps
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF >/dev/null
cmake --build build-release >/dev/null
BIN=$PWD/build-release/bin
SRC=examples/cs
W=build-release/sample
rm -rf "$W"
mkdir -p "$W"

# The sample is ISO 8859-2: the text tools match bytes (C locale), and show() converts it to the
# terminal's character set.
CHARMAP=$(locale charmap 2>/dev/null || echo UTF-8)
export LC_ALL=C
show() { iconv -f iso-8859-2 -t "$CHARMAP//TRANSLIT" "$@"; }

echo "== 1. Dictionary and unknown-word rules (dictbuild, cpdbuild)"
"$BIN/dictbuild" -o "$W/cs" "$SRC/cs.dic"
"$BIN/cpdbuild" -c iso-8859-2 "$SRC/rules.txt" "$W/rules.cpd"
echo "   $(grep -c '^stem ' "$SRC/cs.dic") stems, $(grep -c '^pattern ' "$SRC/cs.dic") patterns," \
    "$(grep -c '^tag ' "$SRC/cs.dic") dictionary tags; $(grep -c '^\^\^[1-9]' "$SRC/rules.txt")" \
    "tag lists in the rules"

cd "$W"
echo "== 2. morfa: analyse the annotated corpus and the sample text"
"$BIN/morfa" "../../$SRC/morfa.par" < "../../$SRC/corpus.sgml" > corpus.ana
"$BIN/morfa" "../../$SRC/morfa.par" < "../../$SRC/text.sgml" > text.ana
# A word missing from the dictionary gets tags guessed from its ending (src="au"); the not-found
# file lists the tokens that got no analysis at all.
echo "   $(grep -c '^<[fd]>' corpus.ana) corpus tokens, $(grep -c '^<[fd]>' text.ana) text tokens;" \
    "$(grep -c '^<[fd]>.*src="au"' text.ana || true) words of the text not in the dictionary" \
    "(tags guessed from their endings), $(wc -l < notfound.txt) without any analysis"
if ! grep -q '<MMt' text.ana; then
    echo "   morfa wrote no analyses; the job fails."
    exit 1
fi
echo "   A token of the analysed text:"
grep -m1 '<MMt' text.ana | show | sed 's/^/     /'

echo "== 3. ftag: train on documents 1-40 of the corpus"
status=0
"$BIN/ftag" "../../$SRC/train.par" > train.out 2> train.log || status=$?
if [ "$status" != 0 ] || [ ! -s model.txt ]; then
    echo "   training failed (status $status):"
    tail -5 train.log
    exit 1
fi
grep -E '(init|final) training data error:.*flat' train.log | sed 's/^.*ftag: /   /' || true
echo "   model: $(grep -c '^<FE>' model.txt) features"

echo "== 4. ftag: test on documents 46-50"
"$BIN/ftag" "../../$SRC/test.par" > test.out 2> test.log || {
    echo "   testing failed:"
    tail -5 test.log
    exit 1
}
if ! grep -q 'final test data error:.*flat' test.log; then
    echo "   testing wrote no test error; the job fails:"
    tail -5 test.log
    exit 1
fi
grep 'final test data error:' test.log | sed 's/^.*ftag: /   /'
# The flat line reads "error: A: B (E/M:T), flat": E wrong of M ambiguous tokens, T tokens.
awk '/final test data error:.*flat/ { line = $0 }
     END { if (match(line, /\([0-9]+\/[0-9]+:[0-9]+\)/)) {
               split(substr(line, RSTART + 1, RLENGTH - 2), a, /[\/:]/)
               printf "   test accuracy: %.2f%% of all %d tokens, %.2f%% of the %d ambiguous ones\n",
                   100 * (1 - a[1] / a[3]), a[3], 100 * (1 - a[1] / a[2]), a[2] } }' test.log

echo "== 5. ftag: tag the analysed sample text"
"$BIN/ftag" "../../$SRC/tag.par" > text.tagged 2> tag.log || {
    echo "   tagging failed:"
    tail -5 tag.log
    exit 1
}
echo "   Tagged text (form, then ftag's lemma and tag):"
grep -E '^<[fd][ >]' text.tagged | show |
    sed -E 's/^<[fd][^>]*>([^<]*)<MDl src="ftag">([^<]*)<MDt src="ftag">([^<]*).*/     \1\t\2\t\3/'
echo "== Done: outputs in $W (corpus.ana, text.ana, model.txt, text.tagged, *.log)"
