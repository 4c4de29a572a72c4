#!/usr/bin/env bash
# Kovra in Chromium.
#
#   tools/browser.sh install   builds the native host and the engine and
#                              installs them for this user's Chromium
#   tools/browser.sh run       starts Chromium with the extension and a fresh
#                              profile (installs first when needed)
#
# Install puts the host, libKovraEngine.so and its Scripts folder (the
# example scripts, only when there is none yet: yours are kept) and the
# extension into ${KOVRA_HOME:-~/.local/share/kovra}, and the host manifest
# into ~/.config/chromium/NativeMessagingHosts/. KOVRA_BUILD names another
# configured build folder than build/release.
set -euo pipefail
cd "$(dirname "$0")/.."

HOST_NAME=com.kovra.engine
# Fixed by the "key" of browser/extension/manifest.json.
EXTENSION_ID=ijcbhabjdomhabjhlnhohlleajlcpkhf
home=${KOVRA_HOME:-$HOME/.local/share/kovra}
manifest_dir=${KOVRA_MANIFEST_DIR:-$HOME/.config/chromium/NativeMessagingHosts}

# Writes the host manifest for a host binary into a folder.
write_host_manifest() {
  local folder=$1 host=$2
  mkdir -p "$folder"
  cat >"$folder/$HOST_NAME.json" <<JSON
{
  "name": "$HOST_NAME",
  "description": "Kovra engine for the Kovra extension",
  "path": "$host",
  "type": "stdio",
  "allowed_origins": ["chrome-extension://$EXTENSION_ID/"]
}
JSON
}

do_install() {
  source tools/deps.sh
  kovra_install_deps
  local build=${KOVRA_BUILD:-build/release}
  [ -f "$build/CMakeCache.txt" ] || cmake --preset release >/dev/null
  cmake --build "$build" -j 2 --target kovra-native-host KovraEngine
  mkdir -p "$home"
  install -m 755 "$build/browser/kovra-native-host" "$home/kovra-native-host"
  install -m 644 "$build/engine/libKovraEngine.so" "$home/libKovraEngine.so"
  if [ ! -d "$home/Scripts" ]; then
    cp -r examples/Scripts "$home/Scripts"
    rm -f "$home/Scripts/.gitattributes"
  fi
  rm -rf "$home/extension"
  cp -r browser/extension "$home/extension"
  write_host_manifest "$manifest_dir" "$home/kovra-native-host"
  cat <<TEXT
Kovra is installed:
  native host and engine  $home
  your scripts            $home/Scripts (edit them there or in the script manager)
  host manifest           $manifest_dir/$HOST_NAME.json
Load the extension in Chromium: open chrome://extensions, switch on
"Developer mode", press "Load unpacked" and choose
  $home/extension
or try it in a fresh profile with: tools/browser.sh run
The toolbar button and Alt+Shift+K open "Edit scripts for this page".
TEXT
}

do_run() {
  [ -x "$home/kovra-native-host" ] || do_install
  local profile
  profile=$(mktemp -d -t kovra-profile.XXXXXX)
  # A fresh profile looks for native hosts inside itself.
  write_host_manifest "$profile/NativeMessagingHosts" "$home/kovra-native-host"
  echo "Profile: $profile (removed when Chromium exits)"
  trap 'rm -rf "$profile"' EXIT
  chromium --user-data-dir="$profile" --no-first-run --no-default-browser-check \
    --disable-features=DisableLoadExtensionCommandLineSwitch \
    --load-extension="$home/extension" "$@"
}

case "${1:-}" in
  install) do_install ;;
  run) shift; do_run "$@" ;;
  *) echo "usage: tools/browser.sh install | run [chromium arguments]" >&2; exit 2 ;;
esac
