#!/bin/bash
# tokenize, conllu2markup and markup2conllu on small fixtures: raw UTF-8 text to markup, CoNLL-U round
# trips (directly and through morfa), tagged markup back to CoNLL-U, and the failures with their line.
set -u
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1
# Runs a command with standard output in out.txt and standard error in err.txt; sets rc.
run() {
    "$@" > out.txt 2> err.txt
    rc=$?
}
# case, expected status, expected first line of standard error
expect_error() {
    [ "$rc" = "$2" ] || fail "$1: status $rc, expected $2"
    [ "$(head -1 err.txt)" = "$3" ] || fail "$1: message '$(head -1 err.txt)', expected '$3'"
}

# Raw text in UTF-8 with the Czech abbreviation list: the markup in ISO 8859-2.
run tokenize -u -a "$SRC/examples/cs/abbr.txt" "$DATA/text_raw.txt"
[ "$rc" = 0 ] || fail "tokenize: status $rc: $(cat err.txt)"
cmp -s out.txt "$DATA/text_raw.sgml" || fail "tokenize: output differs from text_raw.sgml"
# The same text from standard input, and in Windows-1250: only the bytes of the letters change.
tokenize -u -a "$SRC/examples/cs/abbr.txt" < "$DATA/text_raw.txt" | cmp -s - "$DATA/text_raw.sgml" ||
    fail "tokenize from standard input"
# (Windows-1250 has the ellipsis as one character; written as three periods it tokenizes the same.)
sed 's/…/.../' "$DATA/text_raw.txt" | iconv -f utf-8 -t cp1250 > raw1250.txt || fail "iconv to cp1250"
tokenize -c windows-1250 -a "$SRC/examples/cs/abbr.txt" raw1250.txt | iconv -f cp1250 -t utf-8 > a.txt
iconv -f iso-8859-2 -t utf-8 "$DATA/text_raw.sgml" | sed '0,/^<d>"$/s//<d>„/; s/^<d>"$/<d>“/' > b.txt
diff -q a.txt b.txt > /dev/null || fail "tokenize windows-1250: $(diff a.txt b.txt | head -3)"
# Tokenized text to CoNLL-U: sentences from <s>, paragraphs as newpar, glued periods as SpaceAfter=No.
tokenize -u -a "$SRC/examples/cs/abbr.txt" "$DATA/text_raw.txt" | markup2conllu > raw.conllu
grep -q $'^3\tdomů\t_\t_\t_\t_\t_\t_\t_\tSpaceAfter=No$' raw.conllu || fail "tokenized text to CoNLL-U"
[ "$(grep -c '^# newpar$' raw.conllu)" = 2 ] || fail "two paragraphs expected"

# Tokenizer failures name file, line and what is wrong.
printf 'Dobrý den.\nΩmega\n' > greek.txt
run tokenize -u greek.txt
expect_error "letter outside the set" 1 \
    "tokenize: greek.txt: line 2: character U+03A9 (Ω) at column 1 is not in iso-8859-2"
printf 'a\n\nb \xff\n' > bad.txt
run tokenize -u bad.txt
expect_error "invalid UTF-8" 1 "tokenize: bad.txt: line 3: invalid UTF-8 at column 3 (byte 0xFF)"
printf 'x < y\n' > lt.txt
run tokenize lt.txt
expect_error "'<'" 1 "tokenize: lt.txt: line 1: '<' cannot be written in the corpus markup"
printf 'atd\n' > abbr.txt
run tokenize -a abbr.txt lt.txt
expect_error "abbreviation list" 1 "tokenize: abbr.txt: line 1: an abbreviation ends with its period: atd"
run tokenize -c latin2 lt.txt
expect_error "unknown set" 2 "tokenize: unknown character set latin2 (cp895, iso-8859-2 or windows-1250)"
run tokenize -x
[ "$rc" = 2 ] || fail "tokenize usage: status $rc"

