#pragma once

#include "file_commands.h"

// vorixctl labels FILE.tvl|FILE.idl -o OUT.pdf: the button label sheet or the picture labels
// into a PDF file, drawn as the label windows print them.
int runLabels(const Arguments &args, Console &io);
