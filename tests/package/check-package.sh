#!/usr/bin/env bash
# Builds the Debian package and checks it as Debian and a user meet it.
#   check-package.sh            lintian (in package.sh), the file list, the desktop entry, the
#                               metainfo, the user units and the man page of the built package
#   check-package.sh --install  that, and then on this machine, as root: apt-get installs it with
#                               its dependencies, the program and its man page answer, and
#                               apt-get purge leaves no file of it behind (a fresh machine only)
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "check-package: $*" >&2; exit 1; }

deb=$(bash scripts/package.sh | tail -1)
[[ -f "$deb" ]] || fail "no package built"
deb=$(realpath "$deb")

expected="/usr/bin/quorix
/usr/lib/systemd/user/quorix.service
/usr/lib/systemd/user/quorix@.service
/usr/share/applications/quorix.desktop
/usr/share/doc/quorix/changelog.gz
/usr/share/doc/quorix/copyright
/usr/share/doc/quorix/examples/quorix.ini.example
/usr/share/icons/hicolor/128x128/apps/quorix.png
/usr/share/icons/hicolor/48x48/apps/quorix.png
/usr/share/icons/hicolor/scalable/apps/quorix.svg
/usr/share/man/man1/quorix.1.gz
/usr/share/metainfo/io.github.quorix.quorix.metainfo.xml"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort)
[[ "$files" == "$expected" ]] || fail "the package holds other files:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"

# The database drivers and FreeTDS are optional: the channel says which driver is missing.
for driver in libqt6sql6-psql libqt6sql6-mysql libqt6sql6-ibase libqt6sql6-odbc tdsodbc; do
    dpkg-deb -f "$deb" Depends | grep -q "$driver" && fail "$driver is a hard dependency"
    dpkg-deb -f "$deb" Recommends Suggests | grep -q "$driver" || fail "$driver is neither recommended nor suggested"
done
dpkg-deb -f "$deb" Depends | grep -q qt6-translations-l10n || fail "Qt's German texts are no dependency"
dpkg-deb -f "$deb" Depends | grep -q libqt6sql6-sqlite || fail "the history's SQLite driver is no dependency"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/quorix.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/io.github.quorix.quorix.metainfo.xml" \
    | grep -E '^[EWIP]: ' && fail "the metainfo has remarks"
# The man page renders without a warning of groff's.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/quorix.1.gz" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "man page: $warnings"
LC_ALL=C.UTF-8 man -l "$root/usr/share/man/man1/quorix.1.gz" | grep -q 'quorix@.service' \
    || fail "the man page does not name the template unit"
echo "check-package: $deb holds what it should; lintian, the validators and man are content"

[[ "${1:-}" == "--install" ]] || exit 0

[[ $(id -u) -eq 0 ]] || fail "--install needs root"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
installed=$(dpkg -L quorix)
[[ "$(quorix --version)" == "Quorix V$(dpkg-parsechangelog -S Version)" ]] || fail "quorix --version: $(quorix --version)"
home=$(mktemp -d)
help=$(env -i HOME="$home" PATH=/usr/bin:/bin quorix --help)
grep -q "^Settings: $home/.config/quorix/quorix.ini$" <<<"$help" || fail "quorix --help names other settings:"$'\n'"$help"
grep -q "^Daily log: yymmdd_Log.txt in $home/.local/state/quorix$" <<<"$help" || fail "quorix --help names another daily log:"$'\n'"$help"
rm -rf "$home"
LC_ALL=C.UTF-8 MANWIDTH=80 man quorix 2>/dev/null | grep -Eq 'quorix +- +watch +the +public' || fail "man quorix shows no page"
for unit in quorix.service quorix@.service; do
    rt=$(mktemp -d)
    XDG_RUNTIME_DIR=$rt systemd-analyze --user verify "/usr/lib/systemd/user/$unit" || fail "$unit does not verify"
    rm -rf "$rt"
done

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quorix >/dev/null
left=""
while IFS= read -r path; do
    [[ -f "$path" || -L "$path" ]] && left+="$path"$'\n'
done <<<"$installed"
[[ -z "$left" ]] || fail "apt-get purge left files behind:"$'\n'"$left"
echo "check-package: installed with its dependencies, answered, and purged without a trace"
