#!/bin/bash
# morfa end to end on a dictionary built from tests/data/morfa_lemma.dic: the token lines it writes
# (analyses, built-in analyses, no-analysis tokens, deletion sets, input annotation and its update,
# <MD...> copies, extra elements, guessed analyses), the not-found file, the caches and the exit
# statuses of the token analysis.
set -u
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1

morfa_dict lemma morfa_lemma.dic morfa_lemma_rules.src
cp "$DATA/morfa_lemma_tags.tab" tags.tab
# Base parameters: tag table, no guessing, RootOut off; flags a b x y are syntactic, N semantic,
# M stylistic; VarDelIfExtra 1, VarDelAlways 9, LexDelIfExtra y, LexDelAlways x.
sed -e 's|^Dictionary.*|Dictionary = dict/lemma|' -e 's/^SyntOut.*/SyntOut = _a_b_x_y/' \
    -e 's/^SemOut.*/SemOut = _s_N/' -e 's/^StyleOut.*/StyleOut = _c_M/' -e 's/^RootOut.*/RootOut = 0/' \
    -e 's/^UnknownRules.*/TagTable = tags.tab/' "$DATA/morfa_base.par" > base.par

# Runs morfa on the input $3 (printf format) with the base parameters changed by the sed script $2;
# case name $1. Sets rc; output in out.txt, standard error in err.txt, the log in morfa.log.
run() {
    rm -f morfa.log nf.txt
    sed -e "$2" base.par > "$1.par"
    printf "$3" | morfa "$1.par" > out.txt 2> err.txt
    rc=$?
}

# Case, sed script, input, expected output (printf formats).
check() {
    run "$1" "$2" "$3"
    printf "$4" > want.txt
    [ "$rc" = 0 ] || fail "$1: status $rc; stderr: $(cat err.txt)"
    cmp -s out.txt want.txt || fail "$1: output
$(cat out.txt)
expected
$(cat want.txt)"
}

expect_nf() {  # case, expected content of the not-found file (printf format)
    printf "$2" > want.txt
    cmp -s nf.txt want.txt || fail "$1: not-found file '$(cat nf.txt)', expected '$(cat want.txt)'"
}

expect_log() {  # case, line the log must hold
    grep -qxF -- "$2" morfa.log || fail "$1: log lacks '$2': $(cat morfa.log)"
}

MMl='<MMl src=\"ad\">'
MMt='<MMt src=\"ad\">'

# Dictionary analyses, variants dropped by the deletion sets, merged and duplicate records.
check analyses '' \
    '<f>zena\n<f>zeny\n<f>lipa\n<f>kosa\n<f>ruka\n' \
    "<f>zena${MMl}zena${MMt}N1\n<f>zeny${MMl}zena${MMt}N2\n<f>lipa${MMl}lipa_:a_:b${MMt}N1\n\
<f>kosa${MMl}kosa${MMt}N1\n<f>ruka${MMl}ruka_:y${MMt}N1\n"
expect_log analyses "morfa: Lemma <lipa> with different flags: _b   vs. _a  "
expect_nf analyses ''

# IfExtra keeps the only tags; Always removes them and the token has no analysis.
check ifextra-only '' '<f>zene\n' "<f>zene${MMl}zena${MMt}N3v\n"
check always-only 's/^VarDelAlways.*/VarDelAlways = 19/' '<f>zene\n' "<f>zene${MMl}zene${MMt}Nm\n"
expect_nf always-only 'zene\n'
# LexDelIfExtra drops ruka_y only while another analysis remains.
check lex-ifextra 's/^LexDelAlways.*/LexDelAlways = /' '<f>ruka\n' \
    "<f>ruka${MMl}ruka-2_:x${MMt}N1\n"
check lex-none 's/^LexDelAlways.*/LexDelAlways = /;s/^LexDelIfExtra.*/LexDelIfExtra = /' '<f>ruka\n' \
    "<f>ruka${MMl}ruka_:y${MMt}N1${MMl}ruka-2_:x${MMt}N1\n"

