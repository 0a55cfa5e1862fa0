// Compressed key file writer.
#include "zb_cpdwrite.h"

int zb_CpdWrite(const cpdwSourceRecType&, std::string* psFile, std::string* psErr) {
    psFile->clear();
    *psErr = "not built yet";
    return 1;
}
int zb_CpdWriteFile(const cpdwSourceRecType& src, const char*, std::string* psErr) {
    std::string s;
    return zb_CpdWrite(src, &s, psErr);
}
