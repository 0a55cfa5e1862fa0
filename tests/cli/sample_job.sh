#!/bin/bash
# The main job on a small part of the Czech sample (examples/cs): the dictionary and the rules
# build, morfa analyses the corpus, ftag trains on five documents, scores the next two and tags
# the sample text; also checks that the segments of the sample's parameter files fall on
# document boundaries of the corpus and cover it.
set -u
. "$(dirname "$0")/lib.sh"
cli_start
S=$SRC/examples/cs

# Event numbers: every token and every <s> is one; the end of the data adds one more.
starts=$(awk '/^<doc/ { printf "%d ", ev } /^<[sfd][ >]/ { ev++ } END { printf "%d\n", ev + 1 }' \
    "$S/corpus.sgml")
value() { sed -n "s/^$2 = //p" "$S/$1"; }
for name in TrainStart HeldoutStart TestStart; do
    v=$(value train.par "$name")
    case " $starts" in *" $v "*) ;; *) fail "train.par: $name $v is not a document start" ;; esac
done
[ "$(value train.par TestStart)" = "$(value test.par TestStart)" ] || fail "test.par: TestStart"
[ "$(value train.par TestLines)" = "$(value test.par TestLines)" ] || fail "test.par: TestLines"
end=$(( $(value train.par TestStart) + $(value train.par TestLines) ))
[ "$end" = "${starts##* }" ] || fail "train.par: the test segment ends at $end, the data at ${starts##* }"

# The job runs two directories below a copy of examples/cs, as examples/run.sh runs it.
mkdir -p "$T/examples" "$T/w/s"
cp -r "$S" "$T/examples/cs"
cd "$T/w/s" || exit 1
"$BIN/dictbuild" -o cs "$S/cs.dic" || fail "dictbuild"
"$BIN/cpdbuild" -c iso-8859-2 "$S/rules.txt" rules.cpd || fail "cpdbuild"
# Documents 1 to 7 of the corpus.
awk '/^<doc/ { n++ } n <= 7' "$S/corpus.sgml" > part.sgml
"$BIN/morfa" ../../examples/cs/morfa.par < part.sgml > corpus.ana || fail "morfa: status $?"
"$BIN/morfa" ../../examples/cs/morfa.par < "$S/text.sgml" > text.ana || fail "morfa text: status $?"
[ "$(grep -c '^<[fd]>' corpus.ana)" = "$(grep -c '^<[fd]>' part.sgml)" ] || fail "morfa: token count"
grep -q '^<f>žena<l>žena<t>NNFS1---A<MMl src="ad">žena<MMt src="ad">NNFS1---A$' \
    < <(iconv -f iso-8859-2 -t utf-8 corpus.ana) || fail "morfa: analysis of žena"
grep -q 'src="au"' corpus.ana || fail "morfa: no guessed word"
# Every hand-annotated tag is in the tag table, so morfa kept every <t>.
[ "$(grep -c '<t>' corpus.ana)" = "$(grep -c '<t>' part.sgml)" ] || fail "morfa: lost <t>"

# Train on documents 1-5, no held-out data, test on 6-7: segments from the document starts.
set -- $starts
cat > train.par <<PAR
#include ../../examples/cs/train.par
TrainLines = $6
HeldoutStart = $6
HeldoutLines = 0
TestStart = $6
TestLines = $(( $8 - $6 + 1 ))
FeatureSuggSize = 100000
PAR
sed -e 's/^TestStart = .*/TestStart = '"$6"'/' -e 's/^TestLines = .*/TestLines = '"$(( $8 - $6 + 1 ))"'/' \
    "$S/test.par" | sed 's|^#include .*|#include ../../examples/cs/ftag-common.par|' > test.par
"$BIN/ftag" train.par > train.out 2> train.log || { fail "train: status $?"; tail -3 train.log; }
grep -q '^<FE>' model.txt || fail "train: no feature in the model"
"$BIN/ftag" test.par > test.out 2> test.log || { fail "test: status $?"; tail -3 test.log; }
line=$(grep 'final test data error:.*flat' test.log)
wrong=$(sed -n 's/.*(\([0-9]*\)\/[0-9]*:\([0-9]*\)), flat/\1/p' <<< "$line")
total=$(sed -n 's/.*(\([0-9]*\)\/[0-9]*:\([0-9]*\)), flat/\2/p' <<< "$line")
[ -n "$total" ] && [ $(( wrong * 5 )) -lt "$total" ] || fail "test: more than 20% wrong: $line"
"$BIN/ftag" ../../examples/cs/tag.par > text.tagged 2> tag.log || fail "tag: status $?"
[ "$(grep -c '<MDt src="ftag">' text.tagged)" = "$(grep -c '^<[fd]>' "$S/text.sgml")" ] ||
    fail "tag: not every token tagged"
cli_end "sample_job: all cases passed"
