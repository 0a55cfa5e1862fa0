#!/bin/bash
# The install target: every program and tool the build makes is installed to PREFIX/bin as built,
# with a manual page in PREFIX/share/man/man1 that names it and formats without a warning; no
# page is installed without its program.
set -u
. "$(dirname "$0")/lib.sh"
cli_start
P=$T/prefix
cmake --install "$(dirname "$BIN")" --prefix "$P" > "$T/install.log" 2>&1 ||
    { fail "cmake --install: status $?"; cat "$T/install.log"; }
command -v groff > /dev/null || fail "groff is missing (.ci/deps installs groff-base)"

programs=
for f in "$BIN"/*; do
    p=${f##*/}
    case $p in *_test) continue ;; esac
    [ -f "$f" ] && [ -x "$f" ] || continue
    programs="$programs $p"
    cmp -s "$f" "$P/bin/$p" || fail "$p: not installed to bin as built"
    page=$P/share/man/man1/$p.1
    if [ ! -f "$page" ]; then
        fail "$p: no manual page man/$p.1"
        continue
    fi
    grep -q "^\.TH $(tr a-z A-Z <<< "$p") 1 " "$page" || fail "$p.1: no .TH line for $p"
    grep -q "^$p \\\\- " "$page" || fail "$p.1: the NAME section does not name $p"
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$p.1: groff warns: $warnings"
done
for p in morfa ftag dictbuild cpdbuild tokenize; do
    case " $programs " in *" $p "*) ;; *) fail "$p: not among the programs built: $programs" ;; esac
done
for f in "$P"/bin/* "$P"/share/man/man1/*; do
    p=${f##*/}
    p=${p%.1}
    case " $programs " in *" $p "*) ;; *) fail "installed but not built here: $f" ;; esac
done
cli_end "install: all cases passed ($(wc -w <<< "$programs") programs)"
