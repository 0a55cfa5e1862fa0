#!/bin/bash
# Loading benchmark of the tagger's data tables: time and peak memory of ftag in "Train" mode
# over a generated markup corpus (default 1,000,000 tokens; 15 categories, about 1500 tags,
# 50,000 forms with one to four candidate tags each). Builds ftag in Release mode in build-bench.
# Usage: bench/load.sh [tokens]
set -euo pipefail
cd "$(dirname "$0")/.."
cTokens=${1:-1000000}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF > /dev/null
cmake --build build-bench --target ftag > /dev/null
T=$(mktemp -d); [ -n "${KEEP:-}" ] && echo "data in $T"
trap '[ -n "${KEEP:-}" ] || rm -rf "$T"' EXIT

# The corpus: Zipf-like form frequencies, a sentence boundary every 8 to 24 tokens.
awk -v n="$cTokens" 'BEGIN {
    srand(7);
    split("N A P C V D R J T I Z X", pos, " ");
    vals = "MFINSPD1234567-";
    for (t = 0; t < 1500; t++) {
        tag = pos[1 + int(rand() * 12)];
        for (k = 1; k < 15; k++) tag = tag (rand() < 0.45 ? "-" : substr(vals, 1 + int(rand() * 15), 1));
        tags[t] = tag;
    }
    cForms = 50000;
    for (f = 0; f < cForms; f++) {
        ct[f] = 1 + int(rand() * rand() * 4);
        for (j = 0; j < ct[f]; j++) ft[f, j] = tags[int(rand() * 1500)];
        w = ""; len = 2 + int(rand() * 9);
        for (j = 0; j < len; j++) w = w substr("abcdefghijklmnoprstuvyz", 1 + int(rand() * 23), 1);
        form[f] = w f;
    }
    print "<doc>"; print "<p>";
    next_s = 0;
    for (i = 0; i < n; i++) {
        if (i == next_s) { print "<s>"; next_s = i + 8 + int(rand() * 17); }
        f = int(cForms ^ rand()) - 1; if (f < 0) f = 0;
        line = "<f>" form[f] "<MMl src=\"ad\">" form[f];
        for (j = 0; j < ct[f]; j++) line = line "<MMt src=\"ad\">" ft[f, j];
        print line;
    }
    print "</p>"; print "</doc>";
}' > "$T/corpus.sgml"

cEvents=$((cTokens + cTokens / 16 + 2))
. tests/cli/lib.sh
# The test segment asks for more events than there are; the loader shrinks it.
params() {
    ftag_par options TagElemMax=15 RawExpWeight=0.5 InData="$1" SentTag=Z:------------- \
        $(ftag_split "$cEvents") TestLines="$cEvents" Features="$T/model.txt"
}
printf '<s>\n' > "$T/empty.sgml"
params "$T/corpus.sgml" > "$T/load.par"
params "$T/empty.sgml" | sed 's/^\(Train\|Heldout\|Test\)\(Start\|Lines\) = .*/\1\2 = 0/' > "$T/empty.par"

measure() {  # prints "wall-seconds cpu-seconds peak-kilobytes"
    # Only the loading is measured: the run may stop after it for want of the training parameters
    # (time then writes the exit status on a line of its own before the figures).
    /usr/bin/time -f '%e %U+%S %M' -o "$T/time.txt" build-bench/bin/ftag "$1" > /dev/null 2> "$T/err.txt" ||
        true
    grep -q '^Data read in' "$T/err.txt" || { tail -5 "$T/err.txt" >&2; return 1; }
    tail -1 "$T/time.txt"
}
read -r dBase cpuBase kbBase < <(measure "$T/empty.par")
read -r dLoad cpuLoad kbLoad < <(measure "$T/load.par")
# The event reader's share: the same file read with every segment empty.
sed 's/^\(Train\|Heldout\|Test\)\(Start\|Lines\) = .*/\1\2 = 0/' "$T/load.par" > "$T/read.par"
read -r dRead cpuRead kbRead < <(measure "$T/read.par")
[ -n "$kbBase" ] && [ -n "$kbLoad" ] && [ -n "$kbRead" ] || { echo "ftag did not load the data" >&2; exit 1; }
awk -v n="$cTokens" -v d="$dLoad" -v c="$cpuLoad" -v cr="$cpuRead" -v kb="$kbLoad" \
    -v kbb="$kbBase" -v mb="$(du -m "$T/corpus.sgml" | cut -f1)" 'BEGIN {
    split(c, a, "+"); split(cr, b, "+"); dc = a[1] + a[2]; dr = b[1] + b[2];
    if (dc < 0.005) dc = 0.005;
    printf "| tokens | corpus MB | wall s | cpu s | tokens/s (cpu) | reader cpu s | peak MB |";
    printf " bytes/token |\n";
    printf "|---|---|---|---|---|---|---|---|\n";
    printf "| %d | %d | %.2f | %.2f | %.0f | %.2f | %.1f | %.0f |\n", n, mb, d, dc, n / dc, dr, kb / 1024,
        (kb - kbb) * 1024 / n;
}'
echo "(bytes/token: peak memory net of a run over an empty corpus; reader: the same file read with"
echo " every segment empty, i.e. the markup reader's own share of the loading time)"
