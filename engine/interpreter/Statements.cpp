#include "interpreter/Interpreter.h"

#include <algorithm>
#include <list>
#include <mutex>

#include "interpreter/BlockMatcher.h"
#include "interpreter/IdHttpCommand.h"
#include "interpreter/ScriptArithmetic.h"
#include "platform/Prompt.h"
#include "textlib/TextPrimitives.h"

namespace kovra {
namespace {

using WView = std::u16string_view;

constexpr WView kStopMessage = u"脚本已被中止";
// How much one statement counts towards the stop poll's stride: the front
// end is asked about every 64 statements, and long work inside a statement
// asks by itself.
constexpr uint64_t kStatementsPerLook = 64;
constexpr int64_t kStatementWork = TStopPoll::kStride / kStatementsPerLook;
constexpr WView kTooDeepMessage = u"语句嵌套层数超过上限：";

// The fixed, read-only table of the predefined string variables.
struct TPredefined {
  WView name;
  WView value;
};
constexpr WView kChrZero(u"\0", 1);
constexpr TPredefined kPredefined[] = {
    {u"result", u""},   {u"url", u""},     {u"tab", u"\t"},        {u"setstr", u"'"},
    {u"return", u"\n"}, {u"enter", u"\r"}, {u"chrzero", kChrZero},
};
constexpr int32_t kUrlIndex = 1;

bool IsBlankOrNul(char16_t c) {
  return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\0';
}

// Characters that end the first word of a statement. ';' is not one of them:
// in "x;" the word is "x;".
bool EndsWord(char16_t c) {
  return c == u' ' || c == u':' || c == u'(' || c == u'\t' || c == u'[' || c == u'\r' || c == u'\n';
}

// Equal when `text` lower-cased (A-Z only) is `lower`.
bool EqualsFolded(WView text, WView lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (LowerAsciiChar(text[i]) != lower[i]) return false;
  }
  return true;
}

// 1-based character access; NUL outside the text.
char16_t At(WView text, int32_t pos) {
  return (pos >= 1 && static_cast<size_t>(pos) <= text.size()) ? text[pos - 1] : u'\0';
}

int32_t SkipBlanksFrom(WView text, int32_t pos) {
  const int32_t n = static_cast<int32_t>(text.size());
  while (pos <= n && IsBlankOrNul(text[pos - 1])) ++pos;
  return pos;
}

// Text list of the blanks ":=" may contain in a for header.
const TTextList& ForHeaderBlanks() {
  static const TTextList list{u" ", u"\t", u"\n", u"\r"};
  return list;
}

int32_t IndexOfName(const std::vector<std::u16string>& names, WView key) {
  key = TrimBlanks(key);
  for (size_t i = 0; i < names.size(); ++i) {
    if (EqualsFolded(key, names[i])) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

TParsers::TParsers(std::span<const std::u16string> int_names,
                   std::span<const std::u16string> str_names, std::u16string_view url,
                   const TRunEnvironment& env)
    : env_(env) {
  if (env_.statement_budget != 0) step_limit_ = env_.statement_budget;
  for (const std::u16string& name : int_names) {
    if (name.empty()) break;
    FIntNames.push_back(name);
  }
  FIntValues.assign(FIntNames.size(), 0);
  for (const TPredefined& p : kPredefined) {
    FStrNames.emplace_back(p.name);
    FStrValues.emplace_back(p.value);
  }
  for (const std::u16string& name : str_names) {
    if (name.empty()) break;
    FStrNames.push_back(name);
    FStrValues.emplace_back();
  }
  FStrValues[kUrlIndex] = std::u16string(url);
  call_context_.prompt = env_.prompt != nullptr ? env_.prompt : &TNoPrompt::Instance();
  compiled_ = std::make_unique<TCompiled>();
}

TParsers::~TParsers() = default;

void TParsers::SetResultText(std::u16string text) {
  FStrValues[0] = std::move(text);
}

std::u16string TParsers::Run(std::u16string_view body) {
  RunBody(body);
  return FErrorText.empty() ? FStrValues[0] : FErrorText;
}

void TParsers::RunBody(std::u16string_view body) {
  const TStopScope scope(&stop_poll_);
  std::u16string key = CompiledKey(body);
  std::unique_ptr<TCompiled> compiled = CheckOut(key);
  if (compiled == nullptr) {
    compiled = std::make_unique<TCompiled>();
    compiled->key = std::move(key);
    compiled->body.assign(body);
  }
  std::swap(compiled_, compiled);
  eval_too_deep_ = false;
  // The run works on the entry's copy of the body: the positions are the
  // same, and the parsed sequences stay valid after the caller's text is gone.
  if (compiled_->root == nullptr) {
    compiled_->root = std::make_unique<TParsedBlock>();
    compiled_->root->text = compiled_->body;
  }
  ExecuteBlockIn(*compiled_->root);
  // A stop that cut a statement's work short is reported even when no
  // statement followed to notice it.
  if (stop_poll_.Raised()) MarkStopped(statement_pos_);
  // Only a clean run gives its work back: a stop may have cut a parse short,
  // and an error or the evaluation bound may leave answers that a fresh run
  // would not have reached in the same way.
  std::swap(compiled_, compiled);
  if (FErrorText.empty() && !stopped_ && !stop_poll_.Raised() && !eval_too_deep_) {
    CheckIn(std::move(compiled));
  }
}

std::u16string TParsers::RunTakingResult(std::u16string_view body) {
  hand_over_ = true;
  RunBody(body);
  hand_over_ = false;
  return FErrorText.empty() ? std::move(FStrValues[0]) : FErrorText;
}

// "result := v;" as the last statement of the body, in a run that hands
// over "result": nothing reads v afterwards, so the two values trade places
// instead of v being copied (the usual end of a script that collects its
// output in a variable).
bool TParsers::HandOverResult(const TStatement& st) {
  if (st.kind != TStatementKind::kAssignment || st.target_str != 0) return false;
  if (st.plan == nullptr) st.plan = &StringPlan(st.part1);
  const auto& ops = static_cast<const TStringPlan*>(st.plan)->operands;
  if (ops.size() != 1 || ops[0].kind != TStringOperand::Kind::kVariable || ops[0].variable == 0)
    return false;
  FStrValues[0].swap(FStrValues[ops[0].variable]);
  return true;
}

namespace {

// Bounds of the cache of compiled scripts: entries, and code units of body
// and plan keys over all entries (about 2 bytes each, plus the parsed
// statements in proportion).
constexpr size_t kMaxCompiledScripts = 32;
constexpr size_t kMaxCompiledUnits = size_t{4} << 20;
constexpr size_t kMaxCompiledEntryUnits = size_t{1} << 20;

}  // namespace

size_t TParsers::TCompiled::Weight() const {
  size_t n = key.size() + body.size();
  auto add = [&n](const auto& map) {
    for (const auto& entry : map) n += entry.first.size() + 16;
  };
  add(string_plans);
  add(int_plans);
  add(arg_plans);
  add(condition_plans);
  add(classes);
  add(boolean_operands);
  return n;
}

// Names are framed by their lengths, so that no two lists of names and
// bodies make the same key.
std::u16string TParsers::CompiledKey(std::u16string_view body) const {
  std::u16string key;
  auto add = [&key](std::u16string_view text) {
    key += static_cast<char16_t>(text.size() >> 16);
    key += static_cast<char16_t>(text.size() & 0xffff);
    key += text;
  };
  for (const std::u16string& name : FIntNames) add(name);
  key += u'\xffff';
  for (const std::u16string& name : FStrNames) add(name);
  key += u'\xffff';
  key += body;
  return key;
}

struct TParsers::TCompiledCache {
  // An entry with its weight as it was when checked in: a run adds plans to
  // its entry, so the weight is taken once there and given back the same.
  struct TEntry {
    std::unique_ptr<TCompiled> compiled;
    size_t weight = 0;
  };
  std::mutex mutex;
  std::list<TEntry> entries;  // most recently used first
  size_t units = 0;

  // Never destroyed: hosts may still run scripts on their threads while
  // the process exits.
  static TCompiledCache& Instance() {
    static TCompiledCache* const cache = new TCompiledCache;
    return *cache;
  }
};

namespace {
std::atomic<bool> g_cache_on{true};
}  // namespace

void SetCompiledScriptCache(bool on) {
  g_cache_on.store(on, std::memory_order_relaxed);
}

std::unique_ptr<TParsers::TCompiled> TParsers::CheckOut(std::u16string_view key) {
  if (!g_cache_on.load(std::memory_order_relaxed)) return nullptr;
  TCompiledCache& cache = TCompiledCache::Instance();
  const std::lock_guard lock(cache.mutex);
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    if (it->compiled->key != key) continue;
    std::unique_ptr<TCompiled> found = std::move(it->compiled);
    cache.units -= it->weight;
    cache.entries.erase(it);
    return found;
  }
  return nullptr;
}

// An entry that is not kept is freed by the caller, outside the lock.
void TParsers::CheckIn(std::unique_ptr<TCompiled> compiled) {
  const size_t weight = compiled->Weight();
  if (weight > kMaxCompiledEntryUnits || !g_cache_on.load(std::memory_order_relaxed)) return;
  TCompiledCache& cache = TCompiledCache::Instance();
  std::vector<std::unique_ptr<TCompiled>> evicted;  // freed outside the lock
  const std::lock_guard lock(cache.mutex);
  // Another run of the same script (on another thread) gave its entry back
  // first: keep that one.
  for (const TCompiledCache::TEntry& entry : cache.entries) {
    if (entry.compiled->key == compiled->key) return;
  }
  cache.units += weight;
  cache.entries.push_front({std::move(compiled), weight});
  while (cache.entries.size() > kMaxCompiledScripts || cache.units > kMaxCompiledUnits) {
    cache.units -= cache.entries.back().weight;
    evicted.push_back(std::move(cache.entries.back().compiled));
    cache.entries.pop_back();
  }
}

int32_t TParsers::FindIntVar(std::u16string_view key) const {
  return IndexOfName(FIntNames, key);
}
int32_t TParsers::FindStrVar(std::u16string_view key) const {
  return IndexOfName(FStrNames, key);
}

void TParsers::SetError(std::u16string_view message) {
  FErrorText.assign(message);
  FErrorText += u"\r\n语句开始位置：";
  AppendInt(FErrorText, FErrorPos);
}

// Stops between statements when the front end asks, or when the step budget
// is spent. A stopped run unwinds completely: every statement sequence and
// loop ends at its next step.
bool TParsers::ProbeStop(void* self) {
  TParsers& run = *static_cast<TParsers*>(self);
  const TRunEnvironment& env = run.env_;
  const bool stop = (env.stop != nullptr && env.stop->load(std::memory_order_relaxed)) ||
                    (env.stop_probe != nullptr && env.stop_probe() != 0);
  if (stop) run.countdown_ = 0;  // the next statement looks at once
  return stop;
}

bool TParsers::LookForStop(int32_t position) {
  if (stopped_) {
    countdown_ = 0;
    return true;
  }
  steps_ += static_cast<uint64_t>(batch_);  // this statement included
  const bool budget_spent = steps_ > step_limit_;
  // The first statement asks at once; later ones share the poll's stride.
  const bool stop = steps_ == 1 ? stop_poll_.Check() : stop_poll_.Poll(kStatementWork * batch_);
  if (budget_spent || stop) {
    MarkStopped(position);
    return true;
  }
  // The statement that passes the budget must look.
  batch_ = static_cast<int64_t>(std::min<uint64_t>(kStatementsPerLook, step_limit_ - steps_ + 1));
  countdown_ = batch_;
  return false;
}

void TParsers::MarkStopped(int32_t position) {
  countdown_ = 0;
  if (stopped_) return;
  stopped_ = true;
  FErrorPos = position;
  SetError(kStopMessage);
}

bool TParsers::TakeContinue() {
  if (FLoopStack.empty() || FLoopStack.back() != TLoopState::kContinue) return false;
  FLoopStack.back() = TLoopState::kInside;
  return true;
}

void TParsers::ControlError(int32_t& position, std::u16string message) {
  FErrorPos = position;
  SetError(message);
  position = -1;
}

// Runs a statement sequence whose parse is kept in `block`.
bool TParsers::ExecuteBlockIn(TParsedBlock& block) {
  const WView stable = block.text;
  // "continue" or "break" as the whole of a then-, else- or loop part.
  if (stable.size() <= 8 && LoopRunning()) {
    if (EqualsFolded(stable, u"continue")) {
      FLoopStack.back() = TLoopState::kContinue;
      return true;
    }
    if (EqualsFolded(stable, u"break")) {
      FLoopStack.back() = TLoopState::kBreak;
      return true;
    }
  }
  int32_t position = 1;
  // A pending continue or break skips the rest of the sequence. Only control
  // statements and those of the general kind can leave one pending, stop the
  // run or end the sequence early; the loop state is looked at before the
  // first statement and after each of those. Assignments and inc/dec go
  // straight on to the next statement.
  auto pending = [this] { return LoopRunning() && FLoopStack.back() != TLoopState::kInside; };
  if (pending()) return true;
  size_t k = 0;
  // The statements parsed by earlier runs of this sequence. Statements run
  // here only add to the sequences of their own parts, never to this one.
  THotStatement* const hots = block.hot.data();
  const size_t kept = block.hot.size();
  for (; k < kept; ++k) {
    const THotStatement& hot = hots[k];
    statement_pos_ = hot.start;
    if (StopRequested(hot.start)) return false;
    position = hot.next_position;
    switch (hot.kind) {
      case THotStatement::Kind::kIntAssign:
        FIntValues[hot.target] = RunIntPlan(*static_cast<const TIntPlan*>(hot.plan));
        continue;
      case THotStatement::Kind::kStrAssign:
        if (hand_over_ && k + 1 == kept && block.ended && &block == compiled_->root.get() &&
            HandOverResult(*hot.st)) {
          continue;
        }
        AssignString(hot.target, *static_cast<const TStringPlan*>(hot.plan));
        continue;
      case THotStatement::Kind::kIncrement:
        // 32-bit wrap-around: one more than 2147483647 is -2147483648.
        FIntValues[hot.target] = WrapAdd(FIntValues[hot.target], hot.step);
        continue;
      case THotStatement::Kind::kIntValue:
        FIntValues[hot.target] = OperandValue(*static_cast<const TIntOperand*>(hot.plan));
        continue;
      case THotStatement::Kind::kIntPair: {
        const TIntPlan& plan = *static_cast<const TIntPlan*>(hot.plan);
        FIntValues[hot.target] = CombineIntegers(OperandValue(plan.operands[0]),
                                                 OperandValue(plan.operands[1]), plan.operators[0]);
        continue;
      }
      case THotStatement::Kind::kIntSearch: {
        const TArgPiece* const args = static_cast<const TArgPlan*>(hot.plan)->data();
        FIntValues[hot.target] =
            FindText(PieceNorm(args[0]), PieceInt(args[1]), PieceNorm(args[2]), hot.step != 0);
        continue;
      }
      case THotStatement::Kind::kCopyQi: {
        // The piece copied may be the target itself, which assign allows.
        const TArgPiece* const args = static_cast<const TArgPlan*>(hot.plan)->data();
        FStrValues[hot.target].assign(
            CopyRange(PieceNorm(args[0]), PieceInt(args[1]), PieceInt(args[2])));
        continue;
      }
      case THotStatement::Kind::kControl:
        FErrorPos = 0;  // what matching it again would do
        ExecuteControl(*hot.st, position);
        break;
      case THotStatement::Kind::kGeneral:
        ExecuteStatement(*hot.st, position);
        SpecializeHot(hots[k]);
        break;
    }
    if (stopped_) return false;
    if (position <= 1) return FinishBlock();
    if (pending()) return true;
  }
  // Statements not parsed yet: each is parsed, kept, then run.
  for (;; ++k) {
    if (pending()) return true;
    // Where an ended sequence was found to end is kept: the position after
    // its last statement is the same on every pass.
    statement_pos_ = block.ended ? block.end_start : SkipBlanksFrom(stable, std::max(position, 1));
    if (StopRequested(statement_pos_)) return false;
    if (block.ended) break;
    auto cached = std::make_unique<TCachedStatement>();
    cached->start = statement_pos_;
    TStatement& fresh = cached->st;
    ParseStatement(stable, position, fresh);
    // A rejected statement, or one without a right-hand side, ends the
    // sequence; only statements that parsed without an error are kept.
    const bool ends = fresh.word.empty() || fresh.invalid || fresh.too_deep ||
                      (fresh.part1.empty() && (fresh.kind == TStatementKind::kAssignment ||
                                               fresh.kind == TStatementKind::kControl));
    const bool failed =
        fresh.invalid || fresh.too_deep || (ends && position == -1 && !fresh.word.empty());
    if (ends) {
      if (!failed) {
        block.ended = true;
        block.end_start = cached->start;
      }
      break;
    }
    fresh.part1 = TrimSpaces(fresh.part1);
    fresh.part2 = TrimSpaces(fresh.part2);
    fresh.part3 = TrimSpaces(fresh.part3);
    cached->next_position = position;
    if (!fresh.storage.empty()) fresh.part1 = TrimSpaces(fresh.storage);
    if (fresh.kind == TStatementKind::kControl) PreparePartTexts(fresh, stable);
    THotStatement hot;
    if (fresh.kind == TStatementKind::kControl) hot.kind = THotStatement::Kind::kControl;
    hot.start = cached->start;
    hot.next_position = position;
    hot.st = &fresh;
    block.statements.push_back(std::move(cached));
    block.hot.push_back(hot);
    const bool last = hand_over_ && &block == compiled_->root.get() &&
                      SkipBlanksFrom(stable, position) > static_cast<int32_t>(stable.size());
    if (!last || !HandOverResult(fresh)) ExecuteStatement(fresh, position);
    SpecializeHot(block.hot[k]);
    if (stopped_) return false;
    if (position <= 1) break;
  }
  return FinishBlock();
}

bool TParsers::FinishBlock() {
  if (TakeContinue() || IsBreak()) return true;
  return FErrorPos == 0;
}

void TParsers::SpecializeHot(THotStatement& hot) const {
  if (hot.kind != THotStatement::Kind::kGeneral) return;
  const TStatement& st = *hot.st;
  if (st.plan == nullptr) return;
  if (st.kind == TStatementKind::kAssignment) {
    // What RunIntPlan and AssignString would do for these shapes, straight
    // from the plan: statements run outside any evaluation, so the depth
    // bound on the way is never reached.
    if (st.target_int >= 0) {
      const TIntPlan& plan = *static_cast<const TIntPlan*>(st.plan);
      hot.kind = THotStatement::Kind::kIntAssign;
      hot.target = st.target_int;
      hot.plan = &plan;
      const size_t n = plan.operands.size();
      if (!plan.calls && n == 1) {
        hot.kind = THotStatement::Kind::kIntValue;
        hot.plan = &plan.operands[0];
      } else if (!plan.calls && n == 2) {
        hot.kind = THotStatement::Kind::kIntPair;
      } else if (n == 1 && (plan.operands[0].call.direct == TCall::Direct::kPosA ||
                            plan.operands[0].call.direct == TCall::Direct::kPosE)) {
        hot.kind = THotStatement::Kind::kIntSearch;
        hot.step = plan.operands[0].call.direct == TCall::Direct::kPosA ? 1 : 0;
        hot.plan = plan.operands[0].call.plan;
      }
    } else if (st.target_str >= 0) {
      const TStringPlan& plan = *static_cast<const TStringPlan*>(st.plan);
      hot.kind = THotStatement::Kind::kStrAssign;
      hot.target = st.target_str;
      hot.plan = &plan;
      if (plan.operands.size() == 1 && plan.operands[0].kind == TStringOperand::Kind::kCall &&
          plan.operands[0].call.kind == TCall::Kind::kFunction &&
          plan.operands[0].call.function == kCopyQiFunction &&
          plan.operands[0].call.plan != nullptr) {
        const TArgPlan& args = *static_cast<const TArgPlan*>(plan.operands[0].call.plan);
        if (args.size() == 3 && args[0].kind != TArgPiece::Kind::kInteger) {
          hot.kind = THotStatement::Kind::kCopyQi;
          hot.plan = &args;
        }
      }
    }
  } else if (st.kind == TStatementKind::kProcedure) {
    // inc and dec of one integer variable, as CallProcedureStatement runs them.
    const TArgPlan& plan = *static_cast<const TArgPlan*>(st.plan);
    if ((st.callee == kIncProcedure || st.callee == kDecProcedure) && plan.size() == 1 &&
        plan[0].kind == TArgPiece::Kind::kInteger) {
      hot.kind = THotStatement::Kind::kIncrement;
      hot.target = plan[0].variable;
      hot.step = st.callee == kIncProcedure ? 1 : -1;
    }
  }
}

void TParsers::ExecuteStatement(const TStatement& st, int32_t& position) {
  switch (st.kind) {
    case TStatementKind::kAssignment:
      if (st.target_int >= 0) {
        if (st.plan == nullptr) st.plan = &IntPlan(st.part1);
        FIntValues[st.target_int] = RunIntPlan(*static_cast<const TIntPlan*>(st.plan));
      } else if (st.target_str >= 0) {
        if (st.plan == nullptr) st.plan = &StringPlan(st.part1);
        AssignString(st.target_str, *static_cast<const TStringPlan*>(st.plan));
      }  // undeclared names are ignored
      break;
    case TStatementKind::kFunction:
      if (st.call.kind == TCall::Kind::kNothing)
        st.call = {TCall::Kind::kFunction, st.callee, st.part1};
      RunCall(st.call);  // only side effects count
      break;
    case TStatementKind::kProcedure:
      CallProcedureStatement(st);
      if (stopped_) position = -1;
      break;
    case TStatementKind::kControl:
      ExecuteControl(st, position);
      break;
    case TStatementKind::kLoopWord:
      if (LoopRunning()) {
        FLoopStack.back() =
            st.word.starts_with(u"break") ? TLoopState::kBreak : TLoopState::kContinue;
      }
      break;
  }
}

// A then-part, else-part or loop body that does not end with ';' runs as if
// it did, so "if a then x := 1 else x := 2;" assigns in both branches.
// which: 0 = part1, 1 = part2, 2 = part3.
inline bool TParsers::ExecutePart(const TStatement& st, int which) {
  if (st.blocks[which] == nullptr) {
    auto block = std::make_unique<TParsedBlock>();
    block->text = st.block_texts[which];
    st.blocks[which] = std::move(block);
  }
  return ExecuteBlockIn(*st.blocks[which]);
}

// The text each part runs as (see ExecutePart). Parts are views into
// `enclosing`; where the ';' to add already stands right behind a part, the
// view is widened over it instead of copying the part.
void TParsers::PreparePartTexts(const TStatement& st, std::u16string_view enclosing) {
  const WView parts[3] = {st.part1, st.part2, st.part3};
  const char16_t* const enclosing_end = enclosing.data() + enclosing.size();
  for (int which = 0; which < 3; ++which) {
    const WView part = parts[which];
    const WView trimmed = TrimBlanks(part);
    WView text = part;
    if (!trimmed.empty() && trimmed.back() != u';') {
      if (EqualsFolded(trimmed, u"continue") || EqualsFolded(trimmed, u"break")) {
        text = trimmed;
      } else if (part.data() + part.size() < enclosing_end && part.data() >= enclosing.data() &&
                 part.data()[part.size()] == u';') {
        text = WView(part.data(), part.size() + 1);
      } else {
        std::u16string& storage = st.block_storage[which];
        storage.assign(part);
        storage += u';';
        text = storage;
      }
    }
    st.block_texts[which] = text;
  }
}

void TParsers::ParseStatement(std::u16string_view text, int32_t& position, TStatement& st) {
  st.word.clear();
  st.part1 = st.part2 = st.part3 = {};
  st.invalid = false;
  st.too_deep = false;
  st.storage.clear();
  st.condition.clear();
  st.callee = st.target_int = st.target_str = -1;
  const int32_t n = static_cast<int32_t>(text.size());

  // The first word: from the first non-blank up to a character that ends
  // it. A word that would run to the end of the text is no word.
  const int32_t p = SkipBlanksFrom(text, std::max(position, 1));
  int32_t q = p + 1;
  while (q <= n && !EndsWord(text[q - 1])) ++q;
  if (p > n || q > n) {
    position = -1;
    return;
  }
  st.word = NormalizeWord(text.substr(p - 1, q - p));
  position = q;

  const int32_t colon = SkipBlanksFrom(text, q);
  if (At(text, colon) == u':') {
    const int32_t equals = SkipBlanksFrom(text, colon + 1);
    if (At(text, equals) == u'=') {
      st.kind = TStatementKind::kAssignment;
      position = equals + 1;
      st.part1 = ReadAssignment(text, position, st.storage);
      st.target_int = FindIntVar(st.word);
      if (st.target_int < 0) st.target_str = FindStrVar(st.word);
      return;
    }
  }
  if ((st.callee = FindFunction(st.word)) >= 0) {
    st.kind = TStatementKind::kFunction;
    st.part1 = ReadArguments(text, position);
    return;
  }
  if ((st.callee = FindProcedure(st.word)) >= 0) {
    st.kind = TStatementKind::kProcedure;
    st.part1 = ReadArguments(text, position);
    return;
  }
  if (st.word == u"if" || st.word == u"repeat" || st.word == u"while" || st.word == u"for") {
    st.kind = TStatementKind::kControl;
    FErrorPos = position;
    position = p;
    MatchBlock(text, position, st.word, st);
    if (st.too_deep) return;
    if (stop_poll_.Raised()) {
      // The matcher gave up part-way; what it found means nothing.
      MarkStopped(p);
      st.invalid = true;
      position = -1;
      return;
    }
    if (!st.part1.empty() && !st.part2.empty()) {
      FErrorPos = 0;
      // If and while conditions and for headers are read lower-cased whole,
      // quoted texts included.
      if (st.word != u"repeat") st.condition = LowerAscii(TrimSpaces(st.part1));
    } else {
      SetError(u"未完成的语句嵌套：" + st.word);
      position = -1;
      st.part1 = {};
    }
    return;
  }
  // continue and break are statements of their own; a ';' after them
  // belongs to them.
  if (st.word == u"continue" || st.word == u"break" || st.word == u"continue;" ||
      st.word == u"break;") {
    st.kind = TStatementKind::kLoopWord;
    if (st.word.back() != u';') {
      const int32_t semi = SkipBlanksFrom(text, position);
      if (At(text, semi) == u';') position = semi + 1;
    }
    return;
  }
  FErrorPos = position;
  SetError(u"无效语句：" + st.word);
  position = -1;
  st.invalid = true;
}

std::u16string_view TParsers::ReadAssignment(std::u16string_view text, int32_t& position,
                                             std::u16string& storage) {
  const int32_t n = static_cast<int32_t>(text.size());
  const int32_t start = position;
  int32_t depth = 0;
  bool in_quote = false;
  bool expecting_operand = true;
  auto fail = [&](int32_t at, WView message) -> WView {
    FErrorPos = at;
    SetError(message);
    position = -1;
    return {};
  };
  for (int32_t i = start; i <= n; ++i) {
    const char16_t c = text[i - 1];
    if (in_quote) {
      if (c == u'\'') {
        if (i < n && text[i] == u'\'') {
          ++i;  // "''" stays inside the quote
        } else {
          in_quote = false;
          expecting_operand = false;
        }
      }
      continue;
    }
    switch (c) {
      case u';': {
        if (depth != 0) {
          return fail(i, u"赋值语句中反括号“)”未能完成匹配，却已找到语句结束符“;”");
        }
        position = i + 1;
        const WView expression = TrimSpaces(text.substr(start - 1, i - start));
        if (expression.find_first_of(u"\r\n") == WView::npos) return expression;
        storage = RemoveLineBreaks(expression);
        return storage;
      }
      case u'\'':
        if (!expecting_operand) return fail(i, u"赋值语句中存在“非法的字符串定义起始。”");
        in_quote = true;
        expecting_operand = false;
        break;
      // Brackets are counted the other way round: ")" opens and "(" closes,
      // so only their balance matters.
      case u')':
        ++depth;
        expecting_operand = false;
        break;
      case u'(':
        --depth;
        expecting_operand = true;
        break;
      case u'+':
      case u',':
        if (expecting_operand) return fail(i, u"赋值语句中“数据分割符出现的位置非法。”");
        expecting_operand = true;
        break;
      case u' ':
      case u'\t':
      case u'\n':
      case u'\r':
        break;
      default:
        expecting_operand = false;
        break;
    }
  }
  return {};  // no ';': no expression, and no error
}

std::u16string_view TParsers::ReadArguments(std::u16string_view text, int32_t& position) {
  const int32_t n = static_cast<int32_t>(text.size());
  if (position < 1 || position > n) return {};
  const char16_t c = text[position - 1];
  if (c == u';') {
    ++position;
    return {};
  }
  if (c != u'(') return {};
  // Parentheses do not nest here: the first ")" outside quotes ends the list.
  bool in_quote = false;
  for (int32_t j = position + 1; j <= n; ++j) {
    const char16_t d = text[j - 1];
    if (d == u'\'') {
      if (in_quote && j < n && text[j] == u'\'') {
        ++j;
      } else {
        in_quote = !in_quote;
      }
      continue;
    }
    if (!in_quote && d == u')') {
      const WView args = text.substr(position, j - position - 1);
      const int32_t after = SkipBlanksFrom(text, j + 1);
      position = At(text, after) == u';' ? after + 1 : j + 1;
      return args;
    }
  }
  return {};
}

void TParsers::MatchBlock(std::u16string_view text, int32_t& position, std::u16string_view word,
                          TStatement& st) {
  const TCopy_ANResult r = SuperCopy(text, position, word, depth_);
  if (r.too_deep) {
    FErrorPos = position;
    std::u16string message(kTooDeepMessage);
    AppendInt(message, kMaxNesting);
    SetError(message);
    position = -1;
    st.too_deep = true;
    return;
  }
  if (r.end <= 0) {
    FErrorPos = position;
    SetError(std::u16string(word) + u"语句的内部嵌套存在语法错误，SuperCopy函数返回空值。");
    position = -1;
    return;
  }
  if (r.count == 2 || r.count == 3) {
    st.part1 = r.parts[0];
    st.part2 = r.parts[1];
    if (r.count == 3) st.part3 = r.parts[2];
  }
  position = r.end + 1;
}

void TParsers::ExecuteControl(const TStatement& st, int32_t& position) {
  if (depth_ + 1 > kMaxNesting) {
    std::u16string message(kTooDeepMessage);
    AppendInt(message, kMaxNesting);
    ControlError(position, std::move(message));
    return;
  }
  struct DepthGuard {
    int32_t& depth;
    explicit DepthGuard(int32_t& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
  } guard(depth_);

  if (st.control == TControlWord::kUnknown) {
    st.control = st.word == u"if"       ? TControlWord::kIf
                 : st.word == u"repeat" ? TControlWord::kRepeat
                 : st.word == u"while"  ? TControlWord::kWhile
                 : st.word == u"for"    ? TControlWord::kFor
                                        : TControlWord::kOther;
  }
  if (st.control == TControlWord::kIf) {
    const int r = StatementCondition(st);
    if (r < 0) {
      ControlError(position, u"If 语句包含错误的函数判断: " + st.condition);
    } else if (r > 0) {
      if (!ExecutePart(st, 1)) position = -1;
    } else if (!st.part3.empty()) {
      if (!ExecutePart(st, 2)) position = -1;
    }
  } else if (st.control == TControlWord::kRepeat) {
    PushLoop();
    int r = 0;
    do {
      FLoopStack.back() = TLoopState::kInside;
      if (!ExecutePart(st, 0)) {
        position = -1;
        break;
      }
      if (TakeContinue()) continue;  // straight to the test, with the previous outcome
      if (IsBreak()) break;
      // The until-condition keeps its letter case.
      r = StatementCondition(st);
      if (r < 0) {
        ControlError(position, u"Repeat 语句包含错误的函数判断: " + std::u16string(st.part2));
        break;
      }
    } while (r == 0 && !stopped_);
    PopLoop();
  } else if (st.control == TControlWord::kWhile) {
    int r = StatementCondition(st);
    if (r < 0) {
      ControlError(position, u"While 语句包含错误的函数判断: " + st.condition);
      return;
    }
    // A failing body ends the loop, not the enclosing sequence.
    PushLoop();
    while (r > 0 && !stopped_) {
      FLoopStack.back() = TLoopState::kInside;
      if (!ExecutePart(st, 1) || IsBreak()) break;
      r = StatementCondition(st);
    }
    PopLoop();
  } else if (st.control == TControlWord::kFor) {
    PushLoop();
    ExecuteFor(st, position);
    PopLoop();
  }
}

// The condition of an if or while (lower-cased) or of a repeat (as written).
inline int TParsers::StatementCondition(const TStatement& st) {
  if (st.plan == nullptr)
    st.plan = &ConditionPlan(st.word == u"repeat" ? st.part2 : WView(st.condition));
  return TestCondition(*static_cast<const TConditionPlan*>(st.plan));
}

void TParsers::ExecuteFor(const TStatement& st, int32_t& position) {
  const WView header = st.condition;
  auto fail = [&](WView message) {
    std::u16string text(message);
    text += u": ";
    text += header;
    ControlError(position, std::move(text));
  };
  const TMatchSpan assign = FindTextSkipping(header, 1, u":=", ForHeaderBlanks());
  if (assign.end == 0) return fail(u"For 语句没有进行变量赋值");
  const std::u16string name = RemoveSpaces(CopyRange(header, 1, assign.start - 1));
  if (name.empty()) return fail(u"For 语句的控制变量为空");
  const int32_t var = FindIntVar(name);
  if (var < 0) return fail(u"For 语句的控制变量未进行定义");
  static const TTextList kDirections{u"to", u"downto"};
  const TListHit hit = FindAnyTextAt(header, assign.end + 1, kDirections);
  if (hit.index < 0) return fail(u"For 语句的控制变量未进行 起始赋值");
  const int32_t start = ReadIntegerValue(CopyRange(header, assign.end + 1, hit.position - 1));
  if (start < 0) return fail(u"For 语句控制变量的 起始赋值 无效");
  const bool down = hit.index == 2;
  const int64_t word_end = int64_t{hit.position} + (down ? 6 : 2);
  const WView end_text = TrimSpaces(header.substr(std::min<size_t>(header.size(), word_end - 1)));
  if (end_text.empty()) return fail(u"For 语句的控制变量未进行 结尾赋值");
  const int32_t end = ReadIntegerValue(end_text);
  if (end < 0) return fail(u"For 语句控制变量的 结尾赋值 无效");

  // The number of iterations is fixed before the first; the variable keeps
  // the value of the last iteration.
  const int64_t step = down ? -1 : 1;
  const int64_t count = down ? int64_t{start} - end + 1 : int64_t{end} - start + 1;
  int64_t counter = start;
  for (int64_t i = 0; i < count && !stopped_; ++i, counter += step) {
    FLoopStack.back() = TLoopState::kInside;
    FIntValues[var] = static_cast<int32_t>(counter);
    if (!ExecutePart(st, 1)) {
      position = -1;
      return;
    }
    if (IsBreak()) return;
  }
}

void TParsers::CallProcedureStatement(const TStatement& st) {
  const int32_t index = st.callee;
  if (index < 0) return;
  if (st.plan == nullptr) st.plan = &ArgPlan(st.part1);
  // inc and dec of an integer variable, the counters of most loops: what the
  // argument list and its write-back would do, without them.
  const TArgPlan& plan = *static_cast<const TArgPlan*>(st.plan);
  if ((index == kIncProcedure || index == kDecProcedure) && plan.size() == 1 &&
      plan[0].kind == TArgPiece::Kind::kInteger) {
    // 32-bit wrap-around: one more than 2147483647 is -2147483648.
    const uint32_t value = static_cast<uint32_t>(FIntValues[plan[0].variable]);
    FIntValues[plan[0].variable] =
        static_cast<int32_t>(index == kIncProcedure ? value + 1u : value - 1u);
    return;
  }
  TPooledArgs pooled(*this);
  TArgList& args = *pooled;
  std::vector<TSubstitution> subs;
  BuildArguments(*static_cast<const TArgPlan*>(st.plan), args, &subs);

  if (index == kIdHttpSlot) {
    if (!FHttp) FHttp = std::make_unique<TIdHttp>(env_);
    std::u16string error;
    if (!FHttp->Execute(args, error)) {
      // A failed request ends the whole run.
      FErrorPos = statement_pos_;
      SetError(error);
      stopped_ = true;
      countdown_ = 0;
      return;
    }
  } else {
    CallProcedure(index, args, call_context_);
  }

  // Write-back, in argument order. An argument still viewing a variable's
  // own value changes nothing unless that variable was written earlier in
  // this write-back, so only then is the old text copied out first.
  const size_t shared = subs.size() >= 2 ? subs.size() : 0;  // one argument shares with none
  std::vector<std::u16string> kept(shared);
  std::vector<bool> use_kept(shared, false);
  for (size_t i = 0; i < shared; ++i) {
    if (!subs[i].is_string || args.IsReplaced(subs[i].argument)) continue;
    for (size_t j = 0; j < i; ++j) {
      if (subs[j].is_string && subs[j].variable == subs[i].variable) {
        kept[i].assign(args[subs[i].argument]);
        use_kept[i] = true;
        break;
      }
    }
  }
  for (size_t i = 0; i < subs.size(); ++i) {
    const TSubstitution& s = subs[i];
    if (!s.is_string) {
      // An argument left as it was reads back as the value it was given.
      FIntValues[s.variable] =
          args.IsReplaced(s.argument) ? args.WrittenInt(s.argument) : args.Int(s.argument);
    } else if (i < shared && use_kept[i]) {
      FStrValues[s.variable] = std::move(kept[i]);
    } else if (args.IsReplaced(s.argument)) {
      FStrValues[s.variable].assign(args[s.argument]);
    }
  }
}

void TParsers::BuildArguments(const TArgPlan& plan, TArgList& args,
                              std::vector<TSubstitution>* subs) {
  for (const TArgPiece& piece : plan) {
    const int32_t argument = static_cast<int32_t>(args.size());
    switch (piece.kind) {
      case TArgPiece::Kind::kString:
        args.Push(FStrValues[piece.variable]);
        if (subs != nullptr) subs->push_back({argument, piece.variable, true});
        break;
      case TArgPiece::Kind::kInteger:
        args.PushInt(FIntValues[piece.variable]);
        if (subs != nullptr) subs->push_back({argument, piece.variable, false});
        break;
      case TArgPiece::Kind::kLiteral:
        args.Push(piece.text);
        break;
    }
  }
}

// The argument text split at commas outside quotes; each piece, trimmed, is
// a string variable, an integer variable (string variables first) or a text
// handed over as written, quotes included.
const TParsers::TArgPlan& TParsers::ArgPlan(std::u16string_view text) {
  if (auto it = compiled_->arg_plans.find(text); it != compiled_->arg_plans.end())
    return it->second;
  auto& [key, plan] = *compiled_->arg_plans.try_emplace(std::u16string(text)).first;
  static constexpr WView kComma[] = {u","};
  TSplitResult split;
  if (SplitText(key, kComma, nullptr, u"'", u"'", u"''", split)) {
    for (WView part : split.parts) {
      TArgPiece piece;
      piece.text = TrimSpaces(TrimLineBreaks(part));
      if ((piece.variable = FindStrVar(piece.text)) >= 0) {
        piece.kind = TArgPiece::Kind::kString;
      } else if ((piece.variable = FindIntVar(piece.text)) >= 0) {
        piece.kind = TArgPiece::Kind::kInteger;
      } else {
        piece.norm = NormArg(piece.text);
        piece.number = ArgToInt(piece.text);
      }
      plan.push_back(piece);
    }
  }
  return plan;
}

int32_t TParsers::PieceInt(const TArgPiece& piece) const {
  switch (piece.kind) {
    case TArgPiece::Kind::kInteger:
      return FIntValues[piece.variable];
    case TArgPiece::Kind::kString:
      return ArgToInt(FStrValues[piece.variable]);
    case TArgPiece::Kind::kLiteral:
      break;
  }
  return piece.number;
}

std::u16string_view TParsers::PieceNorm(const TArgPiece& piece) const {
  if (piece.kind != TArgPiece::Kind::kString) return piece.norm;
  const WView text = FStrValues[piece.variable];
  // NormArg's trims, done here for the usual few characters at the ends (a
  // page's final line break); long runs of them go to NormArg, which lets a
  // stop request cut its loops short.
  constexpr size_t kShortTrim = 16;
  size_t first = 0;
  size_t last = text.size();
  auto line_break = [](char16_t c) { return c == u'\n' || c == u'\0' || c == u'\r'; };
  if (!text.empty() && text.front() > u' ' && text.front() != kQuote) {
    // The usual case: nothing to trim at the front, so nothing to strip
    // either, and at most the back to trim; most often nothing or one line
    // break (a page's last).
    if (text.back() > u' ') return text;
    if (text.size() >= 2 && text.back() == u'\n' && text[text.size() - 2] > u' ')
      return WView(text.data(), text.size() - 1);
    while (last > 1 && line_break(text[last - 1])) {
      if (text.size() - --last > kShortTrim) return NormArg(text);
    }
    const size_t lb_last = last;
    while (last > 1 && text[last - 1] == u' ') {
      if (lb_last - --last > kShortTrim) return NormArg(text);
    }
    return WView(text.data(), last);
  }
  while (first < last && line_break(text[first])) {
    if (++first > kShortTrim) return NormArg(text);
  }
  while (last > first && line_break(text[last - 1])) {
    if (text.size() - --last > kShortTrim) return NormArg(text);
  }
  const size_t lb_first = first;
  const size_t lb_last = last;
  while (first < last && text[first] == u' ') {
    if (++first - lb_first > kShortTrim) return NormArg(text);
  }
  while (last > first && text[last - 1] == u' ') {
    if (lb_last - --last > kShortTrim) return NormArg(text);
  }
  return StripQuotes(text.substr(first, last - first));
}

std::u16string_view TParsers::PieceText(const TArgPiece& piece) const {
  return piece.kind == TArgPiece::Kind::kString ? WView(FStrValues[piece.variable]) : piece.text;
}

const TParsers::TArgPlan& TParsers::ArgsOf(const TCall& call) {
  if (call.plan == nullptr) call.plan = &ArgPlan(call.arguments);
  return *static_cast<const TArgPlan*>(call.plan);
}

TParsers::TPooledArgs::TPooledArgs(TParsers& owner) : owner_(owner) {
  // Lists are taken in call order and given back in reverse, so the list
  // for a nesting level is always the same one.
  if (owner_.args_in_use_ == owner_.arg_pool_.size())
    owner_.arg_pool_.push_back(std::make_unique<TArgList>());
  list_ = owner_.arg_pool_[owner_.args_in_use_++].get();
}

TParsers::TPooledArgs::~TPooledArgs() {
  list_->Clear();
  --owner_.args_in_use_;
}

}  // namespace kovra
