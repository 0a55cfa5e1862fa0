// Fuzz target: morfa's scanner with the token analysis. The analyzer is set up once as the driver does
// (a prepared dictionary, unknown-word rules and tag table); each input is the text on standard input,
// scanned, analysed and written to a null output. The first byte chooses the lemma/tag update options.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "morfa_lemma.h"
#include "morfa_scan.h"
#include "zb_arg.h"
#include "zb_cpd.h"
#include "zb_fuzz.h"
#include "zb_hash.h"
#include "zf_modd.h"
#include "zz_cp.h"

namespace {

int fdNull = -1;
// The input goes to the scanner through one in-memory file, rewritten for each input: a file on disk
// opened, truncated, written and opened again for each input cost more than the scan itself.
int fdIn = -1;
// The run record, as the driver keeps it for the whole run.
morfaRunRecType* prun = nullptr;
parMainRecType* pparMain = nullptr;

// The driver's start-up, with the parameters the morfa CLI tests use.
void Init() {
    std::string sDir = zbf_FixtureDir();
    prun = new morfaRunRecType();
    zb_StrCopy(prun->szPN, sizeof prun->szPN, "morfa");
    pparMain = static_cast<parMainRecType*>(zb_Alloc(sizeof(parMainRecType)));
    prun->pparMain = pparMain;
    memset(pparMain, 0, sizeof *pparMain);
    parMainRecType* p = pparMain;
    zb_StrCopy(p->szCharSet, sizeof p->szCharSet, "iso-8859-2");
    if (zzSetTabFillInv(p->szCharSet) != 0) abort();
    strcpy(p->szVarDelAlways, "9");
    strcpy(p->szVarDelIfExtra, "1");
    strcpy(p->szLexDelAlways, "x");
    strcpy(p->szLexDelIfExtra, "y");
    strcpy(p->szDescOut, "yes");
    p->fDescOut = 1;
    strcpy(p->szDescSep, ":");
    strcpy(p->szPatternsOut, "0");
    strcpy(p->szSyntOut, "_a_b_x_y");
    strcpy(p->szSyntSep, ":");
    strcpy(p->szSemOut, "_s_N");
    strcpy(p->szSemSep, ";");
    strcpy(p->szStyleOut, "_c_M");
    strcpy(p->szStyleSep, ",");
    p->fRootOut = 1;
    prun->fNF = fopen("/dev/null", "w");
    prun->fLog = fopen("/dev/null", "a");
    std::string sTags = sDir + "/tags.tab";
    zb_StrCopy(p->szTagTable, sizeof p->szTagTable, sTags.c_str());
    if (zb_HashFileIn(&p->phTag, p->szTagTable, 0) != 0 ||
        zb_HashFileIn(&p->phTagInv, p->szTagTable, 1) != 0)
        abort();
    unkRulesRecType* punk = static_cast<unkRulesRecType*>(zb_Alloc(sizeof(unkRulesRecType)));
    memset(punk, 0, sizeof *punk);
    punk->pcpd = zb_CpdOpen((sDir + "/rules.cpd").c_str());
    if (!punk->pcpd) abort();
    punk->cPrefMax = 2;
    punk->cSuffMax = 3;
    punk->cMMt = 3;
    punk->rgszMMt = static_cast<char**>(zb_LongAlloc(punk->cMMt * static_cast<long>(sizeof(char*))));
    memset(punk->rgszMMt, 0, punk->cMMt * sizeof(char*));
    p->punkRules = punk;
    if (zf_init((sDir + "/dict/lemma").c_str(), p->szCharSet) != 0) abort();
    fdNull = open("/dev/null", O_WRONLY);
    fdIn = memfd_create("morfa.in", 0);
    if (fdNull < 0 || fdIn < 0) abort();
}

// Makes the in-memory file hold exactly the input, read from its start.
void SetInput(const uint8_t* pb, size_t cb) {
    if (ftruncate(fdIn, 0) != 0) abort();
    for (size_t i = 0; i < cb;) {
        ssize_t n = pwrite(fdIn, pb + i, cb - i, static_cast<off_t>(i));
        if (n <= 0) abort();
        i += static_cast<size_t>(n);
    }
    if (lseek(fdIn, 0, SEEK_SET) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pb, size_t cb) {
    static int fInit = 0;
    if (!fInit) {
        Init();
        fInit = 1;
    }
    if (cb < 1) return 0;
    const uint8_t bOptions = pb[0];
    zbf_Run(
        [&] {
            pparMain->fLemmaTagUpdate = bOptions & 1;
            pparMain->fForceLemmaUpdate = (bOptions >> 1) & 1;
            pparMain->fMDCopy = (bOptions >> 2) & 1;
            pparMain->fReportLTU = (bOptions >> 3) & 1;
            pparMain->fAllTags = (bOptions >> 4) & 1;
            pparMain->fEndOut = (bOptions >> 5) & 1;
            prun->fMarkup = 0;
            SetInput(pb + 1, cb - 1);
            prun->iRC = ScanInput(prun, fdIn, fdNull);
        },
        [] {});
    return 0;
}
