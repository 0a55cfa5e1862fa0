#!/bin/bash
# Every program and tool answers -h/--help and --version (morfa and ftag before reading a parameter
# file) and morfa and ftag list their parameters; a parameter-file name that no program reads draws
# a warning with the closest name; ftag reads its data from standard input when InData is "-".
set -u
. "$(dirname "$0")/lib.sh"
cli_start
cd "$T" || exit 1

progs=
for f in "$BIN"/*; do
    p=${f##*/}
    case $p in *_test | fuzz_*) continue ;; esac
    [ -f "$f" ] && [ -x "$f" ] || continue
    progs="$progs $p"
    for opt in -h --help; do
        "$f" $opt > out.txt 2> err.txt
        rc=$?
        [ "$rc" = 0 ] || fail "$p $opt: status $rc"
        grep -q "^usage: $p " out.txt || fail "$p $opt: no usage on standard output: $(head -1 out.txt)"
        [ -s err.txt ] && fail "$p $opt: wrote to standard error: $(head -1 err.txt)"
    done
    "$f" --version > out.txt 2> err.txt
    rc=$?
    [ "$rc" = 0 ] && grep -Eq "^$p( \(zmorftag\))? [0-9]+\.[0-9]+$" out.txt || fail "$p --version: $rc $(cat out.txt)"
done
for p in morfa ftag zmorftag tokenize dictbuild dictlook cpdbuild markup2conllu conllu2markup; do
    case " $progs " in *" $p "*) ;; *) fail "$p not checked" ;; esac
done

# Parameter lists: every parameter with its values and default.
ftag --parameters > out.txt || fail "ftag --parameters: status $?"
grep -Eq '^Beam +1\.\.126 +\(required\)$' out.txt || fail "ftag --parameters: Beam"
grep -Eq '^InData +file name, - for standard input' out.txt || fail "ftag --parameters: InData"
morfa --parameters > out.txt || fail "morfa --parameters: status $?"
grep -Eq '^UnknownRules +compressed key file name +none' out.txt || fail "morfa --parameters: UnknownRules"
[ "$(grep -c . out.txt)" -ge 25 ] || fail "morfa --parameters: $(grep -c . out.txt) lines"

# Unknown names: a warning with the closest name of the program; names that another program reads,
# names referred to as ${name} and per-iteration or numbered names are no mistakes.
cat > w.par <<'PAR'
Mode = Tag
Beem = 5
Dir = /nowhere
TagTable = ${Dir}/tags.tab
CharSet = iso-8859-2
MinThrAddFeature3 = 2
SubTag1 = +POS
Frobnicate = 1
PAR
ftag w.par > /dev/null 2> err.txt
grep -q '^ftag: warning: parameter Beem is read by no program (did you mean Beam?)$' err.txt ||
    fail "ftag: Beem: $(grep warning err.txt)"
grep -q '^ftag: warning: parameter Frobnicate is read by no program$' err.txt || fail "ftag: Frobnicate"
[ "$(grep -c 'warning: parameter' err.txt)" = 2 ] || fail "ftag: warnings: $(grep warning err.txt)"
printf 'Log = m.log\nDictionary = nodict\nCharSett = iso-8859-2\nBeam = 5\n' > m.par
morfa m.par < /dev/null > /dev/null 2> err.txt
grep -q '^morfa: warning: parameter CharSett is read by no program (did you mean CharSet?)$' err.txt ||
    fail "morfa: CharSett: $(head -3 err.txt)"
[ "$(grep -c 'warning: parameter' err.txt)" = 1 ] || fail "morfa: warnings: $(grep warning err.txt)"

# InData = -: the tagged text is the same as from the file.
cat > tag.par <<EOF
Mode = Tag
TagMode = VTC
TaggerID = ftag-test
TagElemMax = 2
Beam = 5
RawExpWeight = 0.9
InData = -
SentTag = ZX
SentForm = #
SentLemma = #
SubTag1 = +POS
SubTag2 = +NUM
Features = $DATA/ftag_vtc.mod
EOF
ftag tag.par < "$DATA/ftag_vtc.sgml" > stdin.out 2> err.txt || fail "InData -: status $?: $(tail -2 err.txt)"
cmp -s stdin.out "$DATA/ftag_vtc.tagged" || fail "InData -: output differs"
cli_end "help, version, parameter lists, unknown-name warnings and InData - pass"
