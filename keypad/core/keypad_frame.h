#pragma once

#include "keypad_config.h"
#include "keypad_language.h"
#include "result.h"

#include <QString>

// What Tarnel reads when it starts: Tarnel.ini and the language it names.
struct KeypadStart {
    KeypadConfig config;
    // First start: there was no Tarnel.ini, so the language is English.lng or, without it, the
    // built-in texts, silently.
    bool configCreated = false;
    // `language.error`: show kKeypadLanguageFileError and keep the built-in texts.
    KeypadLanguageLoad language;
};

// Reads Tarnel.ini (written with its defaults on a first start when `writeConfig`) and loads
// the language. Fails only when Tarnel.ini cannot be read or created.
Result<KeypadStart> StartKeypadFrame(const QString &folder, bool writeConfig = true);

// At close: the language file in use, the colour and the road go into Tarnel.ini.
Status CloseKeypadFrame(const QString &folder, KeypadConfig config, const QString &languagePath);
