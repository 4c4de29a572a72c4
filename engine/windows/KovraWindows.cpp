/*
 * Builds the engine's window services behind their library interfaces: the manager-window
 * registry, the intercept asker and the message-box prompt.
 */
#include "windows/KovraWindows.h"

#include "library/InterceptAsk.h"
#include "windows/InterceptDialog.h"
#include "windows/ManagerWindowRegistry.h"
#include "windows/MessageBoxPrompt.h"

namespace kovra {

std::unique_ptr<TEditorRegistry> MakeScriptEditors(TScriptLibrary& library) {
  return std::make_unique<TScriptEditors>(library);
}

std::unique_ptr<TAskUser> MakeInterceptAsker(TScriptLibrary& library, TEditorRegistry& editors) {
  // The dialog callback captures the library and the registry by reference, so both must outlive
  // the asker.
  return std::make_unique<TInterceptAsker>(
      editors, [&library, &editors](const TInterceptQuestion& question) {
        return ShowInterceptDialog(library, editors, question);
      });
}

std::unique_ptr<TPrompt> MakeMessageBoxPrompt() {
  return std::make_unique<TMessageBoxPrompt>();
}

}  // namespace kovra
