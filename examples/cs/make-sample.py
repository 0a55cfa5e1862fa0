#!/usr/bin/env python3
# Writes the bundled Czech sample from one description of its morphology: the dictionary source,
# the tag table, the unknown-word rules source, the annotated corpus and the raw sample text.
# A maintainer's tool: the files it writes are committed, so the main job never runs it.
import random
import sys
from pathlib import Path

OUT = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
ENC = "iso-8859-2"

# ---------------------------------------------------------------------------------------------
# Tags: nine positions, one character each.
#   1 POS  2 SubPOS  3 gender  4 number  5 case  6 person  7 tense  8 grade  9 negation
# In the dictionary "@" stands for the negation (A or N, from the prefix "ne") and "#" for the
# grade (2, or 3 with the prefix "nej"); a leading "^" lets a tag take "nej".
CASES = "1234567"
GENDERS = "MIFN"


def N(g, n, c):
    return "NN%s%s%s---A" % (g, n, c)


def A(g, n, c, comp=False):
    return ("^AA%s%s%s--#@" if comp else "AA%s%s%s--1@") % (g, n, c)


def VB(n, p):
    return "VB-%s-%sP-@" % (n, p)


def VP(g, n):
    return "Vp%s%s--R-@" % (g, n)


VF = "Vf------@"


def slots(s):
    """'S1 S4 P2' -> [('S','1'), ('S','4'), ('P','2')]"""
    return [(w[0], w[1]) for w in s.split()]


# Noun patterns: name -> (gender, explanation key, {ending: "S1 S4 ..."}).
NOUNS = {
    "pan": ("M", "a", {"": "S1", "a": "S2 S4", "ovi": "S3 S6", "e": "S5", "em": "S7",
                       "i": "P1 P5", "ů": "P2", "ům": "P3", "y": "P4 P7", "ech": "P6"}),
    "muz": ("M", "a", {"": "S1", "e": "S2 S4 P4", "i": "S3 S5 S6 P1 P5 P7", "em": "S7",
                       "ů": "P2", "ům": "P3", "ích": "P6"}),
    "hrad": ("I", "i", {"": "S1 S4", "u": "S2 S3 S6", "e": "S5", "em": "S7",
                        "y": "P1 P4 P5 P7", "ů": "P2", "ům": "P3", "ech": "P6"}),
    "stroj": ("I", "i", {"": "S1 S4", "e": "S2 P1 P4 P5", "i": "S3 S5 S6 P7", "em": "S7",
                         "ů": "P2", "ům": "P3", "ích": "P6"}),
    "zena": ("F", "f", {"a": "S1", "y": "S2 P1 P4 P5", "ě": "S3 S6", "u": "S4", "o": "S5",
                        "ou": "S7", "": "P2", "ám": "P3", "ách": "P6", "ami": "P7"}),
    "skola": ("F", "f", {"a": "S1", "y": "S2 P1 P4 P5", "e": "S3 S6", "u": "S4", "o": "S5",
                         "ou": "S7", "": "P2", "ám": "P3", "ách": "P6", "ami": "P7"}),
    "ruze": ("F", "f", {"e": "S1 S2 S5 P1 P4 P5", "i": "S3 S4 S6", "í": "S7 P2", "ím": "P3",
                        "ích": "P6", "emi": "P7"}),
    "kost": ("F", "f", {"": "S1 S4", "i": "S2 S3 S5 S6 P1 P4 P5", "í": "S7 P2", "em": "P3",
                        "ech": "P6", "mi": "P7"}),
    "mesto": ("N", "n", {"o": "S1 S4 S5", "a": "S2 P1 P4 P5", "u": "S3", "ě": "S6", "em": "S7",
                         "": "P2", "ům": "P3", "ech": "P6", "y": "P7"}),
    "more": ("N", "n", {"e": "S1 S2 S4 S5 P1 P4 P5", "i": "S3 S6 P7", "em": "S7", "í": "P2",
                        "ím": "P3", "ích": "P6"}),
    "staveni": ("N", "n", {"í": "S1 S2 S3 S4 S5 S6 P1 P2 P4 P5", "ím": "S7 P3", "ích": "P6",
                           "ími": "P7"}),
}

