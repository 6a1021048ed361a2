#!/usr/bin/env bash
# A trial profile keeps its keyring from one run to the next, without a prompt, and
# writes nothing outside its folder: the home folder it starts from (and the XDG folders
# in it) hash the same before and after two runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/quorix-trial.XXXXXX)
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home/.config" "$home/.local/share/keyrings" "$home/.cache"
echo "the user's own settings" >"$home/.config/own.conf"
echo "the user's own keyring" >"$home/.local/share/keyrings/login.keyring"
mkdir -p -m 0700 "$work/run"
hash_home() { (cd "$home" && find . -printf '%p %m\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(hash_home)

in_profile() {
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/run" \
    "$root/scripts/with-trial-profile" "$work/profile" "$@"
}
# The secret is stored as the app stores the node password: through the Secret Service.
in_profile sh -c 'printf %s "trial secret" | secret-tool store --label="Quorix trial" service quorix-trial key node_password'
read_back=$(in_profile timeout 20 secret-tool lookup service quorix-trial key node_password) || {
  echo "FAIL: the second run could not read the first run's secret" >&2
  exit 1
}
[ "$read_back" = "trial secret" ] || { echo "FAIL: read back \"$read_back\"" >&2; exit 1; }
[ "$(stat -c %a "$work/profile/keyring-password")" = 600 ] || { echo "FAIL: the keyring password is readable by others" >&2; exit 1; }
[ -n "$(ls "$work/profile/data/keyrings/")" ] || { echo "FAIL: no keyring in the profile" >&2; exit 1; }
after=$(hash_home)
if [ "$before" != "$after" ]; then
  echo "FAIL: the home folder changed:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
echo "PASS: the trial's keyring outlived its run, and the home folder is unchanged"
