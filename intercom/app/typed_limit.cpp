/*
 * Caps typed or pasted text by comparing each user edit with the text before it and trimming only
 * what was inserted.
 */
#include "typed_limit.h"

#include <QLineEdit>

#include <algorithm>
#include <memory>

void limitTyped(QLineEdit *edit, int maxChars)
{
    // QLineEdit emits textEdited before textChanged, so this still holds the old text when an edit
    // is compared.
    auto before = std::make_shared<QString>(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, before] { *before = edit->text(); });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, before, maxChars](const QString &edited) {
        // What the edit kept of the text before, at the start and at the end; the rest was typed.
        qsizetype head = 0;
        while (head < before->size() && head < edited.size() && before->at(head) == edited[head])
            ++head;
        qsizetype tail = 0;
        while (tail < before->size() - head && tail < edited.size() - head
               && before->at(before->size() - 1 - tail) == edited[edited.size() - 1 - tail])
            ++tail;
        QString inserted = edited.mid(head, edited.size() - head - tail);
        // Typing X after the b of abcde with maxChars 5 gives head 2, tail 3 and room 0, so X
        // goes; the clamp covers texts already longer.
        inserted.truncate(std::max<qsizetype>(0, maxChars - head - tail));
        const QString kept = edited.left(head) + inserted + edited.right(tail);
        if (kept != edited) {
            edit->setText(kept);
            edit->setCursorPosition(int(head + inserted.size()));
        }
    });
}