# Dictionary patterns 1 and 2 need a following period or hyphen.
check patterns '' '<f>atd. \n<f>atd\n<f>severo<D><d>-\n<f>severo\n' \
    "<f>atd.${MMl}atd${MMt}Ab \n<f>atd${MMl}atd${MMt}Nm\n\
<f>severo${MMl}severo${MMt}Hy<D><d>-${MMl}-${MMt}Zi\n<f>severo${MMl}severo${MMt}Nm\n"
expect_nf patterns 'atd\nsevero\n'

# Built-in analyses and tokens without analysis.
check builtin '' '<f num>2005\n<d>,\n<f abbr>xyz.\n<f>q\n<f>qq\n<d>|\n' \
    "<f num>2005${MMl}2005_,M${MMt}Zn\n<d>,${MMl},${MMt}Zi\n<f abbr>xyz.${MMl}xyz_;N${MMt}Nx\n\
<f>q${MMl}q${MMt}Nm1\n<f>qq${MMl}qq${MMt}Nm\n<d>|${MMl}|${MMt}Zi\n"
expect_nf builtin 'xyz\nqq\n'
check builtin-roots 's/^RootOut.*/RootOut = 1/;s/^EndOut.*/EndOut = 1/;s/^PatternsOut.*/PatternsOut = y/' \
    '<f>zena\n<f>qq\n' \
    "<f>zena${MMl}zena<R>zen<E>a<pn>fa:zena${MMt}N1\n<f>qq${MMl}qq<R>qq<E>0${MMt}Nm\n"

# The ambiguity class.
check alltags 's/^AllTags.*/AllTags = 1/;s/^VarDelIfExtra.*/VarDelIfExtra = /' '<f>zena\n<f>qq\n' \
    "<f>zena<Ct>N1/N1v/${MMl}zena${MMt}N1${MMt}N1v\n<f>qq<Ct>Nm/${MMl}qq${MMt}Nm\n"

ltu='s/^LemmaTagUpdate.*/LemmaTagUpdate = y\nForceLemmaUpdate = n/'
# Input annotation: copied, checked and updated; <MD...> copies; extra elements at the end.
check annotation '' '<f>zena<A>x<l>zena_1<t>N1<MMl>old<MMt>OLD<g>\n' \
    "<f>zena<l>zena_1<t>N1${MMl}zena${MMt}N1<A>x<g>\n"
check update-match "$ltu" \
    '<f>zena<l>zena<t>N1\n' "<f>zena<l>zena<t>N1${MMl}zena${MMt}N1\n"
check update-mismatch "$ltu;s/^ReportLTU.*/ReportLTU = 1/" \
    '<f>zena<l>abc<t>N2\n<f>qq<l>abc<t>N2\n' \
    "<f>zena<l>abc_(?)<t>N2${MMl}zena${MMt}N1\n<f>qq<l>abc_(?)<t>N2${MMl}qq${MMt}Nm\n"
expect_log update-mismatch "morfa: update requested / lemma mismatch: zena"
expect_log update-mismatch "morfa: update requested / no morph out: qq"
check update-forced 's/^LemmaTagUpdate.*/LemmaTagUpdate = y\nForceLemmaUpdate = y/' \
    '<f>zena<l>abc<t>N2\n<f>qq<l>abc<t>N2\n<f>zeny\n' \
    "<f>zena<l>zena<t>N1${MMl}zena${MMt}N1\n<f>qq<l>qq<t>Nm${MMl}qq${MMt}Nm\n\
<f>zeny<l>zena<t>N2${MMl}zena${MMt}N2\n"
check mdcopy 's/^MDCopy.*/MDCopy = 1/' '<f>zena<MDl src="t">zena<MDt src="t">NF1<MDA>p\n' \
    "<f>zena<MDl src=\"t\">zena<MDt src=\"t\">N1${MMl}zena${MMt}N1<MDA>p\n"
check mdcopy-off '' '<f>zena<MDl src="t">zena<MDt src="t">N1\n' "<f>zena${MMl}zena${MMt}N1\n"

