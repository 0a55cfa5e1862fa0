# Shared pieces of the CLI tests (tests/cli/*.sh) and of the bench scripts: the test preamble and
# ending, ftag parameter files, a generated tagged corpus and the small morfa dictionary. Sourced,
# never run on its own (CMakeLists.txt leaves this file out of the CLI tests). Sourcing only defines
# functions.

# cli_start: puts the programs under test ($BIN) first on the PATH, makes the temporary directory $T
# (removed at exit) and sets the failure count $fails to 0.
cli_start() {
    export PATH="$BIN:$PATH"
    T=$(mktemp -d)
    trap 'rm -rf "$T"' EXIT
    fails=0
}

# fail MESSAGE: reports a failed check and counts it.
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

# cli_end MESSAGE: ends the script, with status 1 and the count when a check failed, else with
# status 0 and MESSAGE.
cli_end() {
    [ "$fails" = 0 ] || { echo "$fails failures"; exit 1; }
    echo "$1"
    exit 0
}

# ftag_par ORDER [NAME=VALUE...]: writes an ftag parameter file to standard output, one
# "NAME = VALUE" line per parameter of ORDER, in that order:
#   options  the options of a run up to Features (mode, data, segments, thresholds, training);
#   run      options, then the categories and the feature settings (SubTag1..3 to AmbClassIgnore);
#   train    all of these in the order of the training benchmarks, with their defaults: sentence
#            tag ZXz, ambiguity class area 10000, 10000000 generated features counted in batch,
#            suggestions sorted by entropy and not cut, heavy smoothing, multiple passes, lambda
#            at most 8.0.
# NAME=VALUE sets a parameter (a later one wins); an empty VALUE leaves its line out. TagTable,
# InputAC, CutSuggestions, InData and Features have no default and are left out unless set. A name
# that ORDER does not hold is an error.
ftag_par() {
    local order=$1 names name arg
    shift
    local -A val=(
        [Mode]=Train [TagMode]=VTC [TagElemMax]=3 [Beam]=5 [RawExpWeight]=0.9 [InData]=
        [SentTag]='###' [SentForm]='#' [SentLemma]='#' [TagTable]=
        [TrainStart]=0 [TrainLines]=0 [HeldoutStart]=0 [HeldoutLines]=0 [TestStart]=0 [TestLines]=0
        [InputAC]= [MinThrAddFeature]=2 [MinThrPoolFeature]=2 [MinThrClosestFeature]=2 [CombiThr]=10
        [LeftOnly]=no [FeatureArea]=10000 [FeatureSuggSize]=100000 [AmbClassArea]=1000
        [LambdaIterations]=0 [HeavySmoothing]=no [MultiPass]=no [TrainingIterationsMax]=0
        [LambdaMax]=4.0 [LambdaMin]=0.25 [TrainCat]=-1 [Features]=
        [SubTag1]=+POS [SubTag2]=+NUM [SubTag3]=+CASE [FeatureMode]=Generate
        [MaxFeaturesGenerate]=100000 [CountMode]=Individual [Models]=Both [SortSuggestions]=Count
        [CutSuggestions]= [FeatureTemplates]=base [UseInFeatures]=Forms+ACs+Tags [AmbClassIgnore]='~'
        [Threads]= [WordItems]=
    )
    local options='Mode TagMode TagElemMax Beam RawExpWeight InData SentTag SentForm SentLemma TagTable
        TrainStart TrainLines HeldoutStart HeldoutLines TestStart TestLines InputAC MinThrAddFeature
        MinThrPoolFeature MinThrClosestFeature CombiThr LeftOnly FeatureArea FeatureSuggSize
        AmbClassArea LambdaIterations HeavySmoothing MultiPass TrainingIterationsMax LambdaMax LambdaMin
        TrainCat Features'
    case $order in
    options) names=$options ;;
    run) names="$options SubTag1 SubTag2 SubTag3 FeatureMode MaxFeaturesGenerate CountMode Models
        SortSuggestions CutSuggestions FeatureTemplates UseInFeatures AmbClassIgnore" ;;
    train)
        names='Mode TagMode TagElemMax Beam RawExpWeight InData SentTag SentForm SentLemma SubTag1 SubTag2
            SubTag3 TrainStart TrainLines HeldoutStart HeldoutLines TestStart TestLines MinThrAddFeature
            MinThrPoolFeature MinThrClosestFeature CombiThr LeftOnly FeatureArea FeatureSuggSize
            AmbClassArea FeatureMode MaxFeaturesGenerate CountMode Models SortSuggestions CutSuggestions
            FeatureTemplates UseInFeatures Features AmbClassIgnore LambdaIterations HeavySmoothing
            MultiPass TrainingIterationsMax LambdaMax LambdaMin TrainCat Threads WordItems'
        val[SentTag]=ZXz val[AmbClassArea]=10000 val[MaxFeaturesGenerate]=10000000 val[CountMode]=Batch
        val[SortSuggestions]=Entropy val[CutSuggestions]=none val[HeavySmoothing]=yes
        val[MultiPass]=yes val[LambdaMax]=8.0 ;;
    *) echo "ftag_par: unknown order $order" >&2; return 1 ;;
    esac
    for arg; do
        name=${arg%%=*}
        case " $(echo $names) " in
        *" $name "*) [ "$name" != "$arg" ] || { echo "ftag_par: no value in $arg" >&2; return 1; } ;;
        *) echo "ftag_par: $name is no parameter of order $order" >&2; return 1 ;;
        esac
        val[$name]=${arg#*=}
    done
    for name in $names; do
        [ -z "${val[$name]}" ] || printf '%s = %s\n' "$name" "${val[$name]}"
    done
}