# Noun stems: pattern -> [(root, lemma, kind)]; kind p = person, t = thing, l = place.
NOUN_STEMS = {
    "pan": "pán student kamarád prezident architekt pilot advokát diplomat kandidát",
    "muz": "muž lékař řidič malíř prodavač kovář uchazeč zloděj hráč",
    "hrad": "film problém systém program projekt úkol plán telefon autobus obchod most dopis "
            "obraz koncert rozhovor hrad zápas výlet plat text kurz motor",
    "stroj": "stroj počítač pokoj čaj klíč koš talíř kraj míč nápoj",
    "zena": "žena cesta voda chata teta lampa ryba káva zima cena strana hodina rodina koruna "
            "zahrada pravda minuta sobota planeta vesta",
    "skola": "škola mísa váza koza hala vila",
    "ruze": "růže židle lekce situace informace restaurace organizace televize policie "
            "historie energie teorie kategorie strategie",
    "kost": "kost věc radost místnost společnost možnost vlastnost starost zkušenost "
            "povinnost část moc",
    "mesto": "město auto slovo kino místo víno",
    "more": "moře pole srdce slunce",
    "staveni": "stavení náměstí nádraží období cvičení rozhodnutí řešení umění zaměstnání "
               "setkání přání vedení vysvědčení",
}
PERSONS = set("pán student kamarád prezident architekt pilot advokát diplomat kandidát muž lékař "
              "řidič malíř prodavač kovář uchazeč zloděj hráč žena teta rodina policie".split())
PLACES = {"hrad": "6", "obchod": "6", "kino": "6", "město": "6", "pokoj": "6", "škola": "6",
          "restaurace": "6", "zahrada": "6", "chata": "6",
          "vila": "6", "hala": "6", "kraj": "6"}


def noun_root(pattern, lemma):
    """The root: the lemma less its nominative singular ending."""
    if pattern in ("zena", "skola", "mesto", "ruze", "more", "staveni"):
        return lemma[:-1]
    return lemma


# Adjective endings per slot (gender, number, case).
HARD = {
    ("M", "S"): "ý ého ému ého ý ém ým", ("I", "S"): "ý ého ému ý ý ém ým",
    ("F", "S"): "á é é ou á é ou", ("N", "S"): "é ého ému é é ém ým",
    ("M", "P"): "í ých ým é í ých ými", ("I", "P"): "é ých ým é é ých ými",
    ("F", "P"): "é ých ým é é ých ými", ("N", "P"): "á ých ým á á ých ými",
}
SOFT_S = "í ího ímu ího í ím ím"
SOFT = {
    ("M", "S"): SOFT_S, ("I", "S"): "í ího ímu í í ím ím", ("F", "S"): "í í í í í í í",
    ("N", "S"): "í ího ímu í í ím ím",
    ("M", "P"): "í ích ím í í ích ími", ("I", "P"): "í ích ím í í ích ími",
    ("F", "P"): "í ích ím í í ích ími", ("N", "P"): "í ích ím í í ích ími",
}


def adj_endings(table, prefix="", comp=False):
    out = {}
    for (g, n), ends in table.items():
        for c, e in zip(CASES, ends.split()):
            out.setdefault(prefix + e, []).append(A(g, n, c, comp))
    return out


def adj_form(table, root, g, n, c, prefix=""):
    return root + prefix + table[(g, n)].split()[CASES.index(c)]


# Adjective stems: dictionary pattern -> lemmas. adjE: comparative -ější and adverb -ě;
# adjS: comparative -ší; adj: no regular comparative; soft: -í; softE: -í with -ější.
ADJ_STEMS = {
    "adjE": "krásný silný levný plný smutný chladný zdravý hloupý jemný volný temný skromný "
            "rovný šťastný nový čistý",
    "adjS": "mladý slabý tvrdý bohatý",
    "adj": "malý bílý milý celý zlatý",
    "soft": "jarní letní zimní hlavní poslední dnešní",
    "softE": "moderní",
}

# Verb patterns.
PERS = [("S", "1"), ("S", "2"), ("S", "3"), ("P", "1"), ("P", "2"), ("P", "3")]
PAST = [("MS", "IS"), ("FS", "NP"), ("NS",), ("MP",), ("IP", "FP")]


def verb_endings(inf, pres, past):
    out = {inf: [VF]}
    for e, (n, p) in zip(pres.split(), PERS):
        out.setdefault(e, []).append(VB(n, p))
    for e, gns in zip(past.split(), PAST):
        for gn in gns:
            out.setdefault(e, []).append(VP(gn[0], gn[1]))
    return out


def verb_forms(inf, pres, past):
    """slot -> ending; slots 'F', 'S1'.. 'P3', 'MS' .. 'FP'."""
    f = {"F": inf}
    for e, (n, p) in zip(pres.split(), PERS):
        f[n + p] = e
    for e, gns in zip(past.split(), PAST):
        for gn in gns:
            f[gn] = e
    return f


