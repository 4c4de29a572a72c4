// The registry of script manager windows as the library sees it: the
// navigation filter's ask step and ViewEditor reach open windows through
// it, while the windows themselves live in a layer above.
#pragma once

#include <cstdint>
#include <string_view>

namespace kovra {

// The registry of script manager windows, as the filter and ViewEditor use it.
class TEditorRegistry {
 public:
  virtual ~TEditorRegistry() = default;
  // True, with the window's script ID, when an open manager window's
  // URL-match list covers the page.
  virtual bool ScriptIdForUrl(std::string_view url, uint32_t& script_id) = 0;
  // Shows the manager window for the page (reused or new); a non-blank
  // target becomes a "[Filter]" entry of it.
  virtual void OpenEditorForUrl(std::string_view url, std::string_view target,
                                uint32_t script_id) = 0;
  // The ask step's hand-over of a blocked jump to the window that covers
  // the page: as OpenEditorForUrl, except that a closed window whose list
  // already names the target's domain may stay closed, so that a page that
  // keeps trying the same jump does not bring it back each time.
  virtual void HandOverToEditor(std::string_view url, std::string_view target, uint32_t script_id) {
    OpenEditorForUrl(url, target, script_id);
  }
};

// No windows can be shown: nothing is open and nothing opens.
class TNoEditors final : public TEditorRegistry {
 public:
  bool ScriptIdForUrl(std::string_view, uint32_t&) override { return false; }
  void OpenEditorForUrl(std::string_view, std::string_view, uint32_t) override {}
};

}  // namespace kovra
