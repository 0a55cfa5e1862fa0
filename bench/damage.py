#!/usr/bin/env python3
"""Damaged binary files against morfa: flips and cuts bytes of the sample dictionary (stem and endings
file), of the unknown-word rules and of a base cache, runs morfa on the sample text with each damaged
file and counts the outcomes: refused (non-zero status), unchanged output, output changed with a
message on standard error, and output changed silently (status 0, no message). Files are damaged as
the current tools write them and, with --old, also with their checksum fields cleared, as files
written before the checksum existed.

usage: bench/damage.py [--bin DIR] [--seed N] [--old] [--keep DIR]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE = os.path.join(ROOT, "examples", "cs")

# Damages per file: (file, flips, cuts). 95 + 95 dictionary files, 34 rules files, 30 base caches.
PLAN = [("csw.cpd", 80, 15), ("cse.cpd", 80, 15), ("rules.cpd", 28, 6), ("base.txt", 20, 10)]
# Where each file keeps its checksum (offset of 8 hexadecimal characters), cleared by --old.
SUM_FIELD = {"csw.cpd": 20, "cse.cpd": 72, "rules.cpd": 20}


def par(work, files):
    with open(os.path.join(SAMPLE, "morfa.par"), encoding="latin-1") as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        name = line.split("=")[0].strip()
        if name == "Src":
            line = "Src = " + SAMPLE
        elif name == "Dictionary":
            line = "Dictionary = " + os.path.join(work, "cs")
        elif name == "UnknownRules":
            line = "UnknownRules = " + files["rules.cpd"]
        elif name in ("Log", "NF"):
            line = name + " = " + os.path.join(work, name.lower() + ".txt")
        out.append(line)
    out.append("BaseCache = " + files["base.txt"])
    return "\n".join(out) + "\n"


def run_morfa(binary, work, files, text):
    for name in ("csw.cpd", "cse.cpd"):
        dst = os.path.join(work, "cs" + name[2:])
        if os.path.lexists(dst):
            os.remove(dst)
        shutil.copyfile(files[name], dst)
    parfile = os.path.join(work, "run.par")
    with open(parfile, "w", encoding="latin-1") as f:
        f.write(par(work, files))
    try:
        p = subprocess.run([os.path.join(binary, "morfa"), parfile], input=text, capture_output=True,
                           timeout=60)
    except subprocess.TimeoutExpired:
        return "hang", b"", b""
    out = b"\n".join(l for l in p.stdout.split(b"\n") if not l.startswith(b"<mdate>"))
    return p.returncode, out, p.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--old", action="store_true", help="also damage files without checksums")
    ap.add_argument("--keep", help="copy the damaged files that changed the output silently here")
    args = ap.parse_args()
    binary = os.path.abspath(args.bin)
    tmp = tempfile.mkdtemp()
    try:
        good = os.path.join(tmp, "good")
        os.mkdir(good)
        subprocess.run([os.path.join(binary, "dictbuild"), "-o", os.path.join(good, "cs"),
                        os.path.join(SAMPLE, "cs.dic")], check=True, capture_output=True)
        subprocess.run([os.path.join(binary, "cpdbuild"), "-c", "iso-8859-2",
                        os.path.join(SAMPLE, "rules.txt"), os.path.join(good, "rules.cpd")], check=True,
                       capture_output=True)
        with open(os.path.join(SAMPLE, "text.sgml"), "rb") as f:
            text = f.read()
        with open(os.path.join(SAMPLE, "corpus.sgml"), "rb") as f:
            text += f.read()
        work = os.path.join(tmp, "work")
        os.mkdir(work)
        files = {n: os.path.join(good, n) for n, _, _ in PLAN}
        # The base cache: the outputs of the sample text's plain word tokens, as a first run gives them.
        open(files["base.txt"], "w").close()
        rc, out, err = run_morfa(binary, work, files, text)
        if rc != 0:
            sys.exit("morfa fails on the undamaged files: " + err.decode("latin-1"))
        seen = set()
        with open(files["base.txt"], "wb") as f:
            for line in out.split(b"\n"):
                if line.startswith(b"<f>") and b"<MMl" in line and b"<l>" not in line:
                    form, rest = line[3:].split(b"<", 1)
                    if form and b" " not in form and form not in seen:
                        seen.add(form)
                        f.write(b"-1-" + form + b"-0-0 <" + rest + b"\n")
        rc, want, err = run_morfa(binary, work, files, text)
        if rc != 0 or err.strip():
            sys.exit("morfa complains about the undamaged files: " + err.decode("latin-1"))

        kinds = [("new", False)] + ([("old", True)] if args.old else [])
        print("%-5s %-10s %7s %8s %10s %8s %7s" % ("files", "file", "damaged", "refused", "unchanged",
                                                  "noticed", "silent"))
        for kind, old in kinds:
            for name, cflip, ccut in PLAN:
                with open(files[name], "rb") as f:
                    data = bytearray(f.read())
                if old and name in SUM_FIELD:
                    o = SUM_FIELD[name]
                    data[o:o + 8] = b"00000000"
                    with open(os.path.join(tmp, "base-" + name), "wb") as f:
                        f.write(data)
                    # The cleared file itself must still read as before.
                    base = dict(files, **{name: os.path.join(tmp, "base-" + name)})
                    rc, out, err = run_morfa(binary, work, base, text)
                    if rc != 0 or out != want:
                        sys.exit("%s without its checksum reads differently" % name)
                rnd = random.Random("%d-%s" % (args.seed, name))
                counts = {"refused": 0, "unchanged": 0, "noticed": 0, "silent": 0}
                for i in range(cflip + ccut):
                    bad = bytearray(data)
                    if i < cflip:
                        pos = rnd.randrange(len(bad))
                        bad[pos] ^= rnd.randrange(1, 256)
                        what = "flip %d" % pos
                    else:
                        pos = rnd.randrange(1, len(bad))
                        del bad[pos:]
                        what = "cut %d" % pos
                    path = os.path.join(tmp, "bad-" + name)
                    with open(path, "wb") as f:
                        f.write(bad)
                    rc, out, err = run_morfa(binary, work, dict(files, **{name: path}), text)
                    if rc != 0:
                        outcome = "refused"
                    elif out == want:
                        outcome = "unchanged"
                    elif err.strip():
                        outcome = "noticed"
                    else:
                        outcome = "silent"
                        if args.keep:
                            os.makedirs(args.keep, exist_ok=True)
                            shutil.copyfile(path, os.path.join(args.keep, "%s-%s-%s" % (
                                kind, what.replace(" ", ""), name)))
                    counts[outcome] += 1
                print("%-5s %-10s %7d %8d %10d %8d %7d" % (kind, name, cflip + ccut, counts["refused"],
                                                          counts["unchanged"], counts["noticed"],
                                                          counts["silent"]))
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
