#!/bin/bash
# dictlook on a dictionary that dictbuild builds from the look-up fixture: results of prefix and case
# variants, a following period or hyphen, expanded flags, and the usage and loading errors.
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

"$BIN/dictbuild" -b 128 -o "$tmp/t" "$DATA/zf_lookup.dic"
check "build exits 0" "[ $? -eq 0 ]"

"$BIN/dictlook" "$tmp/t" nejnemlady nfmlady Abc matky >"$tmp/out"
check "look-up exits 0" "[ $? -eq 0 ]"
cat >"$tmp/want" <<'END'
nejnemlady 4
	nejnemlady|01adj:mlady+AAMS1----2A----/AAMP1----2A----_a
	nemlady|01adj:mlady+AAMS1----3A----_a
	jnemlady|01adj:mlady+AAMS1----2N----/AAMP1----2N----_a
	mlady|01adj:mlady+AAMS1----3N----_a
nfmlady 0
Abc 2
	Abc|00mh:hrad+NNIS1-----A----_m
	abc|00mh:hrad+NNIS1-----A----_m
matky 1
	matka|01fa:zena+NNFS2-----A----/NNFP1-----A----_f|01fka:zena+NNFS2-----A----/NNFP1-----A----_f
END
check "results of the forms" "diff '$tmp/want' '$tmp/out'"

# Forms from standard input; the period and hyphen flags; expanded explanation flags.
printf 'atd\nsevero\n' | "$BIN/dictlook" -p "$tmp/t" >"$tmp/out"
check "period follows" "diff <(printf 'atd 1\n\tatd|00abbr:abbr+B-------------_x\nsevero 0\n') '$tmp/out'"
"$BIN/dictlook" -h "$tmp/t" atd severo >"$tmp/out"
check "hyphen follows" "diff <(printf 'atd 0\nsevero 1\n\tsevero|00hyph:hyph+H-------------_h\n') '$tmp/out'"
"$BIN/dictlook" -x "$tmp/t" zena >"$tmp/out"
check "expanded flags" "diff <(printf 'zena 1\n\tzena|01fa:zena+NNFS1-----A----_feminine\n') '$tmp/out'"
"$BIN/dictlook" -q "$tmp/t" zena hrad xyz >"$tmp/out"
check "quiet counts" "diff <(echo '3 forms, 5 results') '$tmp/out'"

# A full stem cache is reported and the look-up goes on.
"$BIN/dictlook" "$tmp/t" wzzzzzzzzzzzq zena >"$tmp/out" 2>"$tmp/err"
check "full cache exits 0" "[ $? -eq 0 ]"
check "full cache reported" "grep -qx 'zf: error: w dbsm' '$tmp/err'"
check "next form analysed" "grep -q '^zena 1' '$tmp/out'"

"$BIN/dictlook" "$tmp/none" zena 2>"$tmp/err"
check "missing dictionary exits 1" "[ $? -eq 1 ]"
check "missing dictionary reported" "grep -q 'zf: error: odic' '$tmp/err'"
"$BIN/dictlook" 2>/dev/null
check "no prefix is a usage error" "[ $? -eq 2 ]"
exit $fail
