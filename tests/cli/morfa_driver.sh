#!/bin/bash
# morfa's start-up: command line, missing and invalid parameters with their messages and exit
# statuses, yes/no decoding, the log lines of the tag table, the caches and the unknown-word rules.
set -u
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1

cpdbuild -c iso-8859-2 "$DATA/morfa_rules.src" rules.cpd || exit 1
# Rules files that lack one of the numeric keys, or whose tag-list count is below one.
for key in PREFMAX SUFFMAX 0; do
    grep -v "^^*$key^*	" "$DATA/morfa_rules.src" > "no$key.src"
    cpdbuild -c iso-8859-2 "no$key.src" "no$key.cpd" || exit 1
done
sed 's/^^^0\t.*/^^0\t-1/' "$DATA/morfa_rules.src" > negative.src
cpdbuild -c iso-8859-2 negative.src negative.cpd || exit 1

# Runs morfa on a copy of the base parameters changed by the sed script $2; case name $1.
# Leaves the status in $rc, standard error in err.txt and the log in morfa.log.
run() {
    rm -f morfa.log nf.txt
    sed -e "$2" "$DATA/morfa_base.par" > "$1.par"
    printf '<f>x\n' | morfa "$1.par" > out.txt 2> err.txt
    rc=$?
    touch morfa.log
}

expect() {  # case, expected status, expected line of standard error (exact, may be empty)
    [ "$rc" = "$2" ] || fail "$1: status $rc, expected $2; stderr: $(cat err.txt)"
    if [ -n "$3" ]; then
        grep -qxF -- "$3" err.txt || fail "$1: stderr lacks '$3': $(cat err.txt)"
    fi
}

expect_log() {  # case, line the log must hold
    grep -qxF -- "$2" morfa.log || fail "$1: log lacks '$2': $(cat morfa.log)"
}

morfa > out.txt 2> err.txt
rc=$?
expect usage 1 "morfa: usage: morfa <argfile> < <input> > <output>"

# Each required parameter, in the order they are read, and the status its absence gives.
while read -r name status; do
    run "missing-$name" "/^$name *=/d"
    expect "missing-$name" $((status % 256)) "morfa: GetValue $name failed"
done <<'EOF'
Log 203
Dictionary 2
NF 298
CharSet 221
VarDelAlways 201
VarDelIfExtra 202
LexDelAlways 212
LexDelIfExtra 213
LemmaTagUpdate 218
MDCopy 219
ReportLTU 220
AllTags 217
RootOut 215
EndOut 216
DescOut 205
DescSep 207
SyntOut 206
SyntSep 207
SemOut 208
SemSep 209
StyleOut 210
StyleSep 211
CacheEntries 214
EOF

run charset 's/^CharSet.*/CharSet = latin2/'
expect charset 121 "morfa: cannot init code table (code latin2)"

# ForceLemmaUpdate may only be left out when lemmas are not updated.
run force-missing-ltu-on 's/^LemmaTagUpdate.*/LemmaTagUpdate = yes\nTagTable = tags.txt/'
expect force-missing-ltu-on 222 "morfa: GetValue ForceLemmaUpdate failed"

# Yes/no decoding seen through the tag table rule: "1", "yes", "Y", "2" are on, "true" is off.
for v in 1 yes Y YES 2 " +1" -1x; do
    run "ltu-$v" "s/^LemmaTagUpdate.*/LemmaTagUpdate = $v\nForceLemmaUpdate = n/"
    expect "ltu-$v" 83 "morfa: TagTable MUST be used when lemma update requested."
    expect_log "ltu-$v" "morfa: TagTable MUST be used when lemma update requested."
done
for v in true no n 0 x1 ""; do
    run "ltu-$v" "s/^LemmaTagUpdate.*/LemmaTagUpdate = $v/"
    grep -q "MUST be used" err.txt && fail "ltu-$v: taken as on"
    expect_log "ltu-$v" "morfa: No tag table used."
done
run force-only 's/^LemmaTagUpdate.*/LemmaTagUpdate = 0\nForceLemmaUpdate = Yes/'
expect force-only 83 "morfa: TagTable MUST be used when lemma update requested."

# Log lines of the start-up, in order: tag table, base cache, internal cache.
run defaults 's/^PatternsOut.*//'
expect_log defaults "morfa: No tag table used."
expect_log defaults "morfa: base cache not used."
expect_log defaults "morfa: internal cache initialized: 100 entries"
grep -q "Warning" err.txt && fail "defaults: warning with UnknownRules given: $(cat err.txt)"
[ "$(head -c 7 out.txt)" = "" ] || fail "defaults: output before the dictionary was opened"

run cache-off 's/^CacheEntries.*/CacheEntries = 0/'
expect_log cache-off "morfa: internal cache not used."
run cache-negative 's/^CacheEntries.*/CacheEntries = -5/'
expect_log cache-negative "morfa: internal cache not used."
run cache-one 's/^CacheEntries.*/CacheEntries = 1/'
expect cache-one $((17701 % 256)) "zb_hash: Fatal(17701): undefined error/Too small table size in New"

run unk-missing '/^UnknownRules/d'
expect unk-missing "$rc" "morfa: Warning: GetValue UnknownRules failed"
expect_log unk-missing "morfa: internal cache initialized: 100 entries"
run unk-absent 's/^UnknownRules.*/UnknownRules = none.cpd/'
expect unk-absent $((13010 % 256)) ""
while read -r key status msgkey; do
    run "unk-no$key" "s/^UnknownRules.*/UnknownRules = no$key.cpd/"
    expect "unk-no$key" "$status" "morfa: error in zb_CpdFindFirst(no$key.cpd), key = $msgkey"
done <<'EOF'
PREFMAX 236 ^PREFMAX^
SUFFMAX 238 ^SUFFMAX^
0 237 ^^0
EOF
run unk-negative 's/^UnknownRules.*/UnknownRules = negative.cpd/'
expect unk-negative 241 "morfa: error cannot allocate memory (0 items) for MMt table."

echo "A a" > tags.txt
run tags-missing-file 's/^CacheEntries.*/CacheEntries = 0\nTagTable = none.txt/'
expect tags-missing-file $((13010 % 256)) "zb_base: Fatal(13010): Cannot open input file: none.txt"
run base-missing-file 's/^CacheEntries.*/CacheEntries = 0\nBaseCache = none.txt/'
expect base-missing-file $((13010 % 256)) "zb_base: Fatal(13010): Cannot open input file: none.txt"

run nf-unwritable 's|^NF.*|NF = no/such/dir/nf.txt|'
expect nf-unwritable 3 "morfa: cannot open not_found_file no/such/dir/nf.txt"
run log-unwritable 's|^Log.*|Log = no/such/dir/log.txt|'
expect log-unwritable $((301 % 256)) "morfa: cannot open log file in append mode: no/such/dir/log.txt"

run dict-missing 's|^Dictionary.*|Dictionary = no/such/dict|'
[ "$rc" -ne 0 ] || fail "dict-missing: status 0"
grep -q "^morfa: initialization of no/such/dict (codepage iso-8859-2) failed (" err.txt ||
    fail "dict-missing: $(cat err.txt)"

cli_end "morfa_driver: all cases passed"