VERBS = {  # name -> (infinitive, present, past) endings
    "delat": ("at", "ám áš á áme áte ají", "al ala alo ali aly"),
    "prosit": ("it", "ím íš í íme íte í", "il ila ilo ili ily"),
    "videt": ("ět", "ím íš í íme íte í", "ěl ěla ělo ěli ěly"),
    "kupovat": ("ovat", "uji uješ uje ujeme ujete ují", "oval ovala ovalo ovali ovaly"),
    "tisknout": ("nout", "nu neš ne neme nete nou", "l la lo li ly"),
    "minout": ("nout", "nu neš ne neme nete nou", "nul nula nulo nuli nuly"),
}
# Verb stems: pattern -> "infinitive:valency" ; valency a = object in accusative, or a
# preposition frame "prep+case", or "-" for none.
VERB_STEMS = {
    "delat": "dělat:a hledat:a čekat:na+4 volat:a poslouchat:a odpovídat:- vstávat:- "
             "zavírat:a otvírat:a snídat:- obědvat:- potkat:a nechat:a zapomínat:na+4 "
             "zpívat:-",
    "prosit": "prosit:o+4 mluvit:s+7 učit:a platit:a vařit:a nosit:a vozit:a věřit:- "
              "končit:- slavit:a bavit:a chodit:do+2 vrátit:a koupit:a půjčit:a opravit:a",
    "videt": "vidět:a sedět:v+6 letět:do+2 trpět:-",
    "kupovat": "kupovat:a pracovat:v+6 studovat:a potřebovat:a děkovat:- milovat:a "
               "cestovat:do+2 telefonovat:- fotografovat:a organizovat:a plánovat:a "
               "malovat:a budovat:a kontrolovat:a rezervovat:a",
    "tisknout": "tisknout:a táhnout:a zhasnout:a",
    "minout": "minout:a usnout:- plynout:- vyhnout:-",
}

# Closed classes: form -> list of (lemma, tag). Negatable ones (být, mít, chtít, jít) go to a
# pattern that accepts "ne"; their tags carry "@".
CLOSED = []
NEGCLOSED = []


def closed(form, lemma, *tags):
    CLOSED.append((form, lemma, list(tags)))


def negclosed(form, lemma, *tags):
    NEGCLOSED.append((form, lemma, list(tags)))


for f, cs in [("v", "64"), ("ve", "64"), ("na", "64"), ("do", "2"), ("z", "2"), ("ze", "2"),
              ("s", "7"), ("se", "7"), ("k", "3"), ("ke", "3"), ("o", "64"), ("po", "6"),
              ("u", "2"), ("pro", "4"), ("bez", "2"), ("před", "74"), ("za", "47"), ("od", "2"),
              ("přes", "4"), ("mezi", "74"), ("nad", "74"), ("pod", "74"), ("kvůli", "3"),
              ("během", "2")]:
    lem = {"ve": "v", "ze": "z", "se": "s", "ke": "k"}.get(f, f)
    closed(f, lem, *["RR--%s----" % c for c in cs])
for f in "a i ale nebo".split():
    closed(f, f, "JC-------")
for f in "že když protože než aby".split():
    closed(f, f, "JS-------")
for f in ("dnes včera zítra tady tam často vždy už ještě také velmi domů doma brzy pozdě teď "
          "potom opravdu spolu moc").split():
    closed(f, f, "DB-------")
for f in "ne jen asi prý ano".split():
    closed(f, f, "TT-------")


def pron(lemma, sub, forms):
    """forms: 'form:GNCP,GNCP ...' with gender, number, case, person ('-' where none)."""
    for item in forms.split():
        form, tags = item.split(":")
        closed(form, lemma, *["P%s%s%s%s%s---" % (sub, t[0], t[1], t[2], t[3])
                              for t in tags.split(",")])


pron("já", "P", "já:-S11 mě:-S21,-S41 mně:-S31,-S61 mi:-S31 mnou:-S71")
pron("ty", "P", "ty:-S12 tě:-S22,-S42 tobě:-S32,-S62 ti:-S32 tebou:-S72")
pron("on", "P", "on:MS13 ho:MS23,MS43 jeho:MS23,MS43 něho:MS23,MS43 mu:MS33 jemu:MS33 "
                "něm:MS63 ním:MS73")
pron("ona", "P", "ona:FS13 ji:FS43 jí:FS23,FS33,FS73 ní:FS23,FS33,FS63,FS73")
pron("my", "P", "my:-P11 nás:-P21,-P41,-P61 nám:-P31 námi:-P71")
pron("vy", "P", "vy:-P12 vás:-P22,-P42,-P62 vám:-P32 vámi:-P72")
pron("oni", "P", "oni:MP13 ony:IP13,FP13 je:-P43 jich:-P23 nich:-P23,-P63 jim:-P33 nim:-P33 "
                 "jimi:-P73 nimi:-P73")
pron("se", "7", "se:--4- si:--3-")
pron("kdo", "Q", "kdo:--1- koho:--2-,--4- komu:--3-")
pron("co", "Q", "co:--1-,--4- čeho:--2- čemu:--3-")
TEN = {"ten": "MS1 IS1 IS4", "toho": "MS2 MS4 IS2 NS2", "tomu": "MS3 IS3 NS3",
       "tom": "MS6 IS6 NS6", "tím": "MS7 IS7 NS7", "ta": "FS1 NP1 NP4", "té": "FS2 FS3 FS6",
       "tu": "FS4", "tou": "FS7", "to": "NS1 NS4", "ti": "MP1", "ty": "MP4 IP1 IP4 FP1 FP4",
       "těch": "MP2 IP2 FP2 NP2 MP6 IP6 FP6 NP6", "těm": "MP3 IP3 FP3 NP3",
       "těmi": "MP7 IP7 FP7 NP7"}
