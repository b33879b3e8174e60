#!/usr/bin/env bash
# Takes the README's picture of a campaign's HTML report with headless
# Chromium: scripts/campaign-screenshot.sh CAMPAIGN_FOLDER [PICTURE [WIDTH,HEIGHT]].
# Chromium is only for the picture, so it is installed here when missing
# rather than by install-deps.sh.  It runs with a fresh profile, reaching
# nothing on the network: the report needs nothing beyond its own file.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:?usage: $0 CAMPAIGN_FOLDER [PICTURE [WIDTH,HEIGHT]]}
picture=${2:-docs/campaign.png}
size=${3:-1100,1500}
report=$(realpath "$folder/campaign.html")
[ -f "$report" ] || { echo "no campaign.html in $folder" >&2; exit 2; }

if ! command -v chromium >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends chromium
fi

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# --no-sandbox: Chromium refuses to run as root with its sandbox.
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$profile" --hide-scrollbars --window-size="$size" \
  --screenshot="$(realpath -m "$picture")" "file://$report"
echo "$picture"
