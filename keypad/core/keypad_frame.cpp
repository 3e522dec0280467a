/*
 * Joins the configuration and the language load at program start, and stores the choices again at
 * close.
 */
#include "keypad_frame.h"

#include "program_folder.h"

#include <QFileInfo>

Result<KeypadStart> StartKeypadFrame(const QString &folder, bool writeConfig)
{
    const Result<KeypadConfigRead> read = ReadKeypadConfig(folder, writeConfig);
    if (!read)
        return Result<KeypadStart>::failure(read.error());
    KeypadStart start;
    start.config = read->config;
    start.configCreated = read->created;
    const QString language = read->created ? QString::fromLatin1(KeypadConfig::kDefaultLanguage) : start.config.lang;
    // The last argument says whether a configuration existed: on a first start a missing language
    // file is then no error.
    start.language = LoadKeypadLanguage(inFolder(folder, language), folder, !read->created);
    return start;
}

Status CloseKeypadFrame(const QString &folder, KeypadConfig config, const QString &languagePath)
{
    // Only the file name is kept, because the start joins it to the folder again.
    config.lang = QFileInfo(languagePath).fileName();
    return WriteKeypadConfig(folder, config);
}
