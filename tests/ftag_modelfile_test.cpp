// Model file: the written records and number formats, write-read-write round trips, the header
// records, warnings, the reader's results and its fatal messages with the model file's line numbers.
#include "ftag_modelfile.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "ftag_model.h"
#include "ftag_run_fixture.h"
#include "zb_arg.h"
#include "zb_base.h"
#include "zb_hash.h"
#include "zt_files.h"
#include "zt_tempdir.h"

namespace {

// A process hands back only the low eight bits of its exit status, so the death tests compare
// against the remainder: 18032 - 70 * 256 = 112. The codes 18031 and 13011 used further down are
// reduced the same way, to 111 and 211.
const int kFatal = 18032 % 256;

std::string TempPath(const std::string& sName) {
    return TestTempDir("ftag_modelfile_") + "/" + sName;
}

// The start of a readable model: header and the first category with two values and the class NV.
// Lines 1-5 header, 6-8 category 0, 9-11 the class NV; a record appended comes on line 12.
const std::string kHead = "<Dc>3\n<Dz>50\n<Df>10\n<Da>10\n<Di>#\n";
const std::string kCat0 = "<st>000000000000<d>POS\n<sc>POS<t>N<c>4\n<sc>POS<t>V<c>3\n";
// The declared class count 3 equals the sum of the two joint counts, 2 + 1. Keep them equal when
// editing: a nonzero count that differs from the sum is replaced with a warning, and a sum of 0
// under a nonzero count is fatal.
const std::string kClassNV = "<AC>POS<a>NV<c>3\n<Aj>POS<a>NV<t>N<c>2\n<Aj>POS<a>NV<t>V<c>1\n";
const std::string kPre = kHead + kCat0 + kClassNV;
// Declares one term, so a complete feature is kFeat followed by exactly one kTerm. It predicts the
// single value N, which is why no <fc> records follow; with <y>* the reader demands them before
// the first term.
const std::string kFeat = "<FE>POS<a>NV<x>1<c>2<w>1.5<y>N\n";
// The index is fixed at <i>0. Tests that repeat this record under one feature therefore give wrong
// indexes from the second term on, which the reader reports and ignores.
const std::string kTerm = "<Fx>POS<a>NV<i>0<p>-1<v><d>POS<t>N\n";

// One refused model text. The message is matched as a regular expression inside the death test's
// error output, so brackets, parentheses and plus signs that are meant literally are escaped in
// the tables.
struct fatalCase {
    const char* pszName;
    std::string sText;
    const char* pszMessage;  // regular expression
};

// Fixture with a blank model per test and one model file path that both writing and reading use,
// so a test can write a model and read it back, or put text at that path with ReadText. The
// parameter file with the category names is shared by the whole suite.
struct ModelFileTest : testing::Test {
    std::unique_ptr<modelRecType> pm{new modelRecType()};
    std::string sModel = TempPath("model.txt");

    // The parameter file supplies the names of categories that a model file leaves out, and their
    // sign becomes the active flag: after reading, POS with + has fActive 1 and NUM with - has 0.
    // The program name set here is the "ftag" that starts the expected progress line.
    static void SetUpTestSuite() {
        std::string sArgs = TempPath("mf.par");
        WriteFile(sArgs, "SubTag1 = +POS\nSubTag2 = +GEN\nSubTag3 = -NUM\n");
        zb_ArgOpen(sArgs.c_str());
        zb_StrCopy(zt_run.szArgs, sizeof(zt_run.szArgs), sArgs.c_str());
        zb_StrCopy(zt_run.szPN, sizeof(zt_run.szPN), "ftag");
    }
    void SetUp() override { NewModel(pm.get()); }
    void TearDown() override { FreeModel(pm.get()); }