for f, ts in TEN.items():
    closed(f, "ten", *["PD%s%s%s----" % (t[0], t[1], t[2]) for t in ts.split()])

BE = {"jsem": "S1", "jsi": "S2", "je": "S3", "jsme": "P1", "jste": "P2", "jsou": "P3"}
for f, np_ in BE.items():
    negclosed(f, "být", VB(np_[0], np_[1]))
negclosed("být", "být", VF)
closed("není", "být", "VB-S-3P-N")
for e, gns in zip("byl byla bylo byli byly".split(), PAST):
    negclosed(e, "být", *[VP(gn[0], gn[1]) for gn in gns])
for f, np_ in {"mám": "S1", "máš": "S2", "má": "S3", "máme": "P1", "máte": "P2",
               "mají": "P3"}.items():
    negclosed(f, "mít", VB(np_[0], np_[1]))
negclosed("mít", "mít", VF)
for e, gns in zip("měl měla mělo měli měly".split(), PAST):
    negclosed(e, "mít", *[VP(gn[0], gn[1]) for gn in gns])
for f, np_ in {"chci": "S1", "chceš": "S2", "chce": "S3", "chceme": "P1", "chcete": "P2",
               "chtějí": "P3"}.items():
    negclosed(f, "chtít", VB(np_[0], np_[1]))
negclosed("chtít", "chtít", VF)
for f, np_ in {"jdu": "S1", "jdeš": "S2", "jde": "S3", "jdeme": "P1", "jdete": "P2",
               "jdou": "P3"}.items():
    negclosed(f, "jít", VB(np_[0], np_[1]))
negclosed("jít", "jít", VF)

# Built-in analyses of the analyser and the one-letter guess: their internal tags.
BUILTIN = {"ZNUM": "CD-------", "ZIP": "ZP-------", "NOMORPH": "XX-------",
           "NOMORPH1": "XX-------", "NFXXA": "NNFXX---A", "X": "XX-------"}

# Stems left out of the dictionary: the corpus uses them, so the analyser must guess them.
UNKNOWN = {"advokát", "hráč", "kurz", "talíř", "vesta", "vila", "strategie", "povinnost",
           "srdce", "vysvědčení", "bohatý", "rovný", "rezervovat", "vyhnout", "obědvat",
           "trpět", "půjčit"}


def expand(tag):
    """Dictionary tag -> the output tags it can give."""
    t = tag.lstrip("^")
    outs = [t]
    if "#" in t:
        outs = [o.replace("#", d) for o in outs for d in "23"]
    if "@" in t:
        outs = [o.replace("@", d) for o in outs for d in "AN"]
    return outs


# ---------------------------------------------------------------------------------------------
# Paradigms: everything needed to write the dictionary and to inflect words for the corpus.

class Lex:
    pass


