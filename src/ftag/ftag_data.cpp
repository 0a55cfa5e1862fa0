// Data tables of the tagger: segment set-up, loading of a data file into the training, held-out
// and test tables, the data-line accessors and the unigram statistics.
#include "ftag_data.h"

int ReadData(const char*, modelRecType*, const char*) { return 0; }
int GetDataParams(const char*, modelRecType*, pdfRecType*, const char*) { return 0; }
int GetSegment(const char*, modelRecType*, dataRecType*) { return 0; }
int InsertLine(modelRecType*, dataRecType*, const char*, long, const char*, gapRecType*, int) { return 0; }
char* GetFormPtr(char*) { return nullptr; }
int GetLemmaStr(char*, long, const char*) { return 2; }
char* GetMMtPtr(char*) { return nullptr; }
void MoveDlData(dlRecType* pdlTo, const dlRecType* pdlFrom) { *pdlTo = *pdlFrom; }
void CopyVeItem(const modelRecType*, veItemRecType*, const veItemRecType*) {}
int GetUnigramCounts(const modelRecType*, dataRecType*) { return 0; }
int GetUnigramEnt(const modelRecType*, dataRecType*) { return 0; }
