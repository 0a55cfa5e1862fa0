#!/bin/bash
# Throughput of morfa (whole analysis: scanner, dictionary look-up, token output) on generated text
# of at least 1,000,000 tokens with a generated dictionary of at least 10,000 stems, with the
# internal cache off and on; prints tokens per second and peak memory. Release build in build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
cTokens=${MORFA_TOKENS:-1000000}
cStems=${MORFA_STEMS:-12000}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF >/dev/null
cmake --build build-bench -j "$jobs" >/dev/null
bin=$PWD/build-bench/bin

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Dictionary: three noun and one adjective pattern, stems made of random syllables, a tenth of them
# with a variant record, a few abbreviations; the stem list is kept for the text generator.
awk -v cStems="$cStems" -v stems="$tmp/stems.txt" 'BEGIN {
    srand(7);
    print "lang CZ\nnegfirst 3";
    split("NNFS1-----A---- NNFS2-----A---- NNFS3-----A---- NNFS4-----A---- NNFS7-----A---- " \
          "NNFP1-----A---- NNFP2-----A---- NNFP3-----A---- NNIS1-----A---- NNIS2-----A---- " \
          "NNIS3-----A---- NNIP1-----A---- NNIP2-----A---- NNNS1-----A---- NNNS2-----A---- " \
          "^AAFS1----#@---- ^AAFS2----#@---- ^AAIS1----#@---- ^AAIS2----#@---- NNFS1-----A---1 " \
          "NNFXX-----A----", tags, " ");
    for (i = 1; i <= 21; i++) print "tag " tags[i];
    print "expl f \"Nfeminine\"\nexpl i \"Ninanimate\"\nexpl a \"Aadjective\"";
    print "expl v \" colloquial\"";
    print "dictpattern std\ndictpattern abbr\ndictpattern hyph";
    print "dictpattern fa\ndictpattern mh\ndictpattern adj";
    print "pattern zena f\n  ending a NNFS1-----A---- NNFS1-----A---1";
    print "  ending y NNFS2-----A---- NNFP1-----A----";
    print "  ending e NNFS3-----A----\n  ending u NNFS4-----A----\n  ending ou NNFS7-----A----";
    print "  ending am NNFP3-----A----\n  rule fa 0 \"0,0,\"";
    print "pattern hrad i\n  ending 0 NNIS1-----A----\n  ending u NNIS2-----A---- NNIS3-----A----";
    print "  ending y NNIP1-----A----\n  ending u NNIS3-----A----\n  ending ech NNIP2-----A----";
    print "  rule mh 0 \"0,0,\"";
    print "pattern mesto i\n  ending o NNNS1-----A----\n  ending a NNNS2-----A----\n  rule mh 0 \"0,0,\"";
    print "pattern mlady a\n  ending a ^AAFS1----#@----\n  ending e ^AAFS2----#@----";
    print "  ending y ^AAIS1----#@----\n  ending eho ^AAIS2----#@----\n  rule adj 0 \"0,0,\"";
    print "pattern zkr f\n  ending 0 NNFXX-----A----\n  rule abbr 0 \"0,0,\"";
    split("ba be bi bo bu ka ke ko ku la le li lo lu ma me mi mo mu na ne no nu pa pe po ra re ri ro " \
          "ru sa se si so su ta te ti to tu va ve vi vo za ze zi zo", syl, " ");
    n = 0;
    while (n < cStems) {
        s = "";
        k = 2 + int(rand() * 3);
        for (j = 0; j < k; j++) s = s syl[1 + int(rand() * 49)];
        s = s substr("bdklmnprstvz", 1 + int(rand() * 12), 1);
        if (s in seen) continue;
        seen[s] = 1; n++;
        r = n % 3;
        dp = r == 0 ? "fa" : r == 1 ? "mh" : "adj";
        lemma = r == 0 ? s "a" : r == 1 ? s : s "y";
        print "stem " s " " dp " " lemma;
        if (n % 10 == 0) print "stem " s " " dp " " lemma "-2_v";
        print s, r > stems;
    }
    print "stem atd abbr atd\nstem tzv abbr tzv";
}' > "$tmp/dict.dic"
"$bin/dictbuild" -o "$tmp/dict" "$tmp/dict.dic"

