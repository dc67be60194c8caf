# Debian packages the build, the program and the tests need. Sourced by the other scripts.
KESH_PACKAGES=(
  build-essential cmake pkg-config g++ clang
  googletest libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev libspdlog-dev libimgui-dev libglfw3-dev python3
  libssl-dev zlib1g-dev libpng-dev libfreetype-dev libfontconfig-dev
  libx11-dev libxfixes-dev libxrandr-dev libgl-dev libglx-dev libopengl-dev libglew-dev
  libgl1-mesa-dri libglx-mesa0
  fonts-dejavu-core fonts-liberation
  xvfb x11-utils xauth iproute2 nftables util-linux xdg-utils xdotool
  openbox wmctrl x11-apps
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

# Starts a virtual X server on the first free display number from FIRST to LAST (defaults 90 to
# 99, clear of the numbers people and other scripts use by hand) and exports DISPLAY; its process
# id is left in KESH_XVFB_PID. A number is free when our own server gets it: Xvfb takes its lock
# file atomically, so two scripts starting at once never share a server. Returns 1 when none of
# the numbers could be had.
# The server takes local connections only, without authorisation (nothing but this machine's
# processes reach it). It does not reset when its last client leaves: a reset refuses the clients
# that connect meanwhile, which with many short test processes happens every now and then. Many
# test processes run at once, each with a few connections: room for 512 clients instead of 256.
kesh_start_xvfb() {
  local first="${1:-90}" last="${2:-99}" n i pid lock_pid
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset -maxclients 512 >/dev/null 2>&1 &
    pid=$!
    for i in $(seq 1 150); do
      kill -0 "$pid" 2>/dev/null || break
      lock_pid=$({ tr -d ' \n' < "/tmp/.X$n-lock"; } 2>/dev/null || true)
      if [ "$lock_pid" = "$pid" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        export DISPLAY=":$n"
        KESH_XVFB_PID=$pid
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  return 1
}

# Starts a virtual X server when no display is reachable, and exports DISPLAY. With "own" it
# starts one even when a display is reachable (the tests: a server of their own, which nothing else
# crowds or resets; the reachable display when none can be started).
# The server is stopped when the calling shell exits.
kesh_ensure_display() {
  if [ "${1:-}" != own ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  if kesh_start_xvfb 90 99; then
    trap 'kill "$KESH_XVFB_PID" 2>/dev/null || true' EXIT
    return 0
  fi
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "warning: the virtual X server did not start; using the display $DISPLAY" >&2
    return 0
  fi
  echo "warning: the virtual X server did not start; window and GL tests will skip" >&2
}
