// TParsers: the interpreter object. One object serves one script run: it
// holds the run's variables, the error state, the stack of running loops and
// the idhttp client. There is no separate tokenizer: a statement is parsed
// from the script text when it first runs, into a record of its kind, its
// positions and the plans of its expressions, and runs from that record from
// then on, in this run and (through the cache of compiled scripts) in later
// runs of the same script. A statement that never runs is never parsed, so it
// cannot fail a run.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interpreter/Builtins.h"
#include "interpreter/ScriptArithmetic.h"
#include "platform/HttpClient.h"
#include "textlib/TextPrimitives.h"

namespace kovra {

class TPrompt;
class TIdHttp;
struct TSplitResult;

// What a front end lends a run.
struct TRunEnvironment {
  TPrompt* prompt = nullptr;                // null: questions answer "not shown"
  const std::atomic<bool>* stop = nullptr;  // set to stop the run between statements
  int32_t (*stop_probe)() = nullptr;        // answers non-zero to stop the run
  uint64_t statement_budget = 0;  // 0: unlimited; else the run stops after that many steps
  THttpClientFactory http_factory = nullptr;  // null: idhttp requests fail
};

// Operand classes of conditions.
enum class TLongWordMode : uint8_t { boolStatement, strStatement, intStatement, errorStatement };

// Compares two values the way conditions do: "true", "false", or empty when
// either side is empty or the step has no value (and/or of texts that are
// neither numbers nor true/false, "not"). Comparisons order the 8-bit forms
// byte by byte, so numbers compare as texts ("10" < "9").
std::u16string_view CompareTexts(std::u16string_view left, std::u16string_view right, int32_t code);

// Runs of the same script text (body and variable names) reuse the work of
// earlier clean runs, kept in a bounded process-wide cache. Off, every run
// starts from nothing; for checks that compare the two. On by default.
void SetCompiledScriptCache(bool on);

class TParsers {
 public:
  // Name lists stop at their first empty entry; names are stored as given
  // (callers lower-case them).
  TParsers(std::span<const std::u16string> int_names, std::span<const std::u16string> str_names,
           std::u16string_view url, const TRunEnvironment& env = {});
  ~TParsers();
  TParsers(const TParsers&) = delete;
  TParsers& operator=(const TParsers&) = delete;

  void SetResultText(std::u16string text);

  // Runs the body; the result is the text of the last error, else "result".
  std::u16string Run(std::u16string_view body);
  // The same, handing over "result" itself instead of a copy: StrValue(0)
  // holds nothing useful afterwards.
  std::u16string RunTakingResult(std::u16string_view body);

  // Inspection, for drivers and tests.
  int32_t FindIntVar(std::u16string_view key) const;
  int32_t FindStrVar(std::u16string_view key) const;
  int32_t IntValue(int32_t index) const { return FIntValues[index]; }
  const std::u16string& StrValue(int32_t index) const { return FStrValues[index]; }
  const std::u16string& ErrorText() const { return FErrorText; }

  // The three evaluators scripts can call by name.
  std::u16string EvalString(std::u16string_view text);
  std::u16string EvalInteger(std::u16string_view text);
  std::u16string EvalBool(std::u16string_view text);
  int32_t ReadIntegerValue(std::u16string_view text);
  // "true", "false" or empty (the condition cannot be evaluated).
  std::u16string_view EvalCondition(std::u16string_view text);

 private:
  enum class TLoopState : uint8_t { kInside, kContinue, kBreak };
  enum class TControlWord : uint8_t { kUnknown, kIf, kRepeat, kWhile, kFor, kOther };
  enum class TStatementKind : uint8_t {
    kAssignment = 0,
    kFunction = 1,
    kProcedure = 2,
    kControl = 3,
    kLoopWord = 4
  };

  // "name(arguments)" or a bare name, resolved. `plan` caches what its
  // arguments need: the argument plan of a function, the plan of an
  // evaluator's text.
  struct TCall {
    enum class Kind : uint8_t { kNothing, kGetBool, kGetString, kGetInteger, kFunction };
    Kind kind = Kind::kNothing;
    int32_t function = -1;
    std::u16string_view arguments;
    mutable const void* plan = nullptr;
    // A search read straight from its argument plan (see RunCallInt), known
    // after the first call.
    enum class Direct : uint8_t { kUnknown, kNone, kPosA, kPosE };
    mutable Direct direct = Direct::kUnknown;
  };
  struct TParsedBlock;
  struct TStatement {
    std::u16string word;  // normalized (lower case)
    TStatementKind kind = TStatementKind::kAssignment;
    std::u16string_view part1, part2, part3;
    std::u16string storage;    // an expression that had line breaks taken out
    std::u16string condition;  // if / while condition, for header: part1 lower-cased
    int32_t callee = -1;       // function or procedure index
    int32_t target_int = -1;   // the integer variable an assignment sets
    int32_t target_str = -1;   // the string variable an assignment sets
    bool invalid = false;      // the word begins no statement
    bool too_deep = false;     // nesting went past kMaxNesting
    // Filled at first execution: the plans of the statement's texts and the
    // parsed sequences of its parts (the part as it runs, and its blocks).
    mutable TCall call;
    mutable TControlWord control = TControlWord::kUnknown;  // of a kControl statement
    mutable const void* plan = nullptr;
    mutable std::array<std::unique_ptr<TParsedBlock>, 3> blocks;
    mutable std::array<std::u16string_view, 3> block_texts{};
    // A part that needs a ';' added and has none right behind it in the
    // enclosing text runs from this copy.
    mutable std::array<std::u16string, 3> block_storage;
  };

