#!/bin/bash
# zmorftag train --rare-guess and --extend: a rare form's dictionary entry is joined by one that morfa fills with
# the tags its unknown-word rules guess, so that the form gets those tags as candidates too; or its
# tags are joined by their usual companions.
set -u
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1

# "autobusy" is once in the Czech sample: its own tags and a second group from the rules.
zmorftag train "$SRC/examples/cs/corpus.sgml" -o csr --folds 1 --dev none -q --rare-guess 1 2> err.txt ||
    fail "train --rare-guess 1: $(tail -3 err.txt)"
grep -q '^stem autobusy std =+X$' csr/dict.dic || fail "no placeholder entry for autobusy"
grep -q '^stem je std =+X$' csr/dict.dic && fail "a placeholder entry for a frequent form"
printf 'Vidí autobusy.\n' | zmorftag tag csr --cand 2> /dev/null | grep $'\tautobusy\t' > cand.txt
grep -q 'Cand=.*autobus:NNIP[147]' cand.txt || fail "autobusy: own tags: $(cat cand.txt)"
[ "$(grep -o 'Cand=[^|]*' cand.txt | tr -cd ';' | wc -c)" = 1 ] || fail "autobusy: no guessed group: $(cat cand.txt)"
# morfa marks the guessed group as a placeholder replaced by guessed tags.
printf 'Model = %s/csr\n#include %s/csr/morfa.par\n' "$T" "$T" > m.par
printf '<s>\n<f>autobusy\n' | morfa m.par 2> /dev/null | grep -q '<MMl src="ax">' ||
    fail "autobusy: no src=\"ax\" analysis"

# --extend: rare forms' entries gain companion tags, so the dictionary holds more tags; the rest
# of the model's files stay as they were.
zmorftag train "$SRC/examples/cs/corpus.sgml" -o cs0 --folds 1 --dev none -q --extend 0 2> err.txt ||
    fail "train: $(tail -3 err.txt)"
zmorftag train "$SRC/examples/cs/corpus.sgml" -o cse --folds 1 --dev none -q --extend 2 --extend-share 10 \
    2> err.txt || fail "train --extend 2: $(tail -3 err.txt)"
tags() { grep '^stem ' "$1/dict.dic" | tr -cd '/+' | wc -c; }
[ "$(tags cse)" -gt "$(tags cs0)" ] || fail "--extend: no companion tags ($(tags cse) against $(tags cs0))"
cmp -s cs0/rules.txt cse/rules.txt || fail "--extend changed the unknown-word rules"

cli_end "zmorftag train --rare-guess pass"