    // Overwrites the record without releasing anything it points to, so a model that already owns
    // areas has to go through FreeModel first. The category count of 3 matches the parameter file
    // and is what a <Dc> record is checked against.
    void NewModel(modelRecType* p) {
        *p = modelRecType();
        // Called after the blank record is assigned, so that nothing it may set in the model is
        // wiped again.
        UseTestRun(p);
        p->cTagElem = 3;
        zb_StrCopy(p->szModelFile, sizeof(p->szModelFile), sModel.c_str());
    }
    // Reads the written model into p with the categories sCat, GEN and NUM (the parameter file of a
    // name is read once: one per category name).
    int ReadWithFirstCategory(modelRecType* p, const std::string& sCat) {
        // The category name is part of the file name, which gives each name a parameter file of
        // its own. The model text itself comes from sModel, so the caller must have written a
        // model there before the call.
        std::string sArgs = TempPath("cat-" + sCat + ".par");
        WriteFile(sArgs, "SubTag1 = +" + sCat + "\nSubTag2 = +GEN\nSubTag3 = -NUM\n");
        zb_ArgOpen(sArgs.c_str());
        // Kept as a string copy because the next line overwrites the buffer. The suite's own file
        // name is put back after reading, so later reads find the categories POS, GEN and NUM
        // again.
        std::string sArgsPrev = zt_run.szArgs;
        zb_StrCopy(zt_run.szArgs, sizeof(zt_run.szArgs), sArgs.c_str());
        UseTestRun(p);
        NewModel(p);
        int iRead = ReadModel(p);
        zb_StrCopy(zt_run.szArgs, sizeof(zt_run.szArgs), sArgsPrev.c_str());
        return iRead;
    }
    // Replaces the model file and reads it into the fixture's model. Several tests call this
    // repeatedly with no FreeModel in between and still expect exact results, such as one feature
    // after each of four reads, so they rely on ReadModel starting afresh on a used model.
    int ReadText(const std::string& sText) {
        WriteFile(sModel, sText);
        return ReadModel(pm.get());
    }
};

// ---- A model built in memory -----------------------------------------------------------------------

const char* Intern(modelRecType* p, const char* psz) {
    // Returns the store's own copy of the text, so equal texts give the same pointer. The tests
    // depend on that: Dump compares pszY with pszEmpty and the class names by address. The string
    // store must exist before the first call.
    const char* pszIn = nullptr;
    zb_HashMemberPtr(p->phStrArea, psz, &pszIn);
    return pszIn;
}

// Appends a class to the shared class area. The classes of one category must be added one after
// another, because a category records only its first index and a count: here POS takes 0 and 1,
// GEN 2 and NUM 3. The area's capacity is not checked.
acRecType* AddClass(modelRecType* p, int iCat, const char* psz, std::vector<long> vJoint) {
    teRecType* pte = &p->rgteTagElem[iCat];
    acRecType* pac = &p->rgacAmbClassArea[p->cAmbClass];
    pac->pszAmbClass = Intern(p, psz);
    pac->fGlobalAC = IsGlobalACName(p, psz);
    // The counts run parallel to the characters of the class name. For a global class the prefix
    // takes the first places: "##NV" with {0, 0, 4, 3} means N 4 and V 3, and the total becomes 7.
    // The total is accumulated, so the record must start at zero.
    for (size_t j = 0; j < vJoint.size(); j++) pac->rgclCntJoint[j] = vJoint[j], pac->clCnt += vJoint[j];
    // Tests the old count while raising it, so only the category's first class sets the start
    // index. This has to come before cAmbClass of the model is raised below, or the index would
    // point one class too far.
    if (pte->cAmbClass++ == 0) pte->iAmbClassFirst = static_cast<int>(p->cAmbClass);
    p->cAmbClass++;
    return pac;
}

// One context term in the order AddFeature copies it: position, search condition item and value,
// tested item and value. Terms at a fixed position carry -1 and an empty string as their
// condition.
struct termInitRecType {
    int iPos, iCondItem;
    const char* pszCond;
    int iItem;
    const char* pszItem;
};

// A feature linked at the head of its class's chain, as training links it.
void AddFeature(modelRecType* p, int iCat, acRecType* pac, const char* pszY, double dLambda,
                std::vector<long> vCounts, std::vector<termInitRecType> vTerms) {
    // Features are addressed by their index in the feature area, not by pointer; the chains hold
    // these indexes and end at -1.
    long il = p->cFeature++;
    fdRecType* pfd = &p->rgfdFeatureArea[il];
    InitFeatureRec(pfd);
    pfd->ilFeature = il;
    pfd->iTagElem = iCat;
    pfd->pacOfFeature = pac;
    pfd->pszACFeature = pac->pszAmbClass;
    // Counts every character of the class name, the global prefix included, so "##NV" gives 4. The
    // same number sizes the count array below and bounds the loop in Dump.
    pfd->cValue = static_cast<int>(strlen(pac->pszAmbClass));
    pfd->pszY = Intern(p, pszY);
    pfd->dLambda = dLambda;
    // Allocated for every feature, also for those that predict a single value and get no counts;
    // their array stays zero and they are written with <c>0. Otherwise the total is the sum of the
    // counts, for example 2 + 1 = 3.
    pfd->rgclCntTagElemGivenFeature[1] = static_cast<long*>(calloc(pfd->cValue, sizeof(long)));
    for (size_t j = 0; j < vCounts.size(); j++)
        pfd->rgclCntTagElemGivenFeature[1][j] = vCounts[j], pfd->rgclCnt[1] += vCounts[j];
    // There is no bounds check here. The reader accepts at most five terms per feature, and the
    // largest feature in BuildModel uses all five.
    for (const termInitRecType& t : vTerms) {
        ctxTermRecType* pctx = &pfd->rgctx[pfd->cCtxTerm++];
        *pctx = {t.iPos, t.iCondItem, Intern(p, t.pszCond), t.iItem, Intern(p, t.pszItem)};
    }
    // The newest feature becomes the head, so a chain lists features in the reverse of the order
    // they were added. The reader links the same way, which is why each write and read turns every
    // chain round.
    pfd->ilFeatureNext = pac->ilFeatureFirst;
    pac->ilFeatureFirst = il;
}

// Three categories POS (N, V), GEN (M, F) and NUM (S) with global classes, the class NV of POS with
// four features of every kind of term that training produces, and one feature of the global class.
void BuildModel(modelRecType* p) {
    // The string store comes first, since each name, value and term below is interned in it. The
    // empty string follows at once, because its address is what marks a feature that covers all
    // values.
    p->phStrArea = zb_HashNew(1000, 10000, 4000);
    p->pszEmpty = Intern(p, "");
    AllocTagElems(p);
    // Room for ten of each is enough for the four classes and five features built here and for the
    // two features the word item test adds.
    AllocAmbClassArea(p, 10);
    AllocFeatureArea(p, 10);
    const char* rgpszName[] = {"POS", "GEN", "NUM"};
    for (int i = 0; i < 3; i++) p->rgpszTagElemName[i] = Intern(p, rgpszName[i]);
    // NUM is not activated, in agreement with its minus sign in the parameter file. Dump prints
    // the flag, so a different choice here would break the comparison with the model read back.
    p->rgteTagElem[0].fActive = p->rgteTagElem[1].fActive = 1;
    strcpy(p->szACIgnore, "#");
    strcpy(p->szTrainingData, "train.sgml");
    strcpy(p->szFeaturePool, "pool.txt");
    p->clTrainingSize = 7;
    // Three different values, so that a mix-up between the records <Dh>, <Dk> and <Dl>, which
    // carry them in this order, shows in the written file.
    p->cClosestThr = 2, p->cPoolThr = 3, p->cThrMin = 4;
    // Counts are indexed by the value's character and written in character order, whatever the
    // order of assignment: for GEN the file lists F before M.
    p->rgteTagElem[0].rgclCntValue['N'] = 4, p->rgteTagElem[0].rgclCntValue['V'] = 3;
    p->rgteTagElem[1].rgclCntValue['M'] = 5, p->rgteTagElem[1].rgclCntValue['F'] = 2;
    p->rgteTagElem[2].rgclCntValue['S'] = 7;
    acRecType* pacG0 = AddClass(p, 0, "##NV", {0, 0, 4, 3});
    acRecType* pacNV = AddClass(p, 0, "NV", {2, 1});
    AddClass(p, 1, "##FM", {0, 0, 2, 5});
    AddClass(p, 2, "##S", {0, 0, 7});
    // The expected text in the first writing test shows how the codes map. Items 0, 32 and 64 plus
    // the category number give the value <t>, the class <a> and a class member <e>; 126 is FORM,
    // 127 and 125 are LEMMA with <t> and <a>, 124 and 123 are TAG with <t> and <a>.
    AddFeature(p, 0, pacNV, "", 0.5, {2, 1}, {{-1, -1, "", 0, "N"}, {0, -1, "", 126, "dog"}});
    // Positions 127 and -127 are searches, written as a bare + or - followed by their condition,
    // while 1 is the fixed position +1. The term {127, 32, "NV", 64, "V"} thus becomes
    // <p>+<d>POS<a>NV<v><d>POS<e>V.
    AddFeature(p, 0, pacNV, "N", 1.25, {},
               {{127, 32, "NV", 64, "V"}, {-127, 0, "N", 124, "NVS"}, {1, -1, "", 32, "NV"}});
    // Uses the full five terms and the outermost fixed positions, 124 and -124; the reader refuses
    // 125. Position -128 is written as <p>@ with neither condition nor item.
    AddFeature(p, 0, pacNV, "V", -2.0, {},
               {{124, -1, "", 0, "V"},
                {-124, -1, "", 34, "##S"},
                {-128, -1, "", -1, ""},
                {127, 126, "dog", 127, "be"},
                {-127, 127, "be", 123, "x"}});
    AddFeature(p, 0, pacNV, "N", 3.0, {}, {{-127, 125, "x", 125, "y"}});
    // A feature of the global class: its counts start with two zeros for the prefix, so N has 3
    // and V has 2, and the total written is 5.
    AddFeature(p, 0, pacG0, "", 1.0, {0, 0, 3, 2}, {{0, -1, "", 66, "S"}});
}

// The model's content as text, features in chain order (or reversed), strings by text.
std::string Dump(const modelRecType* p, bool fReversed = false) {
    // Two models compare equal when these texts are equal. Strings are printed by content, because
    // each model has its own store and the addresses differ, while links inside one model are
    // checked by address and printed as flags.
    std::ostringstream os;
    os << p->szTrainingData << "|" << p->szFeaturePool << "|" << p->szACIgnore << "|" << p->clTrainingSize
       << "|" << p->cClosestThr << "|" << p->cPoolThr << "|" << p->cThrMin << "|" << p->cAmbClass << "|"
       << p->cFeature << "\n";
    for (int i = 0; i < p->cTagElem; i++) {
        const teRecType* pte = &p->rgteTagElem[i];
        os << "cat " << p->rgpszTagElemName[i] << " " << pte->fActive << ":";
        for (int ch = 0; ch < 256; ch++)
            if (pte->rgclCntValue[ch]) os << " " << char(ch) << "=" << pte->rgclCntValue[ch];
        os << "\n";
        for (int k = 0; k < pte->cAmbClass; k++) {
            const acRecType* pac = &p->rgacAmbClassArea[pte->iAmbClassFirst + k];
            os << " class " << pac->pszAmbClass << " g" << pac->fGlobalAC << " " << pac->clCnt << ":";
            // Prints all the slots, not just those the class name covers, so a count that landed
            // behind the name makes the texts differ.
            for (int j = 0; j <= FT_AC_MAX; j++) os << " " << pac->rgclCntJoint[j];
            os << "\n";
            std::vector<const fdRecType*> v;
            for (long il = pac->ilFeatureFirst; il != -1; il = p->rgfdFeatureArea[il].ilFeatureNext)
                v.push_back(&p->rgfdFeatureArea[il]);
            // A model read from a file has each chain turned round against the model that was
            // written. Reversing here lets a model read once be compared with its original.
            if (fReversed) std::reverse(v.begin(), v.end());
            for (const fdRecType* pfd : v) {
                char szLambda[40];
                // Seventeen significant digits identify a double exactly, so even a change in the
                // last bit of a weight during writing or reading shows up.
                snprintf(szLambda, sizeof(szLambda), "%.17g", pfd->dLambda);
                // Prints 11 when the feature points back to the class whose chain it hangs on and
                // shares that class's interned name. Any other pair of digits means a link was not
                // restored.
                os << "  fe " << pfd->iTagElem << " " << (pfd->pacOfFeature == pac)
                   << (pfd->pszACFeature == pac->pszAmbClass)
                   << " y=" << (pfd->pszY == p->pszEmpty ? "*" : pfd->pszY) << " w=" << szLambda
                   << " v=" << pfd->cValue << " c=" << pfd->rgclCnt[1] << ":";
                // Counts per value are compared only for features covering all values, since only
                // these get <fc> records in the file.
                if (pfd->pszY == p->pszEmpty)
                    for (int j = 0; j < pfd->cValue; j++)
                        os << " " << pfd->rgclCntTagElemGivenFeature[1][j];
                for (int t = 0; t < pfd->cCtxTerm; t++) {
                    const ctxTermRecType& c = pfd->rgctx[t];
                    os << " [" << c.iPos << "," << c.iCondItem << "," << c.pszCondValue << "," << c.iItem
                       << "," << c.pszItemValue << "]";
                }
                os << "\n";
            }
        }
    }
    return os.str();
}

// ---- Writing ------------------------------------------------------------------------------------------

TEST_F(ModelFileTest, WritesRecordsInOrderAndFormats) {
    BuildModel(pm.get());
    testing::internal::CaptureStderr();
    ASSERT_EQ(WriteModel(pm.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ftag: writing model to file " + sModel + "...\n");
    EXPECT_EQ(pm->hModelFile, 0);
    std::string s = ReadFile(sModel);
    char szDz[40];
    // The string store size is taken from the model, as it depends on how many different strings
    // were interned. The sizes <Df>5 and <Da>4 in the expected text are the records in use, not
    // the ten allocated.
    snprintf(szDz, sizeof(szDz), "<Dz>%ld\n", pm->phStrArea->cRecs);
    // Weights take 24 characters, filled with zeros on the left and with 16 decimals; a minus sign
    // uses one of the places, as in -000002.0000000000000000. Within a class the features come in
    // chain order, so those of NV start with the one added last.
    std::string sExpected = "<tagmodel>ends with /tagmodel\n<Dn>" + sModel +
                            "\n<Dt>train.sgml\n<Dp>pool.txt\n<Ds>7\n<Dc>3\n" + szDz +
                            "<Df>5\n<Da>4\n<Dh>2\n<Dk>3\n<Dl>4\n<Di>#\n"
                            "<st>000000000000<d>POS\n<sc>POS<t>N<c>4\n<sc>POS<t>V<c>3\n"
                            "<AC>POS<a>##NV<c>7\n<Aj>POS<a>##NV<t>N<c>4\n<Aj>POS<a>##NV<t>V<c>3\n"
                            "<FE>POS<a>##NV<x>1<c>5<w>0000001.0000000000000000<y>*\n"
                            "<fc>POS<a>##NV<t>N<c>3\n<fc>POS<a>##NV<t>V<c>2\n"
                            "<Fx>POS<a>##NV<i>0<p>0<v><d>NUM<e>S\n"
                            "<AC>POS<a>NV<c>3\n<Aj>POS<a>NV<t>N<c>2\n<Aj>POS<a>NV<t>V<c>1\n"
                            "<FE>POS<a>NV<x>1<c>0<w>0000003.0000000000000000<y>N\n"
                            "<Fx>POS<a>NV<i>0<p>-<d>LEMMA<a>x<v><d>LEMMA<a>y\n"
                            "<FE>POS<a>NV<x>5<c>0<w>-000002.0000000000000000<y>V\n"
                            "<Fx>POS<a>NV<i>0<p>+124<v><d>POS<t>V\n"
                            "<Fx>POS<a>NV<i>1<p>-124<v><d>NUM<a>##S\n"
                            "<Fx>POS<a>NV<i>2<p>@\n"
                            "<Fx>POS<a>NV<i>3<p>+<d>FORM<g>dog<v><d>LEMMA<t>be\n"
                            "<Fx>POS<a>NV<i>4<p>-<d>LEMMA<t>be<v><d>TAG<a>x\n"
                            "<FE>POS<a>NV<x>3<c>0<w>0000001.2500000000000000<y>N\n"
                            "<Fx>POS<a>NV<i>0<p>+<d>POS<a>NV<v><d>POS<e>V\n"
                            "<Fx>POS<a>NV<i>1<p>-<d>POS<t>N<v><d>TAG<t>NVS\n"
                            "<Fx>POS<a>NV<i>2<p>+1<v><d>POS<a>NV\n"
                            "<FE>POS<a>NV<x>2<c>3<w>0000000.5000000000000000<y>*\n"
                            "<fc>POS<a>NV<t>N<c>2\n<fc>POS<a>NV<t>V<c>1\n"
                            "<Fx>POS<a>NV<i>0<p>-1<v><d>POS<t>N\n"
                            "<Fx>POS<a>NV<i>1<p>0<v><d>FORM<g>dog\n"
                            "<st>000000000001<d>GEN\n<sc>GEN<t>F<c>2\n<sc>GEN<t>M<c>5\n"
                            "<AC>GEN<a>##FM<c>7\n<Aj>GEN<a>##FM<t>F<c>2\n<Aj>GEN<a>##FM<t>M<c>5\n"
                            "<st>000000000002<d>NUM\n<sc>NUM<t>S<c>7\n"
                            "<AC>NUM<a>##S<c>7\n<Aj>NUM<a>##S<t>S<c>7\n</tagmodel>\n";
    EXPECT_EQ(s, sExpected);
}

TEST_F(ModelFileTest, ReadWriteReadGivesTheSameModelWithFeaturesReversed) {
    // The description is taken before writing and serves as the reference for both comparisons:
    // reversed after one reading, in plain order after two.
    BuildModel(pm.get());
    std::string sOrig = Dump(pm.get());
    testing::internal::CaptureStderr();
    WriteModel(pm.get());
    std::string s1 = ReadFile(sModel);

    std::unique_ptr<modelRecType> pm2(new modelRecType());
    UseTestRun(pm2.get());
    NewModel(pm2.get());
    ASSERT_EQ(ReadModel(pm2.get()), 0);
    EXPECT_EQ(pm2->hFeaturePool, -1);
    EXPECT_EQ(Dump(pm2.get(), true), sOrig);
    // Every string of the model is interned in the new store.
    EXPECT_EQ(Intern(pm2.get(), "NV"), pm2->rgacAmbClassArea[1].pszAmbClass);
    EXPECT_EQ(Intern(pm2.get(), "POS"), pm2->rgpszTagElemName[0]);

    // Overwrites the file that pm wrote, since both models use the same path. The text has to
    // differ from the first one because the four features of NV now stand in the opposite order.
    WriteModel(pm2.get());
    std::string s2 = ReadFile(sModel);
    EXPECT_NE(s2, s1);
    // The model is freed and read again without NewModel, so the test also relies on FreeModel
    // leaving the model file's name in place.
    FreeModel(pm2.get());
    ASSERT_EQ(ReadModel(pm2.get()), 0);
    WriteModel(pm2.get());
    std::string s3 = ReadFile(sModel);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Dump(pm2.get()), sOrig);
    // Twice reversed is the original order: the same file but for the store size it declares.
    auto fnNoDz = [](std::string s) { return s.erase(s.find("<Dz>"), s.find("<Df>") - s.find("<Dz>")); };
    EXPECT_EQ(fnNoDz(s3), fnNoDz(s1));
    FreeModel(pm2.get());
}

// The text with the characters that regular expressions give a meaning quoted.
std::string RegexQuoted(const std::string& s) {
    std::string sOut;
    for (char ch : s) {
        // The angle brackets of the tags are deliberately not in this list: GNU regular
        // expressions read a backslash before < or > as the edge of a word, so quoting them would
        // stop the match.
        if (strchr("[](){}.*+?^$|\\", ch)) sOut += '\\';
        sOut += ch;
    }
    return sOut;
}

// A written model is marked as one that ends with "</tagmodel>": cut anywhere, it is refused as
// incomplete, with the place where it ends, instead of reading as a smaller model.
TEST_F(ModelFileTest, WrittenModelCutAnywhereIsRefused) {
    BuildModel(pm.get());
    testing::internal::CaptureStderr();
    WriteModel(pm.get());
    testing::internal::GetCapturedStderr();
    const std::string sWhole = ReadFile(sModel);
    // Thirty is the length of the first line with its line end. The mark has to be the very first
    // record, or files cut early would not be recognised as incomplete.
    ASSERT_EQ(sWhole.compare(0, 30, "<tagmodel>ends with /tagmodel\n"), 0);
    std::unique_ptr<modelRecType> pm2(new modelRecType());
    UseTestRun(pm2.get());
    NewModel(pm2.get());
    testing::internal::CaptureStderr();
    ASSERT_EQ(ReadModel(pm2.get()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ln 1] model: <tagmodel>ends with /tagmodel"),
              std::string::npos);
    FreeModel(pm2.get());
    // Cut after every line, and within every line; the cut file ends on its last line.
    int cLine = 0;
    // The bound leaves out the final line end, so the complete file is never tried as a cut one.
    // It also means another line always follows, and the search for ichNext below finds its end.
    for (size_t ich = 0; ich < sWhole.size() - 1; ich++) {
        if (sWhole[ich] != '\n') continue;
        cLine++;
        std::string sCut = sWhole.substr(0, ich + 1);
        // The message quotes only the last tag and its text, not the whole line: for
        // <sc>POS<t>N<c>4 that is <c>4. The length leaves off the line end.
        size_t ichLast = sCut.rfind('<');
        std::string sLast = sCut.substr(ichLast, sCut.size() - 1 - ichLast);
        SCOPED_TRACE(sLast);
        // The death test reads in a child process that then exits, so the model of the test itself
        // is unchanged for the next cut.
        EXPECT_EXIT(ReadText(sCut), testing::ExitedWithCode(kFatal),
                    "\\[ln " + std::to_string(cLine) + "\\] model: incomplete model: the file ends after " +
                        RegexQuoted(sLast) + " without its closing </tagmodel>");
        // The second cut falls halfway into the next line: if that line starts at offset 30 and
        // ends at 60, 45 characters are kept. Which check fails first depends on where the record
        // breaks, so the pattern accepts any fatal message that names a line.
        size_t ichNext = sWhole.find('\n', ich + 1);
        EXPECT_EXIT(ReadText(sWhole.substr(0, (ich + 1 + ichNext) / 2)), testing::ExitedWithCode(kFatal),
                    "App: Fatal\\(18032\\): tag: \\[ln [0-9]+\\] model: ");
    }
    // Makes sure the loop really tried many cuts; without line ends in the text it would pass
    // without testing anything.
    EXPECT_GT(cLine, 40);
}

// Models without the mark (written earlier, or by hand) read as before; one that holds fewer
// features or classes than its header declares draws a warning, as one with fewer categories does.
TEST_F(ModelFileTest, UnmarkedModelHoldingLessThanDeclaredWarns) {
    // The second text starts with <tagmodel> too, but with other words, so it does not count as
    // marked. The warning names the line after the last record: the third text has 5 + 3 + 3 + 2 +
    // 2 = 15 lines and reports 16, the fourth has 13 and reports 14.
    struct {
        std::string sText;
        const char* pszWarning;  // none: no warning about missing records
    } rgCase[] = {
        {"<Dc>3\n<Dz>50\n<Df>1\n<Da>1\n<Di>#\n" + kCat0 + kClassNV + kFeat + kTerm +
             "<st>1<d>GEN\n<st>2<d>NUM\n",
         nullptr},
        {"<tagmodel>ends with a feature\n<Dc>3\n<Dz>50\n<Df>1\n<Da>1\n<Di>#\n" + kCat0 + kClassNV + kFeat +
             kTerm + "<st>1<d>GEN\n<st>2<d>NUM\n",
         nullptr},
        {"<Dc>3\n<Dz>50\n<Df>2\n<Da>1\n<Di>#\n" + kCat0 + kClassNV + kFeat + kTerm +
             "<st>1<d>GEN\n<st>2<d>NUM\n",
         "[ln 16] model: the file holds fewer records than its header declares: 1 of 2 features (<Df>), "
         "1 of 1 classes (<Da>)"},
        {"<Dc>3\n<Dz>50\n<Df>1\n<Da>3\n<Di>#\n" + kCat0 + kClassNV + kFeat + kTerm,
         "[ln 14] model: the file holds fewer records than its header declares: 1 of 1 features (<Df>), "
         "1 of 3 classes (<Da>)"},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.sText);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadText(c.sText), 0);
        std::string sErr = testing::internal::GetCapturedStderr();
        if (c.pszWarning)
            EXPECT_NE(sErr.find(c.pszWarning), std::string::npos) << sErr;
        else
            EXPECT_EQ(sErr.find("fewer records"), std::string::npos) << sErr;
        EXPECT_EQ(pm->cFeature, 1);
    }
}

