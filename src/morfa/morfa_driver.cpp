// The analyzer's driver (stub until the start-up sequence lands).
#include "morfa_driver.h"

#include <cstdlib>
#include <cstring>

#include "morfa_scan.h"

parMainRecType* pparMain;
char szPN[200];
char szLogName[MORFA_CB_PARTEXT];
char szDictionary[MORFA_CB_PARTEXT];
char szNFName[MORFA_CB_PARTEXT];
FILE* fLog;
FILE* fNF;
int iRC;
char szT[MORFA_CB_SCRATCH];

int GetYesNo(const char* psz) {
    if (!strcmp(psz, "y") || !strcmp(psz, "Y") || !strcmp(psz, "yes") || !strcmp(psz, "Yes") ||
        !strcmp(psz, "YES"))
        return 1;
    return atoi(psz);
}

int MorfaMain(int argc, char** argv) {
    snprintf(szPN, sizeof szPN, "%s", argv[0]);
    if (argc < 2) {
        fprintf(stderr, "%s: usage: %s <argfile> < <input> > <output>\n", szPN, szPN);
        return 1;
    }
    fMarkup = 0;
    iRC = yylex();
    return iRC;
}
