/*
 * Runs a named library script for a page and reports back to the host. RunScript resets its run
 * info, looks the script up, and lets the options callback adjust info_. It then reads the
 * declarations, runs the body through TParsers with the page address, and passes PageReport's text
 * to the report callback. Each callback is called only when its code pointer clears
 * KOVRA_CALLBACK_THRESHOLD, and a lower pointer counts as absent.
 */
#include "library/PageRun.h"

#include <cstdint>
#include <cstring>

#include "library/ScriptLibrary.h"
#include "platform/CodePage.h"
#include "textlib/TextPrimitives.h"

namespace kovra {
namespace {

constexpr size_t kMaxNames = 255;

}  // namespace

bool CallbackPresent(const void* code) {
  return reinterpret_cast<uintptr_t>(code) >= KOVRA_CALLBACK_THRESHOLD;
}

std::string PageReport(std::string_view result) {
  std::string report(result);
  report += "<Br><font color=";
  report += result.empty() ? "Red" : "White";
  // The exclamation mark is the full-width one, as code page 936 stores it.
  report +=
      ">Script Finished\xA3\xA1&nbsp&nbsp&nbsp This message is come from "
      "KovraEngine.ScriptParsers</font>";
  return report;
}

TScriptDeclarations ReadPageDeclarations(std::u16string_view declarations) {
  static constexpr std::u16string_view kTypes[] = {u":string;", u":integer;"};
  TScriptDeclarations out;
  // Blanks are removed and case lowered before splitting, so "Name : String ;" becomes
  // "name:string;".
  const std::u16string text = LowerAscii(RemoveChars(declarations, {u' ', u'\t', u'\n', u'\r'}));
  TSplitResult split;
  // A text that cannot be split gives no names of either kind.
  if (!SplitText(text, kTypes, nullptr, {}, {}, {}, split)) return out;
  for (size_t i = 0; i < split.parts.size(); ++i) {
    // An empty name ends the interpreter's list there, as a padded list does.
    if (split.separators[i] == kTypes[0]) {
      // Names beyond 255 of a kind are dropped. For example, "a:string;b:integer;" gives str_names
      // {a} and int_names {b}.
      if (out.str_names.size() < kMaxNames) out.str_names.emplace_back(split.parts[i]);
    } else if (split.separators[i] == kTypes[1]) {
      if (out.int_names.size() < kMaxNames) out.int_names.emplace_back(split.parts[i]);
    }
  }
  return out;
}

void TScriptParser::RunScript(const char* name, const TRunRequest* request,
                              KovraOptionsCallback options_code, void* options_data) {
  // Reset on every run, so a null request still leaves NeedResult at 1 and nothing from an earlier
  // run.
  info_ = TRunInfo{};
  info_.NeedResult = 1;
  // Without a request nothing is run and no report is sent.
  if (request == nullptr) return;
  info_.RequestId = request->RequestId;

  TScriptRunInfo script;
  library_.GetScriptByName(name == nullptr ? std::string_view() : std::string_view(name), script);
  const std::string_view page_url =
      request->PageUrl == nullptr ? std::string_view() : std::string_view(request->PageUrl);
  // The script's flags are set before the options callback, so the callback sees them and may
  // change them.
  info_.NeedResult = script.need_result ? 1 : 0;
  info_.ResultToNewPage = script.result_to_new_page ? 1 : 0;
  if (CallbackPresent(reinterpret_cast<const void*>(options_code)))
    options_code(options_data, &info_);

  // Read after the options callback, which is where the host supplies the report callback and its
  // data.
  const KovraReportCallback report_code = info_.ReportCode;
  void* const report_data = info_.ReportData;
  std::string result;
  // An empty body leaves the result empty, so the red finish line is still reported.
  if (!script.body.empty()) {
    const TScriptDeclarations names = ReadPageDeclarations(script.declarations);
    TParsers parser(names.int_names, names.str_names, ToWide(page_url), env_);
    result = ToNarrow(parser.Run(script.body));
  }
  const std::string report = PageReport(result);
  if (CallbackPresent(reinterpret_cast<const void*>(report_code))) {
    report_code(report_data, report.c_str(), info_.RequestId);
  }
}

}  // namespace kovra
