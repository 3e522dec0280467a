#pragma once

#include "arguments.h"
#include "file_commands.h"

#include <QString>

#include <cstdio>
#include <functional>
#include <optional>

class Configurator;
class Scheduler;

// What the device commands share: terminal questions, one-line texts, the model option and
// waiting for the event loop.
bool isTerminal(FILE *f);

// The window's texts may hold line breaks; a command prints each on one line.
QString oneLine(QString text);

// A JSON string literal of the text.
QString jsonString(const QString &s);

// "vorixctl: MESSAGE" on stderr; returns the usage exit status.
int usageError(Console &io, const QString &message);

// Asks on the terminal; --yes answers it, and without a terminal the answer is no, so nothing
// is done unasked.
bool askOnTerminal(const Arguments &args, Console &io, const QString &caption, const QString &text);

// Selects the model --model names; the refusal text when it names none.
std::optional<QString> applyModelOption(const Arguments &args, Configurator &program);

// Quits the event loop once `done` holds or `limitMs` has passed, looking every few milliseconds.
void quitWhen(Scheduler &scheduler, std::function<bool()> done, qint64 limitMs);

// Calls `handler` from the event loop at every SIGINT or SIGTERM, from now on.
void onInterrupt(std::function<void()> handler);
