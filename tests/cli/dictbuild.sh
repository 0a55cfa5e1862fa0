#!/bin/bash
# dictbuild and dictdump on the example dictionary: the dump gives the source back (without its
# comments and blank lines), a rebuilt dump is identical, and bad input ends with a clear status.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

src="$SRC/examples/dict/cz.dic"
"$BIN/dictbuild" -o "$tmp/cz" "$src"
check "build exits 0" "[ $? -eq 0 ]"
"$BIN/dictdump" "$tmp/cz" >"$tmp/dump1.dic"
check "dump exits 0" "[ $? -eq 0 ]"
check "dump equals the source" \
    "diff <(grep -v '^#' '$src' | sed '/^\$/d') <(sed '/^\$/d' '$tmp/dump1.dic')"

# Small blocks and another character set give the same dictionary text.
"$BIN/dictbuild" -c cp895 -b 32 -o "$tmp/re" "$tmp/dump1.dic"
"$BIN/dictdump" -c cp895 "$tmp/re" >"$tmp/dump2.dic"
check "rebuilt dump is identical" "cmp -s '$tmp/dump1.dic' '$tmp/dump2.dic'"

# Sources split over two files build the same files as one source.
grep -v '^stem' "$src" >"$tmp/part1.dic"
grep '^stem' "$src" >"$tmp/part2.dic"
"$BIN/dictbuild" -o "$tmp/split" "$tmp/part1.dic" "$tmp/part2.dic"
check "split source builds the same stem file" "cmp -s '$tmp/czw.cpd' '$tmp/splitw.cpd'"
check "split source builds the same endings file" "cmp -s '$tmp/cze.cpd' '$tmp/splite.cpd'"

# Errors: every problem with file and line, status 1; usage errors status 2.
printf 'tag T1\ndictpattern std\npattern p x\nending 0 T1 T9\nstem abc none abc\n' >"$tmp/bad.dic"
"$BIN/dictbuild" -o "$tmp/bad" "$tmp/bad.dic" 2>"$tmp/err"
check "bad source exits 1" "[ $? -eq 1 ]"
check "unknown tag reported" "grep -q 'bad.dic:4: tag \"T9\" is not in the tag list' '$tmp/err'"
check "unknown pattern reported" "grep -q 'bad.dic:5: unknown dictionary pattern \"none\"' '$tmp/err'"
check "nothing written for a bad source" "[ ! -e '$tmp/badw.cpd' ]"
"$BIN/dictbuild" -o "$tmp/x" 2>/dev/null
check "missing source is a usage error" "[ $? -eq 2 ]"
"$BIN/dictbuild" -c latin2 -o "$tmp/x" "$src" 2>/dev/null
check "unknown character set is a usage error" "[ $? -eq 2 ]"
"$BIN/dictdump" "$tmp/none" 2>"$tmp/err"
check "dump of a missing dictionary exits 1" "[ $? -eq 1 ]"
check "missing stem file reported" "grep -q 'zf: error: odic' '$tmp/err'"
exit $fail
