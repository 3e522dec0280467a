/*
 * Prints a settings file to PDF and returns the exit status.
 */
#pragma once

#include "arguments.h"
#include "file_commands.h"

int runPrint(const Arguments &args, Console &io);