// A category may be called FORM, the name of the form item: the marker after the name tells the
// category's values and classes ("<t>", "<a>", "<e>") from a form ("<g>").
TEST_F(ModelFileTest, CategoryCalledFormReadsBack) {
    BuildModel(pm.get());
    // Only the name table changes. Terms refer to categories by item code, so the rest of the
    // model, including the term that tests the real form item 126, stays as built.
    pm->rgpszTagElemName[0] = Intern(pm.get(), "FORM");
    std::string sOrig = Dump(pm.get());
    testing::internal::CaptureStderr();
    WriteModel(pm.get());
    testing::internal::GetCapturedStderr();
    std::string s = ReadFile(sModel);
    ASSERT_NE(s.find("<Fx>FORM<a>NV<i>1<p>0<v><d>FORM<g>dog\n"), std::string::npos);
    ASSERT_NE(s.find("<Fx>FORM<a>NV<i>0<p>+<d>FORM<a>NV<v><d>FORM<e>V\n"), std::string::npos);

    std::unique_ptr<modelRecType> pm2(new modelRecType());
    ASSERT_EQ(ReadWithFirstCategory(pm2.get(), "FORM"), 0);
    EXPECT_EQ(Dump(pm2.get(), true), sOrig);
    FreeModel(pm2.get());
}

