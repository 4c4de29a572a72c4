// The built-ins of the script language. The dictionary: the fixed table of the 47 functions and the
// 26 procedure slots (7 used) that scripts can call, with result kinds, exact argument counts and
// one handler each. Read-only after load.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

class TPrompt;

enum class TFunctionKind : uint8_t { kBoolean = 0, kInteger = 1, kString = 2 };

// The argument list of one call: one text per argument, in call order.
// Entries are views (into variables' values or the script text) until a
// procedure replaces one; a replaced entry owns its text.
class TArgList {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::u16string_view operator[](size_t i) const {
    TEntry& e = entries_[i];
    if (e.number != kNoInt && e.item.data() == nullptr)
      e.item = IntText(static_cast<int32_t>(e.number));
    return e.item;
  }
  // A view that must stay valid for the whole call.
  void Push(std::u16string_view item) { entries_.push_back({item, kNoInt, false}); }
  // A text the list keeps itself.
  void PushOwned(std::u16string value) {
    entries_.push_back({owned_.emplace_back(std::move(value)), kNoInt, false});
  }

  // An integer: its decimal text is the argument, and Int(i) reads the
  // number back without parsing that text.
  void PushInt(int32_t value) { entries_.push_back({{}, value, false}); }

  // What a procedure writes into argument i.
  void Set(size_t i, std::u16string value) {
    entries_[i] = {owned_.emplace_back(std::move(value)), kNoInt, true};
  }

  // An integer written into argument i, like Set with its decimal text.
  void SetInt(size_t i, int32_t value) { entries_[i] = {{}, value, true}; }

  bool IsReplaced(size_t i) const { return entries_[i].replaced; }

  // What a procedure wrote into argument i, read back as a whole number
  // (ParseInteger of its text).
  int32_t WrittenInt(size_t i) const;

  // Argument i read as a number: what ArgToInt makes of its text.
  int32_t Int(size_t i) const;

  void Clear() {
    entries_.clear();
    if (!owned_.empty()) owned_.clear();
    digit_slots_used_ = 0;
  }

 private:
  static constexpr int64_t kNoInt = INT64_MIN;
  static constexpr size_t kDigitSlots = 8;
  struct TEntry {
    std::u16string_view item;  // null for an integer until its text is asked for
    int64_t number = kNoInt;   // kNoInt where the argument is a text
    bool replaced = false;
  };
  // Integers get their text only when a built-in reads it.
  mutable std::vector<TEntry> entries_;
  mutable std::deque<std::u16string> owned_;
  mutable std::array<std::array<char16_t, 12>, kDigitSlots> digits_;  // texts of integers
  mutable size_t digit_slots_used_ = 0;
  std::u16string_view IntText(int32_t value) const;  // in a digit slot, or owned
};

// What a built-in may use besides its arguments.
struct TCallContext {
  TPrompt* prompt = nullptr;  // never null during a run
};

// A function's value; which member counts depends on the function's kind.
// A string result that is a piece of an argument is handed back as a view
// (is_view), valid only as long as the call's argument list and the texts it
// views are; callers take it before they release the list.
struct TFuncValue {
  bool flag = false;
  int32_t number = 0;
  std::u16string text;
  std::u16string_view view;
  bool is_view = false;
  std::u16string_view Str() const { return is_view ? view : std::u16string_view(text); }
};

using TFunctionHandler = TFuncValue (*)(const TArgList& args, TCallContext& ctx);
using TProcedureHandler = void (*)(TArgList& args, TCallContext& ctx);

struct TFunctionEntry {
  std::u16string_view name;  // lower case
  TFunctionKind kind;
  int32_t arity;
  TFunctionHandler handler;
};

struct TProcedureEntry {
  std::u16string_view name;  // lower case; empty for an unused slot
  int32_t arity;
  TProcedureHandler handler;  // null for unused slots and for idhttp
};

inline constexpr int32_t kFunctionCount = 47;
inline constexpr int32_t kProcedureSlots = 26;
inline constexpr int32_t kIdHttpSlot = 5;
// Built-ins the interpreter runs without an argument list, by index.
inline constexpr int32_t kPosEFunction = 11;
inline constexpr int32_t kPosAFunction = 12;
inline constexpr int32_t kCopyQiFunction = 14;
inline constexpr int32_t kIncProcedure = 3;
inline constexpr int32_t kDecProcedure = 4;

std::span<const TFunctionEntry> FunctionTable();    // 47 entries, by index
std::span<const TProcedureEntry> ProcedureTable();  // 26 slots, by index

// Index of the name (already lower-cased; blanks at the ends are ignored) or
// -1. An empty name never matches an unused slot.
int32_t FindFunction(std::u16string_view name);
int32_t FindProcedure(std::u16string_view name);

// The function's value: the handler's when the count matches, else the
// kind's default (false, -1, empty).
TFuncValue CallFunctionValue(int32_t index, const TArgList& args, TCallContext& ctx);

// Runs the handler when the count matches, else the kind's default result
// (false, -1, empty); the value comes back as script text ("True"/"False",
// decimal, or the text).
std::u16string CallFunction(int32_t index, const TArgList& args, TCallContext& ctx);
// Runs the handler when the count matches; otherwise nothing happens.
void CallProcedure(int32_t index, TArgList& args, TCallContext& ctx);

}  // namespace kovra

