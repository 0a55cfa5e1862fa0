#!/bin/bash
# Throughput of morfa's input scanner (with the token analysis as built) on a generated markup file
# of at least 100 MB, side by side with cat; prints MB/s and the ratio. Release build in build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
cMB=${SCAN_MB:-110}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF >/dev/null
cmake --build build-bench -j "$jobs" >/dev/null
morfa=$PWD/build-bench/bin/morfa

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Markup: a header, then token lines of every kind the scanner tells apart.
awk -v limit=$((cMB * 1000000)) 'BEGIN {
    split("slovo pes kocka dum a je Praha hrad U.S.A ab\tcd mesto", rgw, " ");
    print "<doc>\n<h>\n</h>"; size = 0;
    for (i = 0; size < limit; i++) {
        r = i % 10;
        if (r == 0) s = "<s>";
        else if (r == 3) s = "<f num>" i;
        else if (r == 5) s = "<f>slovo<l>slovo<t>NNNS1-----A----";
        else if (r == 7) s = "<f cap.abbr>tzv.";
        else if (r == 8) s = "<f>konec<D><d>.";
        else s = "<f>" rgw[i % 11 + 1];
        print s; size += length(s) + 1;
    }
    print "</doc>";
}' > "$tmp/in.sgm"

# The small test dictionary; MORFA_BENCH_PAR may name a parameter file of your own instead.
par=${MORFA_BENCH_PAR:-}
if [ -z "$par" ]; then
    build-bench/bin/dictbuild -o "$tmp/dict" tests/data/morfa_tiny.dic
    par=$tmp/bench.par
    cat > "$par" <<PAR
Log = $tmp/morfa.log
Dictionary = $tmp/dict
NF = $tmp/nf.txt
CharSet = iso-8859-2
VarDelAlways =
VarDelIfExtra =
LexDelAlways =
LexDelIfExtra =
LemmaTagUpdate = 0
MDCopy = 0
ReportLTU = 0
AllTags = 0
RootOut = 0
EndOut = 0
DescOut = 0
DescSep = :
SyntOut =
SyntSep = :
SemOut =
SemSep = :
StyleOut =
StyleSep = :
CacheEntries = 0
PAR
fi

bytes=$(stat -c %s "$tmp/in.sgm")
# Best of three runs of each program, reading the file and writing a file.
best() {
    local t best=999999
    for _ in 1 2 3; do
        local t0 t1
        t0=$(date +%s.%N)
        "$@" < "$tmp/in.sgm" > "$tmp/out" 2> "$tmp/err" || { cat "$tmp/err" >&2; return 1; }
        t1=$(date +%s.%N)
        t=$(echo "$t1 - $t0" | bc -l)
        best=$(echo "if ($t < $best) $t else $best" | bc -l)
    done
    echo "$best"
}
tcat=$(best cat)
tmorfa=$(best "$morfa" "$par")
rate() { echo "scale=1; $bytes / 1000000 / $1" | bc -l; }
printf '%-8s %10s %10s\n' program seconds MB/s
printf '%-8s %10.3f %10s\n' cat "$tcat" "$(rate "$tcat")"
printf '%-8s %10.3f %10s\n' morfa "$tmorfa" "$(rate "$tmorfa")"
printf 'input %d bytes; morfa/cat time ratio %.2f\n' "$bytes" "$(echo "$tmorfa / $tcat" | bc -l)"