// Shapes, suffixes, lexicon tags, sentences, runs of capitals and guesses are written as the items
// SHAPE, SUFFIX, LEXTAG, SENT, CAPS and GUESS with the marker "<g>", as conditions and as tested items.
// A model read with them marks the word items it uses, so that its data lines get them; a category of
// any of these names still reads back by its markers. A model trained with lexicon tags or guesses
// writes its lexicon and its guesses in the header, by form and by ending key, and reads them back.
TEST_F(ModelFileTest, WordItemsReadBackAndMarkTheModel) {
    for (const char* pszCat : {"POS", "SHAPE", "SUFFIX", "LEXTAG", "SENT", "CAPS", "GUESS"}) {
        SCOPED_TRACE(pszCat);
        BuildModel(pm.get());
        pm->rgpszTagElemName[0] = Intern(pm.get(), pszCat);
        // Index 1 is the class NV, the second one BuildModel adds; index 0 is the global class of
        // the same category.
        acRecType* pacNV = &pm->rgacAmbClassArea[1];
        AddFeature(pm.get(), 0, pacNV, "V", 2.0, {},
                   {{0, -1, "", FT_ITEM_SUFFIX, "ing"},
                    {127, FT_ITEM_SHAPE, "Aa", FT_ITEM_SUFFIX, "ity"},
                    {-1, -1, "", FT_ITEM_LEXTAG, "NVS"},
                    {1, -1, "", FT_ITEM_SENT, "4-6."},
                    {-1, -1, "", FT_ITEM_CAPS, "S2b"}});
        AddFeature(pm.get(), 0, pacNV, "N", 1.5, {}, {{1, -1, "", FT_ITEM_GUESS, "NVP"}});
        pm->fWordItems = FT_WORD_LEXTAG | FT_WORD_GUESS;
        // The lexicon is keyed by the address of an interned form, so a lookup must use a string
        // from the same store. The guesses below are keyed by text and need no interned key.
        pm->pmapLexTag = new std::unordered_map<const char*, const char*>{
            {Intern(pm.get(), "runs"), Intern(pm.get(), "VVS")},
            {Intern(pm.get(), "dogs"), Intern(pm.get(), "NVP")}};
        pm->pmapGuess = new std::unordered_map<std::string, const char*>{{"aing", Intern(pm.get(), "VVS")},
                                                                         {"a", Intern(pm.get(), "NVP")}};
        std::string sOrig = Dump(pm.get());
        testing::internal::CaptureStderr();
        WriteModel(pm.get());
        testing::internal::GetCapturedStderr();
        std::string s = ReadFile(sModel);
        std::string sCat = pszCat;
        ASSERT_NE(s.find("<Fx>" + sCat + "<a>NV<i>0<p>0<v><d>SUFFIX<g>ing\n"), std::string::npos);
        ASSERT_NE(s.find("<Fx>" + sCat + "<a>NV<i>1<p>+<d>SHAPE<g>Aa<v><d>SUFFIX<g>ity\n"),
                  std::string::npos);
        ASSERT_NE(s.find("<Fx>" + sCat + "<a>NV<i>2<p>-1<v><d>LEXTAG<g>NVS\n"), std::string::npos);
        ASSERT_NE(s.find("<Fx>" + sCat + "<a>NV<i>3<p>+1<v><d>SENT<g>4-6.\n"), std::string::npos);
        ASSERT_NE(s.find("<Fx>" + sCat + "<a>NV<i>4<p>-1<v><d>CAPS<g>S2b\n"), std::string::npos);
        ASSERT_NE(s.find("<Fx>" + sCat + "<a>NV<i>0<p>+1<v><d>GUESS<g>NVP\n"), std::string::npos);
        // Both lists are expected in alphabetical order although the maps are unordered and filled
        // the other way round here. The output must not depend on hash order, or equal models
        // would give different files.
        ASSERT_NE(s.find("<Di>#\n<Dw>dogs<t>NVP\n<Dw>runs<t>VVS\n<Dg>a<t>NVP\n<Dg>aing<t>VVS\n<st>"),
                  std::string::npos);

        std::unique_ptr<modelRecType> pm2(new modelRecType());
        ASSERT_EQ(ReadWithFirstCategory(pm2.get(), sCat), 0);
        EXPECT_EQ(Dump(pm2.get(), true), sOrig);
        // The built model had only the lexicon tag and guess flags set. The other four come from
        // the items its terms use as condition or tested item, which the reader has to collect.
        EXPECT_EQ(
            FT_WORD_SHAPE | FT_WORD_SUFFIX | FT_WORD_LEXTAG | FT_WORD_SENT | FT_WORD_CAPS | FT_WORD_GUESS,
            pm2->fWordItems);
        ASSERT_NE(nullptr, pm2->pmapLexTag);
        // Copied into an ordered map of strings, because the keys read back are addresses in
        // another store and could not be compared with literals directly.
        std::map<std::string, std::string> mapRead;
        for (const auto& kv : *pm2->pmapLexTag) mapRead[kv.first] = kv.second;
        EXPECT_EQ((std::map<std::string, std::string>{{"dogs", "NVP"}, {"runs", "VVS"}}), mapRead);
        ASSERT_NE(nullptr, pm2->pmapGuess);
        mapRead.clear();
        for (const auto& kv : *pm2->pmapGuess) mapRead[kv.first] = kv.second;
        EXPECT_EQ((std::map<std::string, std::string>{{"a", "NVP"}, {"aing", "VVS"}}), mapRead);
        // Both models are released in each round, since BuildModel and NewModel overwrite the
        // pointers of the previous round.
        FreeModel(pm2.get());
        FreeModel(pm.get());
        NewModel(pm.get());
    }
}

