#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need (run as root, or with sudo).
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
packages=(
  cmake ninja-build g++ pkg-config            # the POSIX build
  zlib1g-dev                                  # inflate and CRC-32 in the installer, deflate in the packer
  libdeflate-dev                              # the packer's smaller-output mode
  libncurses-dev                              # the POSIX dialog manager's terminal
  libpng-dev                                  # program icons as PNG for the Linux desktop's entries
  desktop-file-utils                          # desktop-file-validate, checking those entries
  libgtest-dev                                # the tests
  g++-mingw-w64-i686 binutils-mingw-w64-i686  # the Windows build, and windres for both builds
  libz-mingw-w64-dev                          # zlib for the Windows build, linked statically
  clang libclang-rt-14-dev                    # the fuzz targets
  valgrind tmux liblnk-utils                  # memcheck, real-terminal runs, an outside .lnk parser
  wine wine32:i386 xvfb fonts-wine            # running the Windows build (its fonts too)
  locales                                     # a Russian locale for Wine, whose code page is 1251
  zip unzip pigz p7zip-full                   # the benchmark's peers
  osslsigncode openssl                        # signing test installers with a throw-away certificate
  help2man                                    # the packer's manual page, from its --help
  dpkg-dev lintian                            # cpack's .deb (dpkg-shlibdeps) and its check
)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
# Another apt or dpkg at work (unattended upgrades on a fresh machine) holds the lock: wait for it.
wait_lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${wait_lock[@]}" update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_lock[@]}" install -y -q --no-install-recommends \
  "${packages[@]}"