def build_lexicon():
    L = Lex()
    L.patterns = []      # (name, expl key, {ending: [tags]}, [(dictpattern, change, constr)])
    L.stems = []         # (root, dictpattern, record)
    L.nouns = {}         # lemma -> (pattern, root, gender)
    L.adjs = {}          # lemma -> (dictpattern, root)
    L.verbs = {}         # lemma -> (pattern, root, valency)
    L.negfirst = None
    # Patterns 0..: closed classes (no negation), nouns; then the negatable ones.
    L.patterns.append(("indecl", "x", {"": ["TT-------"]}, [("closed", "0", "0,0,")]))
    for name, (g, key, ends) in NOUNS.items():
        e = {end: [N(g, s[0], s[1]) for s in slots(v)] for end, v in ends.items()}
        L.patterns.append((name, key, e, [("n" + name, "0", "0,0,")]))
        for lemma in NOUN_STEMS[name].split():
            root = noun_root(name, lemma)
            L.nouns[lemma] = (name, root, g)
            if lemma not in UNKNOWN:
                L.stems.append((root, "n" + name, lemma))
    L.negfirst = len(L.patterns)
    L.patterns.append(("indeclneg", "x", {"": ["TT-------"]}, [("negclosed", "0", "0,0,")]))
    L.patterns.append(("mlady", "j", adj_endings(HARD),
                       [("adjE", "0", "0,0,"), ("adjS", "0", "0,0,"), ("adj", "0", "0,0,")]))
    L.patterns.append(("jarni", "j", adj_endings(SOFT),
                       [("soft", "0", "0,0,"), ("softE", "0", "0,0,")]))
    L.patterns.append(("novejsi", "k", adj_endings(SOFT, "ějš", True),
                       [("adjE", "0", "0,0,"), ("softE", "0", "0,0,")]))
    L.patterns.append(("mladsi", "k", adj_endings(SOFT, "š", True), [("adjS", "0", "0,0,")]))
    L.patterns.append(("krasne", "d", {"ě": ["DG-----1@"], "ěji": ["^DG-----#@"]},
                       [("adjE", "0", "R0,ě,"), ("softE", "0", "R0,ě,")]))
    for dp, lemmas in ADJ_STEMS.items():
        for lemma in lemmas.split():
            root = lemma[:-1]
            L.adjs[lemma] = (dp, root)
            if lemma not in UNKNOWN:
                L.stems.append((root, dp, lemma))
    for name, (inf, pres, past) in VERBS.items():
        ends = verb_endings(inf, pres, past)
        if name == "tisknout":  # present tense shared with "minout"; past in its own pattern
            ends = verb_endings(inf, pres, "- - - - -")
            ends.pop("-")
            L.patterns.append(("tiskne", "v", ends, [("vnl", "0", "0,0,"),
                                                     ("vnul", "0", "0,0,")]))
            pe = verb_endings(inf, "- - - - - -", past)
            pe.pop(inf)
            pe.pop("-")
            L.patterns.append(("tiskl", "v", pe, [("vnl", "0", "0,0,")]))
            continue
        if name == "minout":
            pe = verb_endings(inf, "- - - - - -", past)
            pe.pop(inf)
            pe.pop("-")
            L.patterns.append(("minul", "v", pe, [("vnul", "0", "0,0,")]))
            continue
        L.patterns.append((name, "v", ends, [("v" + name, "0", "0,0,")]))
    dpname = {"tisknout": "vnl", "minout": "vnul"}
    for name, items in VERB_STEMS.items():
        inf = VERBS[name][0]
        for it in items.split():
            lemma, val = it.split(":")
            root = lemma[: -len(inf)]
            L.verbs[lemma] = (name, root, val)
            if lemma not in UNKNOWN:
                L.stems.append((root, dpname.get(name, "v" + name), lemma))
    for form, lemma, tags in CLOSED:
        L.stems.append((form, "closed", lemma + "+" + "/".join(tags)))
    for form, lemma, tags in NEGCLOSED:
        L.stems.append((form, "negclosed", lemma + "+" + "/".join(tags)))
    return L


def dict_patterns(L):
    seen = ["std", "abbr", "hyph"]
    for _, _, _, rules in L.patterns:
        for dp, _, _ in rules:
            if dp not in seen:
                seen.append(dp)
    return seen


EXPL = {"x": "Bclosed class", "a": "Nmasculine animate", "i": "Nmasculine inanimate",
        "f": "Nfeminine", "n": "Nneuter", "j": "Aadjective", "k": "Acomparative",
        "d": "Dadverb of an adjective", "v": "Vverb"}


def all_dict_tags(L):
    tags = []
    for _, _, ends, _ in L.patterns:
        for ts in ends.values():
            for t in ts:
                if t not in tags:
                    tags.append(t)
    return tags


def write_dictionary(L, path):
    out = []
    w = out.append
    w("# Czech sample dictionary in the source form of dictbuild (ISO 8859-2).")
    w("# Written by make-sample.py; build with: dictbuild -o PREFIX cs.dic")
    w("#")
    w("# Tags have nine positions: POS, SubPOS, gender, number, case, person, tense, grade,")
    w("# negation. '@' becomes A or N (prefix \"ne\"), '#' becomes 2 or 3 (prefix \"nej\"),")
    w("# and a leading '^' lets a tag take \"nej\". Patterns from %d on accept \"ne\"." % L.negfirst)
    w("lang CZ")
    w("negfirst %d" % L.negfirst)
    w("")
    for t in all_dict_tags(L):
        w("tag " + t)
    w("")
    for k, v in EXPL.items():
        w('expl %s "%s"' % (k, v))
    w("")
    for dp in dict_patterns(L):
        w("dictpattern " + dp)
    for name, key, ends, rules in L.patterns:
        w("")
        w("pattern %s %s" % (name, key))
        for end in sorted(ends, key=lambda e: (len(e), e)):
            w("  ending %s %s" % (end or "0", " ".join(ends[end])))
        for dp, change, constr in rules:
            w('  rule %s %s "%s"' % (dp, change, constr))
    w("")
    w("# Stems: root, dictionary pattern, record (lemma, then own tags after '+').")
    for root, dp, rec in L.stems:
        w("stem %s %s %s" % (root, dp, rec))
    path.write_text("\n".join(out) + "\n", encoding=ENC)


