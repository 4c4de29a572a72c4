/*
 * Implements the script language's built-in functions and procedures as thin adapters over the
 * text, URL and prompt libraries, and registers them in two compile-time tables. A function
 * handler reads its arguments through TArgList and returns a TFuncValue holding a number, a flag,
 * an owned text or a view. CallFunction then turns that value into script text according to the
 * entry's kind. Procedures instead write their results back into argument slots. Names are found
 * through open-addressing indexes built at compile time, and static_asserts pin the fixed indices
 * and the uniqueness of the names.
 */
#include "interpreter/Builtins.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/CodePage.h"
#include "platform/Prompt.h"
#include "textlib/BuiltinBodies.h"
#include "textlib/TextPrimitives.h"
#include "textlib/UrlRoutines.h"

namespace kovra::builtins {

namespace {

TFuncValue Number(int32_t value) {
  TFuncValue v;
  v.number = value;
  return v;
}

TFuncValue Flag(bool value) {
  TFuncValue v;
  v.flag = value;
  return v;
}

// A view result is not copied here; CallFunction copies it into a string, so the viewed text must
// still be alive at that point.
TFuncValue Text(WView value) {
  TFuncValue v;
  v.view = value;
  v.is_view = true;
  return v;
}

// Owned text is moved in, so a freshly built library result is not copied.
TFuncValue Text(WStr&& value) {
  TFuncValue v;
  v.text = std::move(value);
  return v;
}

// pose / posa: the same search reporting the end or the start.
TFuncValue FindTextBody(const TArgList& args, bool at_start) {
  // Argument 0 is the text, argument 1 the start and argument 2 the text searched for.
  return Number(FindText(NormArg(args[0]), args.Int(1), NormArg(args[2]), at_start));
}

// copyqs / copyqsin: copyqs searches its first mark from position 1.
TFuncValue CopyBetweenBody(const TArgList& args, bool has_from) {
  // Without a start, the two marks are arguments 1 and 2; with one, the start is argument 1 and
  // the marks are arguments 2 and 3.
  const size_t m = has_from ? 2 : 1;
  const int32_t from = has_from ? args.Int(1) : 1;
  return Text(CopyBetween(NormArg(args[0]), from, NormArg(args[m]), NormArg(args[m + 1])));
}

// copyqs_htm / copyqs_htmin: the text after the first tag "<...tag...>" up to
// the next '<'.
TFuncValue CopyTagBody(const TArgList& args, bool has_from) {
  const size_t t = has_from ? 2 : 1;
  const int32_t from = has_from ? args.Int(1) : 1;
  const WView tag = NormArg(args[t]);
  WStr pattern;
  pattern.reserve(tag.size() + 4);
  // With tag "title" the pattern becomes "<*title*>", and the copy is taken from behind that match
  // up to the next "<".
  pattern.append(u"<*").append(tag).append(u"*>");
  return Text(CopyBetweenMatches(NormArg(args[0]), from, pattern, u"<"));
}

// Selects which text-library routine TrimBody applies, one routine per value.
enum class TTrimOp {
  kRemoveSpaces,
  kTrimSpaces,
  kRemoveLineBreaks,
  kTrimLineBreaks,
  kRemoveTabs,
  kNormalizeWord,
  kTrimLeftSpaces,
  kTrimRightSpaces,
  kRemoveTags,
};

// The one-argument trims.
TFuncValue TrimBody(const TArgList& args, TTrimOp op) {
  const WView text = NormArg(args[0]);
  switch (op) {
    case TTrimOp::kRemoveSpaces:
      return Text(RemoveSpaces(text));
    case TTrimOp::kTrimSpaces:
      return Text(TrimSpaces(text));
    case TTrimOp::kRemoveLineBreaks:
      return Text(RemoveLineBreaks(text));
    case TTrimOp::kTrimLineBreaks:
      return Text(TrimLineBreaks(text));
    case TTrimOp::kRemoveTabs:
      return Text(RemoveTabs(text));
    case TTrimOp::kNormalizeWord:
      return Text(NormalizeWord(text));
    case TTrimOp::kTrimLeftSpaces:
      return Text(TrimLeftSpaces(text));
    case TTrimOp::kTrimRightSpaces:
      return Text(TrimRightSpaces(text));
    case TTrimOp::kRemoveTags:
      return Text(RemoveTags(text));
  }
  // Reached only for a value outside the enum, and returns an empty owned text.
  return {};
}

// fndedomain / fnfulldomain: the URL routines work on the 8-bit form.
TFuncValue DomainBody(const TArgList& args, bool full_host) {
  // fnfulldomain (full_host) takes HostOf and fndedomain takes MainDomain; the 8-bit result is
  // widened again for the script.
  const std::string address = ToNarrow(NormArg(args[0]));
  return Text(ToWide(full_host ? HostOf(address) : MainDomain(address)));
}

// Changes argument 0 in place. The arithmetic is done in uint32_t so that overflow wraps instead
// of being undefined for int32_t; for example, -2147483648 decremented gives 2147483647.
void StepBody(TArgList& args, bool up) {
  // 32-bit wrap-around: one more than 2147483647 is -2147483648.
  const uint32_t value = static_cast<uint32_t>(args.Int(0));
  args.SetInt(0, static_cast<int32_t>(up ? value + 1u : value - 1u));
}

}  // namespace

// ---- Functions ---------------------------------------------------------------

TFuncValue Msg(const TArgList& args, TCallContext& ctx) {
  // Without a prompt in the context, the shared TNoPrompt instance answers. Both arguments go to
  // AskYesNoCancel in order, and its number is the result.
  TPrompt& prompt = ctx.prompt ? *ctx.prompt : TNoPrompt::Instance();
  return Number(prompt.AskYesNoCancel(NormArg(args[0]), NormArg(args[1])));
}

TFuncValue PosCharA(const TArgList& args, TCallContext&) {
  return Number(FindCharInSet(NormArg(args[0]), args.Int(1), ArgToCharSet(args[2])));
}

TFuncValue PosChar(const TArgList& args, TCallContext&) {
  return Number(FindChar(NormArg(args[0]), args.Int(1), ArgToChar(args[2])));
}

TFuncValue PosIgnChar(const TArgList& args, TCallContext&) {
  // Takes no start position, unlike poschar, so the entry's arity is 2.
  return Number(SkipCharForward(NormArg(args[0]), ArgToChar(args[1])));
}

TFuncValue PosIgnCharA(const TArgList& args, TCallContext&) {
  return Number(FindCharNotInSet(NormArg(args[0]), args.Int(1), ArgToCharSet(args[2])));
}

TFuncValue PosRIgnChar(const TArgList& args, TCallContext&) {
  return Number(SkipCharBackward(NormArg(args[0]), ArgToChar(args[1])));
}

TFuncValue PosForwardChar(const TArgList& args, TCallContext&) {
  const WView text = NormArg(args[0]);
  // A start beyond the end scans from the last character, as the other
  // backward searches do.
  const int32_t from =
      static_cast<int32_t>(std::min<int64_t>(args.Int(1), static_cast<int64_t>(text.size())));
  return Number(FindCharBackward(text, from, ArgToChar(args[2])));
}

TFuncValue PosForwardLongChar(const TArgList& args, TCallContext&) {
  return Number(FindTextBackward(NormArg(args[0]), args.Int(1), NormArg(args[2])));
}

TFuncValue PosForwardLongCharA(const TArgList& args, TCallContext&) {
  return Number(FindAnyTextBackward(NormArg(args[0]), args.Int(1), ArgToTextList(args[2])));
}

TFuncValue PosLongChar(const TArgList& args, TCallContext&) {
  // The fourth argument takes the place of at_start: true reports where the match starts, as posa
  // does, and false where it ends, as pose does.
  return Number(FindText(NormArg(args[0]), args.Int(1), NormArg(args[2]), ArgToBool(args[3])));
}

TFuncValue PosLongCharC(const TArgList& args, TCallContext&) {
  // The second argument (a start position) has never had an effect here.
  return Number(FindTextNth(NormArg(args[0]), NormArg(args[2]), args.Int(3)));
}

TFuncValue PosE(const TArgList& args, TCallContext&) {
  return FindTextBody(args, false);
}
TFuncValue PosA(const TArgList& args, TCallContext&) {
  return FindTextBody(args, true);
}

TFuncValue CopyC(const TArgList& args, TCallContext&) {
  return Text(CopyCount(NormArg(args[0]), args.Int(1), args.Int(2)));
}

TFuncValue CopyQi(const TArgList& args, TCallContext&) {
  return Text(CopyRange(NormArg(args[0]), args.Int(1), args.Int(2)));
}

TFuncValue CopyQs(const TArgList& args, TCallContext&) {
  return CopyBetweenBody(args, false);
}
TFuncValue CopyQsIn(const TArgList& args, TCallContext&) {
  return CopyBetweenBody(args, true);
}

TFuncValue CopyQsMatch(const TArgList& args, TCallContext&) {
  return Text(
      CopyBetweenMatches(NormArg(args[0]), args.Int(1), NormArg(args[2]), NormArg(args[3])));
}

TFuncValue CopyQsHtm(const TArgList& args, TCallContext&) {
  return CopyTagBody(args, false);
}
TFuncValue CopyQsHtmIn(const TArgList& args, TCallContext&) {
  return CopyTagBody(args, true);
}

TFuncValue TrimCharA(const TArgList& args, TCallContext&) {
  return Text(RemoveChars(NormArg(args[0]), ArgToCharSet(args[1])));
}

TFuncValue TrimSpace(const TArgList& args, TCallContext&) {
  return TrimBody(args, TTrimOp::kRemoveSpaces);
}
TFuncValue TrimLrSpace(const TArgList& args, TCallContext&) {
  return TrimBody(args, TTrimOp::kTrimSpaces);
}
TFuncValue TrimEReturn(const TArgList& args, TCallContext&) {
  return TrimBody(args, TTrimOp::kRemoveLineBreaks);
}
TFuncValue TrimLrEReturn(const TArgList& args, TCallContext&) {
  return TrimBody(args, TTrimOp::kTrimLineBreaks);
}
TFuncValue TrimTab(const TArgList& args, TCallContext&) {
  return TrimBody(args, TTrimOp::kRemoveTabs);
}
// Despite its name it trims spaces only, like trimlrspace.
TFuncValue TrimLrSpaceEReturn(const TArgList& args, TCallContext&) {
  return TrimBody(args, TTrimOp::kTrimSpaces);
}
TFuncValue TrimWithKovra(const TArgList& args, TCallContext&) {
  return TrimBody(args, TTrimOp::kNormalizeWord);
}
TFuncValue TrimLeft(const TArgList& args, TCallContext&) {
  return TrimBody(args, TTrimOp::kTrimLeftSpaces);
}
TFuncValue TrimRight(const TArgList& args, TCallContext&) {
  return TrimBody(args, TTrimOp::kTrimRightSpaces);
}
TFuncValue TrimHtm(const TArgList& args, TCallContext&) {
  return TrimBody(args, TTrimOp::kRemoveTags);
}

TFuncValue TrimLrBracketsChr(const TArgList& args, TCallContext&) {
  // Both characters go to StripPair in argument order.
  return Text(StripPair(NormArg(args[0]), ArgToChar(args[1]), ArgToChar(args[2])));
}

TFuncValue TrimSub(const TArgList& args, TCallContext&) {
  return Text(RemoveOccurrences(NormArg(args[0]), args.Int(1), NormArg(args[2])));
}

TFuncValue TrimMatchSub(const TArgList& args, TCallContext&) {
  return Text(RemoveMatches(NormArg(args[0]), args.Int(1), NormArg(args[2])));
}

TFuncValue IsMatch(const TArgList& args, TCallContext&) {
  return Flag(IsWildMatch(NormArg(args[0]), NormArg(args[1])));
}

TFuncValue IsPosAt(const TArgList& args, TCallContext&) {
  return Flag(IsTextAt(NormArg(args[0]), args.Int(1), NormArg(args[2])));
}

TFuncValue IsCharIn(const TArgList& args, TCallContext&) {
  return Flag(CharInSet(ArgToChar(args[0]), ArgToCharSet(args[1])));
}

TFuncValue IsLongCharIn(const TArgList& args, TCallContext&) {
  return Flag(TextInList(NormArg(args[0]), ArgToTextList(args[1])));
}

TFuncValue FnDeDomain(const TArgList& args, TCallContext&) {
  return DomainBody(args, false);
}
TFuncValue FnFullDomain(const TArgList& args, TCallContext&) {
  return DomainBody(args, true);
}

TFuncValue FnOneDomain(const TArgList& args, TCallContext&) {
  // Both addresses are narrowed to 8 bits, like the domain functions, before being compared.
  return Flag(SameMainDomain(ToNarrow(NormArg(args[0])), ToNarrow(NormArg(args[1]))));
}

TFuncValue FnLowerCase(const TArgList& args, TCallContext&) {
  return Text(LowerAscii(NormArg(args[0])));
}

TFuncValue FnUpCase(const TArgList& args, TCallContext&) {
  return Text(UpperAscii(NormArg(args[0])));
}

TFuncValue FnItMatch(const TArgList& args, TCallContext&) {
  // The two arguments are narrowed in order and passed to MatchUrlPattern in that same order.
  return Flag(MatchUrlPattern(ToNarrow(NormArg(args[0])), ToNarrow(NormArg(args[1]))));
}

// The argument itself, normalized but not checked to be a number.
TFuncValue FnIntToStr(const TArgList& args, TCallContext&) {
  return Text(NormArg(args[0]));
}

TFuncValue FnStrToInt(const TArgList& args, TCallContext&) {
  // Conversion is left to args.Int, which returns a stored number directly and otherwise applies
  // ArgToInt to the text.
  return Number(args.Int(0));
}

TFuncValue ExchangeLongChar(const TArgList& args, TCallContext&) {
  return Text(
      ExchangeText(NormArg(args[0]), args.Int(1), args.Int(2), NormArg(args[3]), NormArg(args[4])));
}

// ---- Procedures ----------------------------------------------------------------
// Results are computed from views of the arguments before any entry is
// replaced; replacing an entry leaves the texts of the others where they are.

void PosMatchLongChar(TArgList& args, TCallContext&) {
  // The match's start and end are stored as text into slots 3 and 4, overwriting whatever those
  // arguments held.
  const TMatchSpan span = WildFind(NormArg(args[0]), NormArg(args[1]), args.Int(2));
  args.Set(3, IntToText(span.start));
  args.Set(4, IntToText(span.end));
}

void PosMaybeLongCharA(TArgList& args, TCallContext&) {
  const TListHit hit = FindAnyTextAt(NormArg(args[0]), args.Int(1), ArgToTextList(args[2]));
  // Which list entry matched goes to slot 3, and the position where it matched goes to slot 4.
  args.Set(3, IntToText(hit.index));
  args.Set(4, IntToText(hit.position));
}

void PosLongCharIgnSepLongChar(TArgList& args, TCallContext&) {
  const TMatchSpan span =
      FindTextSkipping(NormArg(args[0]), args.Int(1), NormArg(args[2]), ArgToTextList(args[3]));
  // The span goes to slots 4 and 5, leaving the four inputs untouched.
  args.Set(4, IntToText(span.start));
  args.Set(5, IntToText(span.end));
}

void Inc(TArgList& args, TCallContext&) {
  StepBody(args, true);
}
void Dec(TArgList& args, TCallContext&) {
  StepBody(args, false);
}

void CopyQsIgnA(TArgList& args, TCallContext&) {
  const TSkippingCopy copy = CopyBetweenSkipping(NormArg(args[0]), args.Int(1), NormArg(args[2]),
                                                 NormArg(args[3]), ArgToTextList(args[4]));
  // An owned copy of the result is taken before any entry is replaced, so storing it in slot 7 no
  // longer depends on the text it was cut from.
  WStr result(copy.result);
  args.Set(5, IntToText(copy.first));
  args.Set(6, IntToText(copy.last));
  args.Set(7, std::move(result));
}

}  // namespace kovra::builtins

