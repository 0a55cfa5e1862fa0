// Readable source form of compressed key files.
#include "zb_cpdsrc.h"

int zb_CpdParseSource(const std::string&, const unsigned char*, cpdwSourceRecType*, std::string* psErr) {
    *psErr = "not built yet";
    return 1;
}
int zb_CpdReadSource(const char*, const unsigned char*, cpdwSourceRecType*, std::string* psErr) {
    *psErr = "not built yet";
    return 1;
}
int zb_CpdDump(cpdRecType*, FILE*) { return 0; }
