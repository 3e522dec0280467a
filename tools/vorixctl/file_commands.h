#pragma once

#include "arguments.h"

#include <QTextStream>

namespace Exit {
constexpr int kOk = 0;
constexpr int kDiffer = 1;    // diff: the files differ; device commands: the exchange failed
constexpr int kUsage = 2;     // bad usage, an unreadable or damaged file, a refused value
constexpr int kNotRead = 3;   // compare: the intercom could not be read, as cmp keeps trouble apart
}

struct Console {
    QTextStream &out;
    QTextStream &err;
};

int runNew(const Arguments &args, Console &io);
int runShow(const Arguments &args, Console &io);
int runSet(const Arguments &args, Console &io);
int runDiff(const Arguments &args, Console &io);
