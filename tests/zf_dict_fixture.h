// A temporary folder for a dictionary built at test time from its source text (the stem file
// <prefix>w.cpd and the endings file <prefix>e.cpd), with ISO 8859-2 selected; shared by the
// dictionary loading and look-up tests.
#ifndef ZF_DICT_FIXTURE_H
#define ZF_DICT_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "zf_dictsrc.h"
#include "zf_modd.h"
#include "zz_cp.h"

class DictDirTest : public testing::Test {
   protected:
    void SetUp() override {
        char szDir[] = "/tmp/zf_dict_testXXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        sDir = szDir;
        sPrefix = sDir + "/d";
        ASSERT_EQ(zzSetTabFillInv("iso-8859-2"), 0);
    }
    void TearDown() override {
        zf_end(0);
        std::remove((sPrefix + "w.cpd").c_str());
        std::remove((sPrefix + "e.cpd").c_str());
        rmdir(sDir.c_str());
    }
    // Writes both files of the dictionary of the source text, in blocks of cbBlock bytes.
    void Build(const std::string& sSource, long cbBlock = ZF_SRC_BLOCK_DEFAULT) {
        zf_srcDictRecType src;
        std::string sErr;
        ASSERT_EQ(zf_SrcParse(sSource, "t.dic", &src, &sErr), 0) << sErr;
        ASSERT_EQ(zf_SrcWrite(src, sPrefix.c_str(), cbBlock, &sErr), 0) << sErr;
    }
    std::string sDir, sPrefix;
};

#endif
