#!/usr/bin/env bash
# Installs the Debian 12 packages that Quorix needs and that are missing.
#   install-packages.sh          what building and running the tool needs
#   install-packages.sh --package  that, and what building and checking the Debian package needs
#   install-packages.sh --tests  all of that, and what the tests need
set -euo pipefail

packages=(cmake g++ make pkgconf qt6-base-dev libcurl4-openssl-dev libmosquitto-dev libssl-dev libzip-dev
          libminiupnpc-dev libnatpmp-dev libldns-dev
          libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-mysql libqt6sql6-odbc libqt6sql6-ibase
          tdsodbc unixodbc ca-certificates fonts-noto-core qt6-translations-l10n)
if [[ "${1:-}" == "--package" || "${1:-}" == "--tests" ]]; then
    packages+=(build-essential debhelper dpkg-dev lintian man-db desktop-file-utils appstream systemd)
fi
if [[ "${1:-}" == "--tests" ]]; then
    packages+=(openssl xvfb xauth x11-utils xdotool mosquitto mosquitto-clients postgresql mariadb-server
               firebird3.0-server firebird3.0-utils iproute2 dbus-daemon dbus-bin miniupnpd-nftables
               libglib2.0-bin dunst trayer haskell-gtk-sni-tray-utils haskell-status-notifier-item-utils
               openbox wmctrl xclip knot knot-dnsutils)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