// The wrappers of the built-ins: one per name in the dictionary. A wrapper
// reads its argument texts (NormArg for texts, ArgToInt for numbers, ArgToBool
// for flags, ArgToChar, ArgToCharSet, ArgToTextList), runs the body and hands
// back the value; a procedure writes its results into its argument list.
//
// Wrappers trust the dictionary to have checked the argument count. They read
// the arguments as views and copy only the piece they return.
namespace kovra::builtins {

// ---- Functions ---------------------------------------------------------------
TFuncValue Msg(const TArgList& args, TCallContext& ctx);
TFuncValue PosCharA(const TArgList& args, TCallContext& ctx);
TFuncValue PosChar(const TArgList& args, TCallContext& ctx);
TFuncValue PosIgnChar(const TArgList& args, TCallContext& ctx);
TFuncValue PosIgnCharA(const TArgList& args, TCallContext& ctx);
TFuncValue PosRIgnChar(const TArgList& args, TCallContext& ctx);
TFuncValue PosForwardChar(const TArgList& args, TCallContext& ctx);
TFuncValue PosForwardLongChar(const TArgList& args, TCallContext& ctx);
TFuncValue PosForwardLongCharA(const TArgList& args, TCallContext& ctx);
TFuncValue PosLongChar(const TArgList& args, TCallContext& ctx);
TFuncValue PosLongCharC(const TArgList& args, TCallContext& ctx);
TFuncValue PosE(const TArgList& args, TCallContext& ctx);
TFuncValue PosA(const TArgList& args, TCallContext& ctx);
TFuncValue CopyC(const TArgList& args, TCallContext& ctx);
TFuncValue CopyQi(const TArgList& args, TCallContext& ctx);
TFuncValue CopyQs(const TArgList& args, TCallContext& ctx);
TFuncValue CopyQsIn(const TArgList& args, TCallContext& ctx);
TFuncValue CopyQsMatch(const TArgList& args, TCallContext& ctx);
TFuncValue CopyQsHtm(const TArgList& args, TCallContext& ctx);
TFuncValue CopyQsHtmIn(const TArgList& args, TCallContext& ctx);
TFuncValue TrimCharA(const TArgList& args, TCallContext& ctx);
TFuncValue TrimSpace(const TArgList& args, TCallContext& ctx);
TFuncValue TrimLrSpace(const TArgList& args, TCallContext& ctx);
TFuncValue TrimEReturn(const TArgList& args, TCallContext& ctx);
TFuncValue TrimLrEReturn(const TArgList& args, TCallContext& ctx);
TFuncValue TrimTab(const TArgList& args, TCallContext& ctx);
TFuncValue TrimLrSpaceEReturn(const TArgList& args, TCallContext& ctx);
TFuncValue TrimWithKovra(const TArgList& args, TCallContext& ctx);
TFuncValue TrimLrBracketsChr(const TArgList& args, TCallContext& ctx);
TFuncValue TrimLeft(const TArgList& args, TCallContext& ctx);
TFuncValue TrimRight(const TArgList& args, TCallContext& ctx);
TFuncValue TrimSub(const TArgList& args, TCallContext& ctx);
TFuncValue TrimMatchSub(const TArgList& args, TCallContext& ctx);
TFuncValue TrimHtm(const TArgList& args, TCallContext& ctx);
TFuncValue IsMatch(const TArgList& args, TCallContext& ctx);
TFuncValue IsPosAt(const TArgList& args, TCallContext& ctx);
TFuncValue IsCharIn(const TArgList& args, TCallContext& ctx);
TFuncValue IsLongCharIn(const TArgList& args, TCallContext& ctx);
TFuncValue FnDeDomain(const TArgList& args, TCallContext& ctx);
TFuncValue FnFullDomain(const TArgList& args, TCallContext& ctx);
TFuncValue FnOneDomain(const TArgList& args, TCallContext& ctx);
TFuncValue FnLowerCase(const TArgList& args, TCallContext& ctx);
TFuncValue FnUpCase(const TArgList& args, TCallContext& ctx);
TFuncValue FnItMatch(const TArgList& args, TCallContext& ctx);
TFuncValue FnIntToStr(const TArgList& args, TCallContext& ctx);
TFuncValue FnStrToInt(const TArgList& args, TCallContext& ctx);
TFuncValue ExchangeLongChar(const TArgList& args, TCallContext& ctx);

// ---- Procedures: results replace the listed argument entries ------------------
// text, pattern, from → start [3], end [4]
void PosMatchLongChar(TArgList& args, TCallContext& ctx);
// text, from, list → index [3], position [4]
void PosMaybeLongCharA(TArgList& args, TCallContext& ctx);
// text, from, sub, ignorable list → start [4], end [5]
void PosLongCharIgnSepLongChar(TArgList& args, TCallContext& ctx);
// the one argument becomes its number plus / minus one (32-bit wrap-around)
void Inc(TArgList& args, TCallContext& ctx);
void Dec(TArgList& args, TCallContext& ctx);
// text, from, mark1, mark2, ignorable list → first [5], last [6], result [7]
void CopyQsIgnA(TArgList& args, TCallContext& ctx);

}  // namespace kovra::builtins
