#ifndef RUNNINGPROGRAM_H
#define RUNNINGPROGRAM_H

#include <QString>

/// The executable of this process, as the system started it: also before an application
/// object exists, and never what the caller's environment or arguments say it is.
class CRunningProgram
{
public:
    /// The program file's canonical path; empty when the system cannot tell.
    static QString filePath();
    /// The folder the program file is in.
    static QString dir();
};

#endif // RUNNINGPROGRAM_H