# Guessed analyses: the whole analysis (au), placeholder tags replaced (ax), no rules at all.
check guess 's/^CacheEntries.*/CacheEntries = 10\nUnknownRules = rules.cpd/' \
    '<f>blablaty\n<f>qwerty\n<f>q\n<f>xyz\n' \
    "<f>blablaty<MMl src=\"au\">blablaty<MMt src=\"au\">Ga<MMt src=\"au\">Gb\n\
<f>qwerty<MMl src=\"ax\">qwerty<MMt src=\"ax\">Gb\n<f>q<MMl src=\"au\">q<MMt src=\"au\">Xg\n\
<f>xyz<MMl src=\"au\">xyz<MMt src=\"au\">Xg\n"
expect_nf guess ''
check no-guess '' '<f>qwerty\n' "<f>qwerty${MMl}qwerty${MMt}Xx\n"

# The internal cache answers a repeated token with the same text; annotated tokens and tokens
# marked as numbers are not cached.
in='<f>zena\n<f>zena\n<f>zena<l>zena<t>N1\n<f>qq\n<f>qq\n<f num>qq\n<f>zena\n'
want="<f>zena${MMl}zena${MMt}N1\n<f>zena${MMl}zena${MMt}N1\n<f>zena<l>zena<t>N1${MMl}zena${MMt}N1\n\
<f>qq${MMl}qq${MMt}Nm\n<f>qq${MMl}qq${MMt}Nm\n<f num>qq${MMl}qq_,M${MMt}Zn\n<f>zena${MMl}zena${MMt}N1\n"
check cache-on '' "$in" "$want"
expect_log cache-on "morfa: base cache hits: 0, internal 3, cache queries: 5"
expect_nf cache-on 'qq\n'
check cache-off 's/^CacheEntries.*/CacheEntries = 0/' "$in" "$want"
expect_nf cache-off 'qq\nqq\n'
check cache-annotated-first '' '<f>zena<l>x<t>N2\n<f>zena\n' \
    "<f>zena<l>x<t>N2${MMl}zena${MMt}N1\n<f>zena${MMl}zena${MMt}N1\n"
expect_log cache-annotated-first "morfa: base cache hits: 0, internal 0, cache queries: 1"
printf -- '-1-zena-0-0 <MMl src="ad">BASE<MMt src="ad">Ab\n' > base.txt
check base-cache 's/^CacheEntries.*/CacheEntries = 10\nBaseCache = base.txt/' '<f>zena\n<f>zeny\n<f>zeny\n' \
    "<f>zena${MMl}BASE${MMt}Ab\n<f>zeny${MMl}zena${MMt}N2\n<f>zeny${MMl}zena${MMt}N2\n"
expect_log base-cache "morfa: base cache hits: 1, internal 1, cache queries: 3"

# Exit statuses of failing tokens: case, sed script, input, status, line of standard error.
expect_fail() {
    run "$1" "$2" "$3"
    [ "$rc" = $(($4 % 256)) ] || fail "$1: status $rc, expected $4 % 256; stderr: $(cat err.txt)"
    grep -qF -- "$5" err.txt || fail "$1: stderr lacks '$5': $(cat err.txt)"
    grep -qxF "morfa: return code from yylex: $4" err.txt || fail "$1: no return code $4: $(cat err.txt)"
}
grep -v '^NF1 ' tags.tab > notags.tab
grep -v '^NOMORPH ' tags.tab > nonomorph.tab
grep -v '^GB ' tags.tab > nogb.tab
sed 's/^^^2\t.*/^^2\t<MMt>/' "$DATA/morfa_lemma_rules.src" > empty.src
sed 's/^^ty\t.*/^ty\t3/' "$DATA/morfa_lemma_rules.src" > beyond.src
cpdbuild -c iso-8859-2 empty.src empty.cpd && cpdbuild -c iso-8859-2 beyond.src beyond.cpd || exit 1
nogb='s/^TagTable.*/TagTable = nogb.tab\nUnknownRules = rules.cpd/'
many=$(printf '<l>x%.0s' $(seq 28))

