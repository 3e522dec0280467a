/*
 * Gives QCoreApplication the program's name and version, which it then reports process-wide.
 */
#include "program_identity.h"

#include "program_version.h"

#include <QCoreApplication>

void SetProgramIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("VorixSet"));
    QCoreApplication::setApplicationVersion(ProgramVersionText());
}
