/*
 * Times writing and reading a settings file on disk, through a temporary folder that is removed
 * when the benchmark returns.
 */
#include "settings_file.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

IntercomSettings filledSettings()
{
    IntercomSettings s;
    // The number is padded with sevens to nine digits, so all 198 texts are 14 characters long: 1
    // gives 00420777777771 and 198 gives 00420777777198.
    for (int k = 1; k <= 198; ++k)
        s.setText(SettingsSchema::numberControl(k), QStringLiteral("00420%1").arg(k, 9, 10, QLatin1Char('7')));
    return s;
}

void BM_WriteSettingsFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.tvs");
    const IntercomSettings s = filledSettings();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteSettingsFile(s, path, nullptr).ok());
    // A fixed byte count, so the reported rate holds only while the file keeps this size.
    state.SetBytesProcessed(state.iterations() * 16750);
}
BENCHMARK(BM_WriteSettingsFile);

void BM_ReadSettingsFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.tvs");
    WriteSettingsFile(filledSettings(), path, nullptr);
    IntercomSettings s;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadSettingsFile(s, path, nullptr).ok());
    state.SetBytesProcessed(state.iterations() * 16750);
}
BENCHMARK(BM_ReadSettingsFile);

} // namespace
