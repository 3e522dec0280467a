/*
 * Declares the firmware command, which reports its result as an exit status.
 */
#pragma once

#include "arguments.h"
#include "file_commands.h"

int runFirmware(const Arguments &args, Console &io);