TEST_F(ModelFileTest, WriteFatalCases) {
    BuildModel(pm.get());
    // An item code the writer has no name for. The change is made in the test's process and each
    // fatal call runs in a child, so the code must be put back before the next case.
    pm->rgfdFeatureArea[1].rgctx[0].iItem = 99;
    EXPECT_EXIT(WriteModel(pm.get()), testing::ExitedWithCode(18031 % 256),
                "App: Fatal\\(18031\\): ftag: Wrong iClosestConditionElem: 99");
    pm->rgfdFeatureArea[1].rgctx[0].iItem = 0;
    pm->rgfdFeatureArea[1].rgctx[1].iCondItem = 64;  // no search condition tests class membership
    EXPECT_EXIT(WriteModel(pm.get()), testing::ExitedWithCode(18031 % 256),
                "Wrong iClosestConditionElem: 64");
    // The directory "none" does not exist, so opening fails. The bad condition item 64 is still in
    // the model, so the case also shows that the file is opened before any term is written.
    strcpy(pm->szModelFile, TempPath("none/model.txt").c_str());
    EXPECT_EXIT(WriteModel(pm.get()), testing::ExitedWithCode(13011 % 256), "Cannot open output file: ");
}

// ---- Reading: results and accepted variants ---------------------------------------------------------

TEST_F(ModelFileTest, ReaderResults) {
    strcpy(pm->szModelFile, TempPath("missing.txt").c_str());
    // A missing file and an empty one give the same result, 99, and neither ends the program.
    EXPECT_EQ(ReadModel(pm.get()), 99) << "missing file";
    strcpy(pm->szModelFile, sModel.c_str());
    EXPECT_EQ(ReadText(""), 99) << "empty file";
    // Shows the length limit of a tag's text: 246 characters end the reading with result 2, while
    // the 245 characters tried below, after a full header, are accepted.
    EXPECT_EQ(ReadText("<Dt>" + std::string(246, 'a') + "\n"), 2);
    EXPECT_EQ(pm->rgacAmbClassArea, nullptr);
    // Here the tag name itself is too long, which gives result 1. Text in front of the first tag,
    // as in the last case of this test, gives 101.
    EXPECT_EQ(ReadText("<D" + std::string(244, 't') + ">x\n"), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadText(kHead + "<Dt>" + std::string(245, 'a') + "\n"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadText("x<Dc>3"), 101);
}

// A model without categories gets them from the parameter file as at the first "<st>"; one without
// the area definitions that loading needs (the string store above all) is refused at reading.
TEST_F(ModelFileTest, ModelWithoutCategoriesNeedsItsAreas) {
    const fatalCase rgCase[] = {
        {"comments only", "\n  <comment>nothing here</comment>\n",
         "\\[ln 3\\] model: Definition\\(s\\) missing: <Dz> <Df> <Da>\n"},
        {"blank lines only", "\n\n", "\\[ln 3\\] model: Definition\\(s\\) missing: <Dz> <Df> <Da>\n"},
        {"no string area", "<Dc>3\n<Df>1\n<Da>1\n", "\\[ln 4\\] model: Definition\\(s\\) missing: <Dz>\n"},
        {"areas missing before the end", "<Dz>9\n</tagmodel>\n",
         "\\[ln 3\\] model: Definition\\(s\\) missing: <Df> <Da>\n"},
    };
    for (const fatalCase& c : rgCase) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EXIT(ReadText(c.sText), testing::ExitedWithCode(kFatal),
                    std::string("App: Fatal\\(18032\\): tag: ") + c.pszMessage);
    }
    testing::internal::CaptureStderr();
    ASSERT_EQ(ReadText("<Dc>3\n<Dz>50\n<Df>1\n<Da>1\n<Di>#\n"), 0);
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(sErr.find("model: Max # of subtags: 0; dcl as 3"), std::string::npos) << sErr;
    EXPECT_NE(sErr.find("model: No ambiguity classes -- global smoothing only"), std::string::npos) << sErr;
    ASSERT_NE(pm->rgteTagElem, nullptr);
    EXPECT_STREQ(pm->rgpszTagElemName[2], "NUM");
    EXPECT_EQ(pm->rgteTagElem[2].fActive, 0);
    EXPECT_EQ(pm->rgteTagElem[0].cAmbClass, 0);
    EXPECT_EQ(pm->cAmbClass, 0);
}

