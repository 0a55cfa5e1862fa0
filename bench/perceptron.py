#!/usr/bin/python3
# The averaged-perceptron peer of the Brown benchmark (NLTK's PerceptronTagger, no downloaded data):
#   perceptron.py train TRAIN.tt MODEL [ITERATIONS]   trains (default 5 iterations) and pickles the model
#   perceptron.py tag MODEL TEST.tt > OUT             writes "word<TAB>gold<TAB>chosen" per token
# The .tt files hold "word<TAB>tag" lines with "<utt>" after each sentence (as mbt reads them).
import pickle
import random
import sys

from nltk.tag.perceptron import PerceptronTagger


def sentences(path):
    sent = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line == "<utt>":
                if sent:
                    yield sent
                sent = []
            elif line:
                word, tag = line.split("\t")
                sent.append((word, tag))
    if sent:
        yield sent


def main(argv):
    if len(argv) >= 3 and argv[0] == "train":
        random.seed(1)  # the tagger shuffles the sentences each iteration: the same model every run
        tagger = PerceptronTagger(load=False)
        tagger.train(list(sentences(argv[1])), nr_iter=int(argv[3]) if len(argv) > 3 else 5)
        with open(argv[2], "wb") as f:
            pickle.dump((tagger.model.weights, tagger.tagdict, tagger.classes), f, 2)
        return 0
    if len(argv) == 3 and argv[0] == "tag":
        tagger = PerceptronTagger(load=False)
        with open(argv[1], "rb") as f:
            tagger.model.weights, tagger.tagdict, tagger.classes = pickle.load(f)
        tagger.model.classes = tagger.classes
        sys.stdout.reconfigure(encoding="latin-1")
        out = sys.stdout
        for sent in sentences(argv[2]):
            chosen = tagger.tag([w for w, _ in sent])
            for (word, gold), (_, tag) in zip(sent, chosen):
                out.write("%s\t%s\t%s\n" % (word, gold, tag))
        return 0
    sys.stderr.write("usage: perceptron.py train TRAIN.tt MODEL [ITERATIONS] | tag MODEL TEST.tt\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
