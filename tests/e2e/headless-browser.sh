#!/bin/sh
# The browser of the end-to-end tests, started by the installation's browser
# object in place of Chromium's window: the page it is asked to show
# (--app=URL) is loaded by headless Chromium, whose document goes to the file
# $VK_E2E_DOM (and the address to $VK_E2E_DOM.url).
url=
profile=
for a in "$@"; do
  case "$a" in
    --app=*) url=${a#--app=} ;;
    --user-data-dir=*) profile=${a#--user-data-dir=} ;;
  esac
done
printf '%s' "$url" > "$VK_E2E_DOM.url"
chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$profile" \
  --dump-dom "$url" > "$VK_E2E_DOM.part" 2>/dev/null
mv "$VK_E2E_DOM.part" "$VK_E2E_DOM"
