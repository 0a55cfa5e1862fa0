#!/bin/bash
# Output that cannot be written: every program and tool with its standard output on a full device
# fails with a message naming standard output; files written as a whole (model, pool, dictionary,
# compressed key file) replace an older file only when complete, and leave no temporary file; a
# training run or a build whose output cannot be created stops before the work; an empty ftag input
# file is reported as empty.
set -u
. "$(dirname "$0")/lib.sh"
cli_start
cp "$SRC"/examples/ftag/* "$T"
cd "$T" || exit 1

# full NAME COMMAND...: runs COMMAND with standard output on a full device (standard input from
# $IN, default none); it must fail and name standard output.
full() {
    local name=$1
    shift
    "$@" < "${IN:-/dev/null}" > /dev/full 2> "$name.err"
    local st=$?
    [ "$st" != 0 ] || fail "$name: status 0 on a full device"
    grep -q "[Ss]tandard output" "$name.err" || fail "$name: no message naming standard output: $(tail -n 2 "$name.err")"
}

# leftovers DIR: fails when a temporary file of a writer is left in DIR.
leftovers() {
    local f
    for f in "$1"/*.tmp-*; do
        [ -e "$f" ] && fail "temporary file left: $f"
    done
}

# The fixtures: a model and a pool file, a dictionary and unknown-word rules.
ftag train.par > train.out 2> train.err || { fail "train: status $?"; tail -n 3 train.err; }
[ -s model.txt ] && [ -s pool.txt ] || fail "train: no model or pool file"
leftovers .
morfa_dict tiny morfa_tiny.dic morfa_rules.src
morfa_par dict/tiny rules.cpd > morfa.par

full ftag-tag ftag tag.par
IN=new.sgml full morfa morfa morfa.par
full dictdump dictdump dict/tiny
full dictlook dictlook dict/tiny a b c
IN=new.sgml full dictlook-stdin dictlook dict/tiny
full cpddump cpddump rules.cpd
full tokenize tokenize -u "$DATA/text_raw.txt"
full conllu2markup conllu2markup "$DATA/text_rt.conllu"
full markup2conllu markup2conllu "$DATA/text_raw.sgml"
grep -qx "cpddump: cannot write standard output: No space left on device" cpddump.err ||
    fail "cpddump: message $(cat cpddump.err)"
grep -q "^App: Fatal(18032): tag: .*ftag: Cannot write standard output: " ftag-tag.err ||
    fail "ftag: message $(tail -n 1 ftag-tag.err)"

# A model that cannot be written in full (here beyond the file size limit, as on a full disk) leaves
# the model it would replace as it was; so does a pool file. The limit binds regular files only: the
# messages go to a pipe.
cp model.txt model.old
cp pool.txt pool.old
sed 's/^FeatureMode = GenerateOut/FeatureMode = Generate/' train.par > gen.par
# limited BLOCKS COMMAND...: runs COMMAND with files limited to BLOCKS blocks of 1024 bytes; the limit
# binds regular files only, so the messages go through a pipe to limited.err.
limited() {
    local blocks=$1
    shift
    (
        trap '' XFSZ
        ulimit -f "$blocks"
        exec "$@"
    ) 2>&1 | cat > limited.err
    return "${PIPESTATUS[0]}"
}
limited 0 ftag gen.par
st=$?
[ "$st" = $((18030 % 256)) ] || fail "model cut: status $st"
grep -q "^App: Fatal(18030): ftag: Cannot write features to model.txt$" limited.err ||
    fail "model cut: message $(tail -n 1 limited.err)"
cmp -s model.txt model.old || fail "model cut: the old model changed"
limited 0 ftag train.par
st=$?
[ "$st" = $((18032 % 256)) ] || fail "pool cut: status $st"
grep -q "cannot write to output fsugg file (pool.txt)" limited.err || fail "pool cut: $(tail -n 1 limited.err)"
cmp -s pool.txt pool.old || fail "pool cut: the old pool file changed"
leftovers .

# Output files that cannot be created stop a training run before it reads its data, and leave no
# file behind.
mkdir ro
while IFS='#' read -r name script message; do
    sed "$script" train.par > "$name.par"
    ftag "$name.par" > /dev/null 2> "$name.err"
    st=$?
    [ "$st" = $((18032 % 256)) ] || fail "$name: status $st"
    grep -qF "$message" "$name.err" || fail "$name: message $(tail -n 1 "$name.err")"
    grep -q "^Reading data" "$name.err" && fail "$name: data read before the check"
done <<EOF
model-nodir#s|^Features = .*|Features = nodir/model.txt|#ftag: Cannot create model file (Features) nodir/model.txt: No such file or directory
model-dir#s|^Features = .*|Features = ro|#ftag: Cannot create model file (Features) ro: Is a directory
pool-nodir#s|^FeatureSugg = .*|FeatureSugg = nodir/pool.txt|#ftag: Cannot create feature pool file (FeatureSugg) nodir/pool.txt: No such file or directory
EOF
# A pool file is only written with GenerateOut: elsewhere its name is not checked.
sed -e 's|^FeatureSugg = .*|FeatureSugg = nodir/pool.txt|' -e 's/^FeatureMode = GenerateOut/FeatureMode = Generate/' \
    -e 's|^Features = .*|Features = gen.txt|' train.par > pool-unused.par
ftag pool-unused.par > /dev/null 2> pool-unused.err || fail "pool-unused: status $?"
[ -s gen.txt ] || fail "pool-unused: no model"
[ -z "$(ls ro)" ] || fail "files left in ro: $(ls ro)"

# The builders check their output before reading their sources, and a failed build leaves an older
# file of the name as it was (cpdbuild used to remove it).
cpdbuild "$DATA/cpd_rules.txt" nodir/x.cpd 2> cpd-nodir.err
[ $? = 1 ] || fail "cpdbuild nodir: status"
grep -qx "cpdbuild: cannot write nodir/x.cpd: No such file or directory" cpd-nodir.err ||
    fail "cpdbuild nodir: $(cat cpd-nodir.err)"
cp rules.cpd rules.old
printf '%%language cz\nab\n' > bad.txt
cpdbuild -c iso-8859-2 bad.txt rules.cpd 2> /dev/null && fail "cpdbuild bad source: status 0"
cmp -s rules.cpd rules.old || fail "cpdbuild bad source: the old file changed"
dictbuild -o nodir/x "$DATA/morfa_tiny.dic" 2> dict-nodir.err
[ $? = 1 ] || fail "dictbuild nodir: status"
grep -qx "dictbuild: cannot write nodir/xw.cpd: No such file or directory" dict-nodir.err ||
    fail "dictbuild nodir: $(cat dict-nodir.err)"
cp dict/tinyw.cpd w.old
cp dict/tinye.cpd e.old
limited 0 dictbuild -o dict/tiny "$DATA/morfa_tiny.dic" && fail "dictbuild cut: status 0"
cmp -s dict/tinyw.cpd w.old && cmp -s dict/tinye.cpd e.old || fail "dictbuild cut: the old dictionary changed"
leftovers .
leftovers dict

# An empty input file is reported as empty, not as one that cannot be opened.
: > empty.sgml
sed 's/^InData = .*/InData = empty.sgml/' tag.par > empty.par
ftag empty.par > /dev/null 2> empty.err && fail "empty input: status 0"
grep -q "Input file empty.sgml is empty" empty.err || fail "empty input: $(tail -n 1 empty.err)"
sed 's/^InData = .*/InData = none.sgml/' tag.par > none.par
ftag none.par > /dev/null 2> none.err
grep -q "Cannot open input file none.sgml" none.err || fail "missing input: $(tail -n 1 none.err)"

cli_end "write_failures: all cases passed"
