/*
 * Declares the intercom commands, which share one signature: parsed arguments and a console go in
 * and an exit status comes out, so callers can treat them alike.
 */
#pragma once

#include "arguments.h"
#include "file_commands.h"

int runStatus(const Arguments &args, Console &io);
int runReadParams(const Arguments &args, Console &io);
int runReadNumbers(const Arguments &args, Console &io);
int runReadAll(const Arguments &args, Console &io);
int runWriteParams(const Arguments &args, Console &io);
int runWriteNumbers(const Arguments &args, Console &io);
int runWriteAll(const Arguments &args, Console &io);
int runSetClock(const Arguments &args, Console &io);
int runDayNight(const Arguments &args, Console &io);