// The declared sizes are capacities: a small file that declares huge areas gets areas for the
// records it holds, and the declared values stay what reading reports.
TEST_F(ModelFileTest, DeclaredSizesDoNotDecideTheAreas) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(ReadText("<Dc>3\n<Dz>2000000000\n<Df>1000000\n<Da>1000000\n<Di>#\n" + kCat0 + kClassNV +
                       kFeat + kTerm + "<comment><FE><FE><AC></comment>\n"),
              0);
    std::string sErr = testing::internal::GetCapturedStderr();
    // The sizes kept in the model are one above the declared ones, 1000000 + 1, for features and
    // classes. The string area size is kept as declared.
    EXPECT_EQ(pm->clFeatureAreaSize, 1000001);
    EXPECT_EQ(pm->clAmbClassAreaSize, 1000001);
    EXPECT_EQ(pm->clStrAreaSize, 2000000000);
    EXPECT_EQ(pm->cFeature, 1);
    EXPECT_NE(sErr.find("1 of 1000000 features (<Df>), 1 of 1000000 classes (<Da>)"), std::string::npos)
        << sErr;
    // Room for the records the file holds (comments counted too), not for the declared ones.
    EXPECT_LE(malloc_usable_size(pm->rgfdFeatureArea), 8 * sizeof(fdRecType));
    // The allocator may hand out more than was asked for, so the test sets an upper bound of eight
    // records instead of an exact size. The file shows two <AC> and three <FE>, counting those
    // inside the comment.
    EXPECT_LE(malloc_usable_size(pm->rgacAmbClassArea), 8 * sizeof(acRecType));
    EXPECT_LE(pm->phStrArea->cSlots, 2L << 20);
    // More records than declared are refused with the declared capacity, as before.
    EXPECT_EXIT(ReadText("<Dc>3\n<Dz>50\n<Df>1\n<Da>1\n" + kCat0 + kClassNV + kFeat + kTerm + kFeat +
                         kTerm + kFeat + kTerm),
                testing::ExitedWithCode(kFatal), "\\[ln 15\\] model: POS/NV Too many features \\(> 2\\)");
    EXPECT_EXIT(ReadText("<Dc>3\n<Dz>50\n<Df>1\n<Da>1\n" + kCat0 + kClassNV + "<AC>POS<a>N\n"),
                testing::ExitedWithCode(kFatal), "\\[ln 11\\] model: Amb class area \\(2\\) small for N");
}

// Training on no data writes, for each category, its line and an empty global class only.
TEST_F(ModelFileTest, CategoriesWithoutValueCountsReadBack) {
    testing::internal::CaptureStderr();
    // The header names ~ as the ignore character, so the global class without values is just the
    // prefix ~~. A class without joint counts is accepted here because its declared count is 0;
    // with a count of 3 it is fatal.
    ASSERT_EQ(
        ReadText("<Ds>0\n<Dc>3\n<Dz>5\n<Df>0\n<Da>3\n<Di>~\n<st>000000000000<d>POS\n<AC>POS<a>~~<c>0\n"
                 "<st>000000000001<d>GEN\n<AC>GEN<a>~~<c>0\n<st>000000000002<d>NUM\n<AC>NUM<a>~~<c>0\n"),
        0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(pm->cAmbClass, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(pm->rgteTagElem[i].cAmbClass, 1) << i;
        EXPECT_EQ(pm->rgteTagElem[i].iAmbClassFirst, i) << i;
        EXPECT_EQ(pm->rgacAmbClassArea[i].fGlobalAC, 1) << i;
        EXPECT_EQ(pm->rgacAmbClassArea[i].clCnt, 0) << i;
    }
}

TEST_F(ModelFileTest, StartAndEndRecordsAndLeadingBlanksChangeNothing) {
    // Defines all three categories, so the second half of the test can require that no warning
    // about their number appears.
    std::string sBody = kPre + kFeat + kTerm + "<st>1<d>GEN\n<st>2<d>NUM\n";
    testing::internal::CaptureStderr();
    ASSERT_EQ(ReadText(sBody), 0);
    std::string sPlain = Dump(pm.get());
    ASSERT_EQ(ReadText("\n\n <tagmodel>trained today\n" + sBody + "</tagmodel>\n"), 0);
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Dump(pm.get()), sPlain);
    EXPECT_NE(sErr.find("[ln 3] model: <tagmodel>trained today"), std::string::npos) << sErr;
    EXPECT_EQ(sErr.find("Max # of subtags"), std::string::npos) << sErr;
}

TEST_F(ModelFileTest, HeaderRecordsInAnyOrderFirstValueWins) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(
        ReadText(
            "<Di>#\n<Dl>9\n<Dt>a.sgml\n<Da>5\n<Dt>b.sgml\n<Ds>12\n<Ds>13\n<Dz>40\n<Dz>80\n"
            "<Df>0\n<Dk>x\n<Dk>-3\n<Dh>6\n<Dp>p\n<Dn>ignored\n<Dc>3\n<Dw>dogs<t>NVP\n<Dw>dogs<t>VVS\n"),
        0);
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(pm->szTrainingData, "a.sgml");
    EXPECT_STREQ(pm->szACIgnore, "#");
    EXPECT_STREQ(pm->szFeaturePool, "p");
    EXPECT_EQ(pm->clTrainingSize, 12);
    EXPECT_EQ(pm->clStrAreaSize, 40);
    // One more than the declared 5; likewise the feature area below becomes 1 from a declared 0,
    // which is only warned about.
    EXPECT_EQ(pm->clAmbClassAreaSize, 6);
    EXPECT_EQ(pm->clFeatureAreaSize, 1);
    // The earlier <Dk>x is not a number and is dropped with a warning, so it does not count as the
    // first value and -3 is taken, with a warning that it is not positive. For <Dc>, text that is
    // no number is fatal instead.
    EXPECT_EQ(pm->cPoolThr, -3);
    EXPECT_EQ(pm->cClosestThr, 6);
    EXPECT_EQ(pm->cThrMin, 9);
    ASSERT_NE(nullptr, pm->pmapLexTag);
    ASSERT_EQ(1u, pm->pmapLexTag->size());
    EXPECT_STREQ("NVP", pm->pmapLexTag->begin()->second);
    for (const char* psz :
         {"[ln 18] model: Lexicon form: dupl ign'd: dogs",
          "[ln 5] model: Training data: dupl ign'd: <Dt>b.sgml",
          "[ln 7] model: Training size: dupl ign'd: <Ds>13",
          "[ln 9] model: String area: dupl ign'd: <Dz>80", "[ln 10] model: Feature Area 0 or neg. in <Df>",
          "[ln 11] model: Not a number: <Dk>x", "[ln 12] model: Pool threshold not positive <Dk>"})
        EXPECT_NE(sErr.find(psz), std::string::npos) << psz << "\n" << sErr;
}