  // The plans below are worked out once per distinct expression text and
  // kept for the run: they depend only on the text, the built-in names and
  // the variable names, none of which change while a run lasts. Views in a
  // plan point into the map's own copy of the text. Statement sequences are
  // not kept here: each statement owns the parsed sequences of its parts,
  // which are views into the enclosing text, so a script of size S needs
  // memory in proportion to S however deeply it nests.
  struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const noexcept {
      return std::hash<std::u16string_view>{}(s);
    }
  };
  template <class V>
  using TTextMap = std::unordered_map<std::u16string, V, TTextHash, std::equal_to<>>;

  // A statement sequence parsed so far: statement k starts where statement
  // k - 1 ended. Only statements that parsed without an error are kept;
  // `text` is the sequence, valid while the statement or run owning it is.
  struct TCachedStatement {
    TStatement st;
    int32_t start = 0;  // where the statement begins (blanks skipped)
    int32_t next_position = 0;
  };
  // What running a kept statement needs, packed per block so that the
  // statement loop walks one array: the common kinds run straight from here
  // once their plan is known (kGeneral goes through ExecuteStatement).
  struct TIntPlan;
  struct TStringPlan;
  struct THotStatement {
    enum class Kind : uint8_t {
      kGeneral,
      kControl,
      kIntAssign,  // plan: the TIntPlan
      kStrAssign,  // plan: the TStringPlan
      kIncrement,  // inc or dec of one integer variable
      kIntValue,   // v := number or variable; plan: the TIntOperand
      kIntPair,    // v := a op b of numbers and variables; plan: the TIntPlan
      kIntSearch,  // v := posa(...) or pose(...); plan: the TArgPlan
      kCopyQi,     // s := copyqi(...); plan: the TArgPlan
    };
    Kind kind = Kind::kGeneral;
    int8_t step = 0;      // kIncrement: +1 (inc) or -1 (dec); kIntSearch: 1 for posa
    int32_t target = -1;  // the variable set
    int32_t start = 0;
    int32_t next_position = 0;
    const void* plan = nullptr;
    const TStatement* st = nullptr;
  };
  struct TParsedBlock {
    std::u16string_view text;
    std::vector<std::unique_ptr<TCachedStatement>> statements;  // the cold parts
    std::vector<THotStatement> hot;                             // one per kept statement
    bool ended = false;     // after the last kept statement the sequence ends
    int32_t end_start = 0;  // if ended: where the blanks after the last statement end
  };

  struct TStringOperand {
    enum class Kind : uint8_t { kLiteral, kVariable, kCall };
    Kind kind = Kind::kLiteral;
    std::u16string_view literal;
    int32_t variable = -1;
    TCall call;
  };
  struct TStringPlan {
    std::vector<TStringOperand> operands;
    // For "v := v + ...": whether the rest may be appended to v as it is
    // worked out (no part of it reads v); -1 until first needed.
    mutable int8_t in_place = -1;
  };
  struct TIntOperand {
    enum class Kind : uint8_t { kNumber, kVariable, kCall };
    Kind kind = Kind::kNumber;
    int32_t number = 0;
    TCall call;
  };
  struct TIntPlan {
    std::vector<TIntOperand> operands;
    std::vector<char16_t> operators;  // operators[i] stands before operands[i + 1]
    bool calls = false;               // some operand is a call
  };
  struct TArgPiece {
    enum class Kind : uint8_t { kLiteral, kString, kInteger };
    std::u16string_view text;
    Kind kind = Kind::kLiteral;
    int32_t variable = -1;
    // A literal as a built-in reads it: NormArg of the text, ArgToInt.
    std::u16string_view norm;
    int32_t number = 0;
  };
  using TArgPlan = std::vector<TArgPiece>;
  struct TConditionPlan;
  // kCondition: a parenthesized condition, evaluated as a condition itself.
  struct TBoolOperand {
    enum class Kind : uint8_t { kNoValue, kTrue, kFalse, kCall, kCondition };
    Kind kind = Kind::kNoValue;
    TCall call;
    const TConditionPlan* condition = nullptr;
  };
  struct TConditionPlan {
    enum class Kind : uint8_t { kNoValue, kTrue, kFalse, kSingle, kChain };
    Kind kind = Kind::kNoValue;
    TLongWordMode mode = TLongWordMode::errorStatement;
    std::vector<int32_t> codes;  // the operator after each operand but the last
    std::vector<const TStringPlan*> strings;
    std::vector<const TIntPlan*> integers;
    std::vector<TBoolOperand> bools;
    // One comparison of two operands that are numbers or integer variables
    // ("p > 0"): TestCondition reads them from here.
    bool simple = false;
    TIntOperand left, right;
  };

