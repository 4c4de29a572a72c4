# Installs the Debian 12 packages the build needs, when any is missing.
# Sourced by the other scripts of tools/.

KOVRA_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format git
  libcurl4-openssl-dev
  g++-multilib qemu-user
  qt6-base-dev fonts-wqy-microhei xvfb xauth
  lua5.4  # the peer of bench/peer.sh
  # Kovra in Chromium: the native host's main loop, the browser and the
  # headed tests' keyboard and mouse.
  libglib2.0-dev chromium xdotool imagemagick
)

# Node and the npm packages of the browser tests (puppeteer-core drives the
# system Chromium; it downloads no browser).
kovra_install_browser_deps() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
  fi
  local tests
  tests="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/browser"
  if [ ! -d "$tests/node_modules/puppeteer-core" ]; then
    (cd "$tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
}

kovra_install_deps() {
  kovra_install_system_deps
  kovra_install_browser_deps
}

kovra_install_system_deps() {
  local missing=()
  for p in "${KOVRA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
