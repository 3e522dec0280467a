/*
 * Times the parameter-block and number-record codecs in memory, in both the building and the
 * decoding direction, along with the conversion of a built block to bytes. The decoders are fed
 * with what the matching builders produce, so a change to a builder also changes what the decoders
 * are timed on. Settings and input bytes are prepared ahead of the timed loops, and DoNotOptimize
 * keeps results that nothing reads from being dropped.
 */
#include "intercom_settings.h"
#include "number_codec.h"
#include "parameter_codec.h"

#include <benchmark/benchmark.h>

namespace {

IntercomSettings filledSettings()
{
    IntercomSettings s;
    s.setText("Edit91", "2");
    for (const char *command : {"Edit53", "Edit281", "Edit291", "Edit292", "Edit293"})
        s.setText(command, "0110");
    for (const char *code : {"Edit17", "Edit35", "Edit23", "Edit41", "Edit29", "Edit47"})
        s.setText(code, "907531");
    return s;
}

// The decoder's input is one zero byte longer than what blockBytesToSend() returns for the block.
QByteArray receivedBlock(const IntercomSettings &s)
{
    ParameterSlots block{};
    BuildParameterBlock(s, true, QStringLiteral("261"), block);
    return blockBytesToSend(block) + char(0);
}

void BM_BuildParameterBlock(benchmark::State &state)
{
    const IntercomSettings s = filledSettings();
    ParameterSlots block{};
    for (auto _ : state) {
        BuildParameterBlock(s, true, QStringLiteral("261"), block);
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_BuildParameterBlock);

void BM_BlockBytesToSend(benchmark::State &state)
{
    ParameterSlots block{};
    BuildParameterBlock(filledSettings(), true, QStringLiteral("261"), block);
    for (auto _ : state)
        benchmark::DoNotOptimize(blockBytesToSend(block));
}
BENCHMARK(BM_BlockBytesToSend);

void BM_DecodeParameterBlock(benchmark::State &state)
{
    const QByteArray received = receivedBlock(filledSettings());
    // Reused across iterations, so from the second pass on the decoder works on settings that an
    // earlier pass has already been through.
    IntercomSettings into;
    for (auto _ : state) {
        const BlockError error = DecodeParameterBlock(received, into);
        benchmark::DoNotOptimize(error);
    }
}
BENCHMARK(BM_DecodeParameterBlock);

void BM_BuildNumberRecords(benchmark::State &state)
{
    IntercomSettings s;
    for (int n : numberRecordOrder())
        s.setText(numberControlForRecord(n), QStringLiteral("00420*123456789#P"));
    const QList<int> order = numberRecordOrder();
    NumberSlots out{};
    for (auto _ : state) {
        for (int n : order) {
            BuildNumberRecord(s, n, out);
            benchmark::DoNotOptimize(out);
        }
    }
    // Counts records rather than passes: 3 iterations over an order of 10 records would report 30
    // items.
    state.SetItemsProcessed(state.iterations() * order.size());
}
BENCHMARK(BM_BuildNumberRecords);

void BM_DecodeNumberRecords(benchmark::State &state)
{
    NumberSlots record{};
    BuildNumberRecord(QStringLiteral("00420*123456789#P"), record);
    QByteArray received;
    // Each slot is narrowed to one byte; the same bytes are then decoded under each record number.
    for (int code : record)
        received.append(char(code));
    const QList<int> order = numberRecordOrder();
    IntercomSettings into;
    for (auto _ : state) {
        for (int n : order)
            benchmark::DoNotOptimize(DecodeNumberRecord(received, n, into));
    }
    state.SetItemsProcessed(state.iterations() * order.size());
}
BENCHMARK(BM_DecodeNumberRecords);

} // namespace