TEST_F(ModelFileTest, GlobalClassValuesComeAfterThePrefix) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(ReadText(kHead + kCat0 +
                       "<AC>POS<a>##NV<c>7\n<Aj>POS<a>##NV<t>V<c>3\n<Aj>POS<a>##NV<t>N<c>4\n"
                       "<AC>POS<a>#NV<c>1\n<Aj>POS<a>#NV<t>#<c>1\n"),
              0);
    testing::internal::GetCapturedStderr();
    const acRecType* pac = &pm->rgacAmbClassArea[0];
    EXPECT_EQ(pac->fGlobalAC, 1);
    // V is listed before N in the file, but each count goes to the place of its character in the
    // class name: in ##NV, N is at index 2 and V at index 3.
    EXPECT_EQ(pac->rgclCntJoint[2], 4);
    EXPECT_EQ(pac->rgclCntJoint[3], 3);
    EXPECT_EQ(pm->rgacAmbClassArea[1].fGlobalAC, 0);  // one '#' is no prefix
    // The same <t># that the ordinary class #NV accepts is refused for ##NV, because the search
    // for a value starts behind the prefix.
    EXPECT_EXIT(ReadText(kHead + kCat0 + "<AC>POS<a>##NV<c>7\n<Aj>POS<a>##NV<t>#<c>3\n"),
                testing::ExitedWithCode(kFatal),
                "\\[ln 10\\] model: POS/##NV, subtag value \\(#\\) not found");
}

TEST_F(ModelFileTest, WarningsKeepReading) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(
        ReadText(
            kHead +
            "<st>5<d>POS<sc>POS<t>N<c>4\n<AC>POS<a>NV<c>5\n<Aj>POS<a>NV<t>N<c>2\n<Aj>POS<a>NV<t>V<c>1\n"
            "<FE>POS<a>NV<c>9<y>*\n<fc>POS<t>N<c>2\n<fc>POS<a>NV<t>V<c>1\n"
            "<Fx>POS<i>3<p>+124<v><d>POS<t>N\n"),
        0);
    std::string sErr = testing::internal::GetCapturedStderr();
    for (const char* psz : {"[ln 6] model: Subtag def out of order (0): <st>5",
                            "[ln 10] model: POS/NV, nonzero count (5) replaced by sum (3)",
                            "[ln 13] model: POS/NV, feature batch count (9) replaced by sum (3)",
                            "[ln 13] model: POS/NV: index (0) mismatch: <i>3 (ignored)",
                            "model: Max # of subtags: 1; dcl as 3"})
        EXPECT_NE(sErr.find(psz), std::string::npos) << psz << "\n" << sErr;
    EXPECT_EQ(pm->rgacAmbClassArea[0].clCnt, 3);
    const fdRecType* pfd = &pm->rgfdFeatureArea[0];
    EXPECT_EQ(pfd->rgclCnt[1], 3);
    EXPECT_EQ(pfd->rgctx[0].iPos, 124);
    // The feature record has no <w>, and the weight then defaults to 1.
    EXPECT_EQ(pfd->dLambda, 1.0);
}

TEST_F(ModelFileTest, FeatureWithoutWeightCountsOrTermCount) {
    testing::internal::CaptureStderr();
    // The first feature gives only its value, with no term count, count or weight, and is directly
    // followed by another feature. That is allowed for a single value; after <y>* the next record
    // would have to be <fc>.
    ASSERT_EQ(ReadText(kPre + "<FE>POS<y>V\n" + kFeat + kTerm), 0);
    testing::internal::GetCapturedStderr();
    const fdRecType* pfd = &pm->rgfdFeatureArea[0];
    EXPECT_EQ(pfd->cCtxTerm, 0);
    EXPECT_EQ(pfd->dLambda, 1.0);
    EXPECT_STREQ(pfd->pszY, "V");
    // The feature read last, index 1, heads the chain and points to index 0, the same order that
    // linking in memory produces.
    EXPECT_EQ(pm->rgacAmbClassArea[0].ilFeatureFirst, 1);
    EXPECT_EQ(pm->rgfdFeatureArea[1].ilFeatureNext, 0);
    EXPECT_EQ(pm->rgfdFeatureArea[1].dLambda, 1.5);
}

// ---- Reading: fatal cases ---------------------------------------------------------------------------

