// Version text of the analyzer.
const char* MorfaVersion() { return "morfa 0.1"; }
