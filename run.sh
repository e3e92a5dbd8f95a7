#!/usr/bin/env bash
# Builds Vexo (Release, into build/) and starts the viewer: ./run.sh [FILE]
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
vexo_install_packages
vexo_configure_release >/dev/null
cmake --build build -j "$(vexo_jobs)"

if [ -x build/bin/vexo ]; then
  if [ $# -gt 1 ]; then
    echo "usage: ./run.sh [FILE]" >&2
    exit 64
  fi
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display is available, so the viewer cannot start." >&2
    echo "To convert pictures without a display use build/bin/vexo-convert (see README.md)." >&2
    exit 1
  fi
  exec build/bin/vexo "$@"
elif [ -x build/bin/vexo-convert ]; then
  # Without the viewer the converter is the program; its arguments pass through.
  exec build/bin/vexo-convert "$@"
fi
echo "Built the core libraries into build/ (no program yet)."
