// KovraEdit's RTF reader on documents of n paragraphs: bulleted paragraphs
// (each with its label group and list setting, as word processors write
// them) against plain paragraphs of the same text. Both should grow
// linearly; the plain document is the peer that shows the cost of the lists.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

#include <string>

#include "RtfReader.h"

namespace {

std::string Document(int paragraphs, bool bullets) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\r\n";
  for (int i = 0; i < paragraphs; ++i) {
    out += "\\pard";
    if (bullets) out += "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'b7}}";
    out += "\\fi-300\\li600 item number " + std::to_string(i) + " of the list\\par\r\n";
  }
  out += "}";
  return out;
}

void ReadParagraphs(benchmark::State& state, bool bullets) {
  const std::string rtf = Document(static_cast<int>(state.range(0)), bullets);
  for (auto _ : state) {
    QTextDocument doc;
    kovra::ReadRtf(QByteArrayView(rtf.data(), static_cast<qsizetype>(rtf.size())), &doc);
    benchmark::DoNotOptimize(doc.blockCount());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(rtf.size()));
}

void BM_ReadBullets(benchmark::State& state) {
  ReadParagraphs(state, true);
}
void BM_ReadPlainParagraphs(benchmark::State& state) {
  ReadParagraphs(state, false);
}
BENCHMARK(BM_ReadBullets)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ReadPlainParagraphs)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

int main(int argc, char** argv) {
  // Fonts for the text layout need a platform; none is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
