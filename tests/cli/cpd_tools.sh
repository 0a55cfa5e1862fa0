#!/bin/bash
# cpdbuild and cpddump: a source built and printed back gives its normalised form, the normalised form
# builds the same file, the character sets share their codes, and bad input ends with a clear error.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$BIN/cpdbuild" "$DATA/cpd_rules.txt" "$tmp/rules.cpd"
"$BIN/cpddump" "$tmp/rules.cpd" >"$tmp/rules.out"
diff "$DATA/cpd_rules.dump" "$tmp/rules.out" || fail "dump differs from the normalised source"
"$BIN/cpdbuild" "$tmp/rules.out" "$tmp/again.cpd"
cmp "$tmp/rules.cpd" "$tmp/again.cpd" || fail "the normalised source builds another file"

# Polish letters written in Windows-1250 come back in ISO 8859-2: both sets give them the same codes.
printf '%%language pl\n%%blocksize 64\n\x9cwiat\t\x9cwiata\t4\nma\xb3y\tma\xb3a\n' >"$tmp/pl.txt"
printf '\xa3\xf3d\x9f\t\xa3\xf3d\x9f\n' >>"$tmp/pl.txt"
"$BIN/cpdbuild" -c windows-1250 "$tmp/pl.txt" "$tmp/pl.cpd"
"$BIN/cpddump" -c iso-8859-2 "$tmp/pl.cpd" >"$tmp/pl.out"
printf '%%language PL\n%%blocksize 64\nma\xb3y\tma\xb3a\n\xa3\xf3d\xbc\t\xa3\xf3d\xbc\n' >"$tmp/pl.exp"
printf '\xb6wiat\t\xb6wiata\t4\n' >>"$tmp/pl.exp"
diff "$tmp/pl.exp" "$tmp/pl.out" || fail "windows-1250 to iso-8859-2"

# A source error names file and line, leaves no output and exits 1; usage errors exit 2.
printf '%%language cz\nab\n' >"$tmp/bad.txt"
set +e
"$BIN/cpdbuild" "$tmp/bad.txt" "$tmp/bad.cpd" 2>"$tmp/err"
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "bad source: status $rc"
grep -q "^cpdbuild: .*bad.txt: line 2: neither a record" "$tmp/err" || fail "bad source message"
[ ! -e "$tmp/bad.cpd" ] || fail "output left behind"
printf '%%language cz\nx\ta\xb0\n' >"$tmp/unmapped.txt"
if "$BIN/cpdbuild" "$tmp/unmapped.txt" "$tmp/u.cpd" 2>"$tmp/err"; then fail "unmapped byte accepted"; fi
grep -q "line 2: byte 0xB0 is not a character of the code table" "$tmp/err" || fail "unmapped message"
set +e
"$BIN/cpdbuild" -c latin2 "$DATA/cpd_rules.txt" "$tmp/x.cpd" 2>/dev/null
rc1=$?
"$BIN/cpddump" 2>/dev/null
rc2=$?
set -e
[ "$rc1" -eq 2 ] && [ "$rc2" -eq 2 ] || fail "usage status $rc1 $rc2"

# A file with a language code the reader does not know stops with 13017 (status 217).
# Header (no blocks), the empty index key, b0, no rewrite table, the language, no pattern names.
printf '%s\0%s' 0000001C00010001000100000000 001C00FR00000000 \
    >"$tmp/fr.cpd"
set +e
"$BIN/cpddump" "$tmp/fr.cpd" >/dev/null 2>"$tmp/err"
rc=$?
set -e
[ "$rc" -eq 217 ] || fail "bad language: status $rc"
grep -q "Fatal(13017): Language/environment wrong abbreviation: FR" "$tmp/err" || fail "language message"
echo "cpd_tools: ok"
