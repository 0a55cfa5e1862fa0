// Parameter files: reading, precedence, references, fields, includes, file names, the result-length
// checks and the fatal messages of the reader and the lookup.
#include "zb_arg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "zb_base.h"
#include "zt_files.h"

namespace {

// Byte 0x06 is what a lookup puts between the fields of an unquoted value, so "a  b \t c" comes
// back as a, b and c with one such byte between neighbours, however many blanks stood in the file.
const std::string strSep(1, '\x06');

// The directory is made on the first call and its path kept in a static. A child forked for an
// exit test therefore still uses the parent's directory, although its own process id differs.
std::string Dir() {
    static std::string str;
    if (str.empty()) {
        str = std::string(testing::TempDir()) + "zb_arg_" + std::to_string(getpid());
        mkdir(str.c_str(), 0777);
    }
    return str;
}

// The temporary stream is closed at the end of its statement, so the text is on disk before the
// path is returned. Binary mode keeps \r\n as written for the DOS cases, and an existing file of
// the same name is replaced.
std::string Write(const std::string& strName, const std::string& strText) {
    std::string strPath = Dir() + "/" + strName;
    std::ofstream(strPath, std::ios::binary) << strText;
    return strPath;
}

// The table of open parameter files is global, so it is closed after each test, even one that an
// ASSERT left early. Without this the files and table size of one test would carry over into the
// next.
class ZbArg : public testing::Test {
   protected:
    void TearDown() override { zb_ArgClose(); }
};

// iResult is 0 for a resolved value and 3 for a missing or unresolvable one. With 3, strValue is
// the text produced before the lookup gave up, as in "a${Y}b", which leaves "a".
struct GetCase {
    const char* pszLabel;
    std::string strText;
    const char* pszAttr;
    int iResult;
    std::string strValue;
};

// References are resolved at lookup, starting from the newest definition and skipping those
// already in use. With A = 1, B = ${A}, A = ${B}2, looking up A takes the last line, goes to B,
// finds the newest A in use, falls back to 1 and ends with 12. When no older definition remains,
// as in a pure cycle, the result is 3.
TEST_F(ZbArg, ReadAndLookUp) {
    const std::string strLong(3000, 'x');
    const std::vector<GetCase> rgcase = {
        {"later overrides", "A = x\nA = y\n", "A", 0, "y"},
        {"own name is older self", "Path = /a\nPath = ${Path}/b\n", "Path", 0, "/a/b"},
        {"self without older", "A = ${A}\n", "A", 3, ""},
        {"cycle", "A = ${B}\nB = ${A}\n", "A", 3, ""},
        {"in use skips to older", "A = 1\nB = ${A}\nA = ${B}2\n", "A", 0, "12"},
        {"missing", "A = 1\n", "B", 3, ""},
        {"unresolved keeps prefix", "X = a${Y}b\n", "X", 3, "a"},
        {"nested reference name", "N = B\nAB = v\nR = ${A${N}}\n", "R", 0, "v"},
        {"reference in name", "N = K\n${N} = v\n", "K", 0, "v"},
        {"blank before brace", "A = 1\nB = $ {A}\n", "B", 0, "1"},
        {"fields", "List = a  b \t c\n", "List", 0, "a" + strSep + "b" + strSep + "c"},
        {"fields through reference", "A = x y\nB = <${A}>\n", "B", 0, "<x" + strSep + "y>"},
        {"blanks in name collapse", "  My \t  Attr  = v\n", "My Attr", 0, "v"},
        {"double quotes keep blanks", "Q = \"a  b\"\n", "Q", 0, "a  b"},
        {"other quote inside", "Q = 'say \"hi\"' x\n", "Q", 0, "say \"hi\"" + strSep + "x"},
        {"quoted marks lose meaning", "Q = \"${A} } = #\"\n", "Q", 0, "${A} } = #"},
        {"quote spans lines", "Q = \"a\nb\"\nR = 1\n", "Q", 0, "a\nb"},
        {"quoted name", "\"a = b\" = c\n", "a = b", 0, "c"},
        {"value continues", "V = a\\\n   b\n", "V", 0, "a" + strSep + "b"},
        {"continues after blank", "V = a \\\nb\n", "V", 0, "a" + strSep + "b"},
        {"name continues", "Long \\\nName = v\n", "Long Name", 0, "v"},
        {"comments", "  # note\n#note text\n# \nA = 1 # no\n", "A", 0, "1" + strSep + "#" + strSep + "no"},
        {"other directive", "#pragma once\nA = 1\n", "A", 0, "1"},
        {"include alone ignored", "#include\n#include  \t\nA = 1\n", "A", 0, "1"},
        {"blank line", "   \t \n\nA = 1\n", "A", 0, "1"},
        {"equals in value", "E = a=b\n", "E", 0, "a=b"},
        {"empty value", "E =\n", "E", 0, ""},
        {"no final newline", "A = 1\nB = 2", "B", 0, "2"},
        {"backslash at end of file", "A = 1\nB = 2\\", "B", 0, "2"},
        {"DOS line ends", "A = x y\r\nB = ${A}\r\n", "B", 0, "x" + strSep + "y"},
        {"DOS inside quotes", "A = \"x\r\ny\"\r\n", "A", 0, "x\ny"},
        {"long value fits", "A = " + strLong + "\n", "A", 0, strLong},
    };
    // The index gives every case its own file name, and SCOPED_TRACE adds the label to a failure,
    // since all cases share the same check lines.
    for (size_t i = 0; i < rgcase.size(); i++) {
        const GetCase& c = rgcase[i];
        SCOPED_TRACE(c.pszLabel);
        std::string strPath = Write("get" + std::to_string(i) + ".par", c.strText);
        ASSERT_EQ(zb_ArgOpen(strPath.c_str()), 0);
        // The buffer starts with other text so that cases expecting an empty value prove that the
        // lookup really wrote to it, also when it returns 3.
        char sz[4000] = "junk";
        EXPECT_EQ(zb_ArgGetValue(strPath.c_str(), c.pszAttr, sz, sizeof(sz)), c.iResult);
        EXPECT_EQ(std::string(sz), c.strValue);
        // Closing inside the loop lets each case start from an empty table; TearDown alone would
        // run only after the last one.
        zb_ArgClose();
    }
}

// The value of X is worked out anew at each lookup, so Y set after the file was read is enough to
// turn the first result of 3 into 0.
TEST_F(ZbArg, SetValueOverridesAndResolves) {
    std::string strPath = Write("set.par", "X = ${Y}!\nA = file\n");
    zb_ArgOpen(strPath.c_str());
    char sz[100];
    EXPECT_EQ(zb_ArgGetValue(strPath.c_str(), "X", sz, sizeof(sz)), 3);
    EXPECT_EQ(zb_ArgSetValue(strPath.c_str(), "Y", "${raw} y"), 0);
    EXPECT_EQ(zb_ArgGetValue(strPath.c_str(), "X", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "${raw} y!");  // set values are taken verbatim: no references, no fields
    // A set value counts as newer than the definition from the file, so "cmd" hides "file" without
    // changing the file itself.
    zb_ArgSetValue(strPath.c_str(), "A", "cmd");
    EXPECT_EQ(zb_ArgGetValue(strPath.c_str(), "A", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "cmd");
    // a buffer above the 16-bit range is used, not wrapped into a negative size
    std::vector<char> rgch(40000);
    // As a signed 16-bit number 40000 would become -25536, and a length check against that would
    // refuse even this three-character value.
    EXPECT_EQ(zb_ArgGetValue(strPath.c_str(), "A", rgch.data(), static_cast<int>(rgch.size())), 0);
    EXPECT_STREQ(rgch.data(), "cmd");
}

// An included file acts as if its lines stood at the #include. A = 2 comes after A = 1 and wins,
// while the later B = 3 in the main file beats the included B = 2. C is defined in the included
// file but finds D in the main one, giving 2-d.
TEST_F(ZbArg, IncludePrecedenceAndReferences) {
    std::string strInc = Write("inc.par", "A = 2\nB = 2\nC = ${A}-${D}\n");
    std::string strMain =
        Write("main.par", "A = 1\nB = 1\nD = d\n#include \"" + strInc + "\"\nB = 3\n#include \nE = ${C}\n");
    // Because the list is cut off before the name is stored, the lookups below use the bare path.
    zb_ArgOpen((strMain + "(a,b)").c_str());  // the argument list is cut off
    char sz[100];
    const std::vector<std::pair<const char*, const char*>> rgexp = {
        {"A", "2"}, {"B", "3"}, {"C", "2-d"}, {"E", "2-d"}, {"D", "d"}};
    for (const auto& exp : rgexp) {
        EXPECT_EQ(zb_ArgGetValue(strMain.c_str(), exp.first, sz, sizeof(sz)), 0) << exp.first;
        EXPECT_STREQ(sz, exp.second) << exp.first;
    }
}

// Two limits are tested here: the size of the caller's buffer and the working limit inside a
// lookup, which holds no matter how large that buffer is.
TEST_F(ZbArg, ResultLimits) {
    std::string strPath = Write("len.par", "A = abcdef\n");
    zb_ArgOpen(strPath.c_str());
    char sz[8];
    EXPECT_EQ(zb_ArgGetValue(strPath.c_str(), "A", sz, 8), 0);  // m - 2 characters fit
    EXPECT_STREQ(sz, "abcdef");
    // With a size of 7 only 5 characters fit, one fewer than abcdef needs. An exit status keeps
    // just the low 8 bits of the message number, hence the remainder: 16202 % 256 is 74.
    EXPECT_EXIT(zb_ArgGetValue(strPath.c_str(), "A", sz, 7), testing::ExitedWithCode(16202 % 256),
                "zb_arg: Fatal\\(16202\\): Value too long for the result: abcdef\n$");
    // a value longer than a lookup's working limit ends in 201 while plain bytes are appended
    std::string strBig = Write("big.par", "A = " + std::string(3000, 'x') + "\nB = ${A}" +
                                              std::string(1000, 'y') + "\nC = ${A}${A}\n");
    // Each line as written is below the reader's limit of 3999 characters, so the file opens
    // normally. Only the expansions are too long: B grows to 3000 + 1000 = 4000 characters and C
    // to 6000.
    zb_ArgOpen(strBig.c_str());
    std::vector<char> rgch(10000);
    // The buffer of 10000 bytes could hold either result, so the failure comes from the working
    // limit and not from the caller's size.
    EXPECT_EXIT(zb_ArgGetValue(strBig.c_str(), "B", rgch.data(), 10000),
                testing::ExitedWithCode(16201 % 256),
                "xy+ 3996 3998\nzb_arg: Fatal\\(16201\\): undefined error/too long result string\n$");
    // Here the overflow comes from the second ${A}, a whole referenced value rather than plain
    // bytes, and so it is reported as 202 instead of 201.
    EXPECT_EXIT(zb_ArgGetValue(strBig.c_str(), "C", rgch.data(), 10000),
                testing::ExitedWithCode(16202 % 256),
                "Fatal\\(16202\\): Value too long for the result: xxx");
}

// Each name refers to the one numbered just below it, so looking up An follows n references down
// to A0. The chain has no cycle, which means the check for definitions in use never stops it and
// only the depth limit can.
TEST_F(ZbArg, DeepReferenceChainIsFatal) {
    std::string strText = "A0 = end\n";
    for (int i = 1; i <= 600; i++)
        strText += "A" + std::to_string(i) + " = ${A" + std::to_string(i - 1) + "}\n";
    std::string strPath = Write("deep.par", strText);
    zb_ArgOpen(strPath.c_str());
    char sz[100];
    EXPECT_EQ(zb_ArgGetValue(strPath.c_str(), "A200", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "end");
    // Reading the file is fine, as the depth matters only at lookup: A200 stays within 500 levels,
    // while A600 goes past them and ends the process instead of returning 3.
    EXPECT_EXIT(zb_ArgGetValue(strPath.c_str(), "A600", sz, sizeof(sz)),
                testing::ExitedWithCode(16203 % 256),
                "Fatal\\(16203\\): References nested too deep: more than 500 levels\n$");
}

// iCode is the full message number; the comparison takes its remainder by 256. pszRegex is
// searched for in the child's stderr, so a pattern without ^ may match in the middle of the
// output.
struct FatalCase {
    const char* pszLabel;
    std::string strText;
    int iCode;
    const char* pszRegex;
};

TEST_F(ZbArg, ParseErrorsAreFatal) {
    const std::vector<FatalCase> rgcase = {
        {"empty name", "A = 1\nB = 2\n = 3\n", 16025,
         "^zb_arg: Fatal\\(16025\\): Parse error at line 3 \\(before =\\) of file\\(par\\) x.par\n$"},
        {"physical line number", "\n\nA = 1 \\\n 2\n\n = 3\n", 16025, "line 6 \\(before =\\)"},
        {"no equals", "A = 1\nabc\n", 16025,
         "Parse error at line 2 of file\\(par\\) x.par \\(no = after attr name abc\\)\n$"},
        {"no equals at end of file", "abc \\", 16025, "\\(no = after attr name abc \\)\n$"},
        {"open reference in value", "A = ${B\n", 16025,
         "Parse error at line too few variable closing parentheses \\(val\\)\n$"},
        {"close in value", "A = }\n", 16025,
         "Parse error at line too many variable closing parentheses \\(val\\)\n$"},
        {"close in name", "A} = 1\n", 16025,
         "Parse error at line too many variable closing parentheses\n$"},
        {"open reference in name", "${A = 1\n", 16025,
         "Parse error at line too few variable closing parentheses\n$"},
        {"file parameter", "#$par1\n", 16026,
         "^zb_arg: Fatal\\(16026\\): Too few arguments passed to x.par\n$"},
        {"dollar without brace", "A = 1\nB = $A\n", 16025,
         "line 2 of file\\(par\\) x.par \\(\\$ not followed by \\{\\)"},
        {"dollar at end of file", "A = $", 16025, "\\(\\$ not followed by \\{\\)"},
        {"unclosed quote", "A = 1\nB = \"x\n\nC = 3\n", 16025,
         "line 2 of file\\(par\\) x.par \\(quote not closed at end of file\\)"},
        {"long name", std::string(250, 'n') + " = 1\n", 16025,
         "\\(attribute name longer than 249 characters\\)"},
        {"long value", "A = " + std::string(4000, 'v') + "\n", 16025,
         "\\(value longer than 3999 characters\\)"},
        {"long directive word", "#" + std::string(250, '-') + "\n", 16025,
         "\\(directive word longer than 249 characters\\)"},
        {"long include name", "#include " + std::string(250, 'i') + "\n", 16025,
         "\\(included file name longer than 249 characters\\)"},
        {"include cycle", "A = 1\n#include x.par\n", 16025,
         "line 2 of file\\(par\\) x.par \\(includes nested deeper than 32 levels: x.par\\)"},
        {"missing include", "#include nofile.par\n", 13010,
         "^zb_base: Fatal\\(13010\\): Cannot open input file: nofile.par\n$"},
    };
    for (const FatalCase& c : rgcase) {
        SCOPED_TRACE(c.pszLabel);
        // Every case overwrites the same x.par, which keeps the file name in the expected messages
        // constant.
        Write("x.par", c.strText);
        // The child changes directory so that the messages show the short relative name; the
        // parent's directory and file table stay untouched. Status 1 for a failed chdir matches
        // none of the expected statuses, which are 153, 154 and 210.
        EXPECT_EXIT(
            {
                if (chdir(Dir().c_str()) != 0) exit(1);
                zb_ArgOpen("x.par");
            },
            testing::ExitedWithCode(c.iCode % 256), c.pszRegex);
    }
}

// Fields are numbered from 0 and their count is one more than the number of separators, except
// that an empty value has none. A null value gives -1, which keeps it apart from an empty one.
TEST_F(ZbArg, Fields) {
    const std::string strValue = "a" + strSep + "long" + strSep + "c";
    EXPECT_EQ(zb_ArgCountFields(nullptr), -1);
    EXPECT_EQ(zb_ArgCountFields(""), 0);
    EXPECT_EQ(zb_ArgCountFields("one"), 1);
    EXPECT_EQ(zb_ArgCountFields(strValue.c_str()), 3);
    char sz[8];
    const std::vector<std::pair<int, const char*>> rgexp = {{0, "a"}, {1, "long"}, {2, "c"}};
    for (const auto& exp : rgexp) {
        EXPECT_EQ(zb_ArgGetField(strValue.c_str(), exp.first, sz, sizeof(sz)), 0);
        EXPECT_STREQ(sz, exp.second);
    }
    zb_ArgGetField(strValue.c_str(), 1, sz, 3);  // cut to the buffer, never beyond it
    EXPECT_STREQ(sz, "lo");
    // Index 3 is one past the last of three fields. In the message the separator bytes are shown
    // as blanks.
    EXPECT_EXIT(zb_ArgGetField(strValue.c_str(), 3, sz, sizeof(sz)), testing::ExitedWithCode(16029 % 256),
                "^zb_arg: Fatal\\(16029\\): Field index out of bounds: a long c\\[3\\]\n$");
    EXPECT_EXIT(zb_ArgGetField(strValue.c_str(), -1, sz, sizeof(sz)), testing::ExitedWithCode(16029 % 256),
                "out of bounds: a long c\\[-1\\]\n$");
    // An empty value has no fields, so even index 0 is out of bounds.
    EXPECT_EXIT(zb_ArgGetField("", 0, sz, sizeof(sz)), testing::ExitedWithCode(16029 % 256),
                "out of bounds: \\[0\\]\n$");
}

// The name ends at the first parenthesis outside quotes, and the rest is returned from there. The
// quotes are removed but protect what they enclose: in 'f(1)'(x) the first pair of parentheses
// belongs to the name and only (x) is the rest.
TEST_F(ZbArg, ParseFileName) {
    struct {
        const char* pszParFile;
        const char* pszName;
        const char* pszRest;
    } rgcase[] = {
        {"params.par(a,b)", "params.par", "(a,b)"},
        {"'a b'.par", "a b.par", ""},
        {"\"it's\".par", "it's.par", ""},
        {"'f(1)'(x)", "f(1)", "(x)"},
    };
    for (const auto& c : rgcase) {
        char sz[ZB_ARG_FILE_NAME_SIZE];
        const char* pszRest = nullptr;
        EXPECT_EQ(zb_ArgParseFileName(c.pszParFile, sz, sizeof(sz), &pszRest), 0);
        EXPECT_STREQ(sz, c.pszName);
        EXPECT_STREQ(pszRest, c.pszRest);
    }
    char sz[ZB_ARG_FILE_NAME_SIZE];
    const char* pszRest = nullptr;
    // A null parameter file stands for standard input and is given the name "stdin". The rest is
    // then an empty string, not null.
    zb_ArgParseFileName(nullptr, sz, sizeof(sz), &pszRest);
    EXPECT_STREQ(sz, "stdin");
    EXPECT_STREQ(pszRest, "");
    std::string strMax(248, 'f');
    zb_ArgParseFileName(strMax.c_str(), sz, sizeof(sz), nullptr);
    EXPECT_EQ(std::string(sz), strMax);
    // The bare 248 characters were accepted above. With two quotes the input is 250 long and is
    // refused, although the name inside is the same, because the length is checked before the
    // quotes are taken off.
    std::string strLong = "'" + strMax + "'";  // quotes count
    EXPECT_EXIT(zb_ArgParseFileName(strLong.c_str(), sz, sizeof(sz), nullptr),
                testing::ExitedWithCode(16023 % 256),
                "Fatal\\(16023\\): String to be copied too long: 'fff");
}

// The exit tests run in child processes, so the parent's table keeps its state from step to step
// and the order of the calls matters.
TEST_F(ZbArg, TableAndFileErrors) {
    std::string strPath = Write("t.par", "A = 1\n");
    // A table with a single slot lets one further open reach the limit.
    EXPECT_EQ(zb_ArgInit(1), 0);
    // No file is open yet, so cargFiles gives the size of the table and not the number of files
    // read.
    EXPECT_EQ(cargFiles, 1);
    EXPECT_EXIT(zb_ArgInit(5), testing::ExitedWithCode(16019 % 256),
                "^zb_arg: Fatal\\(16019\\): Reinitialized; call zb_ArgClose first\n$");
    zb_ArgOpen(strPath.c_str());
    // other.par does not exist in this test, yet the message is 16021 and not 13010: the table is
    // checked for room before the file is opened.
    EXPECT_EXIT(zb_ArgOpen("other.par"), testing::ExitedWithCode(16021 % 256),
                "Fatal\\(16021\\): Too many open arg files when opening other.par\n$");
    char sz[10];
    // Asking for a file that was not opened ends the process, unlike a missing attribute in an
    // open file, which returns 3.
    EXPECT_EXIT(zb_ArgGetValue("nofile", "A", sz, sizeof(sz)), testing::ExitedWithCode(16028 % 256),
                "^zb_arg: Fatal\\(16028\\): Getting file/attr: nofile/A\n$");
    EXPECT_EXIT(zb_ArgSetValue("nofile", "A", "v"), testing::ExitedWithCode(16028 % 256),
                "Getting file/attr: nofile\n$");
    EXPECT_EQ(zb_ArgClose(), 0);
    EXPECT_EQ(cargFiles, 0);
    EXPECT_EQ(zb_ArgInit(2), 0);  // allowed again after closing
}

TEST_F(ZbArg, StandardInput) {
    std::string strPath = Write("in.par", "A = from stdin\n");
    // Redirecting stdin in the child leaves the test program's own input alone. A null name reads
    // standard input, and its values are then found under "stdin". Status 1 means the redirection
    // failed, 2 a wrong result or value.
    EXPECT_EXIT(
        {
            if (!freopen(strPath.c_str(), "r", stdin)) exit(1);
            zb_ArgOpen(nullptr);
            char sz[100];
            int iResult = zb_ArgGetValue("stdin", "A", sz, sizeof(sz));
            exit(iResult == 0 && std::string(sz) == "from" + strSep + "stdin" ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ZbArg, OpenWithLog) {
    std::string strLog = Dir() + "/run.log";
    std::string strPath = Write("log.par", "Log = " + strLog + "\n");
    // The call sends stderr to the log file, so it runs in a child and the parent reads the log
    // once the child has exited.
    EXPECT_EXIT(exit(zb_ArgOpenWithLog(strPath.c_str())), testing::ExitedWithCode(0), "");
    EXPECT_NE(ReadFile(strLog).find(" Logfile " + strLog + " opened.\n"), std::string::npos);

    // The default log is created in the current directory, so this part gets a directory of its
    // own.
    std::string strSub = Dir() + "/nolog";
    mkdir(strSub.c_str(), 0777);
    std::string strNoLog = Write("nolog.par", "A = 1\n");
    EXPECT_EXIT(
        {
            if (chdir(strSub.c_str()) != 0) exit(1);
            exit(zb_ArgOpenWithLog(strNoLog.c_str()));
        },
        testing::ExitedWithCode(101), "");
    // Without a Log attribute the call returns 101. Its message went to the default log and not to
    // the stderr the exit test captures, which is why the pattern above is empty and the file is
    // read here.
    std::string strText = ReadFile(strSub + "/stderr.log");
    EXPECT_NE(strText.find(" Logfile stderr.log opened.\n"
                           "zb_arg: GetValue Log failed, this is default logfile (stderr.log).\n"),
              std::string::npos)
        << strText;
}

// Here the marks are single bytes: 0x01 opens a reference, 0x02 closes it and 0x05 separates a
// file name from an attribute name. The lookup uses the list passed in, not the table of open
// files.
TEST_F(ZbArg, SubstituteAndFileRef) {
    std::string strPath = Write("sub.par", "A = 1\n");
    argAttrRecType* pargHead = nullptr;
    EXPECT_EQ(zb_ArgFillFromFile(strPath.c_str(), &pargHead), 0);
    char sz[20];
    // The literal is split because a hex escape takes in every hex digit that follows: \x01
    // directly before A would be read as the one byte 0x1A.
    EXPECT_EQ(zb_ArgSubstitute("x\x01"
                               "A\x02y",
                               pargHead, sz, sizeof(sz)),
              0);
    EXPECT_STREQ(sz, "x1y");
    EXPECT_EQ(zb_ArgSubstitute("x\x01"
                               "f\x05"
                               "A\x02y",
                               pargHead, sz, sizeof(sz)),
              0);  // plain name found
    EXPECT_STREQ(sz, "x1y");
    // B is not in the list, so the result is -1 and the buffer keeps only the text before the
    // reference; the y after it is not copied.
    EXPECT_EQ(zb_ArgSubstitute("x\x01"
                               "B\x02y",
                               pargHead, sz, sizeof(sz)),
              -1);
    EXPECT_STREQ(sz, "x");
    // With no closing mark the name runs to the end of the string, so this still finds A.
    EXPECT_EQ(zb_ArgSubstitute("\x01"
                               "A",
                               pargHead, sz, sizeof(sz)),
              0);  // unmatched start mark
    EXPECT_STREQ(sz, "1");
    const char* psz = nullptr;
    // The result tells whether a file name precedes the attribute name. When it does, the pointer
    // is set just past the 0x05 byte.
    EXPECT_EQ(zb_ArgFileRef("f.par\x05"
                            "Name",
                            &psz),
              1);
    EXPECT_STREQ(psz, "Name");
    EXPECT_EQ(zb_ArgFileRef("Name", &psz), 0);
}

// Blanks and line breaks are dropped even inside a parameter, so " b c " becomes "bc", and the
// text after the closing parenthesis is ignored.
TEST_F(ZbArg, ParseParm) {
    short c = 0;
    char** rgpsz = nullptr;
    EXPECT_EQ(zb_ArgParseParm(&c, "f.par( a , b c ,\n d) tail", &rgpsz), 0);
    ASSERT_EQ(c, 3);
    EXPECT_STREQ(rgpsz[0], "a");
    EXPECT_STREQ(rgpsz[1], "bc");
    EXPECT_STREQ(rgpsz[2], "d");
    // The caller owns each string as well as the array, and the strings must go first because the
    // array holds their pointers.
    for (int i = 0; i < c; i++) zb_Free(rgpsz[i]);
    zb_Free(rgpsz);
    // rgpsz still holds the array freed above, so this call has to replace the pointer even when
    // it finds no list; otherwise the last line would free the same block twice.
    EXPECT_EQ(zb_ArgParseParm(&c, "no list", &rgpsz), 0);
    EXPECT_EQ(c, 0);
    zb_Free(rgpsz);
}

}  // namespace
