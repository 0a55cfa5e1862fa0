// The tagger's driver: the sequence of one run in each mode, from the command line to the exit
// status. It owns the run record (ftag_run.h) and hands it to the modules through the model.
#ifndef FTAG_DRIVER_H
#define FTAG_DRIVER_H

// Formats the run time: "%s: duration: (days:hours:minutes) %d:%02d:%02d.\n".
void FormatDuration(char* psz, unsigned long cb, const char* pszPN, long dSeconds);
// The whole run of the program; returns the exit status.
int FtagMain(int argc, char** argv);

#endif
