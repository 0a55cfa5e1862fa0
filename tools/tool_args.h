// Command-line handling the tools share.
#ifndef TOOL_ARGS_H
#define TOOL_ARGS_H

#include <cstring>

// The leading option "-c CHARSET" of a tool: *ppszCharSet takes its value, and keeps the default
// the caller set when the option is not given. Returns the index of the first operand.
inline int ToolCharSetOption(int argc, char** argv, const char** ppszCharSet) {
    if (argc > 2 && strcmp(argv[1], "-c") == 0) {
        *ppszCharSet = argv[2];
        return 3;
    }
    return 1;
}

#endif
