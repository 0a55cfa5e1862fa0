// Version text of the tagger.
const char* FtagVersion() { return "ftag 0.1"; }