// ---- The dictionary: the table of every built-in ------------------------------

namespace kovra {

// Formats value into one of kDigitSlots fixed 12-unit buffers inside the list and returns a view
// into that buffer. Digits are written backwards from the buffer's end; for example, -305 fills
// the last three units with "305", puts '-' before them and returns a 4-unit view. Once every
// buffer is used, further numbers go to owned_ as strings. digit_slots_used_ only grows, so a
// buffer already handed out is never overwritten.
std::u16string_view TArgList::IntText(int32_t value) const {
  if (digit_slots_used_ == kDigitSlots) return owned_.emplace_back(IntToText(value));
  std::array<char16_t, 12>& slot = digits_[digit_slots_used_++];
  size_t at = slot.size();
  // The magnitude is computed in uint32_t because negating -2147483648 overflows int32_t. Its 10
  // digits plus the sign fit in 12 units.
  uint32_t rest = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    slot[--at] = static_cast<char16_t>(u'0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) slot[--at] = u'-';
  return std::u16string_view(slot.data() + at, slot.size() - at);
}

// An entry that already holds a number (not kNoInt) returns it directly. Otherwise WrittenInt
// parses the text with ParseInteger while Int uses ArgToInt, so the two differ only on entries
// stored as text.
int32_t TArgList::WrittenInt(size_t i) const {
  const TEntry& e = entries_[i];
  return e.number != kNoInt ? static_cast<int32_t>(e.number) : ParseInteger(e.item);
}

int32_t TArgList::Int(size_t i) const {
  const TEntry& e = entries_[i];
  return e.number != kNoInt ? static_cast<int32_t>(e.number) : ArgToInt(e.item);
}

namespace {

using namespace builtins;

// Short aliases that keep the table rows on one line each.
constexpr TFunctionKind kBool = TFunctionKind::kBoolean;
constexpr TFunctionKind kInt = TFunctionKind::kInteger;
constexpr TFunctionKind kText = TFunctionKind::kString;

// Indices are part of the script interface: the interpreter and the editor's
// Run Script menus refer to built-ins by them.
constexpr std::array<TFunctionEntry, kFunctionCount> kFunctions = {{
    {u"msg", kInt, 2, &Msg},
    {u"poschara", kInt, 3, &PosCharA},
    {u"poschar", kInt, 3, &PosChar},
    {u"posignchar", kInt, 2, &PosIgnChar},
    {u"posignchara", kInt, 3, &PosIgnCharA},
    {u"posrignchar", kInt, 2, &PosRIgnChar},
    {u"posforwardchar", kInt, 3, &PosForwardChar},
    {u"posforwardlongchar", kInt, 3, &PosForwardLongChar},
    {u"posforwardlongchara", kInt, 3, &PosForwardLongCharA},
    {u"poslongchar", kInt, 4, &PosLongChar},
    {u"poslongcharc", kInt, 4, &PosLongCharC},
    {u"pose", kInt, 3, &PosE},
    {u"posa", kInt, 3, &PosA},
    {u"copyc", kText, 3, &CopyC},
    {u"copyqi", kText, 3, &CopyQi},
    {u"copyqs", kText, 3, &CopyQs},
    {u"copyqsin", kText, 4, &CopyQsIn},
    {u"copyqs_match", kText, 4, &CopyQsMatch},
    {u"copyqs_htm", kText, 2, &CopyQsHtm},
    {u"copyqs_htmin", kText, 3, &CopyQsHtmIn},
    {u"trimchara", kText, 2, &TrimCharA},
    {u"trimspace", kText, 1, &TrimSpace},
    {u"trimlrspace", kText, 1, &TrimLrSpace},
    {u"trimereturn", kText, 1, &TrimEReturn},
    {u"trimlrereturn", kText, 1, &TrimLrEReturn},
    {u"trimtab", kText, 1, &TrimTab},
    {u"trimlrspaceereturn", kText, 1, &TrimLrSpaceEReturn},
    {u"trimwithkovra", kText, 1, &TrimWithKovra},
    {u"trimlrbracketschr", kText, 3, &TrimLrBracketsChr},
    {u"trimleft", kText, 1, &TrimLeft},
    {u"trimright", kText, 1, &TrimRight},
    {u"trimsub", kText, 3, &TrimSub},
    {u"trimmatchsub", kText, 3, &TrimMatchSub},
    {u"trimhtm", kText, 1, &TrimHtm},
    {u"ismatch", kBool, 2, &IsMatch},
    {u"isposat", kBool, 3, &IsPosAt},
    {u"ischarin", kBool, 2, &IsCharIn},
    {u"islongcharin", kBool, 2, &IsLongCharIn},
    {u"fndedomain", kText, 1, &FnDeDomain},
    {u"fnfulldomain", kText, 1, &FnFullDomain},
    {u"fnonedomain", kBool, 2, &FnOneDomain},
    {u"fnlowercase", kText, 1, &FnLowerCase},
    {u"fnupcase", kText, 1, &FnUpCase},
    {u"fnitmatch", kBool, 2, &FnItMatch},
    {u"fninttostr", kText, 1, &FnIntToStr},
    {u"fnstrtoint", kInt, 1, &FnStrToInt},
    {u"exchangelongchar", kText, 5, &ExchangeLongChar},
}};

// Pins the named index constants to their entries, so reordering the table breaks the build
// instead of calling the wrong built-in.
static_assert(kFunctions[kPosEFunction].name == u"pose" &&
              kFunctions[kPosAFunction].name == u"posa" &&
              kFunctions[kCopyQiFunction].name == u"copyqi");

// Slots 6-11 and 13-25 are unused; idhttp (slot 5) is run by the interpreter
// itself, which needs at least 3 arguments.
constexpr TProcedureEntry kUnused = {u"", 0, nullptr};
// clang-format off
constexpr std::array<TProcedureEntry, kProcedureSlots> kProcedures = {{
    {u"posmatchlongchar", 5, &PosMatchLongChar},
    {u"posmaybelongchara", 5, &PosMaybeLongCharA},
    {u"poslongchar_ignseplongchar", 6, &PosLongCharIgnSepLongChar},
    {u"inc", 1, &Inc},
    {u"dec", 1, &Dec},
    {u"idhttp", 3, nullptr},
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    {u"copyqs_igna", 8, &CopyQsIgnA},
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,
}};
// clang-format on
static_assert(kProcedures[kIncProcedure].name == u"inc" &&
              kProcedures[kDecProcedure].name == u"dec");

// Name lookup: an open-addressing table of indices (-1 = free), built at
// compile time, so a lookup hashes the key once and compares one or two names.
constexpr uint32_t HashName(std::u16string_view name) {
  // Each UTF-16 unit is XORed into the value, which is then multiplied by 16777619 modulo 2^32.
  // Index building at compile time and Lookup at run time use this same function, so they always
  // agree on a name's home slot.
  uint32_t h = 2166136261u;
  for (char16_t c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// Each named entry goes to its hash slot masked to the table size, stepping forward with
// wrap-around past occupied slots. kSlots must be a power of two for the mask to act as a modulo.
// It must also exceed the entry count, so that at least one slot stays -1 and the probe loops here
// and in Lookup end. Indices are stored as int8_t, so they must stay below 128.
template <size_t kSlots, size_t kCount, typename Entry>
constexpr std::array<int8_t, kSlots> BuildIndex(const std::array<Entry, kCount>& entries) {
  static_assert((kSlots & (kSlots - 1)) == 0 && kSlots > kCount);
  std::array<int8_t, kSlots> slots{};
  for (auto& s : slots) s = -1;
  for (size_t i = 0; i < kCount; ++i) {
    // Unused procedure slots have empty names and take no index slot, so they can never be found
    // by name.
    if (entries[i].name.empty()) continue;
    size_t s = HashName(entries[i].name) & (kSlots - 1);
    while (slots[s] != -1) s = (s + 1) & (kSlots - 1);
    slots[s] = static_cast<int8_t>(i);
  }
  return slots;
}

// Fewer than half of the slots are filled in each index, which keeps probe runs short.
constexpr auto kFunctionIndex = BuildIndex<128>(kFunctions);
constexpr auto kProcedureIndex = BuildIndex<64>(kProcedures);

template <size_t kSlots, size_t kCount, typename Entry>
int32_t Lookup(const std::array<int8_t, kSlots>& index, const std::array<Entry, kCount>& entries,
               std::u16string_view name) {
  // The key is passed through TrimBlanks and then compared exactly, so letter case must match the
  // lower-case table names.
  const std::u16string_view key = TrimBlanks(name);
  // An empty key returns -1 without any probing.
  if (key.empty()) return -1;
  // Probing stops at a free slot, which proves the name absent, because insertion would have
  // placed it there or earlier in the run.
  for (size_t s = HashName(key) & (kSlots - 1); index[s] != -1; s = (s + 1) & (kSlots - 1)) {
    if (entries[index[s]].name == key) return index[s];
  }
  return -1;
}

// With duplicate names, Lookup would always find the lower index and never reach the other entry,
// so duplicates fail the build. Empty names are exempt among procedures, where they mark unused
// slots.
constexpr bool NamesAreUnique() {
  for (size_t i = 0; i < kFunctions.size(); ++i) {
    for (size_t j = i + 1; j < kFunctions.size(); ++j) {
      if (kFunctions[i].name == kFunctions[j].name) return false;
    }
  }
  for (size_t i = 0; i < kProcedures.size(); ++i) {
    for (size_t j = i + 1; j < kProcedures.size(); ++j) {
      if (!kProcedures[i].name.empty() && kProcedures[i].name == kProcedures[j].name) return false;
    }
  }
  return true;
}
static_assert(NamesAreUnique());

}  // namespace

// Both spans view static tables and stay valid for the life of the program.
std::span<const TFunctionEntry> FunctionTable() {
  return kFunctions;
}
std::span<const TProcedureEntry> ProcedureTable() {
  return kProcedures;
}

int32_t FindFunction(std::u16string_view name) {
  return Lookup(kFunctionIndex, kFunctions, name);
}

int32_t FindProcedure(std::u16string_view name) {
  return Lookup(kProcedureIndex, kProcedures, name);
}

TFuncValue CallFunctionValue(int32_t index, const TArgList& args, TCallContext& ctx) {
  TFuncValue value;
  // An out-of-range index gives the default value: number 0, flag false and empty text.
  if (index < 0 || index >= kFunctionCount) return value;
  const TFunctionEntry& entry = kFunctions[static_cast<size_t>(index)];
  // A call whose argument count differs from the entry's arity is never run.
  if (args.size() == static_cast<size_t>(entry.arity)) {
    value = entry.handler(args, ctx);
  } else {
    value.number = -1;  // the default of an integer function; false and empty need nothing
  }
  return value;
}

std::u16string CallFunction(int32_t index, const TArgList& args, TCallContext& ctx) {
  if (index < 0 || index >= kFunctionCount) return {};
  TFuncValue value = CallFunctionValue(index, args, ctx);
  switch (kFunctions[static_cast<size_t>(index)].kind) {
    case TFunctionKind::kBoolean:
      // Booleans read as the literal texts "True" and "False".
      return value.flag ? u"True" : u"False";
    case TFunctionKind::kInteger:
      return IntToText(value.number);
    case TFunctionKind::kString:
      // A view is copied here, so the returned string no longer depends on the argument texts it
      // pointed into.
      return value.is_view ? std::u16string(value.view) : std::move(value.text);
  }
  return {};
}

// Runs only when the slot has a handler and the arity matches exactly. Unused slots, idhttp (whose
// handler is null) and wrong argument counts are ignored, leaving args unchanged.
void CallProcedure(int32_t index, TArgList& args, TCallContext& ctx) {
  if (index < 0 || index >= kProcedureSlots) return;
  const TProcedureEntry& entry = kProcedures[static_cast<size_t>(index)];
  if (entry.handler && args.size() == static_cast<size_t>(entry.arity)) entry.handler(args, ctx);
}

}  // namespace kovra
