/*
 * Runs one script over one data text. The script is lower-cased once to find the declaration block
 * and the body markers, but the body is cut from the original text, so its quoted texts keep their
 * case. A TParsers built from the declared names starts with "result" set to the data and returns
 * "result" or the error text.
 */
#include "interpreter/ScriptRun.h"

#include "textlib/TextPrimitives.h"

namespace kovra {

TScriptDeclarations ReadDeclarations(std::u16string_view lowered_script) {
  TScriptDeclarations out;
  const std::u16string block = NormalizeWord(CopyBetween(lowered_script, 1, u"var", u"endvar"));
  static constexpr std::u16string_view kTypes[] = {u":integer;", u":string;"};
  TSplitResult split;
  // Each name is the part in front of one of the two type separators; when the split fails, both
  // lists stay empty.
  if (!SplitText(block, kTypes, nullptr, {}, {}, {}, split)) return out;
  for (size_t i = 0; i < split.parts.size(); ++i) {
    const std::u16string_view type = split.separators[i];
    if (type.empty()) continue;  // text after the last declaration
    const std::u16string_view name = TrimBlanks(split.parts[i]);
    if (name.empty()) continue;
    (type == kTypes[0] ? out.int_names : out.str_names).emplace_back(name);
  }
  return out;
}

std::u16string_view FindScriptBody(std::u16string_view script, std::u16string_view lowered_script) {
  static const TTextList kBlanks{u" ", u"\t", u"\n", u"\r"};
  const TMatchSpan open = FindTextSkipping(lowered_script, 1, u"[script]", kBlanks);
  if (open.end == 0) return {};
  const TMatchSpan close = FindTextSkipping(lowered_script, open.end + 1, u"[/script]", kBlanks);
  if (close.end == 0) return {};
  // Positions are 1-based and come from the lowered copy. The body runs from just after "[script]"
  // to just before "[/script]".
  return CopyRange(script, open.end + 1, close.start - 1);
}

TRunOutcome RunScriptText(std::u16string_view script, std::u16string data,
                          const TRunEnvironment& env) {
  const std::u16string lowered = LowerAscii(script);
  const TScriptDeclarations decl = ReadDeclarations(lowered);
  const std::u16string_view body = FindScriptBody(script, lowered);
  TParsers parser(decl.int_names, decl.str_names, {}, env);
  parser.SetResultText(std::move(data));
  TRunOutcome outcome;
  outcome.text = parser.RunTakingResult(body);
  // Any error text, the stop message included, marks the run as failed.
  outcome.failed = !parser.ErrorText().empty();
  return outcome;
}

}  // namespace kovra
