# Debian packages the build, the program and the tests need. Sourced by the other scripts.
KESH_PACKAGES=(
  build-essential cmake pkg-config g++ clang
  googletest libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev libspdlog-dev python3
  libssl-dev zlib1g-dev libpng-dev libfreetype-dev libfontconfig-dev
  libx11-dev libxfixes-dev libxrandr-dev libgl-dev libglx-dev libopengl-dev libglew-dev
  libgl1-mesa-dri libglx-mesa0
  fonts-dejavu-core fonts-liberation
  xvfb x11-utils xauth iproute2 util-linux xdg-utils xdotool
)

# Installs the packages that are not installed yet (as root, or through sudo when there is one).
kesh_install_deps() {
  local missing=()
  local p
  for p in "${KESH_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# Starts a virtual X server when no display is reachable, and exports DISPLAY.
# The server is stopped when the calling shell exits.
kesh_ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local n
  for n in 99 98 97 96 95 94; do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      break
    fi
  done
  # Many test processes run at once, each with a few connections: room beyond the usual 256.
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -maxclients 512 >/dev/null 2>&1 &
  KESH_XVFB_PID=$!
  trap 'kill "$KESH_XVFB_PID" 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    if xdpyinfo >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "warning: the virtual X server did not start; window and GL tests will skip" >&2
}
