# Shared by the third-party builds (scripts/third-party.sh TARGET): fetching a library's
# Debian source package at the version of the installed binary package, so that a build
# for another C library or system uses the same sources, security updates included, as
# the native build links. Sourced, not run.
#
# Layout under build/third-party/:
#   src/PACKAGE_VERSION/      the unpacked source package, shared by every target (an
#                             epoch's colon written as _)
#   TARGET/prefix/            what a target's build installs (include/, lib/)
#   TARGET/PACKAGE.stamp      the source version a target's build of PACKAGE used
# A stamp that names the current version means the build is reused as it is.

third_party_root=${THIRD_PARTY_ROOT:-$PWD/build/third-party}

# Debian's source packages come from the archive the binary packages come from; the
# deb-src entries live in a file of the project's own, added once.
third_party_enable_sources() {
  local list=/etc/apt/sources.list.d/dervanto-sources.sources
  if [ -e "$list" ]; then return 0; fi
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
  "${as_root[@]}" tee "$list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  "${as_root[@]}" apt-get -o "DPkg::Lock::Timeout=${APT_LOCK_TIMEOUT:-600}" update -qq
}

# The source version of an installed binary package (libarchive-dev gives libarchive's).
third_party_version() {
  local binary=$1 version
  # The native architecture's package: a cross build may have installed other ones too.
  version=$(dpkg-query -W -f='${source:Version}' "$binary:$(dpkg --print-architecture)" \
    2>/dev/null) || true
  if [ -z "$version" ]; then
    echo "third-party: $binary is not installed (scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  printf '%s\n' "$version"
}

# Unpacks source package SOURCE at VERSION into src/ once and prints its folder. apt-get
# checks the files against the signed archive index before dpkg-source unpacks them.
# Where the archive no longer holds that version's files (a mirror keeps the newest of a
# suite only), the newest version it does hold is taken, and the build says so.
third_party_fetch() {
  local source=$1 version=$2 candidate
  for candidate in "$version" $(third_party_archive_versions "$source"); do
    if third_party_unpack "$source" "$candidate"; then
      if [ "$candidate" != "$version" ]; then
        echo "third-party: the archive has no source of $source $version;" \
          "built from $candidate" >&2
      fi
      return 0
    fi
  done
  echo "third-party: could not fetch the source package $source $version" >&2
  return 1
}

# Every source version of SOURCE the archive index lists, newest first.
third_party_archive_versions() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u |
    sort -r -V
}

third_party_unpack() {
  local source=$1 version=$2
  local folder=$third_party_root/src/${source}_${version//:/_}
  if [ -e "$folder/.unpacked" ]; then
    printf '%s\n' "$folder/tree"
    return 0
  fi
  third_party_enable_sources >&2
  rm -rf "$folder"
  mkdir -p "$folder"
  # As root, apt's download user could not write into a folder of root's.
  local sandbox=()
  if [ "$(id -u)" -eq 0 ]; then sandbox=(-o APT::Sandbox::User=root); fi
  if ! (cd "$folder" && apt-get "${sandbox[@]}" source -qq "$source=$version" \
    >/dev/null 2>&1); then
    rm -rf "$folder"
    return 1
  fi
  local tree
  tree=$(find "$folder" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  mv "$tree" "$folder/tree"
  touch "$folder/.unpacked"
  printf '%s\n' "$folder/tree"
}

# True when TARGET's build of PACKAGE was made from VERSION (and so is reused).
third_party_is_current() {
  local target=$1 package=$2 version=$3
  [ "$(cat "$third_party_root/$target/$package.stamp" 2>/dev/null)" = "$version" ]
}

third_party_mark_current() {
  local target=$1 package=$2 version=$3
  printf '%s\n' "$version" >"$third_party_root/$target/$package.stamp"
}
