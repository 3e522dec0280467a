#pragma once

#include <QByteArray>
#include <QList>

// A language text named by its section and key; the frame resolves it in the current language.
struct TextKey {
    const char *section = "";
    int key = 0;
    bool operator==(const TextKey &o) const { return QByteArray(section) == o.section && key == o.key; }
};

enum class MessageIcon { Information, Warning, Question, Error };

// A message box the window shows; `lines` are joined with line breaks.
struct UserMessage {
    QList<TextKey> lines;
    TextKey title;
    MessageIcon icon = MessageIcon::Information;
};
