// Test fixture shared by the probability and error-rate tests: a model and a data table built by hand,
// with strings interned in a set so that equal strings are equal pointers, as in the tagger.
#ifndef FTAG_PROB_FIXTURE_H
#define FTAG_PROB_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ftag_data.h"
#include "ftag_model.h"
#include "ftag_prob.h"
#include "ftag_run_fixture.h"
#include "ftag_word.h"
#include "zb_base.h"

struct ProbFixture : testing::Test {
    modelRecType m{};
    std::unique_ptr<dataRecType> pdt{new dataRecType()};
    std::set<std::string> setStr;
    // Per-position storage of the table.
    std::vector<std::string> vLine;
    std::vector<char*> vpszLine;
    std::vector<dlRecType> vdl;
    std::vector<std::vector<const char*>> vvAC;
    std::vector<std::vector<char>> vvTagOut;
    std::vector<char*> vpszTagOut;
    std::vector<std::vector<char>> vvErr;
    std::vector<char*> vpErr;
    std::vector<long> vilNextInAC, vilNextFiring;
    std::vector<pftRecType*> vpftAll;
    std::vector<std::unique_ptr<pftRecType>> vpft;

    const char* I(const std::string& s) { return setStr.insert(s).first->c_str(); }

    // cTagElem categories, room for the given numbers of classes and features.
    void Init(int cTagElem, long clAC = 16, long clFeature = 16) {
        UseTestRun(&m);
        m.cTagElem = cTagElem;
        m.pszEmpty = I("");
        strcpy(m.szACIgnore, "=");
        m.dRawExpWeight = 0.5;
        ASSERT_EQ(0, AllocTagElems(&m));
        ASSERT_EQ(0, AllocAmbClassArea(&m, clAC));
        ASSERT_EQ(0, AllocFeatureArea(&m, clFeature));
        for (int te = 0; te < cTagElem; te++) m.rgteTagElem[te].fActive = 1;
        zt_run.fDebug2 = zt_run.fDebug4 = zt_run.fDebug5 = zt_run.fDebug6 = zt_run.fDebug7 =
            zt_run.fDebug8 = zt_run.fDebug10 = zt_run.fDebugFull = 0;
        zt_run.fDebug3 = -1;
    }
    void TearDown() override {
        m.phStrArea = nullptr;  // the strings belong to the set
        FreeModel(&m);
    }

    // Classes of a category must be added one after another, the global class first.
    acRecType* AddClass(int te, const std::string& s, long clCnt = 0, std::vector<long> vJoint = {}) {
        teRecType* pte = &m.rgteTagElem[te];
        acRecType* pac = &m.rgacAmbClassArea[m.cAmbClass];
        if (pte->cAmbClass == 0) pte->iAmbClassFirst = static_cast<int>(m.cAmbClass);
        pte->cAmbClass++;
        m.cAmbClass++;
        pac->pszAmbClass = I(s);
        pac->fGlobalAC = IsGlobalACName(&m, pac->pszAmbClass);
        pac->clCnt = clCnt;
        for (size_t j = 0; j < vJoint.size(); j++) pac->rgclCntJoint[j] = vJoint[j];
        return pac;
    }

