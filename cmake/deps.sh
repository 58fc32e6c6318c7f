# Installs the Debian packages the build and tests need, only those missing.
# Sourced by run.sh and test.sh; packages named as arguments are needed too.
orvelle_install_deps() {
  local pkgs=(build-essential cmake ninja-build pkg-config ccache
              libgtest-dev libgmock-dev libbenchmark-dev
              libsqlite3-dev sqlite3 qt6-base-dev qt6-qpa-plugins
              nlohmann-json3-dev libexpat1-dev
              openssl gnutls-bin ca-certificates tzdata python3
              valgrind librsvg2-bin xvfb xauth fonts-dejavu-core fonts-liberation2 fonts-noto-color-emoji
              fonts-noto-cjk qt6-translations-l10n
              desktop-file-utils libwebp7 webp unicode-data "$@")
  # One question to dpkg for all of them: one a package costs seconds on a
  # busy machine, on every run.
  local -A installed=()
  local name
  while read -r name; do
    installed[$name]=1
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "${pkgs[@]}" 2>/dev/null |
             awk '/ install ok installed$/ { print $1 }')
  local missing=()
  for p in "${pkgs[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