def write_tag_table(L, path):
    tags = []
    for t in all_dict_tags(L):
        tags += expand(t)
    for _, _, ts in CLOSED + NEGCLOSED:
        for t in ts:
            tags += expand(t)
    lines = []
    seen = set()
    for t in tags:
        if t not in seen:
            seen.add(t)
            lines.append("%s %s" % (t, t))
    for k, v in BUILTIN.items():
        lines.append("%s %s" % (k, v))
    lines.append("ZS------- ZS-------")  # ftag's sentence-boundary tag
    path.write_text("\n".join(lines) + "\n", encoding=ENC)
    return seen | set(BUILTIN.values())


# ---------------------------------------------------------------------------------------------
# Inflection for the corpus and the rules.

def noun_form(lemma, n, c):
    name, root, g = L.nouns[lemma]
    for end, v in NOUNS[name][2].items():
        if (n, c) in slots(v):
            return root + end
    raise KeyError((lemma, n, c))


def adj_paradigm(lemma):
    dp, root = L.adjs[lemma]
    table = SOFT if dp in ("soft", "softE") else HARD
    return dp, root, table


def adj_word(lemma, g, n, c, grade="1", neg=False):
    dp, root, table = adj_paradigm(lemma)
    if grade == "1":
        form = adj_form(table, root, g, n, c)
    else:
        form = adj_form(SOFT, root, g, n, c, "ějš" if dp in ("adjE", "softE") else "š")
        if grade == "3":
            form = "nej" + form
    if neg:
        form = "ne" + form
    return (form, lemma, "AA%s%s%s--%s%s" % (g, n, c, grade, "N" if neg else "A"))


def verb_word(lemma, slot, neg=False):
    name, root, _ = L.verbs[lemma]
    form = root + verb_forms(*VERBS[name])[slot]
    if slot == "F":
        tag = "Vf------"
    elif slot[0] in "SP":
        tag = "VB-%s-%sP-" % (slot[0], slot[1])
    else:
        tag = "Vp%s%s--R-" % (slot[0], slot[1])
    if neg:
        form = "ne" + form
    return (form, lemma, tag + ("N" if neg else "A"))


def closed_word(form, tag):
    for f, lemma, tags in CLOSED + NEGCLOSED:
        if f == form:
            for t in tags:
                for o in expand(t):
                    if o == tag:
                        return (form, lemma, tag)
    raise KeyError((form, tag))


def all_forms():
    """Every (form, output tag) of the open classes, unknown stems included."""
    res = []
    for lemma, (name, root, g) in L.nouns.items():
        for end, v in NOUNS[name][2].items():
            for n, c in slots(v):
                res.append((root + end, N(g, n, c)))
    for lemma in L.adjs:
        dp = L.adjs[lemma][0]
        for g in GENDERS:
            for n in "SP":
                for c in CASES:
                    res.append(adj_word(lemma, g, n, c)[::2])
                    res.append(adj_word(lemma, g, n, c, neg=True)[::2])
                    if dp in ("adjE", "adjS", "softE"):
                        for gr in "23":
                            res.append(adj_word(lemma, g, n, c, gr)[::2])
    for lemma in L.verbs:
        for slot in ["F", "S1", "S2", "S3", "P1", "P2", "P3", "MS", "IS", "FS", "NS", "MP",
                     "IP", "FP", "NP"]:
            for neg in (False, True):
                res.append(verb_word(lemma, slot, neg)[::2])
    return res


def write_rules(path, known_tags):
    """Suffix rules (and "ne" + suffix rules) from the inflected forms of the open classes."""
    SUFFMAX, PREFMAX = 4, 2
    counts = {}
    for form, tag in all_forms():
        pref = "ne" if form.startswith("ne") and tag.endswith("N") else ""
        for k in range(0, SUFFMAX + 1):
            if k >= len(form):
                break
            for p in {"", pref}:
                key = p + "^" + (form[len(form) - k:] if k else "")
                counts.setdefault(key, {}).setdefault(tag, 0)
                counts[key][tag] += 1
    lists = []
    rules = []
    for key in sorted(counts):
        tags = sorted(counts[key].items(), key=lambda kv: (-kv[1], kv[0]))
        total = sum(c for _, c in tags)
        keep = [t for t, c in tags[:24] if c * 50 >= total] or [t for t, _ in tags[:12]]
        suffix = key.split("^", 1)[1]
        parent = key.split("^", 1)[0] + "^" + suffix[1:]
        if suffix and parent in counts and key.split("^")[0] == "":
            ptags = sorted(counts[parent].items(), key=lambda kv: (-kv[1], kv[0]))
            ptotal = sum(c for _, c in ptags)
            pkeep = [t for t, c in ptags[:24] if c * 50 >= ptotal] or [t for t, _ in ptags[:12]]
            if pkeep == keep:
                continue
        assert all(t in known_tags for t in keep), key
        text = "".join("<MMt>" + t for t in keep)
        if text not in lists:
            lists.append(text)
        rules.append((key, lists.index(text) + 1))
    out = ["# Unknown-word rules of the Czech sample, source form of cpdbuild (ISO 8859-2).",
           "# Written by make-sample.py from the inflected forms of the open classes.",
           "# Key prefix^suffix: the rule for forms with that prefix and suffix; its value is",
           "# the number n of the tag list ^^n. \"^\" alone is the default rule.",
           "%language CZ",
           "^PREFMAX^\t%d" % PREFMAX, "^SUFFMAX^\t%d" % SUFFMAX, "^^0\t%d" % len(lists)]
    for i, text in enumerate(lists):
        out.append("^^%d\t%s" % (i + 1, text))
    for key, n in rules:
        out.append("%s\t%d" % (key, n))
    path.write_text("\n".join(out) + "\n", encoding=ENC)


