#!/bin/bash
# ftag training on the annotated example corpus: train and write the model and the pool file, train
# again from that pool file, score the model on test data, tag new text; lambda variation, no
# training iterations, a pool file that cannot be read or was cut, and one of which no line is kept.
set -u
FTAG="$BIN/ftag"
. "$(dirname "$0")/lib.sh"
cli_start
cp "$SRC"/examples/ftag/* "$T"
cd "$T" || exit 1

# run NAME PARFILE: runs ftag in the example directory; NAME.out, NAME.err, status in $st.
run() {
    "$FTAG" "$2" > "$1.out" 2> "$1.err"
    st=$?
}

# Training with a generated pool written to pool.txt.
run gen train.par
[ "$st" = 0 ] || { fail "train: status $st"; tail -5 gen.err; }
[ -s model.txt ] && [ -s pool.txt ] || fail "train: no model or pool file"
grep -q '^features pool size: [1-9]' gen.err || fail "train: pool size"
grep -q '^___Max improvement [0-9]*, (bef [0-9]*), max lambda: ' gen.err || fail "train: no feature accepted"
grep -q 'final training data error:  0.00:  0.00 (0/490:600), flat' gen.err || fail "train: final error"
grep -q '^Exitting TrainModel.$' gen.err || fail "train: end of training"
# A progress line after every scan of a category's classes, categories in order; the last line of a
# category has nothing left and the features it accepted, which add up to those accepted.
grep -Eq '^progress: cat 0 \(POS\), thr [0-9]+, features accepted [0-9]+, elapsed [0-9]+\.[0-9] s, left about [0-9]+\.[0-9] s$' \
    gen.err || fail "train: progress line"
progress=$(awk '/^progress: cat / { c = $3 + 0; if (c < last) bad = 1; last = c; n[c] = $9 + 0; l[c] = $(NF - 1) }
    /^___Max improvement/ { acc++ }
    END { for (c in n) { sum += n[c]; if (l[c] != "0.0") bad = 1 } print (bad ? "bad" : "ok"), sum + 0, acc + 0 }' gen.err)
read -r ok cSum cAcc <<< "$progress"
[ "$ok" = ok ] && [ "$cSum" = "$cAcc" ] && [ "$cAcc" -gt 0 ] || fail "train: progress lines ($progress)"
grep -q '^<FE>POS<a>' model.txt || fail "train: no POS feature in the model"
cp model.txt model.gen
cp pool.txt pool.gen

# The same settings reading that pool file give the same model. The pool groups of a generated
# pool are interned in the string store, so only the string count <Dz> tells the runs apart.
sed 's/^FeatureMode = GenerateOut/FeatureMode = Read/' train.par > read.par
run read read.par
[ "$st" = 0 ] || fail "read: status $st"
cmp -s <(grep -v '^<Dz>' model.gen) <(grep -v '^<Dz>' model.txt) || fail "read: models differ"
cmp -s pool.txt pool.gen || fail "read: pool file changed"

# Test and tag with the model.
run test test.par
[ "$st" = 0 ] || fail "test: status $st"
grep -q 'final test data error: .*(0/102:124), flat' test.err || fail "test: error line"
run tag tag.par
[ "$st" = 0 ] || fail "tag: status $st"
grep -q '^<f>walks<MDl src="ftag">walk<MDt src="ftag">NP<MMl' tag.out || fail "tag: walks after the"
grep -q '^<f>drink<MDl src="ftag">drink<MDt src="ftag">VP<MMl' tag.out || fail "tag: drink"
[ "$(grep -c '<f>' tag.out)" = "$(grep -c '<f>' new.sgml)" ] || fail "tag: token count"

# Lambda variation: two lambda iterations, each with its evaluations and one search per feature.
sed 's/^LambdaIterations = 0/LambdaIterations = 2/' train.par > lambda.par
run lambda lambda.par
[ "$st" = 0 ] || fail "lambda: status $st"
[ "$(grep -c '^Varying lambdas: iteration [01] ^^^^^^^$' lambda.err)" = 2 ] || fail "lambda: iterations"
grep -q 'BVL: VTC training data (true ctx) error:' lambda.err || fail "lambda: BVL line"
[ "$(grep -c 'end-of-shift VTC ho error:' lambda.err)" = 2 ] || fail "lambda: end-of-shift lines"
grep -q '^0: @0/' lambda.err || fail "lambda: feature lines"
grep -q 'EOT:' lambda.err && fail "lambda: end-of-training evaluations ran too"

# GenerateAtErrors: the first iteration's pool comes only from the words its first tagging gets
# wrong, as a later iteration's does: fewer candidates, the same end.
sed 's/^FeatureSugg = pool.txt/FeatureSugg = errors-pool.txt/' train.par > errors.par
echo "GenerateAtErrors = yes" >> errors.par
run errors errors.par
[ "$st" = 0 ] || fail "errors: status $st"
grep -q '^Generating feature pool (base1); all: 1$' gen.err || fail "gen: not generated at every word"
grep -q '^Generating feature pool (base1); all: 0$' errors.err || fail "errors: generated at every word"
nAll=$(sed -n 's/^features pool size: //p' gen.err)
nErr=$(sed -n 's/^features pool size: //p' errors.err)
[ "$nErr" -gt 0 ] && [ "$nErr" -lt "$nAll" ] || fail "errors: pool of $nErr candidates ($nAll at every word)"
grep -q 'final training data error:  0.00:  0.00 (0/490:600), flat' errors.err || fail "errors: final error"

# No training iteration: no pool, no feature, the end evaluations still run.
sed 's/^TrainingIterationsMax = 1/TrainingIterationsMax = 0/' train.par > none.par
run none none.par
[ "$st" = 0 ] || fail "none: status $st"
grep -q 'features pool size' none.err && fail "none: a pool was built"
grep -q 'EOT: VTC test (cont, dbg) data error:' none.err || fail "none: end evaluations"
grep -q '^<FE>' model.txt && fail "none: features in the model"

# A pool file that cannot be read ends training with status 19.
sed 's/^FeatureSugg = pool.txt/FeatureSugg = missing.txt/' read.par > missing.par
run missing missing.par
[ "$st" = 19 ] || fail "missing pool: status $st"
grep -q 'cannot read feature pool: code 99' missing.err || fail "missing pool: message"

# A pool file that ends inside a line was cut: training stops with status 19 before using it.
head -c -5 pool.gen > cut.txt
sed 's/^FeatureSugg = pool.txt/FeatureSugg = cut.txt/' read.par > cut.par
run cut cut.par
[ "$st" = 19 ] || fail "cut pool: status $st"
grep -q 'ReadFeaturesPool: cut.txt is cut off: [0-9]* characters after its last line end' cut.err &&
    grep -q 'cannot read feature pool: code 3315' cut.err || fail "cut pool: message"

# Reading a pool without the iteration's Models setting keeps no line (the global one is not read
# in this mode): training goes on, with a warning that names the setting.
grep -v '^Models0 ' read.par > nomodels.par
run nomodels nomodels.par
[ "$st" = 0 ] || fail "no models: status $st"
grep -Eq 'Warn\(18032\): tag: ReadFeaturesPool: no line of pool.txt kept of [0-9]+: ([0-9]+ counted below MinThrPoolFeature \(2\), )?[0-9]+ general-model lines dropped by Models \(general model off\), [0-9]+ class lines dropped by Models' \
    nomodels.err || { fail "no models: warning"; grep ReadFeaturesPool nomodels.err; }

cli_end "ftag_train: all cases passed"
