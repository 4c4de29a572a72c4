// Expressions and conditions of TParsers: concatenation ("getstring"),
// integer arithmetic without precedence ("getinteger") and chains of
// comparisons and logical operators ("getbool"), evaluated directly on
// their text.
#include <algorithm>
#include <bit>

#include "interpreter/BlockMatcher.h"
#include "interpreter/Interpreter.h"
#include "interpreter/ScriptArithmetic.h"
#include "platform/CodePage.h"
#include "textlib/TextPrimitives.h"

namespace kovra {
namespace {

using WView = std::u16string_view;

constexpr WView kTrue = u"true";
constexpr WView kFalse = u"false";

constexpr WView kPlus[] = {u"+"};
constexpr WView kArithmetic[] = {u"+", u"-", u"*", u"/"};
// Tried in this order at each position: "and" and "or" come first, so
// "and not" and "or not" are never found as such.
constexpr WView kConditionOperators[] = {u"and", u"or", u"not", u"and not", u"or not", u"<=",
                                         u"<>",  u">=", u">",   u"=",       u"<"};
const TBrackets kParens{u"(", u")"};

// Nested evaluations (getstring(getstring(...)), operand tests) give up
// beyond this depth instead of exhausting the stack.
constexpr int32_t kMaxEvalDepth = kMaxNesting;

// `hit` records that the bound was reached: answers worked out past it are
// kept for the run only, never in the cache of compiled scripts.
struct TEvalDepthGuard {
  int32_t& depth;
  bool& hit;
  TEvalDepthGuard(int32_t& d, bool& h) : depth(d), hit(h) { ++depth; }
  ~TEvalDepthGuard() { --depth; }
  bool TooDeep() const {
    if (depth <= kMaxEvalDepth) return false;
    hit = true;
    return true;
  }
};

int32_t OperatorCode(WView op) {
  static constexpr struct {
    WView text;
    int32_t code;
  } kCodes[] = {{u">", kOpGreater},       {u"<", kOpLess},       {u"=", kOpEqual},
                {u">=", kOpGreaterEqual}, {u"<=", kOpLessEqual}, {u"<>", kOpNotEqual},
                {u"and", kOpAnd},         {u"or", kOpOr},        {u"not", kOpNot}};
  for (const auto& c : kCodes) {
    if (c.text == op) return c.code;
  }
  return kOpNone;
}

// The text is one parenthesized whole: its first "(" closes at its last
// character ("(a) or (b)" is not). Parentheses in quoted texts do not count.
bool EnclosedInParens(WView t) {
  if (t.size() < 2 || t.front() != u'(' || t.back() != u')') return false;
  int64_t depth = 0;
  bool in_quote = false;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    const char16_t c = t[i];
    if (c == u'\'') {
      in_quote = !in_quote;  // a doubled quote closes and reopens
    } else if (!in_quote && c == u'(') {
      ++depth;
    } else if (!in_quote && c == u')' && --depth == 0) {
      return false;
    }
  }
  return depth == 1 && !in_quote;
}

std::u16string_view CompareIntegers(int32_t left, int32_t right, int32_t code) {
  const int r = TestIntegers(left, right, code);
  return r < 0 ? WView() : r > 0 ? kTrue : kFalse;
}

bool IsComparison(WView op) {
  const int32_t code = OperatorCode(op);
  return code >= kOpGreater && code <= kOpNotEqual;
}

// The integer reading of a logical operand: a decimal number, or true /
// false in any letter case.
bool LogicalValue(WView text, int32_t& value) {
  if (IsIntegerText(text)) {
    value = ParseInteger(text);
    return true;
  }
  if (text.size() == 4 || text.size() == 5) {
    const std::u16string lower = LowerAscii(text);
    if (lower == kTrue) return value = 1, true;
    if (lower == kFalse) return value = 0, true;
  }
  return false;
}

// Byte order of the 8-bit forms. Below U+0080 it is the order of the code
// units, so only the rest after the first difference is converted.
int CompareNarrow(WView a, WView b) {
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == common) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  if (a[i] < 0x80 && b[i] < 0x80) return a[i] < b[i] ? -1 : 1;
  const std::string na = ToNarrow(a.substr(i));
  const std::string nb = ToNarrow(b.substr(i));
  const int c = std::string_view(na).compare(nb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::u16string_view CompareTexts(std::u16string_view left, std::u16string_view right,
                                 int32_t code) {
  if (left.empty() || right.empty()) return {};
  if (code >= kOpGreater && code <= kOpNotEqual) {
    const int c = CompareNarrow(left, right);
    bool r = false;
    switch (code) {
      case kOpGreater:
        r = c > 0;
        break;
      case kOpLess:
        r = c < 0;
        break;
      case kOpEqual:
        r = c == 0;
        break;
      case kOpGreaterEqual:
        r = c >= 0;
        break;
      case kOpLessEqual:
        r = c <= 0;
        break;
      default:
        r = c != 0;
        break;
    }
    return r ? kTrue : kFalse;
  }
  if (code == kOpAnd || code == kOpOr) {
    int32_t a = 0;
    int32_t b = 0;
    if (!LogicalValue(left, a) || !LogicalValue(right, b)) return {};
    const int32_t v = code == kOpAnd ? (a & b) : (a | b);
    return v != 0 ? kTrue : kFalse;
  }
  return {};
}

// ---- Calls -------------------------------------------------------------------

// "name(arguments)" or a bare name. Nested evaluation works only through the
// three evaluator names, e.g. "getinteger(i + 1)"; those match only exactly,
// in lower case, while built-in names are matched after lower-casing.
TParsers::TCall TParsers::ResolveCall(std::u16string_view text) const {
  TCall call;
  const size_t open = text.find(u'(');
  const WView name = open == WView::npos ? text : text.substr(0, open);
  call.arguments = open == WView::npos ? WView() : TrimSpaces(StripParens(text.substr(open)));
  if (name == u"getbool") {
    call.kind = TCall::Kind::kGetBool;
  } else if (name == u"getstring") {
    call.kind = TCall::Kind::kGetString;
  } else if (name == u"getinteger") {
    call.kind = TCall::Kind::kGetInteger;
  } else if ((call.function = FindFunction(LowerAscii(name))) >= 0) {
    call.kind = TCall::Kind::kFunction;
  }
  return call;
}

std::u16string TParsers::RunCall(const TCall& call) {
  switch (call.kind) {
    case TCall::Kind::kGetBool:
      return EvalBool(call.arguments);
    case TCall::Kind::kGetString: {
      if (call.plan == nullptr) call.plan = &StringPlan(call.arguments);
      std::u16string out;
      AppendPlan(*static_cast<const TStringPlan*>(call.plan), 0, out);
      return out;
    }
    case TCall::Kind::kGetInteger:
      return IntToText(RunCallInt(call));
    case TCall::Kind::kFunction: {
      TPooledArgs args(*this);
      BuildArguments(ArgsOf(call), *args, nullptr);
      return CallFunction(call.function, *args, call_context_);
    }
    case TCall::Kind::kNothing:
      break;
  }
  return {};
}

// Appends what RunCall gives, without an intermediate text for a string
// function's result.
void TParsers::AppendCall(const TCall& call, std::u16string& out) {
  if (call.kind == TCall::Kind::kFunction &&
      FunctionTable()[call.function].kind == TFunctionKind::kString) {
    TPooledArgs args(*this);
    BuildArguments(ArgsOf(call), *args, nullptr);
    const TFuncValue value = CallFunctionValue(call.function, *args, call_context_);
    out.append(value.Str());  // before the argument list is released
    return;
  }
  out.append(RunCall(call));
}

// A call's result read as an integer: it counts when it is an integer text,
// else it is 0 (so boolean results count 0).
int32_t TParsers::RunCallInt(const TCall& call) {
  // posa and pose, the searches of most loops, read their arguments
  // straight from the plan.
  if (call.direct == TCall::Direct::kUnknown) {
    call.direct = TCall::Direct::kNone;
    if (call.kind == TCall::Kind::kFunction &&
        (call.function == kPosAFunction || call.function == kPosEFunction)) {
      const TArgPlan& plan = ArgsOf(call);
      if (plan.size() == 3 && plan[0].kind != TArgPiece::Kind::kInteger &&
          plan[2].kind != TArgPiece::Kind::kInteger) {
        call.direct = call.function == kPosAFunction ? TCall::Direct::kPosA : TCall::Direct::kPosE;
      }
    }
  }
  if (call.direct != TCall::Direct::kNone) {
    const TArgPiece* const args = static_cast<const TArgPlan*>(call.plan)->data();
    return FindText(PieceNorm(args[0]), PieceInt(args[1]), PieceNorm(args[2]),
                    call.direct == TCall::Direct::kPosA);
  }
  if (call.kind == TCall::Kind::kGetInteger) {
    if (call.plan == nullptr) call.plan = &IntPlan(call.arguments);
    return RunIntPlan(*static_cast<const TIntPlan*>(call.plan));
  }
  if (call.kind == TCall::Kind::kGetBool || call.kind == TCall::Kind::kNothing) return 0;
  if (call.kind == TCall::Kind::kFunction) {
    const TFunctionKind kind = FunctionTable()[call.function].kind;
    if (kind == TFunctionKind::kBoolean) return 0;
    if (kind == TFunctionKind::kInteger) {
      TPooledArgs args(*this);
      BuildArguments(ArgsOf(call), *args, nullptr);
      return CallFunctionValue(call.function, *args, call_context_).number;
    }
  }
  const std::u16string r = RunCall(call);
  return IsIntegerText(r) ? ParseInteger(r) : 0;
}

// ---- Strings -----------------------------------------------------------------

std::u16string TParsers::EvalString(std::u16string_view text) {
  std::u16string out;
  AppendPlan(StringPlan(text), 0, out);
  return out;
}

// The text split at "+" outside quotes and parentheses. Each piece, trimmed,
// is a quoted text (taken literally: a doubled apostrophe stays doubled), a
// string variable, or a call; an unknown name, an integer variable or a
// number gives nothing.
const TParsers::TStringPlan& TParsers::StringPlan(std::u16string_view text) {
  if (auto it = compiled_->string_plans.find(text); it != compiled_->string_plans.end())
    return it->second;
  auto& [key, plan] = *compiled_->string_plans.try_emplace(std::u16string(text)).first;
  TSplitResult split;
  if (SplitText(key, kPlus, &kParens, u"'", u"'", u"'", split)) {
    for (WView piece : split.parts) {
      const WView t = TrimSpaces(piece);
      if (t.empty()) continue;
      TStringOperand op;
      if (t.front() == u'\'' && t.back() == u'\'') {
        op.kind = TStringOperand::Kind::kLiteral;
        op.literal = t.size() >= 2 ? t.substr(1, t.size() - 2) : WView();
      } else if ((op.variable = FindStrVar(t)) >= 0) {
        op.kind = TStringOperand::Kind::kVariable;
      } else {
        op.kind = TStringOperand::Kind::kCall;
        op.call = ResolveCall(t);
      }
      plan.operands.push_back(op);
    }
  }
  return plan;
}

void TParsers::AppendPlan(const TStringPlan& plan, size_t first, std::u16string& out) {
  TEvalDepthGuard guard(eval_depth_, eval_too_deep_);
  if (guard.TooDeep()) return;
  for (size_t i = first; i < plan.operands.size(); ++i) {
    const TStringOperand& op = plan.operands[i];
    switch (op.kind) {
      case TStringOperand::Kind::kLiteral:
        out.append(op.literal);
        break;
      case TStringOperand::Kind::kVariable:
        out.append(FStrValues[op.variable]);
        break;
      case TStringOperand::Kind::kCall:
        AppendCall(op.call, out);
        break;
    }
  }
}

// Appending to a variable ("out := out + x;") extends it in place instead of
// rebuilding it, so collecting output over a page stays linear. The rest is
// evaluated first, so it may name the variable itself.
void TParsers::AssignString(int32_t index, const TStringPlan& plan) {
  std::u16string& target = FStrValues[index];
  const auto& ops = plan.operands;
  if (!ops.empty() && ops[0].kind == TStringOperand::Kind::kVariable && ops[0].variable == index) {
    // The rest goes straight onto the end unless some part of it reads the
    // variable, which must see it as it was before the statement.
    if (plan.in_place < 0) {
      plan.in_place = std::all_of(ops.begin() + 1, ops.end(), [&](const TStringOperand& op) {
        switch (op.kind) {
          case TStringOperand::Kind::kLiteral:
            return true;
          case TStringOperand::Kind::kVariable:
            return op.variable != index;
          case TStringOperand::Kind::kCall:
            break;
        }
        if (op.call.kind != TCall::Kind::kFunction) return false;  // evaluators read names
        const TArgPlan& args = ArgsOf(op.call);
        return std::none_of(args.begin(), args.end(), [index](const TArgPiece& piece) {
          return piece.kind == TArgPiece::Kind::kString && piece.variable == index;
        });
      });
    }
    if (plan.in_place != 0) {
      AppendPlan(plan, 1, target);
      return;
    }
    std::u16string tail;
    AppendPlan(plan, 1, tail);
    target += tail;
    return;
  }
  // One string function: its result is copied once into the target's storage
  // (which it may view: assigning from an overlapping view is safe).
  if (ops.size() == 1 && ops[0].kind == TStringOperand::Kind::kCall &&
      ops[0].call.kind == TCall::Kind::kFunction &&
      FunctionTable()[ops[0].call.function].kind == TFunctionKind::kString) {
    TEvalDepthGuard guard(eval_depth_, eval_too_deep_);
    if (guard.TooDeep()) {
      target.clear();
      return;
    }
    // copyqi reads its arguments straight from the plan; the piece it
    // copies may be the target itself, which assign allows.
    const TArgPlan& arg_plan = ArgsOf(ops[0].call);
    if (ops[0].call.function == kCopyQiFunction && arg_plan.size() == 3 &&
        arg_plan[0].kind != TArgPiece::Kind::kInteger) {
      target.assign(
          CopyRange(PieceNorm(arg_plan[0]), PieceInt(arg_plan[1]), PieceInt(arg_plan[2])));
      return;
    }
    TPooledArgs args(*this);
    BuildArguments(arg_plan, *args, nullptr);
    TFuncValue value = CallFunctionValue(ops[0].call.function, *args, call_context_);
    if (value.is_view) {
      target.assign(value.view);
    } else {
      target = std::move(value.text);
    }
    return;
  }
  // Literals and other variables are written straight into the target's
  // storage, which is already there (a page's, often).
  const bool plain = std::all_of(ops.begin(), ops.end(), [index](const TStringOperand& op) {
    return op.kind == TStringOperand::Kind::kLiteral ||
           (op.kind == TStringOperand::Kind::kVariable && op.variable != index);
  });
  if (plain) {
    target.clear();
    AppendPlan(plan, 0, target);
    return;
  }
  std::u16string value;
  AppendPlan(plan, 0, value);
  target = std::move(value);
}

// ---- Integers ----------------------------------------------------------------

std::u16string TParsers::EvalInteger(std::u16string_view text) {
  return IntToText(ReadIntegerValue(text));
}

// The text split at + - * / outside quotes and parentheses. Each piece,
// trimmed and stripped of one pair of parentheses, is a number, an integer
// variable, or a call. A parenthesized sub-expression is not evaluated:
// "(2+3)" reads as the unknown name "2+3" and counts 0.
const TParsers::TIntPlan& TParsers::IntPlan(std::u16string_view text) {
  if (auto it = compiled_->int_plans.find(text); it != compiled_->int_plans.end())
    return it->second;
  auto& [key, plan] = *compiled_->int_plans.try_emplace(std::u16string(text)).first;
  TSplitResult split;
  if (SplitText(TrimSpaces(key), kArithmetic, &kParens, u"'", u"'", u"'", split)) {
    for (size_t i = 0; i < split.parts.size(); ++i) {
      const WView t = StripParens(TrimSpaces(split.parts[i]));
      TIntOperand op;
      if (IsIntegerText(t)) {
        op.kind = TIntOperand::Kind::kNumber;
        op.number = ParseInteger(t);
      } else if ((op.number = FindIntVar(t)) >= 0) {
        op.kind = TIntOperand::Kind::kVariable;
      } else {
        op.kind = TIntOperand::Kind::kCall;
        op.call = ResolveCall(t);
        plan.calls = true;
      }
      plan.operands.push_back(op);
      if (i > 0) {
        const WView sep = split.separators[i - 1];
        plan.operators.push_back(sep.empty() ? u'+' : sep[0]);
      }
    }
  }
  return plan;
}

// No operator precedence: the pieces are combined left to right, an empty
// piece counts 0 ("3 * -2" is 3 * 0 - 2), division by 0 leaves the value,
// and all arithmetic wraps around in 32 bits.
int32_t TParsers::ReadIntegerValue(std::u16string_view text) {
  return RunIntPlan(IntPlan(text));
}

int32_t TParsers::RunIntPlan(const TIntPlan& plan) {
  // Numbers and variables alone cannot go deeper: where the depth bound is
  // not reached (the guard in RunIntPlanWithCalls would let them through),
  // they are combined here.
  if (plan.calls || eval_depth_ >= kMaxEvalDepth) return RunIntPlanWithCalls(plan);
  const size_t n = plan.operands.size();
  if (n == 0) return 0;
  auto value = [&](const TIntOperand& op) {
    return op.kind == TIntOperand::Kind::kNumber ? op.number : FIntValues[op.number];
  };
  int32_t v = value(plan.operands[0]);
  for (size_t i = 1; i < n; ++i) {
    v = CombineIntegers(v, value(plan.operands[i]), plan.operators[i - 1]);
  }
  return v;
}

// Kept out of line: RunIntPlan, which runs for nearly every statement, stays
// small enough to need no stack frame.
[[gnu::noinline]] int32_t TParsers::RunIntPlanWithCalls(const TIntPlan& plan) {
  TEvalDepthGuard guard(eval_depth_, eval_too_deep_);
  if (guard.TooDeep() || plan.operands.empty()) return 0;
  auto operand = [&](const TIntOperand& op) -> int32_t {
    switch (op.kind) {
      case TIntOperand::Kind::kNumber:
        return op.number;
      case TIntOperand::Kind::kVariable:
        return FIntValues[op.number];
      case TIntOperand::Kind::kCall:
        return RunCallInt(op.call);
    }
    return 0;
  };
  int32_t v = operand(plan.operands[0]);
  for (size_t i = 1; i < plan.operands.size(); ++i) {
    v = CombineIntegers(v, operand(plan.operands[i]), plan.operators[i - 1]);
  }
  return v;
}

// ---- Conditions --------------------------------------------------------------

std::u16string TParsers::EvalBool(std::u16string_view text) {
  const WView r = EvalCondition(StripParens(TrimSpaces(text)));
  return std::u16string(r.empty() ? kFalse : r);
}

bool TParsers::SplitCondition(std::u16string_view text, TSplitResult& out) const {
  return SplitText(text, kConditionOperators, &kParens, u"'", u"'", u"'", out);
}

// A condition is a chain of operands joined by operators; all operands must
// be of one class (integer, string or boolean), and one operand alone counts
// only when it is a boolean.
const TParsers::TConditionPlan& TParsers::ConditionPlan(std::u16string_view text) {
  if (auto it = compiled_->condition_plans.find(text); it != compiled_->condition_plans.end())
    return it->second;
  auto& [key, plan] = *compiled_->condition_plans.try_emplace(std::u16string(text)).first;
  // Parenthesized conditions plan their inner text; the bound on nesting
  // keeps that recursion shallow.
  TEvalDepthGuard guard(eval_depth_, eval_too_deep_);
  if (guard.TooDeep()) return plan;
  const std::u16string word = NormalizeWord(key);
  if (word == kTrue || word == kFalse) {
    plan.kind = word == kTrue ? TConditionPlan::Kind::kTrue : TConditionPlan::Kind::kFalse;
    return plan;
  }
  TSplitResult split;
  // A chain that ends in an operator has nothing to compare with.
  if (word.empty() || !SplitCondition(key, split) || !split.separators.back().empty()) return plan;
  const size_t n = split.parts.size();
  const TLongWordMode mode = ClassifyOperand(split.parts[0]);
  for (size_t i = 1; i < n; ++i) {
    if (ClassifyOperand(split.parts[i]) != mode) return plan;
  }
  if (mode == TLongWordMode::errorStatement) return plan;
  if (n == 1 && mode != TLongWordMode::boolStatement) return plan;
  plan.mode = mode;
  for (size_t i = 0; i < n; ++i) {
    switch (mode) {
      case TLongWordMode::strStatement:
        plan.strings.push_back(&StringPlan(split.parts[i]));
        break;
      case TLongWordMode::intStatement:
        plan.integers.push_back(&IntPlan(split.parts[i]));
        break;
      default:
        plan.bools.push_back(ResolveBoolOperand(split.parts[i]));
        break;
    }
    if (i + 1 < n) plan.codes.push_back(OperatorCode(split.separators[i]));
  }
  plan.kind = n == 1 ? TConditionPlan::Kind::kSingle : TConditionPlan::Kind::kChain;
  // "p > 0", "h < g": one comparison of two numbers or variables.
  if (mode == TLongWordMode::intStatement && n == 2 && plan.integers[0]->operands.size() == 1 &&
      plan.integers[1]->operands.size() == 1 && !plan.integers[0]->calls &&
      !plan.integers[1]->calls) {
    plan.simple = true;
    plan.left = plan.integers[0]->operands[0];
    plan.right = plan.integers[1]->operands[0];
  }
  return plan;
}

std::u16string_view TParsers::EvalCondition(std::u16string_view text) {
  return RunCondition(ConditionPlan(text));
}

int TParsers::TestConditionSlow(const TConditionPlan& plan) {
  const WView r = RunCondition(plan);
  return r.empty() ? -1 : r.size() == kTrue.size();
}

std::u16string_view TParsers::RunCondition(const TConditionPlan& plan) {
  TEvalDepthGuard guard(eval_depth_, eval_too_deep_);
  if (guard.TooDeep()) return {};
  switch (plan.kind) {
    case TConditionPlan::Kind::kNoValue:
      return {};
    case TConditionPlan::Kind::kTrue:
      return kTrue;
    case TConditionPlan::Kind::kFalse:
      return kFalse;
    case TConditionPlan::Kind::kSingle:
      return RunBoolOperand(plan.bools[0]);
    case TConditionPlan::Kind::kChain:
      break;
  }
  if (plan.mode == TLongWordMode::intStatement) {
    // Integers are compared as their decimal texts are, without making them.
    int32_t cur = RunIntPlan(*plan.integers[0]);
    for (size_t i = 1; i <= plan.codes.size(); ++i) {
      const int32_t prev = cur;
      cur = RunIntPlan(*plan.integers[i]);
      const WView step = CompareIntegers(prev, cur, plan.codes[i - 1]);
      if (step.empty()) return {};
      if (step.size() == kFalse.size()) return kFalse;
    }
    return kTrue;
  }
  std::u16string scratch[2];
  auto evaluate = [&](size_t i, std::u16string& store) -> WView {
    switch (plan.mode) {
      case TLongWordMode::strStatement:
        store.clear();
        AppendPlan(*plan.strings[i], 0, store);
        return store;
      case TLongWordMode::intStatement:
        store = IntToText(RunIntPlan(*plan.integers[i]));
        return store;
      default:
        return RunBoolOperand(plan.bools[i]);
    }
  };
  // Every neighbouring pair is tested and the tests are joined with "and":
  // "x < y < z" holds when x < y and y < z.
  WView cur = evaluate(0, scratch[0]);
  WView result = kTrue;
  for (size_t i = 1; i <= plan.codes.size(); ++i) {
    const WView prev = cur;
    cur = evaluate(i, scratch[i % 2]);
    const WView step = CompareTexts(prev, cur, plan.codes[i - 1]);
    // What "and" of the result so far ("true") and the step gives.
    if (step.empty()) return {};
    if (step == kFalse) return kFalse;
  }
  return result;
}

// A boolean operand: true, false, or a call of a boolean built-in, also in
// parentheses, or a parenthesized condition ("(a = 1) and (b = 2)"), which
// is evaluated as a condition of its own: its text is strictly shorter than
// the operand, so this always ends. Anything else has no value; evaluating
// it as a condition again could recurse into the same text forever.
TParsers::TBoolOperand TParsers::ResolveBoolOperand(std::u16string_view piece) {
  TBoolOperand op;
  const WView whole = TrimSpaces(piece);
  WView q = whole;
  while (EnclosedInParens(q)) q = TrimSpaces(q.substr(1, q.size() - 2));
  const std::u16string word = NormalizeWord(q);
  if (word == kTrue) {
    op.kind = TBoolOperand::Kind::kTrue;
  } else if (word == kFalse) {
    op.kind = TBoolOperand::Kind::kFalse;
  } else if (IsFunctionOfKind(q, TFunctionKind::kBoolean)) {
    op.kind = TBoolOperand::Kind::kCall;
    op.call = ResolveCall(q);
  } else if (q.size() < whole.size()) {
    op.kind = TBoolOperand::Kind::kCondition;
    op.condition = &ConditionPlan(q);
  }
  return op;
}

std::u16string_view TParsers::RunBoolOperand(const TBoolOperand& op) {
  switch (op.kind) {
    case TBoolOperand::Kind::kTrue:
      return kTrue;
    case TBoolOperand::Kind::kFalse:
      return kFalse;
    case TBoolOperand::Kind::kCall: {
      const std::u16string r = RunCall(op.call);  // "True" or "False"
      if (r == u"True") return kTrue;
      if (r == u"False") return kFalse;
      return {};
    }
    case TBoolOperand::Kind::kCondition:
      return RunCondition(*op.condition);
    case TBoolOperand::Kind::kNoValue:
      break;
  }
  return {};
}

TLongWordMode TParsers::ClassifyOperand(std::u16string_view piece) {
  const std::u16string w = NormalizeWord(piece);
  if (auto it = compiled_->classes.find(w); it != compiled_->classes.end()) return it->second;
  TLongWordMode mode = TLongWordMode::errorStatement;
  if (IsIntegerOperand(w)) {
    mode = TLongWordMode::intStatement;
  } else if (IsStringOperand(w)) {
    mode = TLongWordMode::strStatement;
  } else if (IsBooleanOperand(w)) {
    mode = TLongWordMode::boolStatement;
  }
  compiled_->classes.emplace(w, mode);
  return mode;
}

bool TParsers::IsIntegerOperand(std::u16string_view text) {
  TEvalDepthGuard guard(eval_depth_, eval_too_deep_);
  if (guard.TooDeep()) return false;
  const WView t = StripParens(text);
  if (IsIntegerText(t) || FindIntVar(t) >= 0) return true;
  TSplitResult split;
  if (!SplitText(t, kArithmetic, &kParens, {}, {}, {}, split)) return false;
  const WView p = split.parts[0];
  return IsIntegerText(p) || FindIntVar(p) >= 0 || IsFunctionOfKind(p, TFunctionKind::kInteger) ||
         (split.parts.size() >= 2 && IsIntegerOperand(StripParens(p)));
}

bool TParsers::IsStringOperand(std::u16string_view text) {
  TEvalDepthGuard guard(eval_depth_, eval_too_deep_);
  if (guard.TooDeep()) return false;
  const WView t = StripParens(text);
  if (IsQuotedLiteral(t) || FindStrVar(t) >= 0) return true;
  TSplitResult split;
  if (!SplitText(t, kPlus, &kParens, {}, {}, {}, split)) return false;
  const bool several = split.parts.size() >= 2;
  for (WView p : split.parts) {
    if (IsQuotedLiteral(p) || FindStrVar(p) >= 0 || IsFunctionOfKind(p, TFunctionKind::kString) ||
        (several && IsStringOperand(p))) {
      continue;
    }
    return false;
  }
  return true;
}

// Answers are kept per text: a parenthesized operand is tested both as a
// boolean operand and as a condition of its own, and without the memory
// nested parentheses would be tested again at every level.
bool TParsers::IsBooleanOperand(std::u16string_view text) {
  if (auto it = compiled_->boolean_operands.find(text); it != compiled_->boolean_operands.end())
    return it->second;
  const bool answer = TestBooleanOperand(text);
  compiled_->boolean_operands.try_emplace(std::u16string(text), answer);
  return answer;
}

bool TParsers::TestBooleanOperand(std::u16string_view text) {
  TEvalDepthGuard guard(eval_depth_, eval_too_deep_);
  if (guard.TooDeep()) return false;
  TSplitResult split;
  if (!SplitCondition(text, split)) return false;
  const size_t n = split.parts.size();
  for (size_t i = 0; i < n; ++i) {
    const WView q = StripParens(TrimSpaces(split.parts[i]));
    if (IsComparison(split.separators[i])) {
      if (i + 1 >= n) return false;
      const WView next = split.parts[i + 1];
      if (!((IsIntegerOperand(q) && IsIntegerOperand(next)) ||
            (IsStringOperand(q) && IsStringOperand(next)))) {
        return false;
      }
      continue;
    }
    if (q == kTrue || q == kFalse || IsFunctionOfKind(q, TFunctionKind::kBoolean)) continue;
    if (q.size() != text.size() && IsBooleanOperand(q)) continue;
    // A parenthesized condition that can be evaluated: "(a = 1)".
    if (q.size() < TrimSpaces(split.parts[i]).size() &&
        ConditionPlan(q).kind != TConditionPlan::Kind::kNoValue) {
      continue;
    }
    return false;
  }
  return true;
}

// Only the name before the first "(" is looked at: "copyc(x,1,2) + 'a'"
// counts as a call of a string function.
bool TParsers::IsFunctionOfKind(std::u16string_view text, TFunctionKind kind) const {
  const std::u16string w = NormalizeWord(text);
  const WView name = WView(w).substr(0, WView(w).find(u'('));
  const int32_t index = FindFunction(name);
  return index >= 0 && FunctionTable()[index].kind == kind;
}

}  // namespace kovra