# ---------------------------------------------------------------------------------------------
# The corpus: sentences made from hand-written frames; every word is inflected from the
# paradigms above, so its lemma and tag are right by construction.

R = random.Random(20261214)


def pick(seq):
    return seq[R.randrange(len(seq))]


def nps(kind):
    return sorted(l for l in L.nouns if (l in PERSONS) == (kind == "p"))


def np(lemma, n, c, adj=True):
    g = L.nouns[lemma][2]
    words = []
    if adj and R.random() < 0.45:
        a = pick(sorted(L.adjs))
        grade = "1"
        if L.adjs[a][0] in ("adjE", "adjS", "softE") and R.random() < 0.2:
            grade = pick("23")
        words.append(adj_word(a, g, n, c, grade))
    elif adj and R.random() < 0.12:
        words.append(closed_word(pick([f for f, ts in TEN.items()
                                        if "%s%s%s" % (g, n, c) in ts.split()]),
                                 "PD%s%s%s----" % (g, n, c)))
    words.append((noun_form(lemma, n, c), lemma, N(g, n, c)))
    return words


PREPS = {"v": "6", "na": "6", "do": "2", "z": "2", "s": "7", "k": "3", "o": "6", "po": "6",
         "u": "2", "bez": "2", "před": "7", "od": "2", "pro": "4", "za": "4"}


def vocalised(prep, nextform):
    """v, z, s, k take a vowel before a like consonant and before some clusters."""
    nf = nextform.lower()
    like = {"v": "vf", "z": "zsžš", "s": "szšž", "k": "kg"}
    clusters = ("mě", "šk", "st", "sp", "sk", "zd", "zm", "čt", "sv", "sm", "mn")
    if prep in like and (nf[0] in like[prep] or (prep == "v" and nf[:2] in clusters)):
        return prep + "e"
    return prep


def pp(prep, case, kind="t", n=None):
    lemma = pick(nps(kind)) if kind != "l" else pick(sorted(PLACES))
    words = np(lemma, n or pick("SSP"), case)
    p = vocalised(prep, words[0][0])
    return [closed_word(p, "RR--%s----" % case)] + words


def subject():
    """-> (words, gender, number, person)"""
    r = R.random()
    if r < 0.15:
        p, n = pick([("1", "S"), ("2", "S"), ("1", "P"), ("2", "P")])
        form = {"1S": "já", "2S": "ty", "1P": "my", "2P": "vy"}[p + n]
        return [closed_word(form, "PP-%s1%s---" % (n, p))], pick("MF"), n, p
    if r < 0.22:
        name, g = pick([("Petr", "M"), ("Pavel", "M"), ("Jana", "F"), ("Marie", "F")])
        return [(name, name, N(g, "S", "1"))], g, "S", "3"
    lemma = pick(nps("p"))
    n = pick("SSSP")
    return np(lemma, n, "1"), L.nouns[lemma][2], n, "3"


def predicate(g, n, p, neg, tense):
    """-> (verb words, auxiliary words, verb lemma); the past of persons 1, 2 takes "být"."""
    v = pick(sorted(L.verbs))
    if tense == "R":
        aux = []
        if p in "12":
            aux = [closed_word({"1S": "jsem", "2S": "jsi", "1P": "jsme", "2P": "jste"}[p + n],
                               VB(n, p).replace("@", "A"))]
        return [verb_word(v, g + n, neg)], aux, v
    return [verb_word(v, n + p, neg)], [], v


def complement(v):
    val = L.verbs[v][2]
    if val == "a":
        kind = "p" if v in ("volat", "potkat", "učit", "milovat", "bavit") else "t"
        return np(pick(nps(kind)), pick("SSP"), "4")
    if val == "-":
        return []
    prep, case = val.split("+")
    kind = "p" if prep == "s" else ("l" if case in "62" and prep in ("v", "do") else "t")
    return pp(prep, case, kind)


ADVERBS = "dnes včera zítra tady tam často vždy už ještě také potom opravdu spolu".split()