# Text: one token per line in sentences; words drawn from the stems with a skewed (log-uniform)
# distribution and a matching ending, plus numbers, punctuation, abbreviations, unknown words and
# annotated tokens.
awk -v cTokens="$cTokens" -v stems="$tmp/stems.txt" 'BEGIN {
    srand(11);
    while ((getline line < stems) > 0) { split(line, a, " "); st[n] = a[1]; cl[n] = a[2]; n++; }
    split("a y e u ou am", e0, " "); split("# u y ech", e1, " "); split("a e y eho", e2, " ");
    print "<doc>\n<h>\n</h>";
    for (i = 0; i < cTokens; i++) {
        r = i % 20;
        if (r == 0) print "<s>";
        if (r == 19) { print "<d>."; continue; }
        if (r == 7) { print "<f num>" int(rand() * 3000); continue; }
        if (r == 11) { print "<d>,"; continue; }
        if (r == 13) { print "<f cap.abbr>tzv."; continue; }
        if (r == 17) { print "<f>xq" int(rand() * 50000) "z"; continue; }
        k = int(exp(rand() * log(n))) - 1;
        if (cl[k] == 0) e = e0[1 + int(rand() * 6)];
        else if (cl[k] == 1) { e = e1[1 + int(rand() * 4)]; if (e == "#") e = ""; }
        else e = e2[1 + int(rand() * 4)];
        w = st[k] e;
        if (r == 5) print "<f>" w "<l>" w "<t>NNFS1-----A----";
        else print "<f>" w;
    }
    print "</doc>";
}' > "$tmp/in.sgm"

par() {
    cat <<PAR
Log = $tmp/morfa.log
Dictionary = $tmp/dict
NF = $tmp/nf.txt
CharSet = iso-8859-2
VarDelAlways = 9
VarDelIfExtra = 1
LexDelAlways =
LexDelIfExtra =
LemmaTagUpdate = 0
MDCopy = 0
ReportLTU = 0
AllTags = 0
RootOut = 1
EndOut = 0
DescOut = 0
DescSep = :
SyntOut = _v
SyntSep = :
SemOut =
SemSep = :
StyleOut =
StyleSep = :
CacheEntries = $1
PAR
}

cStemsOut=$(grep -c '^stem ' "$tmp/dict.dic")
printf 'tokens %d, dictionary stems %d, input %d bytes\n' "$cTokens" "$cStemsOut" \
    "$(stat -c %s "$tmp/in.sgm")"
printf '%-14s %8s %8s %12s %12s %8s\n' cache wall_s cpu_s tokens/s_wall tokens/s_cpu peak_MB
for cache in 0 100000; do
    par "$cache" > "$tmp/bench.par"
    best_wall=999999 best_cpu=999999 peak=0
    for _ in 1 2 3; do
        /usr/bin/time -f '%e %U %S %M' -o "$tmp/time" "$bin/morfa" "$tmp/bench.par" \
            < "$tmp/in.sgm" > "$tmp/out.sgm" 2> "$tmp/err" || { cat "$tmp/err" >&2; exit 1; }
        read -r wall usr sys kb < "$tmp/time"
        cpu=$(echo "$usr + $sys" | bc -l)
        best_wall=$(echo "if ($wall < $best_wall) $wall else $best_wall" | bc -l)
        best_cpu=$(echo "if ($cpu < $best_cpu) $cpu else $best_cpu" | bc -l)
        peak=$kb
    done
    label=$([ "$cache" = 0 ] && echo off || echo "on ($cache)")
    printf '%-14s %8.2f %8.2f %12.0f %12.0f %8.1f\n' "$label" "$best_wall" "$best_cpu" \
        "$(echo "$cTokens / $best_wall" | bc -l)" "$(echo "$cTokens / $best_cpu" | bc -l)" \
        "$(echo "$peak / 1024" | bc -l)"
done