    // A feature of the class with the given counts (by position in the class string), pushed on the
    // head of the class's chain; terms are added to the returned record.
    fdRecType* AddFeature(acRecType* pac, int te, double dLambda, long clK, std::vector<long> vN) {
        long il = m.cFeature++;
        fdRecType* pfd = &m.rgfdFeatureArea[il];
        pfd->ilFeature = il;
        pfd->iTagElem = te;
        pfd->pacOfFeature = pac;
        pfd->pszACFeature = pac->pszAmbClass;
        pfd->cValue = static_cast<int>(strlen(pac->pszAmbClass));
        pfd->pszY = m.pszEmpty;
        pfd->dLambda = dLambda;
        pfd->rgclCnt[1] = clK;
        long* rgcl = static_cast<long*>(zb_LongAlloc(static_cast<long>(pfd->cValue * sizeof(long))));
        for (int j = 0; j < pfd->cValue; j++) rgcl[j] = j < static_cast<int>(vN.size()) ? vN[j] : 0;
        pfd->rgclCntTagElemGivenFeature[1] = rgcl;
        pfd->ilFeatureNext = pac->ilFeatureFirst;
        pac->ilFeatureFirst = il;
        pac->cFeatureAC++;
        return pfd;
    }
    void AddTerm(fdRecType* pfd, int iPos, int iItem, const std::string& sValue, int iCondItem = -1,
                 const std::string& sCond = "") {
        ctxTermRecType* pctx = &pfd->rgctx[pfd->cCtxTerm++];
        pctx->iPos = iPos;
        pctx->iItem = iItem;
        pctx->pszItemValue = I(sValue);
        pctx->iCondItem = iCondItem;
        pctx->pszCondValue = I(sCond);
    }

    // One position: tag, one class per category, form and lemma. Call Finish() after the last one.
    void AddLine(const std::string& sTag, const std::vector<std::string>& vsAC, const std::string& sForm,
                 const std::string& sLemma = "lem") {
        std::string s = sTag + "|";
        for (const std::string& sAC : vsAC) s += sAC + "/";
        s += "|" + sForm + "|" + sLemma + "|>" + sTag + "/";
        vLine.push_back(s);
        std::vector<const char*> v;
        for (const std::string& sAC : vsAC) v.push_back(I(sAC));
        vvAC.push_back(v);
        dlRecType dl{};
        dl.pszTag = I(sTag);
        dl.pszForm = I(sForm);
        dl.pszLemma = I(sLemma);
        dl.pszShape = I(WordShape(sForm.c_str()));
        dl.pszSuffix = I(WordSuffix(sForm.c_str()));
        vdl.push_back(dl);
    }
    void Finish() {
        long n = static_cast<long>(vLine.size());
        vpszLine.assign(n + 1, nullptr);
        vvTagOut.assign(n + 1, std::vector<char>(m.cTagElem + 1, '\0'));
        vpszTagOut.assign(n + 1, nullptr);
        vdl.resize(n + 1);
        for (long il = 0; il <= n; il++) {
            if (il < n) {
                vpszLine[il] = &vLine[il][0];
                vdl[il].rgpszAC = vvAC[il].data();
            }
            vpszTagOut[il] = vvTagOut[il].data();
        }
        vvErr.assign(m.cTagElem, std::vector<char>(n + 1, 0));
        vpErr.assign(m.cTagElem + 1, nullptr);
        for (int te = 0; te < m.cTagElem; te++) vpErr[te] = vvErr[te].data();
        vilNextInAC.assign(n + 1, -1);
        vilNextFiring.assign(n + 1, -1);
        vpftAll.assign(n + 1, nullptr);
        pdt->clLines = pdt->clData = pdt->clForms = n;
        pdt->rgpszDataLine = vpszLine.data();
        pdt->rgdl = vdl.data();
        pdt->rgpszTagOut = vpszTagOut.data();
        pdt->rgrgfErr = vpErr.data();
        pdt->rgilNextInAC = vilNextInAC.data();
        pdt->rgilNextFiring = vilNextFiring.data();
        pdt->rgpftAll = vpftAll.data();
    }
    // Pushes a training link to the feature on the position's chain.
    void Link(long il, fdRecType* pfd) {
        vpft.emplace_back(new pftRecType{pfd, vpftAll[il], nullptr, il});
        vpftAll[il] = vpft.back().get();
    }
    // Chains the positions through rgilNextInAC as training does (highest first) into the class.
    void ChainClass(acRecType* pac, std::vector<long> vil) {
        pac->ilDataFirst = -1;
        for (long il : vil) {
            vilNextInAC[il] = pac->ilDataFirst;
            pac->ilDataFirst = il;
        }
    }
};

#endif
