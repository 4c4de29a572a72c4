// libFuzzer target: KovraEdit's RTF reader on arbitrary bytes, then the
// writer. What the reader made of the input must come back unchanged when
// written and read again: the same paragraphs with the same text, bulleted
// where they were. Qt's font caches live for the process, so leak checks
// are off for this target (targets.txt).
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "RtfReader.h"
#include "RtfWriter.h"

namespace {

bool SameText(const QTextDocument& a, const QTextDocument& b) {
  if (a.blockCount() != b.blockCount()) return false;
  for (QTextBlock x = a.begin(), y = b.begin(); x.isValid(); x = x.next(), y = y.next()) {
    if (x.text() != y.text()) return false;
    if ((x.textList() != nullptr) != (y.textList() != nullptr)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Text documents need the font database: a platform that shows nothing.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication* app = new QGuiApplication(*argc, *argv);
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QByteArrayView input(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  QTextDocument read;
  kovra::ReadRtf(input, &read);
  const QByteArray written = kovra::WriteRtf(read);
  QTextDocument again;
  kovra::ReadRtf(written, &again);
  if (!SameText(read, again)) {
    std::fprintf(stderr, "round trip changed the text:\n%s\n%s\n",
                 read.toRawText().toUtf8().constData(), again.toRawText().toUtf8().constData());
    __builtin_trap();
  }
  return 0;
}
