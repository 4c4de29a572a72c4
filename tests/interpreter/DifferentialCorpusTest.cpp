// Runs the differential corpus (tests/interpreter/data/differential.corpus)
// and compares every answer with the one recorded for it: the result text
// and whether the run failed. The corpus holds the script cases, the fuzz
// seeds and a few thousand generated scripts, damaged ones among them; it
// pins the interpreter's answers across rewrites of the evaluator. Each
// input runs twice, so that the second run starts from the cached compiled
// script wherever the first one left it there.
//
// Each line is "script<TAB>data<TAB>failed<TAB>result" (texts as UTF-16 code
// units, escaped as make_differential_corpus.py describes). With
// KOVRA_RECORD_DIFFERENTIAL=1 the test writes the answers of this build into
// the file instead of comparing, keeping the first two fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/ScriptRun.h"

namespace kovra {
namespace {

const char* const kCorpus = KOVRA_TEST_DATA_DIR "/../interpreter/data/differential.corpus";

std::u16string Unescape(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += static_cast<char16_t>(static_cast<unsigned char>(s[i]));
      continue;
    }
    const char c = s[++i];
    if (c == 't') {
      out += u'\t';
    } else if (c == 'n') {
      out += u'\n';
    } else if (c == 'r') {
      out += u'\r';
    } else if (c == 'u' && i + 4 < s.size()) {
      out += static_cast<char16_t>(std::stoul(std::string(s.substr(i + 1, 4)), nullptr, 16));
      i += 4;
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Escape(std::u16string_view s) {
  std::string out;
  for (const char16_t u : s) {
    if (u == u'\\') {
      out += "\\\\";
    } else if (u == u'\t') {
      out += "\\t";
    } else if (u == u'\n') {
      out += "\\n";
    } else if (u == u'\r') {
      out += "\\r";
    } else if (u >= 0x20 && u < 0x7f) {
      out += static_cast<char>(u);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
      out += buf;
    }
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

TRunOutcome RunInput(const std::u16string& script, std::u16string data) {
  TRunEnvironment env;
  env.statement_budget = 20000;  // generated loops may not end
  return RunScriptText(script, std::move(data), env);
}

TEST(DifferentialCorpus, AnswersAsRecorded) {
  std::ifstream in(kCorpus, std::ios::binary);
  ASSERT_TRUE(in) << kCorpus;
  const bool record = std::getenv("KOVRA_RECORD_DIFFERENTIAL") != nullptr;
  std::ostringstream recorded;
  std::string line;
  int line_number = 0;
  int mismatches = 0;
  while (std::getline(in, line)) {
    ++line_number;
    const std::vector<std::string> fields = SplitTabs(line);
    ASSERT_GE(fields.size(), 2u) << "line " << line_number;
    const std::u16string script = Unescape(fields[0]);
    const TRunOutcome outcome = RunInput(script, Unescape(fields[1]));
    if (record) {
      recorded << fields[0] << '\t' << fields[1] << '\t' << (outcome.failed ? '1' : '0') << '\t'
               << Escape(outcome.text) << '\n';
      continue;
    }
    ASSERT_EQ(fields.size(), 4u) << "line " << line_number << " has no recorded answer";
    const bool failed = fields[2] == "1";
    // Run again: a script that ran cleanly now starts from its compiled form.
    const TRunOutcome again = RunInput(script, Unescape(fields[1]));
    if (outcome.failed != failed || Escape(outcome.text) != fields[3] || again.failed != failed ||
        again.text != outcome.text) {
      if (++mismatches <= 10) {
        ADD_FAILURE() << "line " << line_number << ": script\n"
                      << fields[0] << "\nanswered (failed " << outcome.failed << ")\n"
                      << Escape(outcome.text) << "\nthen (failed " << again.failed << ")\n"
                      << Escape(again.text) << "\nrecorded (failed " << failed << ")\n"
                      << fields[3];
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(line_number, 0);
  if (record) {
    in.close();
    std::ofstream out(kCorpus, std::ios::binary | std::ios::trunc);
    out << recorded.str();
  }
}

}  // namespace
}  // namespace kovra
