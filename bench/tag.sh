#!/bin/bash
# Tagging throughput of ftag (tag mode VTC): tokens per second and peak memory at Beam 1 and Beam 5,
# on generated markup of at least 200,000 words and a generated model of at least 1000 features.
# Usage: bench/tag.sh [words]   (Release build in build-bench; not run by the tests; KEEP=dir keeps
# the generated files there)
set -euo pipefail
cd "$(dirname "$0")/.."
WORDS=${1:-200000}
BUILD=build-bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target ftag >/dev/null
W=${KEEP:-$(mktemp -d)}
mkdir -p "$W"
trap '[ -n "${KEEP:-}" ] || rm -rf "$W"' EXIT

# Vocabulary, corpus and model from one generator with a fixed seed. Tags have four categories:
# C0 in ABCDEFGH, C1 in PSX, C2 in 1234567, C3 in FMNX. Every form has one to four candidate tags
# that differ in some categories; the model has a class record (with features) for every class
# the vocabulary produces and a few features in each global class.
awk -v cWords="$WORDS" -v sCorpus="$W/corpus.sgml" -v sModel="$W/model.mod" 'BEGIN {
    srand(4711);
    rgVal[0] = "ABCDEFGH"; rgVal[1] = "PSX"; rgVal[2] = "1234567"; rgVal[3] = "FMNX";
    cForms = 5000;
    for (f = 0; f < cForms; f++) {
        base = ""; for (i = 0; i < 4; i++) base = base pick(i);
        cTags = 1 + int(rand() * rand() * 4);
        nTags[f] = 0; addTag(f, base);
        for (t = 1; t < cTags; t++) {
            tag = base; i = int(rand() * 3);
            tag = substr(tag, 1, i) pick(i) substr(tag, i + 2);
            if (rand() < 0.4) { j = 3; tag = substr(tag, 1, j) pick(j) }
            addTag(f, tag);
        }
        for (i = 0; i < 4; i++) {
            ac = "";
            for (k = 1; k <= length(rgVal[i]); k++) {
                v = substr(rgVal[i], k, 1);
                for (t = 0; t < nTags[f]; t++) if (substr(rgTag[f, t], i + 1, 1) == v) { ac = ac v; break }
            }
            if (length(ac) > 1 && !((i, ac) in fClass)) { fClass[i, ac] = 1; rgClass[i, nClass[i]++] = ac }
        }
    }
    # Corpus: sentences of 15 words.
    for (w = 0; w < cWords; w++) {
        if (w % 15 == 0) { if (w) print "</s>" > sCorpus; print "<s>" > sCorpus }
        f = int(rand() * rand() * cForms);
        line = "<f>w" f;
        for (t = 0; t < nTags[f]; t++)
            line = line "<MMl src=\"ad\">l" f "x" t "<MMt src=\"ad\">" rgTag[f, t];
        print line > sCorpus;
    }
    print "</s>" > sCorpus;
    # Model.
    cFeat = 0; cAC = 0;
    for (i = 0; i < 4; i++) { cFeat += 25 + 8 * nClass[i]; cAC += 1 + nClass[i] }
    print "<tagmodel>\n<Dn>model.mod\n<Dt>corpus\n<Ds>1000000\n<Dc>4\n<Dz>400000" > sModel;
    print "<Df>" cFeat "\n<Da>" cAC "\n<Dh>1\n<Dk>1\n<Dl>1\n<Di>=" > sModel;
    for (i = 0; i < 4; i++) {
        printf "<st>%012d<d>C%d\n", i, i > sModel;
        for (k = 1; k <= length(rgVal[i]); k++)
            printf "<sc>C%d<t>%s<c>%d\n", i, substr(rgVal[i], k, 1), 100 + k > sModel;
        classOut(i, "==" rgVal[i], 25);
        for (c = 0; c < nClass[i]; c++) classOut(i, rgClass[i, c], 8);
    }
}
function pick(i) { return substr(rgVal[i], 1 + int(rand() * length(rgVal[i])), 1) }
function addTag(f, tag,   t) {
    for (t = 0; t < nTags[f]; t++) if (rgTag[f, t] == tag) return;
    rgTag[f, nTags[f]++] = tag;
}
function classOut(i, ac, cFeatures,   vals, k, n, s, q, cnt, sum) {
    vals = substr(ac, 1, 2) == "==" ? substr(ac, 3) : ac;
    n = length(vals);
    printf "<AC>C%d<a>%s<c>%d\n", i, ac, 10 * n > sModel;
    for (k = 1; k <= n; k++) printf "<Aj>C%d<a>%s<t>%s<c>10\n", i, ac, substr(vals, k, 1) > sModel;
    for (q = 0; q < cFeatures; q++) {
        sum = 0; s = "";
        for (k = 1; k <= n; k++) {
            cnt = 1 + int(rand() * 50); sum += cnt;
            s = s sprintf("<fc>C%d<a>%s<t>%s<c>%d\n", i, ac, substr(vals, k, 1), cnt);
        }
        printf "<FE>C%d<a>%s<x>1<c>%d<w>%024.16f<y>*\n%s", i, ac, sum, 0.5 + rand(), s > sModel;
        printf "<Fx>C%d<a>%s<i>0<p>%s\n", i, ac, term(q) > sModel;
    }
}
function term(q,   j) {
    j = int(rand() * 4);
    if (q % 5 == 0) return "-1<v><d>C" j "<t>" pick(j);
    if (q % 5 == 1) return "0<v><d>FORM<g>w" int(rand() * 200);
    if (q % 5 == 2) return "+1<v><d>C" j "<e>" pick(j);
    if (q % 5 == 3) return "-<d>C0<t>" pick(0) "<v><d>C" j "<t>" pick(j);
    return "-2<v><d>C" j "<t>" pick(j);
}'
cFeatures=$(grep -c '^<FE>' "$W/model.mod")
cTokens=$(grep -c '^<[fs]>' "$W/corpus.sgml")

params() {
    cat <<EOF
Mode = Tag
TagMode = VTC
TaggerID = bench
TagElemMax = 4
Beam = $1
RawExpWeight = 0.5
InData = $W/corpus.sgml
SentTag = ZZZZ
SentForm = #
SentLemma = #
SubTag1 = +C0
SubTag2 = +C1
SubTag3 = +C2
SubTag4 = +C3
Features = $W/model.mod
EOF
}

echo "ftag tagging, $cTokens tokens ($WORDS words and sentence boundaries), model of $cFeatures features"
echo "date: $(date -u +%Y-%m-%d), command: bench/tag.sh $WORDS"
printf '| %-6s | %12s | %10s | %14s |\n' Beam seconds tokens/s "peak memory MB"
printf '|--------|--------------|------------|----------------|\n'
for beam in 1 5; do
    params "$beam" > "$W/b$beam.par"
    /usr/bin/time -f '%e %M' -o "$W/time$beam" "$BUILD/bin/ftag" "$W/b$beam.par" \
        > "$W/out$beam" 2> "$W/err$beam" ||
        { echo "ftag failed at Beam $beam:"; tail -5 "$W/err$beam"; exit 1; }
    read -r sec kb < "$W/time$beam"
    [ "$(grep -c '<MDt src="bench">' "$W/out$beam")" -gt 0 ] || { echo "no tagged output"; exit 1; }
    awk -v b="$beam" -v s="$sec" -v kb="$kb" -v n="$cTokens" \
        'BEGIN { printf "| %-6s | %12.2f | %10.0f | %14.1f |\n", b, s, (s > 0 ? n / s : 0), kb / 1024 }'
done
