#pragma once

#include "arguments.h"
#include "device_workflow.h"
#include "file_commands.h"

// write-params, write-numbers and write-all with --verify, --backup or --changed-only.
int runWriteJob(const Arguments &args, Console &io, WritePart part);
int runCompare(const Arguments &args, Console &io);
int runProvision(const Arguments &args, Console &io);
