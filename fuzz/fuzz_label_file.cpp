#include "fuzz_promise.h"
#include "ini_promise.h"
#include "label_file.h"

#include <algorithm>

// The input is a button label file (*.TVL). A text file with a section [N] is taken, anything
// else refused with the file's name in the message. The texts read, saved back into the file,
// read again the same; the save keeps every other line, and texts an installer types read back
// exactly.

namespace {

const QString kPath = QStringLiteral("fuzz.TVL");

bool isText(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 || u == '\t' || u == '\r' || u == '\n';
    });
}

QStringList typedTexts()
{
    QStringList texts;
    for (int i = 1; i <= LabelFile::kTexts; ++i)
        texts << QStringLiteral("Apt. %1 Nováková").arg(i);
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzInput(data, size);
    const Result<IniFile> ini = labelIniFromBytes(bytes, kPath);
    require(ini.ok() == (isText(bytes) && IniFile::fromBytes(bytes).hasSection(LabelFile::kTextSection)));
    if (!ini) {
        require(ini.error().contains(kPath));
        return 0;
    }
    const QStringList texts = labelTexts(*ini);
    require(texts.size() == LabelFile::kTexts);

    IniFile saved = *ini;
    setLabelTexts(saved, texts);
    require(keepsLinesOtherThanKeys(*ini, saved));
    const Result<IniFile> reread = labelIniFromBytes(saved.toBytes(), kPath);
    require(reread.ok());
    const QStringList again = labelTexts(*reread);
    for (int i = 0; i < LabelFile::kTexts; ++i) {
        if (survivesRewrite(texts[i]))
            require(again[i] == texts[i]);
    }
    IniFile savedTwice = saved;
    setLabelTexts(savedTwice, texts);
    require(savedTwice.toBytes() == saved.toBytes());

    IniFile typed = *ini;
    setLabelTexts(typed, typedTexts());
    const Result<IniFile> typedRead = labelIniFromBytes(typed.toBytes(), kPath);
    require(typedRead.ok() && labelTexts(*typedRead) == typedTexts());
    return 0;
}
