#!/usr/bin/env bash
# Builds the web edition into OUT (build/web unless named):
#   OUT/tavin.html  the page, one file with everything in it
#   OUT/tavin-node  the same program under node, run as tavin is (the tests')
# With Debian's emscripten (emcc 3.1.6) and the npm packages that `npm ci`
# put in web/node_modules (make deps does both).
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")
out=$(mkdir -p "${1:-$root/build/web}" && cd "${1:-$root/build/web}" && pwd)
# Debian's emscripten runs its own tools with node, whose modules (acorn)
# Debian keeps here; a node from elsewhere does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
[ -d "$web/node_modules/@xterm/xterm" ] || { echo "web/node_modules is missing: run make deps" >&2; exit 1; }
log="$out/build.log"
{ emcmake cmake -S "$root" -B "$out/wasm" -DCMAKE_BUILD_TYPE=MinSizeRel -DTAVIN_TESTS=OFF \
    -DTAVIN_WERROR=ON -DCMAKE_CXX_FLAGS_MINSIZEREL="-Oz -DNDEBUG" &&
  cmake --build "$out/wasm" -j"$(nproc)" --target tavin_page tavin_node; } >"$log" 2>&1 ||
  { cat "$log" >&2; echo "web/build.sh: the WebAssembly build failed ($log)" >&2; exit 1; }
node "$web/bundle.mjs" "$out/wasm" "$out/tavin.html"
cat >"$out/tavin-node" <<END
#!/bin/sh
exec node "$out/wasm/web/tavin_node.js" "\$@"
END
chmod +x "$out/tavin-node"
echo "built $out/tavin.html ($(wc -c <"$out/tavin.html") bytes, $(gzip -9c "$out/tavin.html" | wc -c) gzipped)"