  // Statements.
  void RunBody(std::u16string_view body);
  bool ExecuteBlockIn(TParsedBlock& block);
  [[gnu::always_inline]] inline bool ExecutePart(const TStatement& st, int which);
  void PreparePartTexts(const TStatement& st, std::u16string_view enclosing);
  void ParseStatement(std::u16string_view text, int32_t& position, TStatement& st);
  std::u16string_view ReadAssignment(std::u16string_view text, int32_t& position,
                                     std::u16string& storage);
  std::u16string_view ReadArguments(std::u16string_view text, int32_t& position);
  void MatchBlock(std::u16string_view text, int32_t& position, std::u16string_view word,
                  TStatement& st);
  void ExecuteStatement(const TStatement& st, int32_t& position);
  // Moves a kGeneral record to a direct kind once its statement's plan is known.
  void SpecializeHot(THotStatement& hot) const;
  // What a sequence answers once its statements are done.
  bool FinishBlock();
  void ExecuteControl(const TStatement& st, int32_t& position);
  void ExecuteFor(const TStatement& st, int32_t& position);
  void AssignString(int32_t index, const TStringPlan& plan);
  bool HandOverResult(const TStatement& st);
  void CallProcedureStatement(const TStatement& st);
  void ControlError(int32_t& position, std::u16string message);

  // Plans.
  const TStringPlan& StringPlan(std::u16string_view text);
  const TIntPlan& IntPlan(std::u16string_view text);
  const TArgPlan& ArgPlan(std::u16string_view text);
  const TArgPlan& ArgsOf(const TCall& call);
  // An argument read straight from its plan piece, as the built-in would
  // read it from an argument list: Int as TArgList::Int, Text for pieces
  // that are not integer variables.
  int32_t PieceInt(const TArgPiece& piece) const;
  std::u16string_view PieceText(const TArgPiece& piece) const;
  // NormArg of PieceText.
  std::u16string_view PieceNorm(const TArgPiece& piece) const;
  // A number or an integer variable's value.
  int32_t OperandValue(const TIntOperand& op) const {
    return op.kind == TIntOperand::Kind::kNumber ? op.number : FIntValues[op.number];
  }
  const TConditionPlan& ConditionPlan(std::u16string_view text);
  TCall ResolveCall(std::u16string_view text) const;
  TBoolOperand ResolveBoolOperand(std::u16string_view piece);

  // Evaluation.
  std::u16string RunCall(const TCall& call);
  void AppendCall(const TCall& call, std::u16string& out);
  int32_t RunCallInt(const TCall& call);
  void AppendPlan(const TStringPlan& plan, size_t first, std::u16string& out);
  int32_t RunIntPlan(const TIntPlan& plan);
  int32_t RunIntPlanWithCalls(const TIntPlan& plan);
  std::u16string_view RunBoolOperand(const TBoolOperand& op);
  std::u16string_view RunCondition(const TConditionPlan& plan);
  // RunCondition's answer as 1 (true), 0 (false) or -1 (no value).
  int TestCondition(const TConditionPlan& plan) {
    // Outside any evaluation the depth bound cannot be reached on the way.
    if (plan.simple && eval_depth_ == 0)
      return TestIntegers(OperandValue(plan.left), OperandValue(plan.right), plan.codes[0]);
    return TestConditionSlow(plan);
  }
  int TestConditionSlow(const TConditionPlan& plan);
  [[gnu::always_inline]] inline int StatementCondition(const TStatement& st);
  TLongWordMode ClassifyOperand(std::u16string_view piece);
  bool IsIntegerOperand(std::u16string_view text);
  bool IsStringOperand(std::u16string_view text);
  bool IsBooleanOperand(std::u16string_view text);
  bool TestBooleanOperand(std::u16string_view text);
  bool IsFunctionOfKind(std::u16string_view text, TFunctionKind kind) const;
  bool SplitCondition(std::u16string_view text, TSplitResult& out) const;