def clause():
    """[adverb] [subject] verb [complement] [prepositional phrase] [adverb]; the auxiliary
    stands second, after the first of these."""
    parts = []
    if R.random() < 0.25:
        parts.append([closed_word(pick(ADVERBS), "DB-------")])
    subj, g, n, p = subject()
    if not (subj[0][2].startswith("PP") and R.random() < 0.5):
        parts.append(subj)
    tense = "R" if R.random() < 0.35 else "P"
    neg = R.random() < 0.15
    pred, aux, v = predicate(g, n, p, neg, tense)
    parts.append(pred)
    words = parts[0] + aux + [w for part in parts[1:] for w in part]
    body = complement(v)
    if R.random() < 0.3:
        prep = pick(sorted(PREPS))
        body += pp(prep, PREPS[prep], "l" if prep in ("v", "do", "z") else "t")
    if R.random() < 0.15:
        adj = pick([a for a in sorted(L.adjs) if L.adjs[a][0] in ("adjE", "softE")])
        grade = pick("123")
        adv = L.adjs[adj][1] + "ě" + ("ji" if grade != "1" else "")
        if grade == "3":
            adv = "nej" + adv
        body.append((adv, L.adjs[adj][1] + "ě", "DG-----%sA" % grade))
    return words + body


def copula():
    lemma = pick(nps("p") + nps("t"))
    n = pick("SSP")
    g = L.nouns[lemma][2]
    subj = np(lemma, n, "1", adj=False)
    adj = pick(sorted(L.adjs))
    grade = "1"
    if L.adjs[adj][0] in ("adjE", "adjS", "softE"):
        grade = pick("123")
    neg = R.random() < 0.2
    be = (("není" if n == "S" else "nejsou") if neg else ("je" if n == "S" else "jsou"),
          "být", "VB-%s-3P-%s" % (n, "N" if neg else "A"))
    words = subj + [be, adj_word(adj, g, n, "1", grade)]
    if grade == "2" and R.random() < 0.6:
        other = pick(nps("p") if lemma in PERSONS else nps("t"))
        words += [closed_word("než", "JS-------")] + np(other, n, "1", adj=False)
    elif grade == "3" and R.random() < 0.5:
        words += pp("v", "6", "l")
    return words


def sentence():
    r = R.random()
    if r < 0.2:
        words = copula()
    else:
        words = clause()
        if R.random() < 0.25:
            conj = pick(["a", "ale", "protože", "že", "když"])
            if conj in ("a",):
                words += [closed_word(conj, "JC-------")] + clause()
            else:
                words += [("," , ",", "ZP-------"),
                          closed_word(conj, "JC-------" if conj == "ale" else "JS-------")]
                words += clause()
    f, lemma, tag = words[0]
    words[0] = (f[0].upper() + f[1:], lemma, tag)
    words.append((pick([".", ".", ".", "!"]), None, "ZP-------"))
    return words


def token_line(w, annotate):
    form, lemma, tag = w
    if tag == "ZP-------" and lemma in (None, ","):
        head = "<d>" + form
        lemma = form
    else:
        head = "<f>" + form
    return head + ("<l>%s<t>%s" % (lemma, tag) if annotate else "")


def write_corpus(path, docs, sents_per_doc, annotate, known_tags, start=1):
    out = []
    tokens = 0
    sid = 0
    for d in range(start, start + docs):
        out.append('<doc id="d%03d">' % d)
        for _ in range(sents_per_doc):
            sid += 1
            words = sentence()
            out.append('<s id="s%d">' % sid)
            for w in words:
                assert w[2] in known_tags, w
                out.append(token_line(w, annotate))
                tokens += 1
        out.append("</doc>")
    path.write_text("\n".join(out) + "\n", encoding=ENC)
    return tokens, sid


L = build_lexicon()
OUT.mkdir(parents=True, exist_ok=True)
write_dictionary(L, OUT / "cs.dic")
known = write_tag_table(L, OUT / "tags.tab")
write_rules(OUT / "rules.txt", known)
ct, cs = write_corpus(OUT / "corpus.sgml", 50, 12, True, known)
rt, rs = write_corpus(OUT / "text.sgml", 2, 6, False, known, start=51)
print("patterns %d, stems %d, tags %d; corpus %d tokens in %d sentences; text %d tokens"
      % (len(L.patterns), len(L.stems), len(known), ct, cs, rt))


def segment_starts(path):
    """Event number of the first token of every document (a sentence start counts as one)."""
    starts, ev = [], 0
    for line in path.read_text(encoding=ENC).splitlines():
        if line.startswith("<doc"):
            starts.append(ev)
        elif line.startswith(("<s", "<f", "<d")):
            ev += 1
    return starts, ev + 1  # the end of the data adds one more sentence boundary


starts, events = segment_starts(OUT / "corpus.sgml")
print("events %d; documents start at %s" % (events, " ".join(map(str, starts))))
