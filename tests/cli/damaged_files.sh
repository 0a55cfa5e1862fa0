#!/bin/bash
# What morfa and the tools do with damaged binary files and with UTF-8 text given to a program set for
# an 8-bit character set: damaged dictionary files, unknown-word rules and base caches are refused
# with a message and a non-zero status (files without a checksum still read); UTF-8 input gives one
# warning and leaves the output and the status as they were.
set -u
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1

morfa_dict lemma morfa_lemma.dic morfa_lemma_rules.src
cp "$DATA/morfa_lemma_tags.tab" tags.tab
sed -e 's|^Dictionary.*|Dictionary = dict/lemma|' -e 's/^UnknownRules.*/UnknownRules = rules.cpd/' \
    "$DATA/morfa_base.par" > base.par
echo 'TagTable = tags.tab' >> base.par
input='<f>zena\n<f>zeny\n<f>qwerty\n'
printf "$input" > in.txt
morfa base.par < in.txt > good.txt 2> err.txt || fail "good files: status $?: $(cat err.txt)"
[ -s err.txt ] && fail "good files: stderr $(cat err.txt)"

# flip FILE OFFSET: changes one byte of FILE in place.
flip() {
    python3 - "$1" "$2" <<'PY'
import sys
p, i = sys.argv[1], int(sys.argv[2])
b = bytearray(open(p, "rb").read())
i = i if i >= 0 else len(b) + i
b[i] ^= 0x04
open(p, "wb").write(b)
PY
}
# clear FILE OFFSET: clears the checksum field at OFFSET, as in files written before it existed.
clear() { printf '00000000' | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# Damaged files: case, file to damage, offset of the flipped byte, status, line of standard error.
expect_refused() {
    rm -rf work && mkdir work && cp -r dict rules.cpd work/ && flip "work/$2" "$3"
    sed -e 's|dict/lemma|work/dict/lemma|' -e 's|rules.cpd|work/rules.cpd|' base.par > bad.par
    morfa bad.par < in.txt > out.txt 2> err.txt
    rc=$?
    [ "$rc" = $(($4 % 256)) ] || fail "$1: status $rc, expected $4 % 256; stderr: $(cat err.txt)"
    grep -qF -- "$5" err.txt || fail "$1: stderr lacks '$5': $(cat err.txt)"
}
expect_refused stem-block dict/lemmaw.cpd 30 1015 'zf: error: dbad'
expect_refused stem-trailer dict/lemmaw.cpd -1 1015 \
    'morfa: initialization of work/dict/lemma (codepage iso-8859-2) failed (15)'
expect_refused endings-items dict/lemmae.cpd 84 1016 'zf: error: ebad'
expect_refused endings-tags dict/lemmae.cpd -3 1016 'zf: error: ebad'
expect_refused rules-block rules.cpd 30 14924 'zb_cpd: Fatal(14924): Damaged compressed key file: work/rules.cpd'

# Files without a checksum read as before.
rm -rf work && mkdir work && cp -r dict rules.cpd work/
clear work/dict/lemmaw.cpd 20 && clear work/dict/lemmae.cpd 72 && clear work/rules.cpd 20
sed -e 's|dict/lemma|work/dict/lemma|' -e 's|rules.cpd|work/rules.cpd|' base.par > old.par
morfa old.par < in.txt > out.txt 2> err.txt || fail "no checksums: status $?: $(cat err.txt)"
cmp -s out.txt good.txt || fail "no checksums: output differs"

# Base caches: a good one is used; a cut one, one with a tag outside the tag table and one with a
# lemma that lost its tag are refused with status 302 (seen as 46).
MM='<MMl src="ad">zena<MMt src="ad">'
while IFS='#' read -r name cache message; do
    printf -- "$cache" > base.txt
    sed 's/^CacheEntries.*/CacheEntries = 10\nBaseCache = base.txt/' base.par > cache.par
    morfa cache.par < in.txt > out.txt 2> err.txt
    rc=$?
    if [ -z "$message" ]; then
        [ "$rc" = 0 ] || fail "$name: status $rc: $(cat err.txt)"
        grep -q 'base cache hits: 2,' morfa.log || fail "$name: no base cache hit: $(cat morfa.log)"
    else
        [ "$rc" = 46 ] || fail "$name: status $rc, expected 46: $(cat err.txt)"
        grep -qxF -- "morfa: base cache base.txt is damaged: $message" err.txt ||
            fail "$name: stderr lacks '$message': $(cat err.txt)"
        grep -qxF -- "morfa: cannot init base cache hash table base.txt" morfa.log ||
            fail "$name: log lacks the init failure: $(cat morfa.log)"
    fi
    rm -f morfa.log
done <<EOF2
good#-1-zena-0-0 ${MM}N1\n-1-zeny-0-0 ${MM}N2\n#
cut#-1-zena-0-0 ${MM}N1\n-1-zeny-0-0 ${MM}N#its last line has no line end (the file is cut)
cut-in-element#-1-zeny-0-0 ${MM}N2\n-1-zena-0-0 <MMl src="ad">zena<MMt src=\n#key -1-zena-0-0: an element is not closed
unknown-tag#-1-zena-0-0 ${MM}N7\n#key -1-zena-0-0: tag N7 is not in the tag table
lemma-without-tag#-1-zena-0-0 <MMl src="ad">zena\n#key -1-zena-0-0: a lemma without a tag
class-tag#-1-zena-0-0 <Ct>N1/Q/${MM}N1\n#key -1-zena-0-0: tag Q is not in the tag table
EOF2

# UTF-8 input: one warning naming CharSet and the remedy; output and status as without it.
utf8='<f>\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd\n<f>k\xc5\xaf\xc5\x88\n<f>\xc3\xbap\xc4\x9bl\n'
printf "$utf8$utf8" > utf8.txt
morfa base.par < utf8.txt > out.txt 2> err.txt || fail "utf-8 input: status $?"
want='morfa: Warning: the input looks like UTF-8 text, but the character set (CharSet) is iso-8859-2:'
[ "$(grep -c 'looks like UTF-8' err.txt)" = 1 ] && grep -qF -- "$want" err.txt &&
    grep -qF 'tokenize -u -c iso-8859-2' err.txt && grep -qF 'iconv -f UTF-8 -t iso-8859-2' err.txt ||
    fail "utf-8 input: stderr $(cat err.txt)"
[ "$(grep -c '^<f>' out.txt)" = 6 ] || fail "utf-8 input: output $(cat out.txt)"
printf '<f>\xbelu\xbbou\xe8k\xfd\n<f>k\xf9\xf2\n<f>\xfap\xecl\n<f>\xbelu\xbbou\xe8k\xfd\n' > iso.txt
morfa base.par < iso.txt > out.txt 2> err.txt || fail "iso input: status $?"
[ -s err.txt ] && fail "iso input: stderr $(cat err.txt)"

# dictlook: forms in UTF-8 from the command line or standard input.
printf '\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd\nk\xc5\xaf\xc5\x88\n' > forms.txt
dictlook dict/lemma < forms.txt > out.txt 2> err.txt || fail "dictlook utf-8: status $?"
grep -qxF -- "dictlook: Warning: the input looks like UTF-8 text, but the character set (CharSet) is \
iso-8859-2: its letters will be misread. Convert it first: raw text with tokenize -u -c iso-8859-2, \
other text with iconv -f UTF-8 -t iso-8859-2" err.txt || fail "dictlook utf-8: stderr $(cat err.txt)"
[ "$(wc -l < out.txt)" = 2 ] || fail "dictlook utf-8: output $(cat out.txt)"
dictlook dict/lemma zena zeny > out.txt 2> err.txt && [ ! -s err.txt ] || fail "dictlook: $(cat err.txt)"

# tokenize without -u: UTF-8 text it accepts gives a warning; UTF-8 text it refuses gives a hint.
printf '\xc5\xbelu\xc5\xa5\xc3\xa1 \xc5\xa1\xc3\xad\xc3\xa9 \xc5\xaf\xc3\xbd.\n' > raw.txt
tokenize raw.txt > out.txt 2> err.txt || fail "tokenize utf-8: status $?: $(cat err.txt)"
grep -qxF -- "tokenize: Warning: raw.txt looks like UTF-8 text, but is read as iso-8859-2: give -u to \
convert it" err.txt || fail "tokenize utf-8: stderr $(cat err.txt)"
tokenize -u raw.txt > out.txt 2> err.txt && [ ! -s err.txt ] || fail "tokenize -u: $(cat err.txt)"
printf 'P\xc5\x99\xc3\xadli\xc5\xa1.\n' > raw.txt
tokenize raw.txt > out.txt 2> err.txt
[ $? = 1 ] && grep -qxF 'tokenize: raw.txt looks like UTF-8 text: give -u to read it as UTF-8' err.txt ||
    fail "tokenize refusing utf-8: stderr $(cat err.txt)"
printf 'P\xf8\xedli\xb9 \x99.\n' > raw.txt
tokenize raw.txt > out.txt 2> err.txt
[ $? = 1 ] && ! grep -q 'give -u' err.txt || fail "tokenize refusing 8-bit: stderr $(cat err.txt)"

cli_end "damaged files and UTF-8 input: all checks passed"