  // Argument lists of calls: variables substituted; for procedures the
  // substitutions are remembered for the write-back. Lists are pooled so
  // that a call allocates nothing once the run is warm.
  struct TSubstitution {
    int32_t argument;
    int32_t variable;
    bool is_string;
  };
  void BuildArguments(const TArgPlan& plan, TArgList& args, std::vector<TSubstitution>* subs);
  class TPooledArgs {
   public:
    explicit TPooledArgs(TParsers& owner);
    ~TPooledArgs();
    TArgList& operator*() { return *list_; }

   private:
    TParsers& owner_;
    TArgList* list_;
  };

  // Errors and loops.
  void SetError(std::u16string_view message);
  // Counts a statement and answers whether the run must stop. The budget,
  // the front end's stop request and an earlier stop are looked at when
  // `countdown_` runs out, which it does at the first statement, at the
  // statement that would pass the budget, after every stop, and otherwise
  // about every kStatementsPerLook statements.
  bool StopRequested(int32_t position) {
    if (--countdown_ > 0) return false;
    return LookForStop(position);
  }
  bool LookForStop(int32_t position);
  // Ends the run with the stop message (long work noticed a stop request).
  void MarkStopped(int32_t position);
  void PushLoop() { FLoopStack.push_back(TLoopState::kInside); }
  void PopLoop() { FLoopStack.pop_back(); }
  bool TakeContinue();
  bool IsBreak() const { return !FLoopStack.empty() && FLoopStack.back() == TLoopState::kBreak; }
  bool LoopRunning() const { return !FLoopStack.empty(); }

  // Variables. Names are lower case; lookups trim blanks off the key and
  // compare it folded to lower case, so callers need not lower-case first.
  std::vector<std::u16string> FIntNames;
  std::vector<int32_t> FIntValues;
  std::vector<std::u16string> FStrNames;
  std::vector<std::u16string> FStrValues;
  std::u16string FErrorText;
  int32_t FErrorPos = 0;
  std::vector<TLoopState> FLoopStack;

  TRunEnvironment env_;
  TCallContext call_context_;
  std::unique_ptr<TIdHttp> FHttp;     // created at the first idhttp call
  int32_t depth_ = 0;                 // nested control statements being executed
  int32_t statement_pos_ = 0;         // where the statement being executed starts
  int32_t eval_depth_ = 0;            // nested evaluations (getstring(getstring(...)))
  uint64_t steps_ = 0;                // statements counted up to the last look
  uint64_t step_limit_ = UINT64_MAX;  // the statement budget; the largest value when unlimited
  int64_t countdown_ = 1;             // statements left until the next look
  int64_t batch_ = 1;                 // what countdown_ started from
  bool stopped_ = false;
  bool hand_over_ = false;  // RunTakingResult: "result" leaves with the run
  // Lets long work inside one statement (matching, searching, splitting)
  // notice a stop request; installed for the thread while Run lasts.
  static bool ProbeStop(void* self);
  TStopPoll stop_poll_{&TParsers::ProbeStop, this};

  // Everything a run works out from the script text alone: the parsed
  // statement sequences and the plans. It depends only on the body, the
  // variable names and the built-in names, so a run that ended cleanly
  // leaves it in a process-wide cache keyed by those, and the next run of
  // the same script starts from it. Views in it point into `body` and into
  // its maps' own keys, never into a caller's text.
  struct TCompiled {
    std::u16string key;   // variable names and body, see CompiledKey
    std::u16string body;  // the text `root` runs
    std::unique_ptr<TParsedBlock> root;
    TTextMap<TStringPlan> string_plans;
    TTextMap<TIntPlan> int_plans;
    TTextMap<TArgPlan> arg_plans;
    TTextMap<TConditionPlan> condition_plans;
    TTextMap<TLongWordMode> classes;
    TTextMap<bool> boolean_operands;
    // Code units held by plan keys: bounds what a cached entry may keep.
    size_t Weight() const;
  };
  std::u16string CompiledKey(std::u16string_view body) const;
  // The cache: CheckOut hands an entry to one run at a time (null when there
  // is none), CheckIn takes it back, dropping the least recently used
  // entries past the bounds.
  static std::unique_ptr<TCompiled> CheckOut(std::u16string_view key);
  static void CheckIn(std::unique_ptr<TCompiled> compiled);
  struct TCompiledCache;

  std::unique_ptr<TCompiled> compiled_;
  bool eval_too_deep_ = false;  // an evaluation hit kMaxEvalDepth during the run
  std::vector<std::unique_ptr<TArgList>> arg_pool_;
  size_t args_in_use_ = 0;
};

}  // namespace kovra
