#pragma once

#include "arguments.h"
#include "file_commands.h"

// vorixctl keypad: Tarnel's files and its conversations with the code keypad.
extern const char *const kKeypadHelp;
int runKeypad(const Arguments &args, Console &io);
