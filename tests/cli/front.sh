#!/bin/bash
# zmorftag end to end: train, tag and eval on a small CoNLL-U corpus with UPOS and FEATS (forms with
# characters outside every 8-bit set), and on the bundled Czech markup sample; usage and failures.
set -u
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1
run() {
    "$@" > out.txt 2> err.txt
    rc=$?
}
UD=$DATA/front_ud.conllu

# ---- CoNLL-U with UPOS and FEATS, no XPOS.
run zmorftag train "$UD" -o ud --folds 2 -q
[ "$rc" = 0 ] || fail "train ud: status $rc: $(tail -3 err.txt)"
[ -s err.txt ] && fail "train -q wrote progress: $(head -2 err.txt)"
for f in model.txt morfa.par ftag.par tags.tab tagset.txt dictw.cpd dicte.cpd rules.cpd train.log report.txt; do
    [ -s "ud/$f" ] || fail "train ud: no $f"
done
[ -e ud/work ] && fail "train ud: the work directory is left"
grep -q '^kind	upos-feats$' ud/tagset.txt || fail "ud: tag set kind"
[ "$(grep -c '^category' ud/tagset.txt)" = 8 ] || fail "ud: UPOS and 7 features expected"
grep -q '^character set: iso-8859-2 (6[0-9] characters outside it)' ud/report.txt || fail "ud report: $(grep character ud/report.txt)"
grep -q '^held-out text tagged:' ud/report.txt || fail "ud report: no held-out score"
# Category names are the data's (the model file's item names FORM, LEMMA, TAG are not used).
grep -q '^SubTag2 = +Definite$' ud/ftag.par || fail "ud: SubTag2"

# Tagging the CoNLL-U: every line kept but LEMMA, UPOS and FEATS; forms byte for byte.
cut -f1,2,4,6 "$UD" > gold.txt
run zmorftag tag ud "$UD"
[ "$rc" = 0 ] || fail "tag ud: status $rc: $(cat err.txt)"
cut -f1,2,7- out.txt | cmp -s - <(cut -f1,2,7- "$UD") || fail "tag ud: kept columns differ"
[ "$(cut -f1,2,4,6 out.txt | diff - gold.txt | grep -c '^>')" -le 10 ] || fail "tag ud: more than 10 tokens wrong"
grep -q $'\tnaïve\tnaïve\tADJ\t_\tDegree=Pos\t' out.txt || fail "tag ud: naïve"
grep -q $'\tπmeters\tπmeter\tNOUN\t_\tNumber=Plur\t' out.txt || fail "tag ud: πmeters"
grep -q '^zmorftag: 68 characters are outside the model.s set iso-8859-2' err.txt || fail "tag ud: count: $(cat err.txt)"

# Raw text from standard input: tokenized, forms and spacing as they came, candidates on request.
printf 'The naïve dog walks the πmeters quickly.\n\nA big Ωcat saw a house.\n' > raw.txt
zmorftag tag ud --cand < raw.txt > raw.out 2> err.txt || fail "tag raw: $(cat err.txt)"
[ "$(grep -c '^# newpar$' raw.out)" = 2 ] || fail "tag raw: paragraphs"
grep -q $'^6\tπmeters\tπmeter\tNOUN\t_\tNumber=Plur\t_\t_\t_\tCand=πmeter:NOUN+Number=Plur$' raw.out ||
    fail "tag raw: πmeters: $(grep meters raw.out)"
grep -q $'^7\tquickly\tquickly\tADV\t_\t_\t_\t_\t_\tSpaceAfter=No|Cand=' raw.out || fail "tag raw: SpaceAfter"
grep -q $'^3\tΩcat\tΩcat\t' raw.out || fail "tag raw: an unknown form with a character outside the set"
grep -q '^zmorftag: 3 characters are outside' err.txt || fail "tag raw: count: $(cat err.txt)"
# Markup output.
zmorftag tag ud --format markup raw.txt > raw.sgml 2> /dev/null || fail "tag raw to markup"
grep -q '^<f>naïve<l>naïve<t>ADJ|Degree=Pos$' raw.sgml || fail "tag raw to markup: $(grep na raw.sgml)"

# Scores: a table, and JSON; a gold tag with a feature never seen counts as wrong.
sed 's/\tNumber=Sing\t1\tdep/\tNumber=Sing|Foo=Bar\t1\tdep/' "$UD" > gold2.conllu
run zmorftag eval ud gold2.conllu
[ "$rc" = 0 ] || fail "eval: status $rc: $(cat err.txt)"
grep -q '^all tokens  *[0-9.]*% *922$' out.txt || fail "eval: $(head -3 out.txt)"
grep -q '^Number  ' out.txt || fail "eval: no line of category Number"
grep -q '^most frequent confusions' out.txt || fail "eval: no confusions"
acc=$(awk '/^all tokens/ { sub(/%/, "", $3); print $3 }' out.txt)
awk -v a="$acc" 'BEGIN { exit !(a > 60 && a < 90) }' || fail "eval: accuracy $acc with the bad gold tags"
run zmorftag eval ud "$UD" --json
grep -Eq '"all": \{"tokens": 922, "correct": 9[0-9]{2}, "accuracy": (9[0-9]|100)\.[0-9]{2}\}' out.txt ||
    fail "eval --json: $(head -2 out.txt)"

