// libFuzzer target: the navigation decision (isInFilters) against a plain
// reading of its rules (PlainUrlRules.h), through the host's record layout.
// Input: fields separated by byte 0x01. The first byte of the first field
// holds the flags (bit 0 Found, bit 1 asking allowed, bit 2 the ask step
// answers filter), the rest of it is the parent address; then the target,
// the [ExUrl] value, and any number of patterns, each led by a byte whose
// low bit puts it in the filter list (else the allow list).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "KovraEngine.h"
#include "PlainUrlRules.h"
#include "library/HostString.h"
#include "library/NavigationFilter.h"

namespace {

class TAnswering final : public kovra::TAskUser {
 public:
  explicit TAnswering(int32_t answer) : answer_(answer) {}
  int32_t AskUser(std::string_view, TFilterCheck& rec) override {
    ++calls;
    rec.Asked = -1;
    return answer_;
  }
  int calls = 0;

 private:
  int32_t answer_;
};

// A counted list of host strings as a host lays it out: the count in the 4
// bytes before the first element.
class THostList {
 public:
  explicit THostList(const std::vector<std::string>& items) : slots_(items.size() + 1, 0) {
    const int32_t count = static_cast<int32_t>(items.size());
    std::memcpy(reinterpret_cast<char*>(&slots_[1]) - 4, &count, sizeof count);
    for (size_t i = 0; i < items.size(); ++i) {
      slots_[i + 1] = reinterpret_cast<uintptr_t>(kovra::NewHostString(items[i]));
    }
  }
  ~THostList() {
    for (size_t i = 1; i < slots_.size(); ++i) FreeHostString(reinterpret_cast<char*>(slots_[i]));
  }
  THostList(const THostList&) = delete;
  THostList& operator=(const THostList&) = delete;
  const char* const* get() const {
    return slots_.size() == 1 ? nullptr : reinterpret_cast<const char* const*>(&slots_[1]);
  }
  static void FreeHostString(char* s) {
    if (s != nullptr) std::free(s - 8);
  }

 private:
  std::vector<uintptr_t> slots_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = bytes[0];
  std::vector<std::string_view> fields;
  std::string_view rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  for (;;) {
    const size_t cut = rest.find('\x01');
    fields.push_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  fields.resize(std::max<size_t>(fields.size(), 3));

  kovra::plain::TNavigation nav;
  nav.parent = fields[0];
  nav.found = (flags & 1) != 0;
  nav.ex_url = fields[2];
  for (size_t i = 3; i < fields.size(); ++i) {
    if (fields[i].empty()) continue;
    (fields[i][0] & 1 ? nav.filter : nav.allow).emplace_back(fields[i].substr(1));
  }
  const std::string_view url = fields[1];
  const bool ask = (flags & 2) != 0;
  const int32_t answer = (flags & 4) != 0 ? -1 : 0;

  char* parent = kovra::NewHostString(nav.parent);
  char* ex_url = kovra::NewHostString(nav.ex_url);
  const THostList allow(nav.allow);
  const THostList filter(nav.filter);
  TFilterCheck rec{};
  rec.Found = nav.found ? -1 : 0;
  rec.ParentUrl = parent;
  rec.ExUrl = ex_url;
  rec.Allow = allow.get();
  rec.Filter = filter.get();
  TAnswering asker(answer);
  const int32_t engine = kovra::IsInFilters(url, rec, ask ? 1 : 0, asker);
  bool plain_asked = false;
  const int32_t plain = kovra::plain::IsInFilters(url, nav, ask, answer, &plain_asked);
  THostList::FreeHostString(parent);
  THostList::FreeHostString(ex_url);
  if (engine != plain || (asker.calls != 0) != plain_asked || asker.calls > 1 ||
      (rec.Asked != 0) != plain_asked) {
    std::fprintf(stderr, "isInFilters differs: engine %d (asked %d), plain %d (asked %d)\n", engine,
                 asker.calls, plain, plain_asked ? 1 : 0);
    __builtin_trap();
  }
  return 0;
}