while IFS='#' read -r name script input status message; do
    expect_fail "$name" "$script" "$input" "$status" "$message"
done <<EOF
analysis-tag#s/^TagTable.*/TagTable = notags.tab/#<f>zena\n#1098#tag NF1 not found at <MMl src="ad">zena<MMt
nomorph-tag#s/^TagTable.*/TagTable = nonomorph.tab/#<f>qq\n#1079#morfa: tag NOMORPH not found at
input-tag##<f>zena<l>x<t>QQ\n#1090#morfa: tag QQ not found at <l>x<t>
input-tag-nomorph##<f>qq<l>x<t>QQ\n#1083#morfa: tag QQ not found
update-tag#$ltu#<f>zena<l>x<t>QQ\n#1085#tag QQ not found
annotation-full##<f>zena$many\n#1077#morfa: annotation beyond capacity (lemmas)
guess-tag#$nogb#<f>blablaty\n#1098#tag GB not found
guess-annotated-tag#$nogb#<f>blablaty<A>a\n#1087#tag GB not found
guess-empty-list#s/^CacheEntries.*/&\nUnknownRules = empty.cpd/#<f>blablaty\n#7995#no tag in list of tags
replace-empty-list#s/^CacheEntries.*/&\nUnknownRules = empty.cpd/#<f>kvaty\n#3995#no tag in list of tags
EOF
run rule-beyond 's/^CacheEntries.*/&\nUnknownRules = beyond.cpd/' '<f>blablaty\n'
[ "$rc" = 244 ] || fail "rule-beyond: status $rc"
grep -qxF "morfa: unk handler, ^ty; should be an index < 3: 3 (file beyond.cpd)." err.txt ||
    fail "rule-beyond: $(cat err.txt)"
run nf-full 's|^NF.*|NF = /dev/full|' '<f>qq\n'
[ "$rc" = 101 ] || fail "nf-full: status $rc; $(cat err.txt)"
grep -qxF "morfa: cannot write to not_found_file" err.txt || fail "nf-full: $(cat err.txt)"

# Output longer than a token line may be: 12 lemmas with 40 long tags each; and a form with 32
# lemmas, of which 28 are kept.
{
    echo "lang CZ"
    for i in $(seq 10 49); do echo "tag LONGTAGVALUE$i"; done
    echo "tag S"
    printf 'dictpattern std\ndictpattern abbr\ndictpattern hyph\ndictpattern big\ndictpattern small\n'
    printf 'pattern big f\n  ending 0'
    for i in $(seq 10 49); do printf ' LONGTAGVALUE%s' "$i"; done
    printf '\n  rule big 0 "0,0,"\npattern small f\n  ending 0 S\n  rule small 0 "0,0,"\n'
    for i in $(seq 10 21); do echo "stem velky big velky$i"; done
    for i in $(seq 10 41); do echo "stem mnoho small mnoho$i"; done
} > big.dic
dictbuild -o dict/big big.dic || exit 1
run long-output 's|^Dictionary.*|Dictionary = dict/big|;s/^TagTable.*//' '<f>velky\n'
[ "$rc" = $((1111 % 256)) ] || fail "long-output: status $rc; $(tail -3 err.txt)"
grep -qxF "oops... length szMorph" err.txt || fail "long-output: $(tail -3 err.txt)"
run many-lemmas 's|^Dictionary.*|Dictionary = dict/big|;s/^TagTable.*//' '<f>mnoho\n'
[ "$rc" = 0 ] || fail "many-lemmas: status $rc; $(tail -3 err.txt)"
[ "$(grep -o '<MMl' out.txt | wc -l)" = 28 ] || fail "many-lemmas: $(cat out.txt)"
for i in 38 39 40 41; do
    expect_log many-lemmas "morfa: ZF_MAXNO_LEMMAS exceeded (28); mnoho$i|00small:small+S_f not output!"
done

cli_end "morfa_lemma: all cases passed"