# ---- The Czech sample: markup in ISO 8859-2, positional tags.
run zmorftag train "$SRC/examples/cs/corpus.sgml" -o cs --folds 3
[ "$rc" = 0 ] || fail "train cs: status $rc: $(tail -3 err.txt)"
grep -q '^zmorftag: .*corpus.sgml: 4126 tokens, 600 sentences, 50 documents; 45 documents train, 5 held out$' err.txt ||
    fail "train cs: progress: $(head -1 err.txt)"
grep -q '^zmorftag: held-out accuracy' err.txt || fail "train cs: no held-out accuracy"
grep -qi 'feature' err.txt && fail "train cs: trace on the terminal"
grep -q '^TagElemMax = 9$' cs/ftag.par || fail "cs: TagElemMax"
# ftag learns from the gold tags: far more right than a model trained without them (about 74%).
acc=$(awk '/^all tokens/ { sub(/%/, "", $3); print $3 }' cs/report.txt)
awk -v a="$acc" 'BEGIN { exit !(a >= 82) }' || fail "cs: held-out accuracy $acc"
zmorftag tag cs -a "$SRC/examples/cs/abbr.txt" "$SRC/examples/cs/text.txt" > text.conllu 2> err.txt ||
    fail "tag cs text: $(cat err.txt)"
grep -q $'^2\tteta\tteta\t_\tNNFS1---A\t' text.conllu || fail "tag cs text: teta"
# The markup sample text (ISO 8859-2) comes out in UTF-8.
zmorftag tag cs "$SRC/examples/cs/text.sgml" > sgml.conllu 2> err.txt || fail "tag cs markup: $(cat err.txt)"
[ "$(grep -c $'^[0-9]' sgml.conllu)" = "$(grep -ac '^<[fd][ >]' "$SRC/examples/cs/text.sgml")" ] || fail "tag cs markup: tokens"
grep -q $'\tžena\t' sgml.conllu || grep -q $'\tPoslední\t' sgml.conllu || fail "tag cs markup: UTF-8 forms"
run zmorftag eval cs "$SRC/examples/cs/corpus.sgml"
grep -q '^all tokens .* 4126$' out.txt || fail "eval cs: $(head -2 out.txt)"

# A dictionary source of the user's merged in: "mezi", never in the corpus, gets its dictionary tags.
run zmorftag train "$SRC/examples/cs/corpus.sgml" -o csd --folds 2 --dev none -q --dict "$SRC/examples/cs/cs.dic"
[ "$rc" = 0 ] || fail "train --dict: status $rc: $(tail -3 err.txt)"
printf 'Stojí mezi domy.\n' | zmorftag tag csd --cand 2> /dev/null | grep -q $'\tmezi\tmezi\t_\tRR--[47]----\t.*Cand=mezi:RR--4----,RR--7----$' ||
    fail "train --dict: mezi"
printf 'Stojí mezi domy.\n' | zmorftag tag cs --cand 2> /dev/null | grep -q 'Cand=mezi:RR--4' && fail "mezi known without --dict"

# ---- Usage and failures.
for args in "" "train" "tag" "eval ud" "frob" "train x -o y --rare-guess no" "train x -o y --extend no" \
    "train x -o y --extend-share 0" "train x -o y --extend-share 101"; do
    run zmorftag $args
    [ "$rc" = 2 ] || fail "zmorftag $args: status $rc, expected 2"
    grep -q '^usage: zmorftag' err.txt || fail "zmorftag $args: no usage"
done
for args in "-h" "--help" "train -h" "tag --help" "eval -h"; do
    run zmorftag $args
    [ "$rc" = 0 ] && grep -q '^usage: zmorftag' out.txt || fail "zmorftag $args: status $rc"
done
run zmorftag --version
[ "$rc" = 0 ] && grep -q '^zmorftag [0-9]' out.txt || fail "zmorftag --version"
run zmorftag tag nomodel raw.txt
[ "$rc" = 1 ] && [ "$(cat err.txt)" = "zmorftag: nomodel holds no model (no front.txt)" ] || fail "no model: $rc $(cat err.txt)"
run zmorftag train raw.txt -o bad
[ "$rc" = 1 ] && grep -q 'is no annotated corpus' err.txt || fail "train on raw text: $rc $(cat err.txt)"
printf '1\ta\tb\n' > short.conllu
run zmorftag tag ud short.conllu
[ "$rc" = 1 ] && grep -q '^zmorftag: short.conllu: line 1: a word line needs 10 tab-separated columns$' err.txt ||
    fail "tag short line: $rc $(cat err.txt)"
cli_end "zmorftag: train, tag and eval pass"
