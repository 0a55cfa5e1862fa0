#!/bin/bash
# morfa end to end over the input scanner's edge cases: what is copied, where tokens start and end,
# the header block, the failures of the scan, and the cache statistics at the end of the log.
# The analyses written for a token (<MMl>/<MMt>, <l>/<t>, <Ct>, <R>/<E>) are removed before
# comparing, so these cases check the scanner's part of the output.
set -u
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1

morfa_dict tiny morfa_tiny.dic morfa_rules.src
morfa_par dict/tiny > scan.par

# The last value on a line keeps what the scanner copied behind it: the token's trailing blanks and
# a period that is not the token's own.
strip_analyses() {
    perl -pe 's/<(MMl|MMt|l|t|Ct|R|E|pn)( src="a[dux]")?>[^<\n]*?(?=<|\s*$|\.$)//g'
}

# Runs morfa on the input $2 (printf format); case name $1. Sets rc; the output is in out.txt.
run() {
    rm -f morfa.log
    printf "$2" > in.txt
    morfa scan.par < in.txt > raw.txt 2> err.txt
    rc=$?
    strip_analyses < raw.txt > out.txt
}

expect() {  # case, status, expected output (printf format), line of standard error or ""
    printf "$3" > want.txt
    [ "$rc" = "$2" ] || fail "$1: status $rc, expected $2; stderr: $(cat err.txt)"
    cmp -s out.txt want.txt ||
        fail "$1: output $(od -c out.txt | head -5) expected $(od -c want.txt | head -5)"
    if [ -n "$4" ]; then
        grep -qxF -- "$4" err.txt || fail "$1: stderr lacks '$4': $(cat err.txt)"
    fi
}

while IFS='|' read -r name input output; do
    run "$name" "$input"
    expect "$name" 0 "$output" ""
done <<'EOF'
form|<f>zena\n|<f>zena\n
number|<p>\n<f num>12\n<f cap.num>3\n|<p>\n<f num>12\n<f cap.num>3\n
abbreviation|<f cap.abbr>xyz.\n|<f cap.abbr>xyz.\n
blank-after-tag|<f> word\n|<f> word\n
other-token|<d>,\n|<d>,\n
annotation|<f>ab cd<l>ab_cd<t>T1\n|<f>ab cd\n
glue-period|<f>word<D><d>.\n|<f>word<D><d>.\n
glue-hyphen|<f>word<D><d>-\n|<f>word<D><d>-\n
lone-glue|<f>word<D>\n|<f>word<D>\n
not-tokens|<fx>a\n<fun>b\n|<fx>a\n<fun>b\n
end-without-newline|<f>zena\n<f>end|<f>zena\n<f>end
EOF

run empty-at-eol '<f>\nzena\n'
expect empty-at-eol 10 '<f>' "morfa: empty <f>/<d> tag at end of line"
grep -qxF "morfa: return code from yylex: 10" err.txt || fail "empty-at-eol: no return code line"
run empty-before-tag '<d><l>x\n'
expect empty-before-tag 10 '<d>' "morfa: empty <f>/<d> tag starting: '<'"
# A period that belongs to the token is written with its form, and so are the periods after it on
# its line; the white around them stays behind the analyses (which the general stripping would take
# along: these are cut only up to the end of their letters and digits).
run own-period '<f>atd. \n<f>a..\n<f>wait. . . \n<d>...\n'
sed -E 's/<(MMl|MMt|R)( src="a[dux]")?>[[:alnum:]-]*//g' raw.txt > out.txt
sed -i '$s/^<d>\.\.\..*/<d>.../' out.txt  # the lemma and root "." of this one are not cut
expect own-period 0 '<f>atd. \n<f>a..\n<f>wait. . . \n<d>...\n' ""
grep -c '^<f>a\.\.<MMl\|^<f>wait\. \. \.<MMl\|^<d>\.\.\.<MMl' raw.txt | grep -qx 3 ||
    fail "own-period: periods not before the analyses: $(cat raw.txt)"
# White and the end of the input behind a token: the token is analysed and the white kept.
run end-with-white '<f>zena  '
sed -E 's/<(MMl|MMt|R)( src="a[dux]")?>[[:alnum:]-]*//g' raw.txt > out.txt
expect end-with-white 0 '<f>zena  ' ""
run token-too-long "<f>$(printf 'a%.0s' $(seq 200))\n"
expect token-too-long 12 '<f>' ""
grep -q "^morfa: token text longer than 199 bytes" err.txt || fail "token-too-long: $(cat err.txt)"

# The header block: once, before the first </h> or <markup>, with the parameters.
run header '<doc>\n<h>\n</h>\n<f>zena\n<markup>\n</h>\n'
[ "$rc" = 0 ] || fail "header: status $rc"
grep -c '^<markup>$' out.txt | grep -qx 2 || fail "header: not written once: $(cat out.txt)"
sed -n '3,10p' out.txt > header.txt
printf '%s\n' '<markup>' '<mauth>Orvaldi' 'DATE' \
    '<mdesc>Morphology; parameters: RootOut=1, EndOut=0, AllTags=0, LemmaTagUpdate=0, ForceLemmaUpdate=0' \
    '<mdesc>Morphology; parameters, set 2: MDCopy=0' \
    '<mdesc>MA: syn/sem/sty: :_a_b/;_s/,_c/' \
    '<mdesc>MA: output: desc: :Yes, la:x/lc:y, va:9/vc:1;' '</markup>' > want.txt
sed -E -i 's/^<mdate>[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}$/DATE/' header.txt
cmp -s header.txt want.txt || fail "header: $(diff header.txt want.txt)"
[ "$(sed -n '1,2p;11,$p' out.txt)" = "$(printf '<doc>\n<h>\n</h>\n<f>zena\n<markup>\n</h>')" ] ||
    fail "header: surroundings $(cat out.txt)"
run no-header '<doc>\n<f>zena\n</doc>\n'
grep -q mauth out.txt && fail "no-header: header written"

# Cache statistics close the log when the internal cache is on, and only then.
run stats '<f>zena\n<f>zena\n'
tail -1 morfa.log | grep -q '^morfa: base cache hits: [0-9]*, internal [0-9]*, cache queries: [0-9]*$' ||
    fail "stats: $(cat morfa.log)"
# From 1000 queries on, the rate of hits: 50 words 20 times each, 50 misses and 950 hits.
run stats-rate "$(for i in $(seq 20); do printf '<f>w%d\\n' $(seq 50); done)"
[ "$(tail -2 morfa.log)" = "morfa: base cache hits: 0, internal 950, cache queries: 1000
morfa: total cache hits per 1000 queries: 950" ] || fail "stats-rate: $(tail -2 morfa.log)"
sed -i 's/^CacheEntries.*/CacheEntries = 0/' scan.par
run stats-off '<f>zena\n'
grep -q 'cache hits' morfa.log && fail "stats-off: statistics written"
grep -qxF 'morfa: internal cache not used.' morfa.log || fail "stats-off: $(cat morfa.log)"

cli_end "morfa_scan: all cases passed"