# ftag_split EVENTS: the NAME=VALUE words for ftag_par of segments that split EVENTS events into
# training (8/10), held-out (1/10) and test data (the rest), in that order.
ftag_split() {
    local cTrain=$(($1 * 8 / 10)) cHeld=$(($1 / 10))
    echo "TrainLines=$cTrain HeldoutStart=$cTrain HeldoutLines=$cHeld TestStart=$((cTrain + cHeld))" \
        "TestLines=$(($1 - cTrain - cHeld))"
}

# ftag_tagged_corpus TOKENS FORMS SEED [portable]: writes a tagged markup corpus of TOKENS tokens to
# standard output: three categories (POS, NUM, CASE), FORMS word forms of one to three readings,
# sentences of 4 to 16 words whose tags follow a small bigram grammar, so that left context decides
# most ambiguities. The numbers come from awk's own generator seeded with SEED, or, with "portable",
# from a Park-Miller generator started at SEED, which keeps every awk's numbers exact and the same.
ftag_tagged_corpus() {
    awk -v n="$1" -v cForms="$2" -v seed="$3" -v portable="${4:+1}" '
    function rnd() {
        if (portable) { x = (x * 16807) % 2147483647; return x / 2147483647 }
        return rand()
    }
    BEGIN {
        if (portable) x = seed + 0; else srand(seed);
        cForms += 0;
        split("N V A D R P", pos, " ");
        for (f = 0; f < cForms; f++) {
            c = 1 + int(rnd() * rnd() * 3);
            for (j = 0; j < c; j++)
                rd[f, j] = pos[1 + int(rnd() * 6)] substr("SP", 1 + int(rnd() * 2), 1) \
                    substr("nag", 1 + int(rnd() * 3), 1);
            cr[f] = c;
            w = ""; len = 2 + int(rnd() * 6);
            for (j = 0; j < len; j++) w = w substr("abdegiklmnoprstuv", 1 + int(rnd() * 17), 1);
            form[f] = w f;
        }
        print "<doc>"; print "<p>";
        left = n; prev = "D";
        while (left > 0) {
            print "<s>"; len = 4 + int(rnd() * 13);
            for (i = 0; i < len && left > 0; i++) {
                left--;
                f = int(cForms ^ rnd()) - 1; if (f < 0) f = 0;
                # The true reading: the one whose POS follows the previous POS best.
                best = 0;
                for (j = 0; j < cr[f]; j++) {
                    p = substr(rd[f, j], 1, 1);
                    if ((prev == "D" && p == "N") || (prev == "N" && p == "V") ||
                        (prev == "R" && p == "V") || (prev == "A" && p == "N") ||
                        (prev == "V" && p == "D")) best = j;
                }
                line = "<f>" form[f];
                for (j = 0; j < cr[f]; j++)
                    line = line "<MMl src=\"ad\">" form[f] "<MMt src=\"ad\">" rd[f, j];
                print line "<t>" rd[f, best];
                prev = substr(rd[f, best], 1, 1);
            }
        }
        print "</p>"; print "</doc>";
    }'
}

# morfa_dict NAME DIC RULES: in the current directory, builds the dictionary dict/NAME from
# $DATA/DIC and the unknown-word rules rules.cpd from $DATA/RULES; a failure ends the script.
morfa_dict() {
    mkdir -p dict
    dictbuild -o "dict/$1" "$DATA/$2" > /dev/null || { fail "dictbuild $2"; exit 1; }
    cpdbuild -c iso-8859-2 "$DATA/$3" rules.cpd > /dev/null || { fail "cpdbuild $3"; exit 1; }
}

# morfa_par DICTIONARY [RULES]: the base morfa parameters of $DATA/morfa_base.par with that
# dictionary (and those unknown-word rules), to standard output.
morfa_par() {
    sed -e "s|^Dictionary.*|Dictionary = $1|" ${2:+-e "s|^UnknownRules.*|UnknownRules = $2|"} \
        "$DATA/morfa_base.par"
}