TEST_F(ModelFileTest, FatalCasesNameTheLine) {
    std::string s5Terms;
    for (int i = 0; i < 5; i++) s5Terms += kTerm;
    const fatalCase rgCase[] = {
        {"dc not a number", "<Dc>x\n", "\\[ln 1\\] model: Not a number: <Dc>x"},
        {"dc mismatch", "<Dz>9\n<Dc>4\n", "\\[ln 2\\] model: Subtag cnt \\(3\\) mismatch: 4"},
        {"dc zero", "<Dc>0\n", "model: No Subtags \\(categories\\) in <Dc>"},
        {"dz small", "<Dz>2\n", "model: String Area 2 or less in <Dz>"},
        {"df negative", "<Df>-1\n", "model: Feature Area 0 or neg. in <Df>"},
        {"da zero", "<Da>0\n", "model: AmbClass Area 0 or neg. in <Da>"},
        {"bad header tag", "<Dc>3\n<DX>1\n", "\\[ln 2\\] model: rState 2, invalid SGML tag <DX>1"},
        {"lexicon before the string area", "<Dw>dogs<t>NVP\n", "model: Definition\\(s\\) missing: <Dz>"},
        {"lexicon form without its tag", kHead + "<Dw>dogs\n<st>\n",
         "\\[ln 7\\] model: Lexicon tag missing for dogs: <st>"},
        {"lexicon form at the end", kHead + "<Dw>dogs\n",
         "model: Lexicon tag missing for dogs: end of file"},
        {"lexicon form empty", kHead + "<Dw>\n", "\\[ln 6\\] model: Lexicon form empty: <Dw>"},
        {"guess key without its tag", kHead + "<Dg>aing\n<st>\n",
         "\\[ln 7\\] model: Guess tag missing for aing: <st>"},
        {"guess key at the end", kHead + "<Dg>aing\n", "model: Guess tag missing for aing: end of file"},
        {"guess key empty", kHead + "<Dg>\n", "\\[ln 6\\] model: Guess key empty: <Dg>"},
        {"areas missing", "<Dz>9\n<st>0\n", "\\[ln 2\\] model: Definition\\(s\\) missing: <Df> <Da>"},
        {"too many subtags", kHead + "<st>\n<st>\n<st>\n<st>\n",
         "\\[ln 9\\] model: Too many \\(4\\) subtags \\(max <Dc>3\\)"},
        {"st not a number", kHead + "<st>one\n", "model: Not a number: <st>one"},
        {"unknown category", kHead + "<st>0<d>CASE\n",
         "\\[ln 6\\] model: Category name not found \\(#0\\): <d>CASE"},
        {"value line of another category", kHead + "<st>0\n<sc>GEN<t>N<c>1\n",
         "\\[ln 7\\] model: Subtag <sc>GEN does not match POS\\(0\\)"},
        {"value counted twice", kHead + kCat0 + "<sc>POS<t>N<c>1\n",
         "\\[ln 9\\] model: POS/N: Duplicated subtag \\(prev cnt 4\\)"},
        {"value too long", kHead + "<st>\n<sc>POS<t>NV\n",
         "model: Cat POS, subtag too long \\(> 1\\): <t>NV"},
        {"count before value", kHead + "<st>\n<sc>POS<c>1\n", "model: Cat POS, subtag missing at <c>1"},
        {"count negative", kHead + "<st>\n<sc>POS<t>N<c>-1\n", "model: POS/N, count negative: <c>-1"},
        {"count twice", kHead + "<st>\n<sc>POS<t>N<c>1<c>2\n",
         "model: POS/N: Duplicated cnt \\(prev 1\\): <c>2"},
        {"feature before any class", kHead + "<st>\n<FE>POS<a>NV\n",
         "\\[ln 7\\] model: rState 3, invalid SGML tag <FE>POS"},
        {"class too long", kHead + "<st><sc>POS<t>N<c>1\n<AC>POS<a>" + std::string(76, 'A') + "\n",
         "model: Cat POS, amb class name too long \\(> 75\\)"},
        {"class twice", kPre + kClassNV, "\\[ln 12\\] model: POS/NV, amb class duplicated: <a>NV"},
        {"class area full",
         "<Dc>3\n<Dz>50\n<Df>10\n<Da>1\n<st><sc>POS<t>N<c>1\n<AC>POS<a>NV\n<AC>POS<a>AB\n",
         "\\[ln 7\\] model: Amb class area \\(2\\) small for AB; increase <Da>"},
        {"class count before class", kHead + "<st><sc>POS<t>N<c>1\n<AC>POS<c>3\n",
         "model: Cat POS, amb class missing at <c>3"},
        {"joint of another class", kPre + "<Aj>POS<a>AB<t>N<c>1\n",
         "model: POS/NV, amb class mismatch in <Aj>: <a>AB"},
        {"joint sum 0", kHead + "<st><sc>POS<t>N<c>1\n<AC>POS<a>NV<c>3\n<Aj>POS<a>NV<t>N<c>0\n<st>\n",
         "\\[ln 9\\] model: POS/NV, AC joint cnt sum 0 \\(dcl 3\\)"},
        {"feature after a class without joints",
         kHead + "<st><sc>POS<t>N<c>1\n<AC>POS<a>NV<c>3\n<FE>POS<y>N\n",
         "\\[ln 8\\] model: rState 5, invalid SGML tag <FE>POS"},
        {"class after a class without joints",
         kHead + "<st><sc>POS<t>N<c>1\n<AC>POS<a>NV<c>3\n<AC>POS<a>N\n",
         "\\[ln 8\\] model: POS/NV, AC joint cnt sum 0 \\(dcl 3\\)"},
        {"too many features",
         "<Dc>3\n<Dz>50\n<Df>0\n<Da>5\n<st><sc>POS<t>N<c>1\n<AC>POS<a>NV\n" + kFeat + kTerm + kFeat,
         "\\[ln 9\\] model: POS/NV Too many features \\(> 1\\); increase <Df>"},
        {"term count twice", kPre + "<FE>POS<x>1<x>1\n",
         "model: POS/NV context term count \\(1\\) duplicated: <x>1"},
        {"term count over 5", kPre + "<FE>POS<x>6\n",
         "model: POS/NV context term count \\(6\\) over max \\(5\\)"},
        {"parts out of order", kPre + "<FE>POS<w>1<c>2\n",
         "model: rState 7, invalid SGML tag in <FE>: <c>2"},
        {"weight not a number", kPre + "<FE>POS<w>1.5x\n",
         "model: POS/NV: Not a double floating number: <w>1.5x"},
        {"weight not finite", kPre + "<FE>POS<w>inf\n",
         "model: POS/NV: Not a double floating number: <w>inf"},
        {"all values without counts", kPre + "<FE>POS<y>*\n" + kTerm,
         "\\[ln 13\\] model: rState 8, invalid SGML tag in <fc>: <Fx>POS"},
        {"counts not followed by a term", kPre + "<FE>POS<y>*\n<fc>POS<t>N<c>1\n" + kFeat,
         "\\[ln 14\\] model: rState 8, invalid SGML tag in <fc>: <FE>POS"},
        {"counts sum 0", kPre + "<FE>POS<y>*\n<fc>POS<t>N<c>0\n" + kTerm,
         "model: POS/NV, tag/feature/AC joint cnt sum 0 \\(dcl 0\\)"},
        {"count value not in class", kPre + "<FE>POS<y>*\n<fc>POS<t>X<c>1\n",
         "subtag value \\(X\\) not found in <fc>"},
        {"six terms", kPre + kFeat + s5Terms + kTerm,
         "\\[ln 18\\] model: POS/NV: in <Fx>, too many terms \\(> 5\\)"},
        {"position 125", kPre + kFeat + "<Fx>POS<p>+125\n",
         "\\[ln 13\\] model: POS/NV, position off bounds \\(-124..124\\): <p>125"},
        {"position not a number", kPre + kFeat + "<Fx>POS<p>left\n",
         "model: POS/NV: Not a number in <p>: <p>left"},
        {"search without condition", kPre + kFeat + "<Fx>POS<p>+<v><d>POS<t>N\n",
         "model: rState 10, invalid SGML tag in <p>: <v>"},
        {"search condition with <e>", kPre + kFeat + "<Fx>POS<p>+<d>POS<e>N\n",
         "model: rState 10, invalid SGML tag in <d>: <e>N"},
        {"item tag not empty", kPre + kFeat + "<Fx>POS<p>0<v>x\n",
         "model: SGML tag <v> should be empty, not x"},
        {"item value too long", kPre + kFeat + "<Fx>POS<p>0<v><d>GEN<t>MF\n",
         "model: POS/NV, subtag too long in <v> \\(> 1\\)"},
        {"member value too long", kPre + kFeat + "<Fx>POS<p>0<v><d>GEN<e>MF\n",
         "model: POS/NV, \\(possible\\) subtag too long in <v> \\(> 1\\)"},
        {"form with <t>", kPre + kFeat + "<Fx>POS<p>0<v><d>FORM<t>x\n",
         "model: rState 11, invalid SGML tag in <d>: <t>x"},
        {"term count mismatch", kPre + "<FE>POS<x>2<y>N\n" + kTerm + "<st>\n",
         "\\[ln 14\\] model: POS/NV in <FE>, ctx terms cnt \\(1\\) mismatch \\(dcl 2\\)"},
        {"after a term", kPre + kFeat + kTerm + "<sc>POS\n",
         "\\[ln 14\\] model: rState 12, invalid SGML tag in feature: <sc>POS"},
        {"after the end", kPre + "</tagmodel>\n<st>\n",
         "\\[ln 13\\] model: rState 13, invalid SGML tag \\(EOF expected\\): <st>"},
        {"end of file inside a term", kPre + kFeat + "<Fx>POS<p>-\n",
         "model: rState 10, end of file inside a feature"},
        {"end of file before counts", kPre + "<FE>POS<y>*\n",
         "model: rState 8, end of file inside a feature"},
    };
    for (const fatalCase& c : rgCase) {
        SCOPED_TRACE(c.pszName);
        // The free part between the fixed prefix and the message covers the line number, which
        // some patterns leave out. Each text is read in a child process, so no case sees what an
        // earlier one left in the model.
        EXPECT_EXIT(ReadText(c.sText), testing::ExitedWithCode(kFatal),
                    std::string("App: Fatal\\(18032\\): tag: .*") + c.pszMessage);
    }
}

TEST_F(ModelFileTest, CategoryDefinitionsComeFromTheParameterFile) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(ReadText(kPre), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(pm->rgpszTagElemName[1], "GEN");
    EXPECT_EQ(pm->rgteTagElem[0].fActive, 1);
    EXPECT_EQ(pm->rgteTagElem[2].fActive, 0);
    pm->cTagElem = 4;
    EXPECT_EXIT(ReadText("<Dc>4\n<Dz>50\n<Df>10\n<Da>10\n<st>\n"), testing::ExitedWithCode(kFatal),
                "\\[ln 5\\] model: : GetValue SubTag4 failed");
}

}  // namespace
