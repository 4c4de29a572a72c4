// The native host's message reader over arbitrary bytes: the stream is cut
// into frames at a split point taken from the input, each frame is parsed as
// a request, and every reply text built from it must parse back as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "JsonText.h"
#include "MessageFraming.h"
#include "NativeRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kovra::browser;
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t split = data[0] % (input.size() + 1);
  FrameReader reader(4096);
  std::vector<FrameEvent> events;
  reader.Feed(input.substr(0, split), events);
  reader.Feed(input.substr(split), events);
  (void)reader.Finish();
  std::vector<std::string_view> tries{input};
  for (const FrameEvent& e : events) tries.push_back(e.body);
  for (std::string_view body : tries) {
    NativeRequest request = ParseRequest(body);
    std::string reply = request.error.empty()
                            ? ReplyBuilder(request.id_json, true).Text("op", request.op).Finish()
                            : ErrorReply(request.id_json, request.error);
    if (!ParseJson(reply).value) std::abort();
    for (std::string_view piece : SplitForJson(body, 64)) {
      std::string literal;
      AppendJsonString(literal, piece);
      if (literal.size() > 64 || !ParseJson(literal).value) std::abort();
    }
  }
  return 0;
}