# CoNLL-U round trip: comments, multiword tokens, empty nodes and every column come back.
run conllu2markup "$DATA/text_rt.conllu"
[ "$rc" = 0 ] || fail "conllu2markup: status $rc: $(cat err.txt)"
cp out.txt rt.sgml
markup2conllu rt.sgml | cmp -s - "$DATA/text_rt.conllu" || fail "round trip differs"
# The same through morfa: it copies the kept lines and the <cu> columns and writes <l>/<t> back.
morfa_dict tiny morfa_tiny.dic morfa_rules.src
morfa_par dict/tiny > m.par
morfa m.par < rt.sgml > rt.ana 2> morfa.err || fail "morfa: $(cat morfa.err)"
grep -q '<MMl src=' rt.ana || fail "morfa wrote no analyses"
markup2conllu rt.ana | cmp -s - "$DATA/text_rt.conllu" || fail "round trip through morfa differs"
# Upper-case tags through a tag table, and back through the same table.
printf 'VERB VVVV\nAUX VAAA\nNUM CCCC\nNOUN NNNN\nX XXXX\nADP RRRR\nPRON PPPP\nPUNCT ZZZZ\n' > upos.tab
conllu2markup -k UPOS -t upos.tab "$DATA/text_rt.conllu" > upos.sgml
grep -q '^<f>Koupil<l>koupit<t>VVVV<cu>' upos.sgml || fail "UPOS through the tag table"
markup2conllu -k UPOS -t upos.tab upos.sgml | cmp -s - "$DATA/text_rt.conllu" || fail "UPOS round trip"

# Tagged markup: the chosen lemma and tag replace LEMMA and XPOS; -m keeps the candidates.
LC_ALL=C sed -e $'s|^<f>jsem<l>b\xfdt<t>[^<]*|&<MDl src="ftag">b\xfdti<MDt src="ftag">VB-X|' rt.sgml \
    > tagged.sgml
markup2conllu -m tagged.sgml > tagged.conllu
grep -q $'^2\tjsem\tbýti\tAUX\tVB-X\t_\t1\taux\t_\t_$' tagged.conllu || fail "chosen lemma and tag"
markup2conllu -m rt.ana | grep -q $'^1\tPro\tpro\tADP\tRR--4----------\tCase=Acc\t2\tcase\t_\tCand=' ||
    fail "candidates in MISC"

# Real ftag output (the stored model of the tagging tests; its input without the element <x>,
# which CoNLL-U has no place for): LEMMA and XPOS from <MDl>/<MDt>.
sed 's/<x>a b$//' "$DATA/ftag_vtc.sgml" > vtc.sgml
printf 'Mode = Tag\nTagMode = VTC\nTaggerID = ftag-test\nTagElemMax = 2\nBeam = 5\nRawExpWeight = 0.9\n' > t.par
printf 'InData = %s\nSentTag = ZX\nSentForm = #\nSentLemma = #\nSubTag1 = +POS\nSubTag2 = +NUM\n' \
    "$PWD/vtc.sgml" >> t.par
printf 'Features = %s\nTestStart = 0\nTestLines = 100\n' "$DATA/ftag_vtc.mod" >> t.par
ftag t.par > vtc.tagged 2> ftag.err || fail "ftag: $(tail -2 ftag.err)"
markup2conllu vtc.tagged > vtc.conllu || fail "markup2conllu on ftag output"
[ "$(grep -c $'^1\t' vtc.conllu)" = "$(grep -c '^<s' vtc.sgml)" ] || fail "ftag: sentences"
[ "$(grep -c $'\t' vtc.conllu)" = "$(grep -c '<MDt' vtc.tagged)" ] || fail "ftag: one word per tagged token"
grep -q $'^1\tdogs\tdog\t_\tNP\t' vtc.conllu || fail "ftag: chosen lemma and tag"

# Malformed CoNLL-U is rejected with its line; so is markup CoNLL-U cannot hold.
printf '1\ta\ta\tX\t_\t_\t0\troot\t_\t_\n2\tb\tb\tX\t_\t_\t1\tdep\t_\n' > bad.conllu
run conllu2markup bad.conllu
expect_error "nine columns" 1 "conllu2markup: bad.conllu: line 2: expected 10 tab-separated columns, found 9"
printf '# c\n1-2\tab\t_\t_\t_\t_\t_\t_\t_\t_\n1\ta\ta\tX\t_\t_\t0\troot\t_\t_\n\n' > mwt.conllu
run conllu2markup mwt.conllu
expect_error "open multiword token" 1 \
    "conllu2markup: mwt.conllu: line 2: multiword token reaches beyond the sentence's last word 1"
printf '1\ta\ta\tY\t_\t_\t0\troot\t_\t_\n' > y.conllu
run conllu2markup -k UPOS -t upos.tab y.conllu
expect_error "value not in the table" 1 "conllu2markup: y.conllu: line 1: UPOS Y is not in the tag table"
printf '<s>\n<f>a\n<x>b\n' > bad.sgml
run markup2conllu bad.sgml
expect_error "unknown element" 1 "markup2conllu: bad.sgml: line 3: element <x> has no place in CoNLL-U"
run markup2conllu -k LEMMA bad.sgml
[ "$rc" = 2 ] || fail "markup2conllu usage: status $rc"

cli_end "text tools: all cases passed"
