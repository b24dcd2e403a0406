#!/bin/sh
# Runs the browser check of qdxtool's page (check_page.mjs) with node; without node it
# is skipped (status 77), unless QDX_REQUIRE_BROWSER=1 makes that a failure.
if ! command -v node >/dev/null 2>&1; then
  echo "browser check: node is not installed"
  [ "${QDX_REQUIRE_BROWSER:-}" = 1 ] && exit 1
  exit 77
fi
exec node "$(dirname "$0")/check_page.mjs" "$@"
