#pragma once

class QLineEdit;

// Limits what is typed or pasted into `edit` to `maxChars` in all, as the original fields did,
// without cutting a longer text that a file put there: such a text can be shortened, not grown.
// (QLineEdit::setMaxLength would cut it.)
void limitTyped(QLineEdit *edit, int maxChars);
