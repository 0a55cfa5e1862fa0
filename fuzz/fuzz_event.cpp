// Fuzz target: corpus markup and plain data lines, read by the event reader. The first byte chooses
// the number of categories (1 to 8), the program mode and whether a tag table converts the tags; the
// rest is the data file, read event by event to its end.
#include <cstring>
#include <memory>
#include <vector>

#include "ftag_event.h"
#include "ftag_run.h"
#include "ftag_sgml.h"
#include "zb_fuzz.h"

namespace {

std::unique_ptr<pdfRecType> pdf;
gapRecType* pgap = nullptr;

runRecType run;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pb, size_t cb) {
    if (cb < 1) return 0;
    static std::string sTable = zbf_FixtureDir() + "/tags.tab";
    const uint8_t bOptions = pb[0];
    std::string sData = zbf_WriteFile("event.dat", pb + 1, cb - 1);
    zbf_Run(
        [&] {
            modelRecType m{};
            m.prun = &run;
            m.cTagElem = 1 + (bOptions & 7);
            m.fProgMode = (bOptions >> 3) % 7;
            pdf.reset(new pdfRecType());
            snprintf(pdf->szDataFile, PDF_NAME_SIZE, "%s", sData.c_str());
            if (bOptions & 0x80) snprintf(pdf->szTagTable, PDF_NAME_SIZE, "%s", sTable.c_str());
            strcpy(pdf->szSentTag, "Z#x");
            strcpy(pdf->szSentForm, "SENT");
            strcpy(pdf->szSentLemma, "sent");
            if (OpenData(pdf.get()) != 0) return;
            static char szLine[FT_EVENT_BUF + 1], szRest[FT_EVENT_BUF + 1];
            for (long c = 0; c < 100000; c++) {
                int r = GetEvent(szLine, szRest, FT_EVENT_BUF, &pgap, pdf.get(), &m);
                FreeGap(&pgap);
                if (r != 0) break;
            }
            CloseData(pdf.get());
        },
        [] {
            FreeGap(&pgap);
            if (pdf) CloseData(pdf.get());
            pdf.reset();
            zbf_CloseLeakedFds();
        });
    return 0;
}
