# Shared by run.sh and test.sh: install what the build needs, then configure alike.
# Idempotent: packages already present are not touched, and apt-get runs only when one is missing.

# What the two programs need to build and run, and nothing more (./run.sh).
VEXO_RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config libspng-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins
  fonts-dejavu-core
  libfreetype-dev libfontconfig-dev fonts-urw-base35 fonts-liberation2 fonts-ipafont-gothic fonts-ipafont-mincho
)
# Everything: the tests, their independent decoders and checkers, the sanitizer and
# fuzz build, the benchmarks (./test.sh).
VEXO_PACKAGES=(
  "${VEXO_RUN_PACKAGES[@]}"
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs imagemagick graphicsmagick netpbm ffmpeg
  util-linux groff-base strace
  desktop-file-utils appstream librsvg2-bin xvfb xauth openbox
  unar macutils hfsutils
  libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin shared-mime-info
)

# vexo_install_packages [PACKAGE...]: the given packages, or all of VEXO_PACKAGES.
vexo_install_packages() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${VEXO_PACKAGES[@]}")
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

vexo_jobs() { nproc 2>/dev/null || echo 2; }

# The normal build: Release into build/, warnings are errors.
vexo_configure_release() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXO_WERROR=ON "$@"
}
